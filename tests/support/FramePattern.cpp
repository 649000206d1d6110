/*
 * Draws test frames that can be recognised by their pixels and measures how far a decoded picture
 * is from them. patternPixel is the single source of colour: the RGB24 and DIB renderers both call
 * it and differ only in channel and row order. Comparisons take raw DIB rows of 24 or 32 bits,
 * read the first three bytes of a pixel and derive the stride from the expected image's width.
 * closestPatternIndex joins both halves, rendering candidate frames and keeping the one with the
 * smallest mean difference.
 */
#include "tests/support/FramePattern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace testsupport {
namespace {

// Eight columns by two rows hold the low 16 bits of the index; the blocks of k and k + 65536 look
// the same.
constexpr int kBitColumns = 8;
constexpr int kBitRows = 2;
constexpr std::uint8_t kBitOn = 235;
constexpr std::uint8_t kBitOff = 20;

// A triangle wave between 16 and 239: smooth enough for every codec, no wrap-around edge.
std::uint8_t triangle(int v) {
  constexpr int period = 2 * 224;
  // The remainder is negative for negative v, so it is shifted into 0..447. The wave then meets
  // itself: 223 and 224 both give 239, 447 and 0 both give 16.
  int m = v % period;
  if (m < 0) m += period;
  return static_cast<std::uint8_t>(16 + (m < 224 ? m : period - 1 - m));
}

}  // namespace

DibImage DibImage::blank(int width, int height, int bitCount) {
  DibImage image;
  image.width = width;
  image.height = height;
  image.bitCount = bitCount;
  // stride() reads width and bitCount, so these must be set before this line.
  image.bytes.assign(static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(height), 0);
  return image;
}

Rgb patternPixel(int k, int x, int y, int width, int height) {
  // The halves meet on a row that is a multiple of 8, so neither 4:2:0 chroma nor a codec's
  // block straddles their colour edge.
  const int split = height >= 16 ? height / 2 & ~7 : height / 2;
  if (y < split) {
    // Bit 0 is the top-left block and bit 8 starts the second row. At width 64 the blocks are 8
    // pixels wide, so for k = 5 the first row is lit at x 0 to 7 and 16 to 23.
    const int column = x * kBitColumns / width;
    const int row = y * kBitRows / split;
    const bool on = (k >> (row * kBitColumns + column)) & 1;
    const std::uint8_t v = on ? kBitOn : kBitOff;
    return {v, v, v};
  }
  // Each channel has its own slope, speed and starting phase, which is what makes exchanged
  // channels visible.
  return {triangle(2 * x + 29 * k), triangle(3 * y + 17 * k + 64), triangle(x + y + 41 * k + 128)};
}

void renderPatternRgb24(int k, int width, int height, std::uint8_t* dst, int stride) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const Rgb c = patternPixel(k, x, y, width, height);
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
  }
}

