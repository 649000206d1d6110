#include "source/avi/AviNotCodedVop.h"

bool isNotCodedVop(const std::uint8_t* data, std::size_t size, int timeIncrementBits) {
  if (timeIncrementBits < 1 || timeIncrementBits > 16) return false;
  std::size_t start = 0;
  while (start + 4 < size &&
         !(data[start] == 0 && data[start + 1] == 0 && data[start + 2] == 1 && data[start + 3] == 0xB6))
    ++start;
  if (start + 4 >= size) return false;
  std::size_t bit = (start + 4) * 8;
  const std::size_t end = size * 8;
  const auto next = [&] {
    const int value = (data[bit / 8] >> (7 - bit % 8)) & 1;
    ++bit;
    return value;
  };
  // vop_coding_type, modulo_time_base (ones closed by a zero), marker, vop_time_increment, marker,
  // vop_coded; a header whose markers are not set is not read as one.
  bit += 2;
  while (bit < end && next() == 1) {
  }
  if (bit + 3 + static_cast<std::size_t>(timeIncrementBits) > end || next() != 1) return false;
  bit += static_cast<std::size_t>(timeIncrementBits);
  return next() == 1 && next() == 0;
}
