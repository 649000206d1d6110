#pragma once

// Every frame of a stretch of a stream decoded on a reduced picture and kept as its signature
// (FrameSignature.h), in lanes: the stretch is cut at key frames into parts that threads, each
// with a decoder of its own, take in turn; a part's first frame is compared with the frame before
// it once every part is done, so no part decodes a frame of another.

#include "avi/mAVIDecs.h"
#include "run/FrameSignature.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The signatures of positions `first` to `last` of `stream`, decoded on up to `lanes` threads;
// a position without a picture takes the signature of the one before it (no change). Nullopt when
// no decoder can be opened or `stopped` said so; `stopped` is asked from the lanes between frames.
std::optional<std::vector<FrameSignature>> scanSignatures(PAVISTREAM stream, std::int32_t first, std::int32_t last,
                                                          int lanes, const std::function<bool()>& stopped);

// The width of the picture the frames are decoded to for their signatures, for a frame
// `frameWidth` wide: far smaller than the frame, as far as the decoder scales down.
int scanWidth(int frameWidth);
