#include "image/JpegSourceFromDib.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int32_t kBitFields = 3;  // BI_BITFIELDS: colour masks follow the info header

struct ColourMasks {
  std::uint32_t red;
  std::uint32_t green;
  std::uint32_t blue;
};

constexpr ColourMasks kMasks555{0x7C00, 0x03E0, 0x001F};
constexpr ColourMasks kMasks565{0xF800, 0x07E0, 0x001F};
constexpr ColourMasks kMasksBGRX{0x00FF0000, 0x0000FF00, 0x000000FF};

bool operator==(const ColourMasks& a, const ColourMasks& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The colour masks of the pixels: the default for uncompressed rows, or the three masks
// behind the info header for BI_BITFIELDS; nothing for any other compression.
std::optional<ColourMasks> colourMasks(const DibLayout& dib, ColourMasks uncompressedDefault) {
  if (dib.compression == BI_RGB) {
    return uncompressedDefault;
  }
  constexpr std::int32_t kMasksEnd = sizeof(BITMAPINFOHEADER) + 3 * sizeof(std::uint32_t);
  if (dib.compression != kBitFields || dib.bitmapInfoSize < kMasksEnd) {
    return std::nullopt;
  }
  ColourMasks masks{};
  std::memcpy(&masks, dib.bitmapInfo + sizeof(BITMAPINFOHEADER), sizeof masks);
  return masks;
}

// Widens a 5- or 6-bit channel to 8 bits so that full intensity stays full.
std::uint8_t widen(std::uint32_t value, int bits) {
  return static_cast<std::uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

void convert16BitRows(const DibLayout& dib, std::int32_t rows, std::int32_t sourcePitch, bool is565,
                      std::vector<std::uint8_t>& converted) {
  const std::int32_t width = dib.width;
  converted.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(rows));
  std::uint8_t* out = converted.data();
  for (std::int32_t row = 0; row < rows; ++row) {
    const std::uint8_t* in = dib.bits + static_cast<std::size_t>(row) * sourcePitch;
    for (std::int32_t x = 0; x < width; ++x, in += 2, out += 3) {
      const std::uint32_t pixel = in[0] | (static_cast<std::uint32_t>(in[1]) << 8);
      out[0] = widen(pixel & 0x1F, 5);
      out[1] = is565 ? widen((pixel >> 5) & 0x3F, 6) : widen((pixel >> 5) & 0x1F, 5);
      out[2] = is565 ? widen((pixel >> 11) & 0x1F, 5) : widen((pixel >> 10) & 0x1F, 5);
    }
  }
}

}  // namespace

DibLayout dibLayoutOf(const cDIB& dib) {
  return DibLayout{dib.width(), dib.Height(), dib.BitCount(), dib.Compression(), dib.SizeImage(),
                   dib.PointerToBitmapInfo(), dib.SizeBitmapInfo(), dib.PointerToBits()};
}

std::optional<DibLayout> packedDibLayout(const void* pDIB) {
  const std::optional<BmpFileBytes> bytes = cDIB::PackedDIBFileBytes(pDIB);
  if (!bytes) return std::nullopt;
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes->bitmapInfo, sizeof header);
  return DibLayout{header.biWidth, header.biHeight, header.biBitCount, header.biCompression, header.biSizeImage,
                   bytes->bitmapInfo, static_cast<std::int32_t>(bytes->bitmapInfoSize), bytes->bits};
}

std::optional<JpegSource> jpegSourceFromDib(const DibLayout& dib, std::vector<std::uint8_t>& converted) {
  const std::int64_t rows = std::llabs(std::int64_t{dib.height});
  if (dib.width < 1 || rows < 1 || dib.bits == nullptr) {
    return std::nullopt;
  }
  const std::int32_t channels = ChannelsOf(dib.bitCount);
  if (channels < 1) {
    return std::nullopt;
  }
  const std::int64_t pitch = std::int64_t{dib.width} * channels + RowPadBytes(dib.width, channels);
  // Divided, not multiplied: a file's width, height and bit count can make the product overflow.
  if (pitch > dib.sizeImage || rows > dib.sizeImage / pitch) {
    return std::nullopt;
  }

  JpegSource source;
  source.width = dib.width;
  source.height = static_cast<std::int32_t>(rows);
  source.bottomUp = dib.height > 0;  // a negative height marks top-down rows
  source.rows = dib.bits;
  source.pitch = static_cast<std::int32_t>(pitch);

  const auto masks = colourMasks(dib, dib.bitCount == 16 ? kMasks555 : kMasksBGRX);
  if (dib.bitCount == 24 && dib.compression == BI_RGB) {
    source.layout = JpegSourceLayout::BGR;
    return source;
  }
  // A 32-bit DIB stores blue, green, red and an unused or alpha byte. The vendor's four-channel
  // setting would write a YCbCrA (FlashPix) JPEG that common decoders show as CMYK and would
  // read the bytes as RGBA, swapping red and blue; so the fourth byte is skipped and the file
  // is the same 3-component YCbCr JPEG as for 24-bit frames.
  if (dib.bitCount == 32 && masks == kMasksBGRX) {
    source.layout = JpegSourceLayout::BGRX;
    return source;
  }
  // The encoder has no 16-bit input format, so these rows alone are widened into a copy.
  if (dib.bitCount == 16 && (masks == kMasks555 || masks == kMasks565)) {
    convert16BitRows(dib, source.height, source.pitch, masks == kMasks565, converted);
    source.layout = JpegSourceLayout::BGR;
    source.rows = converted.data();
    source.pitch = dib.width * 3;
    return source;
  }
  return std::nullopt;
}
