#pragma once

// Builds small AVI files byte by byte, for header cases an encoder never writes:
// uncompressed 24-bit DIB frames ('00db'), a chosen stream start, zero-size chunks,
// an empty frame rectangle, an audio stream ahead of the video, no index.

#include "avi/mAVIDecs.h"
#include "tests/support/FramePattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct HandBuiltAvi {
  int width = 33;
  int height = 17;
  int frames = 20;
  std::uint32_t start = 0;
  // Frame indexes written as chunks of size 0 (dropped frames).
  std::set<int> emptyFrames;
  // Whether the index marks the zero-size chunks as keyframes.
  bool emptyChunksAreKeyframes = false;
  bool emptyRcFrame = false;
  bool audioFirst = false;
  bool withIndex = true;
  // idx1 offsets counted from the start of the file instead of from 'movi'.
  bool absoluteIndexOffsets = false;
  // Each frame's chunks grouped in a LIST 'rec ', as interleaving capture tools write them.
  bool recLists = false;
  std::uint32_t scale = 1;
  std::uint32_t rate = 25;
  std::uint32_t handler = 0x20424944;  // "DIB "
  std::uint32_t suggestedBufferSize = 4096;
  std::uint32_t quality = 7500;
  std::uint32_t maxBytesPerSec = 123456;
  std::string streamName;

  // Variants that capture tools and old encoders write.
  // Bits per pixel: 24; 16 (RGB555, or RGB565 with `compression` BI_BITFIELDS and its masks);
  // or 8 / 4 with a palette that maps index i to handBuiltPaletteColour(i).
  int bitCount = 24;
  // biClrUsed; 0 means the full palette of 2^bitCount entries.
  std::uint32_t coloursUsed = 0;
  // Rows stored top row first, announced by a negative biHeight.
  bool topDown = false;
  // biCompression: BI_RGB (0), a fourcc some writers put there for uncompressed rows,
  // BI_BITFIELDS (3) for 16-bit rows, BI_RLE8 (1) to run-length code 8-bit rows, or one of
  // MPlayer's raw codes ('BGR' or 'RGB' in the high bytes, 8, 15, 16, 24 or 32 in the low one,
  // with `bitCount` 8, 16, 16, 24 or 32): unpadded top-down rows in MPlayer's layout of that format.
  std::uint32_t compression = 0;
  // Type of a stream ahead of the video ('pads', 'txts', 'mids'); 0 for none. Not with audioFirst.
  std::uint32_t leadingStream = 0;
  // A second video stream after the first, whose frames are those of index k + 50.
  bool secondVideo = false;
  // Odd frames' chunks named '##dc' instead of '##db'.
  bool mixedChunkIds = false;
  // A JUNK chunk of 3 bytes (and its pad byte) ahead of every frame.
  bool oddJunk = false;
  // Each 'rec ' list listed in idx1 itself, ahead of its chunks.
  bool indexRecLists = false;
  // Bytes of a cut-off entry left at the end of idx1.
  std::uint32_t idx1TrailingBytes = 0;
  // The RIFF size field: 0 writes 0, 1 writes the true size, 2 writes a size beyond the file,
  // 3 a size that ends inside the header list.
  int riffSizeKind = 1;
  // The 'movi' size field written as 0, as a capture tool that stopped abruptly leaves it.
  bool moviSizeZero = false;
  // dwLength of the video stream header when it should differ from `frames`.
  std::int64_t headerLength = -1;
  // For palettized frames: a palette-change chunk ('##pc', AVIPALCHANGE) ahead of this frame's
  // chunk, giving entries from paletteChangeFirst on (paletteChangeCount of them) the colours of
  // handBuiltChangedColour; -1 for none.
  int paletteChangeAt = -1;
  int paletteChangeFirst = 0;
  int paletteChangeCount = 0;
  // When set, gives the body of frame k's chunk (a compressed picture) in place of DIB rows.
  std::function<std::vector<std::uint8_t>(int)> chunkBody;
};

// The colour (B, G, R) that palette index `i` stands for in hand-built palettized files.
std::array<std::uint8_t, 3> handBuiltPaletteColour(int i);
// The colour (B, G, R) a palette change gives index `i`.
std::array<std::uint8_t, 3> handBuiltChangedColour(int i);

// Where the builder put the parts of the file, for tests that damage them.
struct BuiltAvi {
  std::vector<std::uint8_t> bytes;
  std::size_t avihData = 0;
  std::size_t videoStrhData = 0;
  std::size_t videoStrfData = 0;
  std::size_t hdrlListSize = 0;
  // Offset of each video chunk's header ('00db' and its size), by frame index.
  std::vector<std::size_t> videoChunks;
  std::size_t idx1 = 0;
};

// Lays out the file.
BuiltAvi buildAvi(const HandBuiltAvi& avi);

// The expected 24-bit DIB of frame index k: a zero-size chunk repeats the frame before it.
DibImage handBuiltFrame(const HandBuiltAvi& avi, int k);

// Empty when the Packed DIB at `dib` is frame k of `avi` in the `wanted` format, each sample within
// `maxDiff`; otherwise what differs ("null", the header field, or the pixel difference and the
// frame it looks like).
std::string handBuiltFrameProblem(const HandBuiltAvi& avi, const BITMAPINFOHEADER& wanted, const void* dib, int k,
                                  int maxDiff = 0);

// Writes `bytes` to `path`; throws std::runtime_error when the write fails.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Reads a whole file; throws std::runtime_error when it cannot.
std::vector<std::uint8_t> readBytes(const std::string& path);

// Stores a little-endian 32-bit value at `offset`.
void putLe32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
// Reads a little-endian 32-bit value at `offset`.
std::uint32_t getLe32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

// A frame chunk of stream 00 in a written file: where its header is, whether idx1 marks it key.
struct FoundChunk {
  std::size_t headerOffset = 0;
  bool key = false;
};
// The chunks of stream 00 under 'movi' in file order (inside 'rec ' lists too), with key flags
// from idx1 when the file has one. Chunks of size 0 are left out.
std::vector<FoundChunk> findVideoChunks(const std::vector<std::uint8_t>& bytes);

// Marks every entry of the file's idx1 index as a keyframe, as some writers do; false without one.
bool claimEveryChunkKey(std::vector<std::uint8_t>& bytes);

// Sets the start (dwStart) of the first video stream header of an AVI file in place.
// Throws std::runtime_error when the file has no video stream header.
void setVideoStart(const std::string& path, std::uint32_t start);

// Turns every index of an AVI file (idx1, OpenDML indx and ix## chunks) into JUNK
// and clears the main header's has-index flag, so a reader must find frames by scanning.
// Returns the number of chunks neutralised; throws std::runtime_error on an unreadable file.
int removeIndexes(const std::string& path);

}  // namespace testsupport
