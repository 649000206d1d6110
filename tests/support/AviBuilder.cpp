/*
 * Writes small AVI files byte by byte from a description of the variant wanted, computes the
 * picture each frame should decode to, and inspects or patches finished files. buildAvi lays out
 * headers, movi chunks and index through one RiffWriter, noting offsets on the way, and falsifies
 * the RIFF and movi sizes only once the bytes are complete. handBuiltFrame derives the expected
 * picture with the same packing and palette helpers that frameBytes stores with, so a change to
 * either side has to be made in both. The functions for finished files find their place again by
 * walking chunks or searching for four-letter ids.
 */
#include "tests/support/AviBuilder.h"

#include "tests/support/DibCheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr std::uint32_t kHasIndex = 0x10;
constexpr std::uint32_t kMustUseIndex = 0x20;
constexpr std::uint32_t kIsInterleaved = 0x100;
// Equal to kHasIndex but used in another field: this and the next two are flags of idx1 entries,
// the three above belong to the main header.
constexpr std::uint32_t kKeyframe = 0x10;
constexpr std::uint32_t kListFlag = 0x1;
constexpr std::uint32_t kNoTime = 0x100;
constexpr int kAudioRate = 8000;
constexpr int kAudioBlockAlign = 2;

// Appends little-endian fields to one buffer and keeps a stack of the size fields still to be
// filled in, so chunks can nest without their sizes being known beforehand. Each open needs its
// close, innermost first, before take.
class RiffWriter {
 public:
  // Copies exactly four bytes, so a shorter id would be read past its end.
  void fourcc(const char* id) { bytes_.insert(bytes_.end(), id, id + 4); }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void raw(const std::uint8_t* data, std::size_t size) { bytes_.insert(bytes_.end(), data, data + size); }

  // Opens a chunk (or a LIST/RIFF with `listType`); returns the offset of its data.
  std::size_t open(const char* id, const char* listType = nullptr) {
    fourcc(id);
    // Remembers where the size goes; the zero written next holds its place until close().
    open_.push_back(bytes_.size());
    u32(0);
    if (listType) fourcc(listType);
    // A list's size counts its type as well, so its data begins at the type. Either way the result
    // lies four bytes past the size field, which buildAvi relies on.
    return listType ? bytes_.size() - 4 : bytes_.size();
  }
  // Closes the innermost chunk: patches its size and pads it to an even length.
  void close() {
    const std::size_t sizeAt = open_.back();
    open_.pop_back();
    // The size leaves out its own field and the pad byte, so it is patched before padding: a
    // 3-byte body gets size 3 and takes up 4 bytes.
    putLe32(bytes_, sizeAt, static_cast<std::uint32_t>(bytes_.size() - sizeAt - 4));
    if (bytes_.size() % 2) bytes_.push_back(0);
  }
  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;
};

// An idx1 entry kept until the index is written; `chunk` is the offset of the chunk's id from the
// start of the file.
struct IndexEntry {
  std::string id;
  std::uint32_t flags;
  std::size_t chunk;
  std::uint32_t size;
};

// Audio samples lasting one video frame, rounded down: 8000 * 1 / 25 = 320 at rate 25, scale 1. A
// zero rate counts as 25 frames a second to avoid dividing by zero, and the product is taken in 64
// bits because a large scale would overflow 32.
int audioSamplesPerFrame(const HandBuiltAvi& avi) {
  if (avi.rate == 0) return kAudioRate / 25;
  return static_cast<int>(static_cast<std::uint64_t>(kAudioRate) * avi.scale / avi.rate);
}

void writeMainHeader(RiffWriter& w, const HandBuiltAvi& avi, BuiltAvi& built) {
  built.avihData = w.open("avih");
  // Microseconds per frame, 40000 for rate 25 and scale 1; a zero rate is declared as 0.
  w.u32(avi.rate == 0 ? 0 : static_cast<std::uint32_t>(1000000ull * avi.scale / avi.rate));
  w.u32(avi.maxBytesPerSec);
  w.u32(0);
  w.u32((avi.withIndex ? kHasIndex : 0) | (avi.audioFirst ? kIsInterleaved : 0));
  w.u32(static_cast<std::uint32_t>(avi.headerLength >= 0 ? avi.headerLength : avi.frames));
  w.u32(0);
  // audioFirst and leadingStream together add one stream, the same rule videoStreamNumber follows.
  w.u32(1 + (avi.audioFirst || avi.leadingStream != 0 ? 1 : 0) + (avi.secondVideo ? 1 : 0));
  w.u32(avi.suggestedBufferSize);
  w.u32(static_cast<std::uint32_t>(avi.width));
  w.u32(static_cast<std::uint32_t>(avi.height));
  for (int i = 0; i < 4; ++i) w.u32(0);
  w.close();
}

