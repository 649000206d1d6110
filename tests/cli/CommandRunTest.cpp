// The command over several files: each named after its own file, a file that is not an AVI among
// good ones, two files that would write the same name, and the exit status when images are
// missing.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using CommandRunTest = CommandFolderTest;

TEST_F(CommandRunTest, SeveralFilesAtOnceAreEachNamedAfterTheirOwnFile) {
  const std::vector<QString> names = {"uno", "dos", "tres", "cuatro", "cinco"};
  QStringList arguments{"-j", "2", "-s", "2", "-d", "out"};
  std::set<QString> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Each file its own size and length, so that a picture in the wrong file shows.
    const testsupport::HandBuiltAvi clip = clipOf(9 + int(i), std::uint32_t(i), 17 + 2 * int(i), 11 + int(i));
    writeClip(here() + "/" + names[i] + ".avi", clip);
    arguments << names[i] + ".avi";
    const QString alone = here() + "/" + names[i];
    ASSERT_TRUE(QDir().mkpath(alone));
    ASSERT_EQ(runCommand({"-s", "2", "-d", alone, names[i] + ".avi"}, here()).status, 0);
    const std::set<QString> own = namesOf(names[i], positionsFrom(int(i), int(i) + 8 + int(i), 2), ".bmp");
    ASSERT_EQ(filesIn(alone), own);
    expected.insert(own.begin(), own.end());
  }
  const CommandResult result = runCommand(arguments, here());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(filesIn(out()), expected);
  for (const QString& name : names) {
    for (const QString& file : filesIn(here() + "/" + name)) {
      EXPECT_EQ(bytesOf(out(), file), bytesOf(here() + "/" + name, file)) << file.toStdString();
    }
  }
}

TEST_F(CommandRunTest, AFileThatIsNotAnAviIsNamedAndTheOthersAreWritten) {
  writeClip(here() + "/a.avi", clipOf(6, 0));
  testsupport::writeBytes((here() + "/texto.avi").toStdString(), {'h', 'o', 'l', 'a', '\n'});
  writeClip(here() + "/b.avi", clipOf(4, 2));
  for (int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const CommandResult result =
        runCommand({"-j", QString::number(jobs), "-d", "out", "a.avi", "texto.avi", "falta.avi", "b.avi"}, here());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "texto.avi: no es un fichero AVI (solo se leen ficheros AVI)\n"
              "falta.avi: no existe ese fichero\n");
    std::set<QString> expected = namesOf("a", positionsFrom(0, 5), ".bmp");
    expected.merge(namesOf("b", positionsFrom(2, 5), ".bmp"));
    EXPECT_EQ(filesIn(out()), expected);
  }
}

TEST_F(CommandRunTest, FilesThatWouldWriteTheSameNameAreRefusedBeforeAnythingIsWritten) {
  writeClip(here() + "/clip.avi", clipOf(12, 0));
  writeClip(here() + "/clip1.avi", clipOf(12, 0));
  QDir(here()).mkdir("otra");
  writeClip(here() + "/otra/clip.avi", clipOf(3, 0));
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      // clip + 10 and clip1 + 0 are both clip10.bmp.
      {{"clip.avi", "clip1.avi"}, "cinestrip-cli: clip.avi y clip1.avi escribirían la misma imagen out/clip10.bmp"},
      {{"otra/clip.avi", "clip.avi"},
       "cinestrip-cli: otra/clip.avi y clip.avi escribirían la misma imagen out/clip0.bmp"},
      {{"-n", "toma", "clip.avi", "clip1.avi"},
       "cinestrip-cli: clip.avi y clip1.avi escribirían la misma imagen out/toma0.bmp"},
      {{"clip.avi", "clip.avi"}, "cinestrip-cli: clip.avi y clip.avi escribirían la misma imagen out/clip0.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandResult result = runCommand(QStringList{"-d", "out"} + c.arguments, here());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message + ": genere cada uno por separado con otro --nombre o --destino\n");
    EXPECT_TRUE(filesIn(out()).empty());
  }
  // As JPEG the same two files meet nowhere: clip + two digits never equals clip1 + two digits.
  const CommandResult jpeg = runCommand({"-d", "out", "-f", "jpg", "clip.avi", "clip1.avi"}, here());
  EXPECT_EQ(jpeg.status, 0) << jpeg.err;
  EXPECT_EQ(filesIn(out()).size(), 24u);
}

