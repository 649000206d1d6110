// --escenas through the built command, on films joined from FFmpeg's sources at test time: every
// hard cut at its exact position in each container, nothing inside a cross-fade, a fade through
// black or a pan but the fade's end, nothing for a one-frame flash; the stills are FFmpeg's frames
// of those positions; with a range, a sheet, --continuar, several files at once and a threshold.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/cli/SceneFootage.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// One film of each format, made once for every test of the file.
struct Film {
  // In the folder filmOf keeps, not in the test's own.
  std::string path;
  // Positions worked out from the format's frame rate when the film was written.
  FootageTruth truth;
};

// Encodes the film at the first call for a format and hands back the same one afterwards. If
// writeSceneFootage throws, nothing has been stored yet, so the next call tries again.
const Film& filmOf(const FootageFormat& format) {
  // Static, as is the map, so that a film made in one test is still there for the next. References
  // into a std::map stay valid when others are added, so the result can be held.
  static TempDir folder;
  static std::map<std::string, Film> films;
  const auto known = films.find(format.name);
  if (known != films.end()) return known->second;
  Film film;
  film.path = folder.file(std::string("film.") + format.name);
  film.truth = writeSceneFootage(format, film.path);
  return films.emplace(format.name, film).first->second;
}

// The reference points into footageFormats()'s static list and stays valid. An unknown name throws
// instead of giving some other format.
const FootageFormat& formatNamed(const std::string& name) {
  for (const FootageFormat& format : footageFormats()) {
    if (name == format.name) return format;
  }
  throw std::runtime_error("no format " + name);
}

// One line of the list: position, image and the note after it.
struct Listed {
  // The frame's number in the whole film, also when a range is asked for.
  int position = 0;
  std::string image;
  // "inicio" for the first scene, otherwise "corte" or "fundido" followed by a space and the
  // score.
  std::string note;
};

