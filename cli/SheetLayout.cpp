/*
 * Computes a sheet's geometry in whole pixels. sheetLayout fixes the sizes once, from the width
 * down to the total height, and picture and label then only place a cell by them.
 */
#include "cli/SheetLayout.h"

#include <algorithm>

namespace {

int marginOf(int width) { return std::max(4, width / 100); }

}  // namespace

SheetRect SheetLayout::picture(int cell) const {
  const int column = cell % grid.columns;
  const int row = cell / grid.columns;
  // Columns are a margin apart, but rows follow each other directly, with the label band between
  // pictures.
  return SheetRect{left + column * (pictureWidth + margin), margin + headerHeight + row * (pictureHeight + labelHeight),
                   pictureWidth, pictureHeight};
}

SheetRect SheetLayout::label(int cell) const {
  const SheetRect above = picture(cell);
  return SheetRect{above.x, above.y + above.height, above.width, labelHeight};
}

int sheetPictureWidth(int width, int columns) {
  if (columns < 1) return 0;
  // One margin more than there are columns: 1280 wide with 3 columns has margins of 12, so (1280 -
  // 48) / 3 = 410.
  return (width - (columns + 1) * marginOf(width)) / columns;
}

std::optional<SheetLayout> sheetLayout(int width, SheetGrid grid, std::int64_t displayWidth,
                                       std::int64_t displayHeight) {
  SheetLayout layout;
  layout.width = width;
  layout.grid = grid;
  layout.margin = marginOf(width);
  layout.pictureWidth = sheetPictureWidth(width, grid.columns);
  // Must come before the height is worked out, which divides by displayWidth. Fewer than one
  // column ends here too, as its picture width is 0.
  if (layout.pictureWidth < 16 || grid.rows < 1 || displayWidth < 1 || displayHeight < 1) return std::nullopt;
  // The nearest whole height, a half up.
  const std::int64_t height =
      (2 * std::int64_t{layout.pictureWidth} * displayHeight + displayWidth) / (2 * displayWidth);
  // Tested in 64 bits, before the height is narrowed to int.
  if (height > kMostSheetPixels) return std::nullopt;
  // A very flat picture can round to 0, so it keeps one row. For 410 wide at 1920 × 1080 the
  // height is 231.
  layout.pictureHeight = static_cast<int>(std::max<std::int64_t>(1, height));
  // Pixels left over by the column division are split between both sides: 1280 with 3 columns
  // starts at 13, not 12.
  layout.left = (width - grid.columns * layout.pictureWidth - (grid.columns - 1) * layout.margin) / 2;
  layout.headerPixels = std::clamp(width / 64, 10, 26);
  layout.headerHeight = layout.headerPixels * 2;
  layout.labelPixels = std::clamp(layout.pictureWidth / 20, 9, 17);
  layout.labelHeight = layout.labelPixels * 2;
  const std::int64_t total = 2 * std::int64_t{layout.margin} + layout.headerHeight +
                             std::int64_t{grid.rows} * (layout.pictureHeight + layout.labelHeight);
  if (total > kMostSheetPixels) return std::nullopt;
  layout.height = static_cast<int>(total);
  return layout;
}
