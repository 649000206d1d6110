#pragma once

// "--lista": one line for each position a run visits, written as the run names its file, so that
// the list of a stopped run names exactly the files it left.

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

class FrameList {
 public:
  // Opens the list: `path` created or emptied, or standard output for "-". Null when the file
  // cannot be opened, with the system's error number in `error`.
  static std::unique_ptr<FrameList> open(const QString& path, int& error);
  FrameList(const FrameList&) = delete;
  FrameList& operator=(const FrameList&) = delete;
  // Closes a file the list opened.
  ~FrameList();

  // Writes "AVI<tab>POSITION<tab>TIME<tab>IMAGE" and a line feed, whole and flushed, from any
  // thread; IMAGE is empty for a position that left no file. Names are escaped (ListField.h).
  void add(const QString& avi, std::int32_t position, const QString& time, const QString& image);
  // Flushes and closes the list; false when a line could not be written or the close failed,
  // with the system's error number in `error`.
  bool finish(int& error);

 private:
  FrameList(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}

  std::mutex mutex_;
  std::FILE* stream_;
  bool owned_;
  int error_ = 0;  // the first write that failed
};
