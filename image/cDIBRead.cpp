#include "image/cDIB.h"

#include "image/InputFile.h"
#include "platform/MessageBox.h"

#include <QString>

#include <array>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace {

const QString kTitle = QStringLiteral("Cinestrip");

void showNamed(const char* text, const std::string& fileName, platform::MessageIcon icon) {
  platform::MsgBox(QString::fromUtf8(text) + platform::kMessageLineBreak + QString::fromStdString(fileName), kTitle,
                   icon);
}

// True when the header's sizes describe pixel rows and bitmap information that the file holds.
bool sizesHoldTogether(const BMPFileHeader& fileHeader, const BITMAPINFOHEADER& infoHeader, std::int64_t fileSize) {
  constexpr std::int64_t kSmallestBitOffset = kBmpFileHeaderBytes + sizeof(BITMAPINFOHEADER);
  if (infoHeader.biSizeImage < 1 || fileHeader.BitOffset < kSmallestBitOffset) {
    return false;
  }
  // 64-bit sums cannot overflow; the end of the pixels must also fit the 32-bit size field.
  const std::int64_t pixelEnd = std::int64_t{fileHeader.BitOffset} + infoHeader.biSizeImage;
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
  usable = usable && fileHeader.FileType == kBmpFileType &&
           file.readAt(kBmpFileHeaderBytes, &infoHeader, sizeof infoHeader) &&
           sizesHoldTogether(fileHeader, infoHeader, file.size());

  // Allocated only after the sizes were checked against the file's real length.
  std::vector<std::uint8_t> bits;
  std::vector<std::uint8_t> bitmapInfo;
  if (usable) {
    bits.resize(static_cast<std::size_t>(infoHeader.biSizeImage));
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
