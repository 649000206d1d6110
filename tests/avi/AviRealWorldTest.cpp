// Variants that real AVI writers produce (capture tools, old encoders, editors) in byte-built
// files with uncompressed or palettized frames: row order, format fourccs, palettes, extra
// streams, odd chunk layouts, broken size fields, lengths that disagree with the chunks; camera
// MJPEG; and MPEG-4 Visual streams with not-coded chunks, as Xvid, DivX and MEncoder write them.

#include "tests/support/AccessOrders.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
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

// One row of the table below. `change` edits a freshly built HandBuiltAvi, so a row states just
// what sets its file apart from the defaults, and rows cannot affect one another. `name` becomes
// part of the gtest name and therefore has to be unique and made of letters, digits or
// underscores.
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
  // The fourcc's first character is left zero so that the depth can be or-ed into it. For family
  // 'B' and depth 24 that gives the byte 24 followed by R, G, B, which spells BGR when the number
  // is read from its top byte down.
  const std::uint32_t code =
      (family == 'B' ? makeFourCC(0, 'R', 'G', 'B') : makeFourCC(0, 'B', 'G', 'R')) | static_cast<std::uint32_t>(depth);
  // The lambda captures by copy because the row outlives this call. The bit count is passed apart
  // from the depth since the two differ for 15-bit rows, whose pixels still take 16 bits each.
  return {name,
          [code, bitCount](HandBuiltAvi& a) {
            a.compression = code;
            a.bitCount = bitCount;
          },
          depth == 8 ? 4 : 0};
}

// Many rows come in pairs, the second ending in NoIndex: the same oddity has to be handled both
// when an index lists the chunks and when they can be found only by walking the file.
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
         // Fewer than the 256 colours that eight bits can address, so the palette in the format
         // header is shorter than a full one.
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
         // Compression 1 is BI_RLE8, so the frames are run-length coded and their chunks need not
         // have the size of an uncompressed picture.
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
         // Entries 20 to 219 change, while 0 to 19 and 220 to 255 keep their colours, so the
         // change must be merged into the palette and not replace it. Access out of order also has
         // to work out which palette holds at the position asked for.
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
         // With compression left alone, 16 bits mean five bits per channel; the 565 rows below
         // have to ask for bit fields.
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
         // The index then holds entries for the lists as well as for the chunks inside them, so
         // its entry count says nothing about the number of frames.
         a.indexRecLists = true;
       }},
      {"RiffSizeZero", [](HandBuiltAvi& a) { a.riffSizeKind = 0; }},
      {"RiffSizeBeyondFile", [](HandBuiltAvi& a) { a.riffSizeKind = 2; }},
      {"RiffSizeEndsInHeaders", [](HandBuiltAvi& a) { a.riffSizeKind = 3; }},
      {"CaptureCutShort",
       [](HandBuiltAvi& a) {
         a.riffSizeKind = 0;
         a.moviSizeZero = true;
         // The three settings belong together: a writer can fill in the sizes and append the index
         // only when it closes the file, so a capture that was cut off has none of them.
         a.withIndex = false;
       }},
      {"HeaderLengthLonger", [](HandBuiltAvi& a) { a.headerLength = a.frames + 6; }},
      {"HeaderLengthLongerNoIndex",
       [](HandBuiltAvi& a) {
         // The test then expects a length six greater than the number of chunks, with null at each
         // of the last six positions.
         a.headerLength = a.frames + 6;
         a.withIndex = false;
       }},
      {"HeaderLengthShorter", [](HandBuiltAvi& a) { a.headerLength = a.frames - 7; }},
      {"HeaderLengthShorterNoIndex",
       [](HandBuiltAvi& a) {
         // The chunks past this length are still in the file, yet no position may reach them: the
         // test asks for the one right after the last and expects null.
         a.headerLength = a.frames - 7;
         a.withIndex = false;
       }},
      {"HeaderLengthZero", [](HandBuiltAvi& a) { a.headerLength = 0; }},
      {"ScaleZero", [](HandBuiltAvi& a) { a.scale = 0; }},
      {"RateZero", [](HandBuiltAvi& a) { a.rate = 0; }},
  };
}

// Runs one built file per Variant. The stream and decoder handles are locals of the test body, so
// they are released before library_ and dir_ are destroyed; a handle kept as a member declared
// ahead of these two would outlive them.
class AviRealWorld : public ::testing::TestWithParam<Variant> {
 protected:
  // The log level is global to the process and is not restored when the suite ends.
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
  // A negative headerLength stands for "not overridden", in which case the length is the number of
  // frames. Zero is a real value and gives an empty stream.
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
  // Scale and rate are expected back just as the header has them, also in the rows where one of
  // them is zero.
  EXPECT_EQ(info.dwScale, avi.scale);
  EXPECT_EQ(info.dwRate, avi.rate);
  EXPECT_EQ(info.rcFrame.right, avi.width);
  EXPECT_EQ(info.rcFrame.bottom, avi.height);
  AVIFILEINFOA fileInfo{};
  EXPECT_EQ(AVIFileInfo(video.file.get(), &fileInfo, sizeof fileInfo), AVIERR_OK);

