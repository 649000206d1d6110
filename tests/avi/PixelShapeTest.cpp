// AVIStreamSampleAspect: the shape of a stream's pixels from the file's video properties header,
// square where nothing says otherwise, and its errors.

#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

struct AspectRow {
  const char* what;
  std::string arguments;  // for ffmpeg, before the output file
  std::int32_t num;
  std::int32_t den;
};

// The opened file's stream tells the row's shape.
void expectShape(const OpenedVideo& video, const AspectRow& row) {
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  std::int32_t num = 0;
  std::int32_t den = 0;
  ASSERT_EQ(AVIStreamSampleAspect(video.stream.get(), &num, &den), AVIERR_OK);
  EXPECT_EQ(num, row.num);
  EXPECT_EQ(den, row.den);
}

TEST(PixelShape, ComesFromTheFilesVideoPropertiesAndIsSquareWithoutThem) {
  const AviLibraryScope library;
  const TempDir dir;
  const std::string input = "-f lavfi -i testsrc2=size=352x288:rate=25:duration=0.2 ";
  const std::vector<AspectRow> rows{
      {"MPEG-4 of pixels 16:11", input + "-vf setsar=16/11 -c:v mpeg4", 16, 11},
      {"H.264 of pixels 4:3, reduced from 8:6", input + "-vf setsar=8/6 -c:v libx264 -pix_fmt yuv420p", 4, 3},
      {"MPEG-4 of tall pixels 10:11", input + "-vf setsar=10/11 -c:v mpeg4", 10, 11},
      {"MPEG-4 of square pixels", input + "-c:v mpeg4", 1, 1},
  };
  for (const AspectRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.file("aspect.avi");
    ASSERT_NO_THROW(ffmpegCliWrite(row.arguments, path));
    const OpenedVideo video = openFirstVideo(path);
    expectShape(video, row);
  }
}

// Other containers: the shape as the container states it, turned with the frames that a display
// matrix turns a quarter.
TEST(PixelShape, OtherContainersGiveTheUprightFramesPixels) {
  const AviLibraryScope library;
  const TempDir dir;
  const std::string input = "-f lavfi -i testsrc2=size=352x288:rate=25:duration=0.2 -c:v libx264 -pix_fmt yuv420p ";
  const std::vector<AspectRow> rows{
      {"MKV of pixels 16:11", input + "-vf setsar=16/11", 16, 11},
      {"MP4 of square pixels", input, 1, 1},
      {"MP4 of pixels 4:3 turned a quarter", input + "-vf setsar=4/3", 3, 4},
  };
  for (const AspectRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string what = row.what;
    const std::string path = dir.file(what.substr(0, 3) == "MKV" ? "aspect.mkv" : "aspect.mp4");
    ASSERT_NO_THROW(ffmpegCliWrite(row.arguments, path));
    if (what.find("turned") != std::string::npos) {
      // The display matrix goes in as a copy's rotation tag, as a phone's file carries it.
      const std::string turned = dir.file("turned.mp4");
      ASSERT_NO_THROW(ffmpegCliWrite("-i " + path + " -c copy -metadata:s:v:0 rotate=90", turned));
      std::filesystem::rename(turned, path);
    }
    const OpenedVideo video = openFirstVideoOfAnyContainer(path);
    expectShape(video, row);
  }
}

TEST(PixelShape, AHandBuiltFileIsSquareAndBadArgumentsLeaveTheOutputsAlone) {
  const AviLibraryScope library;
  const TempDir dir;
  const std::string path = dir.file("plain.avi");
  writeBytes(path, buildAvi(HandBuiltAvi{}).bytes);
  const OpenedVideo video = openFirstVideo(path);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  std::int32_t num = 7;
  std::int32_t den = 7;
  ASSERT_EQ(AVIStreamSampleAspect(video.stream.get(), &num, &den), AVIERR_OK);
  EXPECT_EQ(num, 1);
  EXPECT_EQ(den, 1);
  num = den = 7;
  EXPECT_EQ(AVIStreamSampleAspect(video.stream.get(), nullptr, &den), AVIERR_BADPARAM);
  EXPECT_EQ(AVIStreamSampleAspect(video.stream.get(), &num, nullptr), AVIERR_BADPARAM);
  EXPECT_EQ(AVIStreamSampleAspect(nullptr, &num, &den), AVIERR_BADHANDLE);
  EXPECT_EQ(num, 7);
  EXPECT_EQ(den, 7);
}

}  // namespace