TEST_F(CommandRunTest, MissingImagesAreNamedInTheWindowsWordsAndEndWithStatusOne) {
  const testsupport::HandBuiltAvi plain = clipOf(12);
  testsupport::HandBuiltAvi damaged = plain;
  damaged.chunkBody = [plain](int k) {
    Bytes rows = testsupport::handBuiltFrame(plain, k).bytes;
    if (k == 5) rows.resize(10);
    return rows;
  };
  writeClip(here() + "/roto.avi", damaged);
  writeClip(here() + "/bien.avi", plain);
  testsupport::HandBuiltAvi unknown = plain;
  unknown.handler = unknown.compression = testsupport::getLe32({'Q', 'Z', 'X', '9'}, 0);
  unknown.chunkBody = [](int k) { return Bytes(40, static_cast<std::uint8_t>(k)); };
  writeClip(here() + "/raro.avi", unknown);
  // A folder in the way of one name: that file alone fails.
  ASSERT_TRUE(QDir(out()).mkdir("bien10.bmp"));
  const CommandResult result = runCommand({"-d", "out", "-s", "5", "roto.avi", "raro.avi", "bien.avi"}, here());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "roto.avi: No se pudieron leer 1 de 3 frames!\n"
            "raro.avi: No se encuentra el codec de compresion!\n"
            "bien.avi: Error al salvar out/bien10.bmp\n");
  std::set<QString> expected = namesOf("roto", {5, 15}, ".bmp");
  expected.merge(namesOf("bien", {5, 15}, ".bmp"));
  EXPECT_EQ(filesIn(out()), expected);
  // FFmpeg's own lines only when asked for.
  CommandStart start;
  start.arguments = {"-d", "out", "-s", "5", "roto.avi"};
  start.folder = here();
  start.addedEnvironment = {"CINESTRIP_FFMPEG_LOG=error"};
  const CommandResult asked = runCommand(start);
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(asked.err.find("[rawvideo @ "), std::string::npos) << asked.err;
  EXPECT_NE(asked.err.find("roto.avi: No se pudieron leer 1 de 3 frames!\n"), std::string::npos) << asked.err;
}

TEST_F(CommandRunTest, ADestinationThatStopsTakingFilesIsNamedOnceAndStopsEveryFile) {
  writeClip(here() + "/a.avi", clipOf(12));
  writeClip(here() + "/b.avi", clipOf(12));
  // /dev/full takes the open and refuses the write with "no space left", as a full disk does.
  ASSERT_EQ(::symlink("/dev/full", (out() + "/a10.bmp").toLocal8Bit().constData()), 0);
  const CommandResult result = runCommand({"-d", "out", "-s", "5", "a.avi", "b.avi"}, here());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "a.avi: No queda espacio en el destino, generacion detenida! out/a10.bmp\n");
  EXPECT_EQ(filesIn(out()), (std::set<QString>{"a5.bmp", "a10.bmp"}));
}

TEST_F(CommandRunTest, AStreamOfNoFramesMeetsTheIntervalGuard) {
  writeClip(here() + "/vacio.avi", clipOf(0));
  writeClip(here() + "/bien.avi", clipOf(3));
  const CommandResult result = runCommand({"-d", "out", "vacio.avi", "bien.avi"}, here());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vacio.avi: Error en numero de frames!\n");
  EXPECT_EQ(filesIn(out()), namesOf("bien", {5, 6, 7}, ".bmp"));
}

}  // namespace
