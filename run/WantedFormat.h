#pragma once

// The picture format a run asks of the decoder. Free of Qt, so the fuzz target checks the very
// function the window and the command line use.

#include "avi/mAVIDecs.h"
#include "run/StillShape.h"

#include <cstdint>
#include <optional>

// The 24-bit bottom-up format for a frame rectangle: width right - left, height bottom - top,
// rows of 3 bytes per pixel padded to 4. Nullopt when the width, the height, the row size or
// the image size would leave 32-bit range (no decoder could deliver such a frame).
std::optional<BITMAPINFOHEADER> wantedFormatFor(const RECT& rcFrame);
// The same format for a `width` × `height` picture.
std::optional<BITMAPINFOHEADER> wantedFormatOfSize(std::int64_t width, std::int64_t height);
// The format of the stills of a stream with frame rectangle `rcFrame` and pixels `pixelNum` /
// `pixelDen` as wide as high, shaped as `shape` asks (StillShape.h), HDR and BT.2020 pictures in
// BT.709 colours unless it keeps the stored colours; nullopt as wantedFormatFor.
std::optional<BITMAPINFOHEADER> wantedStillFormat(const RECT& rcFrame, std::int32_t pixelNum, std::int32_t pixelDen,
                                                  const StillShape& shape);
