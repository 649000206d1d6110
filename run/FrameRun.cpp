#include "run/FrameRun.h"

#include "image/FileFolder.h"

#include "run/FrameStore.h"
#include "run/LaneSlots.h"
#include "run/LeadingNumber.h"
#include "run/RunLanes.h"
#include "run/StoreBudget.h"
#include "run/WriteFailure.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();
// Positions the lanes may be ahead of the files named: enough for every lane to work on a
// stretch while the caller waits on one (a message box, a slow name).
constexpr std::int64_t kMostAhead = 256;

// The loop of one run and what it has counted so far.
class Run {
 public:
  Run(const RunRequest& request, RunListener& listener) : request_(request), listener_(listener) {}

  RunSummary go() {
    std::optional<LaneShare> share;
    if (request_.lanes <= 0) share.emplace(LaneSlots::process(), std::numeric_limits<int>::max());
    const int laneCount = share ? share->count() : request_.lanes;
    const std::string anyName = fileName(request_.positions.count() > 0 ? request_.positions.at(0) : 0);
    // What a killed run over these names left half written goes before anything new is written.
    removeLeftoverTemporaries(folderOf(anyName), [this](const std::string& name) { return isRunName(name); });
    FrameStore store(anyName, StoreBudget::process(), kMostAhead);
    const std::unique_ptr<RunLanes> lanes = RunLanes::start(request_, store, laneCount);
    const RunPositions& at = request_.positions;
    const std::int64_t count = at.count();
    for (std::int64_t index = 0; index < count; ++index) {
      const std::int32_t position = at.at(index);
      next_ = index;
      if (listener_.stopRequested()) {
        summary_.end = RunSummary::End::stopped;
        break;
      }
      // Every earlier file is told and no stop was asked for: this one may appear.
      store.openTurn(index);
      lanes->reach(index);
      const std::optional<FrameStore::Outcome> taken =
          store.take(index, [this] { return listener_.stopRequested(); });
      if (!taken) {
        summary_.end = RunSummary::End::stopped;
        break;
      }
      const FrameStore::Outcome& outcome = *taken;
      ++summary_.positions;
      if (!outcome.picture) {
        ++summary_.withoutPicture;
        listener_.pictureMissing(position);
        continue;
      }
      // The name its lane made; made here only when the lane had no memory left to make it.
      const std::string name = outcome.fileName.empty() ? fileName(position) : outcome.fileName;
      if (!tell(reportOf(position, QFile::decodeName(name.c_str()), outcome.result, outcome.error), name) ||
          !keepGoing()) {
        break;
      }
    }
    // A lane still inside its decoder or a write keeps the run from returning, not the window.
    lanes->finish([this] { listener_.stopRequested(); });
    return summary_;
  }

  // The run after it could not go on for want of memory or a thread: the position it was at is
  // told as failed, and the run ends there rather than the program.
  RunSummary failedAtNext() {
    if (next_ >= request_.positions.count()) return summary_;
    const std::int32_t position = request_.positions.at(next_);
    ++summary_.positions;
    ++summary_.failedFiles;
    summary_.end = RunSummary::End::stopped;
    listener_.fileFinished(reportOf(position, fileNameFor(request_, position), FileResult::notWritten, ENOMEM));
    return summary_;
  }

 private:
  static std::string encoded(const QString& name) { return QFile::encodeName(name).toStdString(); }
  std::string fileName(std::int32_t nFrame) const { return encoded(fileNameFor(request_, nFrame)); }

  // What the listener hears of the file of `nFrame`, shown as `name`.
  FileReport reportOf(std::int32_t nFrame, const QString& name, FileResult result, int error) const {
    FileReport report;
    report.nFrame = nFrame;
    report.name = name;
    report.jpeg = request_.format == FrameFormat::jpeg;
    report.result = result;
    report.error = error;
    return report;
  }

  // Whether `name` is the file of one of the run's positions: its digits before the extension,
  // however many belong to the base name, give a position whose name it is.
  bool isRunName(const std::string& name) const {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::size_t digits = dot;
    while (digits > 0 && dot - digits < 10 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    for (std::size_t from = digits; from < dot; ++from) {
      const std::int64_t position = std::stoll(name.substr(from, dot - from));
      if (position <= kMaxPosition && request_.positions.holds(position) &&
          fileName(static_cast<std::int32_t>(position)) == name) {
        return true;
      }
    }
    return false;
  }

  // Counts and tells a finished file; false when the destination stopped taking files.
  bool tell(FileReport report, const std::string& name) {
    if (report.result == FileResult::notWritten) report.repeats = failureWillRepeat(report.error, name);
    if (report.result == FileResult::written) {
      ++summary_.written;
    } else {
      ++summary_.failedFiles;
    }
    listener_.fileFinished(report);
    if (report.repeats) summary_.end = RunSummary::End::destinationFailed;
    return !report.repeats;
  }

  // False, the run being stopped, when a stop was asked for (a close during a message, say).
  bool keepGoing() {
    if (!listener_.stopRequested()) return true;
    summary_.end = RunSummary::End::stopped;
    return false;
  }

  const RunRequest& request_;
  RunListener& listener_;
  RunSummary summary_;
  // The visit being taken, or the first before any.
  std::int64_t next_ = 0;
};

}  // namespace

std::optional<RunPositions> positionsFor(double v, std::int32_t nStart, std::int32_t nLength) {
  const double step = roundHalfToEven(v);
  if (!(v > 0.0 && step >= 1.0 && v <= static_cast<double>(nLength))) return std::nullopt;
  RunPositions positions;
  positions.first = nStart;
  positions.last = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{nStart} + nLength - 1, kMaxPosition));
  // v <= nLength, so the rounded step fits 32 bits as well.
  positions.step = static_cast<std::int32_t>(step);
  return positions;
}

RunSummary runFrames(const RunRequest& request, RunListener& listener) {
  Run run(request, listener);
  try {
    return run.go();
  } catch (const std::exception&) {
    return run.failedAtNext();
  }
}
