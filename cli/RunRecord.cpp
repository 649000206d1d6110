/*
 * Writes a run's progress as JSON Lines to one descriptor, either a file it owns or standard
 * output. Stills go out as they come, while counts and messages are held by file name until that
 * file's closing object takes them and clears them. One mutex guards those tallies, the descriptor
 * and the first write error, so a whole line goes out under a single lock. The order for a file is
 * beginFile, then its stills and messages, then fileEnd; finish comes last and reports the stored
 * error.
 */
#include "cli/RunRecord.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray jsonNumberOrNull(std::int64_t value, bool present) {
  return present ? QByteArray::number(static_cast<qlonglong>(value)) : QByteArray("null");
}

// An empty text becomes a bare null, not "", so a missing image or an absent error reads as no
// value.
QByteArray jsonStringOrNull(const QString& text) { return text.isEmpty() ? QByteArray("null") : jsonString(text); }

const char* statusWord(StillStatus status) {
  switch (status) {
    case StillStatus::written:
      return "written";
    case StillStatus::kept:
      return "kept";
    case StillStatus::missing:
      break;
  }
  return "missing";
}

// Completeness is tested before `stopped`, so a file that was done when the stop came still reads
// "complete".
QString outcomeWord(FileOutcome outcome, bool stopped) {
  if (outcome == FileOutcome::complete) return QStringLiteral("complete");
  if (stopped) return QStringLiteral("stopped");
  if (outcome == FileOutcome::imagesMissing) return QStringLiteral("incomplete");
  return QStringLiteral("failed");
}

// Used when the caller of fileEnd gives no code. It keeps the order of outcomeWord, so word and
// code agree on a stopped file.
QString codeOf(FileOutcome outcome, bool stopped) {
  if (outcome == FileOutcome::complete) return {};
  if (stopped) return QStringLiteral("stopped");
  if (outcome == FileOutcome::wrongRange) return QStringLiteral("wrong_range");
  return QStringLiteral("images_missing");
}

}  // namespace

QByteArray jsonString(const QString& text) {
  QByteArray out = "\"";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '"' || u == '\\') {
      out += '\\';
      out += char(u);
    } else if (u == '\n') {
      out += "\\n";
    } else if (u == '\t') {
      out += "\\t";
    } else if (u == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
    } else {
      out += QString(c).toUtf8();
    }
  }
  return out + '"';
}

std::unique_ptr<RunRecord> RunRecord::open(const QString& path, bool append, int& error) {
  // Standard output is not owned, so neither finish nor the destructor closes it; `append` has no
  // bearing here.
  if (path == QLatin1String("-")) return std::unique_ptr<RunRecord>(new RunRecord(STDOUT_FILENO, false));
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int descriptor = ::open(QFile::encodeName(path).constData(), flags, 0666);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  auto record = std::unique_ptr<RunRecord>(new RunRecord(descriptor, true));
  // A line cut short by a kill ends before the next begins.
  const off_t size = append ? ::lseek(descriptor, 0, SEEK_END) : 0;
  char last = '\n';
  if (size > 0) {
    // The record's own descriptor is write-only, so the last byte is read through a second one. If
    // it can't be read, `last` stays or goes back to a newline and nothing is added.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (reader >= 0 && ::pread(reader, &last, 1, size - 1) != 1) last = '\n';
    if (reader >= 0) ::close(reader);
  }
  // No lock is needed yet, as nobody else holds the record. A failure here is kept in error_ and
  // comes out at finish.
  if (last != '\n') record->writeLocked("\n");
  return record;
}

RunRecord::~RunRecord() {
  if (owned_ && descriptor_ >= 0) ::close(descriptor_);
}

void RunRecord::still(const QString& file, std::int32_t position, const QString& time, const QString& image,
                      StillStatus status) {
  // The line is built before the lock is taken, so threads wait only for the count and the write.
  const QByteArray line = "{\"kind\":\"still\",\"file\":" + jsonString(file) +
                          ",\"position\":" + QByteArray::number(position) + ",\"time\":" + jsonString(time) +
                          ",\"image\":" + jsonStringOrNull(image) + ",\"status\":\"" + statusWord(status) + "\"}\n";
  const std::lock_guard lock(mutex_);
  if (status == StillStatus::written) ++written_[file];
  writeLocked(line);
}

void RunRecord::message(const QString& file, const QString& text) {
  const std::lock_guard lock(mutex_);
  words_[file].append(text);
}

void RunRecord::beginFile(const QString& file) {
  const std::lock_guard lock(mutex_);
  // Both tallies go, so a file run again under the same name starts from zero.
  words_.erase(file);
  written_.erase(file);
}

void RunRecord::fileEnd(const QString& file, std::int64_t line, FileOutcome outcome, bool stopped, std::int64_t kept,
                        const QString& code, const QString& words) {
  const std::lock_guard lock(mutex_);
  const std::int64_t written = written_[file];
  // Words given by the caller win over the gathered messages. Both tallies must be read before the
  // erasures below; a file with no entry reads as 0 stills and no messages.
  const QString said = words.isEmpty() ? words_[file].join(QStringLiteral("; ")) : words;
  written_.erase(file);
  words_.erase(file);
  const bool complete = outcome == FileOutcome::complete;
  // A file that isn't complete always carries some error text, while a complete one drops even the
  // messages it gathered.
  const QString error = complete ? QString() : said.isEmpty() ? QStringLiteral("faltan imágenes") : said;
  writeLocked("{\"kind\":\"file\",\"file\":" + jsonString(file) + ",\"line\":" + jsonNumberOrNull(line, line > 0) +
              ",\"outcome\":\"" + outcomeWord(outcome, stopped).toLatin1() +
              "\",\"written\":" + QByteArray::number(static_cast<qlonglong>(written)) +
              ",\"kept\":" + QByteArray::number(static_cast<qlonglong>(kept)) +
              ",\"error\":" + jsonStringOrNull(error) + ",\"code\":" +
              jsonStringOrNull(complete         ? QString()
                               : code.isEmpty() ? codeOf(outcome, stopped)
                                                : code) +
              "}\n");
}

void RunRecord::writeLocked(const QByteArray& line) {
  // The first failure ends all writing, so nothing is appended after a line that was cut short.
  if (error_ != 0 || descriptor_ < 0) return;
  // One write a line where the system allows: a kill leaves whole lines.
  for (qsizetype done = 0; done < line.size();) {
    const ssize_t put = ::write(descriptor_, line.constData() + done, static_cast<std::size_t>(line.size() - done));
    // A signal that came before any byte was written is no error, so the same piece is tried
    // again.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in; going on instead could loop
      // without end.
      error_ = put < 0 ? errno : EIO;
      return;
    }
    done += put;
  }
}

bool RunRecord::finish(int& error) {
  const std::lock_guard lock(mutex_);
  if (owned_ && descriptor_ >= 0) {
    // An earlier write error is kept over one from closing, since it tells where the record first
    // went wrong.
    if (::close(descriptor_) != 0 && error_ == 0) error_ = errno;
    // Marks the descriptor as closed, so the destructor doesn't close it again and later lines are
    // dropped.
    descriptor_ = -1;
  }
  error = error_;
  return error_ == 0;
}
