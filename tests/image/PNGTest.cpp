// PNG files of every row layout a decoder hands over, decoded back by libspng and compared
// pixel for pixel: the format is lossless, so nothing may differ.

#include "image/PNG.h"

#include "ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

namespace {

struct SpngContextFreer {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// The picture of a PNG file as RGB rows, top first; width 0 when libspng refuses the file.
DecodedImage decodePng(const Bytes& png) {
  DecodedImage image;
  const std::unique_ptr<spng_ctx, SpngContextFreer> context(spng_ctx_new(0));
  spng_ihdr header{};
  std::size_t size = 0;
  if (!context || spng_set_png_buffer(context.get(), png.data(), png.size()) != 0 ||
      spng_get_ihdr(context.get(), &header) != 0 ||
      spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size) != 0) {
    return image;
  }
  Bytes rgb(size);
  if (spng_decode_image(context.get(), rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0) != 0) return image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.bgr.resize(rgb.size());
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    image.bgr[i] = rgb[i + 2];
    image.bgr[i + 1] = rgb[i + 1];
    image.bgr[i + 2] = rgb[i];
  }
  return image;
}

// The first pixel that differs from what `paint` draws, as text; empty when none does.
std::string firstDifference(const DecodedImage& image, const Painter& paint) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Bgr got = image.at(x, y);
      const Bgr want = paint(x, y);
      if (got.blue != want.blue || got.green != want.green || got.red != want.red) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return {};
}

Bytes packed555(int width, int height, const Painter& paint) {
  const Bytes rows = draw16BitRows(width, height, false, paint);
  Bytes dib = headerBytes(infoHeader(width, height, 16, static_cast<std::int32_t>(rows.size())));
  dib.insert(dib.end(), rows.begin(), rows.end());
  return dib;
}

// 5-6-5 rows come in a BMP file with its bit-field masks; a decoder never hands them over.
bool load565(cDIB& image, int width, int height, const Painter& paint, const std::string& scratch) {
  const Bytes rows = draw16BitRows(width, height, true, paint);
  BITMAPINFOHEADER header = infoHeader(width, height, 16, static_cast<std::int32_t>(rows.size()));
  header.biCompression = 3;  // BI_BITFIELDS, its masks behind the header
  Bytes info = headerBytes(header);
  info.insert(info.end(), {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
  writeFile(scratch, bmpFile(0, 66, info, rows));
  return image.CreateFromFile(scratch);
}

// What a 16-bit pixel of `paint` reads back as, its channels widened as the encoder widens them.
Painter quantized(const Painter& paint, bool is565) {
  return [paint, is565](int x, int y) {
    const Bgr c = paint(x, y);
    const auto widen = [](int value, int bits) {
      const int kept = value >> (8 - bits);
      return static_cast<std::uint8_t>((kept << (8 - bits)) | (kept >> (2 * bits - 8)));
    };
    return Bgr{widen(c.blue, 5), widen(c.green, is565 ? 6 : 5), widen(c.red, 5)};
  };
}

TEST(PNG, EveryRowLayoutDecodesBackToTheSamePixels) {
  const struct {
    const char* name;
    int width;
    int height;  // negative: rows stored top first
    int bitCount;
    bool is565;
  } cases[] = {
      {"24-bit, odd size", 37, 23, 24, false}, {"24-bit, one pixel", 1, 1, 24, false},
      {"24-bit, one row", 53, 1, 24, false},   {"24-bit, top-down", 37, -23, 24, false},
      {"32-bit", 38, 21, 32, false},           {"16-bit 5-5-5", 37, 21, 16, false},
      {"16-bit 5-6-5", 37, 21, 16, true},
  };
  testsupport::TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = std::abs(c.height);
    const Painter paint = [&c, rows](int x, int y) { return testPattern(x, y, c.width, rows); };
    // Read in place as the run reads a decoder's frame, or from a loaded bitmap.
    const Bytes dib =
        c.bitCount == 16 ? packed555(c.width, c.height, paint) : packedDib(c.width, c.height, c.bitCount, paint);
    cDIB loaded;
    std::optional<DibLayout> layout = packedDibLayout(dib.data());
    if (c.is565) {
      ASSERT_TRUE(load565(loaded, c.width, c.height, paint, folder.file("565.bmp")));
      layout = dibLayoutOf(loaded);
    }
    ASSERT_TRUE(layout.has_value());
    Bytes png;
    ASSERT_TRUE(encodePngFile(*layout, png));
    const DecodedImage decoded = decodePng(png);
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, rows);
    EXPECT_EQ(firstDifference(decoded, c.bitCount == 16 ? quantized(paint, c.is565) : paint), "");
  }
}

TEST(PNG, ALayoutItCannotReadLeavesTheFileAsItWas) {
  const Bytes rows(64, 0);
  BITMAPINFOHEADER header = infoHeader(4, 4, 24, 64);
  DibLayout cases[3];
  cases[0] = DibLayout{4, 4, 8, 0, 64, nullptr, 40, rows.data()};  // palette rows
  cases[1] = DibLayout{4, 4, 24, 0, 20, nullptr, 40, rows.data()};  // fewer bytes than its rows
  cases[2] = DibLayout{0, 4, 24, 0, 64, nullptr, 40, rows.data()};  // no width
  const Bytes headerOnly = headerBytes(header);
  for (DibLayout& layout : cases) {
    layout.bitmapInfo = headerOnly.data();
    Bytes file{1, 2, 3};
    EXPECT_FALSE(encodePngFile(layout, file));
    EXPECT_EQ(file, (Bytes{1, 2, 3}));
  }
}

}  // namespace
