/*
 * Builds bitmaps in memory for the image tests and measures what comes back from a JPEG. A Painter
 * gives the colour at each point, counted from the top left; the drawing functions store those
 * colours as padded bitmap rows, and packedDib and bmpFile put headers before them. In the other
 * direction decodeJpeg unpacks a picture and psnr compares it with a Painter. MessageRecorder
 * collects message boxes for as long as it lives.
 */
#include "ImageFixtures.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

MessageRecorder::MessageRecorder() {
  // The handler captures this, so the recorder must stay at its address until the destructor puts
  // the previous handler back. Nested recorders have to end in reverse order.
  previous_ = platform::setMessageBoxHandler([this](const QString& text, const QString& title,
                                                    platform::MessageIcon icon) {
    messages_.push_back({text.toStdString(), title.toStdString(), icon});
  });
}

MessageRecorder::~MessageRecorder() {
  platform::setMessageBoxHandler(previous_);
}

// sizeImage is stored as given and not derived, so a test can state a size that differs from the
// pixels.
BITMAPINFOHEADER infoHeader(std::int32_t width, std::int32_t height, std::int16_t bitCount, std::int32_t sizeImage) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  header.biCompression = BI_RGB;
  header.biSizeImage = sizeImage;
  return header;
}

Bytes headerBytes(const BITMAPINFOHEADER& header) {
  Bytes bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

Bytes drawRows(std::int32_t width, std::int32_t height, int bitCount, const Painter& paint, std::uint8_t pad) {
  const int channels = bitCount / 8;
  const int rows = std::abs(height);
  // Rounds the row up to four bytes: 5 pixels of 3 bytes make 15, and (15 + 3) / 4 * 4 = 16.
  const int pitch = (width * channels + 3) / 4 * 4;
  // Every byte starts as pad, and the loop writes only pixels, so the row ends keep that value.
  Bytes pixels(static_cast<std::size_t>(pitch) * rows, pad);
  for (int y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first, so y = 0 of 10 rows goes to row 9. A
    // negative height stores rows from the top down.
    const int storedRow = height > 0 ? rows - 1 - y : y;
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(storedRow) * pitch;
    for (int x = 0; x < width; ++x, out += channels) {
      const Bgr colour = paint(x, y);
      out[0] = colour.blue;
      out[1] = colour.green;
      out[2] = colour.red;
      if (channels == 4) {
        out[3] = 0x7F;
      }
    }
  }
  return pixels;
}

Bytes packedDib(std::int32_t width, std::int32_t height, int bitCount, const Painter& paint) {
  const Bytes pixels = drawRows(width, height, bitCount, paint);
  Bytes dib = headerBytes(
      infoHeader(width, height, static_cast<std::int16_t>(bitCount), static_cast<std::int32_t>(pixels.size())));
  dib.insert(dib.end(), pixels.begin(), pixels.end());
  return dib;
}

// Puts a 14-byte file header before the given parts. The size and offset fields come from the
// caller, so they need not match the real contents.
Bytes bmpFile(std::int32_t sizeFileHeader, std::int32_t bitOffset, const Bytes& bitmapInfo, const Bytes& pixels,
              const Bytes& trailing) {
  Bytes file = {'B', 'M'};
  const auto put = [&file](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Lowest byte first, as the format requires: 54 in four bytes becomes 36 00 00 00 in
      // hexadecimal.
      file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  };
  put(static_cast<std::uint32_t>(sizeFileHeader), 4);
  put(0, 2);
  put(0, 2);
  put(static_cast<std::uint32_t>(bitOffset), 4);
  file.insert(file.end(), bitmapInfo.begin(), bitmapInfo.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  file.insert(file.end(), trailing.begin(), trailing.end());
  return file;
}

Bgr testPattern(int x, int y, int width, int height) {
  // Brightness rises to the right and downwards, so every corner differs from the one
  // it would land on if the picture were flipped; the 4-pixel checker changes brightness
  // only, and colour drifts slowly, as 2×2 chroma subsampling keeps it.
  const double across = static_cast<double>(x) / width;
  const double down = static_cast<double>(y) / height;
  const bool checker = ((x / 4) + (y / 4)) % 2 == 0;
  // Stays between 25 and 195, and the colour drift adds at most 40, so the casts to a byte need no
  // clamping.
  const double brightness = 50 + 60 * across + 60 * down + (checker ? 25 : -25);
  return {static_cast<std::uint8_t>(brightness + 40 * down), static_cast<std::uint8_t>(brightness),
          static_cast<std::uint8_t>(brightness + 40 * across)};
}

// A file that cannot be opened gives an empty result, not an error.
Bytes readFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& fileName, const Bytes& content) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  // Closed before the check so that a failure while flushing the last bytes is seen too.
  out.close();
  ASSERT_TRUE(out.good()) << "cannot write " << fileName;
}

