// The MPEG-4 layer header reader against the encoder that wrote the header: the size it reads
// must be the size libavcodec encoded, at awkward sizes and with the header variants writers use.

#include "source/avi/AviMpeg4Vol.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace testsupport;

TEST(AviMpeg4Vol, ReadsTheSizeTheEncoderWrote) {
  struct Case {
    int width;
    int height;
    std::uint32_t fourcc;
    int bFrames;
  };
  // B-frames make the encoder write vol_control_parameters (low_delay 0).
  const Case cases[] = {{162, 96, makeFourCC('X', 'V', 'I', 'D'), 0}, {34, 18, makeFourCC('D', 'X', '5', '0'), 2},
                        {720, 578, makeFourCC('F', 'M', 'P', '4'), 2}};
  TempDir dir;
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    AviFixture fixture;
    fixture.codec = AV_CODEC_ID_MPEG4;
    fixture.pixelFormat = AV_PIX_FMT_YUV420P;
    fixture.width = row.width;
    fixture.height = row.height;
    fixture.frames = 3;
    fixture.fourcc = row.fourcc;
    fixture.maxBFrames = row.bFrames;
    const std::string path = dir.file("mpeg4.avi");
    writeAvi(fixture, path);
    const std::vector<std::uint8_t> bytes = readBytes(path);
    EXPECT_EQ(largestMpeg4LayerPixels(bytes.data(), bytes.size()), std::int64_t{row.width} * row.height);
  }
}

TEST(AviMpeg4Vol, CutShortOrNoHeaderGivesZero) {
  // A layer start code, then fields that end before the size.
  const std::vector<std::uint8_t> cut = {0x00, 0x00, 0x01, 0x20, 0x00, 0x86, 0xC4, 0x00};
  const std::vector<std::uint8_t> none = {0x00, 0x00, 0x01, 0xB6, 0x10, 0x60, 0x50};
  EXPECT_EQ(largestMpeg4LayerPixels(cut.data(), cut.size()), 0);
  EXPECT_EQ(largestMpeg4LayerPixels(none.data(), none.size()), 0);
  EXPECT_EQ(largestMpeg4LayerPixels(nullptr, 0), 0);
}

}  // namespace
