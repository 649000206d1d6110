#pragma once

// Writes AVI fixtures through libavformat/libavcodec with frames of FramePattern.

#include "tests/support/FramePattern.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct AviFixture {
  AVCodecID codec = AV_CODEC_ID_RAWVIDEO;
  // Empty: the default encoder of `codec`; otherwise the encoder's name (e.g. "libx264").
  std::string encoderName;
  AVPixelFormat pixelFormat = AV_PIX_FMT_BGR24;
  int width = 160;
  int height = 96;
  int frames = 30;
  int gopSize = 12;
  int maxBFrames = 0;
  // Zero keeps the muxer's tag; otherwise the fourcc written into the headers.
  std::uint32_t fourcc = 0;
  AVRational frameRate{25, 1};
  // Extra x264 settings ("key=value:key=value") for the libx264 encoder.
  std::string x264Params;
  // No B-frame after a keyframe may refer to frames before it.
  bool closedGop = false;
  // MPEG-4 Visual only: store B-frames DivX-packed (see PackedMpeg4.h).
  bool packedBFrames = false;
  // MPEG-4 Visual only: not-coded VOPs, each a chunk of its own in front of the first anchor
  // (I or P) chunk at or after the given chunk index of the coded stream, or at its end for an
  // index past its last chunk, as encoders write them for dropped frames (and MEncoder at the end
  // of a packed stream). Each has the time of the anchor before it, so B-frames keep their timing.
  // With packed B-frames only the end is allowed.
  std::vector<int> notCodedChunks;
  // Fixed quantiser for the codecs that take one (lower is better); 0 leaves the default.
  int quantiser = 0;
  // Colour tags the encoder writes (H.264 carries them in its stream); the pattern is
  // converted to YUV with the same matrix and range. Unspecified: BT.601, the format's range.
  AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
};

// What the encoder produced, so tests can prove the file has the structure they meant.
struct WrittenAvi {
  int packets = 0;
  int keyframes = 0;
  // Packets whose presentation time differs from their decoding time: B-frames or their anchors.
  int reorderedPackets = 0;
  // Packets after a keyframe in the file that display before it (open GOPs).
  int leadingPackets = 0;
  std::int64_t fileBytes = 0;
  // For each position, the index of the fed frame it shows: k at k, except that a not-coded
  // chunk, an anchor, repeats the anchor before it in display order.
  std::vector<int> shownFrames;
  // For each chunk in file order, the frame it codes as the encoder numbered it (display order);
  // for packed B-frames or not-coded VOPs, the chunk's own index.
  std::vector<std::int64_t> displayTimes;
};

// Writes `fixture` to `path`. Throws std::runtime_error naming the failed step.
WrittenAvi writeAvi(const AviFixture& fixture, const std::string& path);

// The image frame `k` of `fixture` was fed to the encoder as, in 24-bit DIB layout.
// Equals patternDib except where the pixel format loses precision (RGB555, palette).
DibImage fedImage(const AviFixture& fixture, int k);

// True when libavcodec has an encoder for `fixture`.
bool encoderAvailable(const AviFixture& fixture);

}  // namespace testsupport
