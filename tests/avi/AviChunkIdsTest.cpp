// Stream chunk ids: built from a stream number and read back, for one-digit and two-digit
// stream numbers and ids that only look like them.

#include "source/avi/AviChunkIds.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks chunk ids built from a stream number, and the stream and kind read back from ids, against
// four-character literals. idOf copies a literal's four characters in memory order and leaves out
// the terminator that its five-char parameter requires.
FOURCC idOf(const char (&text)[5]) {
  FOURCC id = 0;
  std::memcpy(&id, text, 4);
  return id;
}

TEST(AviChunkIds, StreamChunkIdsSpellTheStreamNumber) {
  EXPECT_EQ(streamChunkId(0, "dc"), idOf("00dc"));
  EXPECT_EQ(streamChunkId(7, "wb"), idOf("07wb"));
  EXPECT_EQ(streamChunkId(42, "pc"), idOf("42pc"));
  EXPECT_EQ(streamChunkId(99, "db"), idOf("99db"));
  EXPECT_EQ(indexChunkId(0), idOf("ix00"));
  EXPECT_EQ(indexChunkId(13), idOf("ix13"));
}

TEST(AviChunkIds, StreamNumberIsReadFromTheLeadingDigits) {
  struct Row {
    const char* id;
    int stream;
  };
  // In ASCII '/' comes just before '0' and ':' just after '9', so a digit check one too wide at
  // either end fails here. In ix00 the digits come last, which gives -1.
  const Row rows[] = {{"00dc", 0}, {"09wb", 9}, {"10db", 10}, {"99pc", 99},
                      {"ix00", -1}, {"0xdc", -1}, {"x0dc", -1}, {"/0dc", -1}, {"0:dc", -1}, {"LIST", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    FOURCC id = 0;
    std::memcpy(&id, row.id, 4);
    EXPECT_EQ(chunkStreamNumber(id), row.stream);
  }
}

TEST(AviChunkIds, DataAndPaletteChunksBelongToTheirOwnStream) {
  EXPECT_TRUE(isDataChunkOf(idOf("00dc"), 0));
  EXPECT_TRUE(isDataChunkOf(idOf("00db"), 0));
  EXPECT_TRUE(isDataChunkOf(idOf("12db"), 12));
  EXPECT_FALSE(isDataChunkOf(idOf("01dc"), 0));
  EXPECT_FALSE(isDataChunkOf(idOf("00wb"), 0));
  EXPECT_FALSE(isDataChunkOf(idOf("00pc"), 0));
  EXPECT_TRUE(isPaletteChangeOf(idOf("03pc"), 3));
  // 30 is 03 with its digits swapped, so reading them in the wrong order would match here.
  EXPECT_FALSE(isPaletteChangeOf(idOf("03pc"), 30));
  EXPECT_FALSE(isPaletteChangeOf(idOf("03dc"), 3));
}

}  // namespace
