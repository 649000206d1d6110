#pragma once

// The stills of a contact sheet: a grid of frames spread evenly over a run's range.

#include "cli/StreamTime.h"
#include "run/RunPositions.h"

#include <cstdint>

// A contact sheet's grid: "--hoja COLUMNASxFILAS".
struct SheetGrid {
  int columns = 0;
  int rows = 0;
  // How many stills the sheet holds.
  std::int64_t cells() const { return std::int64_t{columns} * rows; }
};

// The positions of `cells` stills over the positions `range.first` to `range.last`: still k at the
// position whose time is nearest start + (k + 1/2) × length / cells, where start is the time of
// the first position and length the time from it to the end of the last; so neither end frame is
// taken unless the range is that short. A range of no more positions than `cells` gives each
// position once. Ascending, as `picked`.
RunPositions sheetPositions(const RunPositions& range, std::int64_t cells, const Timeline& timeline);
