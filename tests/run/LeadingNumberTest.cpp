// Reading the number a text begins with, whatever the locale.

#include "run/LeadingNumber.h"

#include <QLocale>

#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NumberCase {
  const char* text;
  double value;
};

TEST(LeadingNumberTest, ReadsTheNumberATextBeginsWith) {
  // Spaces, tabs and line feeds are skipped even inside a number, so "1 2 3" gives 123, while a
  // carriage return ends it: "1\r2" gives 1. An exponent without digits is dropped, as in "7e+",
  // and a second sign or a missing digit gives 0.
  const NumberCase cases[] = {
      {"0", 0.0},           {"7", 7.0},           {"42", 42.0},         {"-5", -5.0},
      {"+5", 5.0},          {"2.5", 2.5},         {".5", 0.5},          {"5.", 5.0},
      {"-.25", -0.25},      {"1e2", 100.0},       {"1E2", 100.0},       {"1e+2", 100.0},
      {"25e-1", 2.5},       {"7abc", 7.0},        {"7e", 7.0},          {"7e+", 7.0},
      {"7ex", 7.0},         {"1.5.3", 1.5},       {"2,5", 2.0},         {"12-3", 12.0},
      {"--5", 0.0},         {"+-5", 0.0},         {"", 0.0},            {"abc", 0.0},
      {".", 0.0},           {"-", 0.0},           {"e5", 0.0},          {"x7", 0.0},
      {"  4", 4.0},         {"\t\n4", 4.0},       {"1 2 3", 123.0},     {"- 5", -5.0},
      {"1 . 5", 1.5},       {"1 e 2", 100.0},     {"1e - 2", 0.01},     {"4\t2", 42.0},
      {"\r4", 0.0},         {"1\r2", 1.0},        {"0x1A", 0.0},        {"007", 7.0},
      {"1D2", 1.0},         {"\xd9\xa3", 0.0},    {"3\xc2\xa0" "4", 3.0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
    // Two rows hold characters outside ASCII, so the text must be decoded as UTF-8. Those
    // characters count neither as digits nor as blanks to skip.
    EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.value);
  }
}

// The limit applies to the whole value, not to the exponent alone: 1000e306 is 1e309, beyond the
// largest double. A zero mantissa stays 0 however large the exponent.
TEST(LeadingNumberTest, OutOfRangeMagnitudesGiveInfinityOrZero) {
  EXPECT_EQ(LeadingNumber("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LeadingNumber("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(LeadingNumber("1e-999"), 0.0);
  EXPECT_EQ(LeadingNumber("0.001e-999"), 0.0);
  EXPECT_EQ(LeadingNumber("1000e306"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LeadingNumber("0e99999"), 0.0);
}

TEST(LeadingNumberTest, IgnoresTheLocale) {
  // Holds the default locale found at the start. The checks in the loop do not return early, so it
  // is put back below and other tests are not affected.
  const QLocale before;
  for (const char* name : {"es_ES", "de_DE", "fr_FR", "C"}) {
    SCOPED_TRACE(name);
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    EXPECT_DOUBLE_EQ(LeadingNumber("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("2,5"), 2.0);
  }
  QLocale::setDefault(before);
}

TEST(RoundHalfToEvenTest, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, double> cases[] = {
      {0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0},  {3.5, 4.0},   {6.5, 6.0},   {7.5, 8.0},   {0.7, 1.0},
      {1.4, 1.0}, {9.6, 10.0}, {-0.5, 0.0}, {-1.5, -2.0}, {-2.5, -2.0}, {10.0, 10.0}, {0.49999, 0.0},
  };
  for (const auto& [value, rounded] : cases) {
    SCOPED_TRACE(value);
    // Negative and positive zero compare equal, so the row for -0.5 does not settle the sign of
    // its result.
    EXPECT_EQ(roundHalfToEven(value), rounded);
  }
}

}  // namespace