void writeAudioStreamList(RiffWriter& w, const HandBuiltAvi& avi) {
  w.open("LIST", "strl");
  w.open("strh");
  w.fourcc("auds");
  w.u32(0);
  w.u32(0);
  w.u16(0);
  w.u16(0);
  w.u32(0);
  // Scale 2 over rate 16000 makes the unit one 2-byte sample, 8000 a second, so the length below
  // counts samples: 10 frames of 320 give 3200.
  w.u32(kAudioBlockAlign);
  w.u32(kAudioRate * kAudioBlockAlign);
  w.u32(0);
  w.u32(static_cast<std::uint32_t>(audioSamplesPerFrame(avi) * avi.frames));
  w.u32(static_cast<std::uint32_t>(audioSamplesPerFrame(avi) * kAudioBlockAlign));
  w.u32(0xFFFFFFFFu);
  w.u32(kAudioBlockAlign);
  for (int i = 0; i < 4; ++i) w.u16(0);
  w.close();
  w.open("strf");
  w.u16(1);  // PCM
  w.u16(1);
  w.u32(kAudioRate);
  w.u32(kAudioRate * kAudioBlockAlign);
  w.u16(kAudioBlockAlign);
  w.u16(16);
  w.u16(0);
  w.close();
  w.close();
}

int paletteEntries(const HandBuiltAvi& avi) {
  // Without an explicit count the palette is as large as the depth allows: 16 entries at 4 bits,
  // 256 at 8.
  return avi.coloursUsed != 0 ? static_cast<int>(avi.coloursUsed) : 1 << avi.bitCount;
}

// Palettized frames index their palette by the pattern's green channel.
int paletteIndex(const HandBuiltAvi& avi, std::uint8_t green) { return green * paletteEntries(avi) / 256; }

// Two decimal digits and a two-letter kind: stream 1 with "pc" gives "01pc". Only numbers 0 to 99
// fit.
std::string chunkId(int stream, const char* kind) {
  return std::string{static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10)} + kind;
}

int videoStreamNumber(const HandBuiltAvi& avi) { return avi.audioFirst || avi.leadingStream != 0 ? 1 : 0; }

std::uint32_t headerLength(const HandBuiltAvi& avi) {
  // A negative headerLength declares the true frame count; zero or more is declared as given, so
  // the header can disagree with the chunks.
  return static_cast<std::uint32_t>(avi.headerLength >= 0 ? avi.headerLength : avi.frames);
}

constexpr std::uint32_t kBitFields = 3;

bool isRgb565(const HandBuiltAvi& avi) { return avi.bitCount == 16 && avi.compression == kBitFields; }

