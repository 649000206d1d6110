// --ancho, --alto and --aspecto through the built command: in several containers, the first and the
// last still of each file against FFmpeg's command line scaling the same frame to the same size
// with the same filter (Lanczos to make smaller, bicubic to make larger), each still still the
// picture of its own position.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace testsupport;

using StillSizeCommandTest = CommandFolderTest;

// Sizes stills through the built command and checks them against frames FFmpeg scales from the
// same file. Each case makes its video, runs the command into its own folder and compares the
// pixels of the first and last BMP, past their headers, with the reference frames. The second test
// is about the options: those that do not go together must be refused without writing an image,
// and a contact sheet must be as wide as asked.
constexpr std::size_t kBmpHeaders = 54;
constexpr int kFrames = 7;

TEST_F(StillSizeCommandTest, EachStillIsFfmpegsScalingOfItsOwnFrame) {
  // Odd sizes, B-frames (display order is not decoding order) and a moving picture.
  const std::string odd = "-f lavfi -i testsrc2=size=178x100:rate=25 -vf scale=177:99,setsar=1 ";
  const std::string full = "-f lavfi -i testsrc2=size=1920x1080:rate=25 ";
  // Pixels of 64:45 make 720 stored columns show as 1024 (720 x 64 / 45), so the picture is
  // 1024x576. That is why a width of 320 gives 180 lines and not 256.
  const std::string pal = "-f lavfi -i testsrc2=size=720x576:rate=25 -vf setsar=64/45 ";
  const std::string frames = "-frames:v " + std::to_string(kFrames) + " ";
  const std::string x264 = "-c:v libx264 -bf 2 -g 4 ";
  const struct {
    const char* file;
    std::string making;
    QStringList options;
    // The size expected, the side not given being rounded to the nearest pixel: 99 x 320 / 177 =
    // 178.98 gives 179, and 1920 x 341 / 1080 = 606.2 gives 606. With both given, 320 and 400, the
    // picture fits inside them at 320x180.
    int width, height;
    bool enlarges;
  } cases[] = {
      {"impar.mkv", odd + frames + "-pix_fmt yuv444p " + x264, {"--ancho", "320", "--ampliar"}, 320, 179, true},
      {"impar.avi", odd + frames + "-c:v mpeg4", {"--ancho", "320", "--ampliar"}, 320, 179, true},
      {"impar-sin-ampliar.mp4", odd + frames + "-pix_fmt yuv444p " + x264, {"--ancho", "320"}, 177, 99, false},
      {"hd.mp4", full + frames + "-pix_fmt yuv420p " + x264, {"--alto", "341"}, 606, 341, false},
      {"hd.avi", full + frames + "-c:v mpeg4 -q:v 3", {"--alto", "341"}, 606, 341, false},
      {"pal.mkv", pal + frames + "-pix_fmt yuv420p " + x264, {"--ancho", "320"}, 320, 180, false},
      {"pal.mp4", pal + frames + "-pix_fmt yuv420p " + x264, {"--ancho", "320", "--alto", "400"}, 320, 180, false},
      {"pal.avi", pal + frames + "-c:v mpeg4 -q:v 3", {"--ancho", "320"}, 320, 180, false},
      {"pal-aspecto.mkv", pal + frames + "-pix_fmt yuv420p " + x264, {"--aspecto"}, 1024, 576, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (here() + "/" + c.file).toStdString();
    ASSERT_NO_THROW(ffmpegCliWrite(c.making, path));
    // Base names repeat: impar.mkv and impar.avi would both write impar0.bmp, so each file gets
    // its own folder.
    const QString folder = QStringLiteral("out/") + c.file;
    ASSERT_TRUE(QDir(here()).mkpath(folder));
    const CommandResult run = runCommand(QStringList{"-q", "-d", folder} + c.options + QStringList{c.file}, here());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<DibImage> reference;
    const std::string scaled = std::to_string(c.width) + ":" + std::to_string(c.height);
    // Without --ampliar a width of 320 leaves the 177x99 picture as it is, so the reference is not
    // scaled either.
    const bool sameSize = c.width == 177 && c.height == 99;
    const std::string filter = sameSize ? "" : "scale=" + scaled + (c.enlarges ? ":flags=bicubic" : ":flags=lanczos");
    ASSERT_NO_THROW(reference = ffmpegCliFrames(path, c.width, c.height, filter));
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kFrames));
    const QString base = QString::fromLatin1(c.file).section(QLatin1Char('.'), 0, 0);
    for (const int k : {0, kFrames - 1}) {
      SCOPED_TRACE(k);
      const Bytes bmp = bytesOf(here() + "/" + folder, QStringLiteral("%1%2.bmp").arg(base).arg(k));
      // Checked before the pixels are read past the headers. A BMP pads its rows to four bytes:
      // 606 pixels take 1818 bytes, stored as 1820, so 606x341 makes 54 + 1820 x 341 = 620674
      // bytes.
      ASSERT_EQ(bmp.size(), kBmpHeaders + static_cast<std::size_t>(reference[0].stride()) * c.height);
      const ImageDiff diff = compareDib(bmp.data() + kBmpHeaders, 24, reference[static_cast<std::size_t>(k)]);
      std::cout << c.file << " " << c.width << "x" << c.height << " position " << k << ": largest difference "
                << diff.maxAbs << ", PSNR " << diff.psnr << " dB\n";
      EXPECT_LE(diff.maxAbs, 3);
      // Its own frame, not a neighbour.
      const int other = k == 0 ? 1 : k - 1;
      // The neighbour (1 for position 0, 5 for position 6) must differ by more than the right
      // frame may; otherwise the limit of 3 above could not tell a still taken one frame off.
      EXPECT_GT(compareDib(bmp.data() + kBmpHeaders, 24, reference[static_cast<std::size_t>(other)]).maxAbs, 3);
    }
  }
}

