/*
 * Feeds packed DIBs, a 40-byte header with the pixels right behind it, to cDIB and checks the
 * properties, the copied bytes and the file written from them. The same input also goes through
 * PackedDIBFileBytes, which must accept and refuse alike but point into the caller's memory
 * instead of copying. A refused load has to leave the earlier image whole, so those tests load a
 * good image first and compare it afterwards.
 */
#include "image/cDIB.h"

#include "AllocationTracker.h"
#include "ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// A null pointer becomes an empty vector, so a missing buffer shows up as a failed comparison
// instead of a crash in the test.
Bytes bytesAt(const std::uint8_t* data, std::size_t size) {
  return data == nullptr ? Bytes{} : Bytes(data, data + size);
}

// Goes from the highest byte down, shifting what it has by 8 each time: the bytes 46 00 00 00 in
// hex give 70. The result does not depend on the byte order of the machine.
std::uint32_t littleEndianAt(const Bytes& bytes, std::size_t offset, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
  }
  return value;
}

// The channels start from 1, 100 and 200, so in small images they stay apart: pixel (1, 1) is {12,
// 101, 201}. In wide images the values wrap at 256.
Bgr indexColour(int x, int y) {
  return {static_cast<std::uint8_t>(10 * x + y + 1), static_cast<std::uint8_t>(100 + x),
          static_cast<std::uint8_t>(200 + y)};
}

TEST(cDIBPackedDib, TwoByTwoFrameIsWrittenAsTheSeventyByteFile) {
  // Each row holds 6 pixel bytes and 2 pad bytes; the pad carries a marker to show it is copied as it is.
  const Bytes pixels = drawRows(2, 2, 24, indexColour, 0xAB);
  ASSERT_EQ(pixels.size(), 16u);
  // SizeImage counts the padding too: two rows of 8 bytes.
  Bytes dib = headerBytes(infoHeader(2, 2, 24, 16));
  dib.insert(dib.end(), pixels.begin(), pixels.end());

  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
  testsupport::TempDir folder;
  const std::string fileName = folder.file("frame.bmp");
  ASSERT_TRUE(image.WriteToFile(fileName));

  const Bytes file = readFile(fileName);
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // The file header is checked field by field: the total size 70 at offset 2, two reserved 16-bit
  // zeros at 6 and 8, and the pixel offset 54 at 10.
  EXPECT_EQ(littleEndianAt(file, 2, 4), 70u);
  EXPECT_EQ(littleEndianAt(file, 6, 2), 0u);
  EXPECT_EQ(littleEndianAt(file, 8, 2), 0u);
  EXPECT_EQ(littleEndianAt(file, 10, 4), 54u);
  EXPECT_EQ(Bytes(file.begin() + 14, file.begin() + 54), Bytes(dib.begin(), dib.begin() + 40));
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), pixels);
}

// Gives the header fields distinct, partly odd values, so a property that returns its neighbour's
// field fails. Compression 3 and ClrUsed 11 do not move the pixels either: no masks or colour
// table are looked for behind the header.
TEST(cDIBPackedDib, PropertiesExposeTheHeaderAndTheCopiedBytes) {
  BITMAPINFOHEADER header = infoHeader(3, -5, 32, 60);
  header.biSize = 41;  // not consulted: the rows still start right behind the 40 bytes
  header.biPlanes = 7;
  header.biCompression = 3;
  header.biXPelsPerMeter = 2835;
  header.biYPelsPerMeter = -2836;
  header.biClrUsed = 11;
  header.biClrImportant = 12;
  Bytes dib = headerBytes(header);
  for (int i = 0; i < 60; ++i) {
    dib.push_back(static_cast<std::uint8_t>(i * 7));
  }

  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
  EXPECT_EQ(image.SizeInfoHeader(), 41);
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(image.Height(), -5);
  EXPECT_EQ(image.Planes(), 7);
  EXPECT_EQ(image.BitCount(), 32);
  EXPECT_EQ(image.Compression(), 3);
  EXPECT_EQ(image.SizeImage(), 60);
  EXPECT_EQ(image.XPPM(), 2835);
  EXPECT_EQ(image.YPPM(), -2836);
  EXPECT_EQ(image.ClrUsed(), 11);
  EXPECT_EQ(image.ClrImportant(), 12);
  EXPECT_EQ(image.Channels(), 4);
  // The letters B and M read as one little-endian 16-bit number.
  EXPECT_EQ(image.FileType(), 0x4D42);
  EXPECT_EQ(image.SizeFileHeader(), 60 + 54);
  EXPECT_EQ(image.BitOffset(), 54);
  EXPECT_EQ(image.SizeBitmapInfo(), 40);
  EXPECT_EQ(bytesAt(image.PointerToBitmapInfo(), 40), Bytes(dib.begin(), dib.begin() + 40));
  EXPECT_EQ(bytesAt(image.PointerToBits(), 60), Bytes(dib.begin() + 40, dib.end()));
  EXPECT_NE(image.PointerToBits(), dib.data() + 40) << "the pixels must be copied, not borrowed";
}

