/*
 * Searches a byte buffer for MPEG-4 Visual layer start codes, 00 00 01 20 to 00 00 01 2F, and
 * parses the bit fields behind them up to the height. Both public functions share one parser,
 * which returns the picture area and passes the time increment's bit width out through an optional
 * pointer. One keeps the largest area of the headers found, the other stops at the first header
 * that yields a width. Either answers 0 when nothing usable is found.
 */
#include "avi/AviMpeg4Vol.h"

#include <algorithm>
#include <optional>

namespace {

class Bits {
 public:
  Bits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // The next `count` bits (up to 32), most significant first; nothing past the end.
  std::optional<std::uint32_t> take(int count) {
    if (position_ + static_cast<std::size_t>(count) > size_ * 8) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++position_) {
      value = (value << 1) | ((data_[position_ / 8] >> (7 - position_ % 8)) & 1u);
    }
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

constexpr std::uint32_t kRectangular = 0;
constexpr std::uint32_t kGrayscale = 3;
constexpr std::uint32_t kExtendedPar = 15;

// The size declared by the layer header whose fields start at `data` (after its start code), read
// the way libavcodec reads it; nothing when it is not rectangular or is cut short.
std::optional<std::int64_t> layerPixels(const std::uint8_t* data, std::size_t size, int* incrementBitsOut = nullptr) {
  Bits bits(data, size);
  bool ok = true;
  const auto take = [&](int count) -> std::uint32_t {
    // A refused read leaves the position unmoved, so a later, shorter one could still succeed.
    // `ok` therefore stays false after the first failure, and it is enough to check it before the
    // returns.
    const std::optional<std::uint32_t> value = bits.take(count);
    ok = ok && value.has_value();
    return value.value_or(0);
  };
  take(1 + 8);  // random_accessible_vol, video_object_type_indication
  std::uint32_t verid = 1;
  if (take(1) != 0) {
    verid = take(4);
    take(3);
  }
  if (take(4) == kExtendedPar) take(16);
  if (take(1) != 0) {  // vol_control_parameters
    take(2 + 1);       // chroma_format, low_delay
    // These 79 bits are only skipped: the high ones fall off the 32-bit value, which is not used.
    if (take(1) != 0) take(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);  // vbv_parameters
  }
  const std::uint32_t shape = take(2);
  if (shape == kGrayscale && verid != 1) take(4);
  take(1);
  const std::uint32_t resolution = take(16);
  take(1);
  if (!ok || resolution == 0 || shape != kRectangular) return std::nullopt;
  // The fewest bits that hold resolution - 1, at least one: 25 gives 24, which needs 5 bits.
  int incrementBits = 1;
  while (incrementBits < 16 && ((resolution - 1) >> incrementBits) != 0) ++incrementBits;
  // Handed out before the size is read, so a header cut short after this point still gives it.
  if (incrementBitsOut != nullptr) *incrementBitsOut = incrementBits;
  if (take(1) != 0) take(incrementBits);  // fixed_vop_rate
  take(1);
  const std::uint32_t width = take(13);
  take(1);
  const std::uint32_t height = take(13);
  if (!ok) return std::nullopt;
  return std::int64_t{width} * height;
}

}  // namespace

std::int64_t largestMpeg4LayerPixels(const std::uint8_t* data, std::size_t size) {
  std::int64_t largest = 0;
  for (std::size_t i = 0; i + 4 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || (data[i + 3] & 0xF0) != 0x20) continue;
    if (const std::optional<std::int64_t> pixels = layerPixels(data + i + 4, size - i - 4)) {
      largest = std::max(largest, *pixels);
    }
  }
  return largest;
}

int mpeg4TimeIncrementBits(const std::uint8_t* data, std::size_t size) {
  int bits = 0;
  for (std::size_t i = 0; i + 4 < size && bits == 0; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0xF0) == 0x20) layerPixels(data + i + 4, size - i - 4, &bits);
  }
  return bits;
}
