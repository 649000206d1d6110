// Frame accuracy across the codec table: every codec's file is written at test time,
// decoded once in order with plain libav as the reference, then read through the
// library in several orders; each position must give the pixels of its own frame.

#include "tests/support/AccessOrders.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/DibCheck.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace {

using namespace testsupport;

struct LocalLimits {
  double column;
  double row;
  double block;
};

struct CodecCase {
  const char* name;
  AviFixture fixture;
  // Lossless rows must match what the encoder was fed within `maxDiff` per sample.
  bool lossless = false;
  int maxDiff = 0;
  bool stripIndex = false;
  // Non-zero: written into the stream header's start after writing.
  std::uint32_t start = 0;
  // Lossy rows: the coding loss allowed in the worst column, row and 8x8 block against the fed image.
  LocalLimits limits;
  // Whether the file must have pictures after a keyframe that display before it: -1 unchecked.
  int leading = -1;
};

// Lossy rows: the worst local means allowed against the fed image. Coding loss stays below
// these (rows and blocks lose most where 4:2:0 chroma meets the pattern's colour edge); a
// black column costs ~100 and a column left from an earlier frame 25 to 30. Against libav's own
// sequential decode only conversion rounding may differ over the whole frame.
constexpr LocalLimits kLossyLocal{20, 30, 30};
constexpr double kLossyMeanToReference = 1.5;

AviFixture fixture(AVCodecID codec, AVPixelFormat format, int width, int height) {
  AviFixture f;
  f.codec = codec;
  f.pixelFormat = format;
  f.width = width;
  f.height = height;
  f.frames = 36;
  f.gopSize = 10;
  return f;
}

AviFixture withBFrames(AviFixture f, std::uint32_t fourcc = 0) {
  f.maxBFrames = 2;
  f.fourcc = fourcc;
  return f;
}

AviFixture x264(AviFixture f) {
  f.encoderName = "libx264";
  return withBFrames(f);
}

// DivX-style packed B-frames: a chunk holds an anchor and a B-frame, a not-coded VOP follows.
AviFixture packed(AviFixture f) {
  f.packedBFrames = true;
  return f;
}

AviFixture closedGop(AviFixture f) {
  f.closedGop = true;
  return f;
}

// Open GOPs: B-frames after a keyframe in the file display before it. The keyframe
// must fall where the B/P pattern would put a P-frame, hence a GOP of 9 with 2 B-frames.
AviFixture openGop(AviFixture f) {
  f.x264Params = "open-gop=1";
  f.gopSize = 9;
  return f;
}

AviFixture dvPal() {
  AviFixture f = fixture(AV_CODEC_ID_DVVIDEO, AV_PIX_FMT_YUV420P, 720, 576);
  f.frames = 12;
  return f;
}

CodecCase lossless(const char* name, AviFixture f, int maxDiff = 0) {
  return {name, f, true, maxDiff, false, 0, {}, -1};
}
CodecCase lossy(const char* name, AviFixture f, bool stripIndex = false, LocalLimits limits = kLossyLocal) {
  return {name, f, false, 0, stripIndex, 0, limits, -1};
}

// Failures name the row instead of dumping its bytes.
void PrintTo(const CodecCase& row, std::ostream* out) { *out << row.name; }

// MPEG-1/2 and HEVC as ffmpeg writes them: `bFrames` B-frames, a keyframe every `gop`.
AviFixture reordering(AVCodecID codec, int width, int height, int frames, int gop, int bFrames) {
  AviFixture f = fixture(codec, AV_PIX_FMT_YUV420P, width, height);
  f.frames = frames;
  f.gopSize = gop;
  f.maxBFrames = bFrames;
  // The AVI muxer has no tag of its own for HEVC.
  if (codec == AV_CODEC_ID_HEVC) {
    f.encoderName = "libx265";
    f.fourcc = makeFourCC('H', 'E', 'V', 'C');
  }
  // The default rate leaves blocks of a large frame far from what was fed.
  if (codec != AV_CODEC_ID_HEVC) f.quantiser = 3;
  return f;
}

// A row whose file must (or must not) have leading pictures after its keyframes.
CodecCase withLeading(bool some, CodecCase row) {
  row.leading = some ? 1 : 0;
  return row;
}

CodecCase startingAt(std::uint32_t start, CodecCase row) {
  row.start = start;
  return row;
}

// libavcodec's MS-MPEG-4 v3 encoder and decoder disagree on some inter macroblocks (FFmpeg's
// own command line decodes the same wrong 16x16 patch), so only whole columns and rows are
// held, to a limit that a lost column still breaks.
constexpr LocalLimits kMsMpeg4v3Local{40, 30, 255};
// libavcodec's MPEG-1 encoder leaves some 8x8 blocks on the pattern's black and white edges some
// 67 off in every kind of picture (libavcodec's own sequential decode gives the same), so blocks
// are held to a looser limit; columns and rows as for every lossy row.
constexpr LocalLimits kMpeg1Local{20, 30, 80};

