#include "cli/Timeline.h"

#include <algorithm>
#include <utility>

Timeline Timeline::stamped(std::vector<std::int64_t> microseconds, StreamRate rate) {
  Timeline timeline(rate);
  timeline.stamped_ = true;
  timeline.microseconds_ = std::move(microseconds);
  return timeline;
}

Timeline::Wide Timeline::ticks(std::int64_t position) const {
  position = std::clamp<std::int64_t>(position, 0, kPastEvery);
  if (!stamped_) return Wide{position} * rate_.scale;
  if (microseconds_.empty()) return 0;
  const auto length = static_cast<std::int64_t>(microseconds_.size()) - 1;
  if (position <= length) return microseconds_[static_cast<std::size_t>(position)];
  const Wide end = microseconds_.back();
  if (!rate_.known()) return end;
  return end + Wide{position - length} * rate_.scale * kMicroseconds / rate_.rate;
}

bool Timeline::closeToANeighbour(std::int64_t position) const {
  const auto close = [&](std::int64_t earlier) {
    return (ticks(earlier + 1) - ticks(earlier)) * 1000 < ticksPerSecond();
  };
  return close(position) || (position > 0 && close(position - 1));
}
