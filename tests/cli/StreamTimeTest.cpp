// Times and positions at a stream's rate: exact at 25 and at 29.97 (30000/1001) frames a second.

#include "cli/StreamTime.h"

#include <gtest/gtest.h>

namespace {

// Checks how times and positions typed as text are read, which frames they stand for at a given
// rate, and how a position is shown as a time. A rate is a fraction, so position p lies at p x
// scale / rate seconds: frame 30 at 30000/1001 is at 1.001 s. The expected values sit on frame
// times or just beside them, where a rounding error would change the frame.
constexpr StreamRate k25{25, 1};
constexpr StreamRate kNtsc{30000, 1001};

TEST(StreamTimeTest, ALengthOfTimeIsReadToTheMicrosecond) {
  const struct {
    const char* text;
    // Digits past the sixth decimal are dropped, not rounded: 2.0000009s gives 2000000.
    std::int64_t microseconds;
  } cases[] = {
      {"1s", 1'000'000},  {"2s", 2'000'000},      {"0.5s", 500'000},          {"0.54s", 540'000},
      {"0.01s", 10'000},  {"1:00", 60'000'000},  {"0:00:01.001", 1'001'000}, {"2.0000009s", 2'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::int64_t> every = readDuration(QString::fromLatin1(c.text));
    ASSERT_TRUE(every.has_value());
    EXPECT_EQ(*every, c.microseconds);
  }
}

TEST(StreamTimeTest, ARangesEndsAreTheFirstFrameAtOrAfterAndTheLastAtOrBefore) {
  const struct {
    const char* text;
    StreamRate rate;
    // For a time between two frames, first is one more than last: 0:01:30.5 at 25 is 2262.5
    // frames, giving 2263 and 2262. A plain number is already a position, so both are equal.
    std::int64_t first;
    std::int64_t last;
  } cases[] = {
      {"1500", k25, 1500, 1500},     {"1:30", k25, 2250, 2250},  {"0:01:30.5", k25, 2263, 2262},
      {"0.04s", k25, 1, 1},          {"0.05s", k25, 2, 1},       {"0s", k25, 0, 0},
      {"1s", kNtsc, 30, 29},         // frame 30 is at 1.001 s
      {"1.001s", kNtsc, 30, 30},     {"0:00:00.033", kNtsc, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<StreamPoint> point = readStreamPoint(QString::fromLatin1(c.text));
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(firstPositionFrom(*point, c.rate), c.first);
    EXPECT_EQ(lastPositionUpTo(*point, c.rate), c.last);
  }
}

TEST(StreamTimeTest, ATimeShownReadsBackAsItsPosition) {
  for (const StreamRate rate : {k25, kNtsc, StreamRate{24000, 1001}, StreamRate{1000, 1}, StreamRate{7, 3},
                                StreamRate{48000, 1}}) {
    for (std::int64_t position : {0, 1, 2, 29, 30, 1799, 107892, 3'600'000}) {
      SCOPED_TRACE(std::to_string(rate.rate) + "/" + std::to_string(rate.scale) + " at " + std::to_string(position));
      const QString text = streamTimeText(position, rate);
      const std::optional<StreamPoint> point = readStreamPoint(text);
      ASSERT_TRUE(point.has_value()) << text.toStdString();
      // The text is rounded up, so it may lie a little after its frame: frame 2 at 30000/1001 is
      // at 0.0667 s and shows as .067. It must still read back as 2, not as 3.
      EXPECT_EQ(firstPositionFrom(*point, rate), position) << text.toStdString();
      EXPECT_EQ(lastPositionUpTo(*point, rate), position) << text.toStdString();
    }
  }
  // Rounded up: 0.0667 s, 3599.9964 s.
  EXPECT_EQ(streamTimeText(2, kNtsc), "00:00:00.067");
  EXPECT_EQ(streamTimeText(107892, kNtsc), "00:59:59.997");
  // Frames closer than a millisecond are told apart to the microsecond.
  EXPECT_EQ(streamTimeText(1, StreamRate{48000, 1}), "00:00:00.000021");
  EXPECT_EQ(streamTimeText(90000, k25), "01:00:00.000");
  // A rate left at its defaults gives no time, so the text is empty.
  EXPECT_EQ(streamTimeText(5, StreamRate{}), "");
}

TEST(StreamTimeTest, ThePositionAfterATimeIsTheFirstAtOrAfterIt) {
  const struct {
    std::int64_t position;
    // The length is multiplied before any rounding to a frame: 3600 times 1 s is 107892.1 frames,
    // so 107893, whereas adding 30 frames for each second would give 108000.
    std::int64_t times;
    std::int64_t microseconds;
    StreamRate rate;
    std::int64_t after;
  } cases[] = {
      {0, 1, 500'000, k25, 13},       // 0.5 s lies between frames 12 and 13
      {0, 2, 500'000, k25, 25},       // 1 s is frame 25 itself
      {0, 1, 1'000'000, kNtsc, 30},   // 29.97 frames: frame 30 at 1.001 s
      {0, 3600, 1'000'000, kNtsc, 107893},
      {10, 1, 1'000'000, kNtsc, 40},  // from frame 10's time, 0.3337 s
      {7, 0, 1'000'000, kNtsc, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(firstPositionAfter(c.position, c.times, c.microseconds, c.rate), c.after);
  }
  // A frame lasts 40000 microseconds at 25 a second, and a length equal to it is not shorter.
  EXPECT_TRUE(shorterThanAFrame(39'999, 0, k25));
  EXPECT_FALSE(shorterThanAFrame(40'000, 0, k25));
  EXPECT_EQ(positionMicroseconds(30, kNtsc), 1'001'000);
}

TEST(StreamTimeTest, PointsCompareExactlyAcrossPositionsAndTimes) {
  const auto at = [](const char* text) { return *readStreamPoint(QString::fromLatin1(text)); };
  EXPECT_TRUE(comesAfter(at("26"), at("1s"), k25));
  EXPECT_FALSE(comesAfter(at("25"), at("1s"), k25));
  EXPECT_TRUE(comesAfter(at("1.04s"), at("25"), k25));
  EXPECT_TRUE(comesAfter(at("30"), at("1s"), kNtsc));
  EXPECT_FALSE(comesAfter(at("1s"), at("1s"), kNtsc));
  // Both times lie between frames 1798 (59.993 s) and 1799 (60.027 s), so comparing them as
  // positions would not tell them apart.
  EXPECT_TRUE(comesAfter(at("1:00"), at("59.999s"), kNtsc));
}

TEST(StreamTimeTest, TextsThatAreNoPointOrNoLength) {
  for (const char* text : {"", "s", "-1", "1.5", "1:60", "1:60:00", "1:2:3:4", "1,5s", "1s ", " 1", "abc",
                           "12345678901", "99999999999999s", "1e3", "5\n", "90s\n", "1:30\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readStreamPoint(QString::fromLatin1(text)).has_value());
  }
  // 0.0000001s is refused like 0s, as no whole microsecond is left of it; 25 is a position, not a
  // length.
  for (const char* text : {"0s", "0:00", "0.0000001s", "25", "1.5"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readDuration(QString::fromLatin1(text)).has_value());
  }
}

}  // namespace