// A 16-bit pixel as stored: RGB555, or RGB565 when the format gives bit masks.
std::uint16_t packed16(const HandBuiltAvi& avi, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The shifts drop the low bits: red 255, green 128, blue 0 is 0xFC00 here and 0x7E00 as RGB555.
  if (isRgb565(avi)) return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  return static_cast<std::uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// The 8-bit value a stored field of `bits` bits stands for.
std::uint8_t widen(int value, int bits) {
  // The top bits are repeated in the low ones so that the largest value reaches 255: 31 in 5 bits
  // gives 248 | 7, and 16 gives 128 | 4 = 132. A width other than 5 is taken as 6.
  return static_cast<std::uint8_t>(bits == 5 ? (value << 3) | (value >> 2) : (value << 2) | (value >> 4));
}

// MPlayer's raw codes: 'BGR' or 'RGB' in the high bytes, the depth in the low one.
constexpr std::uint32_t kMplayerBgr = 0x42475200;
constexpr std::uint32_t kMplayerRgb = 0x52474200;

bool isMplayerRaw(const HandBuiltAvi& avi) {
  const std::uint32_t family = avi.compression & 0xFFFFFF00u;
  return family == kMplayerBgr || family == kMplayerRgb;
}

// A pixel as MPlayer lays out a raw code's format, and the colour that stands for.
struct MplayerPixel {
  // Only the first `size` bytes are stored.
  std::array<std::uint8_t, 4> bytes{};
  int size = 0;
  Rgb shown{};
};

MplayerPixel mplayerPixel(std::uint32_t code, Rgb c) {
  // 'BGR' puts blue in the low bits (the first byte), 'RGB' red; green stays in the middle.
  const bool bgr = (code & 0xFFFFFF00u) == kMplayerBgr;
  // From here on the colours are named by their place in the pixel, so one set of cases serves
  // both families; the last step turns low and high back into red and blue.
  const int low = bgr ? c.b : c.r;
  const int high = bgr ? c.r : c.b;
  const auto put16 = [](MplayerPixel& p, int v) {
    p.bytes = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), 0, 0};
    p.size = 2;
  };
  MplayerPixel p;
  // Cases that lose no bits leave these three as they are.
  int shownLow = low;
  int shownHigh = high;
  int shownGreen = c.g;
  switch (code & 0xFF) {
    case 8: {
      // 3:3:2, blue in two bits either way: 'BGR' is (msb) 3R 3G 2B, 'RGB' is (msb) 2B 3G 3R.
      const int r = c.r >> 5;
      const int g = c.g >> 5;
      const int b = c.b >> 6;
      // Red 255, green 128, blue 64 reduce to 7, 4 and 1, which makes 0xF1 for 'BGR' and 0x67 for
      // 'RGB'.
      p.bytes[0] = static_cast<std::uint8_t>(bgr ? (r << 5) | (g << 2) | b : (b << 6) | (g << 3) | r);
      p.size = 1;
      // Three-bit values are scaled by 255 / 7 and cut off, not widened by repeating bits: 4 shows
      // as 145. Two-bit values step by 85.
      shownGreen = g * 255 / 7;
      shownHigh = bgr ? r * 255 / 7 : b * 85;
      shownLow = bgr ? b * 85 : r * 255 / 7;
      break;
    }
    case 15:
      put16(p, ((high >> 3) << 10) | ((c.g >> 3) << 5) | (low >> 3));
      shownHigh = widen(high >> 3, 5);
      shownGreen = widen(c.g >> 3, 5);
      shownLow = widen(low >> 3, 5);
      break;
    case 16:
      put16(p, ((high >> 3) << 11) | ((c.g >> 2) << 5) | (low >> 3));
      shownHigh = widen(high >> 3, 5);
      shownGreen = widen(c.g >> 2, 6);
      shownLow = widen(low >> 3, 5);
      break;
    default:
      // 24 and 32 bits: bytes from the low colour up; the fourth byte is unused.
      p.bytes = {static_cast<std::uint8_t>(low), c.g, static_cast<std::uint8_t>(high), 0};
      p.size = (code & 0xFF) == 32 ? 4 : 3;
      break;
  }
  const auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
  p.shown = bgr ? Rgb{byte(shownHigh), byte(shownGreen), byte(shownLow)}
                : Rgb{byte(shownLow), byte(shownGreen), byte(shownHigh)};
  return p;
}

// Bytes per stored row, rounded up to whole 32-bit words also for 4-bit rows; MPlayer's raw rows
// are not padded.
int storedRowBytes(const HandBuiltAvi& avi) {
  // bitCount sets the row length here while the code's low byte sets the pixel size in
  // mplayerPixel, so they must agree. Code depth 15 stores 2 bytes a pixel and needs a bitCount of
  // 16, or frameBytes would write beyond its buffer.
  if (isMplayerRaw(avi)) return avi.width * avi.bitCount / 8;
  // Five 24-bit pixels are 120 bits: (120 + 31) / 32 * 4 = 16 bytes, the last one padding.
  return (avi.width * avi.bitCount + 31) / 32 * 4;
}

constexpr std::uint32_t kRle8 = 1;

// 8-bit rows (bottom-up, `stride` apart) run-length coded: (count, index) runs, then an end-of-line
// mark per row and an end-of-picture mark.
std::vector<std::uint8_t> rle8(const std::vector<std::uint8_t>& rows, int width, int height, int stride) {
  std::vector<std::uint8_t> coded;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width;) {
      // The count is one byte and zero is reserved for marks, so runs are 1 to 255 long: 300 equal
      // pixels become runs of 255 and 45. Row padding is not coded.
      int run = 1;
      while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
      coded.push_back(static_cast<std::uint8_t>(run));
      coded.push_back(row[x]);
      x += run;
    }
    // A zero count introduces a mark: 0 ends the line, 1 ends the picture. A row 5 5 5 9 is thus
    // coded 3 5 1 9 0 0.
    coded.insert(coded.end(), {0, 0});
  }
  coded.insert(coded.end(), {0, 1});
  return coded;
}

