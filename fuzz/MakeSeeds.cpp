// Writes the seed corpora of the fuzz targets into <folder>/avi, <folder>/bmp, <folder>/jpeg and
// <folder>/cli: small AVIs of every codec the library reads (written through libavcodec) and of
// the header variants capture tools and old encoders write (built byte by byte), small BMP files
// of every layout the reader and the JPEG writer take, and the command line's forms as its help
// shows them. Usage: make_fuzz_seeds <folder>

#include "tests/support/AviBuilder.h"
#include "tests/support/AviWriter.h"
#include "tests/support/CameraMjpeg.h"
#include "tests/support/FfmpegCli.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;

// Small sizes keep every execution quick; odd sizes keep row padding in play.
constexpr int kWidth = 7;
constexpr int kHeight = 5;
// With the group length of 3 that writeAviSeeds asks for, six frames span more than one group. The
// empty frames named in headerSeeds go up to 4, so a smaller count would leave some of them
// outside the stream.
constexpr int kFrames = 6;

// One AVI written through an encoder. codecSeeds fills these fields by position, so their order is
// part of that table: a field inserted in the middle shifts the values of the longer rows, while
// one added at the end with a default leaves them as they are.
struct CodecSeed {
  const char* name;
  AVCodecID codec;
  AVPixelFormat format;
  std::uint32_t fourcc = 0;
  const char* encoder = "";
  int bFrames = 0;
  bool packed = false;
  // Carried out by removeIndexes on the finished file, not by the encoder's settings, so a seed
  // without index differs from its indexed sibling only in that step.
  bool noIndex = false;
  // Both sides are even, as the halved chroma planes of 4:2:0 want. The rows with an odd side use
  // RGB or palette formats, which have no such planes.
  int width = 32;
  int height = 24;
  int frames = kFrames;
};

