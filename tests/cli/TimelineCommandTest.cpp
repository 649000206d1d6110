// Times and opens of a whole command: the dry run lists a variable-rate file's own times as the run
// does, frames a tick apart are listed so that each time gives its frame back, and a run over many
// files opens each file once.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using namespace testsupport;

using TimelineCommandTest = CommandFolderTest;

// Each line of `list` as its position and time fields.
std::vector<std::pair<int, std::string>> positionsAndTimes(const std::string& list) {
  std::vector<std::pair<int, std::string>> lines;
  for (const QString& line : QString::fromStdString(list).split('\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split('\t');
    lines.emplace_back(fields.value(1).toInt(), fields.value(2).toStdString());
  }
  return lines;
}

// `seconds` as the list writes it, rounded up to the millisecond (or to the microsecond when `fine`).
std::string listTime(double seconds, bool fine) {
  const long long perSecond = fine ? 1'000'000 : 1000;
  const auto units = static_cast<long long>(std::ceil(seconds * static_cast<double>(perSecond) - 1e-3));
  char text[40];
  std::snprintf(text, sizeof text, fine ? "%02lld:%02lld:%02lld.%06lld" : "%02lld:%02lld:%02lld.%03lld",
                units / perSecond / 3600, units / perSecond / 60 % 60, units / perSecond % 60, units % perSecond);
  return text;
}

// A run and a dry run of a variable-rate file (each fourth frame of 25 a second dropped) list the
// same positions at the file's own times, as ffprobe reads them, all within the range asked.
TEST_F(TimelineCommandTest, TheDryRunListsAVariableRateFilesOwnTimesAsTheRunDoes) {
  const std::string path = (here() + "/vfr.mkv").toStdString();
  ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 50 -pix_fmt yuv420p "
                                 "-vf \"select='not(eq(mod(n\\,4)\\,1))'\" -fps_mode vfr -c:v libx264",
                                 path));
  std::vector<double> times;
  ASSERT_NO_THROW(times = ffprobeFrameTimes(path));
  ASSERT_GT(times.size(), 30u);
  std::vector<std::pair<int, std::string>> expected;
  for (std::size_t k = 0; k < times.size(); ++k) {
    const double t = times[k] - times[0];
    if (t >= 0.5 - 1e-9 && t <= 1.5 + 1e-9) expected.emplace_back(static_cast<int>(k), listTime(t, false));
  }
  // At the stated rate the times would be position / 25: the fixture tells the two apart.
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(expected.front().second, listTime(expected.front().first / 25.0, false));
  const CommandResult dry = runCommand({"--sin-escribir", "--desde", "0.5s", "--hasta", "1.5s", "vfr.mkv"}, here());
  ASSERT_EQ(dry.status, 0) << dry.err;
  const CommandResult real =
      runCommand({"-q", "-d", "out", "--lista", "-", "--desde", "0.5s", "--hasta", "1.5s", "vfr.mkv"}, here());
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(positionsAndTimes(dry.out), expected);
  EXPECT_EQ(positionsAndTimes(real.out), expected);
}

// Frames 1/90000 s apart (and their neighbours' times in milliseconds): the list tells them apart
// in microseconds, and each listed time given back as a range gives its own frame alone.
TEST_F(TimelineCommandTest, EachListedTimeGivesItsOwnFrameBackEvenATickApart) {
  const std::string path = (here() + "/cerca.mp4").toStdString();
  // Frame 6 one tick of 1/90000 s after frame 5.
  ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 10 -pix_fmt yuv420p "
                                 "-vf \"settb=1/90000,setpts='N*3600-eq(N\\,6)*3599'\" -fps_mode passthrough "
                                 "-c:v libx264 -bf 0 -video_track_timescale 90000",
                                 path));
  std::vector<double> times;
  ASSERT_NO_THROW(times = ffprobeFrameTimes(path));
  ASSERT_EQ(times.size(), 10u);
  // ffprobe writes times to the microsecond.
  ASSERT_NEAR(times[6] - times[5], 1.0 / 90000, 1e-6);
  const CommandResult all = runCommand({"--sin-escribir", "cerca.mp4"}, here());
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::pair<int, std::string>> listed = positionsAndTimes(all.out);
  ASSERT_EQ(listed.size(), 10u);
  for (const auto& [position, time] : listed) {
    SCOPED_TRACE("position " + std::to_string(position) + " at " + time);
    const auto k = static_cast<std::size_t>(position);
    const double t = times[k] - times[0];
    const bool close = position == 5 || position == 6;
    // The list's microseconds are the container's, which may be a part of one short of the exact time.
    if (close) {
      EXPECT_TRUE(time == listTime(t, true) || time == listTime(t - 1e-6, true)) << listTime(t, true);
    } else {
      EXPECT_EQ(time, listTime(t, false));
    }
    const QString text = QString::fromStdString(time);
    const CommandResult back = runCommand({"--sin-escribir", "--desde", text, "--hasta", text, "cerca.mp4"}, here());
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(positionsAndTimes(back.out), (std::vector<std::pair<int, std::string>>{{position, time}}));
  }
}

// Six files, AVI and other containers, run two at a time: each file is opened once, for its
// planning, its run and every decoder of it (opens counted by strace).
TEST_F(TimelineCommandTest, ARunOverSixFilesOpensEachFileOnce) {
  const QString strace = QStandardPaths::findExecutable("strace");
  if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
  QStringList names;
  for (int i = 0; i < 3; ++i) {
    names << QStringLiteral("clip%1.avi").arg(i);
    writeClip(here() + "/" + names.back(), clipOf(12 + i, std::uint32_t(i)));
  }
  const char* containers[][2] = {
      {"uno.mkv", "-c:v libx264"}, {"dos.mp4", "-c:v mpeg4"}, {"tres.ts", "-c:v mpeg2video"}};
  for (const auto& [name, codec] : containers) {
    names << name;
    const std::string arguments = std::string("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 15 -pix_fmt yuv420p ");
    ASSERT_NO_THROW(ffmpegCliWrite(arguments + codec, (here() + "/" + name).toStdString()));
  }
  CommandStart start;
  const QString trace = here() + "/opens.txt";
  start.runUnder = {QFile::encodeName(strace).toStdString(), "-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o",
                    QFile::encodeName(trace).toStdString()};
  // The leak checker cannot run under a tracer.
  start.addedEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
  start.arguments = QStringList{"-q", "-j", "2", "-d", "out"} + names;
  start.folder = here();
  const CommandResult run = runCommand(start);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(filesIn(out()).size(), std::size_t{3 * 12 + 3 + 3 * 15});
  QFile log(trace);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  std::map<QString, int> opens;
  for (const QByteArray& line : log.readAll().split('\n')) {
    for (const QString& name : names) {
      if (line.contains("\"" + QFile::encodeName(name) + "\"")) ++opens[name];
    }
  }
  for (const QString& name : names) EXPECT_EQ(opens[name], 1) << name.toStdString();
}

}  // namespace
