#pragma once

// The ids of the chunks and lists an AVI file is made of, and of a stream's own chunks ('00dc',
// '01wb', 'ix00'): each is spelt here once.

#include "source/AviRecords.h"

namespace chunkid {

inline constexpr FOURCC kRiff = makeFourCC('R', 'I', 'F', 'F');
inline constexpr FOURCC kAvi = makeFourCC('A', 'V', 'I', ' ');
inline constexpr FOURCC kList = makeFourCC('L', 'I', 'S', 'T');
inline constexpr FOURCC kJunk = makeFourCC('J', 'U', 'N', 'K');
// List types.
inline constexpr FOURCC kHdrl = makeFourCC('h', 'd', 'r', 'l');
inline constexpr FOURCC kStrl = makeFourCC('s', 't', 'r', 'l');
inline constexpr FOURCC kMovi = makeFourCC('m', 'o', 'v', 'i');
inline constexpr FOURCC kRec = makeFourCC('r', 'e', 'c', ' ');
inline constexpr FOURCC kInfo = makeFourCC('I', 'N', 'F', 'O');
// Header chunks.
inline constexpr FOURCC kAvih = makeFourCC('a', 'v', 'i', 'h');
inline constexpr FOURCC kAmvh = makeFourCC('a', 'm', 'v', 'h');
inline constexpr FOURCC kStrh = makeFourCC('s', 't', 'r', 'h');
inline constexpr FOURCC kStrf = makeFourCC('s', 't', 'r', 'f');
inline constexpr FOURCC kStrd = makeFourCC('s', 't', 'r', 'd');
inline constexpr FOURCC kStrn = makeFourCC('s', 't', 'r', 'n');
inline constexpr FOURCC kIndx = makeFourCC('i', 'n', 'd', 'x');
inline constexpr FOURCC kVprp = makeFourCC('v', 'p', 'r', 'p');
inline constexpr FOURCC kIdit = makeFourCC('I', 'D', 'I', 'T');
inline constexpr FOURCC kDmlh = makeFourCC('d', 'm', 'l', 'h');
inline constexpr FOURCC kIdx1 = makeFourCC('i', 'd', 'x', '1');

}  // namespace chunkid

// The id of a chunk of stream `streamNumber` (0 to 99): its two digits, then `kind` ("dc", "db",
// "wb", "pc", "tx").
constexpr FOURCC streamChunkId(int streamNumber, const char (&kind)[3]) {
  return makeFourCC(static_cast<char>('0' + streamNumber / 10), static_cast<char>('0' + streamNumber % 10), kind[0],
                    kind[1]);
}

// The id of the standard index chunk ('ix##') of stream `streamNumber` (0 to 99).
constexpr FOURCC indexChunkId(int streamNumber) {
  return makeFourCC('i', 'x', static_cast<char>('0' + streamNumber / 10), static_cast<char>('0' + streamNumber % 10));
}

// The stream number spelt by the two digits that begin `id`, or -1 when they are not digits.
constexpr int chunkStreamNumber(FOURCC id) {
  const auto digit = [](FOURCC c) { return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1; };
  const int tens = digit(id & 0xFF);
  const int units = digit((id >> 8) & 0xFF);
  return tens < 0 || units < 0 ? -1 : tens * 10 + units;
}

// True if `id` is a data chunk id ('##dc' / '##db') of stream `streamNumber`.
constexpr bool isDataChunkOf(FOURCC id, int streamNumber) {
  return id == streamChunkId(streamNumber, "dc") || id == streamChunkId(streamNumber, "db");
}

// True if `id` is the palette-change chunk id ('##pc') of stream `streamNumber`.
constexpr bool isPaletteChangeOf(FOURCC id, int streamNumber) { return id == streamChunkId(streamNumber, "pc"); }
