#pragma once

// Motion-JPEG chunks as cameras and capture cards store them: an 'AVI1' APP0 segment after
// the start marker, sometimes two JPEG pictures per chunk (one per field), sometimes no
// Huffman tables (the decoder is expected to know the standard ones).

#include "tests/support/FramePattern.h"

#include <cstdint>
#include <vector>

namespace testsupport {

struct CameraMjpeg {
  int width = 64;
  int height = 48;
  // Two pictures per chunk: the odd rows (bottom field) first, then the even rows, the order
  // libavcodec assumes for 'MJPG' in AVI. The odd rows show pattern frame k + 7, so a field
  // shown alone, stretched or in the wrong rows is far from the expected frame.
  bool interlaced = false;
  // The DHT segments taken out; the pictures are coded with the standard tables.
  bool withoutHuffmanTables = false;
};

// The chunk body showing pattern frame `k`. Throws std::runtime_error when encoding fails.
std::vector<std::uint8_t> cameraMjpegChunk(const CameraMjpeg& camera, int k);

// The frame the chunk of frame `k` should decode to, as a 24-bit DIB.
DibImage cameraMjpegExpected(const CameraMjpeg& camera, int k);

}  // namespace testsupport