// Frame `k`'s rows, uncompressed.
std::vector<std::uint8_t> frameBytes(const HandBuiltAvi& avi, int k) {
  const DibImage image = patternDib(k, avi.width, avi.height);
  const int stride = storedRowBytes(avi);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * avi.height, 0);
  for (int y = 0; y < avi.height; ++y) {
    const std::uint8_t* source = image.rowFromTop(y);
    const bool topDown = avi.topDown || isMplayerRaw(avi);
    // In a bottom-up picture of 10 rows the top one goes to stored row 9. MPlayer's raw rows are
    // top-down whatever the topDown flag says.
    std::uint8_t* row = bytes.data() + static_cast<std::size_t>(topDown ? y : avi.height - 1 - y) * stride;
    if (isMplayerRaw(avi)) {
      for (int x = 0; x < avi.width; ++x) {
        // The pattern's pixels are blue, green, red in memory, hence the reversed indexes.
        const MplayerPixel pixel =
            mplayerPixel(avi.compression, Rgb{source[3 * x + 2], source[3 * x + 1], source[3 * x]});
        std::memcpy(row + x * pixel.size, pixel.bytes.data(), static_cast<std::size_t>(pixel.size));
      }
      continue;
    }
    if (avi.bitCount == 24) {
      // Stored rows use the pattern's own byte order, so a row is copied whole and its padding
      // stays zero.
      std::memcpy(row, source, static_cast<std::size_t>(avi.width) * 3);
      continue;
    }
    if (avi.bitCount == 16) {
      for (int x = 0; x < avi.width; ++x) {
        const std::uint16_t pixel = packed16(avi, source[3 * x + 2], source[3 * x + 1], source[3 * x]);
        row[2 * x] = static_cast<std::uint8_t>(pixel);
        row[2 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
      }
      continue;
    }
    for (int x = 0; x < avi.width; ++x) {
      const int index = paletteIndex(avi, source[3 * x + 1]);
      if (avi.bitCount == 8) row[x] = static_cast<std::uint8_t>(index);
      // The left pixel of each pair takes the high half of the byte: indexes 3 and 10 make 0x3A.
      // Or-ing the halves in relies on the buffer starting as zeros.
      if (avi.bitCount == 4) row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
    }
  }
  return bytes;
}

// The chunk body of frame `k` as the variant stores it.
std::vector<std::uint8_t> storedFrame(const HandBuiltAvi& avi, int k) {
  // A variant's own body replaces the stored bytes whatever the format fields say; handBuiltFrame
  // takes no account of it.
  if (avi.chunkBody) return avi.chunkBody(k);
  std::vector<std::uint8_t> rows = frameBytes(avi, k);
  // Any other compression value only goes into the header; the rows stay uncompressed.
  if (avi.compression == kRle8 && avi.bitCount == 8) return rle8(rows, avi.width, avi.height, storedRowBytes(avi));
  return rows;
}

// Describes the extra stream with a strh alone, without a strf. Its type is the leadingStream
// code, and it shares the video's scale, rate and true frame count.
void writeLeadingStreamList(RiffWriter& w, const HandBuiltAvi& avi) {
  w.open("LIST", "strl");
  w.open("strh");
  w.u32(avi.leadingStream);
  for (int i = 0; i < 4; ++i) w.u32(0);
  w.u32(avi.scale);
  w.u32(avi.rate);
  w.u32(0);
  w.u32(static_cast<std::uint32_t>(avi.frames));
  for (int i = 0; i < 3; ++i) w.u32(0);
  for (int i = 0; i < 4; ++i) w.u16(0);
  w.close();
  w.close();
}

