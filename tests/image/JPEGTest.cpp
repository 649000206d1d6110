/*
 * Saves generated pictures as JPEG, decodes the bytes back and compares them with the painter that
 * drew the source. JPEG is lossy, so decoded pictures are judged by colour distance at a corner
 * and by PSNR; the byte-for-byte check is kept for two encodes of the same pixels. loadPacked
 * turns a Packed DIB into a cDIB, and roundTrip saves it in a scratch folder, requires that no
 * message was shown and hands back the decoded picture. The failure tests demand the reverse:
 * false, one message and no file left behind.
 */
#include "image/JPEG.h"

#include "ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>
#include <sys/resource.h>

namespace {

using platform::MessageIcon;

// The sizes are captured by value, so the painter stays usable after the caller's variables are
// gone.
Painter patternFor(int width, int height) {
  return [width, height](int x, int y) { return testPattern(x, y, width, height); };
}

// The largest difference in one channel, not a sum: (10, 20, 30) against (13, 20, 25) gives 5. The
// bytes are promoted to int before the subtraction, so a negative difference reaches abs intact.
int colourDistance(const Bgr& a, const Bgr& b) {
  return std::max({std::abs(a.blue - b.blue), std::abs(a.green - b.green), std::abs(a.red - b.red)});
}

// Only a pointer is passed, so the header must describe the bytes behind it correctly. Callers
// pass temporaries that die with their statement, and the image is used after that. A refused DIB
// is reported but the image is still returned, because ASSERT cannot be used in a function that
// returns a value.
cDIB loadPacked(const Bytes& dib) {
  cDIB image;
  EXPECT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
  return image;
}

// Writes `image` at `quality` and decodes the file back; width 0 when anything failed.
DecodedImage roundTrip(const cDIB& image, int quality, Bytes* fileBytes = nullptr) {
  testsupport::TempDir folder;
  const std::string fileName = folder.file("frame.jpg");
  // Must be alive before SaveJPG runs, so that a message is recorded and not shown.
  MessageRecorder recorder;
  const bool saved = SaveJPG(image, fileName, quality);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(recorder.messages().empty());
  const Bytes jpeg = readFile(fileName);
  // Filled even when saving failed; readFile then gives an empty vector if there is no file.
  if (fileBytes != nullptr) {
    *fileBytes = jpeg;
  }
  return saved ? decodeJpeg(jpeg) : DecodedImage{};
}

TEST(SaveJPG, DecodesBackUprightAndUnskewedAtEverySize) {
  // Widths such as 17 and 101 need row padding (17 × 3 = 51 bytes, stored as 52), while 64 needs
  // none. 64x48 fills whole 16-pixel blocks; 33x16 and 17x9 spill over into partly used ones.
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {3, 5}, {17, 9}, {33, 16}, {63, 31}, {64, 48}, {101, 7}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const Painter paint = patternFor(width, height);
    const DecodedImage decoded = roundTrip(loadPacked(packedDib(width, height, 24, paint)), 10);
    ASSERT_EQ(decoded.width, width);
    ASSERT_EQ(decoded.height, height);
    // The top-left pixel is nearer its own colour than to those of the corners a flip would bring there.
    const Bgr topLeft = decoded.at(0, 0);
    EXPECT_LE(colourDistance(topLeft, paint(0, 0)), 12);
    // With a single row both distances would be to the same pixel, and a strict comparison could
    // not hold. The width check below is guarded for the same reason.
    if (height > 1) {
      EXPECT_LT(colourDistance(topLeft, paint(0, 0)), colourDistance(topLeft, paint(0, height - 1)));
    }
    if (width > 1) {
      EXPECT_LT(colourDistance(topLeft, paint(0, 0)), colourDistance(topLeft, paint(width - 1, 0)));
    }
    // A wrong row pitch shears the rows apart and costs far more than this.
    EXPECT_GT(psnr(decoded, paint), 30.0);
  }
}

