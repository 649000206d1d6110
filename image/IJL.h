#pragma once

#include <cstdint>

// Bytes (0 to 3) that pad a row of width × channels bytes to a multiple of 4.
std::int32_t RowPadBytes(std::int32_t width, std::int32_t channels);
