#pragma once

// PNG files through libspng: lossless, 8-bit RGB, of the same pixels a BMP of the bitmap holds.

#include "image/JpegSourceFromDib.h"

#include <cstdint>
#include <vector>

// The whole PNG file of the bitmap `dib` (24-bit BGR, 32-bit BGRX or 16-bit 555/565 rows, as
// jpegSourceFromDib reads them), encoded into `file`. False when the layout is not one of these
// or the encoder fails; `file` is changed only when true.
bool encodePngFile(const DibLayout& dib, std::vector<std::uint8_t>& file);
