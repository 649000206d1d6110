#pragma once

// The AVI library's records and answers for a container source, so that its stream reads as an
// AVI stream does: one video stream, positions from 0, its rate as dwRate / dwScale.

#include <cstdint>

#include "source/container/ContainerSource.h"
#include "source/AviRecords.h"

// The file record: the upright size, the stream's rate and length, the demuxer's name.
AVIFILEINFOA containerFileInfo(const ContainerSource& source);
// The stream record: video, the codec's tag (or the start of its name), the rate as stated or,
// without one, as the positions' times give it, start 0, the upright frame rectangle.
AVISTREAMINFOA containerStreamInfo(const ContainerSource& source);
// AVIStreamFindSample's answer over the positions of the source's key packets.
std::int32_t containerFindSample(const ContainerSource& source, std::int32_t position, std::int32_t flags);
// Microseconds from the first position's time to `position`'s (the length: the end); -1 outside.
std::int64_t containerPositionTime(const ContainerSource& source, std::int32_t position);
