#include "run/FrameFile.h"

#include "image/JpegSourceFromDib.h"
#include "image/PNG.h"
#include "image/cDIB.h"

#include <numeric>

std::optional<JpegSaveResult> FrameFileMaker::make(const void* pDib) {
  count_ = 0;
  switch (format_) {
    case FrameFormat::bmp: {
      const std::optional<BmpFileBytes> bmp = cDIB::PackedDIBFileBytes(pDib);
      if (!bmp) return std::nullopt;
      bmpHeader_ = bmp->fileHeader;
      pieces_ = {OutputFile::Piece{bmpHeader_.data(), bmpHeader_.size()},
                 OutputFile::Piece{bmp->bitmapInfo, bmp->bitmapInfoSize}, OutputFile::Piece{bmp->bits, bmp->bitsSize}};
      count_ = 3;
      return JpegSaveResult::Saved;
    }
    case FrameFormat::jpeg:
    case FrameFormat::png: {
      const std::optional<DibLayout> dib = packedDibLayout(pDib);
      if (!dib) return std::nullopt;
      const JpegSaveResult result = format_ == FrameFormat::jpeg ? encodeJpegFile(*dib, quality_, encoded_)
                                    : encodePngFile(*dib, encoded_) ? JpegSaveResult::Saved
                                                                    : JpegSaveResult::LibraryFailed;
      if (result != JpegSaveResult::Saved) return result;
      pieces_[0] = OutputFile::Piece{encoded_.data(), encoded_.size()};
      count_ = 1;
      return result;
    }
  }
  return std::nullopt;
}

std::size_t FrameFileMaker::size() const {
  const std::span<const OutputFile::Piece> all = pieces();
  return std::accumulate(all.begin(), all.end(), std::size_t{0},
                         [](std::size_t sum, const OutputFile::Piece& piece) { return sum + piece.size; });
}
