/*
 * Turns a frame rectangle, or a plain size, into the 24-bit header handed to a decoder. The
 * rectangle functions subtract the edges and pass the size on, for stills by way of stillSizeFor.
 * Both end in wantedFormatOfSize, which holds the checks on row and image size.
 */
#include "run/WantedFormat.h"

#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

bool fitsInt32(std::int64_t value) { return value >= kMin && value <= kMax; }

}  // namespace

std::optional<BITMAPINFOHEADER> wantedFormatFor(const RECT& rcFrame) {
  // Widened before subtracting, as the difference of two 32-bit edges can need 33 bits.
  return wantedFormatOfSize(std::int64_t{rcFrame.right} - rcFrame.left, std::int64_t{rcFrame.bottom} - rcFrame.top);
}

std::optional<BITMAPINFOHEADER> wantedFormatOfSize(std::int64_t width, std::int64_t height) {
  // Each factor is checked before the product, which could otherwise leave 64 bits.
  if (!fitsInt32(width) || !fitsInt32(height)) return std::nullopt;
  // Rounds up to a multiple of 4: a width of 5 gives 15 bytes, padded to 16.
  const std::int64_t rowSize = (width * 3 + 3) & ~std::int64_t{3};
  if (!fitsInt32(rowSize)) return std::nullopt;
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

std::optional<BITMAPINFOHEADER> wantedStillFormat(const RECT& rcFrame, std::int32_t pixelNum, std::int32_t pixelDen,
                                                  const StillShape& shape) {
  const std::int64_t width = std::int64_t{rcFrame.right} - rcFrame.left;
  const std::int64_t height = std::int64_t{rcFrame.bottom} - rcFrame.top;
  // Checked here too, because stillSizeFor takes 32-bit sides and the casts below would cut a
  // larger value.
  if (!fitsInt32(width) || !fitsInt32(height)) return std::nullopt;
  const std::optional<StillSize> size =
      stillSizeFor(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), pixelNum, pixelDen, shape);
  // A rectangle with no area is the decoder's to refuse, as for wantedFormatFor.
  std::optional<BITMAPINFOHEADER> format =
      size ? wantedFormatOfSize(size->width, size->height) : wantedFormatOfSize(width, height);
  // Marks the request in a field that 24-bit pictures leave unused.
  if (format && !shape.storedColours) format->biClrImportant = kWantBt709Colours;
  return format;
}
