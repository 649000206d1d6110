#include "image/PNG.h"

#include <spng.h>
#include <zlib.h>

#include <memory>

namespace {

struct SpngContextFreer {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFreer>;

// Measured on decoded 720p MPEG-4 frames: the Up filter with run-length deflate writes files of
// about 7 % of the BMP's size in a fifth of the time of zlib's default level with every filter
// tried, whose files are only an eighth smaller again.
constexpr int kFilters = SPNG_FILTER_CHOICE_UP;
constexpr int kLevel = 1;
constexpr int kStrategy = Z_RLE;

int appendBytes(spng_ctx* /*context*/, void* user, void* data, std::size_t size) {
  auto* file = static_cast<std::vector<std::uint8_t>*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  file->insert(file->end(), bytes, bytes + size);
  return 0;
}

bool setUp(spng_ctx* context, const JpegSource& source, std::vector<std::uint8_t>& file) {
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(source.width);
  header.height = static_cast<std::uint32_t>(source.height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  return spng_set_png_stream(context, appendBytes, &file) == 0 && spng_set_ihdr(context, &header) == 0 &&
         spng_set_option(context, SPNG_FILTER_CHOICE, kFilters) == 0 &&
         spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, kLevel) == 0 &&
         spng_set_option(context, SPNG_IMG_COMPRESSION_STRATEGY, kStrategy) == 0 &&
         spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
}

// One picture row, top first, as RGB into `rgb`.
void rgbRow(const JpegSource& source, std::int32_t y, std::vector<std::uint8_t>& rgb) {
  const std::int32_t row = source.bottomUp ? source.height - 1 - y : y;
  const std::uint8_t* in = source.rows + static_cast<std::size_t>(row) * static_cast<std::size_t>(source.pitch);
  const std::size_t step = source.layout == JpegSourceLayout::BGRX ? 4 : 3;
  std::uint8_t* out = rgb.data();
  for (std::int32_t x = 0; x < source.width; ++x, in += step, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

}  // namespace

bool encodePngFile(const DibLayout& dib, std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> converted;
  const std::optional<JpegSource> source = jpegSourceFromDib(dib, converted);
  if (!source) return false;
  const SpngContext context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return false;
  std::vector<std::uint8_t> encoded;
  // A frame deflates to a tenth of its rows or less; one reserve spares most regrowth.
  encoded.reserve(static_cast<std::size_t>(source->width) * 3 * static_cast<std::size_t>(source->height) / 8 + 1024);
  if (!setUp(context.get(), *source, encoded)) return false;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(source->width) * 3);
  for (std::int32_t y = 0; y < source->height; ++y) {
    rgbRow(*source, y, rgb);
    const int status = spng_encode_row(context.get(), rgb.data(), rgb.size());
    // The last row answers "end of image" once the file is finished.
    const bool last = y == source->height - 1;
    if (status != 0 && !(last && status == SPNG_EOI)) return false;
  }
  file.swap(encoded);
  return true;
}
