#include "source/avi/AviPictureTypes.h"

#include <vector>

#include "source/avi/AviBitReader.h"
#include "source/avi/AviStartCodes.h"

namespace {

// MPEG-1/2 picture_coding_type values.
constexpr int kMpegIntra = 1;
constexpr int kMpegB = 3;
// MPEG-1's DC-only pictures: intra coded, and no picture refers to them.
constexpr int kMpegDcIntra = 4;
constexpr std::uint8_t kMpegPictureStart = 0x00;
// HEVC NAL unit types: leading pictures (RADL_N to RASL_R), random access pictures (BLA to CRA),
// and the first type that codes no picture.
constexpr int kHevcFirstLeading = 6;
constexpr int kHevcLastLeading = 9;
constexpr int kHevcFirstRandomAccess = 16;
constexpr int kHevcLastRandomAccess = 21;
constexpr int kHevcFirstNonPicture = 32;

// The start of an H.264 slice header, enough for its first fields, with the emulation prevention
// bytes (the 3 of 00 00 03) taken out.
std::vector<std::uint8_t> sliceHeaderStart(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kBytes = 16;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < size && bytes.size() < kBytes; ++i) {
    if (i >= 2 && data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0) continue;
    bytes.push_back(data[i]);
  }
  return bytes;
}

// VOP coding type of the first VOP: 0 I, 1 P, 2 B, 3 S; -1 if there is none.
int mpeg4VopType(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = nextStartCode(data, size, 0); i + 4 < size; i = nextStartCode(data, size, i + 3)) {
    if (data[i + 3] == 0xB6) return data[i + 4] >> 6;
  }
  return -1;
}

// slice_type modulo 5 of the first slice: 0 P, 1 B, 2 I, 3 SP, 4 SI; -1 if there is none.
int h264SliceType(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = nextStartCode(data, size, 0); i + 3 < size; i = nextStartCode(data, size, i + 3)) {
    const int nalType = data[i + 3] & 0x1F;
    if (nalType != 1 && nalType != 5) continue;
    const std::vector<std::uint8_t> header = sliceHeaderStart(data + i + 4, size - i - 4);
    AviBitReader reader(header.data(), header.size());
    reader.takeExpGolomb();  // first_mb_in_slice
    const std::uint32_t sliceType = reader.takeExpGolomb();
    return reader.ok() ? static_cast<int>(sliceType % 5) : -1;
  }
  return -1;
}

// picture_coding_type of the first MPEG-1/2 picture header: 10 bits of temporal reference, then
// 3 bits of type (1 I, 2 P, 3 B, 4 D); -1 if there is none.
int mpegPictureType(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = nextStartCode(data, size, 0); i + 5 < size; i = nextStartCode(data, size, i + 3)) {
    if (data[i + 3] == kMpegPictureStart) return (data[i + 5] >> 3) & 7;
  }
  return -1;
}

// nal_unit_type of the first HEVC NAL unit that codes a picture; -1 if there is none.
int hevcPictureNalType(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = nextStartCode(data, size, 0); i + 4 < size; i = nextStartCode(data, size, i + 3)) {
    const int nalType = (data[i + 3] >> 1) & 0x3F;
    if (nalType < kHevcFirstNonPicture) return nalType;
  }
  return -1;
}

bool mpegVideo(AVCodecID codec) { return codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO; }

}  // namespace

bool canSpotBPictures(AVCodecID codec) {
  return codec == AV_CODEC_ID_MPEG4 || codec == AV_CODEC_ID_H264 || mpegVideo(codec) || codec == AV_CODEC_ID_HEVC;
}

bool isBPicture(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec == AV_CODEC_ID_MPEG4) return mpeg4VopType(data, size) == 2;
  if (codec == AV_CODEC_ID_H264) return h264SliceType(data, size) == 1;
  if (mpegVideo(codec)) return mpegPictureType(data, size) == kMpegB;
  return false;
}

bool mayLeadKeyframe(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec != AV_CODEC_ID_HEVC) return isBPicture(codec, data, size);
  const int nalType = hevcPictureNalType(data, size);
  return nalType >= kHevcFirstLeading && nalType <= kHevcLastLeading;
}

bool hasPictureHeader(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec == AV_CODEC_ID_MPEG4) return mpeg4VopType(data, size) >= 0;
  if (codec == AV_CODEC_ID_H264) return h264SliceType(data, size) >= 0;
  if (mpegVideo(codec)) return mpegPictureType(data, size) > 0;
  if (codec == AV_CODEC_ID_HEVC) return hevcPictureNalType(data, size) >= 0;
  return false;
}

int packedBPictures(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec != AV_CODEC_ID_MPEG4) return 0;
  int bVops = 0;
  bool first = true;
  for (std::size_t i = nextStartCode(data, size, 0); i + 4 < size; i = nextStartCode(data, size, i + 3)) {
    if (data[i + 3] != 0xB6) continue;
    if (!first && (data[i + 4] >> 6) == 2) ++bVops;
    first = false;
  }
  return bVops;
}

bool isIntraPicture(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec == AV_CODEC_ID_MPEG4) return mpeg4VopType(data, size) == 0;
  if (codec == AV_CODEC_ID_H264) return h264SliceType(data, size) == 2;
  if (mpegVideo(codec)) {
    const int type = mpegPictureType(data, size);
    return type == kMpegIntra || type == kMpegDcIntra;
  }
  if (codec == AV_CODEC_ID_HEVC) {
    const int nalType = hevcPictureNalType(data, size);
    return nalType >= kHevcFirstRandomAccess && nalType <= kHevcLastRandomAccess;
  }
  return false;
}
