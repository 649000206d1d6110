#pragma once

// A smallest useful AVI file, laid out byte by byte: uncompressed 24-bit frames, one stream.

#include <QString>

// Writes an AVI of `frames` black frames of 2 by 2 pixels to `path`. Returns false when the
// file cannot be written.
bool writeTinyAvi(const QString& path, int frames);
