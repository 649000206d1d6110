#include "run/RunLanes.h"

#include "image/cDIB.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <chrono>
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
// How long a lane waiting for room in the budget waits for a frame to make before it looks
// at the budget again: files are named within milliseconds.
constexpr std::chrono::milliseconds kMakingPause{5};
// The lanes of a run whose one lane decodes on its own thread: beside it, one thread makes files
// handed over. With more, decoding alone would not keep the makers busy.
constexpr int kLanesBesideOneMaker = 2;
// How often a run waiting for its lanes to end lets its caller run.
constexpr std::chrono::milliseconds kFinishPause{50};
// Frames of the earliest lane the budget keeps room for, ahead of later lanes' files.
constexpr std::size_t kRoomForHanding = 2;

// The bytes of one frame in the format `wanted`.
std::size_t frameBytes(const BITMAPINFOHEADER& wanted) {
  if (wanted.biSizeImage > 0) return static_cast<std::size_t>(wanted.biSizeImage);
  const auto width = static_cast<std::size_t>(std::abs(std::int64_t{wanted.biWidth}));
  const auto height = static_cast<std::size_t>(std::abs(std::int64_t{wanted.biHeight}));
  // Rows padded to 4 bytes, as a DIB's are.
  return (width * static_cast<std::size_t>(wanted.biBitCount) + 31) / 32 * 4 * height;
}

}  // namespace

std::unique_ptr<RunLanes> RunLanes::start(const RunRequest& request, FrameStore& store, int laneCount) {
  std::unique_ptr<RunLanes> lanes(new RunLanes(request, store));
  // Frames too large to hand over (4K and up): each lane's decoder would hold pictures of its
  // own, more memory than FFmpeg's command line takes, where the request's decoder on threads of
  // its own is as fast (at 4K) or faster (at 8K).
  if (request.wanted != nullptr && !HandedFrames::takes(frameBytes(*request.wanted))) laneCount = 1;
  if (lanes->count_ > 0 && !lanes->openLanes(std::min(laneCount, kMostLanes))) {
    // One lane, on the request's own decoder, which decodes on threads of its own.
    lanes->lanes_.clear();
    auto lane = std::make_unique<Lane>(request);
    lane->decoder = request.decoder;
    if (request.stream != nullptr && laneCount == kLanesBesideOneMaker) {
      // Beside one maker a decoder on the lane's thread keeps up as well, with less memory.
      try {
        lane->owned.reset(AVIStreamGetFrameOpenOnOneThread(request.stream, request.wanted));
      } catch (const std::exception&) {
        // The request's decoder it is.
      }
      if (lane->owned) lane->decoder = lane->owned.get();
    }
    lanes->lanes_.push_back(std::move(lane));
    lanes->severalStretches_ = false;
  }
  lanes->addMakers(laneCount);
  lanes->startThreads();
  return lanes;
}

