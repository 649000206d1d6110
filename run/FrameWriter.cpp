#include "run/FrameWriter.h"

#include "run/WriteFailure.h"

#include <exception>
#include <utility>

namespace {

FrameWriter::Result write(const cDIB& bitmap, const FrameWriter::Job& job) {
  FrameWriter::Result result;
  if (job.jpeg) {
    result.saved = writeJpegFile(bitmap, job.fileName, job.quality, &result.error);
  } else if (!bitmap.WriteToFile(job.fileName, &result.error)) {
    result.saved = JpegSaveResult::SaveFailed;
  }
  if (result.saved == JpegSaveResult::SaveFailed) result.repeats = failureWillRepeat(result.error, job.fileName);
  return result;
}

}  // namespace

FrameWriter::FrameWriter() : thread_([this] { run(); }) {}

FrameWriter::~FrameWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FrameWriter::start(const cDIB& bitmap, Job job) {
  {
    const std::lock_guard lock(mutex_);
    bitmap_ = &bitmap;
    job_ = std::move(job);
    result_.reset();
  }
  changed_.notify_all();
}

FrameWriter::Result FrameWriter::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return result_.has_value(); });
  return *result_;
}

void FrameWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || job_.has_value(); });
    if (!job_) return;
    const Job job = std::move(*job_);
    const cDIB& bitmap = *bitmap_;
    job_.reset();
    // The caller leaves the bitmap alone until finish() has returned.
    lock.unlock();
    Result result;
    try {
      result = write(bitmap, job);
    } catch (const std::exception&) {
      // Out of memory for one file is that file's failure, not the end of the program.
      result = Result{JpegSaveResult::SaveFailed, 0, false};
    }
    lock.lock();
    result_ = result;
    changed_.notify_all();
  }
}
