// The time of each position of a container's stream: its presentation time from the first frame's,
// against ffprobe's frame times, on a file of variable frame rate and on one whose first frames an
// edit list cuts away.

#include "tests/support/AviHandles.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace testsupport;

struct TimesRow {
  const char* name;
  const char* extension;
  // How the file is written from 40 frames of the test pattern at 25 frames a second.
  const char* encoder;
  // Then made again from it, when not empty ("{}" stands for the written file).
  const char* remake;
  // The remake damaged the times: the frames keep those of the written file.
  bool timesOfTheWrittenFile = false;
};

void PrintTo(const TimesRow& row, std::ostream* out) { *out << row.name; }

std::vector<TimesRow> timesRows() {
  // Each third frame shown half a frame longer.
  const char* uneven = "-vf 'setpts=(N+floor(N/3)*0.5)/25/TB' -fps_mode passthrough -c:v libx264 -bf 2 -g 12";
  return {
      {"MkvVariableRate", "mkv", uneven, ""},
      {"Mp4VariableRate", "mp4", uneven, ""},
      {"TsVariableRate", "ts", uneven, ""},
      {"Mp4EditListCut", "mp4", "-c:v libx264 -bf 3 -g 12", "-ss 0.3 -i {} -c copy"},
      // Decoding times written as presentation times; every fourth packet without a presentation
      // time.
      {"TsTimesInDecodeOrder", "ts", "-c:v libx264 -bf 2 -g 12", "-i {} -c copy -bsf:v setts=pts=DTS", true},
      {"TsSomeTimesMissing", "ts", "-c:v libx264 -bf 2 -g 12",
       "-i {} -c copy -bsf:v 'setts=pts=if(eq(mod(N\\,4)\\,1)\\,NOPTS\\,PTS)'", true},
      // MPEG-PS keeps the decoding times of the packets that lost theirs (a P-frame shows later),
      // made from a transport stream whose every frame has its time.
      {"PsSomeTimesMissing", "mpg", "-c:v mpeg2video -bf 2 -g 12 -f mpegts",
       "-i {} -c copy -bsf:v 'setts=pts=if(eq(mod(N\\,4)\\,1)\\,NOPTS\\,PTS)' -f vob", true},
  };
}

class ContainerTimes : public ::testing::TestWithParam<TimesRow> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_P(ContainerTimes, PositionTimesAreTheFramesPresentationTimes) {
  const TimesRow& row = GetParam();
  const std::string path = dir_.file(std::string(row.name) + "." + row.extension);
  const std::string written =
      std::string(row.remake).empty() ? path : dir_.file(std::string("source.") + row.extension);
  ASSERT_NO_THROW(ffmpegCliWrite(
      std::string("-f lavfi -i testsrc=size=166x98:rate=25 -frames:v 40 -pix_fmt yuv420p ") + row.encoder, written));
  if (!std::string(row.remake).empty()) {
    std::string arguments = row.remake;
    arguments.replace(arguments.find("{}"), 2, "'" + written + "'");
    ASSERT_NO_THROW(ffmpegCliWrite(arguments, path));
  }
  std::vector<double> probed;
  ASSERT_NO_THROW(probed = ffprobeFrameTimes(row.timesOfTheWrittenFile ? written : path));
  ASSERT_GT(probed.size(), 10u);

  PAVIFILE rawFile = nullptr;
  ASSERT_EQ(AVIFileOpenAnyContainer(&rawFile, path.c_str(), OF_SHARE_DENY_WRITE), AVIERR_OK);
  const AviFilePtr file(rawFile);
  PAVISTREAM rawStream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file.get(), &rawStream, streamtypeVIDEO, 0), AVIERR_OK);
  const AviStreamPtr stream(rawStream);
  const int length = AVIStreamLength(stream.get());
  ASSERT_EQ(length, static_cast<int>(probed.size()));
  bool uneven = false;
  for (int p = 0; p < length; ++p) {
    const auto expected =
        static_cast<std::int64_t>(std::llround((probed[static_cast<std::size_t>(p)] - probed[0]) * 1e6));
    // ffprobe prints microseconds; a time base finer than that may round either way.
    EXPECT_NEAR(static_cast<double>(AVIStreamPositionTime(stream.get(), p)), static_cast<double>(expected), 1.0)
        << "position " << p;
    if (p >= 2) {
      const std::int64_t step = AVIStreamPositionTime(stream.get(), p) - AVIStreamPositionTime(stream.get(), p - 1);
      const std::int64_t before =
          AVIStreamPositionTime(stream.get(), p - 1) - AVIStreamPositionTime(stream.get(), p - 2);
      uneven = uneven || std::llabs(step - before) > 1000;
    }
  }
  EXPECT_EQ(uneven, std::string(row.name).find("Variable") != std::string::npos)
      << "the file's frames should be timed as written";
  EXPECT_GT(AVIStreamPositionTime(stream.get(), length), AVIStreamPositionTime(stream.get(), length - 1))
      << "the end of the last frame";
  EXPECT_EQ(AVIStreamPositionTime(stream.get(), length + 1), -1);
  EXPECT_EQ(AVIStreamPositionTime(stream.get(), -1), -1);
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerTimes, ::testing::ValuesIn(timesRows()),
                         [](const ::testing::TestParamInfo<TimesRow>& info) { return std::string(info.param.name); });

}  // namespace
