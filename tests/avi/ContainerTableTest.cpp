// Files of other containers than AVI, written at test time by FFmpeg's command line: each position,
// read in every order and in lanes, must give the picture FFmpeg's command line decodes as that
// frame (`-fps_mode passthrough`, its autorotation), and never a neighbour's.

#include "tests/support/AccessOrders.h"
#include "tests/support/AviHandles.h"
#include "tests/support/DibCheck.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

struct ContainerRow {
  const char* name;
  const char* extension;
  // The encoder's and muxer's arguments after the input.
  const char* encoder;
  // The coded size; the frames stand upright at the size the command line gives them.
  int width;
  int height;
  int frames;
  // Then made again from the written file by `ffmpeg ARGS -i written ... remade`, when not empty
  // ("{}" stands for the written file).
  const char* remake = "";
  // Written to a pipe, so that the muxer cannot go back for its index.
  bool throughPipe = false;
  // The upright frame's sides are the coded ones swapped.
  bool turned = false;
  // The file twice over, byte after byte, as recordings joined end to end: the clock starts again.
  bool joinedToItself = false;
};

void PrintTo(const ContainerRow& row, std::ostream* out) { *out << row.name; }

// Our conversion and the command line's differ by rounding only; neighbouring frames lie far below.
constexpr double kMinPsnrToCli = 40;

const char* const kH264 = "-c:v libx264 -bf 3 -g 12 -x264-params scenecut=0";

std::vector<ContainerRow> containerRows() {
  return {
      {"Mp4H264BFramesOddSize", "mp4", kH264, 330, 246, 40},
      {"Mp4Hevc", "mp4", "-c:v libx265 -x265-params log-level=error:keyint=12:min-keyint=12:scenecut=0:bframes=3", 350,
       286, 40},
      {"Mp4Mpeg4", "mp4", "-c:v mpeg4 -bf 2 -g 12 -q:v 3", 326, 246, 40},
      {"MkvH264WithCues", "mkv", kH264, 330, 246, 40},
      {"MkvH264WithoutCues", "mkv", "-c:v libx264 -bf 3 -g 12 -x264-params scenecut=0 -f matroska", 330, 246, 40, "",
       true},
      {"MkvFfv1", "mkv", "-c:v ffv1", 161, 97, 30},
      {"WebmVp9", "webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 12 -b:v 300k", 321, 241, 40},
      {"WebmVp8", "webm", "-c:v libvpx -deadline realtime -cpu-used 8 -g 12 -b:v 300k -auto-alt-ref 1 -lag-in-frames 8",
       322, 242, 40},
      {"TsH264", "ts", kH264, 330, 246, 40},
      // An elementary stream: no timestamps at all, the display order only decoding tells.
      {"RawH264", "h264", kH264, 330, 246, 40},
      {"TsMpeg2", "ts", "-c:v mpeg2video -bf 2 -g 12 -q:v 3", 350, 286, 40},
      {"MovH264OpenGop", "mov", "-c:v libx264 -bf 2 -x264-params open-gop=1:keyint=9:min-keyint=9:scenecut=0", 330, 246,
       45},
      {"MovProRes", "mov", "-c:v prores_ks -profile:v 0", 322, 242, 20},
      {"Mp4Fragmented", "mp4", "-c:v libx264 -bf 3 -g 12 -x264-params scenecut=0 -movflags frag_keyframe+empty_moov",
       330, 246, 40},
      // Cut by stream copy between key frames: an edit list, packets before it discarded.
      {"Mp4EditListCut", "mp4", kH264, 330, 246, 60, "-ss 0.3 -i {} -c copy"},
      {"Mp4Rotated90", "mp4", kH264, 330, 246, 30, "-i {} -c copy -metadata:s:v:0 rotate=90", false, true},
      {"Mp4Rotated270", "mp4", kH264, 330, 246, 30, "-i {} -c copy -metadata:s:v:0 rotate=270", false, true},
      {"Mp4Rotated180", "mp4", kH264, 330, 246, 30, "-i {} -c copy -metadata:s:v:0 rotate=180"},
      // Frames at uneven times: each third one shown half a frame longer.
      {"MkvVariableRate", "mkv", "-vf 'setpts=(N+floor(N/3)*0.5)/25/TB' -fps_mode passthrough -c:v libx264 -bf 2 -g 12",
       330, 246, 40},
      // Times the muxer got wrong: decoding times written as presentation times, as some muxers
      // do for streams with B-frames; the clock starting again halfway.
      {"TsH264TimesInDecodeOrder", "ts", kH264, 330, 246, 40, "-i {} -c copy -bsf:v setts=pts=DTS"},
      {"TsMpeg2TimesInDecodeOrder", "ts", "-c:v mpeg2video -bf 2 -g 12 -q:v 3", 322, 242, 40,
       "-i {} -c copy -bsf:v setts=pts=DTS"},
      {"TsH264SomeTimesMissing", "ts", kH264, 330, 246, 40,
       "-i {} -c copy -bsf:v 'setts=pts=if(eq(mod(N\\,4)\\,1)\\,NOPTS\\,PTS)'"},
      {"TsH264JoinedToItself", "ts", kH264, 330, 246, 30, "", false, false, true},
  };
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class ContainerTable : public ::testing::TestWithParam<ContainerRow> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }

  void prepare(const ContainerRow& row) {
    path_ = dir_.file(std::string(row.name) + "." + row.extension);
    const std::string written =
        std::string(row.remake).empty() ? path_ : dir_.file(std::string("source.") + row.extension);
    // The hue turns with time, so that every pixel differs from one frame to the next.
    const std::string input = "-f lavfi -i testsrc=size=" + std::to_string(row.width) + "x" +
                              std::to_string(row.height) + ":rate=25,hue=H=2*PI*t -frames:v " +
                              std::to_string(row.frames) + " -pix_fmt yuv420p ";
    if (row.throughPipe) {
      const std::string command =
          "ffmpeg -nostdin -hide_banner -v error -y " + input + row.encoder + " - > " + quoted(written);
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    } else {
      ASSERT_NO_THROW(ffmpegCliWrite(input + row.encoder, written));
    }
    if (!std::string(row.remake).empty()) {
      std::string arguments = row.remake;
      arguments.replace(arguments.find("{}"), 2, quoted(written));
      ASSERT_NO_THROW(ffmpegCliWrite(arguments, path_));
    }
    if (row.joinedToItself) {
      const std::string file = "'" + path_ + "'";
      const std::string joined = "'" + path_ + ".joined'";
      const std::string command = "cat " + file + " " + file + " > " + joined + " && mv " + joined + " " + file;
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    width_ = row.turned ? row.height : row.width;
    height_ = row.turned ? row.width : row.height;
    ASSERT_NO_THROW(cli_ = ffmpegCliFrames(path_, width_, height_));
    ASSERT_GT(cli_.size(), 10u);
    for (std::size_t k = 1; k < cli_.size(); ++k) {
      ASSERT_LT(compareDib(cli_[k - 1], cli_[k]).psnr, kMinPsnrToCli)
          << "frames " << k - 1 << " and " << k << " look alike";
    }
  }

  int frames() const { return static_cast<int>(cli_.size()); }

  // Empty when `dib` is the command line's picture of frame k; otherwise what is wrong with it.
  std::string problemAt(const BITMAPINFOHEADER& wanted, const void* dib, int k) const {
    if (dib == nullptr) return "null";
    std::string problem = headerMismatch(dib, wanted);
    if (!problem.empty()) return problem;
    const double psnr = compareDib(dibPixels(dib), 24, cli_[static_cast<std::size_t>(k)]).psnr;
    if (psnr >= kMinPsnrToCli) return "";
    int like = -1;
    double best = -1;
    for (int c = 0; c < frames(); ++c) {
      const double near = compareDib(dibPixels(dib), 24, cli_[static_cast<std::size_t>(c)]).psnr;
      if (near > best) {
        best = near;
        like = c;
      }
    }
    return "PSNR " + std::to_string(psnr) + " to its frame, looks like frame " + std::to_string(like);
  }

  OpenedVideo openAny() const { return openFirstVideoOfAnyContainer(path_); }

  AviLibraryScope library_;
  TempDir dir_;
  std::string path_;
  int width_ = 0;
  int height_ = 0;
  std::vector<DibImage> cli_;
};

