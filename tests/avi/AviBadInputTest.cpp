// Files the library must survive: not AVIs, empty, folders, missing, truncated,
// with damaged headers or indexes. Opening fails with a code, or the frames that
// come back are right or null; never a crash, a hang or an unbounded allocation.

#include "tests/support/AccessOrders.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviWriter.h"
#include "tests/support/CameraMjpeg.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/DibCheck.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

using namespace testsupport;

class AviBadInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
  AviLibraryScope library_;
  TempDir dir_;
};

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST_F(AviBadInput, UnopenableFilesGiveAnErrorCodeAndNoHandle) {
  writeText(dir_.file("notes.avi"), "These are not the frames you are looking for.\n");
  writeText(dir_.file("empty.avi"), "");
  writeText(dir_.file("riffonly.avi"), "RIFF");
  std::filesystem::create_directory(dir_.file("folder.avi"));
  std::vector<std::string> paths = {dir_.file("notes.avi"), dir_.file("empty.avi"), dir_.file("riffonly.avi"),
                                    dir_.file("folder.avi"), dir_.file("missing.avi"), ""};
  if (geteuid() != 0) {
    // Root reads everything, so an unreadable file only exists for other users.
    writeBytes(dir_.file("locked.avi"), buildAvi(HandBuiltAvi{}).bytes);
    chmod(dir_.file("locked.avi").c_str(), 0);
    paths.push_back(dir_.file("locked.avi"));
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    PAVIFILE file = reinterpret_cast<PAVIFILE>(&paths);  // Must be overwritten with 0.
    const HRESULT result = AVIFileOpen(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr);
    EXPECT_NE(result, AVIERR_OK);
    EXPECT_EQ(file, nullptr);
    if (result == AVIERR_OK) AVIFileRelease(file);
  }
}

TEST_F(AviBadInput, TruncatedFileGivesEarlierFramesAndNullAfterTheCut) {
  HandBuiltAvi avi;
  const BuiltAvi built = buildAvi(avi);
  constexpr int cutFrame = 12;
  std::vector<std::uint8_t> bytes = built.bytes;
  bytes.resize(built.videoChunks[cutFrame] + 8 + 40);
  const std::string path = dir_.file("truncated.avi");
  writeBytes(path, bytes);

  const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(AVIStreamLength(video.stream.get()), avi.frames) << "the header's length stands";
  // Past the cut, then back before it, twice over: misses must not spoil later hits.
  const std::vector<int> order = {0, 5, 15, 11, 19, 3, 13, 10, 18, 1, 14, 7};
  for (int k : order) {
    SCOPED_TRACE("position " + std::to_string(k));
    const void* dib = AVIStreamGetFrame(decoder.get(), k);
    if (k > cutFrame) {
      EXPECT_EQ(dib, nullptr);
      continue;
    }
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(headerMismatch(dib, wanted), "");
    EXPECT_EQ(compareDib(dibPixels(dib), 24, handBuiltFrame(avi, k)).maxAbs, 0);
  }
}

TEST_F(AviBadInput, TruncatedCompressedFileNeverGivesWrongFrames) {
  AviFixture f;
  f.codec = AV_CODEC_ID_MPEG4;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.fourcc = makeFourCC('X', 'V', 'I', 'D');
  f.width = 162;
  f.height = 96;
  f.frames = 36;
  f.gopSize = 10;
  f.maxBFrames = 2;
  const std::string whole = dir_.file("whole.avi");
  ASSERT_NO_THROW(writeAvi(f, whole));
  std::vector<DibImage> reference;
  ASSERT_NO_THROW(reference = decodeAllFrames(whole));
  ASSERT_EQ(static_cast<int>(reference.size()), f.frames);
  std::vector<std::uint8_t> bytes = readBytes(whole);
  bytes.resize(bytes.size() * 6 / 10);
  const std::string path = dir_.file("truncated.avi");
  writeBytes(path, bytes);

  const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  const std::vector<int> order = {35, 0, 30, 5, 20, 9, 34, 1, 25, 8, 15, 2};
  for (int k : order) {
    SCOPED_TRACE("position " + std::to_string(k));
    const void* dib = AVIStreamGetFrame(decoder.get(), k);
    // The first GOP lies well before the cut and must come back; the last frame is gone.
    if (k < 8) {
      ASSERT_NE(dib, nullptr);
    }
    if (k == 35) {
      EXPECT_EQ(dib, nullptr);
    }
    if (!dib) continue;
    EXPECT_EQ(headerMismatch(dib, wanted), "");
    EXPECT_LE(compareDib(dibPixels(dib), 24, reference[k]).meanAbs, 1.5);
  }
}

