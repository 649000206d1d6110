#pragma once

// The legacy 'idx1' index, read by us: it lists zero-size chunks too, and the offset base is
// chosen by checking where the first entry really points.

#include <optional>
#include <vector>

#include "source/avi/AviMoviScan.h"

// The chunks of stream `streamNumber` listed in 'idx1', zero-size ones included, with their key
// flags. Nothing if there is no 'idx1', it lists no chunk of the stream, or its offsets lead
// neither from 'movi' nor from the file start to the chunk they name.
std::optional<std::vector<AviChunkRef>> readLegacyIndex(const AviFileReader& file, const AviRiffLayout& layout,
                                                        int streamNumber);