// Reads the tab-parted list from the command's output. An empty field between two tabs is kept, so
// the later ones do not shift; a position that is not a number makes std::stoi throw.
std::vector<Listed> listedOf(const std::string& out) {
  std::vector<Listed> lines;
  std::istringstream text(out);
  std::string line;
  while (std::getline(text, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    // getline gives no field after a final tab, and a line may end early: three fields are padded
    // to five, so that image and note read as empty instead of past the end.
    fields.resize(std::max<std::size_t>(fields.size(), 5));
    lines.push_back(Listed{std::stoi(fields[1]), fields[3], fields[4]});
  }
  return lines;
}

std::vector<int> positionsOf(const std::vector<Listed>& lines) {
  std::vector<int> positions;
  for (const Listed& line : lines) positions.push_back(line.position);
  return positions;
}

// Both ends count, so (364, 367) covers four positions.
int countBetween(const std::vector<int>& positions, int first, int last) {
  return static_cast<int>(
      std::count_if(positions.begin(), positions.end(), [&](int p) { return p >= first && p <= last; }));
}

using SceneCommandTest = CommandFolderTest;

TEST_F(SceneCommandTest, EveryCutIsFoundAtItsExactPositionAndNothingInFadesFlashesOrPans) {
  for (const FootageFormat& format : footageFormats()) {
    SCOPED_TRACE(format.name);
    Film film;
    // Copied into a local declared outside, because what is declared inside ASSERT_NO_THROW is
    // gone after it.
    ASSERT_NO_THROW(film = filmOf(format));
    const FootageTruth& truth = film.truth;
    const CommandResult run = runCommand({"--escenas", "--sin-escribir", QString::fromStdString(film.path)}, here());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Listed> listed = listedOf(run.out);
    const std::vector<int> positions = positionsOf(listed);
    std::ostringstream seen;
    for (const int p : positions) seen << p << ' ';
    SCOPED_TRACE("stills at " + seen.str());
    // This loop finds cuts that were missed, the next one stills that should not be there. At 25
    // frames a second the needed ones are 0, 50, 100, 150, 275 and 400.
    for (const int needed : truth.neededStills()) {
      EXPECT_NE(std::find(positions.begin(), positions.end(), needed), positions.end()) << "no still at " << needed;
    }
    for (const int p : positions) EXPECT_TRUE(truth.rightStill(p)) << "a still at " << p;
    // The last two frames of the fade are left to the next check, which allows one still around
    // its end. In the mp4 film the fade begins at 201 and is over at 225: none in 201 to 222, at
    // most one in 223 to 227.
    EXPECT_EQ(countBetween(positions, truth.crossFadeFirst, truth.crossFadeEnd - 3), 0);
    EXPECT_LE(countBetween(positions, truth.crossFadeEnd - 2, truth.crossFadeEnd + 2), 1);
    // The fade out and the fade in count as one stretch, so the black between them gives no still
    // either. For mp4 that is 310 to 337, with at most one still in 338 to 342.
    EXPECT_EQ(countBetween(positions, truth.fadeOutFirst, truth.fadeInEnd - 3), 0);
    EXPECT_LE(countBetween(positions, truth.fadeInEnd - 2, truth.fadeInEnd + 2), 1);
    // From the frame before the flash to two after it, since a one-frame flash changes the picture
    // twice, going in and coming out. For mp4 the flash is 365, so 364 to 367.
    EXPECT_EQ(countBetween(positions, truth.flash - 1, truth.flash + 2), 0);
    // Starts one past panFirst because the pan's first frame is itself a cut and must be found.
    EXPECT_EQ(countBetween(positions, truth.panFirst + 1, truth.panLast), 0);
    // Each scene's score: the first frame begins, a cut scores at least the threshold.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().note, "inicio");
    for (std::size_t i = 1; i < listed.size(); ++i) {
      const std::string& note = listed[i].note;
      // rfind with position 0 tests whether the note starts with the word.
      ASSERT_TRUE(note.rfind("corte ", 0) == 0 || note.rfind("fundido ", 0) == 0) << note;
      // The number follows the note's first space. 0.3 is the bound with no --umbral-escenas
      // given.
      EXPECT_GE(std::stod(note.substr(note.find(' ') + 1)), 0.3) << note;
    }
  }
}

TEST_F(SceneCommandTest, EachStillIsTheFrameFfmpegNumbersSo) {
  const FootageFormat& format = formatNamed("mp4");
  Film film;
  ASSERT_NO_THROW(film = filmOf(format));
  std::vector<DibImage> frames;
  ASSERT_NO_THROW(frames = ffmpegCliFrames(film.path, format.width, format.height));
  // 18 seconds at 25 frames make 450. With every frame there, the index into `frames` is the
  // position the command lists.
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(film.truth.frames));
  // "--lista -" sends the list to standard output while the images go to "out", so one run gives
  // both.
  const CommandResult run =
      runCommand({"-q", "--escenas", "--lista", "-", "-d", "out", QString::fromStdString(film.path)}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Listed> listed = listedOf(run.out);
  ASSERT_GE(listed.size(), film.truth.neededStills().size());
  for (const Listed& still : listed) {
    SCOPED_TRACE("position " + std::to_string(still.position));
    const Bytes bmp = bytesOf(out(), QStringLiteral("film%1.bmp").arg(still.position));
    // The BMP's headers take 54 bytes; the pixels compared below begin right after them.
    ASSERT_GT(bmp.size(), 54u);
    const auto at = static_cast<std::size_t>(still.position);
    // A PSNR bound and not equality: small differences in the colour conversion pass, another
    // picture does not.
    EXPECT_GE(compareDib(bmp.data() + 54, 24, frames[at]).psnr, 35.0);
    // A cut's still is the new shot's, not the frame before it.
    if (at > 0) {
      // Position 0 has no frame before it, and `at - 1` would wrap, hence the guard.
      EXPECT_LT(compareDib(bmp.data() + 54, 24, frames[at - 1]).psnr, 25.0);
    }
  }
  // One file for each listed still, so nothing was written that the list leaves out.
  EXPECT_EQ(filesIn(out()).size(), listed.size());
}

TEST_F(SceneCommandTest, ARangesScenesBeginAtItsFirstFrame) {
  const FootageFormat& format = formatNamed("mp4");
  Film film;
  ASSERT_NO_THROW(film = filmOf(format));
  const CommandResult run = runCommand(
      {"--escenas", "--sin-escribir", "--desde", "60", "--hasta", "6.5s", QString::fromStdString(film.path)}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Listed> listed = listedOf(run.out);
  // Position 60 is no cut but begins the range, so it is listed as the first scene. The cut at 50
  // lies before it; 6.5 s is about position 162, which takes in 100 and 150 and stops short of the
  // cross-fade.
  EXPECT_EQ(positionsOf(listed), (std::vector<int>{60, 100, 150}));
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front().note, "inicio");
}

// The expected list comes from the usual run's own scores: raising the threshold must give the
// same scenes less the weaker ones, with no position moved.
TEST_F(SceneCommandTest, AHigherThresholdKeepsOnlyTheStrongerCuts) {
  const FootageFormat& format = formatNamed("avi");
  Film film;
  ASSERT_NO_THROW(film = filmOf(format));
  const QString path = QString::fromStdString(film.path);
  const CommandResult usual = runCommand({"--escenas", "--sin-escribir", path}, here());
  const CommandResult strict = runCommand({"--escenas", "--umbral-escenas", "0.85", "--sin-escribir", path}, here());
  ASSERT_EQ(usual.status, 0) << usual.err;
  ASSERT_EQ(strict.status, 0) << strict.err;
  const std::vector<Listed> all = listedOf(usual.out);
  std::vector<int> strong;
  for (const Listed& scene : all) {
    // "inicio" is tested first because it carries no number and std::stod would throw on it. The
    // first scene stays whatever the threshold.
    if (scene.note == "inicio" || std::stod(scene.note.substr(scene.note.find(' ') + 1)) >= 0.85) {
      strong.push_back(scene.position);
    }
  }
  // Some scene must score under 0.85, or the two runs would be alike and the comparison below
  // would show nothing.
  ASSERT_LT(strong.size(), all.size());
  EXPECT_EQ(positionsOf(listedOf(strict.out)), strong);
}

TEST_F(SceneCommandTest, ASheetOfScenesSpreadsItsCellsOverTheScenes) {
  const FootageFormat& format = formatNamed("mp4");
  Film film;
  ASSERT_NO_THROW(film = filmOf(format));
  const QString path = QString::fromStdString(film.path);
  const CommandResult scenes = runCommand({"--escenas", "--sin-escribir", path}, here());
  ASSERT_EQ(scenes.status, 0) << scenes.err;
  const std::vector<int> all = positionsOf(listedOf(scenes.out));
  // The six needed stills and one for the end of each fade. The indices in the grids below count
  // on these eight.
  ASSERT_EQ(all.size(), 8u);
  struct Grid {
    const char* grid;
    std::vector<int> cells;  // indices of the scenes shown
  };
  // Each cell shows the scene at the middle of its share of the list. Three cells over eight
  // scenes: 0.5 × 8 / 3 = 1.33, 1.5 × 8 / 3 = 4 and 2.5 × 8 / 3 = 6.67, rounded down to 1, 4 and
  // 6. With twelve cells for eight scenes, each scene is shown once and the rest stay empty.
  for (const Grid& grid : {Grid{"2x2", {1, 3, 5, 7}}, Grid{"3x1", {1, 4, 6}}, Grid{"4x3", {0, 1, 2, 3, 4, 5, 6, 7}}}) {
    SCOPED_TRACE(grid.grid);
    const CommandResult run =
        runCommand({"-q", "--escenas", "--hoja", grid.grid, "--lista", "-", "-d", "out", path}, here());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<int> expected;
    for (const int cell : grid.cells) expected.push_back(all[static_cast<std::size_t>(cell)]);
    const std::vector<Listed> listed = listedOf(run.out);
    EXPECT_EQ(positionsOf(listed), expected);
    // The scenes share one sheet, so each line names the same image.
    for (const Listed& still : listed) EXPECT_EQ(still.image, "out/film_hoja.jpg");
    EXPECT_TRUE(QFile::exists(out() + "/film_hoja.jpg"));
  }
}

TEST_F(SceneCommandTest, ResumingWritesOnlyTheScenesMissing) {
  const FootageFormat& format = formatNamed("avi");
  Film film;
  ASSERT_NO_THROW(film = filmOf(format));
  const QString path = QString::fromStdString(film.path);
  const CommandResult first = runCommand({"-q", "--escenas", "-f", "png", "-d", "out", path}, here());
  ASSERT_EQ(first.status, 0) << first.err;
  const std::set<QString> written = filesIn(out());
  ASSERT_GE(written.size(), film.truth.neededStills().size());
  // Third cut of the avi film: 6 s × 30 = 180, so film180.png goes.
  ASSERT_TRUE(QFile::remove(out() + "/film" + QString::number(film.truth.cuts[2]) + ".png"));
  const CommandResult again =
      runCommand({"-q", "--escenas", "-f", "png", "--continuar", "--lista", "-", "-d", "out", path}, here());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find(std::to_string(written.size() - 1) + " imágenes ya escritas"), std::string::npos)
      << again.err;
  // The list holds what this run wrote, not the stills it kept.
  EXPECT_EQ(positionsOf(listedOf(again.out)), std::vector<int>{film.truth.cuts[2]});
  EXPECT_EQ(filesIn(out()), written);
}

