// Conversion into the delivered rows: pictures whose rows swscale fills straight in the block
// (whole 8-pixel blocks, even height, 4:2:0 or 4:2:2) and pictures that go through the padded conversion
// picture give FFmpeg's own pixels, bottom-up and top-down alike, in 24 and 32 bits.

#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/DibCheck.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// The rows of `dib` (`height` negative for top-down rows) in the order of a bottom-up DIB.
DibImage asBottomUp(const void* dib, int width, int height, int bitCount) {
  DibImage image = DibImage::blank(width, std::abs(height), bitCount);
  const int stride = image.stride();
  for (int row = 0; row < image.height; ++row) {
    const int from = height > 0 ? row : image.height - 1 - row;
    std::memcpy(image.bytes.data() + static_cast<std::ptrdiff_t>(row) * stride,
                dibPixels(dib) + static_cast<std::ptrdiff_t>(from) * stride, static_cast<std::size_t>(stride));
  }
  return image;
}

TEST(AviConversionRows, EveryRowLayoutGivesFfmpegsOwnPixels) {
  av_log_set_level(AV_LOG_FATAL);
  AviLibraryScope library;
  TempDir dir;
  const struct {
    const char* name;
    AVCodecID codec;
    const char* encoder;
    AVPixelFormat format;
    int width;
    int height;
  } clips[] = {
      // Straight into the block: whole 8-pixel blocks (rows 8 but not 16 bytes aligned), even
      // height, 4:2:0 or 4:2:2 at either range.
      {"Mpeg4 328x246", AV_CODEC_ID_MPEG4, "", AV_PIX_FMT_YUV420P, 328, 246},
      {"H264 336x190", AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, 336, 190},
      {"Mjpeg 4:2:2 full range 200x118", AV_CODEC_ID_MJPEG, "", AV_PIX_FMT_YUVJ422P, 200, 118},
      // Through the conversion picture: a part block at each row's end.
      {"Mpeg4 330x246", AV_CODEC_ID_MPEG4, "", AV_PIX_FMT_YUV420P, 330, 246},
      {"H264 330x190", AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, 330, 190},
  };
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.name);
    AviFixture f;
    f.codec = clip.codec;
    f.encoderName = clip.encoder;
    f.pixelFormat = clip.format;
    f.width = clip.width;
    f.height = clip.height;
    f.frames = 6;
    f.gopSize = 3;
    const std::string path = dir.file(std::string(clip.name) + ".avi");
    ASSERT_NO_THROW(writeAvi(f, path));
    std::vector<DibImage> cli;
    ASSERT_NO_THROW(cli = ffmpegCliFrames(path, f.width, f.height));
    ASSERT_EQ(static_cast<int>(cli.size()), f.frames);
    OpenedVideo video = openFirstVideo(path);
    ASSERT_EQ(video.streamResult, AVIERR_OK);
    for (const int bitCount : {24, 32}) {
      for (const int direction : {1, -1}) {
        SCOPED_TRACE(std::to_string(bitCount) + (direction > 0 ? " bits, bottom-up" : " bits, top-down"));
        BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height, bitCount);
        wanted.biHeight *= direction;
        GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
        ASSERT_NE(decoder, nullptr);
        for (int k : {4, 0, 5, 2}) {
          SCOPED_TRACE("position " + std::to_string(k));
          const void* dib = AVIStreamGetFrame(decoder.get(), k);
          ASSERT_NE(dib, nullptr);
          EXPECT_EQ(
              compareDib(asBottomUp(dib, f.width, wanted.biHeight, bitCount).bytes.data(), bitCount, cli[k]).maxAbs, 0);
        }
      }
    }
  }
}

}  // namespace
