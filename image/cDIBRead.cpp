#include "image/cDIB.h"

#include "image/InputFile.h"
#include "platform/MessageBox.h"

#include <QString>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

const QString kTitle = QStringLiteral("Cinestrip");

void showNamed(const char* text, const std::string& fileName, platform::MessageIcon icon) {
  platform::MsgBox(QString::fromUtf8(text) + platform::kMessageLineBreak + QString::fromStdString(fileName), kTitle,
                   icon);
}

constexpr std::int32_t kBitFields = 3;

// Bytes of the pixel rows: biSizeImage, or for uncompressed rows whose writer left it 0 (as
// many do), the size the rows take, each padded to 4 bytes. Nothing when neither gives a size.
std::optional<std::int64_t> pixelBytes(const BITMAPINFOHEADER& header) {
  if (header.biSizeImage > 0) return header.biSizeImage;
  if (header.biSizeImage < 0) return std::nullopt;
  if (header.biCompression != BI_RGB && header.biCompression != kBitFields) return std::nullopt;
  if (header.biWidth < 1 || header.biBitCount < 1 || header.biHeight == 0) return std::nullopt;
  const std::int64_t rowBytes = (std::int64_t{header.biWidth} * header.biBitCount + 31) / 32 * 4;
  const std::int64_t rows = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  // Divided, not multiplied: a wide row times many rows leaves 64 bits.
  if (rows > std::numeric_limits<std::int32_t>::max() / rowBytes) return std::nullopt;
  return rowBytes * rows;
}

// True when `size` pixel bytes at the header's offset, and the bitmap information before them,
// lie within the file.
bool sizesHoldTogether(const BMPFileHeader& fileHeader, std::int64_t size, std::int64_t fileSize) {
  constexpr std::int64_t kSmallestBitOffset = kBmpFileHeaderBytes + sizeof(BITMAPINFOHEADER);
  if (size < 1 || fileHeader.BitOffset < kSmallestBitOffset) {
    return false;
  }
  // 64-bit sums cannot overflow; the end of the pixels must also fit the 32-bit size field.
  const std::int64_t pixelEnd = std::int64_t{fileHeader.BitOffset} + size;
  return pixelEnd <= fileSize && pixelEnd <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

bool cDIB::FileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

bool cDIB::CreateFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) {
    showNamed("File does not exist:", fileName, platform::MessageIcon::Error);
    return false;
  }
  InputFile file;
  switch (file.open(fileName)) {
    case InputFile::OpenResult::Opened:
      break;
    case InputFile::OpenResult::Locked:
      showNamed("File is locked - cannot access:", fileName, platform::MessageIcon::Error);
      return false;
    case InputFile::OpenResult::Failed:
      platform::MsgBox(QString::fromLocal8Bit(std::strerror(file.errorNumber())), kTitle,
                       platform::MessageIcon::Information);
      return false;
  }

  std::array<std::uint8_t, kBmpFileHeaderBytes> fileHeaderBytes{};
  BITMAPINFOHEADER infoHeader{};
  bool usable = file.readAt(0, fileHeaderBytes.data(), fileHeaderBytes.size());
  const BMPFileHeader fileHeader = parseBmpFileHeader(fileHeaderBytes);
  usable =
      usable && fileHeader.FileType == kBmpFileType && file.readAt(kBmpFileHeaderBytes, &infoHeader, sizeof infoHeader);
  const std::optional<std::int64_t> size = usable ? pixelBytes(infoHeader) : std::nullopt;
  usable = size && sizesHoldTogether(fileHeader, *size, file.size());

  // Allocated only after the sizes were checked against the file's real length.
  std::vector<std::uint8_t> bits;
  std::vector<std::uint8_t> bitmapInfo;
  if (usable) {
    // SizeImage tells the bytes held; the bitmap information keeps the file's own header.
    infoHeader.biSizeImage = static_cast<std::int32_t>(*size);
    bits.resize(static_cast<std::size_t>(*size));
    bitmapInfo.resize(static_cast<std::size_t>(fileHeader.BitOffset) - kBmpFileHeaderBytes);
    usable = file.readAt(fileHeader.BitOffset, bits.data(), bits.size()) &&
             file.readAt(kBmpFileHeaderBytes, bitmapInfo.data(), bitmapInfo.size());
  }
  file.close();
  if (!usable) {
    showNamed("File is not a supported bitmap format:", fileName, platform::MessageIcon::Information);
    return false;
  }
  Bits = std::move(bits);
  BitmapInfo = std::move(bitmapInfo);
  InfoHeader = infoHeader;
  FileHeader = fileHeader;
  return true;
}
