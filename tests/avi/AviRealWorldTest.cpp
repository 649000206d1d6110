// Variants that real AVI writers produce (capture tools, old encoders, editors) in byte-built
// files with uncompressed or palettized frames: row order, format fourccs, palettes, extra
// streams, odd chunk layouts, broken size fields, lengths that disagree with the chunks.

#include "tests/support/AccessOrders.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/CameraMjpeg.h"
#include "tests/support/DibCheck.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using namespace testsupport;

struct Variant {
  const char* name;
  std::function<void(HandBuiltAvi&)> change;
  // Per sample; for pixels of fewer than five bits a channel, whose widening is the converter's choice.
  int maxDiff = 0;
};

// Failures name the row instead of dumping it.
void PrintTo(const Variant& row, std::ostream* out) { *out << row.name; }

// `family` 'B' for MPlayer's 'BGR' codes, 'R' for its 'RGB' ones.
Variant mplayerRaw(const char* name, char family, int depth, int bitCount) {
  const std::uint32_t code = (family == 'B' ? makeFourCC(0, 'R', 'G', 'B') : makeFourCC(0, 'B', 'G', 'R')) | static_cast<std::uint32_t>(depth);
  return {name,
          [code, bitCount](HandBuiltAvi& a) {
            a.compression = code;
            a.bitCount = bitCount;
          },
          depth == 8 ? 4 : 0};
}