DibImage patternDib(int k, int width, int height) {
  DibImage image = DibImage::blank(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.rowFromTop(y);
    for (int x = 0; x < width; ++x) {
      const Rgb c = patternPixel(k, x, y, width, height);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return image;
}

// Both images are walked in memory order, bottom row first, so `actual` must be bottom-up too.
// `actual` has no size of its own here: the caller must supply `expected.height` rows at the
// stride computed below.
ImageDiff compareDib(const std::uint8_t* actual, int actualBitCount, const DibImage& expected) {
  const int actualBytesPerPixel = actualBitCount / 8;
  const int expectedBytesPerPixel = expected.bitCount / 8;
  const int actualStride = DibImage::dibStride(expected.width, actualBitCount);
  long long sum = 0;
  double squares = 0;
  int maxAbs = 0;
  for (int y = 0; y < expected.height; ++y) {
    const std::uint8_t* a = actual + static_cast<std::ptrdiff_t>(y) * actualStride;
    const std::uint8_t* e = expected.bytes.data() + static_cast<std::ptrdiff_t>(y) * expected.stride();
    for (int x = 0; x < expected.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(a[x * actualBytesPerPixel + c] - e[x * expectedBytesPerPixel + c]);
        sum += d;
        squares += static_cast<double>(d) * d;
        if (d > maxAbs) maxAbs = d;
      }
    }
  }
  const double samples = 3.0 * expected.width * expected.height;
  ImageDiff diff;
  diff.meanAbs = samples > 0 ? static_cast<double>(sum) / samples : 0;
  diff.maxAbs = maxAbs;
  const double mse = samples > 0 ? squares / samples : 0;
  // Identical images have no error to divide by and count as infinite PSNR; an empty image also
  // ends up here, with zero means.
  diff.psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
  return diff;
}

ImageDiff compareDib(const DibImage& actual, const DibImage& expected) {
  return compareDib(actual.bytes.data(), actual.bitCount, expected);
}

double LocalDiff::worst() const { return std::max({column, row, block}); }

std::string LocalDiff::describe() const {
  std::ostringstream out;
  out.precision(3);
  out << "column " << columnAt << " (mean " << column << "), row " << rowAt << " (mean " << row << "), 8x8 block at "
      << blockX << "," << blockY << " (mean " << block << ")";
  return out.str();
}

// One pass over the pixels adds each difference to its row, column and block; the sums become
// means afterwards, because columns and blocks are complete only at the end.
LocalDiff worstLocalDiff(const std::uint8_t* actual, int actualBitCount, const DibImage& expected) {
  const int width = expected.width;
  const int height = expected.height;
  const int actualBytesPerPixel = actualBitCount / 8;
  const int expectedBytesPerPixel = expected.bitCount / 8;
  const int actualStride = DibImage::dibStride(width, actualBitCount);
  const int blockColumns = (width + 7) / 8;
  std::vector<long long> columns(static_cast<std::size_t>(width), 0);
  std::vector<long long> blocks(static_cast<std::size_t>(blockColumns) * static_cast<std::size_t>((height + 7) / 8), 0);
  LocalDiff diff;
  for (int y = 0; y < height; ++y) {
    // DIB rows are bottom-up: row y from the top sits at height - 1 - y.
    const std::uint8_t* a = actual + static_cast<std::ptrdiff_t>(height - 1 - y) * actualStride;
    const std::uint8_t* e = expected.rowFromTop(y);
    long long rowSum = 0;
    for (int x = 0; x < width; ++x) {
      int sum = 0;
      for (int c = 0; c < 3; ++c) sum += std::abs(a[x * actualBytesPerPixel + c] - e[x * expectedBytesPerPixel + c]);
      rowSum += sum;
      columns[static_cast<std::size_t>(x)] += sum;
      blocks[static_cast<std::size_t>(y / 8 * blockColumns + x / 8)] += sum;
    }
    const double rowMean = static_cast<double>(rowSum) / (3.0 * width);
    // The test for -1 makes the first row count even with a mean of 0, so a non-empty image always
    // yields a position. Ties keep the earlier row; columns and blocks follow the same rule.
    if (rowMean > diff.row || diff.rowAt < 0) {
      diff.row = rowMean;
      diff.rowAt = y;
    }
  }
  for (int x = 0; x < width; ++x) {
    const double mean = static_cast<double>(columns[static_cast<std::size_t>(x)]) / (3.0 * height);
    if (mean > diff.column || diff.columnAt < 0) {
      diff.column = mean;
      diff.columnAt = x;
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const int bx = static_cast<int>(i) % blockColumns * 8;
    const int by = static_cast<int>(i) / blockColumns * 8;
    // Edge blocks are divided by the samples they really have. At width 20 the third block starts
    // at 16 and is 4 wide, so a full-height one has 3 * 4 * 8 = 96 samples, not 192.
    const int samples = 3 * (std::min(width, bx + 8) - bx) * (std::min(height, by + 8) - by);
    const double mean = static_cast<double>(blocks[i]) / samples;
    if (mean > diff.block || diff.blockX < 0) {
      diff.block = mean;
      diff.blockX = bx;
      diff.blockY = by;
    }
  }
  return diff;
}

DibImage halvedImage(const DibImage& image) {
  DibImage half = DibImage::blank(image.width / 2, image.height / 2, image.bitCount);
  const int bytesPerPixel = image.bitCount / 8;
  for (int y = 0; y < half.height; ++y) {
    const std::uint8_t* top = image.rowFromTop(2 * y);
    const std::uint8_t* bottom = image.rowFromTop(2 * y + 1);
    std::uint8_t* out = half.rowFromTop(y);
    for (int x = 0; x < half.width * bytesPerPixel; ++x) {
      // x counts bytes, not pixels. In a 24-bit image x = 4 is green of pixel 1, whose left source
      // pixel is 2, so left = 1 * 2 * 3 + 1 = 7.
      const int left = (x / bytesPerPixel) * 2 * bytesPerPixel + x % bytesPerPixel;
      const int sum = top[left] + top[left + bytesPerPixel] + bottom[left] + bottom[left + bytesPerPixel];
      // Adding 2 before dividing rounds to nearest: a sum of 6 gives 2, and the largest sum, 1020,
      // still gives 255.
      out[x] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  return half;
}

int closestPatternIndex(const std::uint8_t* pixels, int bitCount, int width, int height, int centre, int radius,
                        int lowest, int highest) {
  int best = -1;
  double bestMean = std::numeric_limits<double>::infinity();
  for (int k = centre - radius; k <= centre + radius; ++k) {
    if (k < lowest || k > highest) continue;
    const double mean = compareDib(pixels, bitCount, patternDib(k, width, height)).meanAbs;
    // The strict comparison keeps the lowest index when two candidates are equally close.
    if (mean < bestMean) {
      bestMean = mean;
      best = k;
    }
  }
  return best;
}

}  // namespace testsupport
