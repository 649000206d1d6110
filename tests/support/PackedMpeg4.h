#pragma once

// DivX-style packed B-frames for MPEG-4 Visual streams, as old Video for Windows
// encoders wrote them so that every chunk in gives one frame out.

#include <cstdint>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// The coding type of the first VOP in `data`: 0 I, 1 P, 2 B, 3 S; -1 if there is none.
int firstVopType(const Bytes& data);

// A P-VOP with vop_coded 0 ("nothing changed", as encoders write for a dropped or repeated
// frame) in the same second as the VOP before it, at `timeIncrement`.
Bytes notCodedVop(int timeIncrementBits, std::uint32_t timeIncrement = 0);

// The vop_time_increment of the first VOP in `data`; 0 if there is none.
std::uint32_t vopTimeIncrement(const Bytes& data, int timeIncrementBits);

// Rearranges packets in decoding order into the packed layout: an I/P frame travels with
// the first B-frame after it, further B-frames follow alone, and a not-coded VOP stands
// where the I/P frame is shown. The first packet also gets the user data that tells
// decoders the stream is packed. `timeIncrementBits` is the VOL's vop_time_increment width.
std::vector<Bytes> packBFrames(const std::vector<Bytes>& packets, int timeIncrementBits);

}  // namespace testsupport