std::vector<Variant> variants() {
  return {
      {"TopDownRows", [](HandBuiltAvi& a) { a.topDown = true; }},
      {"CompressionDibFourcc", [](HandBuiltAvi& a) { a.compression = makeFourCC('D', 'I', 'B', ' '); }},
      {"CompressionRgbFourcc", [](HandBuiltAvi& a) { a.compression = makeFourCC('R', 'G', 'B', ' '); }},
      {"CompressionRawFourcc", [](HandBuiltAvi& a) { a.compression = makeFourCC('r', 'a', 'w', ' '); }},
      {"RawFourccTopDown",
       [](HandBuiltAvi& a) {
         a.compression = makeFourCC('r', 'a', 'w', ' ');
         a.topDown = true;
       }},
      {"HandlerZero", [](HandBuiltAvi& a) { a.handler = 0; }},
      {"HandlerRgb", [](HandBuiltAvi& a) { a.handler = makeFourCC('R', 'G', 'B', ' '); }},
      {"Palette8Full", [](HandBuiltAvi& a) { a.bitCount = 8; }},
      {"Palette8Partial",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.coloursUsed = 100;
       }},
      {"Palette8TopDown",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.topDown = true;
       }},
      {"Rle8",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.compression = 1;
       }},
      {"Rle8NoIndex",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.compression = 1;
         a.withIndex = false;
       }},
      {"Palette8Change",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.paletteChangeAt = 7;
         a.paletteChangeFirst = 20;
         a.paletteChangeCount = 200;
       }},
      {"Rle8PaletteChangeNoIndex",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.compression = 1;
         a.paletteChangeAt = 7;
         a.paletteChangeFirst = 20;
         a.paletteChangeCount = 200;
         a.withIndex = false;
       }},
      {"Palette4", [](HandBuiltAvi& a) { a.bitCount = 4; }},
      {"Rgb555", [](HandBuiltAvi& a) { a.bitCount = 16; }},
      {"Rgb555TopDown",
       [](HandBuiltAvi& a) {
         a.bitCount = 16;
         a.topDown = true;
       }},
      {"Rgb565BitFields",
       [](HandBuiltAvi& a) {
         a.bitCount = 16;
         a.compression = 3;
       }},
      {"Rgb565BitFieldsTopDown",
       [](HandBuiltAvi& a) {
         a.bitCount = 16;
         a.compression = 3;
         a.topDown = true;
       }},
      // MEncoder's raw output names its rows by MPlayer's codes: 'BGR' or 'RGB' with the depth.
      mplayerRaw("MplayerBgr8", 'B', 8, 8),
      mplayerRaw("MplayerRgb8", 'R', 8, 8),
      mplayerRaw("MplayerBgr15", 'B', 15, 16),
      mplayerRaw("MplayerRgb15", 'R', 15, 16),
      mplayerRaw("MplayerBgr16", 'B', 16, 16),
      mplayerRaw("MplayerRgb16", 'R', 16, 16),
      mplayerRaw("MplayerBgr24", 'B', 24, 24),
      mplayerRaw("MplayerRgb24", 'R', 24, 24),
      mplayerRaw("MplayerBgr32", 'B', 32, 32),
      mplayerRaw("MplayerRgb32", 'R', 32, 32),
      {"PadsStreamFirst", [](HandBuiltAvi& a) { a.leadingStream = makeFourCC('p', 'a', 'd', 's'); }},
      {"TextStreamFirst", [](HandBuiltAvi& a) { a.leadingStream = makeFourCC('t', 'x', 't', 's'); }},
      {"MidiStreamFirst", [](HandBuiltAvi& a) { a.leadingStream = makeFourCC('m', 'i', 'd', 's'); }},
      {"TextStreamFirstNoIndex",
       [](HandBuiltAvi& a) {
         a.leadingStream = makeFourCC('t', 'x', 't', 's');
         a.withIndex = false;
       }},
      {"TwoVideoStreams", [](HandBuiltAvi& a) { a.secondVideo = true; }},
      {"LargeStart", [](HandBuiltAvi& a) { a.start = 100000; }},
      {"MixedDcDbIds", [](HandBuiltAvi& a) { a.mixedChunkIds = true; }},
      {"MixedDcDbIdsNoIndex",
       [](HandBuiltAvi& a) {
         a.mixedChunkIds = true;
         a.withIndex = false;
       }},
      {"IndexTrailingPartialEntry", [](HandBuiltAvi& a) { a.idx1TrailingBytes = 7; }},
      {"OddJunkChunks", [](HandBuiltAvi& a) { a.oddJunk = true; }},
      {"OddJunkChunksNoIndex",
       [](HandBuiltAvi& a) {
         a.oddJunk = true;
         a.withIndex = false;
       }},
      {"IndexListsRecLists",
       [](HandBuiltAvi& a) {
         a.recLists = true;
         a.audioFirst = true;
         a.indexRecLists = true;
       }},
      {"RiffSizeZero", [](HandBuiltAvi& a) { a.riffSizeKind = 0; }},
      {"RiffSizeBeyondFile", [](HandBuiltAvi& a) { a.riffSizeKind = 2; }},
      {"RiffSizeEndsInHeaders", [](HandBuiltAvi& a) { a.riffSizeKind = 3; }},
      {"CaptureCutShort",
       [](HandBuiltAvi& a) {
         a.riffSizeKind = 0;
         a.moviSizeZero = true;
         a.withIndex = false;
       }},
      {"HeaderLengthLonger", [](HandBuiltAvi& a) { a.headerLength = a.frames + 6; }},
      {"HeaderLengthLongerNoIndex",
       [](HandBuiltAvi& a) {
         a.headerLength = a.frames + 6;
         a.withIndex = false;
       }},
      {"HeaderLengthShorter", [](HandBuiltAvi& a) { a.headerLength = a.frames - 7; }},
      {"HeaderLengthShorterNoIndex",
       [](HandBuiltAvi& a) {
         a.headerLength = a.frames - 7;
         a.withIndex = false;
       }},
      {"HeaderLengthZero", [](HandBuiltAvi& a) { a.headerLength = 0; }},
      {"ScaleZero", [](HandBuiltAvi& a) { a.scale = 0; }},
      {"RateZero", [](HandBuiltAvi& a) { a.rate = 0; }},
  };
}

class AviRealWorld : public ::testing::TestWithParam<Variant> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }
  AviLibraryScope library_;
  TempDir dir_;
};

