#pragma once

// WebP files through libwebp: lossy, 8-bit RGB, of the pixels a BMP of the bitmap holds.

#include "image/JpegSourceFromDib.h"

#include <cstdint>
#include <vector>

// The whole lossy WebP file of the bitmap `dib` (the layouts jpegSourceFromDib reads) at
// `quality` 1 to 10, the JPEG scale's tenths, encoded into `file`. False when the layout is not
// one of these, the quality is outside 1 to 10 or the encoder fails; `file` is changed only when
// true.
bool encodeWebpFile(const DibLayout& dib, std::int32_t quality, std::vector<std::uint8_t>& file);