TEST_F(StillSizeCommandTest, ASheetKeepsItsWidthAndTheOptionsOfAStillsSizeAreCheckedTogether) {
  ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 8 -c:v mpeg4",
                                 (here() + "/clip.avi").toStdString()));
  // A width of 150 would do for a still, which starts at 16, but not for a sheet, which starts at
  // 200.
  const struct {
    QStringList options;
    std::string refusal;
  } cases[] = {
      {{"--ancho", "8"}, "ancho no válido '8' (--ancho): use un número de píxeles de 16 a 16000"},
      {{"--alto", "alto"}, "alto no válido 'alto' (--alto): use un número de píxeles de 16 a 16000"},
      {{"--ancho", "150", "--hoja", "2x2"},
       "ancho no válido '150' (--ancho): use un número de píxeles de 200 a 16000"},
      {{"--hoja", "2x2", "--alto", "300"}, "--alto no va con --hoja: la hoja toma su alto de sus filas (use --ancho)"},
      {{"--aspecto", "--hoja", "2x2"}, "--hoja ya muestra cada frame en sus proporciones: no va junto con --aspecto"},
      {{"--aspecto", "--alto", "100"},
       "--aspecto es para el tamaño guardado: con --ancho o --alto las imágenes ya salen en sus proporciones"},
      {{"--ampliar"}, "--ampliar solo cuenta con --ancho o --alto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    const CommandResult run = runCommand(QStringList{"-d", "out"} + c.options + QStringList{"clip.avi"}, here());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, usageError(c.refusal));
  }
  // Nothing clears the folder between refusals, so this one check covers them all.
  EXPECT_TRUE(filesIn(out()).empty());
  // 333 does not divide evenly into two columns, yet the sheet must be exactly that wide.
  const CommandResult sheet = runCommand({"-q", "-d", "out", "--ancho", "333", "--hoja", "2x2", "clip.avi"}, here());
  ASSERT_EQ(sheet.status, 0) << sheet.err;
  EXPECT_EQ(QImage(out() + "/clip_hoja.jpg").width(), 333);
}

}  // namespace
