#include "image/WebP.h"

#include <webp/encode.h>

namespace {

// Frees what a picture holds when it goes, imported pixels included.
class WebpPicture {
 public:
  WebpPicture() { ready_ = WebPPictureInit(&picture_) != 0; }
  ~WebpPicture() { WebPPictureFree(&picture_); }
  WebpPicture(const WebpPicture&) = delete;
  WebpPicture& operator=(const WebpPicture&) = delete;
  bool ready() const { return ready_; }
  WebPPicture* get() { return &picture_; }

 private:
  WebPPicture picture_{};
  bool ready_ = false;
};

// Frees the encoded bytes when it goes.
class WebpMemory {
 public:
  WebpMemory() { WebPMemoryWriterInit(&writer_); }
  ~WebpMemory() { WebPMemoryWriterClear(&writer_); }
  WebpMemory(const WebpMemory&) = delete;
  WebpMemory& operator=(const WebpMemory&) = delete;
  WebPMemoryWriter* get() { return &writer_; }

 private:
  WebPMemoryWriter writer_{};
};

// The rows of `source` into `picture`, top first: a bottom-up bitmap is read from its last row
// with a negative pitch, so nothing is copied before the import's own conversion.
bool importRows(const JpegSource& source, WebPPicture* picture) {
  picture->width = source.width;
  picture->height = source.height;
  const std::uint8_t* top = source.rows;
  int pitch = source.pitch;
  if (source.bottomUp) {
    top += static_cast<std::ptrdiff_t>(source.height - 1) * source.pitch;
    pitch = -pitch;
  }
  return source.layout == JpegSourceLayout::BGRX ? WebPPictureImportBGRX(picture, top, pitch) != 0
                                                 : WebPPictureImportBGR(picture, top, pitch) != 0;
}

}  // namespace

bool encodeWebpFile(const DibLayout& dib, std::int32_t quality, std::vector<std::uint8_t>& file) {
  if (quality < 1 || quality > 10) return false;
  std::vector<std::uint8_t> converted;
  const std::optional<JpegSource> source = jpegSourceFromDib(dib, converted);
  if (!source || source->width > WEBP_MAX_DIMENSION || source->height > WEBP_MAX_DIMENSION) return false;
  WebPConfig config;
  if (WebPConfigInit(&config) == 0) return false;
  config.quality = static_cast<float>(quality * 10);
  // The encoder's default effort: its files are the size its quality promises, in the time
  // FFmpeg's libwebp encoder takes by default.
  config.method = 4;
  WebpPicture picture;
  WebpMemory memory;
  if (!picture.ready() || !importRows(*source, picture.get())) return false;
  picture.get()->writer = WebPMemoryWrite;
  picture.get()->custom_ptr = memory.get();
  if (WebPEncode(&config, picture.get()) == 0) return false;
  file.assign(memory.get()->mem, memory.get()->mem + memory.get()->size);
  return true;
}
