#include "source/avi/AviDisplayOrder.h"

#include <algorithm>
#include <climits>

namespace {

// Reach assumed until a stream shows more, and the most ever assumed.
constexpr int kFirstReach = 2;
constexpr int kWidestReach = 64;

}  // namespace

AviDisplayOrder::AviDisplayOrder(int entryCount, CleanCuts& cuts)
    : cuts_(cuts), states_(static_cast<std::size_t>(std::max(entryCount, 0)), EntryState::unfed), reach_(kFirstReach) {}

void AviDisplayOrder::restart(int keyEntry, int leadingCount) {
  // Entries are judged only once fed again; their states from before are cleared all the same.
  if (keyEntry < fedHigh_) std::fill(states_.begin() + keyEntry, states_.begin() + fedHigh_, EntryState::unfed);
  held_.clear();
  lostEntries_.clear();
  skippedEntries_.clear();
  keyframeShown_ = false;
  nextToFeed_ = keyEntry;
  firstAwaited_ = keyEntry;
  restartEntry_ = keyEntry;
  leadingCount_ = leadingCount;
  restartRank_ = keyEntry + leadingCount;
  nextRank_ = restartRank_;
  shownSinceRestart_ = 0;
  nextPicture_ = 0;
  lastAnchorFed_ = -1;
  keepsPackedB_ = false;
  waitingRepeats_.clear();
  lastHeld_.reset();
}

void AviDisplayOrder::fed(const Chunk& chunk) {
  const int entry = nextToFeed_++;
  fedHigh_ = std::max(fedHigh_, nextToFeed_);
  const bool leading = entry > restartEntry_ && entry <= restartEntry_ + leadingCount_;
  state(entry) = leading ? EntryState::leading : EntryState::awaited;
  if (!leading) noteFedForRepeats(entry, chunk);
}

void AviDisplayOrder::unreadable() {
  const int entry = nextToFeed_++;
  fedHigh_ = std::max(fedHigh_, nextToFeed_);
  markLost(entry);
  // What an unreadable chunk was is unknown: a not-coded chunk after it has nothing sure to repeat.
  lastAnchorFed_ = -1;
  keepsPackedB_ = false;
}

bool AviDisplayOrder::mayBeSkipped(const Chunk& chunk, int target) const {
  const int entry = nextToFeed_;
  return chunk.disposable && !keepsPackedB_ && entry > restartEntry_ + leadingCount_ && entry < target - 2 * reach_;
}

void AviDisplayOrder::skipped() {
  const int entry = nextToFeed_++;
  fedHigh_ = std::max(fedHigh_, nextToFeed_);
  state(entry) = EntryState::skipped;
  skippedEntries_.push_back(entry);
}

void AviDisplayOrder::decoderDry() { giveUpBefore(nextToFeed_); }

AviDisplayOrder::Admission AviDisplayOrder::shown(const Picture& picture) {
  const int tag = picture.tag;
  const bool tagged = tag >= 0 && tag < static_cast<int>(states_.size());
  reordered_ = picture.reordered;
  Held held;
  held.picture = nextPicture_++;
  held.tag = tagged ? tag : -1;
  held.exact = true;
  held.rank = nextRank_;
  if (!keyframeShown_) {
    // From the first entry every picture counts, as in a sequential decode.
    if (restartEntry_ != 0 && tagged) {
      // Pictures ahead of the keyframe's own display before it: leading pictures, not counted.
      if (reordered_ && tag != restartEntry_) {
        if (tag > restartEntry_ && tag < nextToFeed_) state(tag) = EntryState::leading;
        return Admission::notCounted;
      }
      if (tag != restartEntry_ || !picture.key) return Admission::badStart;
    }
    keyframeShown_ = true;
    held.rank = (!reordered_ && tagged) ? tag : restartRank_;
    if (tagged) state(tag) = EntryState::shown;
  } else if (tagged && !reordered_) {
    ++shownSinceRestart_;
    held.rank = tag;
  } else if (!tagged) {
    ++shownSinceRestart_;
  } else {
    const Admission admitted = admitReordered(tag, held);
    if (admitted != Admission::held) return admitted;
  }
  nextRank_ = held.rank + 1;
  held_.push_back(held);
  holdWaitingRepeats();
  return Admission::held;
}

AviDisplayOrder::Admission AviDisplayOrder::admitReordered(int tag, Held& held) {
  // A leading picture after all, or one from before the restart: not counted.
  const EntryState before = state(tag);
  if (before == EntryState::leading || tag < restartEntry_ || tag >= nextToFeed_) return Admission::notCounted;
  ++shownSinceRestart_;
  // Entries that should have shown before this picture, by the reach assumed, and did not are lost.
  const std::optional<int> cutBefore = cuts_.cleanKeyAtOrBefore(tag, restartEntry_);
  const std::optional<int> cutAfter = cuts_.cleanKeyAfter(tag);
  held.low = std::max(tag - reach_, cutBefore.value_or(restartEntry_));
  held.high = std::min(tag + reach_, cutAfter ? *cutAfter - 1 : INT_MAX);
  giveUpBefore(held.low);
  held.exact = false;
  held.rank = restartRank_ + shownSinceRestart_ + missingBefore(held.low);
  state(tag) = EntryState::shown;
  // A picture that shows after its entry was given up on, or further from its entry than assumed,
  // proves the reach too short, and every rank counted with it suspect. (Two pictures each shown at
  // most d from their entries keep their entries' order when those lie 2d or more apart.) Each
  // skipped entry within the reach may have shown before this picture or after it: the rank
  // closest to the tag is taken, since a skip must not widen the reach.
  const int highestRank = held.rank + skippedWithin(held.low, held.high);
  const int displacement = tag < held.rank ? held.rank - tag : std::max(0, tag - highestRank);
  const int reach = before == EntryState::awaited ? 2 * displacement - 1 : reach_ + 1;
  if (before == EntryState::awaited && reach <= reach_) return Admission::held;
  if (reach_ >= kWidestReach) {
    markLost(tag);
    return Admission::held;
  }
  reach_ = std::min(kWidestReach, before == EntryState::awaited ? reach : std::max(reach, reach_ * 2));
  return Admission::widen;
}

