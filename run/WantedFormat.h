#pragma once

// The picture format a run asks of the decoder. Free of Qt, so the fuzz target checks the very
// function the window and the command line use.

#include "avi/mAVIDecs.h"

#include <optional>

// The 24-bit bottom-up format for a frame rectangle: width right - left, height bottom - top,
// rows of 3 bytes per pixel padded to 4. Nullopt when the width, the height, the row size or
// the image size would leave 32-bit range (no decoder could deliver such a frame).
std::optional<BITMAPINFOHEADER> wantedFormatFor(const RECT& rcFrame);