// Sizes are awkward on purpose: widths and heights not multiples of 16, 8, 4 or 2 wherever
// the codec takes them (odd for rows and MPEG-4, even for 4:2:0 H.264, multiples of 4 only for
// MS Video 1 and Cinepak). Even heights with widths off a multiple of 8 reach swscale's
// vectorised YUV-to-RGB path, which writes pixels in blocks of 8.
std::vector<CodecCase> codecCases() {
  const std::uint32_t xvid = makeFourCC('X', 'V', 'I', 'D');
  const std::uint32_t dx50 = makeFourCC('D', 'X', '5', '0');
  return {
      lossless("Rgb24PaddedWidth", fixture(AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 161, 97)),
      lossless("Rgb32", fixture(AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGRA, 161, 97)),
      // Five bits per channel come back widened; how the low bits are filled is the converter's choice.
      lossless("Rgb555", fixture(AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_RGB555LE, 161, 97), 7),
      lossless("Palette8", fixture(AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_PAL8, 161, 97)),
      lossy("Mjpeg", fixture(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, 330, 246)),
      lossy("MjpegOddSize", fixture(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, 161, 97)),
      lossy("Mpeg4Xvid", withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 326, 246), xvid)),
      lossy("Mpeg4Dx50", withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 166, 98), dx50)),
      lossy("Mpeg4Fmp4OddSize",
            withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 161, 97), makeFourCC('F', 'M', 'P', '4'))),
      lossy("Mpeg4XvidPacked", packed(withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 322, 242), xvid))),
      lossy("Mpeg4XvidPackedClosedGop",
            closedGop(packed(withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 166, 98), xvid)))),
      lossy("Mpeg4Dx50PackedNoIndex",
            packed(withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 166, 98), dx50)), true),
      lossy("H264", x264(fixture(AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 330, 246))),
      lossy("H264OpenGop", openGop(x264(fixture(AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 166, 98)))),
      lossy("MsMpeg4v3", fixture(AV_CODEC_ID_MSMPEG4V3, AV_PIX_FMT_YUV420P, 322, 242), false, kMsMpeg4v3Local),
      lossy("MsVideo1", fixture(AV_CODEC_ID_MSVIDEO1, AV_PIX_FMT_RGB555LE, 164, 100)),
      lossy("Cinepak", fixture(AV_CODEC_ID_CINEPAK, AV_PIX_FMT_RGB24, 164, 100)),
      lossless("HuffYuv", fixture(AV_CODEC_ID_HUFFYUV, AV_PIX_FMT_RGB24, 161, 97)),
      lossless("Ffv1", fixture(AV_CODEC_ID_FFV1, AV_PIX_FMT_BGRA, 161, 97)),
      lossy("DvPal", dvPal()),
      lossless("Png", fixture(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, 161, 97)),
      lossless("UtVideo", fixture(AV_CODEC_ID_UTVIDEO, AV_PIX_FMT_GBRP, 161, 97)),
      // Without any index the demuxer's own index calls every frame a keyframe.
      lossy("H264NoIndex", x264(fixture(AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 166, 98)), true),
      lossy("Mpeg4XvidNoIndex", withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 166, 98), xvid), true),
      lossy("H264OpenGopNoIndex", openGop(x264(fixture(AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 166, 98))), true),
      startingAt(
          5, lossy("Mpeg4XvidStartFive", withBFrames(fixture(AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 166, 98), xvid))),
      startingAt(5, lossy("H264StartFiveNoIndex", x264(fixture(AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 166, 98)), true)),
      lossy("MsMpeg4v3NoIndex", fixture(AV_CODEC_ID_MSMPEG4V3, AV_PIX_FMT_YUV420P, 166, 98), true, kMsMpeg4v3Local),
      // ffmpeg's MPEG-1/2 groups are open but for the first: each keyframe is followed by the
      // B-pictures that display before it. The last group may be a lone keyframe with its own.
      withLeading(true, lossy("Mpeg2OpenGop", reordering(AV_CODEC_ID_MPEG2VIDEO, 718, 574, 75, 15, 2))),
      withLeading(false, lossy("Mpeg2ClosedGop", closedGop(reordering(AV_CODEC_ID_MPEG2VIDEO, 350, 286, 40, 12, 2)))),
      withLeading(true, lossy("Mpeg2OneBFrameOddSize", reordering(AV_CODEC_ID_MPEG2VIDEO, 351, 287, 40, 9, 1))),
      withLeading(false, lossy("Mpeg2NoBFrames", reordering(AV_CODEC_ID_MPEG2VIDEO, 350, 286, 30, 10, 0))),
      withLeading(true, lossy("Mpeg2OpenGopNoIndex", reordering(AV_CODEC_ID_MPEG2VIDEO, 350, 286, 40, 12, 2), true)),
      withLeading(true,
                  lossy("Mpeg1OpenGop", reordering(AV_CODEC_ID_MPEG1VIDEO, 352, 288, 75, 15, 2), false, kMpeg1Local)),
      withLeading(false, lossy("Mpeg1ClosedGop", closedGop(reordering(AV_CODEC_ID_MPEG1VIDEO, 351, 287, 40, 12, 2)),
                               false, kMpeg1Local)),
      withLeading(true,
                  lossy("Mpeg1OneBFrame", reordering(AV_CODEC_ID_MPEG1VIDEO, 350, 286, 40, 9, 1), false, kMpeg1Local)),
      withLeading(false,
                  lossy("Mpeg1NoBFrames", reordering(AV_CODEC_ID_MPEG1VIDEO, 351, 287, 30, 10, 0), false, kMpeg1Local)),
      startingAt(5,
                 withLeading(true, lossy("Mpeg2StartFive", reordering(AV_CODEC_ID_MPEG2VIDEO, 350, 286, 40, 12, 2)))),
      // x265's groups are open: a random access picture is followed by pictures shown before it.
      withLeading(true, lossy("HevcOpenGop", reordering(AV_CODEC_ID_HEVC, 350, 286, 40, 12, 3))),
  };
}