TEST(SaveJPG, WritesBaselineJfifWithTwoByTwoChroma) {
  const Painter paint = patternFor(40, 30);
  Bytes jpeg;
  const DecodedImage decoded = roundTrip(loadPacked(packedDib(40, 30, 24, paint)), 8, &jpeg);
  // Stops the test before the fixed offsets below could read past a short or empty file.
  ASSERT_GT(jpeg.size(), 20u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(Bytes(jpeg.begin() + 2, jpeg.begin() + 4), (Bytes{0xFF, 0xE0})) << "APP0 first";
  // The explicit length 5 keeps the closing zero byte in the expected string; without it the
  // string would end after four letters and never match.
  EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
  EXPECT_EQ(decoded.subsampling, TJSAMP_420);
  EXPECT_EQ(decoded.colorspace, TJCS_YCbCr);
  // Baseline: a SOF0 frame with 3 components, no progressive or extended frame.
  bool baselineFrame = false;
  // Starts behind the two-byte start marker, and the bound keeps the furthest read, i + 9, inside
  // the file. Counted from the marker's 0xFF, two marker bytes and two length bytes put the sample
  // precision at 4; height and width take 5 to 8, and the component count is at 9.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2)) {
      FAIL() << "non-baseline frame marker at " << i;
    }
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      baselineFrame = true;
      EXPECT_EQ(jpeg[i + 4], 8) << "8-bit samples";
      EXPECT_EQ(jpeg[i + 9], 3) << "three components";
      break;
    }
  }
  EXPECT_TRUE(baselineFrame);
}

TEST(SaveJPG, EachQualityStaysCloseAndHigherQualityWritesMore) {
  const int width = 96;
  const int height = 64;
  const Painter paint = patternFor(width, height);
  const cDIB image = loadPacked(packedDib(width, height, 24, paint));
  // Zero starts let quality 1 pass both comparisons with a previous step that does not exist.
  std::size_t previousSize = 0;
  double previousPsnr = 0;
  for (int quality = 1; quality <= 10; ++quality) {
    SCOPED_TRACE(testing::Message() << "quality " << quality);
    Bytes jpeg;
    const DecodedImage decoded = roundTrip(image, quality, &jpeg);
    ASSERT_EQ(decoded.width, width);
    // The floor below is 22 + 1.1 × quality, so it runs from 23.1 dB at quality 1 to 33 dB at
    // quality 10.
    const double quality_dB = psnr(decoded, paint);
    // The floor rises with quality: about 25 dB at 1 and 33 dB at 10 leave room under what
    // the encoder gives (26 to 50 dB), while a skewed or flipped picture falls far below 20.
    EXPECT_GT(quality_dB, 22.0 + 1.1 * quality);
    // Size has to grow strictly at each step, while PSNR may slip by up to 0.5 dB between
    // neighbouring qualities.
    EXPECT_GT(jpeg.size(), previousSize);
    EXPECT_GT(quality_dB, previousPsnr - 0.5);
    previousSize = jpeg.size();
    previousPsnr = quality_dB;
  }
}

