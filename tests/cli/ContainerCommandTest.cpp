// cinestrip-cli on files of other containers than AVI: a whole run (in lanes over the machine's
// cores) writes the picture FFmpeg's command line decodes for each position, upright; the list
// and --desde/--hasta follow a variable-rate file's own times; a file that holds no video fails
// clearly.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/DibCheck.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

using ContainerCommandTest = CommandFolderTest;

constexpr double kMinPsnrToCli = 40;
// A BMP file's headers before its rows.
constexpr std::size_t kBmpHeaders = 54;

// The time as the list writes it: hh:mm:ss.mmm, rounded up to the millisecond.
std::string listTime(double seconds) {
  const auto ms = static_cast<long long>(std::ceil(seconds * 1000 - 1e-6));
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

// Writes vfr.mkv, whose frames are 40 ms apart but each third one 60 ms (two of them end up
// sharing a time), and gives the frames' times as ffprobe reads them.
std::vector<double> writeVariableRateFile(const QString& folder) {
  const std::string path = (folder + "/vfr.mkv").toStdString();
  ffmpegCliWrite("-f lavfi -i testsrc=size=166x98:rate=25 -frames:v 40 -pix_fmt yuv420p "
                 "-vf 'setpts=(N+floor(N/3)*0.5)/25/TB' -fps_mode passthrough -c:v libx264 -bf 2 -g 12",
                 path);
  return ffprobeFrameTimes(path);
}

TEST_F(ContainerCommandTest, AWholeRunWritesEachPositionsPictureUpright) {
  const std::string source = (here() + "/source.mp4").toStdString();
  const std::string turned = (here() + "/girado.mp4").toStdString();
  ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i testsrc=size=166x98:rate=25,hue=H=2*PI*t -frames:v 70 -pix_fmt yuv420p "
                                 "-c:v libx264 -bf 3 -g 12 -x264-params scenecut=0",
                                 source));
  ASSERT_NO_THROW(ffmpegCliWrite("-i '" + source + "' -c copy -metadata:s:v:0 rotate=90", turned));
  std::vector<DibImage> cli;
  ASSERT_NO_THROW(cli = ffmpegCliFrames(turned, 98, 166));
  ASSERT_EQ(cli.size(), 70u);
  const CommandResult run = runCommand({"-q", "-d", "out", "girado.mp4"}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(filesIn(out()), namesOf("girado", positionsFrom(0, 69), ".bmp"));
  for (int k = 0; k < 70; ++k) {
    const Bytes bmp = bytesOf(out(), QStringLiteral("girado%1.bmp").arg(k));
    ASSERT_EQ(bmp.size(), kBmpHeaders + static_cast<std::size_t>(cli[0].stride()) * 166) << "position " << k;
    EXPECT_GE(compareDib(bmp.data() + kBmpHeaders, 24, cli[static_cast<std::size_t>(k)]).psnr, kMinPsnrToCli)
        << "position " << k;
  }
}

TEST_F(ContainerCommandTest, TimesFollowAVariableRateFilesOwnTimes) {
  std::vector<double> times;
  ASSERT_NO_THROW(times = writeVariableRateFile(here()));
  ASSERT_EQ(times.size(), 40u);
  const CommandResult run =
      runCommand({"-q", "--desde", "0.5s", "--hasta", "1.5s", "--lista", "-", "-d", "out", "vfr.mkv"}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<int> inRange;
  std::string expectedList;
  for (int k = 0; k < 40; ++k) {
    const double t = times[static_cast<std::size_t>(k)] - times[0];
    if (t < 0.5 - 1e-9 || t > 1.5 + 1e-9) continue;
    inRange.push_back(k);
    expectedList += "vfr.mkv\t" + std::to_string(k) + "\t" + listTime(t) + "\tout/vfr" + std::to_string(k) + ".bmp\n";
  }
  // At 25 frames a second the range would hold 26 frames; the file's own times give fewer.
  ASSERT_LT(inRange.size(), 26u);
  EXPECT_EQ(filesIn(out()), namesOf("vfr", inRange, ".bmp"));
  EXPECT_EQ(run.out, expectedList);
}

TEST_F(ContainerCommandTest, EveryPicksByAVariableRateFilesOwnTimes) {
  std::vector<double> times;
  ASSERT_NO_THROW(times = writeVariableRateFile(here()));
  ASSERT_EQ(times.size(), 40u);
  const CommandResult run = runCommand({"-q", "--cada", "0.3s", "-d", "out", "vfr.mkv"}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  // For k = 0, 1, ...: the first frame at or after k × 0.3 s of the file's own times.
  std::vector<int> picks;
  for (int k = 0;; ++k) {
    int first = -1;
    for (int p = 0; p < 40 && first < 0; ++p) {
      if (times[static_cast<std::size_t>(p)] - times[0] >= k * 0.3 - 1e-9) first = p;
    }
    if (first < 0) break;
    if (picks.empty() || picks.back() != first) picks.push_back(first);
  }
  ASSERT_GT(picks.size(), 5u);
  EXPECT_EQ(filesIn(out()), namesOf("vfr", picks, ".bmp"));
}

// A sheet's stills on a variable-rate file (two frames of it share a time): each the frame whose
// own time is nearest its point, the earliest of those as near, the range ending where the frame
// after --hasta begins.
TEST_F(ContainerCommandTest, ASheetPicksByAVariableRateFilesOwnTimes) {
  std::vector<double> times;
  ASSERT_NO_THROW(times = writeVariableRateFile(here()));
  ASSERT_EQ(times.size(), 40u);
  const int first = 2;
  const int last = 30;
  const int cells = 7;
  const CommandResult run = runCommand({"-q", "--sin-escribir", "--hoja", "7x1", "--desde", QString::number(first),
                                        "--hasta", QString::number(last), "vfr.mkv"},
                                       here());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<int> listed;
  for (const QString& line : QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts)) {
    listed.push_back(line.split('\t').value(1).toInt());
  }
  const double start = times[first];
  const double length = times[last + 1] - start;
  std::vector<int> expected;
  for (int k = 0; k < cells; ++k) {
    const double point = start + (k + 0.5) * length / cells;
    int nearest = first;
    for (int p = first; p <= last; ++p) {
      if (std::abs(times[static_cast<std::size_t>(p)] - point) <
          std::abs(times[static_cast<std::size_t>(nearest)] - point) - 1e-9) {
        nearest = p;
      }
    }
    expected.push_back(nearest);
  }
  EXPECT_EQ(listed, expected) << run.out;
  // By position alone the picks would differ: the test tells the two rules apart.
  std::vector<int> byPosition;
  for (int k = 0; k < cells; ++k) byPosition.push_back(first + ((2 * k + 1) * (last + 1 - first) - 1) / (2 * cells));
  EXPECT_NE(expected, byPosition);
}

// The file at `path` from 40 % of its bytes on, in whole transport stream packets, as `dd` cuts it.
void cutTransportStream(const std::string& path, const std::string& cut) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t from = bytes.size() * 4 / 10 / 188 * 188;
  std::ofstream(cut, std::ios::binary).write(bytes.data() + from, static_cast<std::streamsize>(bytes.size() - from));
}

