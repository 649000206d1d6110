// The run's writer: several files under way at once, each appearing only when finished, oldest
// first, with the bytes a direct write gives.

#include "run/FrameWriter.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests fill the writer by starting kThreads + 1 files, here three: with two threads, no
// bitmap is free after the third start.
constexpr int kThreads = 2;

// A 24-bit Packed DIB of an awkward size whose pixels depend on `seed`.
std::vector<std::uint8_t> packedDib(int seed) {
  constexpr std::int32_t kWidth = 37;
  constexpr std::int32_t kHeight = 11;
  // Rows are padded to a multiple of four bytes: 37 * 3 is 111, so each row takes 112 and ends in
  // one byte of padding. Eleven rows make 1232 bytes.
  constexpr std::int32_t kRowBytes = (kWidth * 3 + 3) & ~3;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = kWidth;
  header.biHeight = kHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = kRowBytes * kHeight;
  std::vector<std::uint8_t> dib(sizeof header + static_cast<std::size_t>(header.biSizeImage));
  std::memcpy(dib.data(), &header, sizeof header);
  // The padding bytes are filled too. Seeds 0, 1 and 2 give a different value at each offset, so
  // files swapped between frames would not compare equal.
  for (std::size_t i = sizeof header; i < dib.size(); ++i) dib[i] = static_cast<std::uint8_t>(i * 7 + seed * 31);
  return dib;
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The file `bitmap` gives when written directly, as the single-file writers do.
std::string directFile(const cDIB& bitmap, bool jpeg, const fs::path& folder) {
  // The name is the same for each call, so a later reference replaces the earlier one. The caller
  // passes a folder other than the one whose names it checks.
  const std::string name = (folder / "direct").string();
  if (jpeg) {
    // The 7 has to match the one startFile puts in its job, or the JPEG bytes would differ.
    EXPECT_EQ(writeJpegFile(bitmap, name, 7), JpegSaveResult::Saved);
  } else {
    EXPECT_TRUE(bitmap.WriteToFile(name));
  }
  return contentOf(name);
}

// Starts one file of `folder` named after `index` from a frame of its own.
void startFile(FrameWriter& writer, const fs::path& folder, int index, bool jpeg) {
  const std::vector<std::uint8_t> dib = packedDib(index);
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_TRUE(writer.hasFreeBitmap());
  ASSERT_TRUE(writer.freeBitmap().CreateFromPackedDIBPointer(dib.data()));
  // The job carries no bitmap, so the free one has to be filled before this call.
  writer.start(FrameWriter::Job{(folder / ("clip" + std::to_string(index))).string(), jpeg, 7});
}

// Returns with the oldest file ready but not yet finished, so a test can look at or change the
// folder between the two. At least one file must have been started.
void waitForOldest(const FrameWriter& writer) {
  while (!writer.oldestReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(FrameWriterTest, FilesAppearOnlyWhenFinishedOldestFirstWithTheBytesOfADirectWrite) {
  for (const bool jpeg : {false, true}) {
    SCOPED_TRACE(jpeg ? "JPEG" : "BMP");
    testsupport::TempDir temp;
    const fs::path out = temp.path() / "out";
    fs::create_directory(out);
    // Declared before the writer, which works on this very object, so that it is destroyed after
    // it.
    cDIB first;
    FrameWriter writer(first, kThreads);
    EXPECT_EQ(&writer.freeBitmap(), &first);
    for (int index = 0; index <= kThreads; ++index) startFile(writer, out, index, jpeg);
    // Every bitmap is under way until the oldest file is finished.
    EXPECT_FALSE(writer.hasFreeBitmap());
    EXPECT_EQ(writer.unfinished(), static_cast<std::size_t>(kThreads + 1));
    waitForOldest(writer);
    // Ready is not yet visible: even the oldest file gets its name only through finishOldest.
    EXPECT_TRUE(namesIn(out).empty());
    std::set<std::string> expected;
    for (int index = 0; index <= kThreads; ++index) {
      const FrameWriter::Result result = writer.finishOldest();
      EXPECT_EQ(result.saved, JpegSaveResult::Saved);
      EXPECT_EQ(result.error, 0);
      expected.insert("clip" + std::to_string(index));
      // Compares the whole folder, so after index 1 it must hold clip0 and clip1 and nothing else,
      // even if clip2 is ready by then.
      EXPECT_EQ(namesIn(out), expected);
      cDIB reference;
      const std::vector<std::uint8_t> dib = packedDib(index);
      ASSERT_TRUE(reference.CreateFromPackedDIBPointer(dib.data()));
      // The reference is rebuilt from the same seed and written to the parent of out, where it
      // cannot disturb the names checked above.
      EXPECT_EQ(contentOf(out / ("clip" + std::to_string(index))), directFile(reference, jpeg, temp.path()));
      EXPECT_TRUE(writer.hasFreeBitmap());
    }
  }
}

TEST(FrameWriterTest, FilesNeverFinishedNeverAppear) {
  testsupport::TempDir temp;
  cDIB first;
  {
    // The inner block destroys the writer with both files started and neither finished. The folder
    // is read only afterwards, so a leftover under another name would show as well.
    FrameWriter writer(first, kThreads);
    for (int index = 0; index < kThreads; ++index) startFile(writer, temp.path(), index, false);
    waitForOldest(writer);
  }
  EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST(FrameWriterTest, AFileThatFailsIsToldAloneAndTheNextIsWritten) {
  testsupport::TempDir temp;
  // A folder under the second file's name makes that file alone fail.
  fs::create_directory(temp.path() / "clip1");
  cDIB first;
  FrameWriter writer(first, kThreads);
  for (int index = 0; index <= kThreads; ++index) startFile(writer, temp.path(), index, false);
  const JpegSaveResult expected[] = {JpegSaveResult::Saved, JpegSaveResult::SaveFailed, JpegSaveResult::Saved};
  for (int index = 0; index <= kThreads; ++index) {
    SCOPED_TRACE(index);
    // Called without waiting for the oldest file to be ready, unlike in the other tests.
    const FrameWriter::Result result = writer.finishOldest();
    EXPECT_EQ(result.saved, expected[index]);
    EXPECT_EQ(result.error, index == 1 ? EISDIR : 0);
    EXPECT_FALSE(result.repeats);
  }
  // The clip1 listed here is the folder itself, still in place, as the next check confirms.
  EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"clip0", "clip1", "clip2"}));
  EXPECT_TRUE(fs::is_directory(temp.path() / "clip1"));
}

TEST(FrameWriterTest, AVanishedDestinationIsToldAsOneThatRepeats) {
  testsupport::TempDir temp;
  const fs::path out = temp.path() / "out";
  fs::create_directory(out);
  cDIB first;
  FrameWriter writer(first, kThreads);
  startFile(writer, out, 0, true);
  waitForOldest(writer);
  // Removed once the file is ready and before it is finished, so the failure comes from the
  // finishing step. The whole folder is gone, which would fail later files too, hence repeats is
  // true.
  fs::remove_all(out);
  const FrameWriter::Result result = writer.finishOldest();
  EXPECT_EQ(result.saved, JpegSaveResult::SaveFailed);
  EXPECT_EQ(result.error, ENOENT);
  EXPECT_TRUE(result.repeats);
}

}  // namespace
