// Gathered writes: pieces of any size, across the limit of one system call, land whole and in order.

#include "image/OutputFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// 128 KiB, 131072 bytes; the sizes in the first test are built around it.
constexpr std::size_t kCall = std::size_t{128} << 10;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `size` bytes that differ from those of any other piece.
std::string piece(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 17) & 0xFF);
  return bytes;
}

TEST(OutputFileTest, PiecesOfEverySizeLandWholeAndInOrder) {
  // 2764800 is 1280 × 720 × 3. In the third case 131018 + 14 + 40 comes to exactly 131072, so the
  // final one-byte piece starts right at the limit. Zero sizes stand first, between and last, to
  // show that an empty piece neither ends the write nor shifts what follows.
  const struct {
    const char* what;
    std::array<std::size_t, 4> sizes;
  } cases[] = {
      {"a 720p BMP", {14, 40, 2764800, 0}},
      {"exactly one call", {kCall, 0, 0, 0}},
      {"the limit inside a later piece", {kCall - 54, 14, 40, 1}},
      {"empty pieces among large ones", {0, 3 * kCall + 7, 0, 5}},
  };
  testsupport::TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<std::string, 4> pieces;
    for (int i = 0; i < 4; ++i) pieces[i] = piece(c.sizes[i], i);
    const std::string name = folder.file(c.what);
    OutputFile file(name);
    ASSERT_TRUE(file.write({{pieces[0].data(), pieces[0].size()},
                            {pieces[1].data(), pieces[1].size()},
                            {pieces[2].data(), pieces[2].size()},
                            {pieces[3].data(), pieces[3].size()}}));
    // The content is read while `file` is still in scope, so commit() alone must make it visible
    // under its name.
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contentOf(name), pieces[0] + pieces[1] + pieces[2] + pieces[3]);
  }
}

// Nine one-byte pieces, each a different letter, so a lost, repeated or reordered piece changes
// the text.
TEST(OutputFileTest, MorePiecesThanOneCallGathersLandInOrder) {
  testsupport::TempDir folder;
  const std::string bytes = "abcdefghi";
  const std::string name = folder.file("nine");
  OutputFile file(name);
  ASSERT_TRUE(file.write({{&bytes[0], 1}, {&bytes[1], 1}, {&bytes[2], 1}, {&bytes[3], 1}, {&bytes[4], 1},
                          {&bytes[5], 1}, {&bytes[6], 1}, {&bytes[7], 1}, {&bytes[8], 1}}));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(contentOf(name), bytes);
}

}  // namespace