void writeVideoStreamList(RiffWriter& w, const HandBuiltAvi& avi, BuiltAvi& built) {
  // The uncompressed size, also for run-length coded frames, whose chunks differ in length.
  const std::uint32_t imageSize = static_cast<std::uint32_t>(storedRowBytes(avi) * avi.height);
  w.open("LIST", "strl");
  built.videoStrhData = w.open("strh");
  w.fourcc("vids");
  w.u32(avi.handler);
  w.u32(0);
  w.u16(0);
  w.u16(0);
  w.u32(0);
  w.u32(avi.scale);
  w.u32(avi.rate);
  w.u32(avi.start);
  w.u32(headerLength(avi));
  w.u32(avi.suggestedBufferSize);
  w.u32(avi.quality);
  w.u32(0);
  w.u16(0);
  w.u16(0);
  // The right and bottom edges of the stream's rectangle; zeros leave it empty while the bitmap
  // header keeps the real size.
  w.u16(static_cast<std::uint16_t>(avi.emptyRcFrame ? 0 : avi.width));
  w.u16(static_cast<std::uint16_t>(avi.emptyRcFrame ? 0 : avi.height));
  w.close();
  built.videoStrfData = w.open("strf");
  // The size of the bitmap header alone: masks and palette follow it uncounted.
  w.u32(40);
  w.u32(static_cast<std::uint32_t>(avi.width));
  // A negative height marks rows stored top-down; the cast keeps its two's complement bits.
  w.u32(static_cast<std::uint32_t>(avi.topDown ? -avi.height : avi.height));
  w.u16(1);
  w.u16(static_cast<std::uint16_t>(avi.bitCount));
  w.u32(avi.compression);
  w.u32(imageSize);
  w.u32(0);
  w.u32(0);
  // MPlayer's 8-bit codes hold the colour in the pixel itself, so they get no palette even at this
  // depth.
  const bool palettized = avi.bitCount <= 8 && !isMplayerRaw(avi);
  w.u32(palettized ? avi.coloursUsed : 0);
  w.u32(0);
  // Red, green and blue masks, matching the shifts in packed16.
  if (isRgb565(avi)) {
    w.u32(0xF800);
    w.u32(0x07E0);
    w.u32(0x001F);
  }
  if (palettized) {
    for (int i = 0; i < paletteEntries(avi); ++i) {
      const std::array<std::uint8_t, 3> colour = handBuiltPaletteColour(i);
      w.raw(colour.data(), colour.size());
      // Palette entries are four bytes wide, the last one reserved.
      w.raw(std::array<std::uint8_t, 1>{0}.data(), 1);
    }
  }
  w.close();
  if (!avi.streamName.empty()) {
    w.open("strn");
    // The extra byte is the string's terminating zero.
    w.raw(reinterpret_cast<const std::uint8_t*>(avi.streamName.c_str()), avi.streamName.size() + 1);
    w.close();
  }
  w.close();
}

// The AVIPALCHANGE record of the variant's palette change: first entry, count, flags, then
// PALETTEENTRY values (red, green, blue, flags).
std::vector<std::uint8_t> paletteChange(const HandBuiltAvi& avi) {
  std::vector<std::uint8_t> record = {static_cast<std::uint8_t>(avi.paletteChangeFirst),
                                      static_cast<std::uint8_t>(avi.paletteChangeCount), 0, 0};
  for (int i = avi.paletteChangeFirst; i < avi.paletteChangeFirst + avi.paletteChangeCount; ++i) {
    const std::array<std::uint8_t, 3> colour = handBuiltChangedColour(i);
    // The helper returns blue, green, red as a bitmap palette stores them; this record wants red
    // first, so the order is turned round.
    record.insert(record.end(), {colour[2], colour[1], colour[0], 0});
  }
  return record;
}

void writeChunk(RiffWriter& w, std::vector<IndexEntry>& index, const std::string& id, std::uint32_t flags,
                const std::vector<std::uint8_t>& body) {
  // The position is taken before the chunk is opened, so that the entry points at the id. The size
  // recorded is the body's, without padding.
  index.push_back({id, flags, w.size(), static_cast<std::uint32_t>(body.size())});
  w.open(id.c_str());
  w.raw(body.data(), body.size());
  w.close();
}

}  // namespace

std::array<std::uint8_t, 3> handBuiltPaletteColour(int i) {
  // Blue, green, red, each wrapping at 256: entry 40 gives 280 - 256 = 24, then 215 and 160.
  return {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3 + 40)};
}

std::array<std::uint8_t, 3> handBuiltChangedColour(int i) {
  // Entry 2 becomes 244, 19, 22 where the first palette has 14, 253, 46, so a missed change shows
  // in the picture.
  return {static_cast<std::uint8_t>(250 - i * 3), static_cast<std::uint8_t>(i * 5 + 9),
          static_cast<std::uint8_t>(i * 11)};
}

void putLe32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  // at() throws when the field runs past the end, though bytes before that point have been changed
  // by then.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLe32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  // Starts at the highest byte, so bytes 10 01 00 00 (hex) read as 0x110. Throws past the end,
  // like putLe32.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + i);
  return v;
}

