#pragma once

// The picture size MPEG-4 Visual video object layer headers declare.

#include <cstddef>
#include <cstdint>

// The largest width × height that a rectangular video object layer header in `data` declares;
// 0 when there is none or none can be read to its size fields.
std::int64_t largestMpeg4LayerPixels(const std::uint8_t* data, std::size_t size);
// The vop_time_increment width of the first rectangular layer header in `data`; 0 when none.
int mpeg4TimeIncrementBits(const std::uint8_t* data, std::size_t size);
// The length of the headers in front of the first VOP of `data` when a layer header is among
// them (what a decoder that begins at a later keyframe still needs); 0 otherwise.
std::size_t mpeg4HeadersBeforeFirstVop(const std::uint8_t* data, std::size_t size);