std::string summary(const std::vector<std::string>& problems) {
  std::string text = std::to_string(problems.size()) + " wrong positions:";
  for (std::size_t i = 0; i < problems.size() && i < 12; ++i) text += "\n  " + problems[i];
  return text;
}

TEST_P(ContainerTable, EveryPositionInEveryOrder) {
  ASSERT_NO_FATAL_FAILURE(prepare(GetParam()));
  const OpenedVideo video = openAny();
  ASSERT_EQ(video.openResult, AVIERR_OK);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  ASSERT_EQ(AVIStreamStart(video.stream.get()), 0);
  ASSERT_EQ(AVIStreamLength(video.stream.get()), frames()) << "positions against the command line's frames";
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfo(video.stream.get(), &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.rcFrame.right - info.rcFrame.left, width_);
  EXPECT_EQ(info.rcFrame.bottom - info.rcFrame.top, height_);
  const BITMAPINFOHEADER wanted = wantedFormat(width_, height_);
  for (const AccessOrder& order : accessOrders(frames())) {
    SCOPED_TRACE(order.name);
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    ASSERT_NE(decoder, nullptr);
    std::vector<std::string> problems;
    for (int k : order.frames) {
      const std::string problem = problemAt(wanted, AVIStreamGetFrame(decoder.get(), k), k);
      if (!problem.empty()) problems.push_back("position " + std::to_string(k) + ": " + problem);
    }
    EXPECT_TRUE(problems.empty()) << summary(problems);
  }
  GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), frames()), nullptr) << "the position after the last";
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), -1), nullptr) << "the position before the first";
}

// Each lane a decoder on the caller's thread, reading its stretches between key frames forward.
TEST_P(ContainerTable, EveryPositionInLanes) {
  ASSERT_NO_FATAL_FAILURE(prepare(GetParam()));
  const OpenedVideo video = openAny();
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  const BITMAPINFOHEADER wanted = wantedFormat(width_, height_);
  const std::vector<int> keys = keyFrameIndexes(video.stream.get());
  ASSERT_FALSE(keys.empty());
  for (const int offset : {0, 2}) {
    SCOPED_TRACE("stretches begin " + std::to_string(offset) + " after their key frames");
    std::vector<std::string> problems;
    for (const std::vector<int>& lane : laneOrders(keys, frames(), offset, 3)) {
      GetFramePtr decoder(AVIStreamGetFrameOpenOnOneThread(video.stream.get(), &wanted));
      ASSERT_NE(decoder, nullptr);
      for (int k : lane) {
        const std::string problem = problemAt(wanted, AVIStreamGetFrame(decoder.get(), k), k);
        if (!problem.empty()) problems.push_back("position " + std::to_string(k) + ": " + problem);
      }
    }
    EXPECT_TRUE(problems.empty()) << summary(problems);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerTable, ::testing::ValuesIn(containerRows()),
                         [](const ::testing::TestParamInfo<ContainerRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
