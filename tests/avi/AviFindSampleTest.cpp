// Key frames found from a position, as the index marks them.

#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace testsupport;

TEST(AviFindSample, KeyFramesAtOrAfterAndAtOrBeforeAPosition) {
  AviLibraryScope library;
  TempDir dir;
  AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.frames = 40;
  fixture.gopSize = 12;
  const std::string path = dir.file("keys.avi");
  ASSERT_EQ(writeAvi(fixture, path).keyframes, 4);
  const OpenedVideo video = openFirstVideo(path);
  ASSERT_NE(video.stream, nullptr);
  PAVISTREAM stream = video.stream.get();
  struct Case {
    std::int32_t position;
    std::int32_t flags;
    std::int32_t found;
  };
  const Case cases[] = {
      {0, FIND_NEXT | FIND_KEY, 0},   {1, FIND_NEXT | FIND_KEY, 12},  {12, FIND_NEXT | FIND_KEY, 12},
      {37, FIND_NEXT | FIND_KEY, -1}, {-5, FIND_NEXT | FIND_KEY, 0},  {13, FIND_PREV | FIND_KEY, 12},
      {11, FIND_PREV | FIND_KEY, 0},  {0, FIND_PREV | FIND_KEY, 0},   {1000, FIND_PREV | FIND_KEY, 36},
      {-1, FIND_PREV | FIND_KEY, -1}, {5, FIND_NEXT, -1},             {5, FIND_KEY, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AVIStreamFindSample(stream, c.position, c.flags), c.found) << "position " << c.position << " flags " << c.flags;
  }
  EXPECT_EQ(AVIStreamFindSample(nullptr, 0, FIND_NEXT | FIND_KEY), -1);
}

}  // namespace
