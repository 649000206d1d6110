#pragma once

// Checks of the Packed DIBs the library hands out.

#include "avi/mAVIDecs.h"

#include <cstdint>
#include <string>

namespace testsupport {

// Empty when the header of the Packed DIB at `dib` is what `wanted` asks for
// (size, planes, bits, BI_RGB, bottom-up height, biSizeImage); otherwise what differs.
std::string headerMismatch(const void* dib, const BITMAPINFOHEADER& wanted);

// The pixel rows that follow the 40-byte header.
inline const std::uint8_t* dibPixels(const void* dib) {
  return static_cast<const std::uint8_t*>(dib) + sizeof(BITMAPINFOHEADER);
}

}  // namespace testsupport
