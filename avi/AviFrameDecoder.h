#pragma once

// Delivers the frame of any position of one video stream, seeking through the stream's keyframes.
//
// Positions map to frame entries (empty chunks repeat the entry before). Every packet carries its
// entry index as its tag, and the decoder hands that tag on to the picture it makes. Without
// reordering the tag names the picture's entry. With reordering, pictures come out in display order
// from a restart at keyframe k: the n-th after k's own is entry k + leading + n + (entries lost
// before it), where `leading` counts the B-frames coded right after k (also packed into k's own
// chunk) that display before it, dropped by the decoder for want of their forward reference. A
// lost entry (unreadable, or fed but never shown) displays within `window_` entries of its own
// index (and never across a keyframe that nothing displays across), so a picture is given out only
// once every entry within that reach of its tag has come out or is known lost, and never when one
// of them is lost: a damaged chunk costs the pictures around it, never the position of a later one.
// A not-coded MPEG-4 Visual chunk (one that does not stand in for an anchor a packed chunk moved
// ahead) is an anchor repeating the anchor before it: libavcodec makes no picture of it, so that
// anchor's picture is shown again right after itself, with the not-coded entry's tag.

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "avi/AviDibConverter.h"
#include "avi/AviSource.h"

class AviFrameDecoder {
 public:
  // Opens a decoder for the video stream `streamNumber` of `source`. Null when the codec or the
  // wanted format cannot be served.
  static std::unique_ptr<AviFrameDecoder> open(std::shared_ptr<const AviSource> source, int streamNumber,
                                               const BITMAPINFOHEADER* wanted);

  // The Packed DIB of `position`, owned by this decoder and valid until the next call; null if the
  // position lies outside the stream or the file cannot deliver it.
  void* frameAt(std::int32_t position);

 private:
  enum class Outcome { found, lost, badStart, widen, pending };
  // Where an entry fed since the last restart stands.
  enum class TagState : std::uint8_t { unfed, pending, shown, lost, dropped };
  enum class Verdict { open, settled, doubtful };
  // B-pictures after a keyframe in the file that display before it; `packed` if one shares its
  // chunk; not `known` when a chunk in the way cannot be read or typed; `intra` if the keyframe's
  // own picture is seen to be intra coded.
  struct LeadingPictures {
    int count = 0;
    bool packed = false;
    bool known = true;
    bool intra = false;
  };
  // A picture out of the decoder, waiting until its position is sure or asked for.
  struct HeldFrame {
    int tag = -1;
    int rank = 0;
    // The rank is the picture's own entry, sure from the start.
    bool exact = false;
    // Entries whose loss would leave the rank in doubt.
    int low = 0;
    int high = 0;
    FramePtr frame;
  };

  AviFrameDecoder(std::shared_ptr<const AviSource> source, std::shared_ptr<const AviVideoTrack> track,
                  CodecContextPtr codec, std::unique_ptr<AviDibConverter> converter);
  int entryAtOrBefore(std::int64_t position) const;
  bool decodeEntry(int target);
  bool needsRestart(int target);
  int chooseKeyframe(int target);
  LeadingPictures leadingPictures(int keyIndex);
  void restartAt(int keyIndex);
  Outcome decodeUntil(int target);
  Outcome takeHeld(int target);
  Outcome admitFrame();
  Outcome admitReordered(int tag, HeldFrame& held);
  Verdict judge(const HeldFrame& held) const;
  void feedNext();
  // What a fed MPEG-4 Visual chunk does to display order.
  struct FedChunk {
    bool notCoded = false;
    bool bPicture = false;
    // An anchor with a B-picture packed behind it, which the decoder keeps for the next chunk.
    bool packsB = false;
    // Its picture header can be read.
    bool typed = false;
  };
  FedChunk classifyChunk(const AVPacket& packet);
  // Notes entry `index`, just fed: a not-coded chunk to repeat the anchor before it, or an anchor.
  void noteFed(int index, const FedChunk& chunk);
  // Holds `entry`, a not-coded chunk, as a repeat of the picture `anchor` right after it.
  void holdRepeat(const HeldFrame& anchor, int entry);
  // Holds the repeats waiting for the picture just held, the last of `held_`.
  void holdWaitingRepeats();
  void giveUpBefore(int limit);
  int lostBefore(int limit) const;
  // A keyframe after which nothing displays before it, and before which nothing displays after it.
  bool cleanCut(int keyIndex);
  // The nearest clean keyframe entry in (anchor, tag], or the anchor; the first one after `tag`.
  int cleanCutAtOrBefore(int tag);
  int cleanCutAfter(int tag);
  // Sends the packet read into `packet_` for entry `index`; avcodec_send_packet's result.
  int sendEntry(int index);
  // Brings `palette_` up to the palette changes at or before `position`.
  void applyPaletteChanges(std::int64_t position);
  bool readEntry(int index, AVPacket& packet) const;
  void learnKeyframe(const AVFrame& frame);
  void forgetKeyframe(int index);

  std::shared_ptr<const AviSource> source_;
  std::shared_ptr<const AviVideoTrack> track_;
  CodecContextPtr codec_;
  std::unique_ptr<AviDibConverter> converter_;
  PacketPtr packet_;
  FramePtr frame_;
  std::int64_t firstPosition_ = 0;
  std::int64_t endPosition_ = 0;
  bool intraOnly_ = false;
  bool spotsBPictures_ = false;
  bool spotsNotCoded_ = false;
  // The MPEG-4 Visual layer's vop_time_increment width, learned from its headers; 0 until then.
  int timeIncrementBits_ = 0;
  std::vector<int> keyIndices_;
  std::unordered_map<int, LeadingPictures> leadingCache_;
  // The stream header's palette, and the one in force for the next packet: the header's with the
  // file's palette changes up to that packet's position applied (sent again after each change).
  std::vector<std::uint32_t> headerPalette_;
  std::vector<std::uint32_t> palette_;
  std::size_t appliedPaletteChanges_ = 0;

  // How far from its own entry a picture may display; grows when a stream shows it further.
  int window_ = 0;

  bool live_ = false;
  bool drained_ = false;
  bool exhausted_ = false;
  bool anchored_ = false;
  bool paletteSent_ = false;
  int feedIndex_ = 0;
  int anchorTag_ = 0;
  int anchorRank_ = 0;
  int leadingCount_ = 0;
  int nextRank_ = 0;
  int shownSinceAnchor_ = 0;
  int firstOpenTag_ = 0;
  int cachedIndex_ = -1;
  std::vector<TagState> tags_;
  std::vector<int> lostTags_;
  std::deque<HeldFrame> held_;

  // Since the last restart: the last anchor entry fed (-1 if unknown), whether the decoder keeps a
  // packed B-picture to decode at the next chunk, and the not-coded entries fed before their
  // anchor's picture came out, as (anchor, entry).
  int lastAnchorFed_ = -1;
  bool keepsPackedB_ = false;
  std::vector<std::pair<int, int>> waitingRepeats_;
  // Without reordering: the last picture held, for a not-coded chunk fed after it came out.
  HeldFrame lastHeld_;
};
