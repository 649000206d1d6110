// The formats the decoder delivers or refuses: 24 and 32 bits work; other requests,
// undecodable codecs and frames too large for 32-bit sizes give no decoder.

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

namespace {

using namespace testsupport;

// Asks the decoder for formats and sizes it should serve or refuse. Served requests are checked
// for header and pixels against hand-built frames, a sequential decode or the images fed to the
// encoder, depending on how exact the codec is. Refused ones must give a null decoder; several
// tests patch header fields of a built file at fixed offsets to reach sizes and codecs the builder
// would not produce. Each test writes its files to its own temporary folder.
class AviOutputFormat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_F(AviOutputFormat, ThirtyTwoBitRequestGivesFourBytesPerPixel) {
  const HandBuiltAvi avi;
  const std::string path = dir_.file("plain.avi");
  writeBytes(path, buildAvi(avi).bytes);
  const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height, 32);
  // Rows of 4-byte pixels need no padding: 33 x 17 takes 132 x 17 = 2244 bytes, while at 24 bits
  // the 99 bytes of a row are padded to 100.
  ASSERT_EQ(wanted.biSizeImage, avi.width * 4 * avi.height);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  // The order mixes jumps back and forward, so a frame cannot be right merely because it follows
  // the last one.
  for (int k : {4, 0, 19, 9}) {
    SCOPED_TRACE("position " + std::to_string(k));
    const void* dib = AVIStreamGetFrame(decoder.get(), k);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(headerMismatch(dib, wanted), "");
    EXPECT_EQ(compareDib(dibPixels(dib), 32, handBuiltFrame(avi, k)).maxAbs, 0);
  }
}

TEST_F(AviOutputFormat, ThirtyTwoBitsFromBFramesMatchTheSequentialDecode) {
  AviFixture f;
  f.codec = AV_CODEC_ID_MPEG4;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.width = 162;
  f.height = 96;
  f.frames = 24;
  // Three groups of 8 at most, with B-frames inside them, so most positions asked for below need
  // other frames decoded first.
  f.gopSize = 8;
  f.maxBFrames = 2;
  const std::string path = dir_.file("bframes.avi");
  ASSERT_NO_THROW(writeAvi(f, path));
  std::vector<DibImage> reference;
  // The reference comes from the same lossy file at the same bit count, so the encoder's loss is
  // in both pictures and what remains is the effect of seeking.
  ASSERT_NO_THROW(reference = decodeAllFrames(path, 32));
  ASSERT_EQ(static_cast<int>(reference.size()), f.frames);
  const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height, 32);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  // Starts at the last frame, and 13 followed by 12 is a single step back.
  for (int k : {23, 0, 13, 12, 5, 22}) {
    SCOPED_TRACE("position " + std::to_string(k));
    const void* dib = AVIStreamGetFrame(decoder.get(), k);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(headerMismatch(dib, wanted), "");
    // A small mean difference could also come from a neighbouring frame that looks much alike, so
    // the next check asks that the closest pattern is k itself.
    EXPECT_LE(compareDib(dibPixels(dib), 32, reference[k]).meanAbs, 1.5);
    EXPECT_EQ(closestPatternIndex(dibPixels(dib), 32, f.width, f.height, k, 2, 0, f.frames - 1), k);
  }
}

