/*
 * Finds MPEG-4 Visual layer headers by their start codes and reads their bit fields in order, up
 * to the picture size. The size query and the time increment query share layerPixels and differ in
 * which of its results they keep. The search for the headers before the first VOP goes by start
 * code values alone.
 */
#include "source/avi/AviMpeg4Vol.h"

#include "source/avi/AviStartCodes.h"

#include <algorithm>
#include <optional>

#include "source/avi/AviBitReader.h"

namespace {

constexpr std::uint32_t kRectangular = 0;
constexpr std::uint32_t kGrayscale = 3;
constexpr std::uint32_t kExtendedPar = 15;

// The size declared by the layer header whose fields start at `data` (after its start code), read
// the way libavcodec reads it; nothing when it is not rectangular or is cut short.
std::optional<std::int64_t> layerPixels(const std::uint8_t* data, std::size_t size, int* incrementBitsOut = nullptr) {
  AviBitReader bits(data, size);
  bits.skip(1 + 8);  // random_accessible_vol, video_object_type_indication
  std::uint32_t verid = 1;
  if (bits.take(1) != 0) {
    verid = bits.take(4);
    bits.skip(3);
  }
  if (bits.take(4) == kExtendedPar) bits.skip(16);
  if (bits.take(1) != 0) {  // vol_control_parameters
    bits.skip(2 + 1);       // chroma_format, low_delay
    if (bits.take(1) != 0) bits.skip(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);  // vbv_parameters
  }
  const std::uint32_t shape = bits.take(2);
  // These four bits follow only a grayscale shape whose verid is not 1, so verid must default to 1
  // when the header carries none.
  if (shape == kGrayscale && verid != 1) bits.skip(4);
  bits.skip(1);
  const std::uint32_t resolution = bits.take(16);
  bits.skip(1);
  if (!bits.ok() || resolution == 0 || shape != kRectangular) return std::nullopt;
  // The bits needed to hold resolution - 1, at least one: 25 gives 24, which takes 5 bits. The
  // zero check above keeps the subtraction from wrapping.
  int incrementBits = 1;
  while (incrementBits < 16 && ((resolution - 1) >> incrementBits) != 0) ++incrementBits;
  // Handed out before the size is read, so a header cut short after this point still yields its
  // increment width.
  if (incrementBitsOut != nullptr) *incrementBitsOut = incrementBits;
  if (bits.take(1) != 0) bits.skip(static_cast<std::size_t>(incrementBits));  // fixed_vop_rate
  bits.skip(1);
  const std::uint32_t width = bits.take(13);
  bits.skip(1);
  const std::uint32_t height = bits.take(13);
  if (!bits.ok()) return std::nullopt;
  return std::int64_t{width} * height;
}

}  // namespace

std::int64_t largestMpeg4LayerPixels(const std::uint8_t* data, std::size_t size) {
  std::int64_t largest = 0;
  for (std::size_t i = nextStartCode(data, size, 0); i + 4 < size; i = nextStartCode(data, size, i + 3)) {
    if ((data[i + 3] & 0xF0) != 0x20) continue;
    if (const std::optional<std::int64_t> pixels = layerPixels(data + i + 4, size - i - 4)) {
      largest = std::max(largest, *pixels);
    }
  }
  return largest;
}

int mpeg4TimeIncrementBits(const std::uint8_t* data, std::size_t size) {
  int bits = 0;
  for (std::size_t i = nextStartCode(data, size, 0); i + 4 < size && bits == 0; i = nextStartCode(data, size, i + 3)) {
    // A rejected header leaves bits at 0, so the search goes on to the next one.
    if ((data[i + 3] & 0xF0) == 0x20) layerPixels(data + i + 4, size - i - 4, &bits);
  }
  return bits;
}

std::size_t mpeg4HeadersBeforeFirstVop(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint8_t kVopStart = 0xB6;
  constexpr std::uint8_t kFirstLayer = 0x20;
  constexpr std::uint8_t kLastLayer = 0x2F;
  bool layer = false;
  for (std::size_t i = nextStartCode(data, size, 0); i + 3 < size; i = nextStartCode(data, size, i + 3)) {
    const std::uint8_t code = data[i + 3];
    // The offset of the VOP's start code is also the length of everything before it.
    if (code == kVopStart) return layer ? i : 0;
    layer = layer || (code >= kFirstLayer && code <= kLastLayer);
  }
  return 0;
}
