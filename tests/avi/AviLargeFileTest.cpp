// A file over 1 GiB: libavformat continues it in OpenDML 'AVIX' parts, and the
// last frames live there. Written at test time and removed when the test ends.

#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/DibCheck.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace testsupport;

constexpr std::uintmax_t kOneGiB = std::uintmax_t{1} << 30;

TEST(AviLargeFile, FramesInLaterRiffPartsDecode) {
  av_log_set_level(AV_LOG_FATAL);
  TempDir dir;
  const std::uintmax_t freeBytes = std::filesystem::space(dir.path()).available;
  if (freeBytes < 2 * kOneGiB) GTEST_SKIP() << "needs 2 GiB free in the temp folder, has " << freeBytes;

  AviFixture f;
  f.codec = AV_CODEC_ID_RAWVIDEO;
  f.pixelFormat = AV_PIX_FMT_BGR24;
  f.width = 1280;
  f.height = 720;
  f.frames = 400;
  const std::string path = dir.file("large.avi");
  WrittenAvi written;
  ASSERT_NO_THROW(written = writeAvi(f, path));
  ASSERT_GT(static_cast<std::uintmax_t>(written.fileBytes), kOneGiB);

  AviLibraryScope library;
  const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(AVIStreamLength(video.stream.get()), f.frames);
  // The last frame first, then both sides of the part boundary, forwards and back.
  for (int k : {399, 0, 398, 200, 390, 380, 395, 399}) {
    SCOPED_TRACE("position " + std::to_string(k));
    const void* dib = AVIStreamGetFrame(decoder.get(), k);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(headerMismatch(dib, wanted), "");
    EXPECT_EQ(compareDib(dibPixels(dib), 24, patternDib(k, f.width, f.height)).maxAbs, 0);
  }
}

}  // namespace
