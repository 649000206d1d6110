#include "cli/FilePositions.h"

std::optional<RunPositions> positionsForFile(double v, std::int32_t nStart, std::int32_t nLength) {
  if (v > static_cast<double>(nLength)) v = nLength;
  return positionsFor(v, nStart, nLength);
}

std::int64_t positionCount(const RunPositions& positions) {
  if (positions.last < positions.first) return 0;
  return (std::int64_t{positions.last} - positions.first) / positions.step + 1;
}