struct Damage {
  const char* name;
  std::function<void(BuiltAvi&)> apply;
  // Damage that leaves the frames readable: they must all come back right.
  bool framesSurvive;
};

void putAt(BuiltAvi& b, std::size_t offset, std::uint32_t value) { putLe32(b.bytes, offset, value); }

std::vector<Damage> damages() {
  return {
      {"hdrl LIST size beyond the file", [](BuiltAvi& b) { putAt(b, b.hdrlListSize, 0x7FFFFFF0u); }, false},
      {"avih chunk size huge", [](BuiltAvi& b) { putAt(b, b.avihData - 4, 0xFFFFFFF0u); }, false},
      {"strf biSize huge", [](BuiltAvi& b) { putAt(b, b.videoStrfData, 0x7FFFFFFFu); }, false},
      {"strf chunk size huge", [](BuiltAvi& b) { putAt(b, b.videoStrfData - 4, 0x7FFFFFF0u); }, false},
      {"strf negative width", [](BuiltAvi& b) { putAt(b, b.videoStrfData + 4, static_cast<std::uint32_t>(-33)); },
       false},
      {"strf zero size",
       [](BuiltAvi& b) {
         putAt(b, b.videoStrfData + 4, 0);
         putAt(b, b.videoStrfData + 8, 0);
       },
       false},
      {"strf bit count 7", [](BuiltAvi& b) { b.bytes.at(b.videoStrfData + 14) = 7; }, false},
      {"strh scale and rate 0",
       [](BuiltAvi& b) {
         putAt(b, b.videoStrhData + 20, 0);
         putAt(b, b.videoStrhData + 24, 0);
       },
       false},
      {"strh length 2^31-1",
       [](BuiltAvi& b) {
         putAt(b, b.videoStrhData + 32, 0x7FFFFFFFu);
         putAt(b, b.avihData + 16, 0x7FFFFFFFu);
       },
       true},
      {"suggested buffer 4 GiB",
       [](BuiltAvi& b) {
         putAt(b, b.videoStrhData + 36, 0xFFFFFFFFu);
         putAt(b, b.avihData + 28, 0xFFFFFFFFu);
       },
       true},
      {"stream count huge", [](BuiltAvi& b) { putAt(b, b.avihData + 24, 0x7FFFFFFFu); }, false},
      {"index offsets beyond the file",
       [](BuiltAvi& b) {
         for (std::size_t e = b.idx1 + 8; e + 4 <= b.bytes.size(); e += 16)
           putAt(b, e, getLe32(b.bytes, e) + 0x40000000u);
       },
       false},
      {"index sizes huge",
       [](BuiltAvi& b) {
         for (std::size_t e = b.idx1 + 12; e + 4 <= b.bytes.size(); e += 16) putAt(b, e, 0x7FFFFFF0u);
       },
       false},
      {"first frame chunk size huge", [](BuiltAvi& b) { putAt(b, b.videoChunks[0] + 4, 0x7FFFFFF0u); }, false},
      {"header bytes all 0xFF",
       [](BuiltAvi& b) {
         std::fill(b.bytes.begin() + static_cast<std::ptrdiff_t>(b.avihData),
                   b.bytes.begin() + static_cast<std::ptrdiff_t>(b.videoStrfData + 40), 0xFF);
       },
       false},
  };
}

