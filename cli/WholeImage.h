#pragma once

// "--continuar": whether an image a run would write is already whole in the destination.

#include "run/FrameFormat.h"

#include <QString>

#include <cstdint>

// True when `path` is a file of `format` that was written to its end: a BMP of `bmpBytes` bytes
// beginning "BM", a JPEG from its start marker to its end marker (EOI), a PNG from its signature
// to its IEND chunk. False for anything else, a folder or a file cut short.
bool imageIsWhole(const QString& path, FrameFormat format, std::int64_t bmpBytes);
