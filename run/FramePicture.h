#pragma once

// A decoded frame as the frame measures read it: 24- or 32-bit rows, top-down or bottom-up, read in
// place; and its brightness and colour as planes of one byte a sample.

#include <cstdint>
#include <optional>
#include <vector>

// Rows of BGR(A) pixels read in place.
struct PictureView {
  const std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;         // bytes from one row to the next as stored
  int bytesPerPixel = 3;  // 3 or 4
  bool bottomUp = true;   // the first row stored is the bottom one, as in a DIB of positive height
  // The first byte of the row `y` rows from the top.
  const std::uint8_t* rowFromTop(int y) const {
    return bits + static_cast<std::ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride;
  }
};

// The picture of a Packed DIB (a BITMAPINFOHEADER then the rows): nothing when it is no 24- or
// 32-bit BI_RGB picture with rows.
std::optional<PictureView> pictureOfPackedDib(const void* packedDib);

// One plane of one byte a sample, rows top-down with no padding.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> samples;
  std::uint8_t at(int x, int y) const { return samples[static_cast<std::size_t>(y) * width + x]; }
};

// The picture's brightness (Y), blue difference (Cb) and red difference (Cr), full range
// (BT.601 weights), each reduced by whole-pixel box averages to at most `mostWidth` samples a row
// (the height in proportion, at least one row).
struct PicturePlanes {
  Plane luma;
  Plane cb;
  Plane cr;
};
PicturePlanes planesOf(const PictureView& picture, int mostWidth);
