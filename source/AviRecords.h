/*
 * Defines the plain data that passes between frame sources, decoders and callers: result codes,
 * four-character codes, file and stream records, and the picture header. Nothing here has
 * behaviour beyond building a code at compile time. Field order and widths are the contract, so
 * the assertions stop the build if a record changes size.
 */
#pragma once

// The AVI file library's records, codes and flags, laid out as the platform publishes them: what
// every frame source fills and the library's callers read.

#include <cstdint>

using HRESULT = std::int32_t;
using FOURCC = std::uint32_t;

constexpr HRESULT AVIERR_OK = 0;
// The failure codes have the top bit set, so they are negative as an HRESULT and a test for below
// 0 catches them; the cast keeps the bit pattern.
constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x80044066u);
constexpr HRESULT AVIERR_MEMORY = static_cast<HRESULT>(0x80044067u);
constexpr HRESULT AVIERR_FILEREAD = static_cast<HRESULT>(0x8004406Du);
constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x80044069u);
constexpr HRESULT AVIERR_NODATA = static_cast<HRESULT>(0x80044071u);
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x80044072u);
constexpr HRESULT AVIERR_BADSIZE = static_cast<HRESULT>(0x80044074u);
constexpr HRESULT AVIERR_BADHANDLE = static_cast<HRESULT>(0x80044075u);
constexpr HRESULT AVIERR_USERABORT = static_cast<HRESULT>(0x800440C6u);

constexpr std::uint32_t OF_SHARE_DENY_WRITE = 0x20;
constexpr std::int32_t BI_RGB = 0;

// The first character lands in the lowest byte, so a little-endian 32-bit read of the file's four
// bytes gives the same number: 'vids' is 0x73646976. Going through unsigned char keeps a character
// above 127 from spreading its sign over the other bytes.
constexpr FOURCC makeFourCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
         (static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24);
}
constexpr FOURCC streamtypeVIDEO = makeFourCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = makeFourCC('a', 'u', 'd', 's');

// Right and bottom lie just outside the frame: width is right - left.
struct RECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

struct AVIFILEINFOA {
  std::uint32_t dwMaxBytesPerSec;
  std::uint32_t dwFlags;
  std::uint32_t dwCaps;
  std::uint32_t dwStreams;
  std::uint32_t dwSuggestedBufferSize;
  std::uint32_t dwWidth;
  std::uint32_t dwHeight;
  std::uint32_t dwScale;
  std::uint32_t dwRate;
  std::uint32_t dwLength;
  std::uint32_t dwEditCount;
  char szFileType[64];
};
// Eleven 4-byte fields and 64 characters: 44 + 64.
static_assert(sizeof(AVIFILEINFOA) == 108, "AVIFILEINFOA must keep its published layout");

struct AVISTREAMINFOA {
  FOURCC fccType;
  FOURCC fccHandler;
  std::uint32_t dwFlags;
  std::uint32_t dwCaps;
  std::uint16_t wPriority;
  std::uint16_t wLanguage;
  // dwRate / dwScale is the number of samples per second: 30000 / 1001 is about 29.97 frames.
  std::uint32_t dwScale;
  std::uint32_t dwRate;
  std::uint32_t dwStart;
  std::uint32_t dwLength;
  std::uint32_t dwInitialFrames;
  std::uint32_t dwSuggestedBufferSize;
  std::uint32_t dwQuality;
  std::uint32_t dwSampleSize;
  RECT rcFrame;
  std::uint32_t dwEditCount;
  std::uint32_t dwFormatChangeCount;
  char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA must keep its published layout");

// A wanted format whose biClrImportant (which no 24- or 32-bit DIB uses) holds this asks for HDR
// and BT.2020 pictures in BT.709 SDR colours (source/decode/ToneMapping.h).
constexpr std::int32_t kWantBt709Colours = 0x39303742;  // "B709"

#pragma pack(push, 2)
// Packing to 2 bytes leaves no padding and lowers the alignment to 2. A positive biHeight means
// the rows run bottom-up.
struct BITMAPINFOHEADER {
  std::int32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::int16_t biPlanes;
  std::int16_t biBitCount;
  std::int32_t biCompression;
  std::int32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::int32_t biClrUsed;
  std::int32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must be 40 bytes");

// AVIStreamFindSample's flags.
constexpr std::int32_t FIND_NEXT = 0x0001;
// Flags are single bits to be combined: FIND_KEY | FIND_PREV is 0x14.
constexpr std::int32_t FIND_PREV = 0x0004;
constexpr std::int32_t FIND_KEY = 0x0010;