BuiltAvi buildAvi(const HandBuiltAvi& avi) {
  BuiltAvi built;
  RiffWriter w;
  w.open("RIFF", "AVI ");
  const std::size_t hdrl = w.open("LIST", "hdrl");
  built.hdrlListSize = hdrl - 4;
  writeMainHeader(w, avi, built);
  // Streams are numbered by the order of these lists, so it has to fit videoStreamNumber and the
  // chunk ids used below.
  if (avi.audioFirst) writeAudioStreamList(w, avi);
  if (avi.leadingStream != 0) writeLeadingStreamList(w, avi);
  writeVideoStreamList(w, avi, built);
  if (avi.secondVideo) {
    // The reported offsets are those of the first video, so the second one's are dropped.
    BuiltAvi ignored;
    writeVideoStreamList(w, avi, ignored);
  }
  w.close();

  // The offset of the list type, from which relative index offsets count: the first chunk in the
  // list is at 4.
  const std::size_t movi = w.open("LIST", "movi");
  const int videoNumber = videoStreamNumber(avi);
  std::vector<IndexEntry> index;
  const std::vector<std::uint8_t> silence(static_cast<std::size_t>(audioSamplesPerFrame(avi)) * kAudioBlockAlign, 0);
  const std::vector<std::uint8_t> oddBytes{1, 2, 3};
  const bool leadingHasChunks = avi.leadingStream != 0 && avi.leadingStream != 0x73646170;  // 'pads'
  for (int k = 0; k < avi.frames; ++k) {
    // A 3-byte body forces a pad byte, so a reader that ignores padding loses its place.
    if (avi.oddJunk) writeChunk(w, index, "JUNK", 0, oddBytes);
    if (avi.recLists) {
      if (avi.indexRecLists) index.push_back({"rec ", kListFlag, w.size(), 0});
      const std::size_t recType = w.open("LIST", "rec ");
      // Nothing but the list type is written yet, so the entry's size is 4.
      if (avi.indexRecLists) index.back().size = static_cast<std::uint32_t>(w.size() - recType);
    }
    if (avi.audioFirst) writeChunk(w, index, "00wb", kKeyframe, silence);
    if (leadingHasChunks) writeChunk(w, index, "00tx", kKeyframe, {'t', 'e', 'x', 't', '!'});
    // Placed ahead of the frame's own chunk, so the new colours hold from that frame on, as
    // handBuiltFrame expects.
    if (k == avi.paletteChangeAt) writeChunk(w, index, chunkId(videoNumber, "pc"), kNoTime, paletteChange(avi));
    const bool empty = avi.emptyFrames.count(k) > 0;
    built.videoChunks.push_back(w.size());
    const std::string videoId = chunkId(videoNumber, avi.mixedChunkIds && k % 2 ? "dc" : "db");
    // An empty chunk repeats the picture before it, so it is indexed as no keyframe unless the
    // variant claims otherwise.
    writeChunk(w, index, videoId, empty && !avi.emptyChunksAreKeyframes ? 0 : kKeyframe,
               empty ? std::vector<std::uint8_t>{} : storedFrame(avi, k));
    // The second video is 50 patterns ahead, which tells its frames from the first one's.
    if (avi.secondVideo) writeChunk(w, index, chunkId(videoNumber + 1, "db"), kKeyframe, storedFrame(avi, k + 50));
    if (avi.recLists) w.close();
  }
  w.close();

  if (avi.withIndex) {
    built.idx1 = w.open("idx1");
    for (const IndexEntry& e : index) {
      w.fourcc(e.id.c_str());
      w.u32(e.flags);
      w.u32(static_cast<std::uint32_t>(avi.absoluteIndexOffsets ? e.chunk : e.chunk - movi));
      w.u32(e.size);
    }
    // Leaves the index with a length that need not be a multiple of its 16-byte entries.
    for (std::uint32_t i = 0; i < avi.idx1TrailingBytes; ++i) w.raw(oddBytes.data(), 1);
    w.close();
  }
  w.close();
  built.bytes = w.take();
  const std::uint32_t riffSizes[] = {0, getLe32(built.bytes, 4),
                                     static_cast<std::uint32_t>(built.bytes.size() + 100000), 100};
  // Replaces the size close() wrote: kind 0 gives zero, 1 the true size, 2 one beyond the end of
  // the file, 3 one of 100 bytes. The kind is not checked and must be 0 to 3.
  putLe32(built.bytes, 4, riffSizes[avi.riffSizeKind]);
  if (avi.moviSizeZero) putLe32(built.bytes, movi - 4, 0);
  return built;
}

