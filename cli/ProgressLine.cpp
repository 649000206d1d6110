/*
 * Builds the text of the progress line and of the closing line from a ProgressState, keeping no
 * state of its own. Both share the counts and the rate over the whole run, and both pass through
 * the same fitting to the terminal's width. The time left uses a separate rate, so it need not
 * agree with the img/s shown beside it.
 */
#include "cli/ProgressLine.h"

#include <cmath>

namespace {

const QString kEllipsis = QStringLiteral("...");

double rateOf(const ProgressState& state) {
  return state.elapsedSeconds > 0.0 ? double(state.written) / state.elapsedSeconds : 0.0;
}

QString rateText(double rate) {
  return rate < 10.0 ? QString::number(rate, 'f', 1) : QString::number(std::llround(rate));
}

// The least time after the first image before the time left is estimated.
constexpr double kSettleSeconds = 1.0;

QString countsText(const ProgressState& state) {
  return QStringLiteral("%1 de %2 imágenes, %3 img/s")
      .arg(state.written)
      .arg(state.total)
      .arg(rateText(rateOf(state)));
}

// `head` + `tail`, with the head's beginning dropped until the whole fits `columns`; the tail
// alone cut at its end when even that does not fit.
QString fitted(const QString& head, const QString& tail, int columns) {
  // Negative when the tail alone is too wide. With 28 columns, a tail of 20 and a head of 10, room
  // is 8: "...", the head's last 5 characters and the tail make 28.
  const qsizetype room = columns - tail.size();
  if (head.size() <= room) return head + tail;
  if (room > kEllipsis.size()) return kEllipsis + head.right(room - kEllipsis.size()) + tail;
  return tail.left(std::max(columns, 0));
}

}  // namespace

QString clockText(double seconds) {
  // Rounded before it is split, so 59.6 gives "1:00" and not "0:60"; 3725 gives "1:02:05".
  const long long whole = std::llround(std::max(seconds, 0.0));
  const long long hours = whole / 3600;
  const QString minutesAndSeconds =
      QStringLiteral("%1:%2")
          .arg(hours > 0 ? (whole / 60) % 60 : whole / 60, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
          .arg(whole % 60, 2, 10, QLatin1Char('0'));
  return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

QString progressLine(const ProgressState& state, int columns) {
  const std::int64_t left = std::max<std::int64_t>(state.total - state.written - state.notComing, 0);
  const double settled = state.elapsedSeconds - state.firstImageSeconds;
  // The first image is left out of both count and time. With 11 written, 7 s elapsed and the first
  // at 2 s, the rate is 10 / 5 = 2; 80 images left then show "0:40".
  const double rate = state.written > 1 && settled >= kSettleSeconds ? double(state.written - 1) / settled : 0.0;
  const QString timeLeft = rate > 0.0 ? clockText(double(left) / rate) : QStringLiteral("-:--");
  const QString tail = QStringLiteral(": posición %1, ").arg(state.position) + countsText(state) +
                       QStringLiteral(", faltan ") + timeLeft;
  return fitted(state.file, tail, columns);
}

QString finalProgressLine(const ProgressState& state, int columns) {
  return fitted(QString(),
                QStringLiteral("Frames generados: ") + countsText(state) + QStringLiteral(", en ") +
                    clockText(state.elapsedSeconds),
                columns);
}
