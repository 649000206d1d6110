#pragma once

// The display order of a stream whose packets carry no presentation times (raw H.264/HEVC,
// some MPEG-PS), for codecs that may reorder pictures: learned by decoding every packet once.

#include <optional>
#include <vector>

#include "source/container/ContainerIndex.h"

// The packets of `index` (kept ones only) in the order a decoder of `codec`, fed all of them from
// the first as `demuxer` reads stream `stream` from its start, shows their pictures, as FFmpeg's
// command line counts frames; a packet that shows no picture has no place. Nullopt when the
// decoder cannot be opened.
std::optional<std::vector<int>> decodedOrder(AVFormatContext& demuxer, int stream, const AVCodecParameters& codec,
                                             const ContainerIndex& index);
