// "--en": frames asked one by one, positions and times mixed, in any order, twice, outside the file,
// given on the command line, in a file or on standard input. Each image is FFmpeg's frame n of its
// position, on an MP4 with B-frames, a variable-rate MKV, an MP4 cut by an edit list and an AVI.

#include "cli/Options.h"
#include "cli/PointList.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/DibCheck.h"
#include "tests/support/FfmpegCli.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

using PointsTest = CommandFolderTest;

// Lowest PSNR accepted against FFmpeg's own frame. The match need not be exact, but the hue of the
// test picture turns 14.4 degrees from one frame to the next at 25 a second, so neighbouring
// frames differ in colour.
constexpr double kMinPsnrToCli = 40;
// A 14-byte file header plus a 40-byte info header; in a 24-bit BMP without a palette the pixels
// start right after them.
constexpr std::size_t kBmpHeaders = 54;
// Width and height must match the size=166x98 in kFixtures. A 24-bit row of 166 pixels is 498
// bytes, padded to 500 in a BMP.
constexpr int kWidth = 166;
constexpr int kHeight = 98;

TEST(PointListTest, ReadsPointsMixedAndRefusesWhatIsNone) {
  const struct {
    const char* text;
    // Times are in microseconds, so 1:30 is 90 s, or 90'000'000; positions are plain frame
    // numbers.
    std::vector<std::pair<bool, std::int64_t>> points;  // isTime, value; empty: refused
  } cases[] = {
      {"120,1:30,2500,90.5s", {{false, 120}, {true, 90'000'000}, {false, 2500}, {true, 90'500'000}}},
      {" 7 , 7,0:00:01.5 ", {{false, 7}, {false, 7}, {true, 1'500'000}}},
      {"# stills\n3\n\n0.25s # a quarter\n4,5\n", {{false, 3}, {true, 250'000}, {false, 4}, {false, 5}}},
      {"", {}},
      {"# nothing\n\n", {}},
      {"3,,4", {}},
      {"3,x", {}},
      {"-1", {}},
      {"1:75", {}},
      {"3\n4s\n5m", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    const std::optional<std::vector<AskedPoint>> read = readPointList(QString::fromUtf8(c.text), error);
    if (c.points.empty()) {
      EXPECT_FALSE(read.has_value());
      EXPECT_FALSE(error.isEmpty());
      // The message has to fit on one line even when the text refused has several, as in the last
      // case.
      EXPECT_FALSE(error.contains('\n'));
      continue;
    }
    ASSERT_TRUE(read.has_value()) << error.toStdString();
    // The sizes must agree before the loop, which indexes the read points by the expected count.
    ASSERT_EQ(read->size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ((*read)[i].point.isTime, c.points[i].first);
      EXPECT_EQ((*read)[i].point.value, c.points[i].second);
    }
  }
}

TEST(PointListTest, AWrongPointInAFileIsNamedWithItsLine) {
  QString error;
  EXPECT_FALSE(readPointList(QStringLiteral("3\n4\nfive\n"), error));
  EXPECT_TRUE(error.contains(QStringLiteral("'five'")) && error.contains(QStringLiteral("línea 3")))
      << error.toStdString();
}

TEST(PointListTest, OptionsTakeThePointsAndRefuseWhatDoesNotGoWithThem) {
  const auto parse = [](std::vector<std::string> words) {
    // The parser is given the program's name as the first word, as in argv, so it goes in front of
    // each case.
    words.insert(words.begin(), "cinestrip-cli");
    return parseCommandLine(words);
  };
  const ParsedCommand given = parse({"--en", "5,1s", "clip.mp4"});
  ASSERT_EQ(given.action, ParsedCommand::Action::run) << given.error.toStdString();
  ASSERT_TRUE(given.options.points.has_value());
  // Points on the command line are parsed at once and leave `file` unset. With "@" only the name
  // is kept: this test creates no puntos.txt and the parse is still expected to succeed.
  EXPECT_EQ(given.options.points->points.size(), 2u);
  EXPECT_FALSE(given.options.points->file.has_value());
  const ParsedCommand fromFile = parse({"--en", "@puntos.txt", "clip.mp4"});
  ASSERT_EQ(fromFile.action, ParsedCommand::Action::run);
  EXPECT_EQ(fromFile.options.points->file, QStringLiteral("puntos.txt"));
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"--en", "5", "-s", "2", "c.mp4"},
           {"--en", "5", "--cada", "1s", "c.mp4"},
           {"--en", "5", "--desde", "1", "c.mp4"},
           {"--en", "5", "--hasta", "9", "c.mp4"},
           {"--en", "5", "--hoja", "2x2", "c.mp4"},
           {"--en", "5", "--escenas", "c.mp4"},
           {"--en", "@-", "-"},
           {"--en", "@-", "--manifiesto", "-"},
           {"--en", "@", "c.mp4"},
           {"--en", "5,x", "c.mp4"},
           {"--en", ",", "c.mp4"},
       }) {
    // Each row needs at least three words, since the trace reads the second and third.
    SCOPED_TRACE(wrong[1] + " " + wrong[2]);
    const ParsedCommand command = parse(wrong);
    EXPECT_EQ(command.action, ParsedCommand::Action::wrongUsage);
    EXPECT_FALSE(command.error.isEmpty());
  }
}

// A file of each kind, made by FFmpeg's command line.
struct Fixture {
  const char* name;
  const char* make;    // ffmpeg's arguments before the output
  // Only whether it is null matters; the text itself is never used.
  const char* source;  // when set, the file is first made as source.mp4 and then cut with these arguments
};

// The first entry must stay a recipe that needs no other file, because the test also uses it to
// make source.mp4. In vfr.mkv every third frame is followed by an extra half-frame gap: frame 2 is
// at 2 / 25 = 0.08 s and frame 3 at 3.5 / 25 = 0.14 s.
const Fixture kFixtures[] = {
    {"bframes.mp4",
     "-f lavfi -i testsrc=size=166x98:rate=25,hue=H=2*PI*t -frames:v 90 -pix_fmt yuv420p -c:v libx264 -bf 3 -g 12 "
     "-x264-params scenecut=0",
     nullptr},
    {"vfr.mkv",
     "-f lavfi -i testsrc=size=166x98:rate=25,hue=H=2*PI*t -frames:v 90 -pix_fmt yuv420p "
     "-vf 'setpts=(N+floor(N/3)*0.5)/25/TB' -fps_mode passthrough -c:v libx264 -bf 2 -g 12",
     nullptr},
    {"cut.mp4", "-ss 0.3 -i source.mp4 -c copy", "yes"},
    {"clip.avi", "-f lavfi -i testsrc=size=166x98:rate=25,hue=H=2*PI*t -frames:v 90 -c:v mpeg4 -bf 2 -g 12 -q:v 3",
     nullptr},
};

// Position p's time as the list shows it, in milliseconds, from the file's own frame times.
std::int64_t shownMilliseconds(const std::vector<double>& times, std::size_t p) {
  // Times count from the first frame and round up, so a shown time is never before its frame by
  // more than the tolerance. Taking off 1e-6 keeps a whole value that floating point left a hair
  // above 800 from becoming 801.
  return static_cast<std::int64_t>(std::ceil((times[p] - times[0]) * 1000 - 1e-6));
}

// The first position shown at or after `milliseconds`; -1 past the end.
int firstFrom(const std::vector<double>& times, std::int64_t milliseconds) {
  // The scan stops at the first match, so `times` must already be sorted.
  for (std::size_t p = 0; p < times.size(); ++p) {
    if (shownMilliseconds(times, p) >= milliseconds) return static_cast<int>(p);
  }
  return -1;
}

// The lines of a list, split into their fields.
std::vector<QStringList> listLines(const std::string& out) {
  std::vector<QStringList> lines;
  // Empty lines are dropped but empty fields are kept, so a column without text does not shift the
  // ones after it.
  for (const QString& line : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts))
    lines.push_back(line.split('\t'));
  return lines;
}

