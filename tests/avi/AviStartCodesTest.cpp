// Start codes found where a byte-by-byte search finds them.

#include "source/avi/AviStartCodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Gives the index of the first zero of a 0, 0, 1 prefix, or the size when there is none. For {1,
// 0, 0, 1} that is 1 from 0 or 1, and 4 from 2 onwards. Writing `i + 3 <= size` avoids the
// unsigned wrap that `size - 3` would have on shorter data.
std::size_t plainSearch(const std::vector<std::uint8_t>& data, std::size_t from) {
  for (std::size_t i = from; i + 3 <= data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return data.size();
}

TEST(AviStartCodes, FoundWhereAPlainSearchFindsThem) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {0, 0},
      {0, 0, 1},
      {1, 0, 0, 1},
      {0, 0, 0, 1, 0xB6},
      {0, 1, 0, 0, 1},
      {0, 0, 1, 0, 0, 1, 0, 0, 1},
      {5, 0, 0, 2, 0, 1, 1, 0, 0},
  };
  for (const auto& data : cases) {
    // Runs one step beyond the size, so a start outside the data is covered too, even for the
    // empty case.
    for (std::size_t from = 0; from <= data.size() + 1; ++from) {
      EXPECT_EQ(nextStartCode(data.data(), data.size(), from),
                from > data.size() ? data.size() : plainSearch(data, from))
          << "size " << data.size() << " from " << from;
    }
  }
  // Bytes of 0 and 1 only, where prefixes overlap and break off everywhere.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> data(1 + random() % 64);
    // About a third of the bytes are 1, so a given place starts a prefix with a chance near 4/27.
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random() % 3 == 0 ? 1 : 0);
    for (std::size_t from = 0; from < data.size(); ++from) {
      ASSERT_EQ(nextStartCode(data.data(), data.size(), from), plainSearch(data, from))
          << "round " << round << " from " << from;
    }
  }
}

}  // namespace
