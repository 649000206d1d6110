/*
 * Reads an uncompressed DIB as a view over its own rows, then averages such a view down to three
 * small planes of brightness and colour. The view owns nothing and copies no pixels, so the DIB's
 * memory has to outlive it; the planes hold their own samples.
 */
#include "run/FramePicture.h"

#include "avi/mAVIDecs.h"

#include <algorithm>
#include <cstring>

std::optional<PictureView> pictureOfPackedDib(const void* packedDib) {
  if (packedDib == nullptr) return std::nullopt;
  BITMAPINFOHEADER header{};
  std::memcpy(&header, packedDib, sizeof header);
  if (header.biCompression != BI_RGB || (header.biBitCount != 24 && header.biBitCount != 32)) return std::nullopt;
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biSize < static_cast<std::int32_t>(sizeof header))
    return std::nullopt;
  PictureView view;
  view.width = header.biWidth;
  view.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  view.bottomUp = header.biHeight > 0;
  view.bytesPerPixel = header.biBitCount / 8;
  // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits make 120 bits, and (120 +
  // 31) / 32 * 4 gives 16 bytes.
  view.stride = (view.width * header.biBitCount + 31) / 32 * 4;
  view.bits = static_cast<const std::uint8_t*>(packedDib) + header.biSize;
  return view;
}

namespace {

struct Sums {
  std::vector<std::uint32_t> y, cb, cr, count;
};

}  // namespace

PicturePlanes planesOf(const PictureView& picture, int mostWidth) {
  PicturePlanes planes;
  if (picture.width <= 0 || picture.height <= 0 || mostWidth <= 0) return planes;
  const int width = std::min(picture.width, mostWidth);
  // Neither side exceeds the picture's, so every cell receives at least one pixel: 1920 x 1080 at
  // 320 gives 180 rows, each cell averaging 6 x 6 pixels.
  const int height = std::max(1, static_cast<int>(std::int64_t{picture.height} * width / picture.width));
  const auto cells = static_cast<std::size_t>(width) * height;
  Sums sums{std::vector<std::uint32_t>(cells), std::vector<std::uint32_t>(cells), std::vector<std::uint32_t>(cells),
            std::vector<std::uint32_t>(cells)};
  // Each column and row of the picture falls in one cell: its share of the reduced side.
  std::vector<int> cellOfX(static_cast<std::size_t>(picture.width));
  for (int x = 0; x < picture.width; ++x) {
    cellOfX[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * width / picture.width);
  }
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t rowCells = static_cast<std::size_t>(std::int64_t{y} * height / picture.height) * width;
    const std::uint8_t* pixel = picture.rowFromTop(y);
    for (int x = 0; x < picture.width; ++x, pixel += picture.bytesPerPixel) {
      const int b = pixel[0];
      const int g = pixel[1];
      const int r = pixel[2];
      const std::size_t cell = rowCells + static_cast<std::size_t>(cellOfX[static_cast<std::size_t>(x)]);
      sums.y[cell] += static_cast<std::uint32_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
      // The weights sum to zero, so a grey pixel gives exactly 128. Pure blue gives ((32640 + 128)
      // >> 8) + 128 = 256, one past a byte, which is why the average is capped at 255.
      sums.cb[cell] += static_cast<std::uint32_t>(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128);
      sums.cr[cell] += static_cast<std::uint32_t>(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128);
      ++sums.count[cell];
    }
  }
  const auto average = [&](const std::vector<std::uint32_t>& sum) {
    Plane plane{width, height, std::vector<std::uint8_t>(cells)};
    for (std::size_t i = 0; i < cells; ++i) {
      const std::uint32_t n = std::max<std::uint32_t>(sums.count[i], 1);
      // Half of n is added so that the division rounds to nearest: a sum of 7 over 4 pixels gives
      // 2, not 1.
      plane.samples[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>((sum[i] + n / 2) / n, 255));
    }
    return plane;
  };
  planes.luma = average(sums.y);
  planes.cb = average(sums.cb);
  planes.cr = average(sums.cr);
  return planes;
}
