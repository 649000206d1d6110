#pragma once

// Which position each decoded picture belongs to, from what was fed to the decoder and what came
// out of it. No FFmpeg here: the decoder reports events, this class answers "which picture, if any,
// is position k". The rule it keeps: a picture is given out for position k only when its rank is
// sure to be k; when it is not, position k gets no picture, never the picture of another position.
//
// Words:
// - entry: one non-empty frame chunk of the stream, by index; entry k shows at position k.
// - tag: the entry index a packet carries through the decoder; the picture made from it keeps it.
// - anchor: a picture others are predicted from (I or P). A B-picture coded after an anchor
//   displays before it, so with reordering pictures come out in another order than they are fed.
// - restart: decoding begins afresh at a keyframe entry (the restart keyframe).
// - leading picture: a B-picture coded just after the restart keyframe that displays before it;
//   the decoder drops it for want of its earlier reference, so it is expected to show nothing.
// - rank: the position a picture is placed at. Without reordering a picture's rank is its tag.
//   With it, ranks are counted in display order from the restart keyframe's own picture.
// - reach: how far from its own entry a picture may display. It starts at 2 and widens when a
//   picture shows further away; a widening restarts the decoding that counted with the shorter
//   reach. A keyframe that nothing displays across (a clean cut) bounds it.
// - lost: an entry that should show a picture and never will. Two causes: unreadable (the chunk
//   could not be read, so it was never sent) and given up (sent, but its tag did not come out
//   within the reach, or the decoder ran dry without it, or it showed further away than even the
//   widest reach). A packet the decoder refused with an error is sent all the same (with frame
//   threads the error may be an earlier packet's): it is awaited like any other.
// - skipped: an entry not sent on purpose: a picture nothing refers to, far enough before the
//   requested position that the picture of that position cannot have it within its reach. Like
//   a lost one it is counted as shown before the pictures beyond its reach.
// - repeat: a not-coded chunk ("nothing changed") is an anchor showing the anchor before it again.
// - doubtful: a picture with a lost or skipped entry within its reach: whether that entry shows
//   before or after it is unknown, so its rank is unsure and it is given out for no position.
//
// Worked example, with a reach of 3: entries 0..3 coded I0 P1 B2 B3 and shown I B B P, fed from a
// restart at entry 0. Pictures come out tagged 0, 2, 3, 1 and are ranked 0, 1, 2, 3, so position
// 1 is the picture tagged 2. Had entry 2 been unreadable, the pictures tagged 3 and 1 would have
// it within their reach: doubtful, so positions 1 to 3 would have no picture and position 0 its
// own; a picture tagged 9 further on is ranked counting entry 2 as shown before it.

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

class AviDisplayOrder {
 public:
  // Keyframes across which nothing displays ("clean cuts"), as the restart points know them.
  class CleanCuts {
   public:
    virtual ~CleanCuts() = default;
    // The keyframe entry nearest at or before `entry` if it lies above `floor` and is a clean cut;
    // nothing otherwise.
    virtual std::optional<int> cleanKeyAtOrBefore(int entry, int floor) = 0;
    // The first keyframe entry after `entry` if it is a clean cut; nothing otherwise.
    virtual std::optional<int> cleanKeyAfter(int entry) = 0;
  };

  // What a fed chunk does to display order, as its picture header tells.
  struct Chunk {
    // The picture header could be read (a damaged chunk may have been anything).
    bool typed = true;
    bool bPicture = false;
    // An anchor with a B-picture packed behind it, which the decoder keeps for the next chunk.
    bool packsBPicture = false;
    bool notCoded = false;
    // Nothing refers to its picture: the decoder may go without it.
    bool disposable = false;
  };

  // A picture out of the decoder.
  struct Picture {
    // -1 when the picture carries no tag.
    int tag = -1;
    bool key = false;
    // The decoder reorders (holds pictures back for B-pictures).
    bool reordered = false;
  };

  enum class Admission {
    // Kept for its rank, under the next picture number.
    held,
    // Not counted: a leading picture, or one from before the restart.
    notCounted,
    // The restart keyframe is no keyframe: its entry showed no key picture.
    badStart,
    // The picture proved the reach too short; the counting must start again.
    widen,
  };

  struct Answer {
    enum class Kind {
      // `picture` is the position's picture.
      found,
      // The position has no sure picture.
      none,
      // More must come out of the decoder first.
      undecided,
    };
    Kind kind = Kind::undecided;
    int picture = -1;
  };

