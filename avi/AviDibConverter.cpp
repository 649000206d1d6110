#include "avi/AviDibConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// The header sits just before a 64-byte boundary so the rows start aligned for swscale.
constexpr std::size_t kPixelOffset = 64;
constexpr std::size_t kHeaderOffset = kPixelOffset - sizeof(BITMAPINFOHEADER);
// The block holds one frame; no AVI frame comes near this (it holds 9000 x 9000 at 24 bits).
constexpr std::int64_t kLargestImageBytes = std::int64_t{256} << 20;
// Scaling serves small differences between the header's frame, the coded size and the decoded
// pictures. A side more than 4 times the other (beyond a small slack) is damage: a hostile frame
// rectangle would have a 1 KB file fill hundreds of megabytes, and a picture of the wrong shape
// takes seconds to scale.
constexpr std::int64_t kLargestScale = 4;
constexpr std::int64_t kScaleSlack = 64;

bool withinScale(std::int64_t a, std::int64_t b) {
  return a <= kLargestScale * b + kScaleSlack && b <= kLargestScale * a + kScaleSlack;
}

std::optional<DibFormat> makeFormat(std::int64_t width, std::int64_t height, int bitCount) {
  if (width <= 0 || height == 0 || height == INT32_MIN || width > INT32_MAX || height > INT32_MAX || height < -INT32_MAX) return std::nullopt;
  const std::int64_t rows = height < 0 ? -height : height;
  const std::int64_t rowBytes = ((width * bitCount / 8) + 3) & ~std::int64_t{3};
  // Divided, not multiplied: a row of nearly 2^31 pixels times as many rows overflows 64 bits.
  if (rowBytes > INT32_MAX || rows > INT32_MAX / rowBytes) return std::nullopt;
  const std::int64_t imageBytes = rowBytes * rows;
  if (imageBytes > kLargestImageBytes) return std::nullopt;
  // swscale's own limit on picture sizes.
  if (av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(rows), 0, nullptr) < 0) return std::nullopt;
  return DibFormat{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), static_cast<std::int16_t>(bitCount),
                   static_cast<std::int32_t>(rowBytes), static_cast<std::int32_t>(imageBytes)};
}

}  // namespace

std::optional<DibFormat> chooseDibFormat(const BITMAPINFOHEADER* wanted, int codedWidth, int codedHeight) {
  if (wanted == nullptr) return makeFormat(codedWidth, codedHeight, 24);
  if (wanted->biSize < static_cast<std::int32_t>(sizeof(BITMAPINFOHEADER)) || wanted->biPlanes != 1 ||
      wanted->biCompression != BI_RGB || (wanted->biBitCount != 24 && wanted->biBitCount != 32)) {
    return std::nullopt;
  }
  std::optional<DibFormat> format = makeFormat(wanted->biWidth, wanted->biHeight, wanted->biBitCount);
  if (!format || (wanted->biSizeImage != 0 && wanted->biSizeImage != format->imageBytes)) return std::nullopt;
  if (!withinScale(format->width, codedWidth) || !withinScale(std::abs(std::int64_t{format->height}), codedHeight)) {
    return std::nullopt;
  }
  return format;
}

std::unique_ptr<AviDibConverter> AviDibConverter::create(const DibFormat& format) {
  AvBytesPtr block(static_cast<std::uint8_t*>(av_mallocz(kPixelOffset + static_cast<std::size_t>(format.imageBytes))));
  if (!block) return nullptr;
  return std::unique_ptr<AviDibConverter>(new AviDibConverter(format, std::move(block)));
}

AviDibConverter::AviDibConverter(const DibFormat& format, AvBytesPtr block)
    : format_(format),
      block_(std::move(block)),
      header_(reinterpret_cast<BITMAPINFOHEADER*>(block_.get() + kHeaderOffset)),
      pixels_(block_.get() + kPixelOffset) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = format.width;
  header.biHeight = format.height;
  header.biPlanes = 1;
  header.biBitCount = format.bitCount;
  header.biCompression = BI_RGB;
  header.biSizeImage = format.imageBytes;
  std::memcpy(header_, &header, sizeof header);
}

bool AviDibConverter::convert(const AVFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  const bool bottomUp = format_.height > 0;
  const int rows = bottomUp ? format_.height : -format_.height;
  if (!withinScale(frame.width, format_.width) || !withinScale(frame.height, rows)) return false;
  const AVPixelFormat target = format_.bitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                     format_.width, rows, target, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler_) return false;
  // A DIB stored bottom-up is written from its last row upwards.
  std::uint8_t* firstRow = bottomUp ? pixels_ + static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(format_.rowBytes) : pixels_;
  uint8_t* destination[4] = {firstRow, nullptr, nullptr, nullptr};
  const int destinationStride[4] = {bottomUp ? -format_.rowBytes : format_.rowBytes, 0, 0, 0};
  return sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, destination, destinationStride) == rows;
}
