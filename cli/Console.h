#pragma once

// Standard error of the command: whole message lines from any thread, and on a terminal one
// progress line redrawn in place beneath them.

#include "cli/ProgressLine.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>

class Console {
 public:
  // Writes to `stream`; the progress line only when `showProgress`.
  Console(std::FILE* stream, bool showProgress);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // One line "ABOUT: TEXT". A line break inside the text becomes a blank, any other control
  // character a "?", so that each message stays one line.
  void message(const QString& about, const QString& text);
  // Tells `listener` too of each message, before it is written; set before any thread writes.
  void setListener(std::function<void(const QString& about, const QString& text)> listener) {
    listener_ = std::move(listener);
  }
  // Writes `line` (ending with a line feed) to `other`, a stream on the same terminal, with the
  // progress line erased before it and drawn again below it; false when the write failed.
  bool lineAbove(std::FILE* other, const QByteArray& line);
  // The number of images the run sets out to write.
  void setTotal(std::int64_t total);
  // The image of `position` of `file` has been written.
  void imageWritten(const QString& file, std::int32_t position);
  // `count` of the images set out will not be written: a file that failed, or positions without
  // a picture.
  void imagesNotComing(std::int64_t count);
  // Ends the progress line: its last state when `completed`, the line as it stood otherwise.
  void finish(bool completed);

 private:
  void drawLocked(bool force);
  void eraseLocked();
  void writeLocked(const QString& text);

  std::mutex mutex_;
  std::FILE* stream_;
  bool showProgress_;
  ProgressState state_;
  std::chrono::steady_clock::time_point begin_;
  std::chrono::steady_clock::time_point lastDraw_;
  qsizetype shownWidth_ = 0;
  std::function<void(const QString&, const QString&)> listener_;  // characters of the progress line now on the terminal
};

// True when `stream` is a terminal.
bool isTerminal(std::FILE* stream);
