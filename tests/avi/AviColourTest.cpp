// Colour as the file says: each frame is converted with its own matrix and range, as FFmpeg's
// command line converts it, and MJPEG's full-range formats reach swscale without a warning.

#include "source/decode/FfmpegLog.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/DibCheck.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Only rounding may differ from FFmpeg's own conversion; a BT.601 reading of BT.709 misses by far.
constexpr double kMinPsnrToCli = 45;
// Coding loss against the image fed to the encoder, as in the codec table.
constexpr double kLocalToFed = 30;

struct ColourCase {
  const char* name;
  AviFixture fixture;
};

AviFixture colourFixture(AVCodecID codec, const char* encoder, AVPixelFormat format, AVColorSpace colorspace,
                         AVColorRange range) {
  AviFixture f;
  f.codec = codec;
  f.encoderName = encoder;
  f.pixelFormat = format;
  f.width = 330;
  f.height = 246;
  f.frames = 10;
  f.gopSize = 4;
  f.colorspace = colorspace;
  f.colorRange = range;
  return f;
}

void PrintTo(const ColourCase& row, std::ostream* out) { *out << row.name; }

std::vector<ColourCase> colourCases() {
  return {
      {"H264Bt709", colourFixture(AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG)},
      // Full range in H.264 comes out of the decoder as a J format.
      {"H264FullRange",
       colourFixture(AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG)},
      {"Mpeg4Untagged",
       colourFixture(AV_CODEC_ID_MPEG4, "", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED)},
      {"MjpegFullRange",
       colourFixture(AV_CODEC_ID_MJPEG, "", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED)},
  };
}

class AviColour : public ::testing::TestWithParam<ColourCase> {
 protected:
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_P(AviColour, FramesMatchFfmpegsOwnConversion) {
  const AviFixture& f = GetParam().fixture;
  ASSERT_TRUE(encoderAvailable(f));
  const std::string path = dir_.file(std::string(GetParam().name) + ".avi");
  ASSERT_NO_THROW(writeAvi(f, path));
  std::vector<DibImage> cli;
  ASSERT_NO_THROW(cli = ffmpegCliFrames(path, f.width, f.height));
  ASSERT_EQ(static_cast<int>(cli.size()), f.frames);
  // The same frames read as BT.601: the row must tell the two matrices apart.
  std::vector<DibImage> cliBt601;
  if (f.colorspace == AVCOL_SPC_BT709) {
    ASSERT_NO_THROW(cliBt601 = ffmpegCliFrames(path, f.width, f.height, "scale=in_color_matrix=bt601"));
    ASSERT_EQ(cliBt601.size(), cli.size());
  }

  const auto [video, decoder, failure] = openVideoDecoder(path);
  ASSERT_EQ(failure, "");
  for (int k : {9, 0, 5, 4, 1, 8}) {
    SCOPED_TRACE("position " + std::to_string(k));
    const void* dib = AVIStreamGetFrame(decoder.get(), k);
    ASSERT_NE(dib, nullptr);
    EXPECT_GE(compareDib(dibPixels(dib), 24, cli[k]).psnr, kMinPsnrToCli);
    const LocalDiff toFed = worstLocalDiff(dibPixels(dib), 24, fedImage(f, k));
    EXPECT_LE(toFed.worst(), kLocalToFed) << toFed.describe();
    if (!cliBt601.empty()) {
      EXPECT_LT(compareDib(dibPixels(dib), 24, cliBt601[k]).psnr, kMinPsnrToCli);
      EXPECT_LT(compareDib(cliBt601[k], cli[k]).psnr, kMinPsnrToCli) << "the two matrices give the same picture";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, AviColour, ::testing::ValuesIn(colourCases()),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// Lines FFmpeg logs while installed; the library's own handler comes back afterwards.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    av_log_set_level(AV_LOG_TRACE);
    av_log_set_callback(&LogCapture::keep);
  }
  ~LogCapture() { routeFfmpegLog(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static std::vector<std::string> linesContaining(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<std::string> found;
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> kept;
    return kept;
  }
  static void keep(void*, int, const char* format, va_list arguments) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::lock_guard<std::mutex> lock(mutex());
    lines().emplace_back(text);
  }
};

TEST(AviColourLog, MjpegFramesConvertWithoutTheDeprecatedFormatWarning) {
  AviLibraryScope library;
  TempDir dir;
  AviFixture f =
      colourFixture(AV_CODEC_ID_MJPEG, "", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED);
  f.width = 161;
  f.height = 97;
  const std::string path = dir.file("mjpeg.avi");
  ASSERT_NO_THROW(writeAvi(f, path));
  const auto [video, decoder, failure] = openVideoDecoder(path);
  ASSERT_EQ(failure, "");
  const LogCapture capture;
  for (int k : {0, 7, 3}) ASSERT_NE(AVIStreamGetFrame(decoder.get(), k), nullptr);
  EXPECT_EQ(LogCapture::linesContaining("deprecated pixel format").size(), 0u);
}

}  // namespace
