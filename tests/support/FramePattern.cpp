#include "tests/support/FramePattern.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace testsupport {
namespace {

constexpr int kBitColumns = 8;
constexpr int kBitRows = 2;
constexpr std::uint8_t kBitOn = 235;
constexpr std::uint8_t kBitOff = 20;

// A triangle wave between 16 and 239: smooth enough for every codec, no wrap-around edge.
std::uint8_t triangle(int v) {
  constexpr int period = 2 * 224;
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
  image.bytes.assign(static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(height), 0);
  return image;
}

Rgb patternPixel(int k, int x, int y, int width, int height) {
  if (y < height / 2) {
    const int column = x * kBitColumns / width;
    const int row = y * kBitRows / (height / 2);
    const bool on = (k >> (row * kBitColumns + column)) & 1;
    const std::uint8_t v = on ? kBitOn : kBitOff;
    return {v, v, v};
  }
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
  diff.psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
  return diff;
}

ImageDiff compareDib(const DibImage& actual, const DibImage& expected) {
  return compareDib(actual.bytes.data(), actual.bitCount, expected);
}

int closestPatternIndex(const std::uint8_t* pixels, int bitCount, int width, int height, int centre, int radius,
                        int lowest, int highest) {
  int best = -1;
  double bestMean = std::numeric_limits<double>::infinity();
  for (int k = centre - radius; k <= centre + radius; ++k) {
    if (k < lowest || k > highest) continue;
    const double mean = compareDib(pixels, bitCount, patternDib(k, width, height)).meanAbs;
    if (mean < bestMean) {
      bestMean = mean;
      best = k;
    }
  }
  return best;
}

}  // namespace testsupport
