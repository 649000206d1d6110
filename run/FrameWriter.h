#pragma once

// Writes a run's files on threads of their own, several at a time, while the next frames decode.

#include "image/JPEG.h"
#include "image/StagedFile.h"
#include "image/cDIB.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The caller loads each frame into a free bitmap of the writer and starts its file; the writer's
// threads encode and write the files under no name, several at once. finishOldest() gives the
// oldest file its name (or writes it under its name where no unnamed file could be written) and
// says how it went. So files appear in the order they were started, and none after a failed one
// before the caller has shown that failure; files never finished never appear. A bitmap is free
// again once its file is finished. Nothing here is shown to the user, so every message and
// caption stays with the caller's thread, the only one that may call these members.
class FrameWriter {
 public:
  // What to write: a BMP file, or a JPEG file at `quality` when `jpeg`.
  struct Job {
    std::string fileName;
    bool jpeg = false;
    std::int32_t quality = 0;
  };

  // How a file ended: Saved when it was written, SaveFailed when it was not, LibraryFailed when
  // the JPEG encoder could not start. `error` is the system's error number of a failed open,
  // write or close (0 otherwise), and `repeats` says whether every later file will fail alike.
  struct Result {
    JpegSaveResult saved = JpegSaveResult::Saved;
    int error = 0;
    bool repeats = false;
  };

  // `threads` threads (at least one) and as many bitmaps plus one: `first` and the writer's own.
  FrameWriter(cDIB& first, int threads);
  // Waits for the files being written; those not finished get no name.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // True when a bitmap is free; otherwise the oldest file must be finished first.
  bool hasFreeBitmap() const;
  // The free bitmap to load the next frame into. Only when hasFreeBitmap().
  cDIB& freeBitmap();
  // Starts writing the bitmap of freeBitmap() as `job` says.
  void start(Job job);
  // Files started and not yet finished.
  std::size_t unfinished() const { return started_.size(); }
  // True when the oldest unfinished file can be finished without waiting.
  bool oldestReady() const;
  // Waits for the oldest unfinished file, names it, frees its bitmap and says how it went. Only
  // while unfinished() > 0.
  Result finishOldest();

 private:
  struct Slot {
    cDIB* bitmap = nullptr;
    std::unique_ptr<cDIB> owned;
    Job job;
    // Between start() and finishOldest(); seen by the caller's thread alone.
    bool taken = false;
    // Set by a thread when the file is encoded and written under no name, or has failed.
    bool written = false;
    Result result;
    std::vector<std::uint8_t> jpeg;
    StagedFile file;
  };

  Slot* firstFree() const;
  void run();
  // Encodes (for JPEG) and writes the slot's file under no name where possible.
  static void write(Slot& slot);
  // Names the slot's written file, or writes it under its name.
  static Result publish(Slot& slot);

  std::vector<std::unique_ptr<Slot>> slots_;
  // Started slots, oldest first (the caller's thread alone), and those waiting for a thread.
  std::deque<Slot*> started_;
  std::deque<Slot*> queue_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable written_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
