#pragma once

// The chunks of one stream in file order: what a chunk holds and where it lies, as an index lists
// them or, when the file has none, as a walk over 'movi' finds them.

#include <cstdint>
#include <vector>

#include "source/avi/AviRiffHeaders.h"

// What a chunk of a stream holds: a frame; nothing readable, for a chunk whose header was damaged
// (it still takes a position); or a palette change for the frames after it (no position).
enum class AviChunkKind { frame, lost, paletteChange };

// A chunk of one stream inside 'movi', in file order.
struct AviChunkRef {
  std::int64_t headerOffset;
  std::uint32_t size;
  bool key;
  AviChunkKind kind = AviChunkKind::frame;
};

// Walks 'movi' for the data chunks of stream `streamNumber` ('##dc' / '##db'), zero-size ones
// included, and its palette changes. Keys are unknown (false). Past a damaged chunk header the
// walk resynchronises on the next plausible one; the damaged chunk counts as a lost chunk of the
// stream when the stream header's length says so, and otherwise ends the list, since later
// positions would be unsure.
std::vector<AviChunkRef> scanMoviChunks(const AviFileReader& file, const AviRiffLayout& layout, int streamNumber);