// Patterns and fed images by frame index, computed once per test.
class ExpectedFrames {
 public:
  explicit ExpectedFrames(const AviFixture& f) {
    for (int k = 0; k < f.frames; ++k) {
      fed_.push_back(fedImage(f, k));
      pattern_.push_back(patternDib(k, f.width, f.height));
    }
  }
  const DibImage& fed(int k) const { return fed_.at(k); }
  // The index among k-2..k+2 whose pattern is nearest to `pixels`.
  int closest(const std::uint8_t* pixels, int bitCount, int k) const {
    int best = -1;
    double bestMean = 1e9;
    for (int c = std::max(0, k - 2); c <= std::min<int>(pattern_.size() - 1, k + 2); ++c) {
      const double mean = compareDib(pixels, bitCount, pattern_[c]).meanAbs;
      if (mean < bestMean) {
        bestMean = mean;
        best = c;
      }
    }
    return best;
  }

 private:
  std::vector<DibImage> fed_;
  std::vector<DibImage> pattern_;
};

// Empty when the pixels are those of frame k; otherwise what is wrong with them.
std::string frameProblem(const CodecCase& row, const ExpectedFrames& expected, const DibImage& reference,
                         const std::uint8_t* pixels, int bitCount, int k) {
  std::ostringstream out;
  const ImageDiff toFed = compareDib(pixels, bitCount, expected.fed(k));
  const ImageDiff toReference = compareDib(pixels, bitCount, reference);
  if (row.lossless) {
    if (toFed.maxAbs > row.maxDiff) out << "max diff to fed " << toFed.maxAbs << "; ";
    if (toReference.maxAbs > row.maxDiff) out << "max diff to reference " << toReference.maxAbs << "; ";
  } else {
    const LocalDiff local = worstLocalDiff(pixels, bitCount, expected.fed(k));
    if (local.column > row.limits.column || local.row > row.limits.row || local.block > row.limits.block) {
      out << "against fed: " << local.describe() << "; ";
    }
    if (toReference.meanAbs > kLossyMeanToReference) out << "mean diff to reference " << toReference.meanAbs << "; ";
  }
  const int closest = expected.closest(pixels, bitCount, k);
  if (closest != k) out << "looks like frame " << closest << "; ";
  return out.str();
}

std::string summary(const std::vector<std::string>& problems) {
  std::ostringstream out;
  out << problems.size() << " wrong positions:\n";
  for (std::size_t i = 0; i < problems.size() && i < 12; ++i) out << "  " << problems[i] << "\n";
  return out.str();
}

