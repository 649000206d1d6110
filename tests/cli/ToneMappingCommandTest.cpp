// HDR and BT.2020 video through the built command: 10-bit HEVC files made here from a known SDR
// picture (PQ and HLG, and BT.2020 SDR, each tagged), whose stills are held against FFmpeg's command
// line running the field's chain (zscale to linear light, BT.709 primaries, tonemap's Hable curve
// without desaturation, back to BT.709), kept at full colour resolution as a still is. The same
// files with their stored values kept must miss that mark, so the check can fail.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"

#include <QDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace testsupport;

using ToneMappingCommandTest = CommandFolderTest;

constexpr std::size_t kBmpHeaders = 54;
constexpr int kFrames = 6;
constexpr double kLeastPsnr = 40;

// A moving SDR test card of an awkward size carried into `transfer` and BT.2020, coded by x265 in
// 10 bits with B-frames and tagged as such.
std::string hdrMaking(const std::string& transfer) {
  return "-f lavfi -i testsrc2=size=334x190:rate=25 -frames:v " + std::to_string(kFrames) +
         " -vf zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" + transfer +
         ":m=bt2020nc:p=bt2020:r=tv:npl=100,format=yuv420p10le -c:v libx265 -x265-params log-level=error:colorprim="
         "bt2020:transfer=" +
         transfer + ":colormatrix=bt2020nc:bframes=2:keyint=4 -color_primaries bt2020 -color_trc " + transfer +
         " -colorspace bt2020nc";
}

const std::string kToBt709 =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv444p";

TEST_F(ToneMappingCommandTest, EachStillMatchesFfmpegsChainAndTheStoredValuesDoNot) {
  const struct {
    const char* file;
    std::string making;
    std::string chain;
    QStringList options;
    int width, height;
  } cases[] = {
      {"pq.mkv", hdrMaking("smpte2084"), kToBt709, {}, 334, 190},
      {"hlg.mp4", hdrMaking("arib-std-b67"), kToBt709, {}, 334, 190},
      {"bt2020.mkv", hdrMaking("bt2020-10"), "zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv444p", {}, 334, 190},
      {"pq-pequeno.mkv", hdrMaking("smpte2084"), kToBt709 + ",scale=161:92:flags=lanczos", {"--ancho", "161"}, 161, 92},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (here() + "/" + c.file).toStdString();
    ASSERT_NO_THROW(ffmpegCliWrite(c.making, path));
    std::vector<DibImage> reference;
    ASSERT_NO_THROW(reference = ffmpegCliFrames(path, c.width, c.height, c.chain));
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kFrames));
    const QString base = QString::fromLatin1(c.file).section(QLatin1Char('.'), 0, 0);
    for (const bool stored : {false, true}) {
      const QString folder = QStringLiteral("out/%1%2").arg(base, stored ? "-guardado" : "");
      ASSERT_TRUE(QDir(here()).mkpath(folder));
      const QStringList colours = stored ? QStringList{"--color-original"} : QStringList{};
      const CommandResult run =
          runCommand(QStringList{"-q", "-d", folder} + colours + c.options + QStringList{c.file}, here());
      ASSERT_EQ(run.status, 0) << run.err;
      for (const int k : {0, kFrames - 1}) {
        SCOPED_TRACE(k);
        const Bytes bmp = bytesOf(here() + "/" + folder, QStringLiteral("%1%2.bmp").arg(base).arg(k));
        ASSERT_EQ(bmp.size(), kBmpHeaders + static_cast<std::size_t>(reference[0].stride()) * c.height);
        const ImageDiff diff = compareDib(bmp.data() + kBmpHeaders, 24, reference[static_cast<std::size_t>(k)]);
        std::cout << c.file << (stored ? " stored values" : " in BT.709") << ", position " << k << ": PSNR "
                  << diff.psnr << " dB, largest difference " << diff.maxAbs << "\n";
        if (stored) {
          EXPECT_LT(diff.psnr, kLeastPsnr);
        } else {
          EXPECT_GE(diff.psnr, kLeastPsnr);
        }
      }
    }
  }
}

}  // namespace
