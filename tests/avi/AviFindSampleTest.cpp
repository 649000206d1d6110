// Key frames found from a position, as the index marks them.

#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// An index that calls every chunk a key frame: only the chunks that code an intra picture are
// places to begin decoding, in an MPEG-4 Visual and an H.264 stream with B-frames alike.
TEST(AviFindSample, AnIndexCallingEveryChunkKeyIsCheckedAgainstThePictures) {
  AviLibraryScope library;
  TempDir dir;
  AviFixture mpeg4;
  mpeg4.codec = AV_CODEC_ID_MPEG4;
  mpeg4.pixelFormat = AV_PIX_FMT_YUV420P;
  mpeg4.frames = 40;
  mpeg4.gopSize = 12;
  mpeg4.maxBFrames = 2;
  AviFixture h264 = mpeg4;
  h264.codec = AV_CODEC_ID_H264;
  h264.encoderName = "libx264";
  for (const AviFixture& fixture : {mpeg4, h264}) {
    SCOPED_TRACE(fixture.encoderName.empty() ? "MPEG-4 Visual" : "H.264");
    if (!encoderAvailable(fixture)) continue;
    const std::string honest = dir.file("honest.avi");
    const std::string claiming = dir.file("claiming.avi");
    writeAvi(fixture, honest);
    std::vector<std::uint8_t> bytes = readBytes(honest);
    ASSERT_TRUE(claimEveryChunkKey(bytes));
    writeBytes(claiming, bytes);
    const OpenedVideo truth = openFirstVideo(honest);
    const OpenedVideo claims = openFirstVideo(claiming);
    ASSERT_NE(truth.stream, nullptr);
    ASSERT_NE(claims.stream, nullptr);
    int keys = 0;
    for (std::int32_t position = 0; position < fixture.frames; ++position) {
      for (const std::int32_t flags : {FIND_NEXT | FIND_KEY, FIND_PREV | FIND_KEY}) {
        EXPECT_EQ(AVIStreamFindSample(claims.stream.get(), position, flags), AVIStreamFindSample(truth.stream.get(), position, flags))
            << "position " << position << " flags " << flags;
      }
      keys += AVIStreamFindSample(truth.stream.get(), position, FIND_NEXT | FIND_KEY) == position ? 1 : 0;
    }
    EXPECT_GT(keys, 2);
    EXPECT_LT(keys, fixture.frames / 2);
  }
}

}  // namespace
