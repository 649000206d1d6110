#include "cli/StreamTime.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

using Wide = __int128;

constexpr std::int64_t kMicroseconds = 1'000'000;
constexpr std::int64_t kMostSeconds = std::int64_t{1'000'000} * 3600;

// "1:30", "0:01:30.5", "90s" or "2.5s" in microseconds.
std::optional<std::int64_t> readTime(const QString& text) {
  static const QRegularExpression seconds(QStringLiteral("^(\\d{1,13})(?:\\.(\\d+))?s$"));
  static const QRegularExpression clock(QStringLiteral("^(?:(\\d{1,7}):)?(\\d{1,9}):(\\d{1,2})(?:\\.(\\d+))?$"));
  QString whole;
  QString fraction;
  std::int64_t total = 0;
  if (const QRegularExpressionMatch m = seconds.match(text); m.hasMatch()) {
    total = m.captured(1).toLongLong();
    fraction = m.captured(2);
  } else if (const QRegularExpressionMatch c = clock.match(text); c.hasMatch()) {
    const std::int64_t hours = c.captured(1).toLongLong();
    const std::int64_t minutes = c.captured(2).toLongLong();
    const std::int64_t secs = c.captured(3).toLongLong();
    // After a colon minutes and seconds stay below 60; the first field takes any count.
    if (secs >= 60 || (c.hasCaptured(1) && minutes >= 60)) return std::nullopt;
    total = (hours * 60 + minutes) * 60 + secs;
    fraction = c.captured(4);
  } else {
    return std::nullopt;
  }
  if (total > kMostSeconds) return std::nullopt;
  const QString micro = (fraction + QStringLiteral("000000")).left(6);
  return total * kMicroseconds + micro.toLongLong();
}

// `point` in units of 1 / (rate × 1e6) frame-seconds, so that positions and times compare exactly.
Wide scaled(const StreamPoint& point, StreamRate rate) {
  if (point.isTime) return Wide{point.value} * rate.rate;
  return Wide{point.value} * rate.scale * kMicroseconds;
}

}  // namespace

std::optional<StreamPoint> readStreamPoint(const QString& text) {
  static const QRegularExpression position(QStringLiteral("^\\d{1,10}$"));
  if (position.match(text).hasMatch()) return StreamPoint{false, text.toLongLong()};
  if (const std::optional<std::int64_t> time = readTime(text)) return StreamPoint{true, *time};
  return std::nullopt;
}

std::optional<std::int64_t> readDuration(const QString& text) {
  const std::optional<std::int64_t> time = readTime(text);
  if (!time || *time <= 0) return std::nullopt;
  return time;
}

std::int64_t firstPositionFrom(const StreamPoint& point, StreamRate rate) {
  if (!point.isTime) return point.value;
  const Wide unit = Wide{rate.scale} * kMicroseconds;
  return static_cast<std::int64_t>((scaled(point, rate) + unit - 1) / unit);
}

std::int64_t lastPositionUpTo(const StreamPoint& point, StreamRate rate) {
  if (!point.isTime) return point.value;
  return static_cast<std::int64_t>(scaled(point, rate) / (Wide{rate.scale} * kMicroseconds));
}

bool comesAfter(const StreamPoint& a, const StreamPoint& b, StreamRate rate) {
  if (a.isTime == b.isTime) return a.value > b.value;
  return scaled(a, rate) > scaled(b, rate);
}

std::int64_t framesIn(std::int64_t microseconds, StreamRate rate) {
  const Wide numerator = Wide{microseconds} * rate.rate;
  const Wide denominator = Wide{rate.scale} * kMicroseconds;
  Wide frames = numerator / denominator;
  const Wide twiceRest = 2 * (numerator % denominator);
  if (twiceRest > denominator || (twiceRest == denominator && frames % 2 == 1)) ++frames;
  return std::max<std::int64_t>(static_cast<std::int64_t>(frames), 1);
}

QString streamTimeText(std::int64_t position, StreamRate rate) {
  if (!rate.known() || position < 0) return {};
  const auto milliseconds = static_cast<std::int64_t>(Wide{position} * rate.scale * 1000 / rate.rate);
  return QStringLiteral("%1:%2:%3.%4")
      .arg(milliseconds / 3'600'000, 2, 10, QLatin1Char('0'))
      .arg(milliseconds / 60'000 % 60, 2, 10, QLatin1Char('0'))
      .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

std::int64_t positionNearestBetween(std::int64_t first, std::int64_t end, std::int64_t numerator,
                                    std::int64_t denominator, StreamRate) {
  // At a constant rate times are positions scaled, so the nearest position needs no rate; the
  // earlier of two as near is the smallest p with 2 (p - first) denominator >= 2 offset - denominator.
  const Wide twice = Wide{2} * numerator * (end - first) - denominator;
  const Wide half = Wide{2} * denominator;
  const Wide offset = twice <= 0 ? -(-twice / half) : (twice + half - 1) / half;
  return first + static_cast<std::int64_t>(offset);
}

QString streamClockText(std::int64_t position, StreamRate rate) {
  return streamTimeText(position, rate).section(QLatin1Char('.'), 0, 0);
}