// 32-bit rows and a wanted size other than the coded one, at sizes off every multiple of 8,
// checked against the images fed to the encoder (halved by plain 2x2 means for the scaled
// output) column by column, row by row and block by block.
TEST_F(AviOutputFormat, AwkwardSizesComeBackWholeIn32BitsAndScaled) {
  // One codec and size to encode. The widths and heights leave 2 or 6 over a multiple of 8, and
  // their halves are odd: 322 x 242 becomes 161 x 121, whose 24-bit rows of 483 bytes are padded
  // to 484.
  struct Row {
    const char* name;
    AVCodecID codec;
    const char* encoder;
    AVPixelFormat pixelFormat;
    int width;
    int height;
    // Worst column, row or 8x8 block mean allowed at the coded size; 0 asks for exact pixels.
    double codedLimit;
  };
  const Row rows[] = {
      {"Rgb24", AV_CODEC_ID_RAWVIDEO, "", AV_PIX_FMT_BGR24, 322, 242, 0},
      {"Mpeg4", AV_CODEC_ID_MPEG4, "", AV_PIX_FMT_YUV420P, 326, 246, 16},
      {"Mjpeg", AV_CODEC_ID_MJPEG, "", AV_PIX_FMT_YUVJ420P, 330, 246, 16},
      {"H264", AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, 330, 246, 16},
  };
  // One output to ask for. The coded size at 24 bits is not listed; these are the 32-bit and
  // scaled outputs.
  struct Request {
    const char* name;
    bool halved;
    int bitCount;
  };
  const Request requests[] = {
      {"coded size, 32 bits", false, 32}, {"half size, 24 bits", true, 24}, {"half size, 32 bits", true, 32}};
  // Bicubic against 2x2 means differs along the pattern's hard edges; a lost column costs 25 to 100.
  constexpr double kScaledLimit = 16;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AviFixture f;
    f.codec = row.codec;
    f.encoderName = row.encoder;
    f.pixelFormat = row.pixelFormat;
    f.width = row.width;
    f.height = row.height;
    f.frames = 12;
    // Keyframes come at least every 5 frames, so the positions 11, 0, 6, 5 and 1 fall on both
    // sides of group borders.
    f.gopSize = 5;
    f.maxBFrames = row.codec == AV_CODEC_ID_MPEG4 ? 2 : 0;
    const std::string path = dir_.file(std::string(row.name) + ".avi");
    ASSERT_NO_THROW(writeAvi(f, path));
    OpenedVideo video = openFirstVideo(path);
    ASSERT_EQ(video.streamResult, AVIERR_OK);
    for (const Request& request : requests) {
      SCOPED_TRACE(request.name);
      const int width = request.halved ? f.width / 2 : f.width;
      const int height = request.halved ? f.height / 2 : f.height;
      const BITMAPINFOHEADER wanted = wantedFormat(width, height, request.bitCount);
      // The stream is shared by the requests, while each decoder is closed before the next one
      // opens.
      GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
      ASSERT_NE(decoder, nullptr);
      for (int k : {11, 0, 6, 5, 1}) {
        SCOPED_TRACE("position " + std::to_string(k));
        const void* dib = AVIStreamGetFrame(decoder.get(), k);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(headerMismatch(dib, wanted), "");
        // Compared with the source picture, not with another decode, so that a column lost in the
        // same way by each decode still shows.
        const DibImage fed = fedImage(f, k);
        const DibImage expected = request.halved ? halvedImage(fed) : fed;
        // Looks at the worst column, row or block, because one lost column at the edge would
        // vanish in a mean over the whole picture.
        const LocalDiff local = worstLocalDiff(dibPixels(dib), request.bitCount, expected);
        // Exact pixels are possible only for uncompressed frames at their own size. Once halved,
        // even those pass through the scaler and get its limit.
        if (!request.halved && row.codedLimit == 0) {
          EXPECT_EQ(compareDib(dibPixels(dib), request.bitCount, expected).maxAbs, 0) << local.describe();
        } else {
          EXPECT_LE(local.worst(), request.halved ? kScaledLimit : row.codedLimit) << local.describe();
        }
      }
    }
  }
}

// Each request alters a good header in just the bit count and compression, so a refusal comes from
// those two fields. The same stream must then still serve a plain request.
TEST_F(AviOutputFormat, FormatsItCannotDeliverGiveNoDecoder) {
  const HandBuiltAvi avi;
  const std::string path = dir_.file("plain.avi");
  writeBytes(path, buildAvi(avi).bytes);
  OpenedVideo video = openFirstVideo(path);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  struct Request {
    const char* name;
    std::int16_t bitCount;
    std::int32_t compression;
  };
  // The first two name a compressed output, where 1 is the value of BI_RLE8; the others ask for
  // plain RGB at bit counts that are not delivered.
  const Request requests[] = {
      {"MJPG", 24, static_cast<std::int32_t>(makeFourCC('M', 'J', 'P', 'G'))},
      {"RLE8", 8, 1},
      {"0 bits", 0, BI_RGB},
      {"7 bits", 7, BI_RGB},
      {"12 bits", 12, BI_RGB},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
    wanted.biBitCount = request.bitCount;
    wanted.biCompression = request.compression;
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    EXPECT_EQ(decoder, nullptr);
  }
  const BITMAPINFOHEADER good = wantedFormat(avi.width, avi.height);
  // The temporary pointer closes this decoder at the end of the statement.
  EXPECT_NE(GetFramePtr(AVIStreamGetFrameOpen(video.stream.get(), &good)), nullptr)
      << "refusals must not spoil the stream";
}

