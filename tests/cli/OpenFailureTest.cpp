// Each reason a file or a destination cannot be used, named in its own words, once.

#include "cli/OpenedVideo.h"
#include "cli/SystemReason.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using OpenFailureTest = CommandFolderTest;

TEST_F(OpenFailureTest, EachFileThatCannotBeReadIsToldWhy) {
  writeClip(here() + "/bueno.avi", clipOf(4, 0));
  Bytes whole = bytesOf(here(), "bueno.avi");
  // An AVI cut off within its headers.
  testsupport::writeBytes((here() + "/cortado.avi").toStdString(), Bytes(whole.begin(), whole.begin() + 100));
  testsupport::writeBytes((here() + "/texto.avi").toStdString(), {'h', 'o', 'l', 'a', '\n'});
  testsupport::writeBytes((here() + "/vacio.avi").toStdString(), {});
  ASSERT_TRUE(QDir(here()).mkdir("carpeta.avi"));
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CommandResult result = runCommand({"-d", "out", c.file}, here());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, std::string(c.file) + ": " + c.message + "\n");
    EXPECT_TRUE(filesIn(out()).empty());
  }
}

TEST_F(OpenFailureTest, EachDestinationThatCannotTakeImagesIsToldWhy) {
  writeClip(here() + "/clip.avi", clipOf(4, 0));
  testsupport::writeBytes((here() + "/fichero").toStdString(), {'x'});
  const struct {
    const char* destination;
    std::string message;
  } cases[] = {
      {"no-existe", "la carpeta de destino no existe: 'no-existe'"},
      {"fichero", "el destino no es una carpeta: 'fichero'"},
      {"fichero/dentro", "no se puede llegar a la carpeta de destino 'fichero/dentro': una parte de la ruta no es una carpeta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    const CommandResult result = runCommand({"-d", c.destination, "clip.avi"}, here());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, usageError(c.message));
  }
}

TEST(SystemReasonTest, ReasonsAreSpanishAndPermissionIsToldApart) {
  // A superuser reads every file, so a refused permission is shown here by its error number.
  EXPECT_EQ(failureOfSystemError(EACCES), OpenFailure::noPermission);
  EXPECT_EQ(failureOfSystemError(EPERM), OpenFailure::noPermission);
  EXPECT_EQ(failureOfSystemError(ENOENT), OpenFailure::missing);
  EXPECT_EQ(failureOfSystemError(ENOTDIR), OpenFailure::missing);
  EXPECT_EQ(failureOfSystemError(EIO), OpenFailure::damaged);
  EXPECT_EQ(systemReason(EACCES), "permiso denegado");
  EXPECT_EQ(systemReason(ENOSPC), "no queda espacio en el disco");
  EXPECT_EQ(systemReason(EROFS), "el disco es de solo lectura");
}

}  // namespace
