/*
 * Writes a tab-separated list of positions to a file or to standard output. The two add methods
 * build a whole line as bytes and hand it to write, which puts it out under the mutex. The first
 * failure stays in error_ and silences the lines after it until finish reports it. Only a stream
 * opened here by path is closed here.
 */
#include "cli/FrameList.h"

#include "cli/ListField.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

std::unique_ptr<FrameList> FrameList::open(const QString& path, int& error) {
  if (path == QLatin1String("-")) return std::unique_ptr<FrameList>(new FrameList(stdout, false));
  std::FILE* stream = std::fopen(QFile::encodeName(path).constData(), "w");
  if (stream == nullptr) {
    error = errno;
    return nullptr;
  }
  return std::unique_ptr<FrameList>(new FrameList(stream, true));
}

FrameList::~FrameList() {
  if (owned_ && stream_ != nullptr) std::fclose(stream_);
}

void FrameList::add(const QString& avi, std::int32_t position, const QString& time, const QString& image,
                    const QString& note) {
  // The tab before the image is written even when the image is empty, so a note is the fifth field
  // either way.
  write(listField(QFile::encodeName(avi)) + '\t' + QByteArray::number(position) + '\t' + time.toUtf8() + '\t' +
        listField(QFile::encodeName(image)) + (note.isEmpty() ? QByteArray() : '\t' + note.toUtf8()) + '\n');
}

void FrameList::addPlanned(const QString& avi, std::int32_t position, const QString& time, const QString& note) {
  write(listField(QFile::encodeName(avi)) + '\t' + QByteArray::number(position) + '\t' + time.toUtf8() +
        (note.isEmpty() ? QByteArray() : "\t\t" + note.toUtf8()) + '\n');
}

void FrameList::write(const QByteArray& line) {
  const std::lock_guard lock(mutex_);
  if (error_ != 0 || stream_ == nullptr) return;
  // One write and a flush under the lock: lines of files run at once never mix.
  errno = 0;
  if (console_ != nullptr) {
    // errno was cleared above, so zero here means the failure left no reason; EIO keeps error_
    // non-zero.
    if (!console_->lineAbove(stream_, line)) error_ = errno != 0 ? errno : EIO;
    return;
  }
  if (std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream_) !=
          static_cast<std::size_t>(line.size()) ||
      std::fflush(stream_) != 0) {
    error_ = errno != 0 ? errno : EIO;
  }
}

bool FrameList::finish(int& error) {
  const std::lock_guard lock(mutex_);
  if (error_ == 0 && std::fflush(stream_) != 0) error_ = errno != 0 ? errno : EIO;
  if (owned_) {
    // Closed even after an earlier error, which stays the one reported; the null pointer below
    // keeps the destructor from closing it again.
    if (std::fclose(stream_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    stream_ = nullptr;
  }
  error = error_;
  return error_ == 0;
}
