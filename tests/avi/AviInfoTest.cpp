// The information records, stream lookup by type and the init/exit pairing.

#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testsupport;

// Writes a file with known header values and reads them back through the stream and file records.
// The fixture's tests share distinctive() for the description and open() for writing and opening
// it; they also try wrong record sizes and look streams up by type. The two library tests at the
// end use no fixture, because they measure the start count themselves and work relative to its
// value on entry.
class AviInfo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }

  // A file with audio ahead of the video and distinctive header values.
  HandBuiltAvi distinctive() {
    // The numbers differ from one another, so a record that mixes up two fields cannot pass by
    // chance.
    HandBuiltAvi avi;
    avi.audioFirst = true;
    avi.start = 5;
    avi.scale = 1001;
    // Rate over scale is the frame rate: 30000 / 1001, about 29.97 frames per second.
    avi.rate = 30000;
    avi.handler = makeFourCC('D', 'I', 'B', ' ');
    avi.suggestedBufferSize = 7777;
    avi.quality = 6543;
    avi.maxBytesPerSec = 424242;
    avi.streamName = "Camara uno";
    return avi;
  }

  OpenedVideo open(const HandBuiltAvi& avi) {
    // The name is fixed, so a second call in one test would rewrite the file opened by the first.
    const std::string path = dir_.file("info.avi");
    writeBytes(path, buildAvi(avi).bytes);
    return openFirstVideo(path);
  }

  AviLibraryScope library_;
  TempDir dir_;
};