// How many packets ffprobe reads of the first video stream of `path`.
std::size_t ffprobePacketCount(const std::string& path) {
  const std::string command =
      "ffprobe -v quiet -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" + path + "'";
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::size_t count = 0;
  char line[128];
  while (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) count += line[0] != '\n' ? 1 : 0;
  return count;
}

// Streams that begin in the middle of a group, as cut recordings and downloaded segments do: the
// frames before the first key frame show nothing, and positions and times are FFmpeg's from the
// first frame it shows, in a list and in the stills.
TEST_F(ContainerCommandTest, AStreamCutInTheMiddleOfAGroupBeginsAtItsFirstPicture) {
  const std::string source = "-f lavfi -i testsrc=size=98x62:rate=25,hue=H=2*PI*t -frames:v 200 -pix_fmt yuv420p ";
  ASSERT_NO_THROW(
      ffmpegCliWrite(source + "-c:v libx264 -bf 2 -g 64 -x264-params scenecut=0", (here() + "/h264.ts").toStdString()));
  ASSERT_NO_THROW(ffmpegCliWrite(source + "-c:v mpeg2video -bf 2 -g 24 -q:v 4", (here() + "/mpeg2.ts").toStdString()));
  cutTransportStream((here() + "/h264.ts").toStdString(), (here() + "/cortado.ts").toStdString());
  cutTransportStream((here() + "/mpeg2.ts").toStdString(), (here() + "/mpeg2cortado.ts").toStdString());
  for (const char* remuxed : {"cortado.mkv", "cortado.mp4"}) {
    ASSERT_NO_THROW(ffmpegCliWrite("-i '" + (here() + "/cortado.ts").toStdString() + "' -c copy -copyinkf",
                                   (here() + "/" + remuxed).toStdString()));
  }
  for (const std::string file : {"cortado.ts", "cortado.mkv", "cortado.mp4", "mpeg2cortado.ts"}) {
    SCOPED_TRACE(file);
    const std::string path = (here() + "/").toStdString() + file;
    std::vector<double> times;
    ASSERT_NO_THROW(times = ffprobeFrameTimes(path));
    ASSERT_GE(times.size(), 50u);
    // The cut left packets before the first key frame that FFmpeg shows nothing for.
    ASSERT_GE(ffprobePacketCount(path), times.size() + 10);

    const CommandResult list =
        runCommand({"-q", "--sin-escribir", "--lista", "-", QString::fromStdString(file)}, here());
    ASSERT_EQ(list.status, 0) << list.err;
    std::string expectedList;
    for (std::size_t n = 0; n < times.size(); ++n) {
      expectedList += file + "\t" + std::to_string(n) + "\t" + listTime(times[n] - times[0]) + "\n";
    }
    EXPECT_EQ(list.out, expectedList);

    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const CommandResult run = runCommand({"-q", "-s", "9", "-d", "out", QString::fromStdString(file)}, here());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int> written = positionsFrom(0, static_cast<int>(times.size()) - 1, 9);
    const QString base = QString::fromStdString(file).section('.', 0, 0);
    ASSERT_EQ(filesIn(out()), namesOf(base, written, ".bmp"));
    std::vector<DibImage> cli;
    ASSERT_NO_THROW(cli = ffmpegCliFrames(path, 98, 62));
    ASSERT_EQ(cli.size(), times.size());
    for (const int n : written) {
      const Bytes bmp = bytesOf(out(), base + QString::number(n) + ".bmp");
      ASSERT_GT(bmp.size(), kBmpHeaders);
      EXPECT_EQ(compareDib(bmp.data() + kBmpHeaders, 24, cli[static_cast<std::size_t>(n)]).maxAbs, 0) << "frame " << n;
    }
  }
}

TEST_F(ContainerCommandTest, AFileWithoutVideoIsRefusedNamingIt) {
  ASSERT_NO_THROW(
      ffmpegCliWrite("-f lavfi -i sine=frequency=440:duration=1 -c:a aac", (here() + "/sonido.m4a").toStdString()));
  const CommandResult run = runCommand({"-q", "-d", "out", "sonido.m4a"}, here());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("sonido.m4a"), std::string::npos) << run.err;
  EXPECT_TRUE(filesIn(out()).empty());
}

}  // namespace
