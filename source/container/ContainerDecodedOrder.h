#pragma once

// The display order of a stream whose packets carry no presentation times (raw H.264/HEVC,
// some MPEG-PS), for codecs that may reorder pictures: learned by decoding every packet once.

#include <optional>
#include <vector>

#include "source/container/ContainerSource.h"

// Whether pictures of `codec` may be shown in another order than they are coded in.
bool codecMayReorder(AVCodecID codec);

// The packets of `source` (kept ones only) in the order a decoder fed all of them from the first
// shows their pictures, as FFmpeg's command line counts frames; a packet that shows no picture has
// no place. Nullopt when the file or the decoder cannot be opened.
std::optional<std::vector<int>> decodedOrder(const ContainerSource& source);
