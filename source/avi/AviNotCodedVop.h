#pragma once

// Not-coded VOPs of MPEG-4 Visual: a chunk that says "nothing changed since the anchor before".
// Encoders write them for dropped or repeated frames (and DivX-packed streams in the place of the
// anchor they moved ahead); libavcodec makes no picture of one.

#include <cstddef>
#include <cstdint>

// True if the first VOP in `data` has vop_coded 0, read with the layer's vop_time_increment width
// `timeIncrementBits` (1 to 16); false when there is no VOP or its header is cut short.
bool isNotCodedVop(const std::uint8_t* data, std::size_t size, int timeIncrementBits);
