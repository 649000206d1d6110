/*
 * Decides from the compressed bytes alone whether a chunk can be left undecoded without harming
 * other pictures. It walks the start codes of H.264 and MPEG-4 data, and answers false for other
 * codecs and whenever the evidence is lacking.
 */
#include "avi/AviDisposable.h"

#include "avi/AviPictureTypes.h"
#include "avi/AviStartCodes.h"

namespace {

constexpr int kNonIdrSlice = 1;
constexpr int kIdrSlice = 5;
constexpr int kSequenceParameterSet = 7;
constexpr int kPictureParameterSet = 8;
constexpr std::uint8_t kVopStart = 0xB6;

bool disposableH264(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = nextStartCode(data, size, 0); at + 3 < size; at = nextStartCode(data, size, at + 3)) {
    const int header = data[at + 3];
    const int type = header & 0x1F;
    // Parameter sets and IDR slices carry state that later pictures need.
    if (type == kSequenceParameterSet || type == kPictureParameterSet || type == kIdrSlice) return false;
    // The first slice settles it. Bits 0x60 say whether other pictures refer to this one: header
    // 0x01 is disposable, 0x41 is not.
    if (type == kNonIdrSlice) return (header & 0x60) == 0;
  }
  return false;
}

bool disposableMpeg4(const std::uint8_t* data, std::size_t size) {
  // The chunk must begin with its VOP: a layer or group header in front is state the decoder keeps.
  const std::size_t first = nextStartCode(data, size, 0);
  if (first + 3 >= size || data[first + 3] != kVopStart) return false;
  int vops = 0;
  for (std::size_t at = first; at + 3 < size; at = nextStartCode(data, size, at + 3)) vops += data[at + 3] == kVopStart ? 1 : 0;
  // A packed chunk can hold a second picture behind the first, and dropping it would lose both.
  return vops == 1 && isBPicture(AV_CODEC_ID_MPEG4, data, size);
}

}  // namespace

bool isDisposablePicture(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return false;
  if (codec == AV_CODEC_ID_H264) return disposableH264(data, size);
  if (codec == AV_CODEC_ID_MPEG4) return disposableMpeg4(data, size);
  return false;
}
