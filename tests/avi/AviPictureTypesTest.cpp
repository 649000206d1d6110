// The glance at picture headers against libavcodec's own parsers, chunk by chunk, over files
// with B-frames (plain and DivX-packed MPEG-4 Visual, H.264, MPEG-1/2, HEVC), and the leading
// pictures it counts against the encoder's own frame numbers: the parser is asked afresh for
// each chunk, as the restart choice asks about one chunk at a time.

#include "source/avi/AviPictureTypes.h"
#include "tests/support/AvOwners.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

struct ParserCloser {
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserCloser>;

// The picture types libavcodec's parser gives for one chunk: one for the whole chunk, or with
// `split` one per picture it holds.
std::vector<AVPictureType> parsedTypes(AVCodecID codec, const std::vector<std::uint8_t>& chunk, bool split) {
  ParserPtr parser(av_parser_init(codec));
  CodecContextPtr context(avcodec_alloc_context3(nullptr));
  if (!parser || !context) return {};
  if (!split) parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  std::vector<std::uint8_t> padded(chunk);
  padded.resize(chunk.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::vector<AVPictureType> types;
  const std::uint8_t* data = padded.data();
  int left = static_cast<int>(chunk.size());
  // With `split` an empty call at the end gives out the last picture.
  for (bool last = false; !last;) {
    last = left == 0;
    std::uint8_t* out = nullptr;
    int outSize = 0;
    const int used = av_parser_parse2(parser.get(), context.get(), &out, &outSize, last ? nullptr : data, left,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) break;
    data += used;
    left -= used;
    if (outSize > 0) types.push_back(static_cast<AVPictureType>(parser->pict_type));
    if (!split && outSize > 0) break;
  }
  return types;
}

std::vector<std::vector<std::uint8_t>> videoChunks(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readBytes(path);
  std::vector<std::vector<std::uint8_t>> chunks;
  for (const FoundChunk& chunk : findVideoChunks(bytes)) {
    const std::size_t begin = chunk.headerOffset + 8;
    chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                        bytes.begin() + static_cast<std::ptrdiff_t>(begin + getLe32(bytes, chunk.headerOffset + 4)));
  }
  return chunks;
}

AviFixture bFrameFixture(AVCodecID codec) {
  AviFixture f;
  f.codec = codec;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.width = 162;
  f.height = 98;
  f.frames = 30;
  f.gopSize = 12;
  f.maxBFrames = 2;
  if (codec == AV_CODEC_ID_H264) f.encoderName = "libx264";
  if (codec == AV_CODEC_ID_MPEG4) f.fourcc = makeFourCC('X', 'V', 'I', 'D');
  if (codec == AV_CODEC_ID_HEVC) {
    f.encoderName = "libx265";
    f.fourcc = makeFourCC('H', 'E', 'V', 'C');
  }
  return f;
}

class AviPictureTypes : public ::testing::Test {
 protected:
  // The parser complains about chunks it sees without the stream's parameter sets.
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
  TempDir dir_;
};

TEST_F(AviPictureTypes, EveryChunkTypesAsLibavcodecParsesIt) {
  AviFixture packed = bFrameFixture(AV_CODEC_ID_MPEG4);
  packed.packedBFrames = true;
  const std::pair<const char*, AviFixture> files[] = {
      {"MPEG-4 with B-frames", bFrameFixture(AV_CODEC_ID_MPEG4)},
      {"MPEG-4 with packed B-frames and not-coded VOPs", packed},
      {"H.264 with B-frames", bFrameFixture(AV_CODEC_ID_H264)},
      {"MPEG-1 with B-frames", bFrameFixture(AV_CODEC_ID_MPEG1VIDEO)},
      {"MPEG-2 with B-frames", bFrameFixture(AV_CODEC_ID_MPEG2VIDEO)},
      {"HEVC with B-frames", bFrameFixture(AV_CODEC_ID_HEVC)}};
  for (const auto& [name, f] : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(encoderAvailable(f));
    const std::string path = dir_.file("types.avi");
    ASSERT_NO_THROW(writeAvi(f, path));
    const std::vector<std::vector<std::uint8_t>> chunks = videoChunks(path);
    const std::vector<FoundChunk> found = findVideoChunks(readBytes(path));
    ASSERT_EQ(static_cast<int>(chunks.size()), f.frames);
    ASSERT_EQ(found.size(), chunks.size());
    int intra = 0, bPictures = 0, packedChunks = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      SCOPED_TRACE("chunk " + std::to_string(i));
      const std::vector<std::uint8_t>& chunk = chunks[i];
      const std::vector<AVPictureType> whole = parsedTypes(f.codec, chunk, false);
      ASSERT_EQ(whole.size(), 1u);
      EXPECT_TRUE(hasPictureHeader(f.codec, chunk.data(), chunk.size()));
      // HEVC's parser cannot type a chunk without the parameter sets; its random access pictures
      // are those the encoder called key. Its slice types are not read: its leading pictures name
      // themselves (see below).
      if (f.codec == AV_CODEC_ID_HEVC) {
        EXPECT_EQ(isIntraPicture(f.codec, chunk.data(), chunk.size()), found[i].key);
        intra += found[i].key ? 1 : 0;
        bPictures += mayLeadKeyframe(f.codec, chunk.data(), chunk.size()) ? 1 : 0;
        continue;
      }
      EXPECT_EQ(isIntraPicture(f.codec, chunk.data(), chunk.size()), whole[0] == AV_PICTURE_TYPE_I);
      EXPECT_EQ(isBPicture(f.codec, chunk.data(), chunk.size()), whole[0] == AV_PICTURE_TYPE_B);
      intra += whole[0] == AV_PICTURE_TYPE_I;
      bPictures += whole[0] == AV_PICTURE_TYPE_B;
      if (f.codec != AV_CODEC_ID_MPEG4) continue;
      const std::vector<AVPictureType> pictures = parsedTypes(f.codec, chunk, true);
      ASSERT_FALSE(pictures.empty());
      const int behindFirst = static_cast<int>(std::count(pictures.begin() + 1, pictures.end(), AV_PICTURE_TYPE_B));
      EXPECT_EQ(packedBPictures(f.codec, chunk.data(), chunk.size()), behindFirst);
      packedChunks += behindFirst > 0;
    }
    EXPECT_GT(intra, 1);
    EXPECT_GT(f.packedBFrames ? packedChunks : bPictures, 0) << "the file has no B-pictures to tell apart";
  }
}