// Rows that ask for two B-frames make the stored order differ from the shown one: pictures shown
// as I B B P are stored as I P B B. Rows that stop after the pixel format keep the defaults: no
// fourcc or encoder name given, no B-frames, an index, 32 by 24 pixels and six frames.
std::vector<CodecSeed> codecSeeds() {
  const std::uint32_t xvid = makeFourCC('X', 'V', 'I', 'D');
  return {
      {"rgb24", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 0, "", 0, false, false, kWidth, kHeight},
      {"rgb32", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGRA, 0, "", 0, false, false, kWidth, kHeight},
      {"rgb555", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_RGB555LE, 0, "", 0, false, false, kWidth, kHeight},
      {"pal8", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_PAL8, 0, "", 0, false, false, kWidth, kHeight},
      {"mjpeg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P},
      {"mpeg4-xvid", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, xvid, "", 2},
      {"mpeg4-dx50", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, makeFourCC('D', 'X', '5', '0'), "", 2},
      {"mpeg4-fmp4", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, makeFourCC('F', 'M', 'P', '4'), "", 2},
      {"mpeg4-xvid-packed", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, xvid, "", 2, true},
      {"mpeg4-xvid-packed-noindex", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, xvid, "", 2, true, true},
      {"mpeg4-xvid-noindex", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, xvid, "", 2, false, true},
      {"h264", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 0, "libx264", 2},
      {"h264-noindex", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 0, "libx264", 2, false, true},
      {"mpeg2", AV_CODEC_ID_MPEG2VIDEO, AV_PIX_FMT_YUV420P, 0, "", 2},
      {"mpeg2-noindex", AV_CODEC_ID_MPEG2VIDEO, AV_PIX_FMT_YUV420P, 0, "", 2, false, true},
      {"mpeg1", AV_CODEC_ID_MPEG1VIDEO, AV_PIX_FMT_YUV420P, 0, "", 2},
      {"hevc", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P, makeFourCC('H', 'E', 'V', 'C'), "libx265", 2},
      {"msmpeg4v3", AV_CODEC_ID_MSMPEG4V3, AV_PIX_FMT_YUV420P},
      {"msmpeg4v3-noindex", AV_CODEC_ID_MSMPEG4V3, AV_PIX_FMT_YUV420P, 0, "", 0, false, true},
      {"msvideo1", AV_CODEC_ID_MSVIDEO1, AV_PIX_FMT_RGB555LE},
      {"cinepak", AV_CODEC_ID_CINEPAK, AV_PIX_FMT_RGB24},
      {"huffyuv", AV_CODEC_ID_HUFFYUV, AV_PIX_FMT_RGB24, 0, "", 0, false, false, 10, 5},
      {"ffv1", AV_CODEC_ID_FFV1, AV_PIX_FMT_BGRA, 0, "", 0, false, false, kWidth, kHeight},
      {"png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, 0, "", 0, false, false, kWidth, kHeight},
      {"utvideo", AV_CODEC_ID_UTVIDEO, AV_PIX_FMT_GBRP, 0, "", 0, false, false, 10, 6},
      // DV has one frame size; a single frame keeps the file as small as it can be.
      {"dv-pal", AV_CODEC_ID_DVVIDEO, AV_PIX_FMT_YUV420P, 0, "", 0, false, false, 720, 576, 1},
  };
}

// One hand-built AVI, given as the changes it makes to a common starting file. writeAviSeeds sets
// the size and the frame count before it calls change, so a change may read those fields or
// replace them.
struct HeaderSeed {
  const char* name;
  std::function<void(HandBuiltAvi&)> change;
};

// Most entries alter one trait, so that a seed stands for a single deviation from "plain". Several
// are joined with a missing index, because a reader then has only the chunks themselves to find
// the frames by, and the trait has to be dealt with during that walk. The names become file names
// and have to stay distinct.
std::vector<HeaderSeed> headerSeeds() {
  return {
      {"plain", [](HandBuiltAvi&) {}},
      {"no-index", [](HandBuiltAvi& a) { a.withIndex = false; }},
      {"rec-lists", [](HandBuiltAvi& a) { a.recLists = true; }},
      {"rec-lists-no-index",
       [](HandBuiltAvi& a) {
         a.recLists = true;
         a.withIndex = false;
       }},
      {"rec-lists-indexed",
       [](HandBuiltAvi& a) {
         a.recLists = true;
         a.audioFirst = true;
         a.indexRecLists = true;
       }},
      {"absolute-index", [](HandBuiltAvi& a) { a.absoluteIndexOffsets = true; }},
      {"start-5", [](HandBuiltAvi& a) { a.start = 5; }},
      {"large-start", [](HandBuiltAvi& a) { a.start = 100000; }},
      {"dropped-frames",
       [](HandBuiltAvi& a) {
         // Covers two empty frames in a row, 1 and 2, as well as a single one, 4.
         a.emptyFrames = {1, 2, 4};
       }},
      {"dropped-frames-key",
       [](HandBuiltAvi& a) {
         // Frame 0 is among them, so the stream opens with an empty frame that has no earlier
         // picture to repeat.
         a.emptyFrames = {0, 3};
         a.emptyChunksAreKeyframes = true;
       }},
      {"empty-rcframe", [](HandBuiltAvi& a) { a.emptyRcFrame = true; }},
      {"audio-first", [](HandBuiltAvi& a) { a.audioFirst = true; }},
      {"top-down", [](HandBuiltAvi& a) { a.topDown = true; }},
      {"fourcc-dib", [](HandBuiltAvi& a) { a.compression = makeFourCC('D', 'I', 'B', ' '); }},
      {"fourcc-raw-top-down",
       [](HandBuiltAvi& a) {
         a.compression = makeFourCC('r', 'a', 'w', ' ');
         a.topDown = true;
       }},
      {"handler-zero", [](HandBuiltAvi& a) { a.handler = 0; }},
      {"palette8", [](HandBuiltAvi& a) { a.bitCount = 8; }},
      {"palette8-partial",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.coloursUsed = 3;
       }},
      {"palette4", [](HandBuiltAvi& a) { a.bitCount = 4; }},
      {"rle8",
       [](HandBuiltAvi& a) {
         // Compression 1 is BI_RLE8, which bitmap headers define for 8 bits per pixel, so the two
         // fields are set together.
         a.bitCount = 8;
         a.compression = 1;
       }},
      {"rle8-no-index",
       [](HandBuiltAvi& a) {
         a.bitCount = 8;
         a.compression = 1;
         a.withIndex = false;
       }},
      {"rgb555", [](HandBuiltAvi& a) { a.bitCount = 16; }},
      {"rgb565-bitfields",
       [](HandBuiltAvi& a) {
         // Compression 3 is BI_BITFIELDS, where colour masks, not the bit count alone, tell how
         // the 16 bits are divided.
         a.bitCount = 16;
         a.compression = 3;
       }},
      {"pads-first", [](HandBuiltAvi& a) { a.leadingStream = makeFourCC('p', 'a', 'd', 's'); }},
      {"text-first-no-index",
       [](HandBuiltAvi& a) {
         a.leadingStream = makeFourCC('t', 'x', 't', 's');
         a.withIndex = false;
       }},
      {"two-video", [](HandBuiltAvi& a) { a.secondVideo = true; }},
      {"mixed-ids-no-index",
       [](HandBuiltAvi& a) {
         a.mixedChunkIds = true;
         a.withIndex = false;
       }},
      {"index-partial-entry", [](HandBuiltAvi& a) { a.idx1TrailingBytes = 7; }},
      {"odd-junk-no-index",
       [](HandBuiltAvi& a) {
         a.oddJunk = true;
         a.withIndex = false;
       }},
      {"riff-size-zero", [](HandBuiltAvi& a) { a.riffSizeKind = 0; }},
      {"riff-size-beyond", [](HandBuiltAvi& a) { a.riffSizeKind = 2; }},
      {"riff-size-in-headers", [](HandBuiltAvi& a) { a.riffSizeKind = 3; }},
      {"capture-cut-short",
       [](HandBuiltAvi& a) {
         // A writer that stops before going back to fill in the sizes leaves them at zero and
         // never reaches the index, which follows the frames. The three changes therefore belong
         // together.
         a.riffSizeKind = 0;
         a.moviSizeZero = true;
         a.withIndex = false;
       }},
      {"length-longer", [](HandBuiltAvi& a) { a.headerLength = a.frames + 6; }},
      {"length-shorter-no-index",
       [](HandBuiltAvi& a) {
         a.headerLength = 2;
         a.withIndex = false;
       }},
      {"named-stream", [](HandBuiltAvi& a) { a.streamName = "Video #1"; }},
  };
}

// The folder has to exist already; main creates all four before the first seed is written.
void writeSeed(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  writeBytes((folder / name).string(), bytes);
}

// Small files of the other containers the library opens through libavformat, as FFmpeg's command
// line writes them: B-frames, an edit list, fragments, a display matrix, a packet scan without index.
int writeContainerSeeds(const std::filesystem::path& folder) {
  // Eight frames at 25 per second last 0.32 s. The trailing space here and in h264 matters, since
  // the options are joined by plain concatenation.
  const std::string input = "-f lavfi -i testsrc=size=32x24:rate=25 -frames:v 8 -pix_fmt yuv420p ";
  // A key frame comes at least every four frames, so one falls at 0.16 s at the latest. The cut at
  // 0.1 s below lands between the first frame and that one, which is what makes the copied file
  // need an edit list.
  const std::string h264 = "-c:v libx264 -bf 2 -g 4 ";
  // No entry names an output container: ffmpeg takes it from the extension, so the same arguments
  // give an MP4, a Matroska file and a transport stream.
  const std::vector<std::pair<const char*, std::string>> seeds = {
      {"h264.mp4", input + h264},
      {"h264-fragmented.mp4", input + h264 + "-movflags frag_keyframe+empty_moov"},
      {"h264-rotated.mov", input + h264 + "-metadata:s:v:0 rotate=90"},
      {"h264.mkv", input + h264},
      {"vp9.webm", input + "-c:v libvpx-vp9 -deadline realtime -g 4"},
      {"h264.ts", input + h264},
      {"mpeg2.mpg", input + "-c:v mpeg2video -bf 2 -g 4"},
  };
  int written = 0;
  // The loop has to finish before the cut that follows it, which reads h264.mp4 back from the
  // folder.
  for (const auto& [name, arguments] : seeds) {
    ffmpegCliWrite(arguments, (folder / name).string());
    ++written;
  }
  // Cut by stream copy between key frames: an edit list with discarded packets.
  ffmpegCliWrite("-ss 0.1 -i '" + (folder / "h264.mp4").string() + "' -c copy",
                 (folder / "h264-edit-list.mp4").string());
  // The extra one is the edit-list file, written outside the loop.
  return written + 1;
}

// Writes three families into one folder: encoded files under their codec's name, hand-built ones
// with the prefix "built-", and two camera MJPEG files. The result counts the files written, so
// skipped codecs lower it.
int writeAviSeeds(const std::filesystem::path& folder) {
  int written = 0;
  for (const CodecSeed& seed : codecSeeds()) {
    AviFixture fixture;
    fixture.codec = seed.codec;
    fixture.pixelFormat = seed.format;
    fixture.fourcc = seed.fourcc;
    fixture.encoderName = seed.encoder;
    fixture.maxBFrames = seed.bFrames;
    fixture.packedBFrames = seed.packed;
    fixture.width = seed.width;
    fixture.height = seed.height;
    fixture.frames = seed.frames;
    fixture.gopSize = 3;
    // An FFmpeg build may lack an encoder, such as libx264 or libx265. The seed is then left out
    // with a message, and the rest of the corpus is still made.
    if (!encoderAvailable(fixture)) {
      std::fprintf(stderr, "make_fuzz_seeds: no encoder for %s, skipped\n", seed.name);
      continue;
    }
    const std::string path = (folder / (std::string(seed.name) + ".avi")).string();
    writeAvi(fixture, path);
    if (seed.noIndex) removeIndexes(path);
    ++written;
  }
  for (const HeaderSeed& seed : headerSeeds()) {
    HandBuiltAvi avi;
    avi.width = kWidth;
    avi.height = kHeight;
    avi.frames = kFrames;
    // Runs after the common values are set, because a change may depend on them: "length-longer"
    // computes its header length as frames + 6, which is 12 for a stream of 6.
    seed.change(avi);
    writeSeed(folder, std::string("built-") + seed.name + ".avi", buildAvi(avi).bytes);
    ++written;
  }
  for (const bool interlaced : {false, true}) {
    CameraMjpeg camera;
    camera.width = 16;
    camera.height = 16;
    camera.interlaced = interlaced;
    // Tied to the interlaced flag, so two files cover both traits: one progressive with its
    // Huffman tables, one with fields and without tables, as MJPEG in AVI often comes.
    camera.withoutHuffmanTables = interlaced;
    HandBuiltAvi avi;
    avi.width = camera.width;
    avi.height = camera.height;
    avi.frames = 3;
    avi.handler = makeFourCC('M', 'J', 'P', 'G');
    avi.compression = makeFourCC('M', 'J', 'P', 'G');
    // The lambda holds its own copy of camera, so settings changed after this line would not reach
    // the chunks.
    avi.chunkBody = [camera](int k) { return cameraMjpegChunk(camera, k); };
    writeSeed(folder, interlaced ? "camera-mjpeg-fields.avi" : "camera-mjpeg.avi", buildAvi(avi).bytes);
    ++written;
  }
  return written;
}

// Stores the low width bytes of value, lowest first, whatever the machine's byte order. The bytes
// must already exist, since nothing is appended: 0x7E0 over 4 bytes becomes E0 07 00 00.
void putLe(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One BMP file, described by its header fields; bmpFile derives the sizes, the offsets and the
// pixels. A negative height asks for rows stored top to bottom.
struct BmpSeed {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  int bitCount;
  std::uint32_t compression = 0;
  // Bytes between the 40-byte info header and the rows: palette, colour masks or a longer header's rest.
  Bytes extraInfo;
  // Only the number written in the header. The bytes of a longer header come from extraInfo, so
  // the two must agree: 124 goes with 84 extra bytes after the first 40.
  std::uint32_t infoSize = 40;
  std::uint32_t trailing = 0;
};

// The three masks in the order BMP stores them, 4 bytes each: red, green, blue.
Bytes masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  Bytes bytes(12);
  putLe(bytes, 0, red, 4);
  putLe(bytes, 4, green, 4);
  putLe(bytes, 8, blue, 4);
  return bytes;
}

// Entries are stored as blue, green, red and a zero byte. The products wrap at 256: entry 2 is 14,
// 26, 253, 0, and entry 255 starts with 1785 mod 256 = 249.
Bytes palette(int entries) {
  Bytes bytes;
  for (int i = 0; i < entries; ++i) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
                               static_cast<std::uint8_t>(255 - i), 0});
  }
  return bytes;
}

