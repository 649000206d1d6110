#pragma once

#include "image/BmpFileHeader.h"
#include "avi/mAVIDecs.h"

#include <array>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A BMP file in memory as WriteToFile writes it: the file header, then the bitmap information
// and the pixel rows, both read in place from the cDIB until its next load.
struct BmpFileBytes {
  std::array<std::uint8_t, kBmpFileHeaderBytes> fileHeader;
  const std::uint8_t* bitmapInfo;
  std::size_t bitmapInfoSize;
  const std::uint8_t* bits;
  std::size_t bitsSize;
};

// Bytes per pixel of `bitCount` bits: rounded to nearest, ties to even (12 gives 2, 20 gives 2).
std::int32_t ChannelsOf(std::int32_t bitCount);

// One device-independent bitmap in memory: loads from a Packed DIB or a BMP file and
// writes itself as a BMP file. A new object holds no image and every value is 0.
class cDIB {
 public:
  // Loads the BMP file `fileName` (UTF-8 path), showing a message titled "Cinestrip" on
  // failure. Returns false, with the object unchanged, when the file is missing, cannot be
  // opened, is locked, or is not a "BM" file whose sizes hold together. A SizeImage of 0 in a file
  // of uncompressed rows stands for the size of its rows.
  bool CreateFromFile(const std::string& fileName);
  // Copies the Packed DIB at `pDIB` (40 header bytes, then SizeImage pixel bytes). Returns
  // false, with the object unchanged and no message, for null, BitCount below 16, SizeImage below 1,
  // or a SizeImage too large for the 32-bit file size of the BMP file it would make.
  bool CreateFromPackedDIBPointer(const void* pDIB);
  // The bytes WriteToFile would write after CreateFromPackedDIBPointer(pDIB), pointing into the
  // Packed DIB itself; nothing where that load would fail.
  static std::optional<BmpFileBytes> PackedDIBFileBytes(const void* pDIB);
  // Writes the image as a BMP file (14-byte header, bitmap information, pixel rows), cutting
  // an existing file to length. Returns false, leaving no file, when the object is empty or
  // the file cannot be created, written or closed; the system's error number of that failure
  // goes to `writeError` when one is given (0 when the object was empty).
  bool WriteToFile(const std::string& fileName, int* writeError = nullptr) const;
  // The bytes WriteToFile writes; both blocks are empty while the object is.
  BmpFileBytes FileBytes() const;

  // Bits per pixel, widened.
  std::int32_t BitCount() const { return InfoHeader.biBitCount; }
  // Rows; positive for bottom-up rows.
  std::int32_t Height() const { return InfoHeader.biHeight; }
  // Pixels per row.
  std::int32_t width() const { return InfoHeader.biWidth; }
  // Compression code of the info header (0 is uncompressed).
  std::int32_t Compression() const { return InfoHeader.biCompression; }
  // biSize of the info header.
  std::int32_t SizeInfoHeader() const { return InfoHeader.biSize; }
  // Bytes of pixel rows.
  std::int32_t SizeImage() const { return InfoHeader.biSizeImage; }
  // Colour planes, widened.
  std::int32_t Planes() const { return InfoHeader.biPlanes; }
  // Bytes per pixel: BitCount / 8 rounded to nearest, ties to even (12 gives 2, 20 gives 2).
  std::int32_t Channels() const;
  // Colour-table entries the image needs.
  std::int32_t ClrImportant() const { return InfoHeader.biClrImportant; }
  // Colour-table entries present.
  std::int32_t ClrUsed() const { return InfoHeader.biClrUsed; }
  // Horizontal resolution in pixels per metre.
  std::int32_t XPPM() const { return InfoHeader.biXPelsPerMeter; }
  // Vertical resolution in pixels per metre.
  std::int32_t YPPM() const { return InfoHeader.biYPelsPerMeter; }
  // 0x4D42 ("BM") once an image is held, widened.
  std::int32_t FileType() const { return FileHeader.FileType; }
  // Total size of the BMP file in bytes.
  std::int32_t SizeFileHeader() const { return FileHeader.SizeFileHeader; }
  // Offset of the pixel rows in the BMP file.
  std::int32_t BitOffset() const { return FileHeader.BitOffset; }
  // First pixel byte; null while empty. Valid until the next successful load.
  const std::uint8_t* PointerToBits() const { return Bits.empty() ? nullptr : Bits.data(); }
  // First byte of the bitmap information; null while empty. Valid until the next successful load.
  const std::uint8_t* PointerToBitmapInfo() const { return BitmapInfo.empty() ? nullptr : BitmapInfo.data(); }
  // Bytes of bitmap information (info header and colour table); 0 while empty.
  std::int32_t SizeBitmapInfo() const { return static_cast<std::int32_t>(BitmapInfo.size()); }

 private:
  // True when the length of the file at `path` can be queried; shows nothing.
  static bool FileExists(const std::string& path);

  std::vector<std::uint8_t> Bits;
  std::vector<std::uint8_t> BitmapInfo;
  BITMAPINFOHEADER InfoHeader{};
  BMPFileHeader FileHeader;
};
