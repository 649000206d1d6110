#include "cli/StreamTime.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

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


// Milliseconds, or microseconds where frames are closer than a millisecond: the unit the shown
// times are rounded up to, fine enough to tell every two frames apart.
std::int64_t shownUnitsPerSecond(StreamRate rate) {
  return Wide{1000} * rate.rate > Wide{rate.scale} * kMicroseconds ? kMicroseconds : 1000;
}

// The times a stream's own positions carry (AVIStreamPositionTime), where it has them; beyond its
// last frame positions go on at the stream's rate.
class PositionTimes {
 public:
  explicit PositionTimes(StreamRate rate) : rate_(rate) {
    if (rate.stream == nullptr) return;
    length_ = AVIStreamLength(rate.stream);
    if (length_ <= 0 || AVIStreamPositionTime(rate.stream, 0) < 0) return;
    end_ = AVIStreamPositionTime(rate.stream, length_);
    own_ = end_ >= 0;
  }
  bool own() const { return own_; }
  // Microseconds from the first position's time to `position`'s.
  std::int64_t at(std::int64_t position) const {
    if (position >= 0 && position <= length_) return AVIStreamPositionTime(rate_.stream, static_cast<std::int32_t>(position));
    if (!rate_.known()) return end_;
    return end_ + static_cast<std::int64_t>(Wide{position - length_} * rate_.scale * kMicroseconds / rate_.rate);
  }
  // The first position whose time is at or after `time`.
  std::int64_t firstFrom(std::int64_t time) const {
    if (time > end_) return rate_.known() ? length_ + ceilFrames(time - end_) : length_ + 1;
    std::int64_t low = 0;
    std::int64_t high = length_;
    while (low < high) {
      const std::int64_t middle = low + (high - low) / 2;
      if (at(middle) >= time) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }
  // The last position whose time is at or before `time`.
  std::int64_t lastUpTo(std::int64_t time) const {
    if (time >= end_) return rate_.known() ? length_ + floorFrames(time - end_) : length_;
    std::int64_t low = 0;
    std::int64_t high = length_;
    while (low < high) {
      const std::int64_t middle = low + (high - low + 1) / 2;
      if (at(middle) <= time) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return at(low) <= time ? low : -1;
  }

 private:
  std::int64_t floorFrames(std::int64_t microseconds) const {
    return static_cast<std::int64_t>(Wide{microseconds} * rate_.rate / (Wide{rate_.scale} * kMicroseconds));
  }
  std::int64_t ceilFrames(std::int64_t microseconds) const {
    const Wide unit = Wide{rate_.scale} * kMicroseconds;
    return static_cast<std::int64_t>((Wide{microseconds} * rate_.rate + unit - 1) / unit);
  }

  StreamRate rate_;
  std::int64_t length_ = 0;
  std::int64_t end_ = 0;
  bool own_ = false;
};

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
  if (const PositionTimes times(rate); times.own()) {
    // Shown in units of `step` microseconds, rounded up: shown at or after n units is above n - 1.
    const std::int64_t step = kMicroseconds / shownUnitsPerSecond(rate);
    const std::int64_t n = (point.value + step - 1) / step;
    return n <= 0 ? 0 : times.firstFrom((n - 1) * step + 1);
  }
  // The first position whose shown time, n units, is at or after the point: its exact time is
  // above n - 1 units.
  const std::int64_t units = shownUnitsPerSecond(rate);
  const Wide n = (Wide{point.value} * units + kMicroseconds - 1) / kMicroseconds;
  if (n <= 0) return 0;
  return static_cast<std::int64_t>((n - 1) * rate.rate / (Wide{rate.scale} * units)) + 1;
}

std::int64_t lastPositionUpTo(const StreamPoint& point, StreamRate rate) {
  if (!point.isTime) return point.value;
  if (const PositionTimes times(rate); times.own()) {
    const std::int64_t step = kMicroseconds / shownUnitsPerSecond(rate);
    return times.lastUpTo(point.value / step * step);
  }
  const std::int64_t units = shownUnitsPerSecond(rate);
  const Wide m = Wide{point.value} * units / kMicroseconds;
  return static_cast<std::int64_t>(m * rate.rate / (Wide{rate.scale} * units));
}

bool comesAfter(const StreamPoint& a, const StreamPoint& b, StreamRate rate) {
  if (a.isTime == b.isTime) return a.value > b.value;
  // A position as its shown time, as the range's ends are found.
  const PositionTimes times(rate);
  const auto microseconds = [&](const StreamPoint& point) -> Wide {
    if (point.isTime) return point.value;
    if (times.own()) {
      const std::int64_t step = kMicroseconds / shownUnitsPerSecond(rate);
      return Wide{(times.at(point.value) + step - 1) / step} * step;
    }
    const std::int64_t units = shownUnitsPerSecond(rate);
    const Wide shown = (Wide{point.value} * rate.scale * units + rate.rate - 1) / rate.rate;
    return shown * (kMicroseconds / units);
  };
  return microseconds(a) > microseconds(b);
}

std::int64_t firstPositionAfter(std::int64_t position, std::int64_t times, std::int64_t microseconds, StreamRate rate) {
  if (const PositionTimes own(rate); own.own()) {
    return std::max(position, own.firstFrom(own.at(position) + static_cast<std::int64_t>(Wide{times} * microseconds)));
  }
  const Wide unit = Wide{rate.scale} * kMicroseconds;
  return position + static_cast<std::int64_t>((Wide{times} * microseconds * rate.rate + unit - 1) / unit);
}

bool shorterThanAFrame(std::int64_t microseconds, std::int64_t position, StreamRate rate) {
  if (const PositionTimes times(rate); times.own()) return microseconds < times.at(position + 1) - times.at(position);
  return Wide{microseconds} * rate.rate < Wide{rate.scale} * kMicroseconds;
}

std::int64_t positionMicroseconds(std::int64_t position, StreamRate rate) {
  if (!rate.known()) return 0;
  if (const PositionTimes times(rate); times.own()) return times.at(position);
  return static_cast<std::int64_t>(Wide{position} * rate.scale * kMicroseconds / rate.rate);
}

QString streamTimeText(std::int64_t position, StreamRate rate) {
  if (!rate.known() || position < 0) return {};
  const std::int64_t perSecond = shownUnitsPerSecond(rate);
  const bool fine = perSecond == kMicroseconds;
  const Wide numerator = Wide{position} * rate.scale * perSecond;
  const std::int64_t step = kMicroseconds / perSecond;
  const PositionTimes times(rate);
  const auto units = times.own() ? (times.at(position) + step - 1) / step
                                 : static_cast<std::int64_t>((numerator + rate.rate - 1) / rate.rate);
  const std::int64_t seconds = units / perSecond;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'))
      .arg(units % perSecond, fine ? 6 : 3, 10, QLatin1Char('0'));
}

std::int64_t positionNearestBetween(std::int64_t first, std::int64_t end, std::int64_t numerator,
                                    std::int64_t denominator, StreamRate rate) {
  if (const PositionTimes times(rate); times.own()) {
    // Frames with times of their own: the point's time, times the denominator, against each
    // frame's, the earlier of two as near.
    const Wide start = times.at(first);
    const Wide target = start * denominator + (Wide{times.at(end)} - start) * numerator;
    const auto atOrAfter = static_cast<std::int64_t>((target + denominator - 1) / denominator);
    std::int64_t q = std::clamp(times.firstFrom(atOrAfter), first, end - 1);
    const Wide after = Wide{times.at(q)} * denominator - target;
    if (q > first && after >= 0 && target - Wide{times.at(q - 1)} * denominator <= after) --q;
    // Frames of one time (a duplicate timestamp): the earliest of them.
    return std::max(first, times.firstFrom(times.at(q)));
  }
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
