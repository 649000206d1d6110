#include "image/cDIB.h"

#include "image/OutputFile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The info header is copied to and from files as it lies in memory.
static_assert(std::endian::native == std::endian::little, "BMP headers are little-endian");

constexpr std::int32_t kPackedBitOffset = static_cast<std::int32_t>(kBmpFileHeaderBytes + sizeof(BITMAPINFOHEADER));
constexpr std::int32_t kLargestSizeImage = std::numeric_limits<std::int32_t>::max() - kPackedBitOffset;

}  // namespace

std::int32_t cDIB::Channels() const {
  // Single precision and round-half-even, so that 12 and 20 bits both give 2.
  return static_cast<std::int32_t>(std::nearbyint(static_cast<float>(BitCount()) / 8.0f));
}

bool cDIB::CreateFromPackedDIBPointer(const void* pDIB) {
  if (pDIB == nullptr) {
    return false;
  }
  BITMAPINFOHEADER header;
  std::memcpy(&header, pDIB, sizeof header);
  if (header.biBitCount < 16 || header.biSizeImage < 1) {
    return false;
  }
  // A BMP file's 32-bit size field could not describe the file of a larger image.
  if (header.biSizeImage > kLargestSizeImage) {
    return false;
  }
  const auto* headerBytes = static_cast<const std::uint8_t*>(pDIB);
  const std::uint8_t* pixelBytes = headerBytes + sizeof header;
  // Built from the source ranges, so the pixels are copied once and never zero-filled first.
  Bits = std::vector<std::uint8_t>(pixelBytes, pixelBytes + header.biSizeImage);
  BitmapInfo = std::vector<std::uint8_t>(headerBytes, headerBytes + sizeof header);
  InfoHeader = header;
  FileHeader = BMPFileHeader{};
  FileHeader.FileType = kBmpFileType;
  FileHeader.SizeFileHeader = header.biSizeImage + kPackedBitOffset;
  FileHeader.BitOffset = kPackedBitOffset;
  return true;
}

bool cDIB::WriteToFile(const std::string& fileName) const {
  if (Bits.empty() || BitmapInfo.empty()) {
    return false;
  }
  OutputFile file(fileName);
  const auto headerBytes = serializeBmpFileHeader(FileHeader);
  return file.write(headerBytes.data(), headerBytes.size()) && file.write(BitmapInfo.data(), BitmapInfo.size()) &&
         file.write(Bits.data(), Bits.size()) && file.commit();
}