  // For a stream of `entryCount` entries; `cuts` must outlive this object.
  AviDisplayOrder(int entryCount, CleanCuts& cuts);

  // Begins afresh at keyframe entry `keyEntry`, whose `leadingCount` leading pictures show nothing.
  // Held pictures are let go; picture numbers start again at 0; the reach is kept.
  void restart(int keyEntry, int leadingCount);

  // The entry to feed next: the one after the last fed, unreadable or skipped.
  int nextToFeed() const { return nextToFeed_; }
  // True if the next entry, which holds `chunk`, may be skipped on the way to position `target`:
  // disposable, not a leading picture, not needed for a packed B-picture the decoder keeps, and
  // more than twice the reach before the target.
  bool mayBeSkipped(const Chunk& chunk, int target) const;
  // The next entry was sent to the decoder (or refused by it); `chunk` says what it codes.
  void fed(const Chunk& chunk);
  // The next entry could not be read.
  void unreadable();
  // The next entry is passed over on purpose.
  void skipped();
  // The decoder is drained and has given out everything: every awaited entry is given up.
  void decoderDry();

  // Takes the next picture out of the decoder; a held one gets the next picture number (counted
  // from 0 at the restart over every picture reported, held or not).
  Admission shown(const Picture& picture);

  // Whether position `target` has its picture among the held ones. Held pictures ranked below
  // the target, and doubtful ones, are let go on the way; a found picture is let go as well.
  Answer answer(int target);

  // The entry of the last restart.
  int restartEntry() const { return restartEntry_; }
  // True once the restart keyframe's own picture came out.
  bool keyframeShown() const { return keyframeShown_; }
  // The lowest position answer() can still give a picture for.
  int lowestAnswerable() const { return held_.empty() ? nextRank_ : held_.front().rank; }
  // Pictures numbered below this are no longer needed.
  int firstPictureInUse() const;
  // The reach now assumed.
  int reach() const { return reach_; }

 private:
  // Where an entry stands since the last restart.
  enum class EntryState : std::uint8_t { unfed, awaited, shown, leading, lost, skipped };
  enum class Verdict { open, settled, doubtful };
  // A picture waiting until its rank is sure or its position asked for.
  struct Held {
    int picture = -1;
    int tag = -1;
    int rank = 0;
    // The rank is sure from the start (the picture's own entry, or the restart keyframe's).
    bool exact = false;
    // Entries whose loss would leave the rank in doubt.
    int low = 0;
    int high = 0;
  };

  Admission admitReordered(int tag, Held& held);
  Verdict judge(const Held& held) const;
  void giveUpBefore(int limit);
  void markLost(int entry);
  // Lost and skipped entries below `limit`: counted as shown before a picture beyond their reach.
  int missingBefore(int limit) const;
  // Skipped entries in [low, high].
  int skippedWithin(int low, int high) const;
  // Notes an anchor or a not-coded chunk just fed at `entry`.
  void noteFedForRepeats(int entry, const Chunk& chunk);
  // Holds `entry`, a not-coded chunk, as a repeat of `anchor` right after it.
  void holdRepeat(const Held& anchor, int entry);
  // Holds the repeats waiting for the picture just held, the last of `held_`.
  void holdWaitingRepeats();
  EntryState& state(int entry) { return states_[static_cast<std::size_t>(entry)]; }
  EntryState state(int entry) const { return states_[static_cast<std::size_t>(entry)]; }

  CleanCuts& cuts_;
  std::vector<EntryState> states_;
  int reach_;

  int nextToFeed_ = 0;
  // One past the highest entry ever fed.
  int fedHigh_ = 0;
  bool keyframeShown_ = false;
  bool reordered_ = false;
  int restartEntry_ = 0;
  int restartRank_ = 0;
  int leadingCount_ = 0;
  int nextRank_ = 0;
  int shownSinceRestart_ = 0;
  int firstAwaited_ = 0;
  int nextPicture_ = 0;
  // Lost and skipped entries since the restart, each in order.
  std::vector<int> lostEntries_;
  std::vector<int> skippedEntries_;
  std::deque<Held> held_;

  // For repeats: the last anchor entry fed (-1 if unknown), whether the decoder keeps a packed
  // B-picture to decode at the next chunk, the not-coded entries fed before their anchor's picture
  // came out as (anchor, entry), and without reordering the last picture held.
  int lastAnchorFed_ = -1;
  bool keepsPackedB_ = false;
  std::vector<std::pair<int, int>> waitingRepeats_;
  std::optional<Held> lastHeld_;
};
