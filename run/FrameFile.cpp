/*
 * Turns one packed DIB into the bytes of an image file, held as a list of pieces in file order. A
 * bitmap is described as three pieces without being joined into one block, while the other formats
 * are compressed into a buffer kept in the object and give a single piece. Each call replaces the
 * pieces of the call before.
 */
#include "run/FrameFile.h"

#include "image/JPEG.h"
#include "image/JpegSourceFromDib.h"
#include "image/PNG.h"
#include "image/WebP.h"
#include "image/cDIB.h"

namespace {

FileResult fileResultOf(JpegSaveResult result) {
  switch (result) {
    case JpegSaveResult::Saved:
      return FileResult::written;
    case JpegSaveResult::LibraryFailed:
      return FileResult::encoderFailed;
    case JpegSaveResult::SaveFailed:
      break;
  }
  return FileResult::notWritten;
}

}  // namespace

FileResult FrameFileMaker::encoded(const DibLayout& dib) {
  switch (format_) {
    case FrameFormat::jpeg:
      return fileResultOf(encodeJpegFile(dib, quality_, encoded_));
    case FrameFormat::png:
      return encodePngFile(dib, encoded_) ? FileResult::written : FileResult::encoderFailed;
    case FrameFormat::webp:
      return encodeWebpFile(dib, quality_, encoded_) ? FileResult::written : FileResult::encoderFailed;
    case FrameFormat::bmp:
      break;
  }
  return FileResult::encoderFailed;
}

std::optional<FileResult> FrameFileMaker::make(const void* pDib) {
  // Cleared first, so that after an unusable picture or a failed encoder pieces() is empty and
  // size() is 0 rather than those of the previous file.
  count_ = 0;
  size_ = 0;
  const std::optional<FileResult> made = makePieces(pDib);
  if (made == FileResult::written) {
    for (const OutputFile::Piece& piece : pieces()) size_ += piece.size;
  }
  return made;
}

std::optional<FileResult> FrameFileMaker::makePieces(const void* pDib) {
  switch (format_) {
    case FrameFormat::bmp: {
      const std::optional<BmpFileBytes> bmp = cDIB::PackedDIBFileBytes(pDib);
      if (!bmp) return std::nullopt;
      // Copied into the object because the first piece points at it, and `bmp` is gone when this
      // call returns.
      bmpHeader_ = bmp->fileHeader;
      pieces_ = {OutputFile::Piece{bmpHeader_.data(), bmpHeader_.size()},
                 OutputFile::Piece{bmp->bitmapInfo, bmp->bitmapInfoSize}, OutputFile::Piece{bmp->bits, bmp->bitsSize}};
      count_ = 3;
      return FileResult::written;
    }
    case FrameFormat::jpeg:
    case FrameFormat::png:
    case FrameFormat::webp: {
      const std::optional<DibLayout> dib = packedDibLayout(pDib);
      if (!dib) return std::nullopt;
      const FileResult result = encoded(*dib);
      if (result != FileResult::written) return result;
      // Taken only after encoding, since filling the vector may move its storage.
      pieces_[0] = OutputFile::Piece{encoded_.data(), encoded_.size()};
      count_ = 1;
      return result;
    }
  }
  return std::nullopt;
}
