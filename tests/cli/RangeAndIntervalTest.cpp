// --desde and --hasta through the built command: which positions are written, by position and by
// time, and the ranges refused with the file's length.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using RangeAndIntervalTest = CommandFolderTest;

// A clip of `frames` frames from position `start` at `rate` / `scale` frames a second.
testsupport::HandBuiltAvi clipAt(int frames, std::uint32_t start, std::uint32_t rate, std::uint32_t scale) {
  testsupport::HandBuiltAvi clip = clipOf(frames, start, 9, 5);
  clip.rate = rate;
  clip.scale = scale;
  return clip;
}

// A run and the images it writes, or a run refused with its message and nothing written.
struct RunCase {
  const char* what;
  QStringList arguments;
  std::vector<int> positions;
  std::string refusal = {};  // standard error of a run refused with status 2; empty for one that writes
};

void runCases(const QString& here, const QString& out, const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(out).removeRecursively();
    QDir(here).mkdir("out");
    const CommandResult result = runCommand(QStringList{"-d", "out"} + c.arguments, here);
    EXPECT_EQ(result.status, c.refusal.empty() ? 0 : 2);
    EXPECT_EQ(result.err, c.refusal);
    EXPECT_EQ(filesIn(out), namesOf("clip", c.positions, ".bmp"));
  }
}

TEST_F(RangeAndIntervalTest, ARangeWritesFromTheFirstFrameAtOrAfterItsStartUpToItsEnd) {
  // Positions 5 to 44 at 25 frames a second: position p is at p / 25 s.
  writeClip(here() + "/clip.avi", clipAt(40, 5, 25, 1));
  const std::string length = "; tiene 40 frames (posiciones 5 a 44, 00:00:01.600)\n";
  runCases(
      here(), out(),
      {
          {"by position", {"--desde", "10", "--hasta", "20", "clip.avi"}, positionsFrom(10, 20)},
          {"by position, every third", {"--desde", "10", "--hasta", "20", "-s", "3", "clip.avi"}, {10, 13, 16, 19}},
          {"by time", {"--desde", "0.4s", "--hasta", "0:00.8", "clip.avi"}, positionsFrom(10, 20)},
          {"between frames", {"--desde", "0.41s", "--hasta", "0.79s", "clip.avi"}, positionsFrom(11, 19)},
          {"only a start", {"--desde", "40", "clip.avi"}, positionsFrom(40, 44)},
          {"only an end", {"--hasta", "0.3s", "clip.avi"}, positionsFrom(5, 7)},
          {"the first frame alone", {"--desde", "5", "--hasta", "5", "clip.avi"}, {5}},
          {"the last frame alone", {"--desde", "1.76s", "--hasta", "44", "clip.avi"}, {44}},
          {"ends past the file's", {"--desde", "0", "--hasta", "1:00", "-s", "10", "clip.avi"}, {5, 15, 25, 35}},
          {"a step past the end", {"--desde", "30", "--hasta", "44", "-s", "40", "clip.avi"}, {30}},
          {"backwards",
           {"--desde", "20", "--hasta", "10", "clip.avi"},
           {},
           "clip.avi: rango al revés: --desde 20 --hasta 10" + length},
          {"backwards across a time",
           {"--desde", "0.81s", "--hasta", "20", "clip.avi"},
           {},
           "clip.avi: rango al revés: --desde 00:00:00.810 --hasta 20" + length},
          {"after the end",
           {"--desde", "45", "clip.avi"},
           {},
           "clip.avi: rango fuera del fichero: --desde 45" + length},
          {"after the end, by time",
           {"--desde", "2s", "--hasta", "3s", "clip.avi"},
           {},
           "clip.avi: rango fuera del fichero: --desde 00:00:02.000 --hasta 00:00:03.000" + length},
          {"before the start",
           {"--hasta", "4", "clip.avi"},
           {},
           "clip.avi: rango fuera del fichero: --hasta 4" + length},
          {"between two frames",
           {"--desde", "0.41s", "--hasta", "0.43s", "clip.avi"},
           {},
           "clip.avi: ningún frame en el rango: --desde 00:00:00.410 --hasta 00:00:00.430" + length},
      });
}

}  // namespace
