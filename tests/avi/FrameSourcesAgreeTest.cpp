// The same pictures in an AVI file and remuxed into Matroska: our AVI reader and the libavformat
// reader, each behind the library's handles, give the same positions, key positions, rate, times
// and frames.

#include "tests/support/AviHandles.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace testsupport;

std::vector<std::uint8_t> frameBytes(PGETFRAME decoder, std::int32_t position) {
  const auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(decoder, position));
  if (dib == nullptr) return {};
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib, sizeof header);
  return std::vector<std::uint8_t>(dib, dib + sizeof header + static_cast<std::size_t>(header.biSizeImage));
}

TEST(FrameSourcesAgree, AnAviAndItsPicturesRemuxedIntoMatroskaReadAlike) {
  av_log_set_level(AV_LOG_FATAL);
  const AviLibraryScope library;
  const TempDir dir;
  const std::string avi = dir.file("clip.avi");
  const std::string mkv = dir.file("clip.mkv");
  // An awkward size, a key frame every 7 frames and a rate that is not whole.
  ASSERT_NO_THROW(ffmpegCliWrite(
      "-f lavfi -i testsrc=size=66x46:rate=30000/1001 -frames:v 23 -c:v mpeg4 -g 7 -bf 0 -qscale:v 3", avi));
  ASSERT_NO_THROW(ffmpegCliWrite("-i " + avi + " -c copy", mkv));

  const OpenedVideo fromAvi = openFirstVideoOfAnyContainer(avi);
  const OpenedVideo fromMkv = openFirstVideoOfAnyContainer(mkv);
  ASSERT_EQ(fromAvi.streamResult, AVIERR_OK);
  ASSERT_EQ(fromMkv.streamResult, AVIERR_OK);
  AVIFILEINFOA aviFile{};
  AVIFILEINFOA mkvFile{};
  ASSERT_EQ(AVIFileInfo(fromAvi.file.get(), &aviFile, sizeof aviFile), AVIERR_OK);
  ASSERT_EQ(AVIFileInfo(fromMkv.file.get(), &mkvFile, sizeof mkvFile), AVIERR_OK);
  // Each went to its own reader.
  EXPECT_STREQ(aviFile.szFileType, "AVI File");
  EXPECT_STRNE(mkvFile.szFileType, "AVI File");

  PAVISTREAM a = fromAvi.stream.get();
  PAVISTREAM m = fromMkv.stream.get();
  const std::int32_t length = AVIStreamLength(a);
  ASSERT_EQ(length, 23);
  EXPECT_EQ(AVIStreamLength(m), length);
  EXPECT_EQ(AVIStreamStart(a), 0);
  EXPECT_EQ(AVIStreamStart(m), 0);

  AVISTREAMINFOA aviStream{};
  AVISTREAMINFOA mkvStream{};
  ASSERT_EQ(AVIStreamInfo(a, &aviStream, sizeof aviStream), AVIERR_OK);
  ASSERT_EQ(AVIStreamInfo(m, &mkvStream, sizeof mkvStream), AVIERR_OK);
  EXPECT_EQ(std::uint64_t{aviStream.dwRate} * mkvStream.dwScale, std::uint64_t{mkvStream.dwRate} * aviStream.dwScale);
  EXPECT_EQ(aviStream.rcFrame.right, mkvStream.rcFrame.right);
  EXPECT_EQ(aviStream.rcFrame.bottom, mkvStream.rcFrame.bottom);

  for (std::int32_t position = 0; position < length; ++position) {
    SCOPED_TRACE("position " + std::to_string(position));
    for (const std::int32_t way : {FIND_NEXT, FIND_PREV}) {
      EXPECT_EQ(AVIStreamFindSample(a, position, FIND_KEY | way), AVIStreamFindSample(m, position, FIND_KEY | way));
    }
    // The AVI's positions carry no times of their own: position p shows at p × dwScale / dwRate,
    // which Matroska keeps to its millisecond clock.
    EXPECT_EQ(AVIStreamPositionTime(a, position), -1);
    const double expected = 1e6 * position * aviStream.dwScale / aviStream.dwRate;
    EXPECT_NEAR(static_cast<double>(AVIStreamPositionTime(m, position)), expected, 1000.0);
  }

  const GetFramePtr aviDecoder = openDecoder(a);
  const GetFramePtr mkvDecoder = openDecoder(m);
  ASSERT_TRUE(aviDecoder && mkvDecoder);
  // Backwards from the end, so that each request goes back to a key frame.
  std::vector<std::int32_t> order(static_cast<std::size_t>(length));
  std::iota(order.rbegin(), order.rend(), 0);
  for (const std::int32_t position : order) {
    SCOPED_TRACE("frame " + std::to_string(position));
    const std::vector<std::uint8_t> fromAviBytes = frameBytes(aviDecoder.get(), position);
    ASSERT_FALSE(fromAviBytes.empty());
    EXPECT_TRUE(fromAviBytes == frameBytes(mkvDecoder.get(), position));
  }
}

}  // namespace
