// The bit reader the picture-header glances share, against bits written here: fixed-width fields
// and Exp-Golomb codes, at the ends of the data and past them.

#include "source/avi/AviBitReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Packs '0'/'1' characters into bytes, most significant bit first; the last byte is padded with 0.
std::vector<std::uint8_t> packBits(const std::string& bits) {
  std::vector<std::uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
  }
  return bytes;
}

// The Exp-Golomb code of `value`: value + 1 in binary behind as many zeros as it has bits after the first.
std::string expGolomb(std::uint64_t value) {
  std::string binary;
  for (std::uint64_t v = value + 1; v != 0; v >>= 1) binary.insert(binary.begin(), v & 1 ? '1' : '0');
  return std::string(binary.size() - 1, '0') + binary;
}

TEST(AviBitReader, FieldsComeMostSignificantBitFirstAndFailPastTheEnd) {
  const std::vector<std::uint8_t> bytes = packBits("101" "0000000000001" "11111111111111111111111111111111" "0110");
  AviBitReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(reader.take(3), 5u);
  EXPECT_EQ(reader.take(13), 1u);
  EXPECT_EQ(reader.take(32), 0xFFFFFFFFu);
  reader.skip(1);
  EXPECT_EQ(reader.take(0), 0u);
  EXPECT_EQ(reader.take(3), 6u);
  EXPECT_TRUE(reader.ok());
  // 52 bits read of 56: a field of 5 runs past the end, and the reader stays failed.
  EXPECT_EQ(reader.take(5), 0u);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.take(1), 0u);
  EXPECT_FALSE(reader.ok());
}

TEST(AviBitReader, SkipPastTheEndFails) {
  const std::vector<std::uint8_t> bytes = packBits("1111111111111111");
  AviBitReader exact(bytes.data(), bytes.size());
  exact.skip(16);
  EXPECT_TRUE(exact.ok());
  AviBitReader over(bytes.data(), bytes.size());
  over.skip(17);
  EXPECT_FALSE(over.ok());
  EXPECT_EQ(over.take(1), 0u);
}

TEST(AviBitReader, ExpGolombCodesReadBackTheirValues) {
  const std::vector<std::uint64_t> values = {0, 1, 2, 3, 6, 7, 25, 254, 255, 65535, 0x7FFFFFFE, 0xFFFFFFFE};
  std::string bits;
  for (std::uint64_t value : values) bits += expGolomb(value);
  const std::vector<std::uint8_t> bytes = packBits(bits);
  AviBitReader reader(bytes.data(), bytes.size());
  for (std::uint64_t value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(reader.takeExpGolomb(), value);
    EXPECT_TRUE(reader.ok());
  }
}

TEST(AviBitReader, ExpGolombCodeTooLongOrCutShortFails) {
  struct Row {
    const char* name;
    std::string bits;
  };
  const Row rows[] = {{"32 leading zeros", std::string(32, '0') + "1" + std::string(32, '0')},
                      {"cut in its leading zeros", "00000000"},
                      // 1000 takes 9 zeros and 10 value bits; two bytes end 3 short.
                      {"cut in its value bits", expGolomb(1000).substr(0, 16)},
                      {"no bits", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::uint8_t> bytes = packBits(row.bits);
    // Only whole bytes exist: a cut code must not be completed by the padding bits.
    AviBitReader reader(bytes.data(), row.bits.size() / 8);
    EXPECT_EQ(reader.takeExpGolomb(), 0u);
    EXPECT_FALSE(reader.ok());
  }
}

}  // namespace
