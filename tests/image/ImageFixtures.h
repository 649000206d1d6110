#pragma once

// Inputs and checks the image tests build at run time: Packed DIBs and BMP files drawn in
// code, a scratch folder, a message recorder and a JPEG decoder.

#include "platform/MessageBox.h"
#include "avi/mAVIDecs.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// One colour, in the order the bitmap stores it.
struct Bgr {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
};

// Colour of picture pixel (x, y), y counted from the top.
using Painter = std::function<Bgr(int x, int y)>;

// One message that MsgBox was asked to show.
struct ShownMessage {
  std::string text;
  std::string title;
  platform::MessageIcon icon;
};

// Records every MsgBox call while it lives, instead of showing a box.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;
  const std::vector<ShownMessage>& messages() const { return messages_; }

 private:
  std::vector<ShownMessage> messages_;
  platform::MessageBoxHandler previous_;
};

// An info header with the given size fields, one plane, BI_RGB and zero elsewhere.
BITMAPINFOHEADER infoHeader(std::int32_t width, std::int32_t height, std::int16_t bitCount, std::int32_t sizeImage);

// The 40 bytes of `header`.
Bytes headerBytes(const BITMAPINFOHEADER& header);

// Pixel rows of `width` × |height| pixels at 24 or 32 bits (32-bit pixels carry 0x7F in
// their fourth byte), bottom-up for a positive height, each row padded to 4 bytes with `pad`.
Bytes drawRows(std::int32_t width, std::int32_t height, int bitCount, const Painter& paint, std::uint8_t pad = 0);

// 16-bit rows (5-5-5, or 5-6-5), bottom-up, padded to 4 bytes.
Bytes draw16BitRows(int width, int height, bool is565, const Painter& paint);

// A Packed DIB: the 40 header bytes of a BI_RGB image followed by the rows drawRows gives.
Bytes packedDib(std::int32_t width, std::int32_t height, int bitCount, const Painter& paint);

// A BMP file: the 14-byte header (with `sizeFileHeader` and `bitOffset` as given), the
// bitmap information and the pixel bytes, then `trailing` bytes.
Bytes bmpFile(std::int32_t sizeFileHeader, std::int32_t bitOffset, const Bytes& bitmapInfo, const Bytes& pixels,
              const Bytes& trailing = {});

// A pattern with structure in every direction: brightness and colour gradients and a
// checker of 4-pixel cells.
Bgr testPattern(int x, int y, int width, int height);

// The whole content of a file; empty when it cannot be read.
Bytes readFile(const std::string& fileName);
// Replaces a file's content; fails the test when it cannot.
void writeFile(const std::string& fileName, const Bytes& content);
// Number of file descriptors this process has open.
int openDescriptorCount();

// A decoded JPEG, rows top-down, three bytes per pixel in BGR order.
struct DecodedImage {
  int width = 0;
  int height = 0;
  int subsampling = -1;
  int colorspace = -1;
  Bytes bgr;
  Bgr at(int x, int y) const;
};

// Decodes a JPEG file with libjpeg-turbo; width 0 when it cannot.
DecodedImage decodeJpeg(const Bytes& jpeg);

// Peak signal-to-noise ratio in dB of `image` against what `paint` draws.
double psnr(const DecodedImage& image, const Painter& paint);
