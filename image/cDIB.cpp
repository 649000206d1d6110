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

// The info header of a Packed DIB that loads; nothing for null, BitCount below 16, SizeImage below
// 1, or a SizeImage too large for the 32-bit file size of its BMP file.
std::optional<BITMAPINFOHEADER> loadableHeader(const void* pDIB) {
  if (pDIB == nullptr) return std::nullopt;
  BITMAPINFOHEADER header;
  std::memcpy(&header, pDIB, sizeof header);
  if (header.biBitCount < 16 || header.biSizeImage < 1 || header.biSizeImage > kLargestSizeImage) return std::nullopt;
  return header;
}

BMPFileHeader packedFileHeader(const BITMAPINFOHEADER& header) {
  BMPFileHeader fileHeader{};
  fileHeader.FileType = kBmpFileType;
  fileHeader.SizeFileHeader = header.biSizeImage + kPackedBitOffset;
  fileHeader.BitOffset = kPackedBitOffset;
  return fileHeader;
}

}  // namespace

std::int32_t ChannelsOf(std::int32_t bitCount) {
  // Single precision and round-half-even, so that 12 and 20 bits both give 2.
  return static_cast<std::int32_t>(std::nearbyint(static_cast<float>(bitCount) / 8.0f));
}

std::int32_t cDIB::Channels() const { return ChannelsOf(BitCount()); }

bool cDIB::CreateFromPackedDIBPointer(const void* pDIB) {
  const std::optional<BITMAPINFOHEADER> loadable = loadableHeader(pDIB);
  if (!loadable) return false;
  const BITMAPINFOHEADER& header = *loadable;
  const auto* headerBytes = static_cast<const std::uint8_t*>(pDIB);
  const std::uint8_t* pixelBytes = headerBytes + sizeof header;
  // Copied once, never zero-filled first, into the buffers the last frame left while they are
  // large enough: a run of equal frames allocates nothing after its first.
  Bits.assign(pixelBytes, pixelBytes + header.biSizeImage);
  BitmapInfo.assign(headerBytes, headerBytes + sizeof header);
  InfoHeader = header;
  FileHeader = packedFileHeader(header);
  return true;
}

std::optional<BmpFileBytes> cDIB::PackedDIBFileBytes(const void* pDIB) {
  const std::optional<BITMAPINFOHEADER> header = loadableHeader(pDIB);
  if (!header) return std::nullopt;
  const auto* headerBytes = static_cast<const std::uint8_t*>(pDIB);
  return BmpFileBytes{serializeBmpFileHeader(packedFileHeader(*header)), headerBytes, sizeof *header,
                      headerBytes + sizeof *header, static_cast<std::size_t>(header->biSizeImage)};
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
