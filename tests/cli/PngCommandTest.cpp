// -f png through the built command: each PNG holds exactly the pixels of the BMP the same run
// writes, whatever the frame's size and the decoder's row layout.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/AviWriter.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using PngCommandTest = CommandFolderTest;

// The first row where `a` and `b` differ, as text; empty when every pixel is the same.
std::string firstDifference(const QImage& a, const QImage& b) {
  // A size mismatch has to return first, because the row loop below takes its height and width
  // from `a` alone.
  if (a.size() != b.size()) return "sizes differ";
  // Converting both sides to RGB888 leaves three bytes a pixel in the same channel order, whatever
  // format each file was loaded in.
  const QImage rgbA = a.convertToFormat(QImage::Format_RGB888);
  const QImage rgbB = b.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < rgbA.height(); ++y) {
    // Only width * 3 bytes are compared, since QImage pads each row to a multiple of four: at 37
    // pixels, 111 bytes count and the 112th is padding with no set value.
    if (std::memcmp(rgbA.constScanLine(y), rgbB.constScanLine(y), static_cast<std::size_t>(rgbA.width()) * 3) != 0) {
      return "row " + std::to_string(y);
    }
  }
  return {};
}

TEST_F(PngCommandTest, EachPngHoldsThePixelsOfTheBmp) {
  testsupport::HandBuiltAvi rgb555 = clipOf(6, 0, 37, 23);
  rgb555.bitCount = 16;
  testsupport::HandBuiltAvi topDown = clipOf(6, 0, 37, 23);
  topDown.topDown = true;
  writeClip(here() + "/impar.avi", clipOf(6, 0, 37, 23));
  writeClip(here() + "/rgb555.avi", rgb555);
  writeClip(here() + "/invertido.avi", topDown);
  writeClip(here() + "/minimo.avi", clipOf(6, 0, 1, 1));
  testsupport::AviFixture mpeg4;
  mpeg4.codec = AV_CODEC_ID_MPEG4;
  mpeg4.pixelFormat = AV_PIX_FMT_YUV420P;
  mpeg4.width = 38;
  mpeg4.height = 22;
  mpeg4.frames = 6;
  testsupport::writeAvi(mpeg4, (here() + "/mpeg4.avi").toStdString());
  // Each name serves as the clip's stem, as its own folder under bmp/ and png/, and as the prefix
  // of its images, so the five clips never mix files.
  for (const char* name : {"impar", "rgb555", "invertido", "minimo", "mpeg4"}) {
    SCOPED_TRACE(name);
    const QString avi = QString::fromLatin1(name) + ".avi";
    ASSERT_TRUE(QDir(here()).mkpath(QStringLiteral("bmp/") + name));
    ASSERT_TRUE(QDir(here()).mkpath(QStringLiteral("png/") + name));
    ASSERT_EQ(runCommand({"-d", "bmp/" + QString::fromLatin1(name), avi}, here()).status, 0);
    const CommandResult png = runCommand({"-f", "png", "-d", "png/" + QString::fromLatin1(name), avi}, here());
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(filesIn(here() + "/png/" + name), namesOf(name, {0, 1, 2, 3, 4, 5}, ".png"));
    for (int position = 0; position < 6; ++position) {
      SCOPED_TRACE(position);
      const QImage fromBmp(QStringLiteral("%1/bmp/%2/%2%3.bmp").arg(here(), name).arg(position));
      const QImage fromPng(QStringLiteral("%1/png/%2/%2%3.png").arg(here(), name).arg(position));
      // Null images must stop the test here: two that failed to load have equal sizes and no rows,
      // so firstDifference would report them as the same.
      ASSERT_FALSE(fromBmp.isNull());
      ASSERT_FALSE(fromPng.isNull());
      EXPECT_EQ(firstDifference(fromBmp, fromPng), "");
    }
  }
}

TEST_F(PngCommandTest, AQualityGivenForPngIsRefusedSayingWhy) {
  writeClip(here() + "/clip.avi", clipOf(3, 0));
  const CommandResult result = runCommand({"-f", "png", "-c", "5", "-d", "out", "clip.avi"}, here());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, usageError("--calidad es para JPG: PNG se escribe sin pérdida"));
  // Checks that the refusal left nothing behind, even though the clip named is a good one.
  EXPECT_TRUE(filesIn(out()).empty());
}

}  // namespace
