#include "image/IJL.h"

#include <turbojpeg.h>

#include <utility>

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

bool encodeWholeImage(void* encoder, const JpegSource& source, int quality, JpegBytes& out) {
  unsigned char* jpegBuffer = nullptr;
  unsigned long jpegSize = 0;
  const int pixelFormat = source.layout == JpegSourceLayout::BGR ? TJPF_BGR : TJPF_BGRX;
  const int flags = source.bottomUp ? TJFLAG_BOTTOMUP : 0;
  const int result = tjCompress2(encoder, source.rows, source.width, source.pitch, source.height, pixelFormat,
                                 &jpegBuffer, &jpegSize, TJSAMP_420, quality, flags);
  // The library may have allocated a buffer even when it failed.
  std::unique_ptr<unsigned char, JpegBytesFreer> owned(jpegBuffer);
  if (result != 0) {
    return false;
  }
  out.data = std::move(owned);
  out.size = jpegSize;
  return true;
}