TEST_F(PointsTest, EachPointIsItsOwnFrameInEveryContainer) {
  // source.mp4 has to exist before the loop reaches cut.mp4, which is copied from it.
  ASSERT_NO_THROW(ffmpegCliWrite(kFixtures[0].make, (here() + "/source.mp4").toStdString()));
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const std::string path = (here() + "/" + fixture.name).toStdString();
    std::string make = fixture.make;
    // The 10 is the length of "source.mp4". The bare name gives way to the full path, as
    // ffmpegCliWrite is not told the test's folder.
    if (fixture.source != nullptr) make.replace(make.find("source.mp4"), 10, (here() + "/source.mp4").toStdString());
    ASSERT_NO_THROW(ffmpegCliWrite(make, path));
    std::vector<double> times;
    ASSERT_NO_THROW(times = ffprobeFrameTimes(path));
    // Positions follow display order, and firstFrom relies on ascending times.
    std::sort(times.begin(), times.end());
    // An AVI's frames carry no times of their own: position p is at p / 25 s.
    if (QString::fromUtf8(fixture.name).endsWith(".avi")) {
      for (std::size_t p = 0; p < times.size(); ++p) times[p] = static_cast<double>(p) / 25;
    }
    // Leaves room for position 55 and keeps the last frame apart from the other positions asked,
    // so `expected` has no repeats.
    ASSERT_GT(times.size(), 60u);
    const int frames = static_cast<int>(times.size());
    // Unordered, a position twice, a time that is a position given too, positions and times past
    // the end, the first and the last frame, and a time between two frames.
    const std::int64_t of20 = shownMilliseconds(times, 20);
    // Halfway between two shown times: at a steady 25 a second, 1600 and 1640 give 1620, written
    // "0:01.620", and the frame expected is the next one, 41.
    const std::int64_t between = (shownMilliseconds(times, 40) + shownMilliseconds(times, 41)) / 2;
    // The milliseconds are padded to three digits; without that, 50 ms would read as ".50", half a
    // second.
    const QString timeOf20 = QStringLiteral("%1.%2s").arg(of20 / 1000).arg(of20 % 1000, 3, 10, QLatin1Char('0'));
    const QString timeBetween = QStringLiteral("0:%1.%2")
                                    .arg(between / 1000, 2, 10, QLatin1Char('0'))
                                    .arg(between % 1000, 3, 10, QLatin1Char('0'));
    const QString last = QString::number(frames - 1);
    const QStringList asked{QStringLiteral("55"),    timeBetween,
                            QStringLiteral("7"),     QStringLiteral("20"),
                            QStringLiteral("99999"), timeOf20,
                            QStringLiteral("7"),     last,
                            QStringLiteral("0"),     QStringLiteral("1:00:00")};
    const int betweenPosition = firstFrom(times, between);
    ASSERT_EQ(betweenPosition, 41);
    // Ten points give six images: two lie past the end, 7 is asked twice, and 20 is asked both as
    // a position and as a time. The list comes in ascending order, not in the order asked.
    const std::vector<int> expected{0, 7, 20, 41, 55, frames - 1};
    // The last field of each line holds the points that led to that image. A text repeated exactly
    // appears once, while 20 keeps both its forms in the order asked.
    const std::map<int, QString> notes{{0, "0"},          {7, "7"},   {20, "20," + timeOf20},
                                       {41, timeBetween}, {55, "55"}, {frames - 1, last}};
    const CommandResult run = runCommand(
        {"-q", "-d", "out", "--lista", "-", "--en", asked.join(','), QString::fromUtf8(fixture.name)}, here());
    // Two points give no image: the run says which and ends as one with images missing.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("--en 99999,1:00:00"), std::string::npos) << run.err;
    const std::vector<QStringList> lines = listLines(run.out);
    ASSERT_EQ(lines.size(), expected.size()) << run.out;
    const QString base = QString::fromUtf8(fixture.name).section('.', 0, 0);
    std::string select;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const int p = expected[i];
      EXPECT_EQ(lines[i].value(1).toInt(), p);
      EXPECT_EQ(lines[i].value(4), notes.at(p)) << "position " << p;
      EXPECT_EQ(lines[i].value(3), QStringLiteral("out/%1%2.bmp").arg(base).arg(p));
      // Builds a filter such as select=eq(n\,0)+eq(n\,7), whose sum is nonzero only for the wanted
      // frames. The backslash keeps FFmpeg from taking the comma as the end of the filter.
      select += (i == 0 ? "select=" : "+") + std::string("eq(n\\,") + std::to_string(p) + ")";
    }
    std::vector<DibImage> ffmpeg;
    // FFmpeg gives the selected frames in display order, so entry i pairs with expected[i] only
    // because `expected` is ascending.
    ASSERT_NO_THROW(ffmpeg = ffmpegCliFrames(path, kWidth, kHeight, select));
    ASSERT_EQ(ffmpeg.size(), expected.size());
    EXPECT_EQ(filesIn(out()).size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Bytes bmp = bytesOf(out(), lines[i].value(3).section('/', 1));
      // Guards the pointer arithmetic below: without pixels after the headers there is nothing to
      // compare.
      ASSERT_GT(bmp.size(), kBmpHeaders) << "position " << expected[i];
      EXPECT_GE(compareDib(bmp.data() + kBmpHeaders, 24, ffmpeg[i]).psnr, kMinPsnrToCli) << "position " << expected[i];
    }
    // The folder is emptied for the next fixture, whose count of files would otherwise include
    // these images.
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
  }
}