TEST_F(SceneCommandTest, FilesRunAtOnceEachGetTheirOwnScenes) {
  Film mp4;
  Film mkv;
  ASSERT_NO_THROW(mp4 = filmOf(formatNamed("mp4")));
  ASSERT_NO_THROW(mkv = filmOf(formatNamed("mkv")));
  const CommandResult both = runCommand({"-q", "--escenas", "-j", "2", "-f", "jpg", "--lista", "-", "-d", "out",
                                         QString::fromStdString(mp4.path), QString::fromStdString(mkv.path)},
                                        here());
  // Both films are called "film": their stills would clash.
  EXPECT_EQ(both.status, 2) << both.err;
  QDir().mkpath(out() + "/a");
  // A copy under another name gives the mkv film's stills a base name of their own.
  QFile::copy(QString::fromStdString(mkv.path), here() + "/otra.mkv");
  const CommandResult two = runCommand({"-q", "--escenas", "-j", "2", "-f", "jpg", "--lista", "-", "-d", "out/a",
                                        QString::fromStdString(mp4.path), "otra.mkv"},
                                       here());
  ASSERT_EQ(two.status, 0) << two.err;
  std::map<std::string, std::vector<int>> byFile;
  std::istringstream lines(two.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string file = line.substr(0, line.find('\t'));
    // Lines of the two files may come mixed with "-j 2", so they are sorted out by file name.
    // Without a slash rfind gives npos, and npos + 1 is 0, which keeps the whole name; std::stoi
    // stops at the tab after the position.
    byFile[file.substr(file.rfind('/') + 1)].push_back(std::stoi(line.substr(line.find('\t') + 1)));
  }
  // std::binary_search below needs sorted positions.
  for (auto& [file, positions] : byFile) std::sort(positions.begin(), positions.end());
  std::vector<int> mkvNeeded = mkv.truth.neededStills();
  // The rates differ, so scenes given to the wrong file would show: the first cut is at 50 in the
  // mp4 film and at 60 in the mkv one.
  for (const int p : mp4.truth.neededStills()) {
    EXPECT_TRUE(std::binary_search(byFile["film.mp4"].begin(), byFile["film.mp4"].end(), p)) << p;
  }
  for (const int p : mkvNeeded) {
    EXPECT_TRUE(std::binary_search(byFile["otra.mkv"].begin(), byFile["otra.mkv"].end(), p)) << p;
  }
  // The files on disk must equal the lines of both lists together, so no still replaced another.
  EXPECT_EQ(filesIn(out() + "/a").size(), byFile["film.mp4"].size() + byFile["otra.mkv"].size());
}

