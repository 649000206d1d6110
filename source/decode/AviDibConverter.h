#pragma once

// The decoder's reused output block: a Packed DIB, and the conversion of decoded frames into it.

#include <cstdint>
#include <memory>
#include <optional>

#include "source/decode/FfmpegOwners.h"
#include "source/decode/ToneMapping.h"
#include "source/AviRecords.h"

// The geometry of the delivered DIB. A negative height means rows top-down.
struct DibFormat {
  std::int32_t width;
  std::int32_t height;
  std::int16_t bitCount;
  std::int32_t rowBytes;
  std::int32_t imageBytes;
  bool bt709Colours = false;  // HDR and BT.2020 pictures tone-mapped to BT.709 (kWantBt709Colours)
};

// The format a wanted header asks for: BI_RGB, 24 or 32 bits, biSizeImage 0 or exact, at most
// 256 MiB, each side at most 4 times (plus 64) the coded size's and the coded one at most 16 times
// (plus 64) it. A null header means 24 bits at the coded size. Nothing on refusal.
std::optional<DibFormat> chooseDibFormat(const BITMAPINFOHEADER* wanted, int codedWidth, int codedHeight);

// A zeroed Packed DIB block for `format`, laid out as every decoder delivers one: the header
// written just before the rows, which start on a 64-byte boundary.
struct PackedDibBlock {
  AvBytesPtr block;
  BITMAPINFOHEADER* header = nullptr;
  std::uint8_t* pixels = nullptr;
};
// Nothing when memory is short.
std::optional<PackedDibBlock> allocatePackedDib(const DibFormat& format);

class AviDibConverter {
 public:
  // A converter to `format`; null when memory is short. The block is allocated by the first
  // conversion, so a decoder opened and never asked (a run decoding in lanes of its own) holds
  // no picture's worth of memory.
  static std::unique_ptr<AviDibConverter> create(const DibFormat& format);

  // Converts (and scales, if sizes differ) `frame` into the block with the frame's own colour
  // matrix and range. False on failure, or when a side of the block is more than 4 times (plus 64)
  // the picture's or the picture's more than 16 times (plus 64) the block's.
  bool convert(const AVFrame& frame);
  // The Packed DIB: the 40-byte header followed by the rows; null before the first conversion.
  void* packedDib() const { return header_; }

 private:
  AviDibConverter(const DibFormat& format, FramePtr scratch);
  // Allocates the block, its header written and its rows zeroed; false when memory is short.
  bool allocateBlock();
  // (Re)makes the scaler for the frame's size and format and sets the frame's matrix and range.
  bool prepareScaler(const AVFrame& frame);
  // True when the prepared scaler can write `frame` straight into the block, with the same pixels
  // as through the conversion picture.
  bool writesIntoBlock(const AVFrame& frame) const;
  // `frame`, or its picture in BT.709 colours where the format asks for them; null on failure.
  const AVFrame* inWantedColours(const AVFrame& frame);
  // Converts `frame` straight into the block; only when writesIntoBlock().
  bool convertIntoBlock(const AVFrame& frame);
  DibFormat format_;
  AvBytesPtr block_;
  BITMAPINFOHEADER* header_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  // The converted picture in swscale's own padded layout, top-down, where the block cannot take
  // swscale's rows directly.
  FramePtr scratch_;
  SwsContextPtr scaler_;
  std::unique_ptr<ToneMapping> toneMapping_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
};
