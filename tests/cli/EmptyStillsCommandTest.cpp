// --evitar-vacios through the built command: a still that would fall on a black, single-colour or
// blurred frame is taken from the nearest frame within a second that is none of these, within the
// range and between the stills beside it (a shot's first frame within its shot); kept where every
// frame there is empty; the list names the position asked and the one taken. With -s, --cada,
// --hoja and --escenas.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

using EmptyStillsCommandTest = CommandFolderTest;

// Writes vacios.mkv at 25 fps: a test card (positions 0 to 49) black from 20 to 29 and white at 35;
// a cut at 50 to a fractal whose first five frames are out of focus; a cut at 100 to three seconds
// of black (100 to 174); a cut at 175 to a test card to the end (199).
void writeFilm(const QString& folder) {
  const std::string source = "=s=321x241:r=25";
  const std::string graph = "testsrc2" + source +
                            ":d=2,drawbox=c=black:t=fill:enable='between(n\\,20\\,29)',"
                            "drawbox=c=white:t=fill:enable='eq(n\\,35)',format=yuv444p[a];"
                            "mandelbrot" +
                            source +
                            ",trim=duration=2,gblur=sigma=10:enable='lt(n\\,5)',format=yuv444p[b];"
                            "color" +
                            source +
                            ":c=black:d=3,format=yuv444p[c];"
                            "testsrc2" +
                            source +
                            ":d=1,hue=h=120,format=yuv444p[d];"
                            "[a][b][c][d]concat=n=4:v=1:a=0[v]";
  ffmpegCliWrite("-filter_complex \"" + graph + "\" -map '[v]' -c:v libx264 -bf 2 -g 30 -pix_fmt yuv444p",
                 (folder + "/vacios.mkv").toStdString());
}

// The list's positions and notes, "position note" each.
std::vector<std::string> listed(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    fields.resize(std::max<std::size_t>(fields.size(), 5));
    lines.push_back(fields[1] + (fields[4].empty() ? "" : " " + fields[4]));
  }
  return lines;
}

TEST_F(EmptyStillsCommandTest, EachWayOfPickingStillsAvoidsEmptyFrames) {
  ASSERT_NO_THROW(writeFilm(here()));
  struct Case {
    QStringList arguments;
    std::vector<std::string> stills;
  };
  const Case cases[] = {
      {{"-s", "25"},
       {"0", "30 en lugar de la posición 25 (negro)", "49 en lugar de la posición 50 (borroso)", "75",
        "99 en lugar de la posición 100 (negro)", "125", "150", "175"}},
      {{"--cada", "1s", "--desde", "1s"},
       {"30 en lugar de la posición 25 (negro)", "49 en lugar de la posición 50 (borroso)", "75",
        "99 en lugar de la posición 100 (negro)", "125", "150", "175"}},
      // The white frame is one colour; a range's end bounds the move.
      {{"-s", "35", "--desde", "35", "--hasta", "36"}, {"36 en lugar de la posición 35 (de un solo color)"}},
      {{"--hoja", "2x2"}, {"30 en lugar de la posición 25 (negro)", "75", "125", "175"}},
      {{"--escenas"},
       {"0 inicio", "20 corte", "30 corte", "55 corte; en lugar de la posición 50 (borroso)", "100 corte",
        "175 corte"}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.arguments.join(' ').toStdString());
    const CommandResult run = runCommand(
        QStringList{"--evitar-vacios", "--sin-escribir"} + one.arguments + QStringList{"vacios.mkv"}, here());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> seen = listed(run.out);
    // A scene's score varies with the codec: only its kind is compared.
    for (std::string& line : seen) {
      const std::size_t score = line.find("corte ");
      if (score != std::string::npos) line.erase(score + 5, line.find_first_of(";", score) - score - 5);
    }
    EXPECT_EQ(seen, one.stills);
  }
}

TEST_F(EmptyStillsCommandTest, TheStillWrittenIsTheFrameTaken) {
  ASSERT_NO_THROW(writeFilm(here()));
  const CommandResult run = runCommand(
      {"-q", "--evitar-vacios", "--desde", "25", "--hasta", "25", "--lista", "-", "-d", "out", "vacios.mkv"}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(listed(run.out), std::vector<std::string>{"25"}) << "the range holds only the black frame: kept";
  const CommandResult moved = runCommand(
      {"-q", "--evitar-vacios", "--desde", "24", "--hasta", "31", "-s", "4", "--lista", "-", "-d", "out", "vacios.mkv"},
      here());
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(listed(moved.out), (std::vector<std::string>{"24", "30 en lugar de la posición 28 (negro)"}));
  EXPECT_EQ(filesIn(out()), (std::set<QString>{"vacios25.bmp", "vacios24.bmp", "vacios30.bmp"}));
}

}  // namespace
