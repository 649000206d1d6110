#include "run/FrameRun.h"

#include "run/FrameWriter.h"
#include "run/LeadingNumber.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// A file being written while the next frame decodes.
struct PendingFile {
  std::int32_t nFrame;
  QString name;
};

// The loop of one run and what it has counted so far.
class Run {
 public:
  Run(const RunRequest& request, cDIB& bitmap, RunListener& listener)
      : request_(request), bitmap_(bitmap), listener_(listener) {}

  RunSummary go() {
    const RunPositions& at = request_.positions;
    // In 64 bits, so that the step past the last position cannot wrap around.
    for (std::int64_t nFrame = at.first; nFrame <= at.last; nFrame += at.step) {
      if (listener_.stopRequested()) {
        summary_.end = RunSummary::End::stopped;
        break;
      }
      const void* pDib = AVIStreamGetFrame(request_.decoder, static_cast<std::int32_t>(nFrame));
      ++summary_.positions;
      // The last file was written while this frame decoded; how it went is told, and the bitmap
      // is free again, before anything of this frame is taken or written.
      if (!finishPending()) break;
      if (!bitmap_.CreateFromPackedDIBPointer(pDib)) {
        ++summary_.withoutPicture;
        continue;
      }
      startWriting(static_cast<std::int32_t>(nFrame));
    }
    finishPending();
    return summary_;
  }

 private:
  void startWriting(std::int32_t nFrame) {
    const QString name = request_.jpeg ? request_.names.jpg(nFrame) : request_.names.bmp(nFrame);
    writer_.start(bitmap_, FrameWriter::Job{QFile::encodeName(name).toStdString(), request_.jpeg, request_.quality});
    pending_ = PendingFile{nFrame, name};
  }

  // Waits for the file under way, if any, and tells the listener; false when the run must end
  // because the destination stopped taking files or a stop was asked for.
  bool finishPending() {
    if (!pending_) return true;
    const FrameWriter::Result result = writer_.finish();
    FileReport report;
    report.nFrame = pending_->nFrame;
    report.name = std::move(pending_->name);
    report.jpeg = request_.jpeg;
    report.saved = result.saved;
    report.error = result.error;
    report.repeats = result.repeats;
    pending_.reset();
    if (report.saved == JpegSaveResult::Saved) {
      ++summary_.written;
    } else {
      ++summary_.failedFiles;
    }
    listener_.fileFinished(report);
    if (report.repeats) {
      summary_.end = RunSummary::End::destinationFailed;
      return false;
    }
    // A stop asked for while this file was reported (a close during its message) starts no other.
    if (listener_.stopRequested()) {
      summary_.end = RunSummary::End::stopped;
      return false;
    }
    return true;
  }

  const RunRequest& request_;
  cDIB& bitmap_;
  RunListener& listener_;
  FrameWriter writer_;
  std::optional<PendingFile> pending_;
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
