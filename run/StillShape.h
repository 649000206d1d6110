#pragma once

// What is done to the picture of every still before it is written: its size, its proportions and
// its colours.

#include <cstdint>
#include <optional>

struct StillShape {
  std::optional<std::int32_t> width;   // the stills' width; the height follows the proportions
  std::optional<std::int32_t> height;  // the stills' height; with a width too, the picture fits inside both
  bool displayed = false;              // without a size: the displayed proportions at the stored height
  bool enlarge = false;                // a size may make the picture larger than its displayed size
  bool storedColours = false;          // HDR and BT.2020 pictures keep their stored values
};

struct StillSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The size of the stills of a `storedWidth` × `storedHeight` picture whose pixels show `pixelNum` /
// `pixelDen` as wide as high (either 0 or less: square), as `shape` asks: the stored size when it
// asks for no size and not for the displayed proportions; otherwise the displayed proportions,
// never larger than the displayed size at the stored height unless it may enlarge. Each side is at
// least 1. Nothing when the stored size has a side of 0 or less.
std::optional<StillSize> stillSizeFor(std::int32_t storedWidth, std::int32_t storedHeight, std::int32_t pixelNum,
                                      std::int32_t pixelDen, const StillShape& shape);