  // A length of zero still yields an order with position 0 in it, so the HeaderLengthZero row does
  // ask for a frame and checks that it gets null.
  for (const AccessOrder& order : accessOrders(std::max(length, 1))) {
    SCOPED_TRACE(order.name);
    // Problems are gathered over the whole order, so a failure reports how many positions are
    // wrong and not merely the first.
    std::vector<std::string> problems;
    for (int k : order.frames) {
      // Orders count from zero and the stream from its start: in the LargeStart row k = 3 asks for
      // position 100003. The picture is checked before the next call, as the decoder may reuse its
      // buffer.
      const void* dib = AVIStreamGetFrame(decoder.get(), start + k);
      // The first test matters for an empty stream, the second for a header that claims more
      // frames than there are chunks.
      if (k >= length || k >= avi.frames) {
        if (dib != nullptr)
          problems.push_back("position " + std::to_string(start + k) + ": a frame beyond the chunks or the length");
        continue;
      }
      const std::string problem = handBuiltFrameProblem(avi, wanted, dib, k, GetParam().maxDiff);
      if (!problem.empty()) problems.push_back("position " + std::to_string(start + k) + ": " + problem);
    }
    // gtest evaluates the streamed message only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.size() << " wrong, first: " << problems.front();
  }
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start - 1), nullptr) << "the position before the first";
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start + length), nullptr) << "the position after the last";
}

// The last argument names each test after its row, so one variant can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Writers, AviRealWorld, ::testing::ValuesIn(variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// `withIndex` is kept beside the camera because it describes the AVI around the pictures, not the
// JPEG data.
struct CameraCase {
  const char* name;
  CameraMjpeg camera;
  bool withIndex;
};

void PrintTo(const CameraCase& row, std::ostream* out) { *out << row.name; }

// Coding loss allowed against the pattern, as mean absolute difference per sample.
constexpr double kJpegMeanDiff = 3.0;

