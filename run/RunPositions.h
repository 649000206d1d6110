#pragma once

// Which positions of a stream a run visits, in the order it visits them.

#include <cstdint>
#include <vector>

// The positions a run visits: first, first + step, ... up to last, all within 32 bits; or, when
// `picked` is not empty, the positions it holds (ascending, each once, from first to last), for
// runs whose positions no single step gives (picks by time, key frames, a sheet's stills).
struct RunPositions {
  std::int32_t first = 0;
  std::int32_t last = -1;
  std::int32_t step = 1;
  std::vector<std::int32_t> picked{};

  // How many positions the run visits.
  std::int64_t count() const noexcept;
  // The position of visit `index`, from 0 to count() - 1.
  std::int32_t at(std::int64_t index) const noexcept;
  // The first visit whose position is at or after `position`; count() when there is none.
  std::int64_t firstVisitFrom(std::int64_t position) const noexcept;
  // Whether the run visits `position`.
  bool holds(std::int64_t position) const noexcept;
};
