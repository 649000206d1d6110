#pragma once

// Start codes (00 00 01) in MPEG-4 Visual and H.264 chunks, where every picture, layer and NAL
// unit header begins.

#include <cstddef>
#include <cstdint>

// The offset of the first start code prefix at or after `from`; `size` if none.
std::size_t nextStartCode(const std::uint8_t* data, std::size_t size, std::size_t from);
