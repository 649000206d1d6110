// --cada through the built command: over minutes of a stream at 25, 29.97 and 23.976 frames a
// second, each pick is the first frame at or after the time asked, counted from the run's first
// frame without drift; a listed time given back as a range finds its own frame.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using TimePicksTest = CommandFolderTest;

struct Rate {
  const char* name;
  std::uint32_t rate;
  std::uint32_t scale;
};

constexpr Rate kRates[] = {{"25", 25, 1}, {"29.97", 30000, 1001}, {"23.976", 24000, 1001}};

testsupport::HandBuiltAvi clipAt(int frames, const Rate& rate) {
  testsupport::HandBuiltAvi clip = clipOf(frames, 0, 3, 2);
  clip.rate = rate.rate;
  clip.scale = rate.scale;
  return clip;
}

// The picks walked frame by frame: frame p is at p × scale / rate s; the k-th asked time is the
// first frame's time + k × every. Both in units of 1 / (rate × 10^6) s.
std::vector<int> picksWalked(int first, int last, std::int64_t everyMicroseconds, const Rate& rate) {
  using Wide = __int128;
  const auto timeOf = [&](int p) { return Wide{p} * rate.scale * 1'000'000; };
  std::vector<int> picks;
  Wide asked = timeOf(first);
  for (int p = first; p <= last; ++p) {
    if (timeOf(p) < asked) continue;
    picks.push_back(p);
    while (asked <= timeOf(p)) asked += Wide{everyMicroseconds} * rate.rate;
  }
  return picks;
}

// The positions of a list on standard output, in order.
std::vector<int> listedPositions(const std::string& list) {
  std::vector<int> positions;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    const QStringList fields = QString::fromStdString(line).split('\t');
    if (fields.size() >= 2) positions.push_back(fields[1].toInt());
  }
  return positions;
}

TEST_F(TimePicksTest, EachPickIsTheFirstFrameAtOrAfterItsTimeWithoutDrift) {
  constexpr int kMinutes = 4;
  const struct {
    const char* every;
    std::int64_t microseconds;
  } intervals[] = {{"0.5s", 500'000}, {"1s", 1'000'000}, {"2.5s", 2'500'000}};
  for (const Rate& rate : kRates) {
    const int frames = int(std::int64_t{kMinutes} * 60 * rate.rate / rate.scale);
    const QString file = QStringLiteral("clip%1.avi").arg(rate.rate);
    writeClip(here() + "/" + file, clipAt(frames, rate));
    for (const auto& interval : intervals) {
      // From position 0, and from a frame whose time is no whole number of milliseconds.
      for (int from : {0, 7}) {
        SCOPED_TRACE(std::string(rate.name) + " fps, --cada " + interval.every + " from " + std::to_string(from));
        QDir(out()).removeRecursively();
        QDir(here()).mkdir("out");
        const CommandResult result = runCommand(
            {"-d", "out", "--lista", "-", "--desde", QString::number(from), "--cada", interval.every, file}, here());
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<int> expected = picksWalked(from, frames - 1, interval.microseconds, rate);
        EXPECT_EQ(listedPositions(result.out), expected);
        EXPECT_EQ(filesIn(out()).size(), expected.size());
        // No drift: as many stills as the times asked within the stream, whatever the rate.
        if (from == 0) {
          EXPECT_EQ(expected.size(), std::size_t(kMinutes * 60'000'000 / interval.microseconds));
        }
      }
    }
  }
}

TEST_F(TimePicksTest, AnIntervalShorterThanAFrameSaysSoAndWritesEveryFrame) {
  writeClip(here() + "/clip.avi", clipAt(10, kRates[0]));
  const CommandResult result = runCommand({"-d", "out", "--cada", "0.01s", "clip.avi"}, here());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "clip.avi: --cada 0.01 s es más corto que un frame (0.04 s): se escribe cada frame\n");
  EXPECT_EQ(filesIn(out()), namesOf("clip", positionsFrom(0, 9), ".bmp"));
}

TEST_F(TimePicksTest, ShortRunsByTime) {
  writeClip(here() + "/clip.avi", clipAt(100, kRates[0]));
  const struct {
    const char* what;
    QStringList arguments;
    std::vector<int> positions;
  } cases[] = {
      {"0.5 s at 25: 0, 12.5, 25, ... rounded up", {"--cada", "0.5s", "--hasta", "2s", "clip.avi"},
       {0, 13, 25, 38, 50}},
      {"longer than the file", {"--cada", "1:00", "clip.avi"}, {0}},
      {"with a range by time", {"--cada", "1s", "--desde", "1s", "--hasta", "3s", "clip.avi"}, {25, 50, 75}},
      {"from a frame between the asked times", {"--cada", "1s", "--desde", "0.5s", "clip.avi"}, {13, 38, 63, 88}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const CommandResult result = runCommand(QStringList{"-d", "out"} + c.arguments, here());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(filesIn(out()), namesOf("clip", c.positions, ".bmp"));
  }
}

TEST_F(TimePicksTest, AListedTimeGivenBackAsARangeFindsItsOwnFrame) {
  for (const Rate& rate : kRates) {
    SCOPED_TRACE(rate.name);
    const QString file = QStringLiteral("clip%1.avi").arg(rate.rate);
    writeClip(here() + "/" + file, clipAt(400, rate));
    const CommandResult listed = runCommand({"-d", "out", "-s", "97", "--lista", "-", file}, here());
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
      const QStringList fields = QString::fromStdString(line).split('\t');
      ASSERT_GE(fields.size(), 3);
      QDir(out()).removeRecursively();
      QDir(here()).mkdir("out");
      const CommandResult back =
          runCommand({"-d", "out", "--desde", fields[2], "--hasta", fields[2], "--lista", "-", file}, here());
      ASSERT_EQ(back.status, 0) << fields[2].toStdString() << ": " << back.err;
      EXPECT_EQ(listedPositions(back.out), std::vector<int>{fields[1].toInt()}) << fields[2].toStdString();
      ++checked;
    }
    EXPECT_EQ(checked, 5);
  }
}

}  // namespace
