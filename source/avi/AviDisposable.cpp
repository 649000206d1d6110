/*
 * Decides from a packet's start codes and picture types whether decoding can go on without it. The
 * entry function picks a scanner by codec, and each scanner walks from one start code to the next,
 * judging the byte behind the three-byte prefix. Doubt gives false: a packet that ends too early
 * gets the same answer as one whose picture is needed.
 */
#include "source/avi/AviDisposable.h"

#include "source/avi/AviPictureTypes.h"
#include "source/avi/AviStartCodes.h"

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
    if (type == kSequenceParameterSet || type == kPictureParameterSet || type == kIdrSlice) return false;
    // The first slice settles it: the bits under 0x60 are nal_ref_idc, so header 0x01 gives true
    // and 0x41, with 0x40 set, gives false.
    if (type == kNonIdrSlice) return (header & 0x60) == 0;
  }
  return false;
}

bool disposableMpeg4(const std::uint8_t* data, std::size_t size) {
  // The chunk must begin with its VOP: a layer or group header in front is state the decoder keeps.
  const std::size_t first = nextStartCode(data, size, 0);
  if (first + 3 >= size || data[first + 3] != kVopStart) return false;
  int vops = 0;
  for (std::size_t at = first; at + 3 < size; at = nextStartCode(data, size, at + 3)) {
    vops += data[at + 3] == kVopStart ? 1 : 0;
  }
  // Skipping drops the whole chunk, so a second VOP packed behind the first rules it out.
  return vops == 1 && isBPicture(AV_CODEC_ID_MPEG4, data, size);
}

// Every picture of the chunk a B-picture, the first start code a picture's, and no sequence or
// group header anywhere (state the decoder keeps).
bool disposableMpegVideo(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint8_t kPicture = 0x00;
  constexpr std::uint8_t kSequence = 0xB3;
  constexpr std::uint8_t kSequenceEnd = 0xB7;
  constexpr std::uint8_t kGroup = 0xB8;
  const std::size_t first = nextStartCode(data, size, 0);
  if (first + 5 >= size || data[first + 3] != kPicture) return false;
  for (std::size_t at = first; at + 3 < size; at = nextStartCode(data, size, at + 3)) {
    const std::uint8_t code = data[at + 3];
    if (code == kSequence || code == kSequenceEnd || code == kGroup) return false;
    // The coding type lies in the second byte after the start code, hence at + 5; passing data +
    // at has each picture judged by its own header.
    if (code == kPicture && (at + 5 >= size || !isBPicture(AV_CODEC_ID_MPEG2VIDEO, data + at, size - at))) return false;
  }
  return true;
}

}  // namespace

bool isDisposablePicture(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return false;
  if (codec == AV_CODEC_ID_H264) return disposableH264(data, size);
  if (codec == AV_CODEC_ID_MPEG4) return disposableMpeg4(data, size);
  if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO) return disposableMpegVideo(data, size);
  return false;
}
