#include "run/RunLanes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <string>
#include <system_error>

namespace {

// Frames a stretch spans at least before it ends at the next key frame: each stretch costs its
// lane the few pictures decoded past its end, which this many frames make small.
constexpr std::int64_t kStretchFrames = 32;
// Near the end of a run stretches shrink, down to this, so that the lanes finish together
// rather than one lane decoding the last long stretch alone.
constexpr std::int64_t kShortestStretchFrames = 8;
// Positions a stretch begins after its key frame. A restart at a key frame cannot show the
// B-pictures coded after it that display before it (an open group's leading pictures); a stretch
// beginning on one of them would have its lane restart a whole group earlier. Streams hold up to
// three B-pictures in a row as a rule, so the next stretch begins past them.
constexpr std::int64_t kLeadingAllowance = 4;
// Lanes a run uses at most: beyond four, decoders wait on the file and the writes.
constexpr int kMostLanes = 4;

}  // namespace

std::unique_ptr<RunLanes> RunLanes::start(const RunRequest& request, FrameStore& store, int laneCount) {
  std::unique_ptr<RunLanes> lanes(new RunLanes(request, store));
  if (lanes->count_ > 0 && !lanes->openLanes(std::min(laneCount, kMostLanes))) {
    // One lane on the request's own decoder.
    lanes->lanes_.clear();
    auto lane = std::make_unique<Lane>(request);
    lane->decoder = request.decoder;
    lanes->lanes_.push_back(std::move(lane));
    lanes->severalStretches_ = false;
  }
  lanes->startThreads();
  return lanes;
}

RunLanes::RunLanes(const RunRequest& request, FrameStore& store) : request_(request), store_(store) {
  count_ = request.positions.count();
}

bool RunLanes::openLanes(int laneCount) {
  if (request_.stream == nullptr || laneCount < 2 || stretchEnd(0) >= count_) return false;
  try {
    for (int i = 0; i < laneCount; ++i) {
      auto lane = std::make_unique<Lane>(request_);
      lane->owned.reset(AVIStreamGetFrameOpenOnOneThread(request_.stream, request_.wanted));
      if (!lane->owned) break;
      lane->decoder = lane->owned.get();
      lanes_.push_back(std::move(lane));
    }
  } catch (const std::exception&) {
    // As many lanes as there was memory for.
  }
  severalStretches_ = lanes_.size() >= 2;
  return severalStretches_;
}

void RunLanes::startThreads() {
  for (const std::unique_ptr<Lane>& lane : lanes_) {
    try {
      Lane* self = lane.get();
      lane->thread = std::thread([this, self] { work(*self); });
      ++started_;
    } catch (const std::system_error&) {
      // The lanes started take every stretch; with none, the caller makes the files.
      break;
    }
  }
}

RunLanes::~RunLanes() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  store_.stop();
  for (const auto& lane : lanes_) {
    if (lane->thread.joinable()) lane->thread.join();
  }
}

std::int64_t RunLanes::stretchEnd(std::int64_t begin) const noexcept {
  const RunPositions& at = request_.positions;
  const std::int64_t position = at.at(begin);
  const std::int64_t remaining = std::int64_t{at.at(count_ - 1)} - position + 1;
  const auto lanes = static_cast<std::int64_t>(std::max<std::size_t>(lanes_.size(), 1));
  const std::int64_t from = position + std::clamp(remaining / (2 * lanes), kShortestStretchFrames, kStretchFrames);
  if (from > std::numeric_limits<std::int32_t>::max()) return count_;
  std::int32_t key = -1;
  try {
    key = AVIStreamFindSample(request_.stream, static_cast<std::int32_t>(from), FIND_NEXT | FIND_KEY);
  } catch (const std::exception&) {
    // Without the key frame, the rest of the run is one stretch.
  }
  if (key < 0) return count_;
  // The first position at or after the key frame's leading pictures begins the next stretch.
  const std::int64_t end = at.firstVisitFrom(std::int64_t{key} + kLeadingAllowance);
  return std::clamp(end, begin + 1, count_);
}

bool RunLanes::nextStretch(std::int64_t& begin, std::int64_t& end) noexcept {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || endCount_ <= lanes_.size(); });
    if (stopping_) return false;
  }
  const std::lock_guard cut(cutting_);
  if (nextBegin_ >= count_) return false;
  begin = nextBegin_;
  end = severalStretches_ ? stretchEnd(begin) : count_;
  nextBegin_ = end;
  const std::lock_guard lock(mutex_);
  // The ring holds more than lanes can hand out past the wait above.
  ends_[(firstEnd_ + endCount_) % kMostStretches] = end;
  ++endCount_;
  return true;
}

void RunLanes::work(Lane& lane) noexcept {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  while (nextStretch(begin, end)) {
    for (std::int64_t index = begin; index < end; ++index) {
      if (!store_.awaitRoom(index)) return;
      produce(lane, index);
    }
  }
}

void RunLanes::produce(Lane& lane, std::int64_t index) noexcept {
  const std::int32_t nFrame = request_.positions.at(index);
  const void* pDib = nullptr;
  try {
    pDib = AVIStreamGetFrame(lane.decoder, nFrame);
  } catch (const std::exception&) {
    // A decoder out of memory gives no picture for this position: it is counted as missing.
    pDib = nullptr;
  }
  try {
    const std::optional<JpegSaveResult> made = lane.maker.make(pDib);
    if (!made) {
      store_.handInWithoutFile(index, FrameStore::Outcome{false, JpegSaveResult::Saved, 0});
      return;
    }
    if (*made != JpegSaveResult::Saved) {
      store_.handInWithoutFile(index, FrameStore::Outcome{true, *made, 0});
      return;
    }
    store_.handInFile(index, QFile::encodeName(fileNameFor(request_, nFrame)).toStdString(), lane.maker.pieces());
  } catch (const std::exception&) {
    // Out of memory for one file is that file's failure, not the end of the program.
    store_.handInWithoutFile(index, FrameStore::Outcome{true, JpegSaveResult::SaveFailed, ENOMEM});
  }
}

void RunLanes::reach(std::int64_t index) {
  {
    const std::lock_guard lock(mutex_);
    while (endCount_ > 0 && ends_[firstEnd_] <= index) {
      firstEnd_ = (firstEnd_ + 1) % kMostStretches;
      --endCount_;
    }
  }
  changed_.notify_all();
  if (started_ == 0 && !lanes_.empty()) produce(*lanes_.front(), index);
}
