#pragma once

// Writes a run's files on a thread of its own, so that the next frame decodes meanwhile.

#include "image/JPEG.h"
#include "image/cDIB.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One file at a time: start() hands over a bitmap and a name, finish() waits for the file and
// says how it went. The caller leaves the bitmap alone in between. Nothing here is shown to
// the user, so every message and caption stays with the caller's thread.
class FrameWriter {
 public:
  FrameWriter();
  // Waits for a file still being written.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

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

  // Starts writing `bitmap` as `job` says. The last file must have been finished.
  void start(const cDIB& bitmap, Job job);
  // Waits for the file started last and says how it went. Only after a start().
  Result finish();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  const cDIB* bitmap_ = nullptr;
  std::optional<Job> job_;
  std::optional<Result> result_;
  bool stopping_ = false;
  std::thread thread_;
};
