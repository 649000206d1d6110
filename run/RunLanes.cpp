#include "run/RunLanes.h"

#include "image/JpegSourceFromDib.h"
#include "image/cDIB.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include <sys/resource.h>

namespace {

// Frames a stretch spans at least before it ends at the next key frame: each stretch costs its
// lane the few pictures decoded past its end, which this many frames make small.
constexpr std::int64_t kStretchFrames = 32;
// Positions a stretch begins after its key frame. A restart at a key frame cannot show the
// B-pictures coded after it that display before it (an open group's leading pictures); a stretch
// beginning on one of them would have its lane restart a whole group earlier. Streams hold up to
// three B-pictures in a row as a rule, so the next stretch begins past them.
constexpr std::int64_t kLeadingAllowance = 4;
// Outcomes a lane may hold for the caller; each holds an open unnamed file.
constexpr std::size_t kMostWaiting = 192;
// Open files the process may want with several runs in lanes at once (the command line's jobs):
// more than the 1024 a session starts with, never more than the system allows.
constexpr rlim_t kWantedOpenFiles = 8192;

// Raises the process's own limit on open files towards the system's, once.
void allowOpenFiles() {
  static std::once_flag once;
  std::call_once(once, [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWantedOpenFiles) return;
    limit.rlim_cur = std::min(kWantedOpenFiles, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  });
}

}  // namespace

std::unique_ptr<RunLanes> RunLanes::start(const RunRequest& request, int laneCount) {
  if (request.stream == nullptr || laneCount < 2) return nullptr;
  allowOpenFiles();
  std::unique_ptr<RunLanes> lanes(new RunLanes(request));
  if (lanes->count_ <= 0 || lanes->stretchEnd(0) >= lanes->count_) return nullptr;
  for (int i = 0; i < laneCount; ++i) {
    auto lane = std::make_unique<Lane>();
    lane->decoder.reset(AVIStreamGetFrameOpenOnOneThread(request.stream, request.wanted));
    if (!lane->decoder) break;
    lanes->lanes_.push_back(std::move(lane));
  }
  if (lanes->lanes_.size() < 2) return nullptr;
  for (std::size_t i = 0; i < lanes->lanes_.size(); ++i) {
    RunLanes* self = lanes.get();
    lanes->lanes_[i]->thread = std::thread([self, i] { self->work(i); });
  }
  return lanes;
}

RunLanes::RunLanes(const RunRequest& request) : request_(request) {
  const RunPositions& at = request.positions;
  if (at.step > 0 && at.last >= at.first) count_ = (std::int64_t{at.last} - at.first) / at.step + 1;
}

RunLanes::~RunLanes() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (const auto& lane : lanes_) {
    if (lane->thread.joinable()) lane->thread.join();
  }
}

std::int64_t RunLanes::stretchEnd(std::int64_t begin) const {
  const RunPositions& at = request_.positions;
  const std::int64_t position = at.first + begin * at.step;
  const std::int64_t from = position + kStretchFrames;
  if (from > std::numeric_limits<std::int32_t>::max()) return count_;
  const std::int32_t key = AVIStreamFindSample(request_.stream, static_cast<std::int32_t>(from), FIND_NEXT | FIND_KEY);
  if (key < 0) return count_;
  // The first position at or after the key frame's leading pictures begins the next stretch.
  const std::int64_t end = (std::int64_t{key} + kLeadingAllowance - at.first + at.step - 1) / at.step;
  return std::clamp(end, begin + 1, count_);
}

bool RunLanes::nextStretch(std::size_t lane, Stretch& stretch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || stretches_.size() <= lanes_.size(); });
  if (stopping_ || nextBegin_ >= count_) return false;
  stretch.begin = nextBegin_;
  stretch.end = stretchEnd(nextBegin_);
  stretch.lane = lane;
  nextBegin_ = stretch.end;
  stretches_.push_back(stretch);
  return true;
}

void RunLanes::work(std::size_t laneNumber) {
  Lane& lane = *lanes_[laneNumber];
  Stretch stretch;
  while (nextStretch(laneNumber, stretch)) {
    for (std::int64_t index = stretch.begin; index < stretch.end; ++index) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this, &lane] { return stopping_ || lane.done.size() < kMostWaiting; });
        if (stopping_) return;
      }
      Outcome outcome;
      try {
        outcome = produce(lane, index);
      } catch (const std::exception&) {
        // Out of memory for one file is that file's failure, not the end of the program.
        outcome = Outcome{true, JpegSaveResult::SaveFailed, 0, nullptr};
      }
      {
        const std::lock_guard lock(mutex_);
        lane.done.push_back(std::move(outcome));
      }
      changed_.notify_all();
    }
  }
}

RunLanes::Outcome RunLanes::produce(Lane& lane, std::int64_t index) {
  const RunPositions& at = request_.positions;
  const auto nFrame = static_cast<std::int32_t>(at.first + index * at.step);
  const void* pDib = AVIStreamGetFrame(lane.decoder.get(), nFrame);
  Outcome outcome;
  // Both formats are made from the decoder's own block, read in place.
  std::optional<BmpFileBytes> bmp;
  if (request_.jpeg) {
    const std::optional<DibLayout> dib = packedDibLayout(pDib);
    if (!dib) return outcome;
    outcome.picture = true;
    outcome.saved = encodeJpegFile(*dib, request_.quality, lane.jpeg);
    if (outcome.saved != JpegSaveResult::Saved) return outcome;
  } else {
    bmp = cDIB::PackedDIBFileBytes(pDib);
    if (!bmp) return outcome;
    outcome.picture = true;
  }
  const auto write = [&](auto&& action) {
    if (!bmp) return action({{lane.jpeg.data(), lane.jpeg.size()}});
    return action({{bmp->fileHeader.data(), bmp->fileHeader.size()}, {bmp->bitmapInfo, bmp->bitmapInfoSize}, {bmp->bits, bmp->bitsSize}});
  };
  const std::string name = QFile::encodeName(request_.jpeg ? request_.names.jpg(nFrame) : request_.names.bmp(nFrame)).toStdString();
  auto file = std::make_unique<StagedFile>();
  if (write([&](std::initializer_list<OutputFile::Piece> pieces) { return file->stage(name, pieces); })) {
    outcome.file = std::move(file);
    return outcome;
  }
  // A name in use, or a file system without unnamed files: written under the name in its turn.
  if (!awaitTurn(index)) {
    outcome.saved = JpegSaveResult::SaveFailed;
    return outcome;
  }
  const bool written =
      write([&](std::initializer_list<OutputFile::Piece> pieces) { return file->publish(name, pieces, &outcome.error); });
  if (!written) outcome.saved = JpegSaveResult::SaveFailed;
  return outcome;
}

bool RunLanes::awaitTurn(std::int64_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this, index] { return stopping_ || taken_ >= index; });
  return !stopping_;
}

RunLanes::Outcome RunLanes::take(std::int64_t index) {
  std::unique_lock lock(mutex_);
  // Every earlier position is taken and told: a file waiting for its turn may be written now.
  taken_ = index;
  while (!stretches_.empty() && stretches_.front().end <= index) stretches_.pop_front();
  changed_.notify_all();
  Lane* lane = nullptr;
  changed_.wait(lock, [this, index, &lane] {
    // The stretch holding `index` may not be handed out yet.
    if (stretches_.empty() || stretches_.front().begin > index) return false;
    lane = lanes_[stretches_.front().lane].get();
    return !lane->done.empty();
  });
  Outcome outcome = std::move(lane->done.front());
  lane->done.pop_front();
  changed_.notify_all();
  return outcome;
}
