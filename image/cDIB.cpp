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
  // Copied once, never zero-filled first, into the buffers the last frame left while they are
  // large enough: a run of equal frames allocates nothing after its first.
  Bits.assign(pixelBytes, pixelBytes + header.biSizeImage);
  BitmapInfo.assign(headerBytes, headerBytes + sizeof header);
  InfoHeader = header;
  FileHeader = BMPFileHeader{};
  FileHeader.FileType = kBmpFileType;
  FileHeader.SizeFileHeader = header.biSizeImage + kPackedBitOffset;
  FileHeader.BitOffset = kPackedBitOffset;
  return true;
}

bool cDIB::WriteToFile(const std::string& fileName, int* writeError) const {
  if (writeError != nullptr) *writeError = 0;
  if (Bits.empty() || BitmapInfo.empty()) {
    return false;
  }
  OutputFile file(fileName);
  const BmpFileBytes bytes = FileBytes();
  const bool written = file.write({{bytes.fileHeader.data(), bytes.fileHeader.size()},
                                   {bytes.bitmapInfo, bytes.bitmapInfoSize},
                                   {bytes.bits, bytes.bitsSize}}) &&
                       file.commit();
  if (writeError != nullptr) *writeError = file.error();
  return written;
}

BmpFileBytes cDIB::FileBytes() const {
  return {serializeBmpFileHeader(FileHeader), BitmapInfo.data(), BitmapInfo.size(), Bits.data(), Bits.size()};
}
