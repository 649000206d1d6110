// Forward reads as a run makes them: every n-th position from the start, and forward with uneven
// gaps, over files with B-frames. The decoder leaves out pictures nothing refers to on the way to
// each position; every position read must still match libav's own sequential decode bit for bit.

#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

struct StepCase {
  const char* name;
  AviFixture fixture;
  bool stripIndex = false;
};

void PrintTo(const StepCase& row, std::ostream* out) { *out << row.name; }

AviFixture withBFrames(AVCodecID codec, const char* encoder, int bFrames, int gop) {
  AviFixture f;
  f.codec = codec;
  f.encoderName = encoder;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.width = codec == AV_CODEC_ID_H264 ? 162 : 161;
  f.height = codec == AV_CODEC_ID_H264 ? 98 : 97;
  f.frames = 161;
  f.gopSize = gop;
  f.maxBFrames = bFrames;
  return f;
}

std::vector<StepCase> stepCases() {
  AviFixture xvid = withBFrames(AV_CODEC_ID_MPEG4, "", 2, 60);
  xvid.fourcc = makeFourCC('X', 'V', 'I', 'D');
  AviFixture packed = xvid;
  packed.packedBFrames = true;
  AviFixture openGop = withBFrames(AV_CODEC_ID_H264, "libx264", 2, 45);
  openGop.x264Params = "open-gop=1";
  return {
      // x264's B-pyramid: of two B-frames one is a reference, the other is not.
      {"H264TwoBFrames", withBFrames(AV_CODEC_ID_H264, "libx264", 2, 60)},
      {"H264ThreeBFrames", withBFrames(AV_CODEC_ID_H264, "libx264", 3, 48)},
      {"H264OpenGop", openGop},
      {"H264TwoBFramesNoIndex", withBFrames(AV_CODEC_ID_H264, "libx264", 2, 60), true},
      {"Mpeg4TwoBFrames", xvid},
      {"Mpeg4ThreeBFramesNoIndex", withBFrames(AV_CODEC_ID_MPEG4, "", 3, 50), true},
      // Packed B-frames travel with the chunks around them: none may be left out.
      {"Mpeg4PackedBFrames", packed},
  };
}

struct ForwardOrder {
  std::string name;
  std::vector<int> positions;
};

// Every `step`-th position from `first`, then the last one, which a run may not reach.
ForwardOrder everyNth(int frames, int first, int step) {
  ForwardOrder order{"every " + std::to_string(step) + " from " + std::to_string(first), {}};
  for (int k = first; k < frames; k += step) order.positions.push_back(k);
  if (order.positions.back() != frames - 1) order.positions.push_back(frames - 1);
  return order;
}

// Forward with gaps of 1 to 31 in a fixed uneven pattern, ending on the last position.
ForwardOrder unevenGaps(int frames) {
  static const int kGaps[] = {1, 8, 1, 20, 2, 31, 1, 4, 13};
  ForwardOrder order{"uneven gaps", {}};
  for (int k = 0, i = 0; k < frames; k += kGaps[i++ % std::size(kGaps)]) order.positions.push_back(k);
  if (order.positions.back() != frames - 1) order.positions.push_back(frames - 1);
  return order;
}

class AviForwardSteps : public ::testing::TestWithParam<StepCase> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_P(AviForwardSteps, EveryPositionReadMatchesTheSequentialDecode) {
  const StepCase& row = GetParam();
  const AviFixture& f = row.fixture;
  ASSERT_TRUE(encoderAvailable(f)) << row.name;
  const std::string path = dir_.file(std::string(row.name) + ".avi");
  WrittenAvi written;
  ASSERT_NO_THROW(written = writeAvi(f, path));
  ASSERT_GT(written.reorderedPackets, 0) << "the encoder made no B-frames";
  if (!f.x264Params.empty()) {
    ASSERT_GT(written.leadingPackets, 0) << "the encoder made no open GOP";
  }
  std::vector<DibImage> reference;
  ASSERT_NO_THROW(reference = decodeAllFrames(path));
  ASSERT_EQ(static_cast<int>(reference.size()), f.frames);
  if (row.stripIndex) {
    ASSERT_GT(removeIndexes(path), 0);
  }

  OpenedVideo video = openFirstVideo(path);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  ASSERT_EQ(AVIStreamLength(video.stream.get()), f.frames);
  const std::vector<ForwardOrder> orders = {everyNth(f.frames, 0, 25), everyNth(f.frames, 3, 7),
                                            everyNth(f.frames, 1, 3), unevenGaps(f.frames)};
  for (const ForwardOrder& order : orders) {
    SCOPED_TRACE(order.name);
    // A fresh decoder per order, as each run opens one.
    GetFramePtr decoder = openDecoder(video.stream.get());
    ASSERT_TRUE(decoder);
    std::vector<std::string> problems;
    for (int k : order.positions) {
      const auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(decoder.get(), k));
      const DibImage& expected = reference[static_cast<std::size_t>(k)];
      if (dib == nullptr) {
        problems.push_back("position " + std::to_string(k) + ": null");
      } else if (std::memcmp(dib + sizeof(BITMAPINFOHEADER), expected.bytes.data(), expected.bytes.size()) != 0) {
        problems.push_back("position " + std::to_string(k) + ": differs from the sequential decode");
      }
    }
    std::ostringstream out;
    for (const std::string& problem : problems) out << "\n  " << problem;
    EXPECT_TRUE(problems.empty()) << problems.size() << " wrong:" << out.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AviForwardSteps, ::testing::ValuesIn(stepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
