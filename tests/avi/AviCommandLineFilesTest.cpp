// Files as FFmpeg's command line writes them from its test pattern, with reordering codecs:
// MPEG-1 and MPEG-2 with B-frames in open and closed groups, at DVD and CIF sizes and odd ones,
// and HEVC. Every position, read in every order and in lanes, must give the picture FFmpeg's
// command line decodes for it, and never a neighbour's.

#include "tests/support/AccessOrders.h"
#include "tests/support/AviHandles.h"
#include "tests/support/DibCheck.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testsupport;

struct CliRow {
  const char* name;
  // The encoder's arguments after the input.
  const char* encoder;
  int width;
  int height;
  int frames;
};

void PrintTo(const CliRow& row, std::ostream* out) { *out << row.name; }

// Our conversion and the command line's differ by rounding only; neighbouring pattern frames lie
// far below this.
constexpr double kMinPsnrToCli = 40;

std::vector<CliRow> cliRows() {
  return {
      {"Mpeg2Pal", "-c:v mpeg2video -bf 2 -g 15", 720, 576, 75},
      {"Mpeg2ClosedGopOddSize", "-c:v mpeg2video -bf 2 -g 15 -flags +cgop -sc_threshold 1000000000", 718, 574, 46},
      {"Mpeg2OneBFrameOddSize", "-c:v mpeg2video -bf 1 -g 12", 351, 287, 40},
      {"Mpeg1Cif", "-c:v mpeg1video -bf 2 -g 15", 352, 288, 75},
      {"Mpeg1OddSize", "-c:v mpeg1video -bf 2 -g 10", 350, 286, 41},
      {"HevcOpenGop",
       "-c:v libx265 -tag:v HEVC -x265-params log-level=error:keyint=12:min-keyint=12:scenecut=0:bframes=3", 350, 286,
       40},
  };
}

class AviCommandLineFiles : public ::testing::TestWithParam<CliRow> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }

  // Writes the row's file and decodes it with the command line.
  void prepare(const CliRow& row) {
    path_ = dir_.file(std::string(row.name) + ".avi");
    // The hue turns with time, so that every pixel differs from one frame to the next.
    const std::string input = "-f lavfi -i testsrc=size=" + std::to_string(row.width) + "x" +
                              std::to_string(row.height) + ":rate=25,hue=H=2*PI*t -frames:v " +
                              std::to_string(row.frames) + " -pix_fmt yuv420p ";
    ASSERT_NO_THROW(ffmpegCliWrite(input + row.encoder, path_));
    ASSERT_NO_THROW(cli_ = ffmpegCliFrames(path_, row.width, row.height));
    ASSERT_EQ(static_cast<int>(cli_.size()), row.frames);
    for (int k = 1; k < row.frames; ++k) {
      ASSERT_LT(compareDib(cli_[k - 1], cli_[k]).psnr, kMinPsnrToCli)
          << "frames " << k - 1 << " and " << k << " look alike";
    }
  }

  // Empty when `dib` is the command line's picture of frame k; otherwise what is wrong with it.
  std::string problemAt(const CliRow& row, const BITMAPINFOHEADER& wanted, const void* dib, int k) const {
    if (dib == nullptr) return "null";
    std::string problem = headerMismatch(dib, wanted);
    if (!problem.empty()) return problem;
    const double psnr = compareDib(dibPixels(dib), 24, cli_[static_cast<std::size_t>(k)]).psnr;
    if (psnr >= kMinPsnrToCli) return "";
    const int like = closestPatternLike(dib, k, row.frames);
    return "PSNR " + std::to_string(psnr) + " to its frame, looks like frame " + std::to_string(like);
  }

  // The frame among k-3..k+3 whose command line picture is nearest to `dib`.
  int closestPatternLike(const void* dib, int k, int frames) const {
    int best = k;
    double bestPsnr = -1;
    for (int c = std::max(0, k - 3); c <= std::min(frames - 1, k + 3); ++c) {
      const double psnr = compareDib(dibPixels(dib), 24, cli_[static_cast<std::size_t>(c)]).psnr;
      if (psnr > bestPsnr) {
        bestPsnr = psnr;
        best = c;
      }
    }
    return best;
  }

  AviLibraryScope library_;
  TempDir dir_;
  std::string path_;
  std::vector<DibImage> cli_;
};

std::string summary(const std::vector<std::string>& problems) {
  std::string text = std::to_string(problems.size()) + " wrong positions:";
  for (std::size_t i = 0; i < problems.size() && i < 12; ++i) text += "\n  " + problems[i];
  return text;
}

// A fresh decoder for each order, so each order meets the stream's ends from its own side.
TEST_P(AviCommandLineFiles, EveryPositionInEveryOrder) {
  const CliRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(prepare(row));
  const OpenedVideo video = openFirstVideo(path_);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  ASSERT_EQ(AVIStreamLength(video.stream.get()), row.frames);
  const BITMAPINFOHEADER wanted = wantedFormat(row.width, row.height);
  for (const AccessOrder& order : accessOrders(row.frames)) {
    SCOPED_TRACE(order.name);
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    ASSERT_NE(decoder, nullptr);
    std::vector<std::string> problems;
    for (int k : order.frames) {
      const std::string problem = problemAt(row, wanted, AVIStreamGetFrame(decoder.get(), k), k);
      if (!problem.empty()) problems.push_back("position " + std::to_string(k) + ": " + problem);
    }
    EXPECT_TRUE(problems.empty()) << summary(problems);
  }
  EXPECT_EQ(AVIStreamGetFrame(openDecoder(video.stream.get()).get(), row.frames), nullptr)
      << "the position after the last";
}

// Each lane a decoder on the caller's thread, reading its stretches between key frames forward.
TEST_P(AviCommandLineFiles, EveryPositionInLanes) {
  const CliRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(prepare(row));
  const OpenedVideo video = openFirstVideo(path_);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  const BITMAPINFOHEADER wanted = wantedFormat(row.width, row.height);
  const std::vector<int> keys = keyFrameIndexes(video.stream.get());
  ASSERT_GT(keys.size(), 2u) << "too few key frames for stretches";
  for (const int offset : {0, 2, 4}) {
    SCOPED_TRACE("stretches begin " + std::to_string(offset) + " after their key frames");
    std::vector<std::string> problems;
    for (const std::vector<int>& lane : laneOrders(keys, row.frames, offset, 3)) {
      GetFramePtr decoder(AVIStreamGetFrameOpenOnOneThread(video.stream.get(), &wanted));
      ASSERT_NE(decoder, nullptr);
      for (int k : lane) {
        const std::string problem = problemAt(row, wanted, AVIStreamGetFrame(decoder.get(), k), k);
        if (!problem.empty()) problems.push_back("position " + std::to_string(k) + ": " + problem);
      }
    }
    EXPECT_TRUE(problems.empty()) << summary(problems);
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, AviCommandLineFiles, ::testing::ValuesIn(cliRows()),
                         [](const ::testing::TestParamInfo<CliRow>& info) { return std::string(info.param.name); });

}  // namespace
