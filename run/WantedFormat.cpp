#include "run/WantedFormat.h"

#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

bool fitsInt32(std::int64_t value) { return value >= kMin && value <= kMax; }

}  // namespace

std::optional<BITMAPINFOHEADER> wantedFormatFor(const RECT& rcFrame) {
  const std::int64_t width = std::int64_t{rcFrame.right} - rcFrame.left;
  const std::int64_t height = std::int64_t{rcFrame.bottom} - rcFrame.top;
  const std::int64_t rowSize = (width * 3 + 3) & ~std::int64_t{3};
  // Each factor is checked before the product, which could otherwise leave 64 bits.
  if (!fitsInt32(width) || !fitsInt32(height) || !fitsInt32(rowSize)) return std::nullopt;
  const std::int64_t sizeImage = rowSize * height;
  if (!fitsInt32(sizeImage)) return std::nullopt;
  BITMAPINFOHEADER format{};
  format.biSize = sizeof(BITMAPINFOHEADER);
  format.biWidth = static_cast<std::int32_t>(width);
  format.biHeight = static_cast<std::int32_t>(height);
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = static_cast<std::int32_t>(sizeImage);
  return format;
}
