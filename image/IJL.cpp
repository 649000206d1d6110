#include "image/IJL.h"

#include <turbojpeg.h>

#include <cstdint>

std::int32_t RowPadBytes(std::int32_t width, std::int32_t channels) {
  // Computed in 64 bits so that absurd sizes cannot overflow; the pad is below 4 either way.
  const std::int64_t rowBytes = static_cast<std::int64_t>(width) * channels;
  return static_cast<std::int32_t>(((rowBytes + 3) & ~std::int64_t{3}) - rowBytes);
}

void JpegEncoderCloser::operator()(void* handle) const {
  tjDestroy(handle);
}

JpegEncoder startJpegEncoder() {
  return JpegEncoder(tjInitCompress());
}

void JpegBytesFreer::operator()(unsigned char* bytes) const {
  tjFree(bytes);
}

bool JpegWorkspace::start() {
  if (!encoder_) encoder_ = startJpegEncoder();
  return static_cast<bool>(encoder_);
}

bool JpegWorkspace::encode(const JpegSource& source, int quality, const unsigned char*& bytes, std::size_t& size) {
  if (!encoder_) return false;
  // The worst case for this size, so the encoder never has to grow the buffer itself.
  const unsigned long needed = tjBufSize(source.width, source.height, TJSAMP_420);
  if (needed == static_cast<unsigned long>(-1)) return false;
  if (needed > capacity_) {
    // tjAlloc takes an int.
    if (needed > INT32_MAX) return false;
    buffer_.reset(tjAlloc(static_cast<int>(needed)));
    capacity_ = buffer_ ? needed : 0;
    if (!buffer_) return false;
  }
  unsigned char* jpegBuffer = buffer_.get();
  unsigned long jpegSize = capacity_;
  const int pixelFormat = source.layout == JpegSourceLayout::BGR ? TJPF_BGR : TJPF_BGRX;
  const int flags = TJFLAG_NOREALLOC | (source.bottomUp ? TJFLAG_BOTTOMUP : 0);
  if (tjCompress2(encoder_.get(), source.rows, source.width, source.pitch, source.height, pixelFormat, &jpegBuffer,
                  &jpegSize, TJSAMP_420, quality, flags) != 0) {
    return false;
  }
  bytes = jpegBuffer;
  size = jpegSize;
  return true;
}

JpegWorkspace& threadJpegWorkspace() {
  thread_local JpegWorkspace workspace;
  return workspace;
}
