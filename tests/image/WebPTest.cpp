// WebP files of every row layout a decoder hands over, decoded back by libwebp: the format is
// lossy, so each is held to a PSNR against the pixels drawn, and to its quality's file size.

#include "image/WebP.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cmath>
#include <cstdlib>

namespace {

// The picture of a WebP file as BGR rows, top first; width 0 when libwebp refuses the file.
DecodedImage decodeWebp(const Bytes& webp) {
  DecodedImage image;
  int width = 0;
  int height = 0;
  std::uint8_t* bgr = WebPDecodeBGR(webp.data(), webp.size(), &width, &height);
  if (bgr == nullptr) return image;
  image.width = width;
  image.height = height;
  image.bgr.assign(bgr, bgr + static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
  WebPFree(bgr);
  return image;
}

// The PSNR of `image` against what `paint` draws, over its three channels.
double psnrAgainst(const DecodedImage& image, const Painter& paint) {
  double squares = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Bgr got = image.at(x, y);
      const Bgr want = paint(x, y);
      for (const int d : {got.blue - want.blue, got.green - want.green, got.red - want.red}) squares += d * d;
    }
  }
  const double mean = squares / (3.0 * image.width * image.height);
  return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// A smooth picture, as frames mostly are: lossy coding is measured where it is meant to work.
Bgr smooth(int x, int y, int width, int height) {
  return Bgr{static_cast<std::uint8_t>(40 + 160 * x / std::max(1, width - 1)),
             static_cast<std::uint8_t>(60 + 120 * y / std::max(1, height - 1)),
             static_cast<std::uint8_t>(128 + 60 * std::sin((x + y) / 9.0))};
}

TEST(WebP, EveryRowLayoutDecodesBackCloseToThePixelsDrawn) {
  const struct {
    const char* name;
    int width;
    int height;  // negative: rows stored top first
    int bitCount;
  } cases[] = {
      {"24-bit, odd size", 177, 99, 24},  {"24-bit, one pixel", 1, 1, 24}, {"24-bit, one row", 53, 1, 24},
      {"24-bit, top-down", 177, -99, 24}, {"32-bit", 178, 97, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = std::abs(c.height);
    const Painter paint = [&c, rows](int x, int y) { return smooth(x, y, c.width, rows); };
    const Bytes dib = packedDib(c.width, c.height, c.bitCount, paint);
    const std::optional<DibLayout> layout = packedDibLayout(dib.data());
    ASSERT_TRUE(layout.has_value());
    Bytes webp;
    ASSERT_TRUE(encodeWebpFile(*layout, 9, webp));
    const DecodedImage decoded = decodeWebp(webp);
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, rows);
    // Upside down or with the channels swapped the PSNR falls far below this.
    EXPECT_GE(psnrAgainst(decoded, paint), 38.0);
  }
}

TEST(WebP, AHigherQualityWritesALargerCloserFile) {
  const Painter paint = [](int x, int y) { return testPattern(x, y, 161, 91); };
  const Bytes dib = packedDib(161, 91, 24, paint);
  const std::optional<DibLayout> layout = packedDibLayout(dib.data());
  ASSERT_TRUE(layout.has_value());
  Bytes low;
  Bytes high;
  ASSERT_TRUE(encodeWebpFile(*layout, 2, low));
  ASSERT_TRUE(encodeWebpFile(*layout, 10, high));
  EXPECT_LT(low.size(), high.size());
  EXPECT_LT(psnrAgainst(decodeWebp(low), paint), psnrAgainst(decodeWebp(high), paint));
}

TEST(WebP, WhatItCannotWriteLeavesTheFileAsItWas) {
  const Bytes rows(64, 0);
  const Bytes header = headerBytes(infoHeader(4, 4, 24, 64));
  const Bytes good = packedDib(4, 4, 24, [](int, int) { return Bgr{1, 2, 3}; });
  const DibLayout fine = *packedDibLayout(good.data());
  const struct {
    const char* name;
    DibLayout layout;
    int quality;
  } cases[] = {
      {"palette rows", DibLayout{4, 4, 8, 0, 64, header.data(), 40, rows.data()}, 9},
      {"fewer bytes than its rows", DibLayout{4, 4, 24, 0, 20, header.data(), 40, rows.data()}, 9},
      {"quality 0", fine, 0},
      {"quality 11", fine, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file{1, 2, 3};
    EXPECT_FALSE(encodeWebpFile(c.layout, c.quality, file));
    EXPECT_EQ(file, (Bytes{1, 2, 3}));
  }
}

}  // namespace
