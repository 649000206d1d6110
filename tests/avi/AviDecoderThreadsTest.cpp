// A decoder opened for frames on threads of its own starts them only when it is first asked for a
// frame: one a caller opens and leaves idle holds none.

#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

std::size_t threadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(AviDecoderThreads, ADecoderStartsItsThreadsWithItsFirstFrame) {
  testsupport::AviLibraryScope library;
  testsupport::TempDir dir;
  testsupport::AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.frames = 6;
  if (!testsupport::encoderAvailable(fixture)) GTEST_SKIP() << "no MPEG-4 encoder";
  const std::string path = dir.file("clip.avi");
  testsupport::writeAvi(fixture, path);
  const testsupport::OpenedVideo video = testsupport::openFirstVideo(path);
  const BITMAPINFOHEADER wanted = testsupport::wantedFormat(fixture.width, fixture.height);
  const std::size_t before = threadsOfThisProcess();
  const testsupport::GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(threadsOfThisProcess(), before) << "threads started by a decoder nobody asked yet";
  EXPECT_NE(AVIStreamGetFrame(decoder.get(), 3), nullptr);
  // libavcodec gives a decoder frame threads only where there is more than one core.
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(threadsOfThisProcess(), before);
  }
}

}  // namespace
