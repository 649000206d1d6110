#pragma once

// "--lista": one line for each position a run visits, written as the run names its file, so that
// the list of a stopped run names exactly the files it left.

#include "cli/Console.h"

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

  // From now on each line goes through `console`, whose progress line shares the terminal with
  // the list's stream, so that the two never share a line.
  void shareTerminalWith(Console* console) { console_ = console; }
  // Writes "AVI<tab>POSITION<tab>TIME<tab>IMAGE" and a line feed, whole and flushed, from any
  // thread; IMAGE is empty for a position that left no file. A `note`, when given, follows as a
  // fifth field. Names are escaped (ListField.h).
  void add(const QString& avi, std::int32_t position, const QString& time, const QString& image,
           const QString& note = QString());
  // Writes "AVI<tab>POSITION<tab>TIME" and a line feed: a position a run would visit. A `note`,
  // when given, follows as the fifth field, after an empty fourth, as in the list of a run.
  void addPlanned(const QString& avi, std::int32_t position, const QString& time, const QString& note = QString());
  // Flushes and closes the list; false when a line could not be written or the close failed,
  // with the system's error number in `error`.
  bool finish(int& error);

 private:
  FrameList(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}
  void write(const QByteArray& line);

  std::mutex mutex_;
  std::FILE* stream_;
  bool owned_;
  int error_ = 0;  // the first write that failed
  Console* console_ = nullptr;
};