// Runs each camera's JPEG layout through the same byte-built container as the variants above, but
// with coded frames, so pictures are compared within a tolerance and not exactly.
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
  // Supplies the bytes of chunk k in place of the builder's own frames. The camera is captured by
  // copy, and the same settings later produce the expected picture.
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
      // k serves as the position itself, so this relies on the default start being zero.
      const void* dib = AVIStreamGetFrame(decoder.get(), k);
      std::string problem = dib == nullptr ? "null" : headerMismatch(dib, wanted);
      if (problem.empty()) {
        const double mean = compareDib(dibPixels(dib), 24, cameraMjpegExpected(camera, k)).meanAbs;
        // The next frame is also computed for the last position, so with 12 frames
        // cameraMjpegExpected is called with 12, one past the last chunk.
        const double meanToNext = compareDib(dibPixels(dib), 24, cameraMjpegExpected(camera, k + 1)).meanAbs;
        // The limit alone could let a neighbouring frame pass if the pattern moves little. A mean
        // of 1.2 is within 3.0, but if the next frame comes to 0.9 the picture is taken for the
        // wrong one.
        if (mean > kJpegMeanDiff || meanToNext < mean)
          problem = "mean diff " + std::to_string(mean) + ", to the next frame " + std::to_string(meanToNext);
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
                                           CameraCase{"TwoFieldsNoHuffmanTablesNoIndex",
                                                      CameraMjpeg{64, 48, true, true}, false}),
                         [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

struct NotCodedCase {
  const char* name;
  AviFixture fixture;
};

void PrintTo(const NotCodedCase& row, std::ostream* out) { *out << row.name; }

// `notCoded` counts in fed frames, not in chunks of the finished file: an entry equal to `frames`
// puts the not-coded chunk after all pictures, as 75 does for 75 frames.
AviFixture xvid(int frames, int bFrames, bool packed, std::vector<int> notCoded) {
  AviFixture f;
  f.codec = AV_CODEC_ID_MPEG4;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.fourcc = makeFourCC('X', 'V', 'I', 'D');
  f.width = 162;
  f.height = 98;
  f.frames = frames;
  f.gopSize = 12;
  f.maxBFrames = bFrames;
  f.packedBFrames = packed;
  f.notCodedChunks = std::move(notCoded);
  return f;
}

// A not-coded chunk (a VOP that says "nothing changed") gives no picture of its own in libavcodec;
// its position shows the anchor before it again. The ends of the stream matter most: the last
// pictures come out of the decoder only when it is drained.
std::vector<NotCodedCase> notCodedCases() {
  // The GOP of 12 puts keyframes at frames 0 and 12, which is why the last row uses 1 and 13: each
  // not-coded chunk then comes directly behind a keyframe.
  return {
      // The packer's own not-coded chunk stands last: 36 frames code as ... P B B.
      {"PackedEndsOnItsNotCodedChunk", xvid(36, 2, true, {})},
      // MEncoder's Xvid: 76 chunks for 75 pictures, a 6-byte not-coded chunk at the end.
      {"PackedWithNotCodedChunkAfterTheEnd", xvid(75, 2, true, {75})},
      {"BFramesWithNotCodedChunksInsideAndAtTheEnd", xvid(40, 2, false, {7, 8, 20, 40})},
      {"NotCodedChunksInsideAndAtTheEndWithoutBFrames", xvid(31, 0, false, {5, 6, 17, 31})},
      {"NotCodedChunkFirstAfterAKeyframe", xvid(30, 0, false, {1, 13})},
  };
}

// Coding loss allowed in the worst column, row and 8x8 block against the fed frame.
constexpr double kColumnMean = 20;
constexpr double kRowOrBlockMean = 30;

// Unlike the suites above, this one takes its files from a real encoder through writeAvi, which
// also reports the frame each position should show.
class AviNotCodedChunks : public ::testing::TestWithParam<NotCodedCase> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_P(AviNotCodedChunks, EveryPositionShowsItsPictureInAnyOrder) {
  const AviFixture& f = GetParam().fixture;
  const std::string path = dir_.file("notcoded.avi");
  WrittenAvi written;
  ASSERT_NO_THROW(written = writeAvi(f, path));
  const std::vector<FoundChunk> chunks = findVideoChunks(readBytes(path));
  const int length = static_cast<int>(chunks.size());
  // Only the chunks added by the fixture lengthen the stream: 40 frames and four entries make 44.
  // A packer's own not-coded chunk takes the place of a picture packed into an earlier chunk, so
  // the 36-frame row stays at 36.
  ASSERT_EQ(length, f.frames + static_cast<int>(f.notCodedChunks.size()));
  ASSERT_EQ(static_cast<int>(written.shownFrames.size()), length);
  if (f.packedBFrames) {
    // Both packed rows end on a chunk no bigger than a not-coded VOP.
    const std::vector<std::uint8_t> bytes = readBytes(path);
    // The size field follows the four-byte chunk id and leaves out the eight header bytes. Without
    // this check the packed rows could pass on a file that lacks the ending they are there to
    // test.
    EXPECT_LE(getLe32(bytes, chunks.back().headerOffset + 4), 8u) << "the stream does not end on a not-coded chunk";
  }
  // Indexed by fed frame, not by position, and made once because each access order compares
  // against the same pictures.
  std::vector<DibImage> fed;
  for (int k = 0; k < f.frames; ++k) fed.push_back(fedImage(f, k));

  // Declared outside the loop so that the stream outlives each decoder opened on it.
  OpenedVideo video = openFirstVideo(path);
  ASSERT_EQ(video.openResult, AVIERR_OK);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  ASSERT_EQ(AVIStreamLength(video.stream.get()), length);
  const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height);
  for (const AccessOrder& order : accessOrders(length)) {
    SCOPED_TRACE(order.name);
    // A fresh decoder per order, so each order meets the stream's ends from its own side.
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    ASSERT_NE(decoder, nullptr);
    std::vector<std::string> problems;
    for (int k : order.frames) {
      const void* dib = AVIStreamGetFrame(decoder.get(), k);
      // Positions and frames drift apart after each not-coded chunk. With entries 1 and 13,
      // position 0 shows frame 0, position 1 shows frame 0 again and position 2 shows frame 1.
      const int shown = written.shownFrames[static_cast<std::size_t>(k)];
      std::string problem = dib == nullptr ? "null" : headerMismatch(dib, wanted);
      if (problem.empty()) {
        // The worst column, row and block are measured because damage in one place vanishes in an
        // overall mean: one 8x8 block off by 60 adds only about 0.24 over 162x98 pixels.
        const LocalDiff local = worstLocalDiff(dibPixels(dib), 24, fed[static_cast<std::size_t>(shown)]);
        // The bounds are those of the fed frames, since the list of positions can be longer. This
        // check catches a neighbouring picture that the loss limits might accept.
        const int closest = closestPatternIndex(dibPixels(dib), 24, f.width, f.height, shown, 3, 0, f.frames - 1);
        if (closest != shown) problem = "looks like frame " + std::to_string(closest);
        if (local.column > kColumnMean || local.row > kRowOrBlockMean || local.block > kRowOrBlockMean)
          problem += " " + local.describe();
      }
      if (!problem.empty())
        problems.push_back("position " + std::to_string(k) + " (frame " + std::to_string(shown) + "): " + problem);
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " wrong, first: " << problems.front()
                                  << (problems.size() > 1 ? "; last: " + problems.back() : "");
  }
  // The decoders of the loop are closed by now, so a new one is opened. As a temporary it lives
  // until the end of the statement, long enough for the call, and closes before the stream does.
  EXPECT_EQ(AVIStreamGetFrame(openDecoder(video.stream.get()).get(), length), nullptr) << "the position after the last";
}

INSTANTIATE_TEST_SUITE_P(Encoders, AviNotCodedChunks, ::testing::ValuesIn(notCodedCases()),
                         [](const ::testing::TestParamInfo<NotCodedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
