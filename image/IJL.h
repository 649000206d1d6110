#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Bytes (0 to 3) that pad a row of width × channels bytes to a multiple of 4.
std::int32_t RowPadBytes(std::int32_t width, std::int32_t channels);

// The JPEG encoder binding, in the three steps of the vendor library it stands in for:
// start an encoder, encode the whole image, free the encoder (by dropping its owner).

// Closes a TurboJPEG handle.
struct JpegEncoderCloser {
  void operator()(void* handle) const;
};
// Owns one TurboJPEG compressor.
using JpegEncoder = std::unique_ptr<void, JpegEncoderCloser>;

// Starts an encoder; null when the library cannot start one.
JpegEncoder startJpegEncoder();

// Frees a buffer that the encoder allocated.
struct JpegBytesFreer {
  void operator()(unsigned char* bytes) const;
};
// How the pixel rows handed to the encoder are laid out.
enum class JpegSourceLayout { BGR, BGRX };

// Pixel rows to encode, read in place.
struct JpegSource {
  const std::uint8_t* rows = nullptr;  // first row in memory
  std::int32_t width = 0;
  std::int32_t height = 0;             // number of rows, always positive
  std::int32_t pitch = 0;              // bytes from one row to the next, pad bytes included
  JpegSourceLayout layout = JpegSourceLayout::BGR;
  bool bottomUp = true;                // the first row in memory is the bottom of the picture
};

// An encoder kept with its output buffer for the next image, so that writing a run of frames
// of one size starts the library and allocates only for the first.
class JpegWorkspace {
 public:
  // Starts the encoder if it is not running yet; false when the library cannot start one.
  bool start();
  // Encodes `source` as a baseline JFIF file (YCbCr, 3 components, 2×2 chroma subsampling,
  // quality 1 to 100) into the kept buffer; `bytes` and `size` stay valid until the next call.
  // False when the encoder fails or was never started.
  bool encode(const JpegSource& source, int quality, const unsigned char*& bytes, std::size_t& size);

 private:
  JpegEncoder encoder_;
  std::unique_ptr<unsigned char, JpegBytesFreer> buffer_;
  std::size_t capacity_ = 0;
};

// The calling thread's workspace.
JpegWorkspace& threadJpegWorkspace();
