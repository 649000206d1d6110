#pragma once

// An opened AVI file: its headers, and for each video stream the codec and where each frame lies.
// Immutable once opened, so file, stream and decoder handles share it freely.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "source/decode/AviFileReader.h"
#include "source/avi/AviRiffHeaders.h"
#include "source/decode/FfmpegOwners.h"

// One non-empty frame chunk: the position it shows at, where its chunk header is, its size.
// A `lost` entry holds the position of a chunk whose header was damaged: it gives no frame.
struct AviFrameEntry {
  std::int64_t position;
  std::int64_t headerOffset;
  std::uint32_t size;
  bool key;
  bool lost = false;
};

// A palette change ('##pc' chunk) of a palettized stream: from `position` on, the entries from
// `first` take `colours` (0xAARRGGBB).
struct AviPaletteChange {
  std::int64_t position = 0;
  int first = 0;
  std::vector<std::uint32_t> colours;
};

// A video stream's frames in position order; positions between entries are empty chunks.
struct AviVideoTrack {
  int streamNumber = 0;
  CodecParametersPtr codec;
  std::vector<AviFrameEntry> entries;
  // True when the entries' key flags came from an index in the file; otherwise they are guesses
  // from picture headers, and keyframes are also learned while decoding.
  bool keysFromIndex = false;
  // Positions from here on lie beyond what the file holds.
  std::int64_t deliverableEnd = 0;
  // In position order.
  std::vector<AviPaletteChange> paletteChanges;
};

struct AviSource {
  std::shared_ptr<AviFileReader> reader;
  AviRiffLayout layout;
  // One per stream of `layout.streams`; null for streams that are not decodable video.
  std::vector<std::shared_ptr<const AviVideoTrack>> videoTracks;
};

// Opens and indexes the file. Returns null and sets `error` to an AVIERR_ code on failure, or to
// AVIERR_USERABORT once a given `cancelled` (AviFileReader::open) has answered true.
std::shared_ptr<const AviSource> openAviSource(const char* path, HRESULT& error, std::function<bool()> cancelled = {});
// As openAviSource, over a file already opened as `path`.
std::shared_ptr<const AviSource> openAviSource(std::shared_ptr<AviFileReader> reader, const char* path,
                                               HRESULT& error);
// Whether the file begins as a RIFF AVI file does; false when it cannot be read.
bool startsAsAvi(const AviFileReader& reader);

// The stream's frame rectangle: the header's, or the coded size when the header leaves it empty.
RECT aviFrameRect(const AviStreamHeader& header, const AviVideoTrack* track);