RunLanes::RunLanes(const RunRequest& request, FrameStore& store)
    : request_(request), store_(store), handed_(store.budget()) {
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

void RunLanes::addMakers(int laneCount) {
  const int most = std::min(laneCount, kMostLanes);
  try {
    while (lanes_.size() < static_cast<std::size_t>(most) && count_ > 1) {
      lanes_.push_back(std::make_unique<Lane>(request_));
    }
  } catch (const std::exception&) {
    // The lanes decode and make every file themselves.
  }
}

void RunLanes::startThreads() {
  // Makers count before any lane decodes, so that the first frames are handed over already.
  for (const std::unique_ptr<Lane>& lane : lanes_) {
    if (lane->decoder == nullptr) lane->role = handed_.maker();
  }
  for (const std::unique_ptr<Lane>& lane : lanes_) {
    if (lane->decoder == nullptr) continue;
    lane->role = handed_.hander();
    if (!startThread(*lane)) {
      lane->role = HandedFrames::Role();
      // The lanes started take every stretch; with none, the caller makes the files.
      break;
    }
  }
  for (const std::unique_ptr<Lane>& lane : lanes_) {
    if (lane->decoder != nullptr) continue;
    // A maker alone makes nothing: the caller makes every file.
    if (started_ > 0 && startThread(*lane)) {
      ++makers_;
      continue;
    }
    // Frames already handed to this maker are made here.
    stopMaking(*lane, lane->role);
  }
}

bool RunLanes::startThread(Lane& lane) {
  try {
    Lane* self = &lane;
    lane.thread = std::thread([this, self] {
      work(*self);
      {
        const std::lock_guard lock(mutex_);
        ++ended_;
      }
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  ++started_;
  return true;
}

RunLanes::~RunLanes() {
  finish([] {});
}

void RunLanes::finish(const std::function<void()>& meanwhile) {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  store_.stop();
  handed_.stop();
  for (;;) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, kFinishPause, [this] { return ended_ == started_; })) break;
    lock.unlock();
    meanwhile();
  }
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
  if (lane.decoder != nullptr) {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool stopped = false;
    while (!stopped && nextStretch(begin, end)) {
      {
        const std::lock_guard lock(mutex_);
        lane.stretchBegin = begin;
      }
      for (std::int64_t index = begin; index < end && !stopped; ++index) {
        stopped = !store_.awaitRoom(index) || !makeWhileNoRoom(lane);
        if (!stopped) produce(lane, index, true);
      }
    }
    {
      const std::lock_guard lock(mutex_);
      lane.stretchBegin = -1;
    }
    if (stopped) {
      lane.role = HandedFrames::Role();
      return;
    }
    lane.role.becomeMaker();
  }
  makeHandedFrames(lane);
}

bool RunLanes::decodesEarliest(const Lane& lane) {
  const std::lock_guard lock(mutex_);
  return std::none_of(lanes_.begin(), lanes_.end(), [&lane](const std::unique_ptr<Lane>& other) {
    return other->stretchBegin >= 0 && other->stretchBegin < lane.stretchBegin;
  });
}

void RunLanes::makeHandedFrames(Lane& lane) noexcept {
  while (std::optional<HandedFrames::Frame> frame = handed_.take()) makeHanded(lane, std::move(*frame));
}

void RunLanes::makeHanded(Lane& lane, HandedFrames::Frame&& frame) noexcept {
  make(lane.maker, frame.index, frame.dib.data());
  handed_.done(std::move(frame));
}

void RunLanes::stopMaking(Lane& lane, HandedFrames::Role& making) noexcept {
  while (std::optional<HandedFrames::Frame> frame = making.leave()) makeHanded(lane, std::move(*frame));
}

bool RunLanes::stopping() {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

bool RunLanes::makeWhileNoRoom(Lane& lane) noexcept {
  StoreBudget& budget = store_.budget();
  // Room for the lane's file, and for frames the earliest lane hands over: without that, files
  // far ahead would take the whole budget and the earliest lane would decode and write alone.
  const std::size_t wanted = lane.lastFileBytes + kRoomForHanding * lane.lastFrameBytes;
  if (lane.lastFileBytes == 0 || !HandedFrames::takes(lane.lastFrameBytes) || budget.hasRoomFor(wanted) ||
      decodesEarliest(lane)) {
    return true;
  }
  HandedFrames::Role making = handed_.maker();
  while (!stopping() && !budget.hasRoomFor(wanted) && !decodesEarliest(lane)) {
    std::optional<HandedFrames::Frame> frame = handed_.takeWithin(kMakingPause);
    if (frame) makeHanded(lane, std::move(*frame));
  }
  stopMaking(lane, making);
  return !stopping();
}

void RunLanes::produce(Lane& lane, std::int64_t index, bool onThread) noexcept {
  const std::int32_t nFrame = request_.positions.at(index);
  const void* pDib = nullptr;
  try {
    pDib = AVIStreamGetFrame(lane.decoder, nFrame);
  } catch (const std::exception&) {
    // A decoder out of memory gives no picture for this position: it is counted as missing.
    pDib = nullptr;
  }
  if (pDib != nullptr && onThread && decodesEarliest(lane) && handed_.tryHand(index, pDib)) {
    ++handedOver_;
    return;
  }
  make(lane.maker, index, pDib);
  lane.lastFileBytes = lane.maker.size();
  if (const std::optional<BmpFileBytes> frame = cDIB::PackedDIBFileBytes(pDib)) {
    lane.lastFrameBytes = frame->bitmapInfoSize + frame->bitsSize;
  }
}

void RunLanes::make(FrameFileMaker& maker, std::int64_t index, const void* pDib) noexcept {
  const std::int32_t nFrame = request_.positions.at(index);
  FrameStore::Outcome outcome{true, FileResult::notWritten, ENOMEM, {}};
  try {
    const std::optional<FileResult> made = maker.make(pDib);
    if (!made) {
      store_.handInWithoutFile(index, FrameStore::Outcome{false, FileResult::written, 0, {}});
      return;
    }
    // The file's name, made here once: the store names the file with it and the caller tells it.
    outcome.fileName = QFile::encodeName(fileNameFor(request_, nFrame)).toStdString();
    if (*made != FileResult::written) {
      outcome.result = *made;
      outcome.error = 0;
      store_.handInWithoutFile(index, outcome);
      return;
    }
    store_.handInFile(index, outcome.fileName, maker.pieces(), maker.size());
  } catch (const std::exception&) {
    // Out of memory for one file is that file's failure, not the end of the program.
    outcome.result = FileResult::notWritten;
    outcome.error = ENOMEM;
    store_.handInWithoutFile(index, std::move(outcome));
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
  if (started_ == 0 && !lanes_.empty() && lanes_.front()->decoder != nullptr) produce(*lanes_.front(), index, false);
}
