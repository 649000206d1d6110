/*
 * Loads bitmap files into a cDIB, writes them back, and checks the bytes, the properties, the
 * messages raised and what is left on disk. Small builders put the files together in memory and
 * the tests place them in temporary folders. A MessageRecorder collects what is raised during its
 * life, so the point where it is created decides which calls are counted. The write tests after
 * the first two start from a packed DIB, so their results do not depend on the file reader.
 */
#include "image/cDIB.h"

#include "AllocationTracker.h"
#include "ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using platform::MessageIcon;

// The first channel follows the column and the second the row, so pixel (2, 1) gives {3, 2, 9},
// and rows or columns that change places change the bytes.
Bgr indexColour(int x, int y) {
  return {static_cast<std::uint8_t>(x + 1), static_cast<std::uint8_t>(y + 1), static_cast<std::uint8_t>(x * y + 7)};
}

// A plain 24-bit file of width × height pixels: BitOffset 54.
Bytes plainBmp(int width, int height) {
  // The size fields come from the rows as drawn, padding included: 3 x 2 pixels take 9 bytes a
  // row, padded to 12, so SizeImage is 24 and the size of the file 78.
  const Bytes pixels = drawRows(width, height, 24, indexColour);
  const auto sizeImage = static_cast<std::int32_t>(pixels.size());
  return bmpFile(54 + sizeImage, 54, headerBytes(infoHeader(width, height, 24, sizeImage)), pixels);
}

// A 16-colour file: 4 bits per pixel, a 64-byte colour table, BitOffset 118.
Bytes sixteenColourBmp(std::int32_t sizeFileHeader) {
  // Five pixels of 4 bits are 20 bits, which pad to 4 bytes a row, so three rows make the
  // SizeImage of 12.
  BITMAPINFOHEADER header = infoHeader(5, 3, 4, 12);
  header.biClrUsed = 16;
  Bytes bitmapInfo = headerBytes(header);
  // Sixteen entries of 4 bytes bring the bitmap info from 40 to 104 bytes; with the 14 of the file
  // header the pixels start at 118.
  for (int entry = 0; entry < 16; ++entry) {
    bitmapInfo.insert(bitmapInfo.end(), {static_cast<std::uint8_t>(entry * 16), static_cast<std::uint8_t>(255 - entry),
                                         static_cast<std::uint8_t>(entry), 0});
  }
  Bytes pixels;
  // The high half of each byte counts up and the low half down, 0x0F, 0x1E and on to 0xB4, so no
  // two of the twelve bytes are alike.
  for (int i = 0; i < 12; ++i) {
    pixels.push_back(static_cast<std::uint8_t>(0x10 * (i % 16) + (15 - i % 16)));
  }
  return bmpFile(sizeFileHeader, 118, bitmapInfo, pixels);
}

// The expected message text: the sentence, a CR LF pair, then the file name exactly as it was
// passed in.
std::string named(const char* text, const std::string& fileName) {
  return std::string(text) + "\r\n" + fileName;
}

TEST(cDIBFile, ReadAndWrittenBackUnchanged) {
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t sizeBitmapInfo;
    // How many leading bytes of the source must come back; anything behind them has to be dropped.
    std::size_t writtenLength;
  };
  const Bytes plain = plainBmp(3, 2);
  Bytes trailing = plainBmp(2, 2);
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  const Case cases[] = {
      {"plain 24-bit", plain, 40, plain.size()},
      {"16 colours", sixteenColourBmp(130), 104, 130},
      // SizeFileHeader is written as it was read, even when it is wrong.
      {"16 colours, size field 0", sixteenColourBmp(0), 104, 130},
      // Only BitOffset + SizeImage bytes make the image; what follows is not kept.
      {"trailing bytes", trailing, 40, 70},
  };
  // All cases share copy.bmp, so the last one, 70 bytes long, must also shorten the 130 bytes the
  // case before it left there.
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.file("source.bmp");
    const std::string copy = folder.file("copy.bmp");
    writeFile(source, c.file);
    MessageRecorder recorder;
    cDIB image;
    ASSERT_TRUE(image.CreateFromFile(source));
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(image.SizeBitmapInfo(), c.sizeBitmapInfo);
    // The pixels follow the 14-byte file header and the bitmap info with no gap.
    EXPECT_EQ(image.BitOffset(), c.sizeBitmapInfo + 14);
    ASSERT_TRUE(image.WriteToFile(copy));
    EXPECT_EQ(readFile(copy), Bytes(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.writtenLength)));
  }
}

