/*
 * Turns loaded bitmaps into JPEG or BMP files on worker threads, while the caller's thread gives
 * the files their names in the order they were started. A slot carries one frame through: start()
 * takes it and queues it, run() encodes and stages it, and finishOldest() publishes it and frees
 * it. The mutex guards the queue, the stop flag and each slot's job and written flag. The started
 * list and the taken flags are used without it, so starting and finishing belong on one thread.
 */
#include "run/FrameWriter.h"

#include "run/WriteFailure.h"

#include <algorithm>
#include <exception>
#include <utility>

FrameWriter::FrameWriter(cDIB& first, int threads) {
  // Zero or a negative count still gives one thread and two bitmaps; 4 gives four threads and five
  // bitmaps.
  const int count = std::max(threads, 1);
  // One bitmap more than threads, so that a frame can be loaded while every thread writes.
  for (int i = 0; i <= count; ++i) {
    auto slot = std::make_unique<Slot>();
    if (i == 0) {
      // The first slot borrows the caller's bitmap, which must outlive the threads; the other
      // slots own theirs.
      slot->bitmap = &first;
    } else {
      slot->owned = std::make_unique<cDIB>();
      slot->bitmap = slot->owned.get();
    }
    slots_.push_back(std::move(slot));
  }
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
}

FrameWriter::~FrameWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Jobs no thread has picked up are dropped; one being written is finished before join()
    // returns.
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

FrameWriter::Slot* FrameWriter::firstFree() const {
  const auto free = std::find_if(slots_.begin(), slots_.end(), [](const auto& slot) { return !slot->taken; });
  return free == slots_.end() ? nullptr : free->get();
}

bool FrameWriter::hasFreeBitmap() const { return firstFree() != nullptr; }

// Needs hasFreeBitmap() to be true. The same bitmap comes back until start() takes its slot, so
// the frame loaded into it is the one start() queues.
cDIB& FrameWriter::freeBitmap() { return *firstFree()->bitmap; }

void FrameWriter::start(Job job) {
  Slot& slot = *firstFree();
  slot.taken = true;
  started_.push_back(&slot);
  {
    const std::lock_guard lock(mutex_);
    slot.job = std::move(job);
    slot.written = false;
    queue_.push_back(&slot);
  }
  queued_.notify_one();
}

bool FrameWriter::oldestReady() const {
  if (started_.empty()) return false;
  const std::lock_guard lock(mutex_);
  return started_.front()->written;
}

// Needs a started job, and blocks until its thread is done; oldestReady() tells beforehand whether
// it would.
FrameWriter::Result FrameWriter::finishOldest() {
  Slot& slot = *started_.front();
  started_.pop_front();
  {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&slot] { return slot.written; });
  }
  // Named here, oldest first, on the caller's thread: nothing appears before the files started
  // ahead of it, and nothing after a failure that the caller has not shown yet.
  Result result = slot.result;
  if (result.saved == JpegSaveResult::Saved) {
    try {
      result = publish(slot);
    } catch (const std::exception&) {
      result = Result{JpegSaveResult::SaveFailed, 0, false};
    }
  }
  if (result.saved == JpegSaveResult::SaveFailed) result.repeats = failureWillRepeat(result.error, slot.job.fileName);
  // Freed last: publish() still reads the slot's bitmap or JPEG bytes, and the next frame may
  // overwrite them from here on.
  slot.taken = false;
  return result;
}

void FrameWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Slot& slot = *queue_.front();
    queue_.pop_front();
    // The caller leaves a started slot alone until it is written.
    lock.unlock();
    try {
      write(slot);
    } catch (const std::exception&) {
      // Out of memory for one file is that file's failure, not the end of the program.
      slot.result = Result{JpegSaveResult::SaveFailed, 0, false};
    }
    lock.lock();
    // The result was filled in without the lock; setting this flag under it is what lets the
    // caller read that result.
    slot.written = true;
    written_.notify_all();
  }
}

void FrameWriter::write(Slot& slot) {
  slot.result = Result{};
  if (slot.job.jpeg) {
    slot.result.saved = encodeJpegFile(*slot.bitmap, slot.job.quality, slot.jpeg);
    // What stage() returns is not looked at: publish() gets the same bytes again, and its answer
    // decides.
    if (slot.result.saved == JpegSaveResult::Saved) slot.file.stage(slot.job.fileName, {{slot.jpeg.data(), slot.jpeg.size()}});
    return;
  }
  const BmpFileBytes bytes = slot.bitmap->FileBytes();
  if (bytes.bitsSize == 0 || bytes.bitmapInfoSize == 0) {
    slot.result.saved = JpegSaveResult::SaveFailed;
    return;
  }
  slot.file.stage(slot.job.fileName, {{bytes.fileHeader.data(), bytes.fileHeader.size()},
                                      {bytes.bitmapInfo, bytes.bitmapInfoSize},
                                      {bytes.bits, bytes.bitsSize}});
}

FrameWriter::Result FrameWriter::publish(Slot& slot) {
  Result result;
  bool published = false;
  if (slot.job.jpeg) {
    published = slot.file.publish(slot.job.fileName, {{slot.jpeg.data(), slot.jpeg.size()}}, &result.error);
  } else {
    const BmpFileBytes bytes = slot.bitmap->FileBytes();
    published = slot.file.publish(slot.job.fileName,
                                  {{bytes.fileHeader.data(), bytes.fileHeader.size()},
                                   {bytes.bitmapInfo, bytes.bitmapInfoSize},
                                   {bytes.bits, bytes.bitsSize}},
                                  &result.error);
  }
  if (!published) result.saved = JpegSaveResult::SaveFailed;
  return result;
}
