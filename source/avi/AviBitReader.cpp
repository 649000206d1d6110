/*
 * Walks a byte range by one bit position, which each read checks through reserve before moving.
 * Failure is sticky.
 */
#include "source/avi/AviBitReader.h"

bool AviBitReader::reserve(std::size_t count) {
  // position_ never passes the end, so the subtraction cannot wrap.
  ok_ = ok_ && count <= size_ * 8 - position_;
  return ok_;
}

std::uint32_t AviBitReader::take(int count) {
  if (count < 0 || count > 32 || !reserve(static_cast<std::size_t>(count))) {
    ok_ = false;
    return 0;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i, ++position_) {
    value = (value << 1) | ((data_[position_ / 8] >> (7 - position_ % 8)) & 1u);
  }
  return value;
}

void AviBitReader::skip(std::size_t count) {
  if (reserve(count)) position_ += count;
}

std::uint32_t AviBitReader::takeExpGolomb() {
  constexpr int kLongestZeroRun = 31;
  int zeros = 0;
  // The loop also consumes the 1 that ends the zeros: 00101 gives 4 | 1 = 5, less 1 is 4.
  while (take(1) == 0) {
    if (!ok_ || ++zeros > kLongestZeroRun) {
      ok_ = false;
      return 0;
    }
  }
  // Up to 2^32 - 2: 31 zeros, then a 1 and 31 bits.
  const std::uint64_t code = (std::uint64_t{1} << zeros) | take(zeros);
  return ok_ ? static_cast<std::uint32_t>(code - 1) : 0;
}
