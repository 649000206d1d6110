#include "source/avi/AviStartCodes.h"

#include <cstring>

std::size_t nextStartCode(const std::uint8_t* data, std::size_t size, std::size_t from) {
  // Searching for the 01 byte lets memchr skip the coded bytes between headers at its own speed;
  // every chunk is looked at several times on its way to the decoder.
  while (from + 3 <= size) {
    const void* one = std::memchr(data + from + 2, 1, size - from - 2);
    if (one == nullptr) return size;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - data);
    if (data[at - 1] == 0 && data[at - 2] == 0) return at - 2;
    from = at - 1;
  }
  return size;
}
