// Handles released in any order, several decoders on one stream, several files at once.

#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/DibCheck.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using namespace testsupport;

// Checks frames byte for byte while handles are released around them. SetUp writes one hand-built
// file for each test, and problem() turns a returned frame into an empty string or a reason, so
// comparing it with "" prints what went wrong. The tests close handles in differing orders, run
// two decoders over one stream and keep two files open together, asking for frames in between.
class AviHandleLifetime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }
  void SetUp() override {
    path_ = dir_.file("plain.avi");
    writeBytes(path_, buildAvi(avi_).bytes);
  }
  // Empty when `dib` holds frame k exactly.
  std::string problem(const void* dib, int k) const {
    // Null is answered first because the header is read next. The pixels come last, as comparing
    // them as 24-bit rows of this size only makes sense once the header has matched.
    if (!dib) return "null";
    const std::string header = headerMismatch(dib, wantedFormat(avi_.width, avi_.height));
    if (!header.empty()) return header;
    return compareDib(dibPixels(dib), 24, handBuiltFrame(avi_, k)).maxAbs == 0 ? "" : "wrong pixels";
  }

  AviLibraryScope library_;
  TempDir dir_;
  HandBuiltAvi avi_;
  std::string path_;
};

// The declared order matters: std::sort and std::next_permutation compare these values, Decoder <
// Stream < File.
enum class Handle { Decoder, Stream, File };

const char* nameOf(Handle h) {
  if (h == Handle::Decoder) return "decoder";
  if (h == Handle::Stream) return "stream";
  return "file";
}

TEST_F(AviHandleLifetime, ReleasingInAnyOrderKeepsWhatIsStillOpenWorking) {
  std::array<Handle, 3> order = {Handle::Decoder, Handle::File, Handle::Stream};
  // The do loop ends after the highest arrangement, so it must begin at the lowest. From the order
  // written above it would visit 5 of the 6.
  std::sort(order.begin(), order.end());
  do {
    SCOPED_TRACE(std::string(nameOf(order[0])) + ", " + nameOf(order[1]) + ", " + nameOf(order[2]));
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path_.c_str(), OF_SHARE_DENY_WRITE, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    const BITMAPINFOHEADER wanted = wantedFormat(avi_.width, avi_.height);
    PGETFRAME decoder = AVIStreamGetFrameOpen(stream, &wanted);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(problem(AVIStreamGetFrame(decoder, 3), 3), "");
    bool decoderOpen = true;
    // When the decoder goes last, the positions asked for are 3, 10 and 6: forwards, then back.
    // When it goes first, the round asks for no frame after 3.
    int next = 10;
    for (Handle h : order) {
      if (h == Handle::Decoder) {
        AVIStreamGetFrameClose(decoder);
        decoderOpen = false;
      }
      if (h == Handle::Stream) AVIStreamRelease(stream);
      if (h == Handle::File) AVIFileRelease(file);
      // A decoder outlives the handles it was opened from, as the stream holds the file.
      if (decoderOpen) {
        EXPECT_EQ(problem(AVIStreamGetFrame(decoder, next), next), "") << "after releasing the " << nameOf(h);
        next -= 4;
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(AviHandleLifetime, TwoDecodersOnOneStreamDoNotDisturbEachOther) {
  OpenedVideo video = openFirstVideo(path_);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  GetFramePtr first = openDecoder(video.stream.get());
  GetFramePtr second = openDecoder(video.stream.get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (int k = 0; k < avi_.frames; ++k) {
    const int other = avi_.frames - 1 - k;
    // Both frames are fetched before either is checked, so a picture buffer shared between the
    // decoders would show up as wrong pixels.
    const void* a = AVIStreamGetFrame(first.get(), k);
    const void* b = AVIStreamGetFrame(second.get(), other);
    EXPECT_EQ(problem(a, k), "") << "first decoder, position " << k;
    EXPECT_EQ(problem(b, other), "") << "second decoder, position " << other;
  }
}

TEST_F(AviHandleLifetime, TwoFilesOpenAtOnceAreIndependent) {
  HandBuiltAvi shifted;
  // Only the start differs from avi_, so problem() can judge both files: frame 7 is position 12
  // here and position 7 in the first file.
  shifted.start = 5;
  const std::string otherPath = dir_.file("shifted.avi");
  writeBytes(otherPath, buildAvi(shifted).bytes);
  OpenedVideo a = openFirstVideo(path_);
  OpenedVideo b = openFirstVideo(otherPath);
  ASSERT_EQ(a.streamResult, AVIERR_OK);
  ASSERT_EQ(b.streamResult, AVIERR_OK);
  EXPECT_EQ(AVIStreamStart(a.stream.get()), 0);
  EXPECT_EQ(AVIStreamStart(b.stream.get()), 5);
  GetFramePtr decoderA = openDecoder(a.stream.get());
  GetFramePtr decoderB = openDecoder(b.stream.get());
  ASSERT_NE(decoderA, nullptr);
  ASSERT_NE(decoderB, nullptr);
  // The first file's stream and file handles go here while decoderA stays open, so the last line
  // also checks a decoder that has outlived them.
  a = OpenedVideo{};  // Releasing one file leaves the other alone.
  EXPECT_EQ(problem(AVIStreamGetFrame(decoderB.get(), 5 + 7), 7), "");
  EXPECT_EQ(problem(AVIStreamGetFrame(decoderA.get(), 7), 7), "");
}

}  // namespace
