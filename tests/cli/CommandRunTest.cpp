// The command over several files: each named after its own file, a file that is not an AVI among
// good ones, two files that would write the same name, and the exit status when images are
// missing.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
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
              "texto.avi: no es un fichero de vídeo que se pueda leer\n"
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

// Several files at once meet one destination that fills: one message for the command, and every
// file stops there.
TEST_F(CommandRunTest, ADestinationThatStopsTakingFilesIsNamedOnceAndStopsEveryFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const testsupport::HandBuiltAvi clip = clipOf(40, 0, 201, 151);
  const QStringList videos = {"a.avi", "b.avi", "c.avi", "d.avi"};
  for (const QString& video : videos) writeClip(here() + "/" + video, clip);
  const qint64 imageBytes = 54 + static_cast<qint64>(testsupport::handBuiltFrame(clip, 0).bytes.size());
  // Room for about twelve images of the 160.
  const std::string size = "size=" + std::to_string(imageBytes * 12 / 1024) + "k";
  if (::mount("tmpfs", out().toLocal8Bit().constData(), "tmpfs", 0, size.c_str()) != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  QStringList arguments = {"-j", "4", "-d", "out"};
  arguments << videos;
  const CommandResult result = runCommand(arguments, here());
  const std::set<QString> written = filesIn(out());
  ASSERT_EQ(::umount(out().toLocal8Bit().constData()), 0);
  EXPECT_EQ(result.status, 1);
  std::size_t messages = 0;
  for (std::size_t at = 0; (at = result.err.find("No queda espacio en el destino", at)) != std::string::npos; ++at) {
    ++messages;
  }
  EXPECT_EQ(messages, 1u) << result.err;
  EXPECT_EQ(result.err.find("Error al salvar"), std::string::npos) << result.err;
  EXPECT_GT(written.size(), 4u);
  EXPECT_LE(written.size(), 12u);
  for (const QString& name : written) EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

// Sixteen files at once under `ulimit -n 20`: files waiting for lanes hold no video open, so
// every image is written, the same bytes as without the limit, and no video is taken for
// something it is not.
TEST_F(CommandRunTest, SixteenFilesAtOnceUnderALimitOfTwentyOpenFilesWriteEveryImage) {
  QStringList arguments = {"-j", "16"};
  std::set<QString> expected;
  for (int i = 0; i < 16; ++i) {
    const QString name = QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0'));
    // Each its own size and first position, long enough for lanes.
    writeClip(here() + "/" + name + ".avi", clipOf(24 + i, std::uint32_t(i), 31 + 2 * i, 13 + i));
    arguments << name + ".avi";
    expected.merge(namesOf(name, positionsFrom(i, i + 23 + i), ".bmp"));
  }
  ASSERT_TRUE(QDir(here()).mkdir("free"));
  const CommandResult free = runCommand(QStringList{"-d", "free"} + arguments, here());
  ASSERT_EQ(free.status, 0) << free.err;
  ASSERT_EQ(filesIn(here() + "/free"), expected);
  CommandStart start;
  start.arguments = QStringList{"-d", "out"} + arguments;
  start.folder = here();
  start.openFileLimit = 20;
  const CommandResult limited = runCommand(start);
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.err, "");
  ASSERT_EQ(filesIn(out()), expected);
  for (const QString& file : expected) {
    EXPECT_EQ(bytesOf(out(), file), bytesOf(here() + "/free", file)) << file.toStdString();
  }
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
