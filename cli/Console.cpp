#include "cli/Console.h"

#include <QByteArray>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A redraw at most this often; a run writes many small images a second.
constexpr std::chrono::milliseconds kRedrawEvery{100};

int columnsOf(std::FILE* stream) {
  winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

QString oneLine(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (QChar& c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('?');
  }
  return text;
}

}  // namespace

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

Console::Console(std::FILE* stream, bool showProgress)
    : stream_(stream), showProgress_(showProgress), begin_(std::chrono::steady_clock::now()) {}

void Console::setTotal(std::int64_t total) {
  const std::lock_guard lock(mutex_);
  state_.total = total;
  // The rate counts from here, not from the files looked at before.
  begin_ = std::chrono::steady_clock::now();
}

void Console::message(const QString& about, const QString& text) {
  if (listener_) listener_(about, text);
  const std::lock_guard lock(mutex_);
  eraseLocked();
  writeLocked(oneLine(about) + QStringLiteral(": ") + oneLine(text) + QLatin1Char('\n'));
  drawLocked(true);
}

bool Console::lineAbove(std::FILE* other, const QByteArray& line) {
  const std::lock_guard lock(mutex_);
  eraseLocked();
  const bool written = std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), other) ==
                           static_cast<std::size_t>(line.size()) &&
                       std::fflush(other) == 0;
  drawLocked(true);
  return written;
}

void Console::imageWritten(const QString& file, std::int32_t position) {
  const std::lock_guard lock(mutex_);
  state_.file = oneLine(file);
  state_.position = position;
  ++state_.written;
  if (state_.written == 1) {
    state_.firstImageSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
  }
  drawLocked(false);
}

void Console::imagesNotComing(std::int64_t count) {
  const std::lock_guard lock(mutex_);
  state_.notComing += count;
}

void Console::finish(bool completed) {
  const std::lock_guard lock(mutex_);
  if (!showProgress_ || (shownWidth_ == 0 && state_.written == 0)) return;
  if (completed) {
    eraseLocked();
    state_.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
    writeLocked(finalProgressLine(state_, columnsOf(stream_) - 1));
    writeLocked(QStringLiteral("\n"));
  } else {
    // A stopped run says where it stopped in a message of its own; the line's estimate is void.
    eraseLocked();
  }
  shownWidth_ = 0;
}

void Console::drawLocked(bool force) {
  if (!showProgress_ || state_.written == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  state_.elapsedSeconds = std::chrono::duration<double>(now - begin_).count();
  // One column short of the width, so that the cursor never wraps onto a new line.
  const QString line = progressLine(state_, columnsOf(stream_) - 1);
  // Blanks cover whatever was longer in the line before.
  writeLocked(QLatin1Char('\r') + line + QString(std::max<qsizetype>(shownWidth_ - line.size(), 0), QLatin1Char(' ')));
  shownWidth_ = line.size();
}

void Console::eraseLocked() {
  if (shownWidth_ == 0) return;
  writeLocked(QLatin1Char('\r') + QString(shownWidth_, QLatin1Char(' ')) + QLatin1Char('\r'));
  shownWidth_ = 0;
}

void Console::writeLocked(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream_);
  std::fflush(stream_);
}