TEST_F(AviBadInput, DamagedHeadersNeverGiveWrongFrames) {
  const HandBuiltAvi avi;
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    BuiltAvi built = buildAvi(avi);
    damage.apply(built);
    const std::string path = dir_.file("damaged.avi");
    writeBytes(path, built.bytes);

    OpenedVideo video = openFirstVideo(path);
    if (video.openResult != AVIERR_OK || video.streamResult != AVIERR_OK) {
      EXPECT_FALSE(damage.framesSurvive) << "open " << video.openResult << ", stream " << video.streamResult;
      if (video.openResult != AVIERR_OK) {
        EXPECT_EQ(video.file.get(), nullptr);
      } else {
        EXPECT_EQ(video.stream.get(), nullptr);
      }
      continue;
    }
    const std::int32_t start = AVIStreamStart(video.stream.get());
    const std::int32_t length = AVIStreamLength(video.stream.get());
    EXPECT_EQ(start, 0);
    if (damage.framesSurvive) {
      EXPECT_EQ(length, static_cast<std::int32_t>(getLe32(built.bytes, built.videoStrhData + 32)));
    }
    const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
    GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
    if (!decoder) {
      EXPECT_FALSE(damage.framesSurvive) << "no decoder";
      continue;
    }
    const std::vector<int> positions = {0, 7, 19, 3, 20, 18, length - 1, -1, 1};
    for (int k : positions) {
      const void* dib = AVIStreamGetFrame(decoder.get(), k);
      const bool real = k >= 0 && k < avi.frames;
      if (!real) {
        EXPECT_EQ(dib, nullptr) << "position " << k << " has no frame in the file";
        continue;
      }
      if (!dib) {
        EXPECT_FALSE(damage.framesSurvive) << "position " << k << " came back null";
        continue;
      }
      EXPECT_EQ(headerMismatch(dib, wanted), "") << "position " << k;
      EXPECT_EQ(compareDib(dibPixels(dib), 24, handBuiltFrame(avi, k)).maxAbs, 0) << "position " << k;
    }
  }
}

// B-frame files of 48 frames, a keyframe every 12, as the codecs that reorder write them.
AviFixture bFrameFile(AVCodecID codec, std::uint32_t fourcc) {
  AviFixture f;
  f.codec = codec;
  f.pixelFormat = AV_PIX_FMT_YUV420P;
  f.fourcc = fourcc;
  f.width = 162;
  f.height = 98;
  f.frames = 48;
  f.gopSize = 12;
  f.maxBFrames = 2;
  return f;
}

std::vector<std::pair<const char*, AviFixture>> bFrameFiles() {
  AviFixture packed = bFrameFile(AV_CODEC_ID_MPEG4, makeFourCC('X', 'V', 'I', 'D'));
  packed.packedBFrames = true;
  AviFixture h264 = bFrameFile(AV_CODEC_ID_H264, 0);
  h264.encoderName = "libx264";
  return {{"MPEG-4 with B-frames", bFrameFile(AV_CODEC_ID_MPEG4, makeFourCC('X', 'V', 'I', 'D'))},
          {"MPEG-4 with packed B-frames", packed},
          {"H.264 with B-frames", h264}};
}

struct ChunkDamage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, std::size_t)> apply;
};

std::vector<ChunkDamage> chunkDamages() {
  return {
      {"chunk id", [](std::vector<std::uint8_t>& bytes, std::size_t chunk) { std::memcpy(&bytes[chunk], "X#q!", 4); }},
      {"first 64 payload bytes", [](std::vector<std::uint8_t>& bytes, std::size_t chunk) {
         const std::size_t size = getLe32(bytes, chunk + 4);
         for (std::size_t i = 0; i < std::min<std::size_t>(64, size); ++i) bytes[chunk + 8 + i] ^= 0xA5;
       }}};
}

// Empty when the pixels at position k are right for where k lies relative to the damage: before
// it and from the next keyframe on exactly frame k; in between frame k (concealed or not) or
// nothing, but never the picture of another position.
// Reads the positions of `order` through `decoder` and lists, by position, what `problemAt`
// finds wrong with each frame (an empty string for a right one).
std::vector<std::string> orderProblems(PGETFRAME decoder, const AccessOrder& order,
                                       const std::function<std::string(const void* dib, int k)>& problemAt) {
  std::vector<std::string> problems;
  for (int k : order.frames) {
    const std::string problem = problemAt(AVIStreamGetFrame(decoder, k), k);
    if (!problem.empty()) problems.push_back("position " + std::to_string(k) + ": " + problem);
  }
  return problems;
}

std::string damagedFileProblem(const AviFixture& f, const BITMAPINFOHEADER& wanted, const void* dib, int k,
                               int exactBefore, int exactFrom) {
  const bool between = k >= exactBefore && k < exactFrom;
  if (!dib) return between ? "" : "null";
  const std::string header = headerMismatch(dib, wanted);
  if (!header.empty()) return header;
  const double toOwn = compareDib(dibPixels(dib), 24, fedImage(f, k)).meanAbs;
  const int closest = closestPatternIndex(dibPixels(dib), 24, f.width, f.height, k, 4, 0, f.frames - 1);
  if (toOwn <= 6.0 && closest == k) return "";
  std::ostringstream out;
  out << "mean diff " << toOwn << ", looks like frame " << closest;
  if (!between) return out.str();
  // A concealed picture of its own position is fine; a clean picture of another one is a slip.
  if (closest == k || compareDib(dibPixels(dib), 24, fedImage(f, closest)).meanAbs > 6.0) return "";
  return out.str();
}