// Each case runs both ways of taking a packed DIB, which must agree on what is accepted. The
// limits are 16 bits per pixel and a positive SizeImage that still fits with the 54 header bytes:
// 0x7FFFFFFF - 53 + 54 is 0x80000000, one too many for a signed 32-bit field.
TEST(cDIBPackedDib, AcceptsSixteenBitsAndMoreAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::int16_t bitCount;
    std::int32_t sizeImage;
    bool accepted;
  };
  const Case cases[] = {
      {"16 bits", 16, 8, true},     {"24 bits", 24, 8, true},      {"32 bits", 32, 8, true},
      {"15 bits", 15, 8, false},    {"8 bits", 8, 8, false},       {"negative bits", -24, 8, false},
      {"size 0", 24, 0, false},     {"size -16", 24, -16, false},  {"size 1", 24, 1, true},
      // 54 more bytes would not fit the file header's 32-bit size; refused before anything is read.
      {"size past the file size field", 24, 0x7FFFFFFF - 53, false},
  };
  const Bytes previous = packedDib(2, 2, 24, indexColour);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDIB image;
    ASSERT_TRUE(image.CreateFromPackedDIBPointer(previous.data()));
    Bytes dib = headerBytes(infoHeader(1, 1, c.bitCount, c.sizeImage));
    // Only 8 bytes follow the header. That covers the accepted sizes, while the oversized case
    // would run far beyond the buffer if its pixels were touched before the refusal.
    dib.resize(dib.size() + 8, 0x5A);

    EXPECT_EQ(image.CreateFromPackedDIBPointer(dib.data()), c.accepted);
    // The file bytes taken from the Packed DIB itself: the same refusals, the same file.
    const std::optional<BmpFileBytes> inPlace = cDIB::PackedDIBFileBytes(dib.data());
    EXPECT_EQ(inPlace.has_value(), c.accepted);
    // Both conditions are needed: the optional may be dereferenced only when it holds a value, and
    // after a refusal the object still describes the previous image.
    if (c.accepted && inPlace) {
      const BmpFileBytes loaded = image.FileBytes();
      EXPECT_EQ(Bytes(inPlace->fileHeader.begin(), inPlace->fileHeader.end()),
                Bytes(loaded.fileHeader.begin(), loaded.fileHeader.end()));
      EXPECT_EQ(bytesAt(inPlace->bitmapInfo, inPlace->bitmapInfoSize),
                bytesAt(loaded.bitmapInfo, loaded.bitmapInfoSize));
      EXPECT_EQ(bytesAt(inPlace->bits, inPlace->bitsSize), bytesAt(loaded.bits, loaded.bitsSize));
      // The returned pointers lead into dib, so they are valid only as long as that buffer lives
      // and is not resized.
      EXPECT_EQ(inPlace->bits, dib.data() + 40) << "read in place, not copied";
    }
    if (c.accepted) {
      EXPECT_EQ(image.BitCount(), c.bitCount);
      EXPECT_EQ(bytesAt(image.PointerToBits(), static_cast<std::size_t>(c.sizeImage)),
                Bytes(static_cast<std::size_t>(c.sizeImage), 0x5A));
      continue;
    }
    // A refused load leaves the whole object as it was.
    EXPECT_EQ(image.BitCount(), 24);
    EXPECT_EQ(image.SizeImage(), 16);
    EXPECT_EQ(bytesAt(image.PointerToBits(), 16), Bytes(previous.begin() + 40, previous.end()));
  }
}

// Null must be refused by the loading method and by the static one, before any header field is
// read.
TEST(cDIBPackedDib, NullIsRefusedAndTheHeldImageKept) {
  const Bytes dib = packedDib(3, 1, 24, indexColour);
  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
  EXPECT_FALSE(image.CreateFromPackedDIBPointer(nullptr));
  EXPECT_FALSE(cDIB::PackedDIBFileBytes(nullptr).has_value());
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(bytesAt(image.PointerToBits(), 12), Bytes(dib.begin() + 40, dib.end()));
}

// The second image is smaller in size and depth, 8 bytes of pixels after 60, so a field or length
// left over from the first would show. The size of the file becomes 54 + 8 = 62.
TEST(cDIBPackedDib, AFurtherLoadReplacesTheWholeImage) {
  const Bytes first = packedDib(5, 3, 32, indexColour);
  const Bytes second = packedDib(1, 2, 24, indexColour);
  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(first.data()));
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(second.data()));
  EXPECT_EQ(image.width(), 1);
  EXPECT_EQ(image.Height(), 2);
  EXPECT_EQ(image.BitCount(), 24);
  EXPECT_EQ(image.SizeImage(), 8);
  EXPECT_EQ(image.SizeFileHeader(), 62);
  EXPECT_EQ(bytesAt(image.PointerToBits(), 8), Bytes(second.begin() + 40, second.end()));
}

// A row of 641 pixels is 1923 bytes, padded to 1924, so 479 rows take 921596 bytes. Loading a
// second frame of that size must allocate less than 4096 bytes at once, which rules out a new
// pixel buffer.
TEST(cDIBPackedDib, FramesOfOneSizeReuseTheBufferOfTheFirst) {
  const Bytes first = packedDib(641, 479, 24, indexColour);
  Bytes second = first;
  // Flipping the last byte makes the frames differ at the very end, so the final check proves that
  // the second frame was copied in full length into the reused buffer.
  second.back() ^= 0xFF;
  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(first.data()));
  resetLargestAllocation();
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(second.data()));
  EXPECT_LT(largestAllocation(), 4096u);
  EXPECT_EQ(image.PointerToBits()[image.SizeImage() - 1], second.back());
}

// Before any load the numbers are 0 and the pointers null, and writing fails without creating an
// empty file.
TEST(cDIBPackedDib, AnEmptyObjectHoldsNothingAndWritesNothing) {
  const cDIB image;
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.SizeImage(), 0);
  EXPECT_EQ(image.FileType(), 0);
  EXPECT_EQ(image.SizeBitmapInfo(), 0);
  EXPECT_EQ(image.PointerToBits(), nullptr);
  EXPECT_EQ(image.PointerToBitmapInfo(), nullptr);
  testsupport::TempDir folder;
  const std::string fileName = folder.file("empty.bmp");
  EXPECT_FALSE(image.WriteToFile(fileName));
  EXPECT_FALSE(std::filesystem::exists(fileName));
}

}  // namespace