TEST_F(AviInfo, StreamInfoComesFromTheVideoStreamHeader) {
  const HandBuiltAvi avi = distinctive();
  OpenedVideo video = open(avi);
  ASSERT_EQ(video.openResult, AVIERR_OK);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  AVISTREAMINFOA info;
  // Filled with a non-zero pattern, so a field the library leaves unwritten fails its comparison
  // instead of passing as a zero.
  std::memset(&info, 0xCD, sizeof info);
  ASSERT_EQ(AVIStreamInfo(video.stream.get(), &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.fccHandler, avi.handler);
  EXPECT_EQ(info.dwScale, avi.scale);
  EXPECT_EQ(info.dwRate, avi.rate);
  EXPECT_EQ(info.dwStart, avi.start);
  // The start of 5 is not part of the length.
  EXPECT_EQ(info.dwLength, static_cast<std::uint32_t>(avi.frames));
  EXPECT_EQ(info.dwSuggestedBufferSize, avi.suggestedBufferSize);
  EXPECT_EQ(info.dwQuality, avi.quality);
  EXPECT_EQ(info.rcFrame.left, 0);
  EXPECT_EQ(info.rcFrame.top, 0);
  EXPECT_EQ(info.rcFrame.right, avi.width);
  EXPECT_EQ(info.rcFrame.bottom, avi.height);
  EXPECT_STREQ(info.szName, avi.streamName.c_str());
}

TEST_F(AviInfo, FileInfoComesFromTheMainHeader) {
  const HandBuiltAvi avi = distinctive();
  OpenedVideo video = open(avi);
  ASSERT_EQ(video.openResult, AVIERR_OK);
  AVIFILEINFOA info;
  std::memset(&info, 0xCD, sizeof info);
  ASSERT_EQ(AVIFileInfo(video.file.get(), &info, sizeof info), AVIERR_OK);
  // The audio stream and the video stream.
  EXPECT_EQ(info.dwStreams, 2u);
  EXPECT_EQ(info.dwWidth, static_cast<std::uint32_t>(avi.width));
  EXPECT_EQ(info.dwHeight, static_cast<std::uint32_t>(avi.height));
  EXPECT_EQ(info.dwMaxBytesPerSec, avi.maxBytesPerSec);
  EXPECT_EQ(info.dwSuggestedBufferSize, avi.suggestedBufferSize);
  EXPECT_EQ(info.dwLength, static_cast<std::uint32_t>(avi.frames));
  // The 0xCD fill leaves no chance zero in the array, so a short length means that the library
  // wrote the terminator itself.
  EXPECT_LT(std::strlen(info.szFileType), sizeof info.szFileType) << "szFileType must be terminated";
}

TEST_F(AviInfo, WrongRecordSizeIsAnErrorAndWritesNothingBeyondIt) {
  OpenedVideo video = open(distinctive());
  ASSERT_EQ(video.openResult, AVIERR_OK);
  ASSERT_EQ(video.streamResult, AVIERR_OK);
  // The two records take 108 and 140 bytes, so each size is tried with its neighbours on both
  // sides. The negative ones catch a size that is read as unsigned or stripped of its sign.
  const std::vector<std::int32_t> sizes = {0, 1, 40, 107, 108, 109, 139, 140, 141, 1000, -1, -140};
  for (std::int32_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    // Exactly `size` bytes when that is positive, so that a write past them is caught.
    const std::size_t bytes = size > 0 ? static_cast<std::size_t>(size) : 1;
    std::vector<std::uint8_t> buffer(bytes, 0xAB);
    // The right size for one record is a wrong one for the other, so each call skips only its own:
    // 108 still goes to AVIStreamInfo and 140 to AVIFileInfo.
    if (size != static_cast<std::int32_t>(sizeof(AVIFILEINFOA))) {
      EXPECT_NE(AVIFileInfo(video.file.get(), reinterpret_cast<AVIFILEINFOA*>(buffer.data()), size), AVIERR_OK);
    }
    if (size != static_cast<std::int32_t>(sizeof(AVISTREAMINFOA))) {
      EXPECT_NE(AVIStreamInfo(video.stream.get(), reinterpret_cast<AVISTREAMINFOA*>(buffer.data()), size), AVIERR_OK);
    }
  }
}

TEST_F(AviInfo, StreamsAreFoundByTypeAndIndex) {
  OpenedVideo video = open(distinctive());
  ASSERT_EQ(video.openResult, AVIERR_OK);
  struct Lookup {
    FOURCC type;
    std::int32_t index;
    bool found;
  };
  // The index counts within one type, not over the file: the audio comes first in it, yet the
  // video is also found at index 0.
  const Lookup lookups[] = {{streamtypeVIDEO, 0, true},  {streamtypeAUDIO, 0, true}, {streamtypeVIDEO, 1, false},
                            {streamtypeAUDIO, 1, false}, {streamtypeVIDEO, -1, false},
                            {makeFourCC('t', 'x', 't', 's'), 0, false}};
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE("index " + std::to_string(lookup.index) + (lookup.type == streamtypeAUDIO ? " auds" : " other"));
    // A non-null start value shows whether a failed lookup really stores null.
    PAVISTREAM raw = reinterpret_cast<PAVISTREAM>(&video);  // Must be overwritten.
    const HRESULT result = AVIFileGetStream(video.file.get(), &raw, lookup.type, lookup.index);
    // Owned only after success; otherwise the made-up pointer above could be released as a stream.
    AviStreamPtr stream(result == AVIERR_OK ? raw : nullptr);
    EXPECT_EQ(result == AVIERR_OK, lookup.found) << "result " << result;
    if (!lookup.found) {
      EXPECT_EQ(raw, nullptr);
      continue;
    }
    AVISTREAMINFOA info{};
    ASSERT_EQ(AVIStreamInfo(stream.get(), &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(info.fccType, lookup.type);
  }
}

TEST(AviLibraryInit, InitAndExitPairUp) {
  // Counts are compared with the value on entry, as other code in the process may already hold a
  // start.
  const int before = AVIFileInitCount();
  AVIFileInit();
  AVIFileInit();
  EXPECT_EQ(AVIFileInitCount(), before + 2);
  AVIFileExit();
  EXPECT_EQ(AVIFileInitCount(), before + 1);
  AVIFileExit();
  EXPECT_EQ(AVIFileInitCount(), before);
}

// The window and the preview's worker thread each start and end the library. One thread here
// holds all its starts before ending them while the other pairs each start with its end; a count
// kept without a guard loses some of either (about every other round of this size showed it).
TEST(AviLibraryInit, StartsAndEndsFromTwoThreadsKeepTheCount) {
  constexpr int kRounds = 4;
  constexpr int kPairs = 300000;
  // Starting the library can change FFmpeg's log level, so it is put back at the end.
  const int level = av_log_get_level();
  const int before = AVIFileInitCount();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Lets both threads go at the same moment, so that their calls overlap. A latch works once,
    // hence a new one for each round.
    std::latch start(2);
    // A plain int is enough: one thread writes it, and it is read after that thread is joined.
    int heldCount = 0;
    std::thread holding([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kPairs; ++i) AVIFileInit();
      heldCount = AVIFileInitCount();
      for (int i = 0; i < kPairs; ++i) AVIFileExit();
    });
    std::thread pairing([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kPairs; ++i) {
        AVIFileInit();
        AVIFileExit();
      }
    });
    // Both joins come before the checks, because ASSERT_EQ returns from the test on failure, and
    // destroying a thread that is not joined ends the program.
    holding.join();
    pairing.join();
    // The pairing thread may have held one more start at that moment.
    EXPECT_GE(heldCount, before + kPairs);
    EXPECT_LE(heldCount, before + kPairs + 1);
    // Stops at the first wrong round, since a lost start or end would carry over and spoil the
    // later ones.
    ASSERT_EQ(AVIFileInitCount(), before);
  }
  av_log_set_level(level);
}

}  // namespace
