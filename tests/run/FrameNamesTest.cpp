// The fixed values of a run: the format asked of the decoder and the names of the files.

#include "run/FrameNames.h"
#include "run/WantedFormat.h"
#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Eleven pixels take 33 bytes, padded to 36, so two rows make 72. The frame from (5, 7) to (16, 9)
// gives the same, as sizes are differences of edges. An empty frame still gets a format, with zero
// sizes.
TEST(RunPlanTest, WantedFormatIsTwentyFourBitRowsPaddedToFourBytes) {
  const struct {
    RECT frame;
    std::int32_t width, height, sizeImage;
  } cases[] = {
      {{0, 0, 10, 2}, 10, 2, 64},
      {{0, 0, 11, 2}, 11, 2, 72},
      {{5, 7, 16, 9}, 11, 2, 72},
      {{0, 0, 1, 1}, 1, 1, 4},
      {{0, 0, 1366, 768}, 1366, 768, 4100 * 768},
      {{0, 0, 0, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const std::optional<BITMAPINFOHEADER> format = wantedFormatFor(c.frame);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->biSize, 40);
    EXPECT_EQ(format->biWidth, c.width);
    EXPECT_EQ(format->biHeight, c.height);
    EXPECT_EQ(format->biPlanes, 1);
    EXPECT_EQ(format->biBitCount, 24);
    EXPECT_EQ(format->biCompression, BI_RGB);
    EXPECT_EQ(format->biSizeImage, c.sizeImage);
    // Joined by OR, the four fields give zero only if each of them is zero.
    EXPECT_EQ(format->biXPelsPerMeter | format->biYPelsPerMeter | format->biClrUsed | format->biClrImportant, 0);
  }
}

// In the second case both sides are small, but rows of 150000 bytes times 50000 make 7.5 billion.
// From kMin to kMax is 2^32 - 1, which would wrap to -1 in 32 bits.
TEST(RunPlanTest, AFrameWhoseSizesLeaveThirtyTwoBitsGetsNoFormat) {
  const RECT cases[] = {
      {0, 0, kMax, 1},          // row size above 2^31
      {0, 0, 50000, 50000},     // image size above 2^31
      {kMin, 0, kMax, 1},       // width itself wraps
      {0, kMin, 1, kMax},       // height itself wraps
      {kMin, kMin, kMax, kMax}, // both wrap: row size times height would leave 64 bits
  };
  for (const RECT& frame : cases) {
    SCOPED_TRACE(frame.right);
    EXPECT_FALSE(wantedFormatFor(frame).has_value());
  }
}

// The number in a .jpg name is padded to the digits of the third argument: three for 250 and for
// 100, one for 0. A longer position such as 1234 is kept whole. Names ending in .bmp are not
// padded, and the folder "/" gets no second slash.
TEST(RunPlanTest, FileNamesJoinFolderBaseNameAndPosition) {
  const FrameNames names("/out", "clip", 250);
  EXPECT_EQ(names.bmp(0), "/out/clip0.bmp");
  EXPECT_EQ(names.bmp(240), "/out/clip240.bmp");
  EXPECT_EQ(names.jpg(0), "/out/clip000.jpg");
  EXPECT_EQ(names.jpg(10), "/out/clip010.jpg");
  EXPECT_EQ(names.jpg(1234), "/out/clip1234.jpg");
  EXPECT_EQ(FrameNames("/", "", 100).bmp(7), "/7.bmp");
  EXPECT_EQ(FrameNames("/", "", 100).jpg(7), "/007.jpg");
  EXPECT_EQ(FrameNames("/out", "x", 0).jpg(5), "/out/x5.jpg");
  EXPECT_EQ(FrameNames("/out", "x", kMax).bmp(kMax), "/out/x2147483647.bmp");
}

}  // namespace
