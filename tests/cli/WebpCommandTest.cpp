// -f webp through the built command: each still, decoded by FFmpeg's command line, is close to
// the BMP the same run writes, is named as a JPEG is, and is smaller than the JPEG of the same
// quality; a contact sheet is written as WebP too.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace testsupport;

using WebpCommandTest = CommandFolderTest;

// A BMP file's headers before its rows.
constexpr std::size_t kBmpHeaders = 54;

TEST_F(WebpCommandTest, EachStillIsCloseToTheBmpAndSmallerThanTheJpeg) {
  ASSERT_NO_THROW(ffmpegCliWrite(
      "-f lavfi -i testsrc2=size=178x100:rate=25 -vf scale=177:99 -frames:v 12 -pix_fmt yuv444p -c:v libx264 "
      "-bf 2 -g 5",
      (here() + "/clip.mp4").toStdString()));
  for (const char* format : {"bmp", "webp", "jpg"}) {
    ASSERT_TRUE(QDir(out()).mkpath(QString::fromLatin1(format)));
    const CommandResult run =
        runCommand({"-q", "-f", format, "-d", QStringLiteral("out/") + format, "clip.mp4"}, here());
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::vector<QString> padded;
  for (int k = 0; k < 12; ++k) padded.push_back(QStringLiteral("clip%1").arg(k, 2, 10, QLatin1Char('0')));
  std::set<QString> expected;
  for (const QString& name : padded) expected.insert(name + ".webp");
  EXPECT_EQ(filesIn(out() + "/webp"), expected);
  qint64 webpBytes = 0;
  qint64 jpegBytes = 0;
  for (int k = 0; k < 12; ++k) {
    webpBytes += QFileInfo(out() + "/webp/" + padded[static_cast<std::size_t>(k)] + ".webp").size();
    jpegBytes += QFileInfo(out() + "/jpg/" + padded[static_cast<std::size_t>(k)] + ".jpg").size();
  }
  // Against the BMP, as close as FFmpeg's own libwebp encoder gets from that BMP at quality 90.
  for (const int k : {0, 5, 11}) {
    SCOPED_TRACE(k);
    const QString bmpName = QStringLiteral("%1/bmp/clip%2.bmp").arg(out()).arg(k);
    const std::string reference = (here() + QStringLiteral("/ffmpeg%1.webp").arg(k)).toStdString();
    ASSERT_NO_THROW(ffmpegCliWrite("-i '" + bmpName.toStdString() + "' -c:v libwebp -quality 90", reference));
    std::vector<DibImage> ours;
    std::vector<DibImage> theirs;
    const QString webp = out() + "/webp/" + padded[static_cast<std::size_t>(k)] + ".webp";
    ASSERT_NO_THROW(ours = ffmpegCliFrames(webp.toStdString(), 177, 99));
    ASSERT_NO_THROW(theirs = ffmpegCliFrames(reference, 177, 99));
    ASSERT_EQ(ours.size(), 1u);
    const Bytes bmp = bytesOf(out() + "/bmp", QStringLiteral("clip%1.bmp").arg(k));
    ASSERT_EQ(bmp.size(), kBmpHeaders + static_cast<std::size_t>(ours[0].stride()) * 99);
    const double psnr = compareDib(bmp.data() + kBmpHeaders, 24, ours[0]).psnr;
    const double ffmpegPsnr = compareDib(bmp.data() + kBmpHeaders, 24, theirs[0]).psnr;
    std::cout << "WebP -c 9, position " << k << ": " << psnr << " dB against the BMP (FFmpeg's libwebp " << ffmpegPsnr
              << " dB)\n";
    // A sharp, saturated test card loses most to the halved colour resolution every lossy WebP has.
    EXPECT_GE(psnr, 25.0);
    EXPECT_GE(psnr, ffmpegPsnr - 0.5);
  }
  std::cout << "WebP -c 9: " << webpBytes << " bytes against " << jpegBytes << " of JPEG -c 9\n";
  EXPECT_LT(webpBytes, jpegBytes);
}

TEST_F(WebpCommandTest, AContactSheetIsWrittenAsWebp) {
  ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i testsrc2=size=177x99:rate=25 -frames:v 30 -pix_fmt yuv420p -c:v libx264",
                                 (here() + "/clip.mp4").toStdString()));
  const CommandResult run =
      runCommand({"-q", "--hoja", "3x2", "--ancho", "401", "-f", "webp", "-d", "out", "clip.mp4"}, here());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(filesIn(out()), std::set<QString>{"clip_hoja.webp"});
  const std::string probe = "ffprobe -v error -show_entries stream=codec_name,width -of csv=p=0 '" +
                            (out() + "/clip_hoja.webp").toStdString() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(probe.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe.get()), nullptr);
  EXPECT_EQ(std::string(line), "webp,401\n");
}

}  // namespace