// With SizeImage 0 the loader has to work the size out: the bits of a row rounded up to a multiple
// of 32, times the height without its sign. The 33 x 2 case at 1 bit needs 33 bits, so 8 bytes a
// row and 16 in all.
TEST(cDIBFile, SizeImage0OfUncompressedRowsIsTheSizeOfTheRows) {
  struct Case {
    const char* name;
    BITMAPINFOHEADER header;
    Bytes colourTableOrMasks;
    std::size_t rowBytes;  // each row padded to 4 bytes
  };
  const auto header = [](std::int32_t width, std::int32_t height, std::int16_t bitCount,
                         std::int32_t compression = BI_RGB) {
    BITMAPINFOHEADER h = infoHeader(width, height, bitCount, 0);
    h.biCompression = compression;
    return h;
  };
  const Bytes twoColours = {0, 0, 0, 0, 255, 255, 255, 0};
  // Three little-endian masks, 0xF800, 0x07E0 and 0x001F, for compression 3. They sit between
  // header and pixels as a colour table would, so they count towards BitOffset.
  const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  const Case cases[] = {
      {"24 bits, 3 x 2", header(3, 2, 24), {}, 12},
      {"24 bits top-down, 5 x 3", header(5, -3, 24), {}, 16},
      {"32 bits, 7 x 5", header(7, 5, 32), {}, 28},
      {"1 bit, 33 x 2", header(33, 2, 1), twoColours, 8},
      {"4 bits, 9 x 3", header(9, 3, 4), Bytes(64, 0x40), 8},
      {"8 bits, 3 x 4", header(3, 4, 8), Bytes(1024, 0x80), 4},
      {"16 bits with masks, 3 x 2", header(3, 2, 16, 3), masks565, 8},
  };
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A top-down bitmap has a negative height, so 5 x -3 still has three rows.
    const std::size_t rows = static_cast<std::size_t>(std::abs(c.header.biHeight));
    Bytes pixels(c.rowBytes * rows);
    // Stepping by 7 repeats only after 256 bytes, so pixels read from a slightly wrong offset do
    // not match.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Bytes bitmapInfo = headerBytes(c.header);
    bitmapInfo.insert(bitmapInfo.end(), c.colourTableOrMasks.begin(), c.colourTableOrMasks.end());
    const auto bitOffset = static_cast<std::int32_t>(14 + bitmapInfo.size());
    // The three bytes of 9 lie behind the rows. A loader that took everything up to the end of the
    // file as pixels would report a SizeImage three too large.
    const Bytes file =
        bmpFile(bitOffset + static_cast<std::int32_t>(pixels.size()), bitOffset, bitmapInfo, pixels, {9, 9, 9});
    const std::string source = folder.file("source.bmp");
    const std::string copy = folder.file("copy.bmp");
    writeFile(source, file);

    MessageRecorder recorder;
    cDIB image;
    ASSERT_TRUE(image.CreateFromFile(source));
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(image.SizeImage(), static_cast<std::int32_t>(pixels.size()));
    EXPECT_EQ(Bytes(image.PointerToBits(), image.PointerToBits() + image.SizeImage()), pixels);
    // The file's own header, SizeImage 0 included, is written back as it was.
    ASSERT_TRUE(image.WriteToFile(copy));
    EXPECT_EQ(readFile(copy), Bytes(file.begin(), file.end() - 3));
  }
}

// Channels is BitCount / 8 with halves going to the even neighbour: 12 bits are 1.5 and give 2, 20
// bits are 2.5 and also give 2, 36 bits are 4.5 and give 4. Ordinary rounding up would give 3 and
// 5 for the last two.
TEST(cDIBFile, ChannelsRoundsHalfToEven) {
  struct Case {
    std::int16_t bitCount;
    std::int32_t channels;
  };
  const Case cases[] = {{24, 3}, {32, 4}, {16, 2}, {8, 1}, {4, 0}, {12, 2}, {20, 2}, {1, 0}, {28, 4}, {36, 4}, {44, 6}};
  testsupport::TempDir folder;
  const std::string fileName = folder.file("depth.bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "BitCount " << c.bitCount);
    // SizeImage is stated as 4, so unusual depths such as 12 or 36 bits load without a size being
    // derived from the row.
    writeFile(fileName, bmpFile(58, 54, headerBytes(infoHeader(1, 1, c.bitCount, 4)), Bytes(4, 0)));
    cDIB image;
    ASSERT_TRUE(image.CreateFromFile(fileName));
    EXPECT_EQ(image.BitCount(), c.bitCount);
    EXPECT_EQ(image.Channels(), c.channels);
  }
}

