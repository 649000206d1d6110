#include "cli/StreamTime.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

using Wide = Timeline::Wide;

constexpr std::int64_t kMicroseconds = 1'000'000;
constexpr std::int64_t kMostSeconds = std::int64_t{1'000'000} * 3600;

// "1:30", "0:01:30.5", "90s" or "2.5s" in microseconds.
// The patterns end at \z, the end of the text: $ also matches before a last line feed.
std::optional<std::int64_t> readTime(const QString& text) {
  static const QRegularExpression seconds(QStringLiteral("^(\\d{1,13})(?:\\.(\\d+))?s\\z"));
  static const QRegularExpression clock(QStringLiteral("^(?:(\\d{1,7}):)?(\\d{1,9}):(\\d{1,2})(?:\\.(\\d+))?\\z"));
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


// Milliseconds, or microseconds for a frame less than a millisecond from a neighbour: the unit its
// shown time is rounded up to, fine enough to tell it from every other frame but one of its time.
std::int64_t shownUnitsPerSecond(std::int64_t position, const Timeline& timeline) {
  return timeline.closeToANeighbour(position) ? kMicroseconds : 1000;
}

// The shown time of `position`, in units of unitsPerSecond.
Wide shownUnits(std::int64_t position, const Timeline& timeline, std::int64_t unitsPerSecond) {
  const Wide perSecond = timeline.ticksPerSecond();
  return (timeline.ticks(position) * unitsPerSecond + perSecond - 1) / perSecond;
}

// The shown time of `position` in microseconds. Never less than an earlier position's: a time
// rounded up to the millisecond stays below the next frame's when that is a millisecond or more on.
Wide shownMicroseconds(std::int64_t position, const Timeline& timeline) {
  const std::int64_t perSecond = shownUnitsPerSecond(position, timeline);
  return shownUnits(position, timeline, perSecond) * (kMicroseconds / perSecond);
}

// `ticks` times a million: a time comparable with microseconds times ticksPerSecond.
Wide scaled(Wide ticks) { return ticks * kMicroseconds; }

}  // namespace

std::optional<StreamPoint> readStreamPoint(const QString& text) {
  static const QRegularExpression position(QStringLiteral("^\\d{1,10}\\z"));
  if (position.match(text).hasMatch()) return StreamPoint{false, text.toLongLong()};
  if (const std::optional<std::int64_t> time = readTime(text)) return StreamPoint{true, *time};
  return std::nullopt;
}

std::optional<std::int64_t> readDuration(const QString& text) {
  const std::optional<std::int64_t> time = readTime(text);
  if (!time || *time <= 0) return std::nullopt;
  return time;
}

std::int64_t firstPositionFrom(const StreamPoint& point, const Timeline& timeline) {
  if (!point.isTime) return point.value;
  return timeline.firstWhere([&](std::int64_t p) { return shownMicroseconds(p, timeline) >= point.value; });
}

std::int64_t lastPositionUpTo(const StreamPoint& point, const Timeline& timeline) {
  if (!point.isTime) return point.value;
  return timeline.firstWhere([&](std::int64_t p) { return shownMicroseconds(p, timeline) > point.value; }) - 1;
}

bool comesAfter(const StreamPoint& a, const StreamPoint& b, const Timeline& timeline) {
  if (a.isTime == b.isTime) return a.value > b.value;
  // A position as its shown time, as the range's ends are found.
  const auto microseconds = [&](const StreamPoint& point) -> Wide {
    return point.isTime ? Wide{point.value} : shownMicroseconds(point.value, timeline);
  };
  return microseconds(a) > microseconds(b);
}

std::int64_t firstPositionAfter(std::int64_t position, std::int64_t times, std::int64_t microseconds,
                                const Timeline& timeline) {
  const Wide target = scaled(timeline.ticks(position)) + Wide{times} * microseconds * timeline.ticksPerSecond();
  return std::max(position, timeline.firstWhere([&](std::int64_t p) { return scaled(timeline.ticks(p)) >= target; }));
}

bool shorterThanAFrame(std::int64_t microseconds, std::int64_t position, const Timeline& timeline) {
  return Wide{microseconds} * timeline.ticksPerSecond() <
         scaled(timeline.ticks(position + 1) - timeline.ticks(position));
}

std::int64_t positionMicroseconds(std::int64_t position, const Timeline& timeline) {
  if (!timeline.known()) return 0;
  return static_cast<std::int64_t>(scaled(timeline.ticks(position)) / timeline.ticksPerSecond());
}

QString streamTimeText(std::int64_t position, const Timeline& timeline) {
  if (!timeline.known() || position < 0) return {};
  const std::int64_t perSecond = shownUnitsPerSecond(position, timeline);
  const auto units = static_cast<std::int64_t>(shownUnits(position, timeline, perSecond));
  const std::int64_t seconds = units / perSecond;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'))
      .arg(units % perSecond, perSecond == kMicroseconds ? 6 : 3, 10, QLatin1Char('0'));
}

std::int64_t positionNearestBetween(std::int64_t first, std::int64_t end, std::int64_t numerator,
                                    std::int64_t denominator, const Timeline& timeline) {
  // Times scaled by the denominator: the point's against each frame's, the earlier of two as near.
  const Wide start = timeline.ticks(first);
  const Wide target = start * denominator + (timeline.ticks(end) - start) * numerator;
  const auto scaledTime = [&](std::int64_t p) { return timeline.ticks(p) * denominator; };
  std::int64_t q = std::clamp(timeline.firstWhere([&](std::int64_t p) { return scaledTime(p) >= target; }), first,
                              end - 1);
  const Wide after = scaledTime(q) - target;
  if (q > first && after >= 0 && target - scaledTime(q - 1) <= after) --q;
  // Frames of one time (a duplicate timestamp): the earliest of them.
  const Wide time = timeline.ticks(q);
  return std::max(first, timeline.firstWhere([&](std::int64_t p) { return timeline.ticks(p) >= time; }));
}

QString streamClockText(std::int64_t position, const Timeline& timeline) {
  return streamTimeText(position, timeline).section(QLatin1Char('.'), 0, 0);
}

QString stillLabelText(std::int64_t position, const Timeline& timeline) {
  if (timeline.known() && timeline.closeToANeighbour(position)) return streamTimeText(position, timeline);
  return streamClockText(position, timeline);
}