AviDisplayOrder::Answer AviDisplayOrder::answer(int target) {
  while (!held_.empty()) {
    const Held& front = held_.front();
    if (front.rank < target) {
      held_.pop_front();
      continue;
    }
    const Verdict verdict = judge(front);
    if (verdict == Verdict::open) return {Answer::Kind::undecided, -1};
    if (verdict == Verdict::doubtful) {
      held_.pop_front();
      continue;
    }
    if (front.rank > target) return {Answer::Kind::none, -1};
    const int picture = front.picture;
    held_.pop_front();
    return {Answer::Kind::found, picture};
  }
  return {Answer::Kind::undecided, -1};
}

AviDisplayOrder::Verdict AviDisplayOrder::judge(const Held& held) const {
  if (held.exact) return Verdict::settled;
  const int low = std::max(restartEntry_, held.low);
  const int high = std::min(static_cast<int>(states_.size()) - 1, held.high);
  bool open = false;
  for (int u = low; u <= high; ++u) {
    if (u >= nextToFeed_) return Verdict::open;
    const EntryState s = state(u);
    if (s == EntryState::lost || s == EntryState::skipped) return Verdict::doubtful;
    open = open || s == EntryState::awaited;
  }
  return open ? Verdict::open : Verdict::settled;
}

int AviDisplayOrder::firstPictureInUse() const {
  int first = nextPicture_;
  for (const Held& held : held_) first = std::min(first, held.picture);
  if (lastHeld_) first = std::min(first, lastHeld_->picture);
  return first;
}

void AviDisplayOrder::giveUpBefore(int limit) {
  const int end = std::min(limit, nextToFeed_);
  for (; firstAwaited_ < end; ++firstAwaited_) {
    if (state(firstAwaited_) == EntryState::awaited) markLost(firstAwaited_);
  }
}

void AviDisplayOrder::markLost(int entry) {
  state(entry) = EntryState::lost;
  lostEntries_.insert(std::upper_bound(lostEntries_.begin(), lostEntries_.end(), entry), entry);
}

int AviDisplayOrder::missingBefore(int limit) const {
  const auto below = [limit](const std::vector<int>& entries) {
    return static_cast<int>(std::lower_bound(entries.begin(), entries.end(), limit) - entries.begin());
  };
  return below(lostEntries_) + below(skippedEntries_);
}

int AviDisplayOrder::skippedWithin(int low, int high) const {
  return static_cast<int>(std::upper_bound(skippedEntries_.begin(), skippedEntries_.end(), high) -
                          std::lower_bound(skippedEntries_.begin(), skippedEntries_.end(), low));
}

void AviDisplayOrder::noteFedForRepeats(int entry, const Chunk& chunk) {
  if (chunk.notCoded) {
    // The decoder shows the packed B-picture it kept at this chunk, with this chunk's tag.
    const bool standsIn = keepsPackedB_;
    keepsPackedB_ = false;
    if (standsIn || lastAnchorFed_ < 0) return;
    // Without reordering the anchor's picture may be out already; with it, it comes out only once
    // the next anchor is decoded, after this chunk.
    if (!reordered_ && lastHeld_ && lastHeld_->tag == lastAnchorFed_) {
      holdRepeat(*lastHeld_, entry);
      return;
    }
    waitingRepeats_.emplace_back(lastAnchorFed_, entry);
    return;
  }
  if (chunk.bPicture) return;
  // A damaged chunk may have been a B-picture the decoder was to keep, or an anchor: a not-coded
  // chunk after it has nothing sure to repeat.
  lastAnchorFed_ = chunk.typed ? entry : -1;
  keepsPackedB_ = chunk.packsBPicture;
}

void AviDisplayOrder::holdRepeat(const Held& anchor, int entry) {
  Held repeat = anchor;
  repeat.tag = entry;
  repeat.rank = reordered_ ? nextRank_ : entry;
  state(entry) = EntryState::shown;
  ++shownSinceRestart_;
  nextRank_ = repeat.rank + 1;
  held_.push_back(repeat);
}

void AviDisplayOrder::holdWaitingRepeats() {
  const Held anchor = held_.back();
  if (anchor.tag < 0) return;
  if (!reordered_) lastHeld_ = anchor;
  for (auto it = waitingRepeats_.begin(); it != waitingRepeats_.end();) {
    if (it->first != anchor.tag) {
      ++it;
      continue;
    }
    holdRepeat(anchor, it->second);
    it = waitingRepeats_.erase(it);
  }
}