TEST_F(AviBadInput, DamagedChunkWithBFramesNeverShiftsLaterPositions) {
  constexpr int kDamaged = 23;
  // Pictures whose entries lie within twice the B-run of the damaged one may be lost with it.
  constexpr int kReach = 4;
  for (const auto& [name, f] : bFrameFiles()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(encoderAvailable(f));
    const std::string whole = dir_.file("whole.avi");
    WrittenAvi written;
    ASSERT_NO_THROW(written = writeAvi(f, whole));
    ASSERT_GT(written.reorderedPackets, 0) << "the encoder made no B-frames";
    const std::vector<std::uint8_t> bytes = readBytes(whole);
    const std::vector<FoundChunk> chunks = findVideoChunks(bytes);
    ASSERT_EQ(static_cast<int>(chunks.size()), f.frames);
    int nextKey = kDamaged + 1;
    while (nextKey < f.frames && !chunks[static_cast<std::size_t>(nextKey)].key) ++nextKey;
    // B-frames coded after the keyframe may display before it and refer to damaged pictures.
    const int keyShown = nextKey + f.maxBFrames;
    ASSERT_LT(keyShown, f.frames) << "no keyframe after the damage";
    SCOPED_TRACE("next keyframe at entry " + std::to_string(nextKey));
    for (const ChunkDamage& damage : chunkDamages()) {
      SCOPED_TRACE(damage.name);
      std::vector<std::uint8_t> damaged = bytes;
      damage.apply(damaged, chunks[kDamaged].headerOffset);
      const std::string path = dir_.file("damaged.avi");
      writeBytes(path, damaged);
      OpenedVideo video = openFirstVideo(path);
      ASSERT_EQ(video.openResult, AVIERR_OK);
      ASSERT_EQ(video.streamResult, AVIERR_OK);
      const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height);
      for (const AccessOrder& order : accessOrders(f.frames)) {
        SCOPED_TRACE(order.name);
        // A fresh decoder per order, so each order starts from the same state.
        GetFramePtr decoder(AVIStreamGetFrameOpen(video.stream.get(), &wanted));
        ASSERT_NE(decoder, nullptr);
        const std::vector<std::string> problems = orderProblems(decoder.get(), order, [&](const void* dib, int k) {
          return damagedFileProblem(f, wanted, dib, k, kDamaged - kReach, keyShown);
        });
        EXPECT_TRUE(problems.empty()) << problems.size() << " wrong positions, first: " << problems.front();
      }
    }
  }
}

TEST_F(AviBadInput, FileWithoutIndexReadsOnPastADamagedChunkHeader) {
  AviFixture f;
  f.codec = AV_CODEC_ID_MJPEG;
  f.pixelFormat = AV_PIX_FMT_YUVJ420P;
  f.width = 98;
  f.height = 66;
  f.frames = 48;
  constexpr int kDamaged = 19;
  const std::string whole = dir_.file("whole.avi");
  ASSERT_NO_THROW(writeAvi(f, whole));
  ASSERT_GT(removeIndexes(whole), 0);
  const std::vector<std::uint8_t> bytes = readBytes(whole);
  const std::vector<FoundChunk> chunks = findVideoChunks(bytes);
  ASSERT_EQ(static_cast<int>(chunks.size()), f.frames);
  // An id no writer uses with a size past the file, and an all-zero header that looks like an
  // empty chunk of an unnamed kind.
  const std::vector<std::pair<const char*, std::array<std::uint8_t, 8>>> headers = {
      {"garbage header", {0xC7, 0x1E, 0x00, 0x9B, 0x51, 0xF0, 0x3D, 0xE2}}, {"zeroed header", {}}};
  for (const auto& [name, header] : headers) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> damaged = bytes;
    std::copy(header.begin(), header.end(),
              damaged.begin() + static_cast<std::ptrdiff_t>(chunks[kDamaged].headerOffset));
    const std::string path = dir_.file("damaged.avi");
    writeBytes(path, damaged);
    const BITMAPINFOHEADER wanted = wantedFormat(f.width, f.height);
    const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
    ASSERT_EQ(failure, "");
    ASSERT_EQ(AVIStreamLength(video.stream.get()), f.frames);
    for (const AccessOrder& order : accessOrders(f.frames)) {
      SCOPED_TRACE(order.name);
      const std::vector<std::string> problems = orderProblems(decoder.get(), order, [&](const void* dib, int k) {
        if (k != kDamaged) return damagedFileProblem(f, wanted, dib, k, 0, 0);
        return std::string(dib != nullptr ? "the damaged chunk gave a frame" : "");
      });
      EXPECT_TRUE(problems.empty()) << problems.size() << " wrong positions, first: " << problems.front();
    }
  }
}