// Every case must fail in the same way: one message, no descriptor left open, no large allocation,
// and the image held before still in place. The sizes in a header must therefore be checked
// against the file before memory is reserved for them.
TEST(cDIBFile, MalformedFilesAreRefusedClosedAndNeverSizeAnAllocation) {
  struct Case {
    const char* name;
    Bytes file;
  };
  // The size field of the file header is 0 in these files; the cases turn on BitOffset, SizeImage
  // and the number of bytes really present.
  const auto withSizes = [](std::int32_t bitOffset, std::int32_t sizeImage, std::size_t pixelBytes) {
    return bmpFile(0, bitOffset, headerBytes(infoHeader(2, 2, 24, sizeImage)), Bytes(pixelBytes, 0x33));
  };
  const Bytes plain = plainBmp(2, 2);
  // Several cases sit right at a limit. Rows of 0x4000 pixels at 32 bits are 0x10000 bytes, and
  // 0x8000 of them make 2^31, one more than a signed 32-bit size can hold. The two 0x7FFFFFF0
  // fields add up to 0xFFFFFFE0, which is -32 in 32 bits and would slip past a check made on a
  // wrapped sum. BitOffset 53 comes with 17 pixel bytes, so the file is long enough and only the
  // offset into the header can be the reason to refuse it.
  const Case cases[] = {
      {"not BM",
       [&] {
         Bytes b = plain;
         b[0] = 'P';
         b[1] = 'K';
         return b;
       }()},
      {"MB",
       [&] {
         Bytes b = plain;
         b[0] = 'M';
         b[1] = 'B';
         return b;
       }()},
      {"empty file", {}},
      {"only BM", {'B', 'M'}},
      {"file header only", Bytes(plain.begin(), plain.begin() + 14)},
      {"info header cut short", Bytes(plain.begin(), plain.begin() + 40)},
      {"SizeImage 0, rows one byte short", withSizes(54, 0, 15)},
      {"SizeImage 0, run-length rows",
       [&] {
         BITMAPINFOHEADER header = infoHeader(2, 2, 8, 0);
         header.biCompression = 1;  // BI_RLE8: its size cannot be told from the rows
         return bmpFile(0, 54, headerBytes(header), Bytes(16, 0x33));
       }()},
      {"SizeImage 0, width 0", bmpFile(0, 54, headerBytes(infoHeader(0, 2, 24, 0)), Bytes(16, 0x33))},
      {"SizeImage 0, height 0", bmpFile(0, 54, headerBytes(infoHeader(2, 0, 24, 0)), Bytes(16, 0x33))},
      {"SizeImage 0, bit count 0", bmpFile(0, 54, headerBytes(infoHeader(2, 2, 0, 0)), Bytes(16, 0x33))},
      {"SizeImage 0, rows of 2^31 by 2^31 pixels",
       bmpFile(0, 54, headerBytes(infoHeader(0x7FFFFFFF, -0x7FFFFFFF, 32, 0)), Bytes(16, 0x33))},
      {"SizeImage 0, rows asking for 2 GB",
       bmpFile(0, 54, headerBytes(infoHeader(0x4000, 0x8000, 32, 0)), Bytes(16, 0x33))},
      {"SizeImage negative", withSizes(54, -16, 16)},
      {"BitOffset 53", withSizes(53, 16, 17)},
      {"BitOffset 14", withSizes(14, 16, 16)},
      {"BitOffset negative", withSizes(-100, 16, 16)},
      {"pixels one byte short", withSizes(54, 16, 15)},
      {"BitOffset past the end", withSizes(4000, 16, 16)},
      {"SizeImage asks for 2 GB", withSizes(54, 0x7FFFFF00, 16)},
      {"offset and size overflow", withSizes(0x7FFFFFF0, 0x7FFFFFF0, 16)},
  };
  testsupport::TempDir folder;
  const std::string fileName = folder.file("bad.bmp");
  const Bytes good = packedDib(3, 1, 24, indexColour);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(fileName, c.file);
    cDIB image;
    ASSERT_TRUE(image.CreateFromPackedDIBPointer(good.data()));
    // Created after the good load, so the single message expected below can only come from the
    // refused file.
    MessageRecorder recorder;
    const int descriptorsBefore = openDescriptorCount();
    // Reset last, so the buffers made while setting up the case do not count as the loader's
    // largest allocation.
    resetLargestAllocation();

    EXPECT_FALSE(image.CreateFromFile(fileName));
    EXPECT_LT(largestAllocation(), 64u * 1024u);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, named("File is not a supported bitmap format:", fileName));
    EXPECT_EQ(recorder.messages()[0].title, "Cinestrip");
    EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Information);
    // The object keeps the image it held.
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.BitOffset(), 54);
    EXPECT_EQ(image.SizeImage(), 12);
    // The pixels of a packed DIB without a colour table start behind its 40-byte header; 3 pixels
    // of 24 bits are 9 bytes, padded to the 12 compared here.
    EXPECT_EQ(Bytes(image.PointerToBits(), image.PointerToBits() + 12), Bytes(good.begin() + 40, good.end()));
  }
}