class AviCodecTable : public ::testing::TestWithParam<CodecCase> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

  // Writes the row's file and decodes it once with plain libav as the reference.
  void prepare(const CodecCase& row) {
    const AviFixture& f = row.fixture;
    ASSERT_TRUE(encoderAvailable(f)) << "libavcodec lacks the encoder for " << row.name;
    path_ = dir_.file(std::string(row.name) + ".avi");
    WrittenAvi written;
    ASSERT_NO_THROW(written = writeAvi(f, path_));
    ASSERT_EQ(written.packets, f.frames);
    if (f.maxBFrames > 0) {
      ASSERT_GT(written.reorderedPackets, 0) << "the encoder made no B-frames";
    }
    if (!f.x264Params.empty() || row.leading == 1) {
      ASSERT_GT(written.leadingPackets, 0) << "the encoder made no open GOP";
    }
    if (row.leading == 0) {
      ASSERT_EQ(written.leadingPackets, 0) << "the encoder made an open GOP";
    }
    if (row.stripIndex) {
      ASSERT_GT(removeIndexes(path_), 0);
    }
    if (row.start) {
      ASSERT_NO_THROW(setVideoStart(path_, row.start));
    }
    ASSERT_NO_THROW(reference_ = decodeAllFrames(path_));
    ASSERT_EQ(static_cast<int>(reference_.size()), f.frames);
    expected_.emplace(f);
    for (int k = 0; k < f.frames; ++k) {
      ASSERT_EQ(expected_->closest(reference_[k].bytes.data(), 24, k), k) << "fixture frame " << k << " is not itself";
    }
  }

  // Empty when `dib` is the picture of frame k; otherwise what is wrong with it.
  std::string problemAt(const CodecCase& row, const BITMAPINFOHEADER& wanted, const void* dib, int k) const {
    std::string problem = dib ? headerMismatch(dib, wanted) : "null";
    if (problem.empty()) problem = frameProblem(row, *expected_, reference_[k], dibPixels(dib), 24, k);
    return problem;
  }

  AviLibraryScope library_;
  TempDir dir_;
  std::string path_;
  std::vector<DibImage> reference_;
  std::optional<ExpectedFrames> expected_;
};

TEST_P(AviCodecTable, EveryPositionGivesItsOwnFrameInAnyOrder) {
  const CodecCase& row = GetParam();
  const AviFixture& f = row.fixture;
  ASSERT_NO_FATAL_FAILURE(prepare(row));

  const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height);
  const auto [video, decoder, failure] = openVideoDecoder(path_, wanted);
  ASSERT_EQ(failure, "");
  const int start = AVIStreamStart(video.stream.get());
  ASSERT_EQ(start, static_cast<int>(row.start));
  ASSERT_EQ(AVIStreamLength(video.stream.get()), f.frames);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfo(video.stream.get(), &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  if (f.fourcc) {
    EXPECT_EQ(info.fccHandler, f.fourcc);
  }
  EXPECT_EQ(info.rcFrame.right - info.rcFrame.left, f.width);
  EXPECT_EQ(info.rcFrame.bottom - info.rcFrame.top, f.height);

  for (const AccessOrder& order : accessOrders(f.frames)) {
    SCOPED_TRACE(order.name);
    std::vector<std::string> problems;
    for (int k : order.frames) {
      const std::string problem = problemAt(row, wanted, AVIStreamGetFrame(decoder.get(), start + k), k);
      if (!problem.empty()) problems.push_back("position " + std::to_string(start + k) + ": " + problem);
    }
    EXPECT_TRUE(problems.empty()) << summary(problems);
  }

  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start - 1), nullptr);
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start + f.frames), nullptr);
  const void* afterMiss = AVIStreamGetFrame(decoder.get(), start + f.frames / 2);
  ASSERT_NE(afterMiss, nullptr) << "a position outside the stream broke the next one";
  EXPECT_EQ(frameProblem(row, *expected_, reference_[f.frames / 2], dibPixels(afterMiss), 24, f.frames / 2), "");
}

// Each lane is a decoder on the caller's thread that reads its stretches forward, one after the
// other, taking every `lanes`-th stretch; every position must give its own frame.
TEST_P(AviCodecTable, LanesOverKeyFrameStretchesGiveEveryFrame) {
  const CodecCase& row = GetParam();
  const AviFixture& f = row.fixture;
  ASSERT_NO_FATAL_FAILURE(prepare(row));
  const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height);
  const OpenedVideo video = openFirstVideo(path_);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  const int start = AVIStreamStart(video.stream.get());
  const std::vector<int> keys = keyFrameIndexes(video.stream.get());
  for (int offset = 0; offset <= 4; ++offset) {
    SCOPED_TRACE("stretches begin " + std::to_string(offset) + " after their key frames");
    std::vector<std::string> problems;
    for (const std::vector<int>& lane : laneOrders(keys, f.frames, offset, 2)) {
      GetFramePtr decoder(AVIStreamGetFrameOpenOnOneThread(video.stream.get(), &wanted));
      ASSERT_NE(decoder, nullptr);
      for (int k : lane) {
        const std::string problem = problemAt(row, wanted, AVIStreamGetFrame(decoder.get(), start + k), k);
        if (!problem.empty()) problems.push_back("position " + std::to_string(start + k) + ": " + problem);
      }
    }
    EXPECT_TRUE(problems.empty()) << summary(problems);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviCodecTable, ::testing::ValuesIn(codecCases()),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

}  // namespace
