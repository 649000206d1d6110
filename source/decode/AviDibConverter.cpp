#include "source/decode/AviDibConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The header sits just before a 64-byte boundary so the rows start aligned.
constexpr std::size_t kPixelOffset = 64;
constexpr std::size_t kHeaderOffset = kPixelOffset - sizeof(BITMAPINFOHEADER);
// A block of 64 pixels of 4 bytes: more than any of swscale's SIMD loops writes at once.
constexpr std::size_t kConversionSlack = 256;
// The block holds one frame; no AVI frame comes near this (it holds 9000 x 9000 at 24 bits).
constexpr std::int64_t kLargestImageBytes = std::int64_t{256} << 20;
// Scaling serves small differences between the header's frame, the coded size and the decoded
// pictures, and stills asked for smaller. A block side more than 4 times the picture's, or a
// picture side more than 16 times the block's (beyond a small slack), is damage: a hostile frame
// rectangle would have a 1 KB file fill hundreds of megabytes, and a picture of the wrong shape
// takes seconds to scale.
constexpr std::int64_t kLargestScale = 4;
constexpr std::int64_t kLargestShrink = 16;
constexpr std::int64_t kScaleSlack = 64;

bool withinScale(std::int64_t block, std::int64_t picture) {
  return block <= kLargestScale * picture + kScaleSlack && picture <= kLargestShrink * block + kScaleSlack;
}

std::optional<DibFormat> makeFormat(std::int64_t width, std::int64_t height, int bitCount) {
  if (width <= 0 || height == 0 || height == INT32_MIN || width > INT32_MAX || height > INT32_MAX ||
      height < -INT32_MAX)
    return std::nullopt;
  const std::int64_t rows = height < 0 ? -height : height;
  const std::int64_t rowBytes = ((width * bitCount / 8) + 3) & ~std::int64_t{3};
  // Divided, not multiplied: a row of nearly 2^31 pixels times as many rows overflows 64 bits.
  if (rowBytes > INT32_MAX || rows > INT32_MAX / rowBytes) return std::nullopt;
  const std::int64_t imageBytes = rowBytes * rows;
  if (imageBytes > kLargestImageBytes) return std::nullopt;
  // swscale's own limit on picture sizes.
  if (av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(rows), 0, nullptr) < 0) {
    return std::nullopt;
  }
  return DibFormat{static_cast<std::int32_t>(width),      static_cast<std::int32_t>(height),
                   static_cast<std::int16_t>(bitCount),   static_cast<std::int32_t>(rowBytes),
                   static_cast<std::int32_t>(imageBytes), false};
}

// The J formats are their plain twins read at full range; swscale warns about them by name.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return format;
  }
}

// The matrix FFmpeg's scale filter picks for a frame: its own tag, BT.601 when untagged or unknown.
int matrixOf(AVColorSpace colorspace) {
  if (colorspace < AVCOL_SPC_BT709 || colorspace > AVCOL_SPC_BT2020_CL || colorspace == AVCOL_SPC_YCGCO) {
    return SWS_CS_ITU601;
  }
  return colorspace;
}

bool carriesMatrix(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && !(descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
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
  format->bt709Colours = wanted->biClrImportant == kWantBt709Colours;
  return format;
}

std::unique_ptr<AviDibConverter> AviDibConverter::create(const DibFormat& format) {
  FramePtr scratch(av_frame_alloc());
  if (!scratch) return nullptr;
  scratch->format = format.bitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  scratch->width = format.width;
  scratch->height = format.height > 0 ? format.height : -format.height;
  if (av_frame_get_buffer(scratch.get(), 0) < 0) return nullptr;
  return std::unique_ptr<AviDibConverter>(new AviDibConverter(format, std::move(scratch)));
}

AviDibConverter::AviDibConverter(const DibFormat& format, FramePtr scratch)
    : format_(format), scratch_(std::move(scratch)) {}

std::optional<PackedDibBlock> allocatePackedDib(const DibFormat& format) {
  // Zeroed: the pad bytes at the ends of rows are never converted into. swscale's SIMD writes
  // whole blocks of pixels: past a row's end it lands in the next row, written over after, but past
  // the last row it would land outside the block, hence the slack.
  PackedDibBlock dib;
  dib.block.reset(static_cast<std::uint8_t*>(
      av_mallocz(kPixelOffset + static_cast<std::size_t>(format.imageBytes) + kConversionSlack)));
  if (!dib.block) return std::nullopt;
  dib.header = reinterpret_cast<BITMAPINFOHEADER*>(dib.block.get() + kHeaderOffset);
  dib.pixels = dib.block.get() + kPixelOffset;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = format.width;
  header.biHeight = format.height;
  header.biPlanes = 1;
  header.biBitCount = format.bitCount;
  header.biCompression = BI_RGB;
  header.biSizeImage = format.imageBytes;
  std::memcpy(dib.header, &header, sizeof header);
  return dib;
}

bool AviDibConverter::allocateBlock() {
  std::optional<PackedDibBlock> dib = allocatePackedDib(format_);
  if (!dib) return false;
  block_ = std::move(dib->block);
  header_ = dib->header;
  pixels_ = dib->pixels;
  return true;
}

bool AviDibConverter::prepareScaler(const AVFrame& frame) {
  bool fullRange = false;
  const AVPixelFormat source = plainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
  if (!scaler_ || frame.width != sourceWidth_ || frame.height != sourceHeight_ || source != sourceFormat_) {
    // Plain bicubic, as FFmpeg's command line converts; the flags must stay free of accurate
    // rounding so its fast YUV-to-RGB path gives the same pixels. A picture made smaller is
    // filtered with Lanczos, whose taps widen with the shrink: no aliasing, and sharper than area.
    const bool shrinks = scratch_->width < frame.width || scratch_->height < frame.height;
    scaler_.reset(sws_getContext(frame.width, frame.height, source, scratch_->width, scratch_->height,
                                 static_cast<AVPixelFormat>(scratch_->format), shrinks ? SWS_LANCZOS : SWS_BICUBIC,
                                 nullptr, nullptr, nullptr));
    if (!scaler_) return false;
    sourceWidth_ = frame.width;
    sourceHeight_ = frame.height;
    sourceFormat_ = source;
  }
  if (!carriesMatrix(source)) return true;
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceFull = 0;
  int destinationFull = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  if (sws_getColorspaceDetails(scaler_.get(), &inverse, &sourceFull, &table, &destinationFull, &brightness, &contrast,
                               &saturation) < 0) {
    return false;
  }
  const int* coefficients = sws_getCoefficients(matrixOf(frame.colorspace));
  if (frame.color_range != AVCOL_RANGE_UNSPECIFIED) fullRange = frame.color_range == AVCOL_RANGE_JPEG;
  // Not checked: where the call does not apply, swscale's own defaults stand.
  sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange ? 1 : 0, coefficients, destinationFull, brightness,
                           contrast, saturation);
  return true;
}