// Scaling serves small differences between the frame rectangle and the coded picture, and stills
// made up to 16 times smaller; sizes further apart are a damaged or hostile header.
TEST_F(AviOutputFormat, SizesFarFromTheCodedOneGiveNoDecoder) {
  HandBuiltAvi avi;
  avi.width = 1030;
  avi.height = 515;
  avi.frames = 2;
  const std::string path = dir_.file("large.avi");
  writeBytes(path, buildAvi(avi).bytes);
  OpenedVideo video = openFirstVideo(path);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  // From 1030 x 515, 515 x 258 is half and 200 x 100 about 5 times smaller, both served. 32 x 24
  // is more than 16 times smaller on each side, and 4400 x 2200 is more than 4 times larger, so
  // neither gets a decoder.
  const struct {
    int width, height;
    bool served;
  } rows[] = {{1030, 515, true}, {515, 258, true}, {2060, 1030, true},
              {32, 24, false},   {200, 100, true}, {4400, 2200, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    const BITMAPINFOHEADER wanted = wantedFormat(row.width, row.height);
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    // Stops the test when a size is served that should not be, or the other way round, before a
    // frame is asked for.
    ASSERT_EQ(decoder != nullptr, row.served);
    if (decoder) {
      // The file has two frames, so this is the last one.
      EXPECT_NE(AVIStreamGetFrame(decoder.get(), 1), nullptr);
    }
  }
}

TEST_F(AviOutputFormat, UnknownCodecGivesNoDecoder) {
  BuiltAvi built = buildAvi(HandBuiltAvi{});
  // The codec is named twice, as biCompression at offset 16 of the bitmap header and as the
  // handler at offset 4 of the stream header. Both are replaced, so neither can lead to a decoder.
  putLe32(built.bytes, built.videoStrfData + 16, makeFourCC('Z', 'Z', 'Q', '9'));
  putLe32(built.bytes, built.videoStrhData + 4, makeFourCC('Z', 'Z', 'Q', '9'));
  const std::string path = dir_.file("unknown.avi");
  writeBytes(path, built.bytes);
  OpenedVideo video = openFirstVideo(path);
  // File and stream must still open: an unknown codec is refused when a decoder is asked for, not
  // earlier.
  ASSERT_EQ(video.openResult, AVIERR_OK);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  EXPECT_EQ(openDecoder(video.stream.get()), nullptr);
}

TEST_F(AviOutputFormat, FrameTooLargeForThirtyTwoBitSizesGivesNoDecoder) {
  // A picture size claimed by the headers, and whether it is also written to the frame rectangle.
  // At 24 bits, 30000 x 24000 needs 2,160,000,000 bytes, just over the signed 32-bit limit of
  // 2,147,483,647. One row of 0x2AAAAAAB pixels takes 0x80000001 bytes, which passes that limit by
  // itself.
  struct Size {
    std::uint32_t width;
    std::uint32_t height;
    bool inRcFrame;
  };
  // rcFrame holds 16-bit values; wider frames can only come from the bitmap header.
  // The last one's row bytes times its rows does not even fit 64 bits.
  const Size sizes[] = {{30000, 24000, true},
                        {32767, 32767, true},
                        {0x2AAAAAABu, 1, false},
                        {0x40000000u, 2, false},
                        {0x7FFFFFFFu, 0x60000000u, false}};
  // Counts the sizes that get as far as a decoder request, so that the test cannot pass just
  // because each file was refused on opening.
  int reachedDecoder = 0;
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    HandBuiltAvi avi;
    // For sizes that do not fit the rectangle it is left empty, so the small built size there
    // cannot hide the large one.
    avi.emptyRcFrame = !size.inRcFrame;
    BuiltAvi built = buildAvi(avi);
    // Width and height are stored in the bitmap header at offsets 4 and 8 and in the main header
    // at 32 and 36. They are changed together so that the two agree; the frame data stays small.
    putLe32(built.bytes, built.videoStrfData + 4, size.width);
    putLe32(built.bytes, built.videoStrfData + 8, size.height);
    putLe32(built.bytes, built.avihData + 32, size.width);
    putLe32(built.bytes, built.avihData + 36, size.height);
    if (size.inRcFrame) {
      // The rectangle's right and bottom are two little-endian 16-bit values next to each other,
      // so one 32-bit write sets both: width in the low half, height in the high half. A width
      // over 16 bits would spill into the height.
      putLe32(built.bytes, built.videoStrhData + 52, size.width | (size.height << 16));
    }
    const std::string path = dir_.file("huge.avi");
    writeBytes(path, built.bytes);
    OpenedVideo video = openFirstVideo(path);
    // Refusing the file or its stream is also a fair answer to such headers, so the loop moves on.
    if (video.openResult != AVIERR_OK || video.streamResult != AVIERR_OK) continue;
    ++reachedDecoder;
    const BITMAPINFOHEADER wanted = wantedFormat(static_cast<int>(size.width), static_cast<int>(size.height));
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    EXPECT_EQ(decoder, nullptr);
    // Reached only after the check above has failed; it tells whether the decoder would also hand
    // out a frame.
    if (decoder) {
      EXPECT_EQ(AVIStreamGetFrame(decoder.get(), 0), nullptr);
    }
    // With a null format the library chooses the output itself, and must come to the same refusal
    // without a wanted size to check.
    EXPECT_EQ(GetFramePtr(AVIStreamGetFrameOpen(video.stream.get(), nullptr)), nullptr) << "default format";
  }
  EXPECT_GT(reachedDecoder, 0) << "no such file even opened, so the decoder was never asked";
}

