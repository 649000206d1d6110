/*
 * Converts between visit indexes and stream positions, by lookup in `picked` when it has entries,
 * otherwise by arithmetic.
 */
#include "run/RunPositions.h"

#include <algorithm>

std::int64_t RunPositions::count() const noexcept {
  if (!picked.empty()) return static_cast<std::int64_t>(picked.size());
  if (last < first || step < 1) return 0;
  // Widened so the difference cannot overflow 32 bits; 0 to 10 by 4 gives 10 / 4 + 1 = 3 visits.
  return (std::int64_t{last} - first) / step + 1;
}

std::int32_t RunPositions::at(std::int64_t index) const noexcept {
  if (!picked.empty()) return picked[static_cast<std::size_t>(index)];
  return static_cast<std::int32_t>(first + index * step);
}

std::int64_t RunPositions::firstVisitFrom(std::int64_t position) const noexcept {
  if (!picked.empty()) {
    return std::lower_bound(picked.begin(), picked.end(), position) - picked.begin();
  }
  if (position <= first) return 0;
  // Rounds up: from 0 by 4, position 5 gives (5 + 3) / 4 = 2, the visit at 8.
  return std::min(count(), (position - first + step - 1) / step);
}

bool RunPositions::holds(std::int64_t position) const noexcept {
  if (!picked.empty()) return std::binary_search(picked.begin(), picked.end(), position);
  return position >= first && position <= last && step >= 1 && (position - first) % step == 0;
}
