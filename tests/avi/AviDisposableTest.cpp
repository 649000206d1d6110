// Which packets hold a picture nothing refers to, read from hand-built H.264, MPEG-4 Visual and
// MPEG-1/2 headers: only those may be left out on the way to a requested position.

#include "source/avi/AviDisposable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An Annex B NAL unit: start code, header byte, a few payload bytes.
Bytes nal(int refIdc, int type) {
  return {0, 0, 0, 1, static_cast<std::uint8_t>((refIdc << 5) | type), 0x88, 0x84, 0x21};
}

// An MPEG-4 Visual start code with the byte after it (for a VOP, its coding type in the top bits).
Bytes startCode(std::uint8_t code, std::uint8_t next) { return {0, 0, 1, code, next, 0x5A, 0x3C}; }

// An MPEG-1/2 picture header of `type` (1 I, 2 P, 3 B) and a slice after it.
Bytes mpegPicture(int type) {
  return {0, 0, 1, 0x00, 0x02, static_cast<std::uint8_t>(type << 3), 0xFF, 0xF8, 0, 0, 1, 0x01, 0x12, 0x34};
}

constexpr std::uint8_t kVop = 0xB6;
constexpr std::uint8_t kLayer = 0x20;
constexpr std::uint8_t kBType = 0x80;
constexpr std::uint8_t kPType = 0x40;

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct PacketCase {
  const char* name;
  AVCodecID codec;
  Bytes packet;
  bool disposable;
};

void PrintTo(const PacketCase& row, std::ostream* out) { *out << row.name; }

std::vector<PacketCase> packetCases() {
  return {
      {"H264NonReferenceSlice", AV_CODEC_ID_H264, nal(0, 1), true},
      {"H264NonReferenceSliceAfterDelimiterAndSei", AV_CODEC_ID_H264, join({nal(0, 9), nal(0, 6), nal(0, 1)}), true},
      {"H264ReferenceSlice", AV_CODEC_ID_H264, nal(2, 1), false},
      {"H264IdrSlice", AV_CODEC_ID_H264, nal(3, 5), false},
      {"H264ParameterSetsBeforeANonReferenceSlice", AV_CODEC_ID_H264, join({nal(3, 7), nal(3, 8), nal(0, 1)}), false},
      {"H264NoSlice", AV_CODEC_ID_H264, nal(0, 6), false},
      {"H264LengthPrefixedIsNotRead", AV_CODEC_ID_H264, {0, 0, 0, 4, 0x01, 0x88, 0x84, 0x21}, false},
      {"Mpeg4BVop", AV_CODEC_ID_MPEG4, startCode(kVop, kBType), true},
      {"Mpeg4PVop", AV_CODEC_ID_MPEG4, startCode(kVop, kPType), false},
      {"Mpeg4BVopAfterALayerHeader", AV_CODEC_ID_MPEG4, join({startCode(kLayer, 0), startCode(kVop, kBType)}), false},
      {"Mpeg4PackedPAndB", AV_CODEC_ID_MPEG4, join({startCode(kVop, kPType), startCode(kVop, kBType)}), false},
      {"Mpeg4TwoBVops", AV_CODEC_ID_MPEG4, join({startCode(kVop, kBType), startCode(kVop, kBType)}), false},
      {"Mpeg4CutShort", AV_CODEC_ID_MPEG4, {0, 0, 1, kVop}, false},
      {"Mpeg2BPicture", AV_CODEC_ID_MPEG2VIDEO, mpegPicture(3), true},
      {"Mpeg1BPicture", AV_CODEC_ID_MPEG1VIDEO, mpegPicture(3), true},
      {"Mpeg2BFieldPair", AV_CODEC_ID_MPEG2VIDEO, join({mpegPicture(3), mpegPicture(3)}), true},
      {"Mpeg2PPicture", AV_CODEC_ID_MPEG2VIDEO, mpegPicture(2), false},
      {"Mpeg2IPicture", AV_CODEC_ID_MPEG2VIDEO, mpegPicture(1), false},
      {"Mpeg2BThenPField", AV_CODEC_ID_MPEG2VIDEO, join({mpegPicture(3), mpegPicture(2)}), false},
      {"Mpeg2BPictureAfterAGroupHeader", AV_CODEC_ID_MPEG2VIDEO, join({startCode(0xB8, 0), mpegPicture(3)}), false},
      {"Mpeg2BPictureBeforeASequenceHeader", AV_CODEC_ID_MPEG2VIDEO, join({mpegPicture(3), startCode(0xB3, 0)}), false},
      {"Mpeg2PictureCutShort", AV_CODEC_ID_MPEG2VIDEO, {0, 0, 1, 0x00, 0x02}, false},
      {"OtherCodec", AV_CODEC_ID_MJPEG, nal(0, 1), false},
      {"Empty", AV_CODEC_ID_H264, {}, false},
  };
}

class AviDisposable : public ::testing::TestWithParam<PacketCase> {};

TEST_P(AviDisposable, TellsPicturesNothingRefersTo) {
  const PacketCase& row = GetParam();
  EXPECT_EQ(isDisposablePicture(row.codec, row.packet.data(), row.packet.size()), row.disposable);
}

INSTANTIATE_TEST_SUITE_P(Packets, AviDisposable, ::testing::ValuesIn(packetCases()),
                         [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

}  // namespace