Bytes bmpFile(const BmpSeed& seed) {
  // Widened before the sign changes, so that even the lowest 32-bit height has a positive
  // counterpart.
  const std::int64_t rows = seed.height < 0 ? -std::int64_t{seed.height} : seed.height;
  // Rows are rounded up to whole 4-byte units. For 5 pixels of 24 bits, (120 + 31) / 32 gives 4
  // units, or 16 bytes for 15 of colour; for 9 pixels of 1 bit it gives 1 unit, or 4 bytes.
  const std::int64_t stride = ((std::int64_t{seed.width} * seed.bitCount + 31) / 32) * 4;
  const auto sizeImage = static_cast<std::uint32_t>(stride * rows);
  const auto bitOffset = static_cast<std::uint32_t>(14 + 40 + seed.extraInfo.size());
  // The bytes start as zero, and fields not set below stay so. Among them is the number of colours
  // used, at offset 46, where zero stands for the full palette: in "palette8-partial" only the
  // pixel offset, 54 + 12 = 66, shows that there are three entries.
  Bytes bytes(bitOffset + sizeImage + seed.trailing);
  bytes[0] = 'B';
  bytes[1] = 'M';
  putLe(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
  putLe(bytes, 10, bitOffset, 4);
  // The info header begins at byte 14, so the offsets from here on are its own field offsets plus
  // 14.
  putLe(bytes, 14, seed.infoSize, 4);
  putLe(bytes, 18, static_cast<std::uint32_t>(seed.width), 4);
  // The cast keeps the sign in two's complement: a height of -3 is stored as FD FF FF FF.
  putLe(bytes, 22, static_cast<std::uint32_t>(seed.height), 4);
  putLe(bytes, 26, 1, 2);
  putLe(bytes, 28, static_cast<std::uint32_t>(seed.bitCount), 2);
  putLe(bytes, 30, seed.compression, 4);
  putLe(bytes, 34, sizeImage, 4);
  putLe(bytes, 38, 2835, 4);
  putLe(bytes, 42, 2835, 4);
  // 54 is the end of the 14-byte file header and the first 40 bytes of the info header. Masks land
  // here both after a short header and inside a V5 one, whose mask fields begin at its byte 40.
  std::copy(seed.extraInfo.begin(), seed.extraInfo.end(), bytes.begin() + 54);
  // The step is odd, so all 256 byte values come up before the pattern repeats: 11, 48, 85 and so
  // on. Row padding is filled as well, which leaves it nonzero.
  for (std::uint32_t i = 0; i < sizeImage; ++i) bytes[bitOffset + i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

std::vector<BmpSeed> bmpSeeds() {
  // What a 124-byte V5 header holds beyond its first 40 bytes: the colour masks first, the
  // remaining 72 bytes zero.
  Bytes v5Rest(124 - 40);
  std::copy_n(masks(0xFF0000, 0xFF00, 0xFF).begin(), 12, v5Rest.begin());
  return {
      {"rgb24", 5, 3, 24, 0, {}},
      {"rgb24-top-down", 6, -3, 24, 0, {}},
      {"rgb24-trailing", 3, 2, 24, 0, {}, 40, 9},
      {"rgb32", 3, 5, 32, 0, {}},
      {"rgb32-bitfields", 3, 3, 32, 3, masks(0xFF0000, 0xFF00, 0xFF)},
      {"rgb32-v5-header", 3, 2, 32, 3, v5Rest, 124},
      {"rgb555", 5, 3, 16, 0, {}},
      {"rgb555-top-down", 5, -2, 16, 0, {}},
      {"rgb565-bitfields", 5, 3, 16, 3, masks(0xF800, 0x7E0, 0x1F)},
      {"rgb555-bitfields", 3, 3, 16, 3, masks(0x7C00, 0x3E0, 0x1F)},
      {"palette8", 5, 3, 8, 0, palette(256)},
      {"palette8-partial", 5, 3, 8, 0, palette(3)},
      {"palette4", 7, 3, 4, 0, palette(16)},
      {"mono", 9, 3, 1, 0, palette(2)},
      {"bits12", 3, 3, 12, 0, {}},
      {"wide-row", 97, 1, 24, 0, {}},
      {"tall-column", 1, 97, 24, 0, {}},
  };
}

// Makes each bitmap twice, as a plain BMP and as the same bytes with a quality added, so the JPEG
// target starts from the layouts the BMP target has. Each seed therefore counts as two.
int writeImageSeeds(const std::filesystem::path& bmpFolder, const std::filesystem::path& jpegFolder) {
  int written = 0;
  std::uint8_t quality = 1;
  for (const BmpSeed& seed : bmpSeeds()) {
    Bytes bytes = bmpFile(seed);
    writeSeed(bmpFolder, std::string(seed.name) + ".bmp", bytes);
    // The JPEG target reads the quality from the last byte; run through 1 to 10.
    bytes.push_back(quality);
    // Goes from 10 back to 1: the eleventh bitmap gets 1 again. FuzzJpeg takes the byte modulo 12,
    // which leaves 1 to 10 unchanged.
    quality = static_cast<std::uint8_t>(quality % 10 + 1);
    writeSeed(jpegFolder, std::string(seed.name) + ".bmpq", bytes);
    written += 2;
  }
  return written;
}

}  // namespace

// The command line's seeds: the forms the help shows, each as the fuzz target reads it (a first
// byte choosing the parser, then the text; a command's arguments apart at NUL bytes).
int writeCliSeeds(const std::filesystem::path& folder) {
  const std::vector<std::vector<std::string>> commands = {
      {"-s", "25", "-f", "jpg", "-d", "stills", "clip.avi"},
      {"--desde", "10:00", "--hasta", "11:00", "--cada", "1s", "-f", "png", "--lista", "stills.tsv", "clip.avi"},
      {"--trabajos", "2", "-s", "250", "-d", "stills", "a.avi", "b.avi"},
      {"-q", "-s", "10", "-f", "jpg", "-c", "7", "-n", "base", "--", "-clip.avi"},
      {"--saltar=2.5", "--formato=bmp", "--calidad=10", "--lista=-", "clip.avi"},
      {"--desde", "1500", "--hasta", "0:01:30.5", "clip.avi"},
      {"--en", "120,1:30,2500,90.5s", "-f", "jpg", "clip.avi"}, {"--en", "@-", "--lista", "-", "clip.avi"},
      {"-h"}, {"--ayuda"}, {"--version"}, {"-j", "65", "clip.avi"}, {"--cada", "0.5s", "-s", "2", "clip.avi"},
  };
  const std::vector<std::string> points = {"1500", "1:30", "0:01:30.5", "90s", "2.5s", "00:00:00.240", "0", "59:59"};
  const std::vector<std::string> durations = {"1s", "0.5s", "2.5s", "1:00", "0:00:01.001"};
  const std::vector<std::string> names = {"clip.avi", "a\tb.avi", "dir/with space/ñandú.avi", "line\nbreak\\x"};
  int count = 0;
  // Files are numbered across all the groups in the order of the calls, so a form inserted early
  // renames those after it.
  const auto write = [&](char parser, const std::string& text) {
    std::string bytes(1, parser);
    bytes += text;
    writeSeed(folder, "form" + std::to_string(count++), Bytes(bytes.begin(), bytes.end()));
  };
  for (const std::vector<std::string>& command : commands) {
    std::string text;
    // The NUL goes between arguments and not after the last, which the target ends by itself; one
    // more at the end would add an empty argument. It is built as a one-character string because a
    // literal "\0" would append nothing.
    for (std::size_t i = 0; i < command.size(); ++i) text += (i == 0 ? "" : std::string(1, '\0')) + command[i];
    write(0, text);
  }
  for (const std::string& point : points) write(1, point);
  for (const std::string& duration : durations) write(2, duration);
  for (const std::string& name : names) write(3, name);
  // The second list asks for one frame three times at 25 per second, since 0.28 s is position 7
  // there. The last has both points outside the target's stream, which runs from 3 to 5002.
  for (const std::string& list : {"120,1:30,2500,90.5s", "7,7,0.28s", "# stills\n3\n\n1s, 12\r\n", "99999,0"}) {
    write('@', list);
  }
  // The byte before the text sets the number of tasks as 1 plus its value modulo 8, so these are
  // shared among 4 and 8. The lines include an empty one, a carriage return, a fourth field, an
  // escape that listField does not write (\x) and an empty first field.
  const std::vector<std::string> manifests = {
      std::string(1, '\3') + "uno.avi\ndos.avi\tfotos\n\n/v/tres.avi\t\tbase\r\ncuatro.avi\ta\tb\tc\nmal\\x.avi\n",
      std::string(1, '\7') + "a\\tb.avi\t/out\\\\\tn\\nm\n-\n\tsolo\n"};
  for (const std::string& manifest : manifests) write(char(0xFE), manifest);
  // "4/4" has an index equal to its count, which the target does not allow in an accepted share;
  // "slurm" is the one word it accepts in place of two numbers.
  for (const std::string& share : {"0/1", "3/4", "4/4", "slurm", "07/10", "1/1000000"}) write(char(0xFF), share);
  return count;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Keeps libavcodec's informational messages and warnings out of the output, where the notes on
  // skipped encoders should stand out.
  av_log_set_level(AV_LOG_ERROR);
  // An exception ends the whole run with status 1, unlike a missing encoder, and the seeds written
  // so far stay in place. Status 2 is kept for a wrong command line.
  try {
    const std::filesystem::path root = argv[1];
    for (const char* target : {"avi", "bmp", "jpeg", "cli"}) std::filesystem::create_directories(root / target);
    // The two calls share a folder and may run in either order: their file extensions differ, and
    // neither reads what the other writes.
    const int avis = writeAviSeeds(root / "avi") + writeContainerSeeds(root / "avi");
    const int images = writeImageSeeds(root / "bmp", root / "jpeg");
    const int commands = writeCliSeeds(root / "cli");
    std::printf("make_fuzz_seeds: %d AVI, %d image and %d command line seeds in %s\n", avis, images, commands,
                root.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
