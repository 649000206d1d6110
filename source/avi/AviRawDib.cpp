#include "source/avi/AviRawDib.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

constexpr std::uint32_t kBitFields = 3;
constexpr char kBottomUpMark[] = "BottomUp";

// Writers put a fourcc in place of BI_RGB for plain DIB rows (BGR, bottom-up unless the height
// is negative); libavformat reads rows that way only under BI_RGB, and knows some of these not at all.
bool namesDibRows(std::uint32_t compression) {
  return compression == makeFourCC('D', 'I', 'B', ' ') || compression == makeFourCC('R', 'G', 'B', ' ') ||
         compression == makeFourCC('r', 'a', 'w', ' ');
}

// The layout that BI_BITFIELDS masks describe, for the mask sets writers use.
AVPixelFormat bitFieldsFormat(const AviStreamHeader& header) {
  const std::uint32_t* masks = header.formatMasks;
  if (header.formatBitCount == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
    return AV_PIX_FMT_RGB565LE;
  }
  if (header.formatBitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
    return AV_PIX_FMT_RGB555LE;
  }
  if (header.formatBitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) {
    return AV_PIX_FMT_BGR0;
  }
  return AV_PIX_FMT_NONE;
}

// MPlayer's raw codes, which MEncoder writes for uncompressed output: 'BGR' or 'RGB' in the high
// bytes and the depth in the low one, naming MPlayer's own layouts (on the little-endian machines
// such files come from); 'BGR' keeps blue in the low bits or first byte. Rows run top-down.
AVPixelFormat mplayerRawFormat(std::uint32_t compression) {
  const std::uint32_t family = compression & 0xFFFFFF00u;
  const bool bgr = family == makeFourCC(0, 'R', 'G', 'B');
  if (!bgr && family != makeFourCC(0, 'B', 'G', 'R')) return AV_PIX_FMT_NONE;
  switch (compression & 0xFF) {
    case 8:
      return bgr ? AV_PIX_FMT_RGB8 : AV_PIX_FMT_BGR8;
    case 15:
      return bgr ? AV_PIX_FMT_RGB555LE : AV_PIX_FMT_BGR555LE;
    case 16:
      return bgr ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR565LE;
    case 24:
      return bgr ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
    case 32:
      return bgr ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB0;
    default:
      return AV_PIX_FMT_NONE;
  }
}

bool endsWithBottomUpMark(const AVCodecParameters& codec) {
  return codec.extradata != nullptr && codec.extradata_size >= static_cast<int>(sizeof kBottomUpMark) &&
         std::memcmp(codec.extradata + codec.extradata_size - sizeof kBottomUpMark, kBottomUpMark,
                     sizeof kBottomUpMark) == 0;
}

// The raw decoder turns rows over when its extra data ends with this mark, as libavformat
// tells it for BI_RGB files.
bool markBottomUp(AVCodecParameters& codec) {
  if (endsWithBottomUpMark(codec)) return true;
  const int oldSize = codec.extradata != nullptr ? codec.extradata_size : 0;
  const int newSize = oldSize + static_cast<int>(sizeof kBottomUpMark);
  auto* grown =
      static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(newSize) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (grown == nullptr) return false;
  if (oldSize > 0) std::memcpy(grown, codec.extradata, static_cast<std::size_t>(oldSize));
  std::memcpy(grown + oldSize, kBottomUpMark, sizeof kBottomUpMark);
  av_free(codec.extradata);
  codec.extradata = grown;
  codec.extradata_size = newSize;
  return true;
}

}  // namespace

bool describeRawDib(const AviStreamHeader& header, AVCodecParameters& codec) {
  if (header.formatBitCount == 0) return true;
  const AVPixelFormat mplayerFormat = mplayerRawFormat(header.formatCompression);
  if (mplayerFormat != AV_PIX_FMT_NONE &&
      (codec.codec_id == AV_CODEC_ID_RAWVIDEO || codec.codec_id == AV_CODEC_ID_NONE)) {
    codec.codec_id = AV_CODEC_ID_RAWVIDEO;
    codec.codec_tag = 0;
    codec.format = mplayerFormat;
    codec.bits_per_coded_sample = av_get_bits_per_pixel(av_pix_fmt_desc_get(mplayerFormat));
    return true;
  }
  const bool bitFields = header.formatCompression == kBitFields;
  if (!namesDibRows(header.formatCompression) && !bitFields) return true;
  // A stream libavformat took for a compressed codec is left to it.
  if (codec.codec_id != AV_CODEC_ID_RAWVIDEO && codec.codec_id != AV_CODEC_ID_NONE) return true;
  // Masks of another kind stay with libavformat's reading.
  const AVPixelFormat fieldsFormat = bitFields ? bitFieldsFormat(header) : AV_PIX_FMT_NONE;
  if (bitFields && fieldsFormat == AV_PIX_FMT_NONE) return true;
  codec.codec_id = AV_CODEC_ID_RAWVIDEO;
  // With a tag of 0 the raw decoder takes the layout from the bit count (or the format set
  // here) and turns rows over only when marked; BI_BITFIELDS' tag would turn them always.
  codec.codec_tag = 0;
  codec.bits_per_coded_sample = header.formatBitCount;
  // A layout libavformat guessed from the fourcc would win over the bit count.
  codec.format = bitFields ? fieldsFormat : AV_PIX_FMT_NONE;
  return header.formatHeight <= 0 || markBottomUp(codec);
}
