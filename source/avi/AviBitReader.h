#pragma once

// Reads a byte range bit by bit, most significant bit first, as MPEG-4 Visual and H.264 write
// their headers. A read that runs past the end gives 0 and leaves the reader failed for good, so
// a header is parsed straight through and checked once at the end.

#include <cstddef>
#include <cstdint>

class AviBitReader {
 public:
  AviBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next `count` bits (0 to 32) as a number; 0 once the reader has failed.
  std::uint32_t take(int count);
  // Passes over the next `count` bits.
  void skip(std::size_t count);
  // The next unsigned Exp-Golomb code (H.264's ue(v)); 0, and the reader failed, for a code of
  // more than 31 leading zeros or one cut short.
  std::uint32_t takeExpGolomb();
  // False once a read ran past the end or met a code too long to read.
  bool ok() const { return ok_; }

 private:
  bool reserve(std::size_t count);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool ok_ = true;
};
