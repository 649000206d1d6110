// The expected number of images, as the window shows it.

#include "app/TotalText.h"

#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pins down the text totalText builds from a length and an interval, and the digits
// wholeNumberText gives for a whole number held in a double.
struct TotalCase {
  int nLength;
  double v;
  const char* text;
};

TEST(TotalTextTest, IsFloorOfLengthOverIntervalPlusOne) {
  // 100 over 3 is 33.33, floored to 33, plus one for position 0 gives 34. The last row's count is
  // one more than a 32-bit int can hold.
  const TotalCase cases[] = {
      {100, 1, "Total: 101"},  {100, 3, "Total: 34"},   {100, 10, "Total: 11"},  {100, 100, "Total: 2"},
      {100, 2.5, "Total: 41"}, {120, 120, "Total: 2"},  {250, 1, "Total: 251"},  {250, 10, "Total: 26"},
      {250, 3, "Total: 84"},   {250, 2.5, "Total: 101"}, {0, 1, "Total: 1"},     {100, 0.5, "Total: 201"},
      {100, 1000, "Total: 1"}, {2147483647, 1, "Total: 2147483648"},
  };
  for (const TotalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nLength << " / " << c.v);
    EXPECT_EQ(totalText(c.nLength, c.v), QString::fromLatin1(c.text));
  }
}

TEST(TotalTextTest, AnUnusableIntervalCountsNothing) {
  // 1e-320 is above zero, yet 100 divided by it overflows to infinity, so a check for positive
  // values alone would let it through.
  const double unusable[] = {0.0, -1.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 1e-320};
  for (double v : unusable) {
    SCOPED_TRACE(v);
    const QString text = totalText(100, v);
    EXPECT_EQ(text, QStringLiteral("Total: 0"));
  }
}

TEST(TotalTextTest, WholeNumbersArePlainDigits) {
  EXPECT_EQ(wholeNumberText(0), QStringLiteral("0"));
  // Common floating-point formatting would print this one as "-0".
  EXPECT_EQ(wholeNumberText(-0.0), QStringLiteral("0"));
  EXPECT_EQ(wholeNumberText(1234567), QStringLiteral("1234567"));
  EXPECT_EQ(wholeNumberText(-42), QStringLiteral("-42"));
}

}  // namespace
