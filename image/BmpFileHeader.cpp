/*
 * Converts the BMP file header between the struct and its 14 file bytes, field by field through a
 * pair of byte-order helpers, so neither the struct's padding nor the machine's byte order reaches
 * the file. Both directions must keep the same offsets.
 */
#include "image/BmpFileHeader.h"

#include <type_traits>

namespace {

template <typename T>
void putLittleEndian(std::uint8_t* out, T value) {
  // Unsigned, so that the right shifts bring in zeros for negative values too; 0x4D42 comes out as
  // the bytes 42 4D.
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<std::uint8_t>(bits & 0xFFu);
    bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
  }
}

template <typename T>
T getLittleEndian(const std::uint8_t* in) {
  std::make_unsigned_t<T> bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | in[i]);
  }
  return static_cast<T>(bits);
}

}  // namespace

std::array<std::uint8_t, kBmpFileHeaderBytes> serializeBmpFileHeader(const BMPFileHeader& header) {
  std::array<std::uint8_t, kBmpFileHeaderBytes> bytes{};
  putLittleEndian(bytes.data() + 0, header.FileType);
  // Packed right behind the 2-byte type, whereas alignment normally puts this field at offset 4 in
  // the struct.
  putLittleEndian(bytes.data() + 2, header.SizeFileHeader);
  putLittleEndian(bytes.data() + 6, header.Reserved1);
  putLittleEndian(bytes.data() + 8, header.Reserved2);
  putLittleEndian(bytes.data() + 10, header.BitOffset);
  return bytes;
}

BMPFileHeader parseBmpFileHeader(const std::array<std::uint8_t, kBmpFileHeaderBytes>& bytes) {
  BMPFileHeader header;
  header.FileType = getLittleEndian<std::int16_t>(bytes.data() + 0);
  header.SizeFileHeader = getLittleEndian<std::int32_t>(bytes.data() + 2);
  header.Reserved1 = getLittleEndian<std::int16_t>(bytes.data() + 6);
  header.Reserved2 = getLittleEndian<std::int16_t>(bytes.data() + 8);
  header.BitOffset = getLittleEndian<std::int32_t>(bytes.data() + 10);
  return header;
}
