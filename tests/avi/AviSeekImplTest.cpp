// Seeking inside the decoder: keyframes the index wrongly claims, chunks that cannot be read,
// and open-GOP B-frames, each checked bit for bit against a plain sequential decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "source/avi/AviSource.h"
#include "avi/mAVIDecs.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace testsupport;

// Applied to the file's bytes once the reference is decoded. everyChunkKey changes what the index
// says about the chunks, while chunkIdGarbled makes one chunk unreadable at its listed place.
enum class Damage { none, everyChunkKey, chunkIdGarbled };

struct SeekCase {
  const char* name;
  AviFixture fixture;
  Damage damage;
};

void PrintTo(const SeekCase& row, std::ostream* out) { *out << row.name; }

AviFixture packedBFrames(AviFixture f) {
  f.packedBFrames = true;
  return f;
}

// An empty encoder name is used for the rows that ask for no particular encoder. MJPEG gets the
// full-range YUVJ420P format, the other codecs plain YUV420P.
AviFixture fixture(AVCodecID codec, const char* encoder, int bFrames) {
  AviFixture f;
  f.codec = codec;
  f.encoderName = encoder;
  f.pixelFormat = codec == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  f.width = 96;
  f.height = 64;
  f.frames = 48;
  // Without B-frames, key frames fall at 0, 10, 20, 30 and 40. The literal 30 in the test's `lost`
  // condition rests on this value, so change both together.
  f.gopSize = 10;
  f.maxBFrames = bFrames;
  return f;
}

// The garbled rows use no B-frames, so chunks are stored in display order and index entry 23 is
// also position 23. With B-frames the two numbers could differ and the test would expect the null
// at the wrong position.
std::vector<SeekCase> seekCases() {
  return {
      {"Mpeg4OpenGopBFrames", fixture(AV_CODEC_ID_MPEG4, "", 2), Damage::none},
      {"Mpeg4PackedOpenGop", packedBFrames(fixture(AV_CODEC_ID_MPEG4, "", 2)), Damage::none},
      {"Mpeg4EveryChunkClaimsKey", fixture(AV_CODEC_ID_MPEG4, "", 2), Damage::everyChunkKey},
      {"H264EveryChunkClaimsKey", fixture(AV_CODEC_ID_H264, "libx264", 2), Damage::everyChunkKey},
      {"Mpeg4GarbledChunk", fixture(AV_CODEC_ID_MPEG4, "", 0), Damage::chunkIdGarbled},
      {"MjpegGarbledChunk", fixture(AV_CODEC_ID_MJPEG, "", 0), Damage::chunkIdGarbled},
  };
}

// Lies inside the group 20 to 29, so predicted frames both before and after it are exercised. The
// backward sweep asks for it too: 47 - 8 * 3 = 23.
constexpr int kGarbledIndex = 23;

// Overwrites the chunk id of frame `index` so the chunk no longer matches its index entry.
void garbleChunkId(const std::string& path, std::vector<std::uint8_t>& bytes, int index) {
  HRESULT error = AVIERR_OK;
  // The file at `path` must still be undamaged here and hold the same content as `bytes`, because
  // the offsets read from it are used to index into `bytes`.
  const std::shared_ptr<const AviSource> source = openAviSource(path.c_str(), error);
  ASSERT_TRUE(source) << error;
  const auto& entries = source->videoTracks.at(0)->entries;
  ASSERT_GT(entries.size(), static_cast<std::size_t>(index));
  // Four bytes replace four, so nothing moves and the offsets of all other chunks stay valid.
  std::memcpy(bytes.data() + entries[static_cast<std::size_t>(index)].headerOffset, "JUNK", 4);
}

// Positions asked in an order that jumps both ways: backward sweep, then a fixed shuffle.
std::vector<int> requestOrder(int frames) {
  std::vector<int> order;
  // For 48 frames this gives 47, 44, down to 2: sixteen requests, each behind the last one.
  for (int k = frames - 1; k >= 0; k -= 3) order.push_back(k);
  std::vector<int> shuffled(static_cast<std::size_t>(frames));
  for (int k = 0; k < frames; ++k) shuffled[static_cast<std::size_t>(k)] = k;
  // The constant seed repeats the same order on each run, so a failure can be reproduced. Each
  // position appears once in this part.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  return order;
}

class AviSeekImpl : public ::testing::TestWithParam<SeekCase> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
  // The test body's locals, the decoder among them, are destroyed before these members, so the
  // stream is released before the library scope and the folder go.
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_P(AviSeekImpl, FramesMatchTheSequentialDecodeBitForBit) {
  const SeekCase& row = GetParam();
  ASSERT_TRUE(encoderAvailable(row.fixture)) << row.name;
  const std::string path = dir_.file(std::string(row.name) + ".avi");
  ASSERT_NO_THROW(writeAvi(row.fixture, path));
  // The reference comes from the undamaged file; a garbled chunk only takes its own position.
  std::vector<DibImage> reference;
  ASSERT_NO_THROW(reference = decodeAllFrames(path));
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(row.fixture.frames));
  std::vector<std::uint8_t> bytes = readBytes(path);
  if (row.damage == Damage::everyChunkKey) {
    ASSERT_TRUE(claimEveryChunkKey(bytes)) << "no idx1";
  }
  if (row.damage == Damage::chunkIdGarbled) garbleChunkId(path, bytes, kGarbledIndex);
  // A failed ASSERT inside garbleChunkId returns only from that helper, so the test has to stop
  // itself here.
  ASSERT_FALSE(HasFatalFailure());
  // Overwrites the file in place, so the reference decode and the offset lookup both have to come
  // earlier.
  writeBytes(path, bytes);

  const auto [video, decoder, failure] = openVideoDecoder(path);
  ASSERT_EQ(failure, "");
  const bool intraOnly = row.fixture.codec == AV_CODEC_ID_MJPEG;
  std::vector<std::string> problems;
  // Problems are collected instead of asserted, so one run lists every wrong position. A single
  // decoder serves all requests and carries its state from one to the next.
  for (const int k : requestOrder(row.fixture.frames)) {
    const auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(decoder.get(), k));
    // With the chunk at 23 garbled, MPEG-4 loses 23 to 29, since each frame builds on the one
    // before until the key frame at 30. MJPEG loses only 23.
    const bool lost =
        row.damage == Damage::chunkIdGarbled && (k == kGarbledIndex || (!intraOnly && k > kGarbledIndex && k < 30));
    if (lost) {
      // Frames predicted from the lost chunk cannot match; only the lost position must be null.
      if (k == kGarbledIndex && dib != nullptr) problems.push_back("position " + std::to_string(k) + " not null");
      continue;
    }
    const DibImage& expected = reference[static_cast<std::size_t>(k)];
    if (dib == nullptr) {
      problems.push_back("position " + std::to_string(k) + " null");
      continue;
    }
    if (std::memcmp(dib + sizeof(BITMAPINFOHEADER), expected.bytes.data(), expected.bytes.size()) != 0) {
      problems.push_back("position " + std::to_string(k) + " differs");
    }
  }
  std::ostringstream out;
  for (const std::string& problem : problems) out << problem << "\n";
  EXPECT_TRUE(problems.empty()) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, AviSeekImpl, ::testing::ValuesIn(seekCases()),
                         [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

}  // namespace