// The positions of a list, in order.
std::vector<int> listedPositions(const std::string& out) {
  std::vector<int> positions;
  // Order and repeats are kept, so in a run over two files the second's positions follow the
  // first's.
  for (const QStringList& line : listLines(out)) positions.push_back(line.value(1).toInt());
  return positions;
}

// A file of points (Windows line ends, comments, a blank line) over two files, standard input, the dry
// run, --continuar, JPEG and key frames only, on hand-built AVIs from position 5 at 25 a second.
TEST_F(PointsTest, AFileOfPointsStandardInputAndTheOtherOptions) {
  // Sixty frames from position 5 reach 64, and the thirty of dos.avi reach 34, which is why 40
  // exists only in uno.avi.
  writeClip(here() + "/uno.avi", clipOf(60));
  writeClip(here() + "/dos.avi", clipOf(30));
  QFile points(here() + "/puntos.txt");
  ASSERT_TRUE(points.open(QIODevice::WriteOnly));
  // The list names 40, 25, 12, 12 and 3: "1s" is 1 * 25 = 25, and the repeated 12 must give one
  // image, not two.
  points.write("# stills\r\n40\r\n\r\n1s, 12 # one second is position 25\r\n12\r\n3\r\n");
  points.close();
  {
    SCOPED_TRACE("a file of points over two files");
    const CommandResult run =
        runCommand({"-q", "-d", "out", "--lista", "-", "--en", "@puntos.txt", "uno.avi", "dos.avi"}, here());
    // Position 3 lies before both files' first frame, 40 past the second's last.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(listedPositions(run.out), (std::vector<int>{12, 25, 40, 12, 25}));
    EXPECT_EQ(filesIn(out()), (std::set<QString>{"uno12.bmp", "uno25.bmp", "uno40.bmp", "dos12.bmp", "dos25.bmp"}));
    EXPECT_NE(run.err.find("uno.avi: fuera del fichero, sin imagen: --en 3;"), std::string::npos) << run.err;
    // Points left out are reported file by file in the order asked, so 40 comes before 3 here
    // although images are listed ascending.
    EXPECT_NE(run.err.find("dos.avi: fuera del fichero, sin imagen: --en 40,3;"), std::string::npos) << run.err;
  }
  {
    SCOPED_TRACE("standard input, a dry run");
    CommandStart start;
    start.arguments = QStringList{"--sin-escribir", "--en", "@-", "uno.avi"};
    start.folder = here();
    start.inputOnPipe = true;
    start.inputBytes = "30,6\n0.4s\n";
    const CommandResult run = runCommand(start);
    ASSERT_EQ(run.status, 0) << run.err;
    // A dry run leaves the image field empty, hence the two tabs together. Position 6 is at 6 / 25
    // = 0.240 s, counted from position 0 and not from the clip's first frame, and 0.4s is position
    // 10.
    EXPECT_EQ(run.out,
              "uno.avi\t6\t00:00:00.240\t\t6\nuno.avi\t10\t00:00:00.400\t\t0.4s\n"
              "uno.avi\t30\t00:00:01.200\t\t30\n");
  }
  {
    SCOPED_TRACE("--continuar, JPEG");
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    ASSERT_EQ(runCommand({"-q", "-d", "out", "-f", "jpg", "--en", "7,50", "uno.avi"}, here()).status, 0);
    // With 50 deleted and 7 left in place, the second run has to write 50 again, add 9 and keep 7;
    // its list holds only the two it writes.
    QFile::remove(out() + "/uno50.jpg");
    const CommandResult run =
        runCommand({"-d", "out", "-f", "jpg", "--continuar", "--lista", "-", "--en", "50,7,9", "uno.avi"}, here());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(listedPositions(run.out), (std::vector<int>{9, 50}));
    EXPECT_NE(run.err.find("se conserva 1 imagen ya escrita"), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(out()), (std::set<QString>{"uno07.jpg", "uno09.jpg", "uno50.jpg"}));
  }
  {
    SCOPED_TRACE("key frames only");
    // A key frame every 10 frames, with no B-frames and a scene-change threshold too high to add
    // others, puts them at 0, 10, 20 and so on up to 50.
    ASSERT_NO_THROW(
        ffmpegCliWrite("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 60 -c:v mpeg4 -g 10 -bf 0 "
                       "-sc_threshold 1000000000",
                       (here() + "/claves.avi").toStdString()));
    const CommandResult run =
        runCommand({"--sin-escribir", "--solo-claves", "--en", "16,9,0.72s,40", "claves.avi"}, here());
    ASSERT_EQ(run.status, 0) << run.err;
    // Each point moves to the nearest key frame: 9 to 10, 16 to 20, and 0.72s, which is position
    // 18, also to 20. The two that meet at 20 share one line, and 40 is already a key frame.
    EXPECT_EQ(run.out,
              "claves.avi\t10\t00:00:00.400\t\tframe clave más cercano a 9\n"
              "claves.avi\t20\t00:00:00.800\t\tframe clave más cercano a 16,0.72s\n"
              "claves.avi\t40\t00:00:01.600\t\tframe clave más cercano a 40\n");
  }
}

TEST_F(PointsTest, NoPointInTheFileOrAFileOfPointsMissing) {
  writeClip(here() + "/uno.avi", clipOf(20));
  // The clip covers positions 5 to 24, so 0 is before it and 99 and one minute, position 1500, are
  // after it. With no image at all the status is 2, not the 1 of a run that misses only some
  // points.
  const CommandResult none = runCommand({"-q", "-d", "out", "--en", "0,99,1:00", "uno.avi"}, here());
  EXPECT_EQ(none.status, 2) << none.err;
  EXPECT_NE(none.err.find("ningún punto de --en cae en el fichero"), std::string::npos) << none.err;
  const CommandResult missing = runCommand({"-q", "-d", "out", "--en", "@no-hay.txt", "uno.avi"}, here());
  EXPECT_EQ(missing.status, 2) << missing.err;
  EXPECT_NE(missing.err.find("no-hay.txt"), std::string::npos) << missing.err;
  // Checked once for both runs, as neither may leave an image in the folder.
  EXPECT_TRUE(filesIn(out()).empty());
}

}  // namespace
