#pragma once

// A check of the headers libavformat's AVI reader is about to parse.

#include "source/decode/AviFileReader.h"

// libavformat reads stream names ('strn'), stream data ('strd'), video formats ('strf') and
// INFO tags into buffers of the size the chunk states, allocated before the read, and trusts
// sizes up to 4 GiB. Following its walk through the headers up to 'movi', returns false when
// such a chunk, or an INFO list, claims more bytes than the file has left; libavformat could
// not have read it whole, so such a file fails either way.
bool demuxerHeadersFitFile(const AviFileReader& file);
