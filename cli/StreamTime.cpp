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
  if (const PositionTimes times(rate); times.own()) return times.firstFrom(point.value);
  const Wide unit = Wide{rate.scale} * kMicroseconds;
  return static_cast<std::int64_t>((scaled(point, rate) + unit - 1) / unit);
}

std::int64_t lastPositionUpTo(const StreamPoint& point, StreamRate rate) {
  if (!point.isTime) return point.value;
  if (const PositionTimes times(rate); times.own()) return times.lastUpTo(point.value);
  return static_cast<std::int64_t>(scaled(point, rate) / (Wide{rate.scale} * kMicroseconds));
}

bool comesAfter(const StreamPoint& a, const StreamPoint& b, StreamRate rate) {
  if (a.isTime == b.isTime) return a.value > b.value;
  if (const PositionTimes times(rate); times.own()) {
    return a.isTime ? a.value > times.at(b.value) : times.at(a.value) > b.value;
  }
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
  const PositionTimes times(rate);
  const auto milliseconds = times.own() ? times.at(position) / 1000
                                        : static_cast<std::int64_t>(Wide{position} * rate.scale * 1000 / rate.rate);
  return QStringLiteral("%1:%2:%3.%4")
      .arg(milliseconds / 3'600'000, 2, 10, QLatin1Char('0'))
      .arg(milliseconds / 60'000 % 60, 2, 10, QLatin1Char('0'))
      .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}