TEST_F(SceneCommandTest, OptionsThatCannotGoWithScenesAreRefused) {
  struct Refused {
    QStringList arguments;
    std::string says;
  };
  // The threshold's two wrong values lie on either side of its range: 0 is itself excluded, and
  // 1.5 is above the 1 still allowed.
  const Refused refused[] = {
      {{"--escenas", "-s", "5"}, "--escenas toma el primer frame de cada escena: no va junto con --saltar"},
      {{"--escenas", "--cada", "1s"}, "--escenas toma el primer frame de cada escena: no va junto con --cada"},
      {{"--escenas", "--solo-claves"}, "--escenas toma el primer frame de cada escena: no va junto con --solo-claves"},
      {{"--umbral-escenas", "0.5"}, "--umbral-escenas es el umbral de --escenas: solo va junto con --escenas"},
      {{"--escenas", "--umbral-escenas", "0"},
       "umbral no válido '0' (--umbral-escenas): use un número mayor que 0 y hasta 1 (0.3)"},
      {{"--escenas", "--umbral-escenas", "1.5"},
       "umbral no válido '1.5' (--umbral-escenas): use un número mayor que 0 y hasta 1 (0.3)"},
      {{"--evitar-vacios", "--solo-claves"}, "--evitar-vacios toma otro frame cercano: no va junto con --solo-claves"},
  };
  for (const Refused& wrong : refused) {
    SCOPED_TRACE(wrong.arguments.join(' ').toStdString());
    const CommandResult run = runCommand(wrong.arguments + QStringList{"clip.avi"}, here());
    EXPECT_EQ(run.status, 2);
    // The whole error output is compared, so nothing else may be printed beside the usage error.
    EXPECT_EQ(run.err, usageError(wrong.says));
  }
}

}  // namespace
