#pragma once

#include "image/IJL.h"
#include "image/cDIB.h"

#include <cstdint>
#include <optional>
#include <vector>

// What the encoder reads of a bitmap, held by a cDIB or lying in a Packed DIB.
struct DibLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitCount = 0;
  std::int32_t compression = 0;
  std::int32_t sizeImage = 0;
  const std::uint8_t* bitmapInfo = nullptr;
  std::int32_t bitmapInfoSize = 0;
  const std::uint8_t* bits = nullptr;
};
DibLayout dibLayoutOf(const cDIB& dib);
// The layout of the Packed DIB at `pDIB`, read in place; nothing where
// cDIB::CreateFromPackedDIBPointer would refuse it.
std::optional<DibLayout> packedDibLayout(const void* pDIB);

// Describes the pixel rows of `dib` for the JPEG encoder. 24-bit rows are read in place
// (BGR, bottom-up, pad bytes skipped through the pitch); 32-bit rows in place as BGRX;
// 16-bit rows are first widened to BGR into `converted`, which must outlive the result.
// Returns nothing when the bitmap's layout is not one of these or its SizeImage is too
// small for the rows it claims.
std::optional<JpegSource> jpegSourceFromDib(const DibLayout& dib, std::vector<std::uint8_t>& converted);
