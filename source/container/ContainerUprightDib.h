#pragma once

// A Packed DIB block for upright frames: the picture converted as coded is turned into it as the
// display matrix says (ContainerUpright), whole pixels moved, so that each pixel is the one
// FFmpeg's command line shows there after its transposes and flips.

#include <cstdint>
#include <memory>
#include <optional>

#include "source/decode/AviDibConverter.h"
#include "source/container/ContainerSource.h"

class ContainerUprightDib {
 public:
  // The format the picture is converted to before turning, for an upright `format`.
  static DibFormat codedFormat(const DibFormat& format, const ContainerUpright& upright);
  // A block for `format` (upright); null when memory is short.
  static std::unique_ptr<ContainerUprightDib> create(const DibFormat& format, const ContainerUpright& upright);

  // Turns the Packed DIB `coded` (of codedFormat()) into the block.
  void turn(const void* coded);
  // The Packed DIB: the 40-byte header followed by the rows.
  void* packedDib() const { return header_; }

 private:
  ContainerUprightDib(const DibFormat& format, const ContainerUpright& upright, PackedDibBlock dib);
  DibFormat format_;
  ContainerUpright upright_;
  AvBytesPtr block_;
  BITMAPINFOHEADER* header_;
  std::uint8_t* pixels_;
};
