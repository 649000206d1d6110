#pragma once

// Frames whose pixels identify their own index, and comparisons against them.
// The top half (down to a row that is a multiple of 8) carries the index in binary as big black/white blocks; the
// bottom half is a smooth colour gradient whose phase moves with the index, so neighbours differ strongly even after
// lossy coding and a swapped channel order shows.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// An image laid out as a Packed DIB's rows: bottom-up, rows padded to 4 bytes,
// 3 (B, G, R) or 4 (B, G, R, X) bytes per pixel.
struct DibImage {
  int width = 0;
  int height = 0;
  int bitCount = 24;
  std::vector<std::uint8_t> bytes;

  // Bytes per row including the padding.
  int stride() const { return dibStride(width, bitCount); }
  // Bytes of pixels: stride × height.
  static int dibStride(int width, int bitCount) { return ((width * bitCount / 8) + 3) & ~3; }
  // Allocates zeroed rows for the given size.
  static DibImage blank(int width, int height, int bitCount = 24);
  // Address of the first byte of the row that is `topRow` rows from the top.
  std::uint8_t* rowFromTop(int topRow) { return bytes.data() + (height - 1 - topRow) * stride(); }
  const std::uint8_t* rowFromTop(int topRow) const { return bytes.data() + (height - 1 - topRow) * stride(); }
};

struct Rgb {
  std::uint8_t r, g, b;
};

// Colour of pixel (x, y), y counted from the top, of the frame with index `k`.
Rgb patternPixel(int k, int x, int y, int width, int height);

// Writes frame `k` as top-down RGB24 rows with the given stride.
void renderPatternRgb24(int k, int width, int height, std::uint8_t* dst, int stride);

// Frame `k` as the 24-bit bottom-up DIB the library should return.
DibImage patternDib(int k, int width, int height);

// Differences between two images of the same size over the visible pixels only
// (row padding and the fourth byte of 32-bit pixels are ignored).
struct ImageDiff {
  double meanAbs = 0;
  int maxAbs = 0;
  double psnr = 0;
};
// Compares `actual` (rows of `actualBitCount` bits, DIB layout, `expected`'s size) with `expected`.
ImageDiff compareDib(const std::uint8_t* actual, int actualBitCount, const DibImage& expected);
// Same, both given as DibImage.
ImageDiff compareDib(const DibImage& actual, const DibImage& expected);

// The worst local differences of `actual` (DIB layout, `actualBitCount` bits) against `expected`:
// the mean absolute difference per sample of the worst column, the worst row and the worst 8×8
// block (blocks cut short at the right and bottom edges), so that one wrong column, row or block
// shows even when the whole-frame mean hides it. Positions count from the top-left pixel.
struct LocalDiff {
  double column = 0;
  int columnAt = -1;
  double row = 0;
  int rowAt = -1;
  double block = 0;
  int blockX = -1;
  int blockY = -1;
  // The largest of the three means.
  double worst() const;
  // "column 320 (mean 97.1), row ..." for failure messages.
  std::string describe() const;
};
LocalDiff worstLocalDiff(const std::uint8_t* actual, int actualBitCount, const DibImage& expected);

// `image` at half its width and height, each pixel the rounded mean of a 2×2 square
// (an odd last column or row is dropped).
DibImage halvedImage(const DibImage& image);

// The index in [centre - radius, centre + radius] ∩ [lowest, highest] whose
// pattern is closest (mean absolute difference) to `pixels`; -1 if the range is empty.
int closestPatternIndex(const std::uint8_t* pixels, int bitCount, int width, int height, int centre, int radius,
                        int lowest, int highest);

}  // namespace testsupport