TEST(cDIBFile, MissingFileIsNamedWithTheErrorIcon) {
  testsupport::TempDir folder;
  const std::string fileName = folder.file("no such file.bmp");
  MessageRecorder recorder;
  cDIB image;
  EXPECT_FALSE(image.CreateFromFile(fileName));
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, named("File does not exist:", fileName));
  EXPECT_EQ(recorder.messages()[0].title, "Cinestrip");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Error);
  EXPECT_EQ(image.PointerToBits(), nullptr);
}

TEST(cDIBFile, FileWriteLockedElsewhereIsReportedLocked) {
  testsupport::TempDir folder;
  const std::string fileName = folder.file("locked.bmp");
  writeFile(fileName, plainBmp(2, 2));
  // A lock on its own open of the file conflicts as another process's would.
  const int holder = open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // The empty braces zero the other fields: start and length 0 cover the whole file, and an open
  // file description lock needs a process id of 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0) << std::strerror(errno);

  MessageRecorder recorder;
  cDIB image;
  EXPECT_FALSE(image.CreateFromFile(fileName));
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, named("File is locked - cannot access:", fileName));
  EXPECT_EQ(recorder.messages()[0].title, "Cinestrip");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Error);

  // The lock belongs to this open file description, so closing its only descriptor releases it.
  close(holder);
  EXPECT_TRUE(image.CreateFromFile(fileName)) << "the file reads once the lock is gone";
  // Still the one message from the locked attempt: a load that succeeds adds none.
  EXPECT_EQ(recorder.messages().size(), 1u);
}

// A folder at the path fails with EISDIR, which has no sentence of its own: the message is the
// system text alone, without the file name and with the Information icon.
TEST(cDIBFile, AnOpenThatFailsOtherwiseShowsTheSystemText) {
  testsupport::TempDir folder;
  const std::string directory = folder.file("folder.bmp");
  std::filesystem::create_directory(directory);
  MessageRecorder recorder;
  cDIB image;
  EXPECT_FALSE(image.CreateFromFile(directory));
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, std::strerror(EISDIR));
  EXPECT_EQ(recorder.messages()[0].title, "Cinestrip");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Information);
}

// The old file has 1000 bytes and the new one 14 + 40 + 16 = 70. Overwriting without truncation
// would leave 930 old bytes at the end.
TEST(cDIBFile, WriteCutsALongerFileToTheNewLength) {
  testsupport::TempDir folder;
  const std::string fileName = folder.file("old.bmp");
  writeFile(fileName, Bytes(1000, 0xEE));
  const Bytes dib = packedDib(2, 2, 24, indexColour);
  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
  ASSERT_TRUE(image.WriteToFile(fileName));
  const Bytes file = readFile(fileName);
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), Bytes(dib.begin() + 40, dib.end()));
}

// A failed write reports through its return value only and raises no message, unlike a failed
// load. It must not create the missing parent folder or disturb the folder that has the name.
TEST(cDIBFile, WriteThatCannotCreateTheFileFails) {
  testsupport::TempDir folder;
  std::filesystem::create_directory(folder.file("taken"));
  struct Case {
    const char* name;
    std::string fileName;
  };
  const Case cases[] = {
      {"missing folder", folder.file("missing/frame.bmp")},
      {"name of a folder", folder.file("taken")},
      {"empty name", ""},
  };
  const Bytes dib = packedDib(2, 2, 24, indexColour);
  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecorder recorder;
    EXPECT_FALSE(image.WriteToFile(c.fileName));
    EXPECT_TRUE(recorder.messages().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("taken")));
}

// The 64 rows of 192 bytes make a file of 12342 bytes, far over the limit set below, so the write
// starts and then breaks off; the partial file has to be removed.
TEST(cDIBFile, WriteThatFailsPartWayLeavesNoFile) {
  testsupport::TempDir folder;
  const std::string fileName = folder.file("cut.bmp");
  const Bytes dib = packedDib(64, 64, 24, indexColour);
  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));

  // A file-size limit makes the writes past 100 bytes fail with EFBIG.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previousLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
  rlimit smallLimit = previousLimit;
  // Only the soft limit is lowered, because a process without privileges may not raise its hard
  // limit again.
  smallLimit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &smallLimit), 0);
  // The result is kept and checked later, so that the process-wide limit and signal handler are
  // restored before any expectation runs. With SIGXFSZ at its default action the write would end
  // the process instead of failing.
  const bool written = image.WriteToFile(fileName);
  setrlimit(RLIMIT_FSIZE, &previousLimit);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(fileName));
}

TEST(cDIBFile, CloseThatFailsOnADeviceIsReportedAndTheDeviceKept) {
  const Bytes dib = packedDib(2, 2, 24, indexColour);
  cDIB image;
  ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
  // /dev/full takes the open but fails the flush at close with ENOSPC.
  EXPECT_FALSE(image.WriteToFile("/dev/full"));
  // Removing the output after a failed write is right for a partial file, but must not extend to a
  // device node that was there before.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
