#pragma once

// The RIFF headers of an AVI file, read with every size checked against the file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source/decode/AviFileReader.h"
#include "source/AviRecords.h"

// The 'avih' main header fields the library reports.
struct AviMainHeader {
  std::uint32_t microSecPerFrame = 0;
  std::uint32_t maxBytesPerSec = 0;
  std::uint32_t flags = 0;
  std::uint32_t totalFrames = 0;
  std::uint32_t streams = 0;
  std::uint32_t suggestedBufferSize = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One 'strl' list: the stream header, the video format parts that matter, the name.
struct AviStreamHeader {
  FOURCC type = 0;
  FOURCC handler = 0;
  std::uint32_t flags = 0;
  std::uint16_t priority = 0;
  std::uint16_t language = 0;
  std::uint32_t initialFrames = 0;
  std::uint32_t scale = 0;
  std::uint32_t rate = 0;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint32_t suggestedBufferSize = 0;
  std::uint32_t quality = 0;
  std::uint32_t sampleSize = 0;
  RECT frame{0, 0, 0, 0};
  // From 'strf' when it holds a BITMAPINFOHEADER; 0 otherwise.
  std::int32_t formatWidth = 0;
  std::int32_t formatHeight = 0;
  std::uint16_t formatBitCount = 0;
  std::uint32_t formatCompression = 0;
  // Red, green and blue bit masks of a BI_BITFIELDS format; 0 otherwise.
  std::uint32_t formatMasks[3] = {0, 0, 0};
  // RGBQUAD entries following the BITMAPINFOHEADER of a palettized format.
  std::vector<std::uint8_t> palette;
  std::string name;
  bool hasSuperIndex = false;
};

// Where the parts of the first RIFF 'AVI ' form lie, and its headers.
struct AviRiffLayout {
  AviMainHeader main;
  std::vector<AviStreamHeader> streams;
  std::int64_t moviBegin = 0;  // first byte after the 'movi' list type
  std::int64_t moviEnd = 0;    // end of the list, clipped to the file
  std::int64_t idx1Begin = 0;  // first entry of the legacy index; 0 when there is none
  std::uint32_t idx1Bytes = 0;
};

// Parses the headers. Returns nothing and sets `error` when the file is not a usable AVI.
std::optional<AviRiffLayout> readAviRiffLayout(const AviFileReader& file, HRESULT& error);
