/*
 * Turns a converted picture upright by copying it pixel by pixel into a block it owns. The picture
 * must first be converted to codedFormat(), whose sides are exchanged for quarter turns; turn()
 * then finds, for each output pixel, the coded one it shows. The block is allocated once and
 * overwritten by each turn(), so a frame must be used before the next.
 */
#include "source/container/ContainerUprightDib.h"

#include <cstdlib>
#include <cstring>

namespace {

// Row `row` counted from the top of a DIB of `format` whose rows start at `pixels`.
const std::uint8_t* rowFromTop(const std::uint8_t* pixels, const DibFormat& format, int row) {
  const int rows = std::abs(format.height);
  // A positive height means bottom-up storage: of 1080 rows, the top one is stored as row 1079.
  const int stored = format.height > 0 ? rows - 1 - row : row;
  return pixels + static_cast<std::ptrdiff_t>(stored) * format.rowBytes;
}

}  // namespace

DibFormat ContainerUprightDib::codedFormat(const DibFormat& format, const ContainerUpright& upright) {
  if (!upright.swap) return format;
  DibFormat coded = format;
  coded.width = std::abs(format.height);
  coded.height = format.height > 0 ? format.width : -format.width;
  // The row size follows the new width, padded to 4 bytes: 101 x 50 upright at 24 bits is coded as
  // 50 x 101, with rows of 150 bytes padded to 152.
  coded.rowBytes = ((coded.width * coded.bitCount / 8) + 3) & ~3;
  coded.imageBytes = coded.rowBytes * std::abs(coded.height);
  return coded;
}

std::unique_ptr<ContainerUprightDib> ContainerUprightDib::create(const DibFormat& format,
                                                                 const ContainerUpright& upright) {
  std::optional<PackedDibBlock> dib = allocatePackedDib(format);
  if (!dib) return nullptr;
  return std::unique_ptr<ContainerUprightDib>(new ContainerUprightDib(format, upright, std::move(*dib)));
}

ContainerUprightDib::ContainerUprightDib(const DibFormat& format, const ContainerUpright& upright, PackedDibBlock dib)
    : format_(format),
      upright_(upright),
      block_(std::move(dib.block)),
      header_(dib.header),
      pixels_(dib.pixels) {}

void ContainerUprightDib::turn(const void* coded) {
  const DibFormat source = codedFormat(format_, upright_);
  const auto* sourcePixels = static_cast<const std::uint8_t*>(coded) + sizeof(BITMAPINFOHEADER);
  const int bytes = format_.bitCount / 8;
  const int rows = std::abs(format_.height);
  const int sourceRows = std::abs(source.height);
  for (int r = 0; r < rows; ++r) {
    auto* out = const_cast<std::uint8_t*>(rowFromTop(pixels_, format_, r));
    for (int c = 0; c < format_.width; ++c) {
      // Coded 3 x 2 with swap and flipRows gives 2 x 3: output (0, 0) starts as a = 0, b = 0, and
      // the flip makes a = 1, the coded bottom-left pixel.
      int a = upright_.swap ? c : r;
      int b = upright_.swap ? r : c;
      if (upright_.flipRows) a = sourceRows - 1 - a;
      if (upright_.flipColumns) b = source.width - 1 - b;
      std::memcpy(out + static_cast<std::ptrdiff_t>(c) * bytes,
                  rowFromTop(sourcePixels, source, a) + static_cast<std::ptrdiff_t>(b) * bytes,
                  static_cast<std::size_t>(bytes));
    }
  }
}