bool AviDibConverter::writesIntoBlock(const AVFrame& frame) const {
  // swscale's plain YUV-to-RGB conversion, for a picture of the block's own size, works on rows in
  // blocks of 8 or 16 pixels: what lands past a row's last pixel is overwritten by the next row, or
  // falls in the block's slack after the last. Read upside down,
  // a 4:2:0 picture of even height still pairs each row with its own chroma row.
  const bool plainYuv = sourceFormat_ == AV_PIX_FMT_YUV420P || sourceFormat_ == AV_PIX_FMT_YUV422P;
  return plainYuv && frame.width == scratch_->width && frame.height == scratch_->height && frame.height % 2 == 0 &&
         format_.width % 8 == 0;
}

bool AviDibConverter::convertIntoBlock(const AVFrame& frame) {
  const int rows = frame.height;
  const std::uint8_t* planes[4] = {frame.data[0], frame.data[1], frame.data[2], nullptr};
  int strides[4] = {frame.linesize[0], frame.linesize[1], frame.linesize[2], 0};
  if (format_.height > 0) {
    // The picture read from its last row up lands in the block's bottom-up order.
    const int chromaRows = AV_CEIL_RSHIFT(rows, av_pix_fmt_desc_get(sourceFormat_)->log2_chroma_h);
    for (int plane = 0; plane < 3; ++plane) {
      planes[plane] += static_cast<std::ptrdiff_t>((plane == 0 ? rows : chromaRows) - 1) * strides[plane];
      strides[plane] = -strides[plane];
    }
  }
  std::uint8_t* const destination[4] = {pixels_, nullptr, nullptr, nullptr};
  const int destinationStrides[4] = {format_.rowBytes, 0, 0, 0};
  return sws_scale(scaler_.get(), planes, strides, 0, rows, destination, destinationStrides) == rows;
}

const AVFrame* AviDibConverter::inWantedColours(const AVFrame& frame) {
  if (!format_.bt709Colours || !ToneMapping::converts(frame)) return &frame;
  if (!toneMapping_) toneMapping_ = std::make_unique<ToneMapping>();
  return toneMapping_->toBt709(frame);
}

bool AviDibConverter::convert(const AVFrame& decoded) {
  if (decoded.width <= 0 || decoded.height <= 0) return false;
  const AVFrame* picture = inWantedColours(decoded);
  if (picture == nullptr) return false;
  const AVFrame& frame = *picture;
  if (!withinScale(scratch_->width, frame.width) || !withinScale(scratch_->height, frame.height)) return false;
  if (!prepareScaler(frame)) return false;
  if (!block_ && !allocateBlock()) return false;
  if (writesIntoBlock(frame)) return convertIntoBlock(frame);
  // Otherwise swscale may write whole blocks of pixels past a row's last one: its rows need the
  // slack that a DIB row lacks, so it writes into a padded picture whose rows are then copied over.
  const int rows = scratch_->height;
  if (sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, scratch_->data, scratch_->linesize) !=
      rows) {
    return false;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(format_.width) * static_cast<std::size_t>(format_.bitCount / 8);
  const bool bottomUp = format_.height > 0;
  for (int row = 0; row < rows; ++row) {
    const int dibRow = bottomUp ? rows - 1 - row : row;
    std::memcpy(pixels_ + static_cast<std::size_t>(dibRow) * static_cast<std::size_t>(format_.rowBytes),
                scratch_->data[0] + static_cast<std::ptrdiff_t>(row) * scratch_->linesize[0], rowBytes);
  }
  return true;
}
