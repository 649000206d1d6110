#include "image/IJL.h"

std::int32_t RowPadBytes(std::int32_t width, std::int32_t channels) {
  // Computed in 64 bits so that absurd sizes cannot overflow; the pad is below 4 either way.
  const std::int64_t rowBytes = static_cast<std::int64_t>(width) * channels;
  return static_cast<std::int32_t>(((rowBytes + 3) & ~std::int64_t{3}) - rowBytes);
}