// The pictures after each intra chunk that the glance calls leading are those the encoder numbered
// before it: the run of chunks right after it that display earlier.
TEST_F(AviPictureTypes, LeadingPicturesAreThoseTheEncoderShowsBeforeTheirKeyframe) {
  AviFixture h264Open = bFrameFixture(AV_CODEC_ID_H264);
  h264Open.x264Params = "open-gop=1";
  h264Open.gopSize = 9;
  AviFixture mpeg2Closed = bFrameFixture(AV_CODEC_ID_MPEG2VIDEO);
  mpeg2Closed.closedGop = true;
  AviFixture mpeg2OneB = bFrameFixture(AV_CODEC_ID_MPEG2VIDEO);
  mpeg2OneB.maxBFrames = 1;
  struct Row {
    const char* name;
    AviFixture fixture;
    bool open;
  };
  const Row rows[] = {{"MPEG-1", bFrameFixture(AV_CODEC_ID_MPEG1VIDEO), true},
                      {"MPEG-2", bFrameFixture(AV_CODEC_ID_MPEG2VIDEO), true},
                      {"MPEG-2 with one B-frame", mpeg2OneB, true},
                      {"MPEG-2 closed", mpeg2Closed, false},
                      {"HEVC", bFrameFixture(AV_CODEC_ID_HEVC), true},
                      {"H.264 open", h264Open, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const AviFixture& f = row.fixture;
    ASSERT_TRUE(encoderAvailable(f));
    const std::string path = dir_.file("leading.avi");
    WrittenAvi written;
    ASSERT_NO_THROW(written = writeAvi(f, path));
    const std::vector<std::vector<std::uint8_t>> chunks = videoChunks(path);
    ASSERT_EQ(chunks.size(), written.displayTimes.size());
    const auto intra = [&](std::size_t i) { return isIntraPicture(f.codec, chunks[i].data(), chunks[i].size()); };
    int keys = 0, leading = 0;
    for (std::size_t k = 1; k < chunks.size(); ++k) {
      if (!intra(k)) continue;
      SCOPED_TRACE("keyframe chunk " + std::to_string(k));
      ++keys;
      int glanced = 0;
      for (std::size_t j = k + 1; j < chunks.size() && mayLeadKeyframe(f.codec, chunks[j].data(), chunks[j].size());
           ++j)
        ++glanced;
      int shownBefore = 0;
      for (std::size_t j = k + 1; j < chunks.size() && !intra(j); ++j) {
        shownBefore += written.displayTimes[j] < written.displayTimes[k] ? 1 : 0;
      }
      EXPECT_EQ(glanced, shownBefore);
      leading += shownBefore;
    }
    EXPECT_GT(keys, 1);
    EXPECT_EQ(leading > 0, row.open) << leading << " leading pictures";
  }
}

// Only the bytes before the first picture of a keyframe chunk: sequence headers, no picture.
// libavcodec's H.264 parser calls such a chunk intra, and a parser that saw earlier chunks
// repeats their type; the glance sees that no picture is there.
TEST_F(AviPictureTypes, HeadersWithoutAPictureHaveNoType) {
  struct Row {
    const char* name;
    AVCodecID codec;
    // The start code of the chunk's first picture: a VOP, an IDR slice, or an MPEG-2 picture.
    std::vector<std::uint8_t> pictureStart;
  };
  const Row rows[] = {{"MPEG-4 layer headers", AV_CODEC_ID_MPEG4, {0, 0, 1, 0xB6}},
                      {"H.264 parameter sets", AV_CODEC_ID_H264, {0, 0, 1, 0x65}},
                      {"MPEG-2 sequence and group headers", AV_CODEC_ID_MPEG2VIDEO, {0, 0, 1, 0x00}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const AviFixture f = bFrameFixture(row.codec);
    ASSERT_TRUE(encoderAvailable(f));
    const std::string path = dir_.file("headers.avi");
    ASSERT_NO_THROW(writeAvi(f, path));
    const std::vector<std::vector<std::uint8_t>> chunks = videoChunks(path);
    ASSERT_FALSE(chunks.empty());
    const std::vector<std::uint8_t>& key = chunks.front();
    const auto picture = std::search(key.begin(), key.end(), row.pictureStart.begin(), row.pictureStart.end());
    ASSERT_NE(picture, key.end());
    ASSERT_GT(picture - key.begin(), 8) << "no headers before the picture";
    ASSERT_TRUE(isIntraPicture(row.codec, key.data(), key.size()));
    const std::vector<std::uint8_t> headers(key.begin(), picture);
    EXPECT_FALSE(hasPictureHeader(row.codec, headers.data(), headers.size()));
    EXPECT_FALSE(isIntraPicture(row.codec, headers.data(), headers.size()));
    EXPECT_FALSE(isBPicture(row.codec, headers.data(), headers.size()));
  }
}

}  // namespace
