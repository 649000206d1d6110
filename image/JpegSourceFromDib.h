#pragma once

#include "image/IJL.h"
#include "image/cDIB.h"

#include <cstdint>
#include <optional>
#include <vector>

// Describes the pixel rows of `dib` for the JPEG encoder. 24-bit rows are read in place
// (BGR, bottom-up, pad bytes skipped through the pitch); 32-bit rows in place as BGRX;
// 16-bit rows are first widened to BGR into `converted`, which must outlive the result.
// Returns nothing when the bitmap's layout is not one of these or its SizeImage is too
// small for the rows it claims.
std::optional<JpegSource> jpegSourceFromDib(const cDIB& dib, std::vector<std::uint8_t>& converted);
