/*
 * Turns stream positions into whole-number ticks and judges how near two times lie by binary
 * search over those ticks, which works because they never fall as positions grow.
 */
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
  // Multiplying before dividing rounds once for the whole distance: at 30/1, three positions past
  // the end add 3 * 1000000 / 30 = 100000 microseconds, not 3 * 33333.
  return end + Wide{position - length} * rate_.scale * kMicroseconds / rate_.rate;
}

bool Timeline::closeToANeighbour(std::int64_t position) const {
  // Frames of one time are one neighbour: no time tells them apart, and all of them are shown alike.
  const Wide time = ticks(position);
  const std::int64_t first = firstWhere([&](std::int64_t p) { return ticks(p) >= time; });
  const std::int64_t after = firstWhere([&](std::int64_t p) { return ticks(p) > time; });
  // Strictly under a millisecond: in microsecond ticks, 999 * 1000 is below 1000000 and 1000 *
  // 1000 is not.
  const auto close = [&](Wide gap) { return gap * 1000 < ticksPerSecond(); };
  return (first > 0 && close(time - ticks(first - 1))) || (after < kPastEvery && close(ticks(after) - time));
}
