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
// the user, so every message and caption stays with the window's thread.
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

  // Starts writing `bitmap` as `job` says. The last file must have been finished.
  void start(const cDIB& bitmap, Job job);
  // Waits for the file started last: Saved when it was written, SaveFailed when it was not,
  // LibraryFailed when the JPEG encoder could not start. Only after a start().
  JpegSaveResult finish();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  const cDIB* bitmap_ = nullptr;
  std::optional<Job> job_;
  std::optional<JpegSaveResult> result_;
  bool stopping_ = false;
  std::thread thread_;
};
