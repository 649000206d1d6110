#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The BMP file header as the program holds it; in a file it is 14 packed little-endian bytes.
struct BMPFileHeader {
  std::int16_t FileType = 0;
  std::int32_t SizeFileHeader = 0;
  std::int16_t Reserved1 = 0;
  std::int16_t Reserved2 = 0;
  std::int32_t BitOffset = 0;
};

// Bytes a BMP file header occupies in a file.
inline constexpr std::size_t kBmpFileHeaderBytes = 14;
// "BM" read as a little-endian 16-bit value.
inline constexpr std::int16_t kBmpFileType = 0x4D42;

// The 14 bytes that stand for `header` at the start of a BMP file.
std::array<std::uint8_t, kBmpFileHeaderBytes> serializeBmpFileHeader(const BMPFileHeader& header);

// The header that the 14 bytes at the start of a BMP file describe.
BMPFileHeader parseBmpFileHeader(const std::array<std::uint8_t, kBmpFileHeaderBytes>& bytes);
