#include "run/FrameRun.h"

#include "run/FrameWriter.h"
#include "run/LeadingNumber.h"
#include "run/RunLanes.h"
#include "run/WriteFailure.h"

#include <QFile>

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// A file being written while the next frames decode.
struct PendingFile {
  std::int32_t nFrame;
  QString name;
};

// Writer threads. A BMP file costs less to write than its frame to decode, so one thread keeps
// up; a JPEG file costs more to encode, so a second one runs beside it where there is a core for
// it. Each thread holds one more bitmap of the frame's size.
int writerThreads(bool jpeg) { return jpeg && std::thread::hardware_concurrency() != 1 ? 2 : 1; }

// Decoding lanes: one a core, up to four; each holds a decoder of its own.
int laneCount() { return static_cast<int>(std::min(std::thread::hardware_concurrency(), 4u)); }

// The loop of one run and what it has counted so far.
class Run {
 public:
  Run(const RunRequest& request, cDIB& bitmap, RunListener& listener)
      : request_(request), listener_(listener), bitmap_(bitmap) {}

  RunSummary go() {
    if (const std::unique_ptr<RunLanes> lanes = startLanes()) return goInLanes(*lanes);
    writer_.emplace(bitmap_, writerThreads(request_.jpeg));
    const RunPositions& at = request_.positions;
    // In 64 bits, so that the step past the last position cannot wrap around.
    for (std::int64_t nFrame = at.first; nFrame <= at.last; nFrame += at.step) {
      if (listener_.stopRequested()) {
        summary_.end = RunSummary::End::stopped;
        break;
      }
      const void* pDib = AVIStreamGetFrame(request_.decoder, static_cast<std::int32_t>(nFrame));
      ++summary_.positions;
      // The files written while this frame decoded are told in order, and a bitmap is free,
      // before anything of this frame is taken or written.
      if (!finishWritten()) break;
      if (!writer_->freeBitmap().CreateFromPackedDIBPointer(pDib)) {
        ++summary_.withoutPicture;
        continue;
      }
      startWriting(static_cast<std::int32_t>(nFrame));
    }
    // The files still under way are told; after a stop or a failed destination, those not yet
    // told are left unwritten.
    bool going = summary_.end == RunSummary::End::completed;
    while (going && writer_->unfinished() > 0) going = finishAndAsk();
    return summary_;
  }

 private:
  // Lanes where the run can have them; a system short of threads or memory runs without.
  std::unique_ptr<RunLanes> startLanes() {
    try {
      return RunLanes::start(request_, laneCount());
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  // The same loop over lanes that decode and write ahead: here each position's file is only named
  // and told, in order.
  RunSummary goInLanes(RunLanes& lanes) {
    const RunPositions& at = request_.positions;
    std::int64_t index = 0;
    for (std::int64_t nFrame = at.first; nFrame <= at.last; nFrame += at.step, ++index) {
      if (listener_.stopRequested()) {
        summary_.end = RunSummary::End::stopped;
        break;
      }
      RunLanes::Outcome outcome = lanes.take(index);
      ++summary_.positions;
      if (!outcome.picture) {
        ++summary_.withoutPicture;
        continue;
      }
      FileReport report;
      report.nFrame = static_cast<std::int32_t>(nFrame);
      report.name = request_.jpeg ? request_.names.jpg(report.nFrame) : request_.names.bmp(report.nFrame);
      report.jpeg = request_.jpeg;
      report.saved = outcome.saved;
      report.error = outcome.error;
      const std::string fileName = QFile::encodeName(report.name).toStdString();
      if (report.saved == JpegSaveResult::Saved && outcome.file && !outcome.file->publishStaged(fileName, &report.error)) {
        report.saved = JpegSaveResult::SaveFailed;
      }
      if (report.saved == JpegSaveResult::SaveFailed) report.repeats = failureWillRepeat(report.error, fileName);
      if (!tell(report) || !keepGoing()) break;
    }
    return summary_;
  }

  // Counts and tells a finished file; false when the destination stopped taking files.
  bool tell(const FileReport& report) {
    if (report.saved == JpegSaveResult::Saved) {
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

  void startWriting(std::int32_t nFrame) {
    const QString name = request_.jpeg ? request_.names.jpg(nFrame) : request_.names.bmp(nFrame);
    writer_->start(FrameWriter::Job{QFile::encodeName(name).toStdString(), request_.jpeg, request_.quality});
    pending_.push_back(PendingFile{nFrame, name});
  }

  // Tells the files already written, and waits for the oldest while no bitmap is free; false
  // when the run must end.
  bool finishWritten() {
    while (writer_->unfinished() > 0 && (writer_->oldestReady() || !writer_->hasFreeBitmap())) {
      if (!finishAndAsk()) return false;
    }
    return true;
  }

  // Finishes the oldest file under way; false when the run must end because the destination
  // stopped taking files or a stop was asked for (a close during its message, say).
  bool finishAndAsk() { return finishOldest() && keepGoing(); }

  // Names the oldest file under way, or learns that it failed, and tells the listener; false
  // when the destination stopped taking files.
  bool finishOldest() {
    const FrameWriter::Result result = writer_->finishOldest();
    FileReport report;
    report.nFrame = pending_.front().nFrame;
    report.name = std::move(pending_.front().name);
    report.jpeg = request_.jpeg;
    report.saved = result.saved;
    report.error = result.error;
    report.repeats = result.repeats;
    pending_.pop_front();
    return tell(report);
  }

  const RunRequest& request_;
  RunListener& listener_;
  cDIB& bitmap_;
  // Writes beside the decoding on this thread, where no lanes decode.
  std::optional<FrameWriter> writer_;
  std::deque<PendingFile> pending_;
  RunSummary summary_;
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

RunSummary runFrames(const RunRequest& request, cDIB& bitmap, RunListener& listener) {
  Run run(request, bitmap, listener);
  return run.go();
}