// The count includes the descriptor that the directory iterator itself holds, so only the
// difference between two calls is meaningful.
int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

Bgr DecodedImage::at(int x, int y) const {
  // Rows have no padding here: in a picture 10 wide, the point (2, 1) starts at (10 + 2) * 3 = 36.
  // The point must lie inside the picture.
  const std::uint8_t* pixel = bgr.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  return {pixel[0], pixel[1], pixel[2]};
}

DecodedImage decodeJpeg(const Bytes& jpeg) {
  DecodedImage image;
  // Frees the decoder on each way out of the function. A null handle is not passed to the deleter.
  const std::unique_ptr<void, decltype([](void* handle) { tjDestroy(handle); })> owner(tjInitDecompress());
  tjhandle decoder = owner.get();
  if (decoder == nullptr) {
    return image;
  }
  int width = 0;
  int height = 0;
  auto* source = const_cast<unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(decoder, source, jpeg.size(), &width, &height, &image.subsampling, &image.colorspace) == 0) {
    Bytes bgr(static_cast<std::size_t>(width) * height * 3);
    // The size and pixels are set only after a full decode, so a failure leaves width and height
    // at zero. The pitch of width * 3 is what at() relies on.
    if (tjDecompress2(decoder, source, jpeg.size(), bgr.data(), width, width * 3, height, TJPF_BGR, 0) == 0) {
      image.width = width;
      image.height = height;
      image.bgr = std::move(bgr);
    }
  }
  return image;
}

double psnr(const DecodedImage& image, const Painter& paint) {
  double squaredError = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Bgr want = paint(x, y);
      const Bgr got = image.at(x, y);
      for (const auto& [a, b] : {std::pair{want.blue, got.blue}, {want.green, got.green}, {want.red, got.red}}) {
        // Bytes are promoted to int before subtracting, so negative differences do not wrap.
        squaredError += (a - b) * (a - b);
      }
    }
  }
  const double meanSquaredError = squaredError / (3.0 * image.width * image.height);
  if (meanSquaredError == 0) {
    // Identical pictures would divide by zero, so they get a fixed high score.
    return 99.0;
  }
  return 10.0 * std::log10(255.0 * 255.0 / meanSquaredError);
}

Bytes draw16BitRows(int width, int height, bool is565, const Painter& paint) {
  const int pitch = (width * 2 + 3) / 4 * 4;
  Bytes pixels(static_cast<std::size_t>(pitch) * height, 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(height - 1 - y) * pitch;
    for (int x = 0; x < width; ++x, out += 2) {
      const Bgr c = paint(x, y);
      // Keeps the top bits of each colour. Pure red becomes 0xF800 with 5-6-5 bits and 0x7C00 with
      // 5-5-5, where the top bit stays clear.
      const unsigned value = is565 ? ((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3)
                                   : ((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3);
      out[0] = static_cast<std::uint8_t>(value);
      out[1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
  return pixels;
}
