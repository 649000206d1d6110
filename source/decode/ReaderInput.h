#pragma once

// libavformat reading a file through an AviFileReader, so that a file is opened once however many
// demuxers read it: each demuxer keeps its own read position over the shared descriptor.

#include <memory>

#include "source/decode/AviFileReader.h"
#include "source/decode/FfmpegOwners.h"

// Opens a demuxer on `reader`'s file: `format` when given, else the one that probes best (the
// name `name` helps the probe). Null on failure, with libavformat's error in `result`.
FormatContextPtr openReaderInput(std::shared_ptr<const AviFileReader> reader, const char* name,
                                 const AVInputFormat* format, AVIOInterruptCB interrupt, int& result);
// A read context of its own over `reader`'s file, from its start; null when out of memory. Freed
// by closeCustomInput.
AVIOContext* openReaderIo(std::shared_ptr<const AviFileReader> reader);
