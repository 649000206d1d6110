#pragma once

// Where everything of a contact sheet lies: a margin around it, a header line, then the grid of
// pictures, each with its label beneath. In whole pixels, from the sheet's width alone, so that
// a sheet's geometry is known before anything is decoded.

#include "cli/SheetPositions.h"

#include <cstdint>
#include <optional>

struct SheetRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct SheetLayout {
  int width = 0;
  int height = 0;
  int margin = 0;         // around the sheet and between columns
  int headerPixels = 0;   // the header's letters, in pixels
  int headerHeight = 0;   // the header's band, below the top margin
  int labelPixels = 0;    // a label's letters, in pixels
  int labelHeight = 0;    // a label's band, below its picture
  int left = 0;           // where the first column starts
  int pictureWidth = 0;   // of every cell's picture
  int pictureHeight = 0;
  SheetGrid grid;

  // The picture of cell `cell`, row by row from the top left.
  SheetRect picture(int cell) const;
  // The label beneath it.
  SheetRect label(int cell) const;
};

// The most pixels a sheet may have on a side, within what JPEG files hold.
constexpr int kMostSheetPixels = 30000;

// The width of each picture of a sheet `width` pixels wide with `columns` columns.
int sheetPictureWidth(int width, int columns);

// The layout of a sheet `width` pixels wide of `grid`, whose pictures show at `displayWidth` ×
// `displayHeight` (the frame size with the pixels' shape applied): the margin is a hundredth of
// the width (at least 4), the columns share the rest, and each picture keeps the display's
// proportions. Nullopt when a picture would be narrower than 16 pixels or the sheet taller than
// kMostSheetPixels.
std::optional<SheetLayout> sheetLayout(int width, SheetGrid grid, std::int64_t displayWidth,
                                       std::int64_t displayHeight);
