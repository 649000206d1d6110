/*
 * Tells the type of a compressed MPEG-4 Visual or H.264 picture from the few bits behind its start
 * code, without decoding it. The public queries pick the reader for the codec and compare its
 * answer with that codec's own numbering, in which a B picture is 2 for MPEG-4 but 1 for H.264.
 * For other codecs they answer false or 0.
 */
#include "avi/AviPictureTypes.h"

#include <vector>

namespace {

// Reads Exp-Golomb codes from the start of an H.264 slice header (emulation bytes removed).
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) {
    // Sixteen bytes are enough for the two codes read from them: each takes at most 31 zeros, a
    // one and 31 more bits, so 126 of the 128 bits.
    for (std::size_t i = 0; i < size && bytes_.size() < 16; ++i) {
      if (i >= 2 && data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0) continue;
      bytes_.push_back(data[i]);
    }
  }
  // Unsigned Exp-Golomb value, or -1 when the bytes run out.
  long readUe() {
    // The count of leading zeros tells how many bits follow the first one: 00110 has two, so 1 is
    // extended by 10 to 6, and the value is 5.
    int zeros = 0;
    for (;;) {
      const int bit = readBit();
      if (bit < 0 || zeros > 31) return -1;
      if (bit == 1) break;
      ++zeros;
    }
    long value = 1;
    for (int i = 0; i < zeros; ++i) {
      const int bit = readBit();
      if (bit < 0) return -1;
      value = (value << 1) | bit;
    }
    return value - 1;
  }

 private:
  int readBit() {
    if (position_ >= bytes_.size() * 8) return -1;
    const int bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return bit;
  }
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// VOP coding type of the first VOP: 0 I, 1 P, 2 B, 3 S; -1 if there is none.
int mpeg4VopType(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 4 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) return data[i + 4] >> 6;
  }
  return -1;
}

// slice_type modulo 5 of the first slice: 0 P, 1 B, 2 I, 3 SP, 4 SI; -1 if there is none.
int h264SliceType(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    // Types 1 and 5 are slices of non-IDR and IDR pictures; parameter sets and other units before
    // them are passed over.
    const int nalType = data[i + 3] & 0x1F;
    if (nalType != 1 && nalType != 5) continue;
    BitReader reader(data + i + 4, size - i - 4);
    if (reader.readUe() < 0) return -1;  // first_mb_in_slice
    const long sliceType = reader.readUe();
    return sliceType < 0 ? -1 : static_cast<int>(sliceType % 5);
  }
  return -1;
}

}  // namespace

bool canSpotBPictures(AVCodecID codec) { return codec == AV_CODEC_ID_MPEG4 || codec == AV_CODEC_ID_H264; }

bool isBPicture(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec == AV_CODEC_ID_MPEG4) return mpeg4VopType(data, size) == 2;
  if (codec == AV_CODEC_ID_H264) return h264SliceType(data, size) == 1;
  return false;
}

bool hasPictureHeader(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec == AV_CODEC_ID_MPEG4) return mpeg4VopType(data, size) >= 0;
  if (codec == AV_CODEC_ID_H264) return h264SliceType(data, size) >= 0;
  return false;
}

int packedBPictures(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec != AV_CODEC_ID_MPEG4) return 0;
  int bVops = 0;
  bool first = true;
  for (std::size_t i = 0; i + 4 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB6) continue;
    // The first VOP is the packet's own picture and is not counted, even if it is a B: P then B
    // gives 1, a lone B gives 0.
    if (!first && (data[i + 4] >> 6) == 2) ++bVops;
    first = false;
  }
  return bVops;
}

bool isIntraPicture(AVCodecID codec, const std::uint8_t* data, std::size_t size) {
  if (codec == AV_CODEC_ID_MPEG4) return mpeg4VopType(data, size) == 0;
  if (codec == AV_CODEC_ID_H264) return h264SliceType(data, size) == 2;
  return false;
}
