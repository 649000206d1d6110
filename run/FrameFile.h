#pragma once

// Making the bytes of one image file from a decoded frame, read in place.

#include "image/BmpFileHeader.h"
#include "image/JpegSourceFromDib.h"
#include "run/FileResult.h"
#include "image/OutputFile.h"
#include "run/FrameFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class FrameFileMaker {
 public:
  FrameFileMaker(FrameFormat format, std::int32_t quality) : format_(format), quality_(quality) {}

  // Makes the file of the Packed DIB `pDib`: nullopt when it is no usable picture (null, fewer
  // than 16 bits per pixel, no image bytes); otherwise written, with pieces() holding the file,
  // or the encoder's failure. May throw std::bad_alloc.
  std::optional<FileResult> make(const void* pDib);
  // The file made by the last make() that gave written; it may point into `pDib`, so it is valid
  // until the next make() and as long as the decoder's block is.
  std::span<const OutputFile::Piece> pieces() const { return {pieces_.data(), count_}; }
  // The sum of the sizes of pieces().
  std::size_t size() const { return size_; }

 private:
  // make() without the size.
  std::optional<FileResult> makePieces(const void* pDib);
  // The compressed file of `dib` into encoded_, or why not.
  FileResult encoded(const DibLayout& dib);

  FrameFormat format_;
  std::int32_t quality_;
  std::vector<std::uint8_t> encoded_;
  std::array<OutputFile::Piece, 3> pieces_{};
  std::size_t count_ = 0;
  std::size_t size_ = 0;
  // The BMP header written in front of a bitmap read in place.
  std::array<std::uint8_t, kBmpFileHeaderBytes> bmpHeader_{};
};
