/*
 * Passes one image file at a time to a worker thread through two slots under one mutex: start()
 * fills the job, run() takes it, writes with the mutex released, then fills the result finish()
 * waits for.
 */
#include "app/FrameWriter.h"

#include <utility>

// The thread starts last because thread_ is declared last, so run() finds every other member
// built.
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

JpegSaveResult FrameWriter::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return result_.has_value(); });
  return *result_;
}

void FrameWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || job_.has_value(); });
    // Stopping alone does not end the loop: a job already handed over is written first.
    if (!job_) return;
    const Job job = std::move(*job_);
    // A moved-from optional still holds a value, so without this the loop would run the job again.
    job_.reset();
    // The window's thread leaves the bitmap alone until finish() has returned.
    lock.unlock();
    JpegSaveResult result = JpegSaveResult::Saved;
    if (job.jpeg) {
      result = writeJpegFile(*bitmap_, job.fileName, job.quality);
    } else if (!bitmap_->WriteToFile(job.fileName)) {
      result = JpegSaveResult::SaveFailed;
    }
    lock.lock();
    result_ = result;
    changed_.notify_all();
  }
}