DibImage handBuiltFrame(const HandBuiltAvi& avi, int k) {
  // Goes back to the last frame with data: with 3 and 4 empty, frame 4 shows pattern 2. Frame 0
  // has nothing before it and stands for itself.
  int shown = k;
  while (shown > 0 && avi.emptyFrames.count(shown)) --shown;
  DibImage image = patternDib(shown, avi.width, avi.height);
  if (isMplayerRaw(avi)) {
    for (int y = 0; y < avi.height; ++y) {
      std::uint8_t* row = image.rowFromTop(y);
      for (int x = 0; x < avi.width; ++x) {
        const Rgb colour = mplayerPixel(avi.compression, Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]}).shown;
        row[3 * x] = colour.b;
        row[3 * x + 1] = colour.g;
        row[3 * x + 2] = colour.r;
      }
    }
    return image;
  }
  if (avi.bitCount == 24) return image;
  for (int y = 0; y < avi.height; ++y) {
    std::uint8_t* row = image.rowFromTop(y);
    for (int x = 0; x < avi.width && avi.bitCount == 16; ++x) {
      const std::uint16_t pixel = packed16(avi, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      // Packing and widening again gives the loss a stored pixel suffers: a green of 100 comes
      // back as 101 from 6 bits and 99 from 5.
      const int greenBits = isRgb565(avi) ? 6 : 5;
      row[3 * x] = widen(pixel & 31, 5);
      row[3 * x + 1] = widen((pixel >> 5) & ((1 << greenBits) - 1), greenBits);
      row[3 * x + 2] = widen(pixel >> (5 + greenBits), 5);
    }
    for (int x = 0; x < avi.width && avi.bitCount <= 8; ++x) {
      // Has to be read before the colour is copied over the green it comes from.
      const int i = paletteIndex(avi, row[3 * x + 1]);
      // Compares k rather than `shown`: a palette change at an empty frame recolours the repeated
      // picture too.
      const bool changed = avi.paletteChangeAt >= 0 && k >= avi.paletteChangeAt && i >= avi.paletteChangeFirst &&
                           i < avi.paletteChangeFirst + avi.paletteChangeCount;
      const std::array<std::uint8_t, 3> colour = changed ? handBuiltChangedColour(i) : handBuiltPaletteColour(i);
      std::memcpy(row + 3 * x, colour.data(), colour.size());
    }
  }
  return image;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is buffered, so the test below also catches a failure in the last write.
  out.close();
  if (!out) throw std::runtime_error("writing " + path);
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("reading " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

bool isIndexChunk(const std::uint8_t* id) {
  return std::memcmp(id, "idx1", 4) == 0 || std::memcmp(id, "indx", 4) == 0 || (id[0] == 'i' && id[1] == 'x');
}

// Walks the chunks in [begin, end), descending into RIFF and LIST.
int neutraliseIndexes(std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end) {
  int count = 0;
  std::size_t at = begin;
  while (at + 8 <= end) {
    std::uint8_t* id = bytes.data() + at;
    const std::uint32_t size = getLe32(bytes, at + 4);
    // Bodies are padded to even length: a 3-byte body at 100 puts the next chunk at 100 + 8 + 3 +
    // 1 = 112.
    const std::size_t next = at + 8 + size + (size & 1);
    const bool list = std::memcmp(id, "RIFF", 4) == 0 || std::memcmp(id, "LIST", 4) == 0;
    if (list) {
      // Skips id, size and list type. The end is held to the parent's, so a list that claims too
      // much cannot lead the walk out of the buffer.
      count += neutraliseIndexes(bytes, at + 12, std::min(next, end));
    } else if (std::memcmp(id, "avih", 4) == 0) {
      // The flags are the fourth field of the header data, hence 12 bytes in. Both bits go, so the
      // header no longer announces an index.
      putLe32(bytes, at + 8 + 12, getLe32(bytes, at + 8 + 12) & ~(kHasIndex | kMustUseIndex));
    } else if (isIndexChunk(id)) {
      // Renaming leaves the length alone, so no chunk moves and stored offsets stay valid.
      std::memcpy(id, "JUNK", 4);
      ++count;
    }
    at = next;
  }
  return count;
}

bool isVideoChunkId(const std::uint8_t* id) {
  // Accepts stream 00 only, so a video numbered 01 behind another stream is not found.
  return id[0] == '0' && id[1] == '0' && (id[2] == 'd' || id[2] == 'D') && (id[3] == 'b' || id[3] == 'c');
}

// Collects stream 00's chunks in [begin, end), descending into lists; notes where idx1 is.
void collectVideoChunks(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end,
                        std::vector<FoundChunk>& chunks, std::size_t& idx1) {
  std::size_t at = begin;
  while (at + 8 <= end) {
    const std::uint8_t* id = bytes.data() + at;
    const std::uint32_t size = getLe32(bytes, at + 4);
    const std::size_t next = at + 8 + size + (size & 1);
    if (std::memcmp(id, "RIFF", 4) == 0 || std::memcmp(id, "LIST", 4) == 0) {
      collectVideoChunks(bytes, at + 12, std::min(next, end), chunks, idx1);
    } else if (std::memcmp(id, "idx1", 4) == 0) {
      idx1 = at;
    } else if (isVideoChunkId(id) && size > 0) {
      // Not a key until findVideoChunks has read the index. Empty chunks are left out here and
      // must be skipped there too, or the two would fall out of step.
      chunks.push_back(FoundChunk{at, false});
    }
    at = next;
  }
}

}  // namespace

std::vector<FoundChunk> findVideoChunks(const std::vector<std::uint8_t>& bytes) {
  std::vector<FoundChunk> chunks;
  std::size_t idx1 = 0;
  collectVideoChunks(bytes, 0, bytes.size(), chunks, idx1);
  // Zero can stand for "no index" because a RIFF file begins with its RIFF id. All chunks then
  // stay marked as not key.
  if (idx1 == 0) return chunks;
  const std::size_t end = std::min<std::size_t>(bytes.size(), idx1 + 8 + getLe32(bytes, idx1 + 4));
  std::size_t found = 0;
  // Entries are matched to chunks by order, not by offset, so it makes no difference whether
  // offsets count from the file or from movi. Chunks beyond the index's end stay not key.
  for (std::size_t e = idx1 + 8; e + 16 <= end && found < chunks.size(); e += 16) {
    if (!isVideoChunkId(bytes.data() + e) || getLe32(bytes, e + 12) == 0) continue;
    chunks[found++].key = (getLe32(bytes, e + 4) & kKeyframe) != 0;
  }
  return chunks;
}

void setVideoStart(const std::string& path, std::uint32_t start) {
  std::vector<std::uint8_t> bytes = readBytes(path);
  for (std::size_t at = 0; at + 16 <= bytes.size(); ++at) {
    // Tries each byte position instead of walking chunks; asking for "vids" right after the chunk
    // head passes over other streams' headers.
    if (std::memcmp(&bytes[at], "strh", 4) == 0 && std::memcmp(&bytes[at + 8], "vids", 4) == 0) {
      // The start follows seven 4-byte units of the stream header, 28 bytes into its data.
      putLe32(bytes, at + 8 + 28, start);
      writeBytes(path, bytes);
      return;
    }
  }
  throw std::runtime_error("no video stream header in " + path);
}

int removeIndexes(const std::string& path) {
  std::vector<std::uint8_t> bytes = readBytes(path);
  // Counts the renamed chunks; clearing the header flags does not count, and the file is rewritten
  // even if the result is 0.
  const int count = neutraliseIndexes(bytes, 0, bytes.size());
  writeBytes(path, bytes);
  return count;
}

std::string handBuiltFrameProblem(const HandBuiltAvi& avi, const BITMAPINFOHEADER& wanted, const void* dib, int k,
                                  int maxDiff) {
  if (!dib) return "null";
  // The header comes first because the comparison below takes the pixels to be 24-bit and of the
  // variant's size.
  std::string problem = headerMismatch(dib, wanted);
  if (!problem.empty()) return problem;
  const ImageDiff diff = compareDib(dibPixels(dib), 24, handBuiltFrame(avi, k));
  if (diff.maxAbs <= maxDiff) return "";
  std::ostringstream out;
  // Naming the nearest pattern helps tell a wrong frame from a badly decoded one.
  out << "max diff " << diff.maxAbs << ", mean " << diff.meanAbs << ", looks like frame "
      << closestPatternIndex(dibPixels(dib), 24, avi.width, avi.height, k, 3, 0, avi.frames - 1);
  return out.str();
}

bool claimEveryChunkKey(std::vector<std::uint8_t>& bytes) {
  // "idx1" reversed, because the search runs from the end. It finds the last match, so picture
  // data that happens to hold the same letters earlier is passed over.
  static const char kIdx1[] = "1xdi";
  const auto found = std::search(bytes.rbegin(), bytes.rend(), kIdx1, kIdx1 + 4);
  if (found == bytes.rend()) return false;
  // `found` stands on the id's last byte: for an id at 100 to 103 the distance to rend is 104, and
  // less 4 that is 100.
  const std::size_t idx1 = static_cast<std::size_t>(bytes.rend() - found) - 4;
  const std::uint32_t size = getLe32(bytes, idx1 + 4);
  for (std::size_t e = idx1 + 8; e + 16 <= idx1 + 8 + size && e + 16 <= bytes.size(); e += 16) {
    // Adds the key flag to entries of all streams and keeps their other flags. Only the buffer
    // changes; writing it out is left to the caller.
    putLe32(bytes, e + 4, getLe32(bytes, e + 4) | 0x10u);
  }
  return true;
}

}  // namespace testsupport