TEST_F(AviOutputFormat, FormatHeaderNear2To31SquaredBehindASmallFrameRectangleGivesNoFrame) {
  HandBuiltAvi avi;
  BuiltAvi built = buildAvi(avi);
  // Only the bitmap header is changed. The frame rectangle and main header keep the small size, so
  // the request below looks harmless and the huge size shows only in the stream's format.
  putLe32(built.bytes, built.videoStrfData + 4, 0x7FFFFFFFu);
  putLe32(built.bytes, built.videoStrfData + 8, 0x7FFFFFFFu);
  const std::string path = dir_.file("huge-format.avi");
  writeBytes(path, built.bytes);
  OpenedVideo video = openFirstVideo(path);
  if (video.openResult != AVIERR_OK || video.streamResult != AVIERR_OK) GTEST_SKIP() << "not opened, nothing to ask";
  const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
  GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
  // Either answer is accepted here, a refused decoder or one that gives no frame; what must not
  // come back is a picture.
  if (decoder) {
    EXPECT_EQ(AVIStreamGetFrame(decoder.get(), 0), nullptr);
  }
}

TEST_F(AviOutputFormat, WantedSizeFarBeyondTheCodedPictureGivesNoDecoder) {
  const HandBuiltAvi avi;  // 33 x 17
  const std::string path = dir_.file("plain.avi");
  writeBytes(path, buildAvi(avi).bytes);
  OpenedVideo video = openFirstVideo(path);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  // A wanted size and whether it is served. For 33 x 17 the limits are 4 x 33 + 64 = 196 and 4 x
  // 17 + 64 = 132, so 196 x 132 is the largest served. 197 x 17 is one column too wide and 33 x
  // 133 one row too tall, which shows that each side is checked separately.
  struct Request {
    int width;
    int height;
    bool served;
  };
  // Each side may be up to 4 times the coded one plus 64; a frame rectangle of 7973 x 28200
  // behind 7 x 5 pictures once asked for 674 MB.
  const Request requests[] = {{66, 34, true},   {196, 132, true},    {197, 17, false},
                              {33, 133, false}, {2000, 1000, false}, {7973, 28200, false}};
  for (const Request& request : requests) {
    SCOPED_TRACE(std::to_string(request.width) + "x" + std::to_string(request.height));
    const BITMAPINFOHEADER wanted = wantedFormat(request.width, request.height);
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    ASSERT_EQ(decoder != nullptr, request.served);
    if (decoder) {
      // Sizes that are served must also produce a frame with the wanted header; the scaled pixels
      // are not compared here.
      const void* dib = AVIStreamGetFrame(decoder.get(), 3);
      ASSERT_NE(dib, nullptr);
      EXPECT_EQ(headerMismatch(dib, wanted), "");
    }
  }
}

}  // namespace
