#include "run/FrameSignature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Averages `plane` onto a side × side grid, each sample in exactly one cell.
template <std::size_t N>
void gridOf(const Plane& plane, int side, std::array<std::uint8_t, N>& grid) {
  std::array<std::uint32_t, N> sum{};
  std::array<std::uint32_t, N> count{};
  for (int y = 0; y < plane.height; ++y) {
    const int row = static_cast<int>(std::int64_t{y} * side / plane.height);
    for (int x = 0; x < plane.width; ++x) {
      const auto cell = static_cast<std::size_t>(row * side + static_cast<int>(std::int64_t{x} * side / plane.width));
      sum[cell] += plane.at(x, y);
      ++count[cell];
    }
  }
  // A picture smaller than the grid leaves cells empty: each takes the sample that covers it.
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const auto cell = static_cast<std::size_t>(row * side + column);
      if (count[cell] > 0) {
        grid[cell] = static_cast<std::uint8_t>((sum[cell] + count[cell] / 2) / count[cell]);
        continue;
      }
      grid[cell] = plane.at(column * plane.width / side, row * plane.height / side);
    }
  }
}

void histogramOf(const Plane& plane, std::uint16_t* bins) {
  std::array<std::uint64_t, kSignatureBins> counts{};
  for (const std::uint8_t sample : plane.samples) ++counts[sample * kSignatureBins / 256];
  const auto total = static_cast<std::uint64_t>(std::max<std::size_t>(plane.samples.size(), 1));
  for (int bin = 0; bin < kSignatureBins; ++bin) {
    bins[bin] = static_cast<std::uint16_t>((counts[static_cast<std::size_t>(bin)] * 65535 + total / 2) / total);
  }
}

template <std::size_t N>
double meanDifference(const std::array<std::uint8_t, N>& a, const std::array<std::uint8_t, N>& b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < N; ++i) sum += static_cast<std::uint32_t>(std::abs(int{a[i]} - int{b[i]}));
  return static_cast<double>(sum) / (255.0 * N);
}

}  // namespace

FrameSignature signatureOf(const PicturePlanes& planes) {
  FrameSignature signature;
  if (planes.luma.samples.empty()) return signature;
  gridOf(planes.luma, kSignatureSide, signature.luma);
  gridOf(planes.cb, kSignatureColourSide, signature.cb);
  gridOf(planes.cr, kSignatureColourSide, signature.cr);
  histogramOf(planes.luma, signature.histogram.data());
  histogramOf(planes.cb, signature.histogram.data() + kSignatureBins);
  histogramOf(planes.cr, signature.histogram.data() + 2 * kSignatureBins);
  return signature;
}

double FrameChange::score() const {
  // A cut between two shots moves a quarter of the range or more on the grid; the pixels' part
  // counts fully from there.
  const double moved = std::min(1.0, pixels * 4.0);
  return std::sqrt(moved * histogram);
}

FrameChange changeBetween(const FrameSignature& a, const FrameSignature& b) {
  FrameChange change;
  // Brightness weighs as much as both colours together.
  change.pixels =
      (2.0 * meanDifference(a.luma, b.luma) + meanDifference(a.cb, b.cb) + meanDifference(a.cr, b.cr)) / 4.0;
  double histogram = 0;
  for (int channel = 0; channel < 3; ++channel) {
    std::int64_t sum = 0;
    for (int bin = 0; bin < kSignatureBins; ++bin) {
      const auto i = static_cast<std::size_t>(channel * kSignatureBins + bin);
      sum += std::abs(std::int64_t{a.histogram[i]} - std::int64_t{b.histogram[i]});
    }
    // Brightness again counts twice.
    histogram += (channel == 0 ? 2.0 : 1.0) * static_cast<double>(sum) / (2.0 * 65535.0);
  }
  change.histogram = std::min(1.0, histogram / 4.0);
  return change;
}
