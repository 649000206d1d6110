/*
 * Works out a still's size in floating point from the stored size, the pixel shape and the
 * request. Early returns deal with unusable sizes and with requests that change nothing. Otherwise
 * one scale serves both sides, so the proportions hold up to rounding.
 */
#include "run/StillShape.h"

#include <algorithm>
#include <cmath>

namespace {

std::int32_t rounded(double side) {
  return static_cast<std::int32_t>(std::clamp(std::lround(side), 1L, long{INT32_MAX}));
}

}  // namespace

std::optional<StillSize> stillSizeFor(std::int32_t storedWidth, std::int32_t storedHeight, std::int32_t pixelNum,
                                      std::int32_t pixelDen, const StillShape& shape) {
  if (storedWidth <= 0 || storedHeight <= 0) return std::nullopt;
  const bool sized = shape.width || shape.height;
  if (!sized && !shape.displayed) return StillSize{storedWidth, storedHeight};
  const bool square = pixelNum <= 0 || pixelDen <= 0 || pixelNum == pixelDen;
  // The displayed picture at the stored height.
  const double width = square ? storedWidth : static_cast<double>(storedWidth) * pixelNum / pixelDen;
  const double height = storedHeight;
  double scale = 1.0;
  if (shape.width && shape.height) {
    // The smaller ratio wins, so neither side overshoots: 768 × 576 asked to fit 640 × 360 takes
    // 0.625 and gives 480 × 360.
    scale = std::min(*shape.width / width, *shape.height / height);
  } else if (shape.width) {
    scale = *shape.width / width;
  } else if (shape.height) {
    scale = *shape.height / height;
  }
  if (!shape.enlarge) scale = std::min(scale, 1.0);
  // A side asked for is kept exactly; the other follows the proportions.
  StillSize size{rounded(width * scale), rounded(height * scale)};
  // True only when this side set the scale.
  if (shape.width && scale == *shape.width / width) size.width = *shape.width;
  if (shape.height && scale == *shape.height / height) size.height = *shape.height;
  return size;
}
