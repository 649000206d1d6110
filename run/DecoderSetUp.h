#pragma once

// Setting up the decoder of a run, the same for the window, a run of stills and a contact sheet:
// the file's and the stream's facts, the format wanted of the decoder, the decoder itself. Each
// caller says in its own words what failed.

#include "avi/AviHandleOwners.h"
#include "avi/mAVIDecs.h"
#include "run/StillShape.h"

#include <span>

// A stream's decoder and what it was opened from.
struct RunDecoder {
  HRESULT result = 0;  // the answer of the facts' reading that failed, or 0
  AVIFILEINFOA fileInfo{};
  AVISTREAMINFOA streamInfo{};
  BITMAPINFOHEADER wanted{};  // the format the decoder delivers
  GetFramePtr decoder;
};

// How setting a decoder up ended.
enum class DecoderSetUp { opened, noStreamFacts, noCodec };

// Reads the facts of `file` and of its `stream` into `into`; false, `into.result` saying how,
// when either cannot be read.
bool readStreamFacts(PAVIFILE file, PAVISTREAM stream, RunDecoder& into);
// Opens a decoder on `stream` for the first of `formats` one can be opened for, into `into`;
// false, `into.decoder` null, when there is none.
bool openDecoderFor(PAVISTREAM stream, std::span<const BITMAPINFOHEADER> formats, RunDecoder& into);
// Both, for the 24-bit frames of the stream's frame rectangle (WantedFormat.h): a rectangle too
// large for 32-bit sizes has no decoder that could deliver it.
DecoderSetUp setUpDecoder(PAVIFILE file, PAVISTREAM stream, RunDecoder& into);
// The same for stills shaped as `shape` asks, by the stream's pixel shape (wantedStillFormat).
DecoderSetUp setUpDecoder(PAVIFILE file, PAVISTREAM stream, const StillShape& shape, RunDecoder& into);
