/*
 * Compares the padding RowPadBytes returns with a table of widths and channel counts, then checks
 * that each padded row divides by four.
 */
#include "image/IJL.h"

#include <gtest/gtest.h>

namespace {

TEST(RowPadBytes, PadsEachRowToFourBytes) {
  struct Case {
    std::int32_t width;
    std::int32_t channels;
    std::int32_t pad;
  };
  const Case cases[] = {
      {1, 3, 1}, {2, 3, 2}, {3, 3, 3}, {4, 3, 0}, {5, 3, 1}, {1919, 3, 3}, {1920, 3, 0},
      {1, 4, 0}, {3, 4, 0}, {7, 4, 0}, {1, 2, 2}, {2, 2, 0}, {3, 2, 2}, {1, 1, 3},
      {2, 1, 2}, {0, 3, 0}, {0x7FFFFFFF, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " pixels of " << c.channels << " bytes");
    const std::int32_t pad = RowPadBytes(c.width, c.channels);
    EXPECT_EQ(pad, c.pad);
    // Widened first because 0x7FFFFFFF pixels of 3 bytes do not fit 32 bits.
    EXPECT_EQ((static_cast<std::int64_t>(c.width) * c.channels + pad) % 4, 0);
  }
}

}  // namespace