TEST(SaveJPG, ReadsOtherRowLayoutsAsTheirColours) {
  // `load` fills the image from what the painter draws, using the scratch path only when it needs
  // a file; `expected` is what the decoded picture is measured against, which differs from the
  // painter where 16-bit storage drops low bits.
  struct Case {
    const char* name;
    std::function<bool(cDIB&, const Painter&, const std::string&)> load;
    Painter expected;
  };
  const int width = 37;
  const int height = 21;
  const Painter paint = patternFor(width, height);
  const auto quantized = [&paint](bool is565) -> Painter {
    return [&paint, is565](int x, int y) {
      const Bgr c = paint(x, y);
      // Keeps the top bits and repeats the highest of them in the gap, so full brightness stays
      // full. For 200 at 5 bits: kept is 25, 25 << 3 is 200, 25 >> 2 is 6, giving 206; 255 comes
      // back as 255.
      const auto widen = [](int value, int bits) {
        const int kept = value >> (8 - bits);
        return static_cast<std::uint8_t>((kept << (8 - bits)) | (kept >> (2 * bits - 8)));
      };
      return Bgr{widen(c.blue, 5), widen(c.green, is565 ? 6 : 5), widen(c.red, 5)};
    };
  };
  const Case cases[] = {
      {"32-bit rows, fourth byte ignored",
       [&](cDIB& image, const Painter& p, const std::string&) {
         // The temporary vector lives until the whole expression ends, so its pointer is valid
         // throughout the call.
         return image.CreateFromPackedDIBPointer(packedDib(width, height, 32, p).data());
       },
       paint},
      {"24-bit top-down rows",
       [&](cDIB& image, const Painter& p, const std::string&) {
         return image.CreateFromPackedDIBPointer(packedDib(width, -height, 24, p).data());
       },
       paint},
      {"16-bit 5-5-5 rows",
       [&](cDIB& image, const Painter& p, const std::string&) {
         const Bytes rows = draw16BitRows(width, height, false, p);
         // Each 16-bit row is 37 × 2 = 74 bytes, padded to 76, so 21 rows give a size field of
         // 1596.
         Bytes dib = headerBytes(infoHeader(width, height, 16, static_cast<std::int32_t>(rows.size())));
         dib.insert(dib.end(), rows.begin(), rows.end());
         return image.CreateFromPackedDIBPointer(dib.data());
       },
       quantized(false)},
      {"16-bit 5-6-5 bit-field file",
       [&](cDIB& image, const Painter& p, const std::string& scratch) {
         const Bytes rows = draw16BitRows(width, height, true, p);
         BITMAPINFOHEADER header = infoHeader(width, height, 16, static_cast<std::int32_t>(rows.size()));
         header.biCompression = 3;
         Bytes info = headerBytes(header);
         // Three little-endian 32-bit masks follow the header: red 0xF800, green 0x07E0 and blue
         // 0x001F.
         info.insert(info.end(), {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
         // The pixels start at 66: 14 bytes of file header, 40 of info header and 12 of masks.
         writeFile(scratch, bmpFile(0, 66, info, rows));
         return image.CreateFromFile(scratch);
       },
       quantized(true)},
  };
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDIB image;
    ASSERT_TRUE(c.load(image, paint, folder.file("source.bmp")));
    const DecodedImage decoded = roundTrip(image, 10);
    ASSERT_EQ(decoded.width, width);
    ASSERT_EQ(decoded.height, height);
    EXPECT_LE(colourDistance(decoded.at(0, 0), c.expected(0, 0)), 40);
    EXPECT_GT(psnr(decoded, c.expected), 30.0);
  }
}

// A Packed DIB encoded where it lies gives the file its copy in a cDIB gives, for every row layout
// a Packed DIB can have; and what a cDIB refuses to load gives no layout.
TEST(SaveJPG, APackedDibReadInPlaceEncodesAsItsLoadedCopy) {
  const int width = 37;
  const int height = 21;
  const Painter paint = patternFor(width, height);
  const Bytes rows16 = draw16BitRows(width, height, false, paint);
  Bytes dib16 = headerBytes(infoHeader(width, height, 16, static_cast<std::int32_t>(rows16.size())));
  dib16.insert(dib16.end(), rows16.begin(), rows16.end());
  const Bytes dibs[] = {packedDib(width, height, 24, paint), packedDib(width, -height, 24, paint),
                        packedDib(width, height, 32, paint), dib16};
  for (const Bytes& dib : dibs) {
    cDIB image;
    ASSERT_TRUE(image.CreateFromPackedDIBPointer(dib.data()));
    // The layout refers to the bytes of `dib`, which must outlive both the layout and the encode.
    const std::optional<DibLayout> inPlace = packedDibLayout(dib.data());
    ASSERT_TRUE(inPlace.has_value());
    std::vector<std::uint8_t> fromCopy;
    std::vector<std::uint8_t> fromPlace;
    ASSERT_EQ(encodeJpegFile(image, 9, fromCopy), JpegSaveResult::Saved);
    ASSERT_EQ(encodeJpegFile(*inPlace, 9, fromPlace), JpegSaveResult::Saved);
    EXPECT_EQ(fromPlace, fromCopy);
  }
  EXPECT_FALSE(packedDibLayout(nullptr).has_value());
  // Only the 40 header bytes exist here, so the refusal has to come from the header's fields
  // without reading pixels.
  EXPECT_FALSE(packedDibLayout(headerBytes(infoHeader(2, 2, 8, 8)).data()).has_value());
}

TEST(SaveJPG, FailuresShowTheMessageAndLeaveNoFile) {
  testsupport::TempDir folder;
  // The file holds exactly as many pixel bytes as its header claims, and loading it must succeed,
  // so the failure comes from saving.
  const auto fromFile = [&folder](std::int16_t bitCount, std::int32_t compression, std::int32_t sizeImage) {
    BITMAPINFOHEADER header = infoHeader(8, 4, bitCount, sizeImage);
    header.biCompression = compression;
    const std::string name = folder.file("source.bmp");
    writeFile(name, bmpFile(0, 54, headerBytes(header), Bytes(static_cast<std::size_t>(sizeImage), 0x40)));
    cDIB image;
    EXPECT_TRUE(image.CreateFromFile(name));
    return image;
  };
  // A file's width, height and bit count are whatever it says; their product must not overflow.
  const auto hostile = [&folder](std::int32_t width, std::int32_t height, std::int16_t bitCount) {
    const std::string name = folder.file("hostile.bmp");
    writeFile(name, bmpFile(0, 54, headerBytes(infoHeader(width, height, bitCount, 16)), Bytes(16, 0x40)));
    cDIB image;
    EXPECT_TRUE(image.CreateFromFile(name));
    return image;
  };
  // Largest width times largest height is already near 2^62, and times 24 it no longer fits 64
  // bits. The smallest height has no positive counterpart in 32 bits, so plain negation would
  // overflow.
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kSmallest = std::numeric_limits<std::int32_t>::min();
  const cDIB frame = loadPacked(packedDib(8, 4, 24, patternFor(8, 4)));
  struct Case {
    const char* name;
    cDIB image;
    std::string fileName;
    std::int32_t quality = 8;
  };
  // An 8x4 picture needs 8 × 4 = 32 bytes at 8 bits and 24 × 4 = 96 at 24 bits, so 95 is one byte
  // short. Qualities 0 and 11 sit just outside the accepted 1 to 10.
  const Case cases[] = {
      {"missing folder", frame, folder.file("missing/frame.jpg")},
      {"name of a folder", frame, folder.file("")},
      {"8-bit palette rows", fromFile(8, BI_RGB, 32), folder.file("palette.jpg")},
      {"compressed 24-bit rows", fromFile(24, 1, 96), folder.file("compressed.jpg")},
      {"rows longer than SizeImage", fromFile(24, BI_RGB, 95), folder.file("short.jpg")},
      {"largest width and height, 24 bits", hostile(kLargest, kLargest, 24), folder.file("huge24.jpg")},
      {"largest width and height, 32767 bits", hostile(kLargest, kLargest, 32767), folder.file("huge.jpg")},
      {"smallest height, negative bits", hostile(kLargest, kSmallest, -32768), folder.file("negative.jpg")},
      {"quality 0", frame, folder.file("q0.jpg"), 0},
      {"quality 11", frame, folder.file("q11.jpg"), 11},
      {"largest quality", frame, folder.file("qmax.jpg"), kLargest},
      {"smallest quality", frame, folder.file("qmin.jpg"), kSmallest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder for each case keeps the message count from adding up across cases.
    MessageRecorder recorder;
    EXPECT_FALSE(SaveJPG(c.image, c.fileName, c.quality));
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "No se pudo salvar en formato JPG");
    EXPECT_EQ(recorder.messages()[0].title, "Atencion!");
    EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::None);
    // Asks for a regular file because one case names an existing folder, which rightly remains.
    EXPECT_FALSE(std::filesystem::is_regular_file(c.fileName));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

// Past the size limit the system sends SIGXFSZ, which by default ends the process; ignoring it
// makes the write return an error instead.
TEST(SaveJPG, AWriteThatFailsPartWayLeavesNoFile) {
  testsupport::TempDir folder;
  const std::string fileName = folder.file("cut.jpg");
  const cDIB image = loadPacked(packedDib(128, 96, 24, patternFor(128, 96)));

  // A file-size limit makes the writes past 200 bytes fail with EFBIG.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previousLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
  rlimit smallLimit = previousLimit;
  // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise the
  // soft one again.
  smallLimit.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &smallLimit), 0);
  MessageRecorder recorder;
  const bool saved = SaveJPG(image, fileName, 8);
  // Limit and handler belong to the whole process, so both are restored before any check can leave
  // the test early and make later writes fail.
  setrlimit(RLIMIT_FSIZE, &previousLimit);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved);
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, "No se pudo salvar en formato JPG");
  EXPECT_FALSE(std::filesystem::exists(fileName));
}

// Overwriting only the start of the old file would leave its 0xEE tail; the shorter size and the
// closing 0xFF 0xD9 rule that out.
TEST(SaveJPG, ReplacesALongerFileWhole) {
  testsupport::TempDir folder;
  const std::string fileName = folder.file("old.jpg");
  writeFile(fileName, Bytes(200000, 0xEE));
  const Painter paint = patternFor(16, 16);
  MessageRecorder recorder;
  ASSERT_TRUE(SaveJPG(loadPacked(packedDib(16, 16, 24, paint)), fileName, 5));
  const Bytes jpeg = readFile(fileName);
  ASSERT_LT(jpeg.size(), 200000u);
  EXPECT_EQ(Bytes(jpeg.end() - 2, jpeg.end()), (Bytes{0xFF, 0xD9})) << "the file ends with the image's end marker";
  EXPECT_EQ(decodeJpeg(jpeg).width, 16);
}

}  // namespace