// With audio between the frames, a damaged header may have been either stream's: the video
// stream's length tells. A lost audio chunk costs no video position; a lost video chunk keeps its
// position, empty.
TEST_F(AviBadInput, DamagedChunkHeaderInInterleavedFileWithoutIndexKeepsPositions) {
  HandBuiltAvi avi;
  avi.audioFirst = true;
  avi.withIndex = false;
  constexpr int kDamaged = 9;
  const BuiltAvi built = buildAvi(avi);
  const auto audioBefore = [&](std::size_t videoChunk) {
    const auto from = built.bytes.begin() + static_cast<std::ptrdiff_t>(built.videoChunks[kDamaged - 1]);
    const char id[] = "00wb";
    return static_cast<std::size_t>(
        std::search(from, built.bytes.begin() + static_cast<std::ptrdiff_t>(videoChunk), id, id + 4) -
        built.bytes.begin());
  };
  const std::vector<std::pair<const char*, std::size_t>> cases = {
      {"audio chunk", audioBefore(built.videoChunks[kDamaged])}, {"video chunk", built.videoChunks[kDamaged]}};
  for (const auto& [name, offset] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> bytes = built.bytes;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 8, 0xEE);
    const std::string path = dir_.file("interleaved.avi");
    writeBytes(path, bytes);
    const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
    const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
    ASSERT_EQ(failure, "");
    const bool videoLost = offset == built.videoChunks[kDamaged];
    for (const AccessOrder& order : accessOrders(avi.frames)) {
      SCOPED_TRACE(order.name);
      for (int k : order.frames) {
        const void* dib = AVIStreamGetFrame(decoder.get(), k);
        if (videoLost && k == kDamaged) {
          EXPECT_EQ(dib, nullptr) << "position " << k;
          continue;
        }
        EXPECT_EQ(handBuiltFrameProblem(avi, wanted, dib, k), "") << "position " << k;
      }
    }
  }
}

// Pictures may differ from the header's frame size by a few rows; ones many times larger, or of
// another shape, are damage, refused before the decoder or the scaler works on them (a 7 KB file
// could ask for 8191 x 8191, or have 2330 x 1024 pictures scaled to 65055 x 24).
TEST_F(AviBadInput, PicturesFarLargerThanTheHeaderDeclaresGiveNoFrame) {
  CameraMjpeg camera;
  camera.width = 1024;
  camera.height = 512;
  struct Declared {
    int width;
    int height;
    bool delivers;
  };
  // The last two are other shapes of as many pixels: a side within 4 times the picture's is
  // scaled, one beyond it is damage.
  const Declared rows[] = {{1024, 512, true}, {510, 254, true}, {9, 7, false}, {2048, 256, true}, {4300, 120, false}};
  for (const Declared& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    HandBuiltAvi avi;
    avi.width = row.width;
    avi.height = row.height;
    avi.frames = 2;
    avi.handler = makeFourCC('M', 'J', 'P', 'G');
    avi.compression = makeFourCC('M', 'J', 'P', 'G');
    avi.chunkBody = [camera](int k) { return cameraMjpegChunk(camera, k); };
    const std::string path = dir_.file("declared-small.avi");
    ASSERT_NO_THROW(writeBytes(path, buildAvi(avi).bytes));
    const auto [video, decoder, failure] = openVideoDecoder(path, wantedFormat(avi.width, avi.height));
    ASSERT_EQ(failure, "");
    EXPECT_EQ(AVIStreamGetFrame(decoder.get(), 1) != nullptr, row.delivers);
  }
}

}  // namespace