// Positions follow the header's length; those beyond the chunks the file holds give null.
TEST_P(AviRealWorld, PositionsGiveTheirFramesExactly) {
  HandBuiltAvi avi;
  GetParam().change(avi);
  const std::string path = dir_.file("variant.avi");
  ASSERT_NO_THROW(writeBytes(path, buildAvi(avi).bytes));
  const int length = avi.headerLength >= 0 ? static_cast<int>(avi.headerLength) : avi.frames;

  const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  const std::int32_t start = AVIStreamStart(video.stream.get());
  EXPECT_EQ(start, static_cast<std::int32_t>(avi.start));
  EXPECT_EQ(AVIStreamLength(video.stream.get()), length);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfo(video.stream.get(), &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.dwScale, avi.scale);
  EXPECT_EQ(info.dwRate, avi.rate);
  EXPECT_EQ(info.rcFrame.right, avi.width);
  EXPECT_EQ(info.rcFrame.bottom, avi.height);
  AVIFILEINFOA fileInfo{};
  EXPECT_EQ(AVIFileInfo(video.file.get(), &fileInfo, sizeof fileInfo), AVIERR_OK);

  for (const AccessOrder& order : accessOrders(std::max(length, 1))) {
    SCOPED_TRACE(order.name);
    std::vector<std::string> problems;
    for (int k : order.frames) {
      const void* dib = AVIStreamGetFrame(decoder.get(), start + k);
      if (k >= length || k >= avi.frames) {
        if (dib != nullptr) problems.push_back("position " + std::to_string(start + k) + ": a frame beyond the chunks or the length");
        continue;
      }
      const std::string problem = handBuiltFrameProblem(avi, wanted, dib, k, GetParam().maxDiff);
      if (!problem.empty()) problems.push_back("position " + std::to_string(start + k) + ": " + problem);
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " wrong, first: " << problems.front();
  }
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start - 1), nullptr) << "the position before the first";
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start + length), nullptr) << "the position after the last";
}

INSTANTIATE_TEST_SUITE_P(Writers, AviRealWorld, ::testing::ValuesIn(variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

struct CameraCase {
  const char* name;
  CameraMjpeg camera;
  bool withIndex;
};

void PrintTo(const CameraCase& row, std::ostream* out) { *out << row.name; }

// Coding loss allowed against the pattern, as mean absolute difference per sample.
constexpr double kJpegMeanDiff = 3.0;

class AviCameraMjpeg : public ::testing::TestWithParam<CameraCase> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_P(AviCameraMjpeg, PositionsGiveTheirFrames) {
  const CameraCase& row = GetParam();
  HandBuiltAvi avi;
  avi.width = row.camera.width;
  avi.height = row.camera.height;
  avi.frames = 12;
  avi.handler = makeFourCC('M', 'J', 'P', 'G');
  avi.compression = makeFourCC('M', 'J', 'P', 'G');
  avi.withIndex = row.withIndex;
  const CameraMjpeg camera = row.camera;
  avi.chunkBody = [camera](int k) { return cameraMjpegChunk(camera, k); };
  const std::string path = dir_.file("camera.avi");
  ASSERT_NO_THROW(writeBytes(path, buildAvi(avi).bytes));

  const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  for (const AccessOrder& order : accessOrders(avi.frames)) {
    SCOPED_TRACE(order.name);
    std::vector<std::string> problems;
    for (int k : order.frames) {
      const void* dib = AVIStreamGetFrame(decoder.get(), k);
      std::string problem = dib == nullptr ? "null" : headerMismatch(dib, wanted);
      if (problem.empty()) {
        const double mean = compareDib(dibPixels(dib), 24, cameraMjpegExpected(camera, k)).meanAbs;
        const double meanToNext = compareDib(dibPixels(dib), 24, cameraMjpegExpected(camera, k + 1)).meanAbs;
        if (mean > kJpegMeanDiff || meanToNext < mean) problem = "mean diff " + std::to_string(mean) + ", to the next frame " + std::to_string(meanToNext);
      }
      if (!problem.empty()) problems.push_back("position " + std::to_string(k) + ": " + problem);
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " wrong, first: " << problems.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, AviCameraMjpeg,
                         ::testing::Values(CameraCase{"Avi1Marker", CameraMjpeg{}, true},
                                           CameraCase{"NoHuffmanTables", CameraMjpeg{64, 48, false, true}, true},
                                           CameraCase{"TwoFields", CameraMjpeg{64, 48, true, false}, true},
                                           CameraCase{"TwoFieldsNoHuffmanTablesNoIndex", CameraMjpeg{64, 48, true, true}, false}),
                         [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

}  // namespace
