// The size of a run's stills: the stored size unless a size or the displayed proportions are asked
// for; the other side from the displayed proportions; both sides: fit inside; never larger than the
// displayed picture unless enlarging is asked for.

#include "run/StillShape.h"
#include "run/WantedFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(StillShapeTest, EachShapeGivesItsSize) {
  const auto shape = [](std::optional<std::int32_t> width, std::optional<std::int32_t> height, bool displayed = false,
                        bool enlarge = false) {
    StillShape s;
    s.width = width;
    s.height = height;
    s.displayed = displayed;
    s.enlarge = enlarge;
    return s;
  };
  const struct {
    const char* name;
    std::int32_t width, height, num, den;
    StillShape shape;
    std::int32_t wantWidth, wantHeight;
  } cases[] = {
      {"nothing asked", 720, 576, 64, 45, shape({}, {}), 720, 576},
      {"displayed proportions, 16:9 PAL", 720, 576, 64, 45, shape({}, {}, true), 1024, 576},
      {"displayed proportions, 4:3 NTSC", 720, 480, 8, 9, shape({}, {}, true), 640, 480},
      {"displayed proportions of square pixels", 177, 99, 1, 1, shape({}, {}, true), 177, 99},
      {"unknown pixel shape is square", 177, 99, 0, 1, shape({}, {}, true), 177, 99},
      {"a width, 16:9 PAL", 720, 576, 64, 45, shape(320, {}), 320, 180},
      {"a height of 1080p", 1920, 1080, 1, 1, shape({}, 341), 606, 341},
      {"a width of 1080p", 1920, 1080, 1, 1, shape(320, {}), 320, 180},
      {"both, the width binds", 1920, 1080, 1, 1, shape(320, 320), 320, 180},
      {"both, the height binds", 1920, 1080, 1, 1, shape(1000, 100), 178, 100},
      {"larger than the picture: kept", 177, 99, 1, 1, shape(320, {}), 177, 99},
      {"larger, anamorphic: the displayed size", 720, 576, 64, 45, shape(2000, {}), 1024, 576},
      {"larger, enlarging asked", 177, 99, 1, 1, shape(320, {}, false, true), 320, 179},
      {"a side never below one pixel", 4000, 10, 1, 1, shape(16, {}), 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<StillSize> size = stillSizeFor(c.width, c.height, c.num, c.den, c.shape);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.wantWidth);
    EXPECT_EQ(size->height, c.wantHeight);
  }
  EXPECT_FALSE(stillSizeFor(0, 99, 1, 1, shape(320, {})).has_value());
}

TEST(StillShapeTest, TheWantedFormatHasTheStillsSize) {
  StillShape shape;
  shape.width = 320;
  const std::optional<BITMAPINFOHEADER> format = wantedStillFormat(RECT{0, 0, 720, 576}, 64, 45, shape);
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->biWidth, 320);
  EXPECT_EQ(format->biHeight, 180);
  EXPECT_EQ(format->biSizeImage, 960 * 180);
  // An empty rectangle is left for the decoder to refuse, as without a shape.
  const std::optional<BITMAPINFOHEADER> empty = wantedStillFormat(RECT{0, 0, 0, 0}, 1, 1, shape);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->biWidth, 0);
}

}  // namespace
