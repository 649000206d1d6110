// Each reason a file or a destination cannot be used, named in its own words, once.

#include "cli/OpenedVideo.h"
#include "cli/SystemReason.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using OpenFailureTest = CommandFolderTest;

// Makes one file for each way of failing, then runs the command on each alone. Every run must end
// with status 2, one line of error and no image.
TEST_F(OpenFailureTest, EachFileThatCannotBeReadIsToldWhy) {
  writeClip(here() + "/bueno.avi", clipOf(4, 0));
  Bytes whole = bytesOf(here(), "bueno.avi");
  // An AVI cut off within its headers.
  testsupport::writeBytes((here() + "/cortado.avi").toStdString(), Bytes(whole.begin(), whole.begin() + 100));
  testsupport::writeBytes((here() + "/texto.avi").toStdString(), {'h', 'o', 'l', 'a', '\n'});
  testsupport::writeBytes((here() + "/vacio.avi").toStdString(), {});
  ASSERT_TRUE(QDir(here()).mkdir("carpeta.avi"));
  // Sound alone; an MP4 whose index (written last) never was; bytes of no format, under a
  // video's name too.
  ASSERT_NO_THROW(testsupport::ffmpegCliWrite("-f lavfi -i sine=frequency=440:duration=1 -c:a aac",
                                              (here() + "/sonido.m4a").toStdString()));
  ASSERT_NO_THROW(testsupport::ffmpegCliWrite("-f lavfi -i testsrc=size=166x98:rate=25 -frames:v 30 -pix_fmt yuv420p "
                                              "-c:v libx264",
                                              (here() + "/grabando.mp4").toStdString()));
  const Bytes recorded = bytesOf(here(), "grabando.mp4");
  // The bytes were read into memory first, so the same path can be overwritten. Keeping six tenths
  // loses the end of the file, where the index is.
  testsupport::writeBytes(
      (here() + "/grabando.mp4").toStdString(),
      Bytes(recorded.begin(), recorded.begin() + static_cast<std::ptrdiff_t>(recorded.size() * 6 / 10)));
  Bytes noise(64 * 1024);
  std::uint32_t x = 12345;
  for (std::uint8_t& byte : noise) {
    // A fixed start and unsigned arithmetic, which wraps, give the same noise in every run, so the
    // format probing sees the same bytes each time.
    x = x * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(x >> 24);
  }
  testsupport::writeBytes((here() + "/ruido.bin").toStdString(), noise);
  testsupport::writeBytes((here() + "/ruido.mp4").toStdString(), noise);
  // A path that goes through a file, "bueno.avi/dentro.avi", is told as missing and not as
  // damaged. The noise gets the same answer under both names, so an extension alone does not make
  // a file a damaged video.
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"falta.avi", "no existe ese fichero"},
      {"bueno.avi/dentro.avi", "no existe ese fichero"},
      {"carpeta.avi", "es una carpeta, no un fichero de vídeo"},
      {"texto.avi", "no es un fichero de vídeo que se pueda leer"},
      {"vacio.avi", "no es un fichero de vídeo que se pueda leer"},
      {"cortado.avi", "el fichero está dañado o incompleto: no se puede leer"},
      {"grabando.mp4", "el fichero está dañado o incompleto: no se puede leer"},
      {"sonido.m4a", "el fichero no tiene ningún flujo de vídeo"},
      {"ruido.bin", "no es un fichero de vídeo que se pueda leer"},
      {"ruido.mp4", "no es un fichero de vídeo que se pueda leer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CommandResult result = runCommand({"-d", "out", c.file}, here());
    EXPECT_EQ(result.status, 2);
    // The whole error output is compared, so a second message, or one printed by the decoding
    // library, would fail the test.
    EXPECT_EQ(result.err, std::string(c.file) + ": " + c.message + "\n");
    EXPECT_TRUE(filesIn(out()).empty());
  }
}

TEST_F(OpenFailureTest, EachDestinationThatCannotTakeImagesIsToldWhy) {
  writeClip(here() + "/clip.avi", clipOf(4, 0));
  testsupport::writeBytes((here() + "/fichero").toStdString(), {'x'});
  // The last two rows differ in where the path breaks: "fichero" is itself no folder, while
  // "fichero/dentro" has a file in the middle of the route.
  const struct {
    const char* destination;
    std::string message;
  } cases[] = {
      {"no-existe", "la carpeta de destino no existe: 'no-existe'"},
      {"fichero", "el destino no es una carpeta: 'fichero'"},
      {"fichero/dentro",
       "no se puede llegar a la carpeta de destino 'fichero/dentro': una parte de la ruta no es una carpeta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    const CommandResult result = runCommand({"-d", c.destination, "clip.avi"}, here());
    EXPECT_EQ(result.status, 2);
    // The fault is in the command line and not in a video, so the message comes as a usage error
    // without a file name in front.
    EXPECT_EQ(result.err, usageError(c.message));
  }
}

TEST(SystemReasonTest, ReasonsAreSpanishAndPermissionIsToldApart) {
  // A superuser reads every file, so a refused permission is shown here by its error number.
  EXPECT_EQ(failureOfSystemError(EACCES), OpenFailure::noPermission);
  EXPECT_EQ(failureOfSystemError(EPERM), OpenFailure::noPermission);
  EXPECT_EQ(failureOfSystemError(ENOENT), OpenFailure::missing);
  // ENOTDIR is what the system gives for a path through a plain file, so it shares a reason with
  // ENOENT, as the "bueno.avi/dentro.avi" case above expects.
  EXPECT_EQ(failureOfSystemError(ENOTDIR), OpenFailure::missing);
  EXPECT_EQ(failureOfSystemError(EIO), OpenFailure::damaged);
  EXPECT_EQ(systemReason(EACCES), "permiso denegado");
  EXPECT_EQ(systemReason(ENOSPC), "no queda espacio en el disco");
  EXPECT_EQ(systemReason(EROFS), "el disco es de solo lectura");
}

}  // namespace
