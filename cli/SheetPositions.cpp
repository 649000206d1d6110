#include "cli/SheetPositions.h"

RunPositions sheetPositions(const RunPositions& range, std::int64_t cells, const Timeline& timeline) {
  RunPositions sheet{range.first, range.last, 1, {}};
  const std::int64_t end = std::int64_t{range.last} + 1;
  if (cells <= 0 || end - range.first <= cells) {
    for (std::int64_t p = range.first; p < end; ++p) sheet.picked.push_back(static_cast<std::int32_t>(p));
    return sheet;
  }
  for (std::int64_t k = 0; k < cells; ++k) {
    // More positions than cells: the nearest positions of points a position or more apart differ.
    const std::int64_t p = positionNearestBetween(range.first, end, 2 * k + 1, 2 * cells, timeline);
    sheet.picked.push_back(static_cast<std::int32_t>(p));
  }
  sheet.first = sheet.picked.front();
  sheet.last = sheet.picked.back();
  return sheet;
}
