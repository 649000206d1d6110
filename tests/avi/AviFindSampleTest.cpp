// Key frames found from a position: where decoding can begin, as the index marks them, and where
// their pictures show, each decoded alone.

#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(AVIStreamFindSample(stream, c.position, c.flags), c.found)
        << "position " << c.position << " flags " << c.flags;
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
        EXPECT_EQ(AVIStreamFindSample(claims.stream.get(), position, flags),
                  AVIStreamFindSample(truth.stream.get(), position, flags))
            << "position " << position << " flags " << flags;
      }
      keys += AVIStreamFindSample(truth.stream.get(), position, FIND_NEXT | FIND_KEY) == position ? 1 : 0;
    }
    EXPECT_GT(keys, 2);
    EXPECT_LT(keys, fixture.frames / 2);
  }
}

}  // namespace

namespace {

// A codec that may reorder pictures and whose headers the library does not read (VC-1, WMV3,
// H.263) has a decoder begin at its first frame only: after any other key frame pictures may
// follow that display before it, in numbers not known. A codec that never reorders keeps the
// index's key frames; one that codes each frame alone has every frame a key frame.
TEST(AviFindSample, CodecsNotReadThatReorderBeginAtTheFirstFrameOnly) {
  struct Row {
    const char* name;
    std::uint32_t fourcc;
    // What FIND_NEXT | FIND_KEY gives from position 1, and FIND_PREV | FIND_KEY from position 15.
    std::int32_t nextFromOne;
    std::int32_t previousFromFifteen;
  };
  const Row rows[] = {{"WMV3", makeFourCC('W', 'M', 'V', '3'), -1, 0},
                      {"VC-1", makeFourCC('W', 'V', 'C', '1'), -1, 0},
                      {"H.263", makeFourCC('H', '2', '6', '3'), -1, 0},
                      {"MS-MPEG-4 v3", makeFourCC('M', 'P', '4', '3'), 1, 15},
                      {"Motion JPEG", makeFourCC('M', 'J', 'P', 'G'), 1, 15}};
  AviLibraryScope library;
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HandBuiltAvi avi;
    avi.frames = 20;
    avi.handler = row.fourcc;
    avi.compression = row.fourcc;
    avi.chunkBody = [](int k) { return std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(k)); };
    std::vector<std::uint8_t> bytes = buildAvi(avi).bytes;
    ASSERT_TRUE(claimEveryChunkKey(bytes));
    const std::string path = dir.file("keys.avi");
    writeBytes(path, bytes);
    const OpenedVideo video = openFirstVideo(path);
    ASSERT_NE(video.stream, nullptr);
    EXPECT_EQ(AVIStreamFindSample(video.stream.get(), 0, FIND_NEXT | FIND_KEY), 0);
    EXPECT_EQ(AVIStreamFindSample(video.stream.get(), 1, FIND_NEXT | FIND_KEY), row.nextFromOne);
    EXPECT_EQ(AVIStreamFindSample(video.stream.get(), 15, FIND_PREV | FIND_KEY), row.previousFromFifteen);
  }
}

// Where key frames' pictures show, against FFmpeg's key frames in display order, from every
// position both ways; each such picture, asked for from the last back to the first, is FFmpeg's.
TEST(AviFindKeyPicture, KeyPicturesShowAfterTheBFramesCodedBehindThem) {
  AviLibraryScope library;
  TempDir dir;
  struct Row {
    const char* name;
    bool packed;
    bool container;
  };
  const Row rows[] = {
      {"MPEG-4 AVI", false, false}, {"packed MPEG-4 AVI", true, false}, {"H.264 MKV, open groups", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.file(row.container ? "keys.mkv" : "keys.avi");
    if (row.container) {
      ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i testsrc=size=66x38:rate=25 -frames:v 70 -pix_fmt yuv420p "
                                     "-c:v libx264 -bf 3 -g 20 -x264-params open-gop=1:scenecut=0:b-adapt=0",
                                     path));
    } else {
      AviFixture fixture;
      fixture.codec = AV_CODEC_ID_MPEG4;
      fixture.pixelFormat = AV_PIX_FMT_YUV420P;
      fixture.width = 66;
      fixture.height = 38;
      fixture.frames = 70;
      fixture.gopSize = 20;
      fixture.maxBFrames = 2;
      fixture.packedBFrames = row.packed;
      ASSERT_NO_THROW(writeAvi(fixture, path));
    }
    std::vector<int> keys;
    ASSERT_NO_THROW(keys = ffprobeKeyFrames(path));
    ASSERT_GE(keys.size(), 3u);
    const OpenedVideo video = row.container ? openFirstVideoOfAnyContainer(path) : openFirstVideo(path);
    ASSERT_NE(video.stream, nullptr);
    PAVISTREAM stream = video.stream.get();
    const std::int32_t length = AVIStreamLength(stream);
    for (std::int32_t p = -2; p <= length + 2; ++p) {
      const auto after = std::lower_bound(keys.begin(), keys.end(), p);
      const auto notAfter = std::upper_bound(keys.begin(), keys.end(), p);
      const int next = after == keys.end() ? -1 : *after;
      const int previous = notAfter == keys.begin() ? -1 : *(notAfter - 1);
      EXPECT_EQ(AVIStreamFindKeyPicture(stream, p, FIND_NEXT | FIND_KEY), next) << p;
      EXPECT_EQ(AVIStreamFindKeyPicture(stream, p, FIND_PREV | FIND_KEY), previous) << p;
    }
    EXPECT_EQ(AVIStreamFindKeyPicture(stream, 0, FIND_NEXT), -1);
    EXPECT_EQ(AVIStreamFindKeyPicture(stream, 0, FIND_KEY), -1);

    std::vector<DibImage> cli;
    ASSERT_NO_THROW(cli = ffmpegCliFrames(path, 66, 38));
    ASSERT_EQ(cli.size(), static_cast<std::size_t>(length));
    const GetFramePtr decoder = openDecoder(stream);
    ASSERT_NE(decoder, nullptr);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
      const void* dib = AVIStreamGetFrame(decoder.get(), *key);
      ASSERT_NE(dib, nullptr) << *key;
      const auto* pixels = static_cast<const std::uint8_t*>(dib) + sizeof(BITMAPINFOHEADER);
      EXPECT_EQ(compareDib(pixels, 24, cli[static_cast<std::size_t>(*key)]).maxAbs, 0) << "key frame " << *key;
    }
  }
  EXPECT_EQ(AVIStreamFindKeyPicture(nullptr, 0, FIND_NEXT | FIND_KEY), -1);
}

}  // namespace
