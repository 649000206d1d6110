// An open that its reader gave up on stops at once, wherever it was: in the headers, in
// libavformat's index reading or in the long walk over a file without an index.

#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <set>

namespace {

using namespace testsupport;

// A cancel check that counts the times it is asked and answers true from the `cancelAt`-th on.
struct CountingCheck {
  std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
  int cancelAt;
  std::function<bool()> check() const {
    return [asked = asked, cancelAt = cancelAt] { return ++*asked >= cancelAt; };
  }
};

class AviOpenCancel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }

  // Many small frames, so that finding them takes thousands of reads.
  std::string write(const char* name, bool withIndex) {
    HandBuiltAvi avi;
    avi.width = 3;
    avi.height = 2;
    avi.frames = 3000;
    avi.withIndex = withIndex;
    const std::string path = dir_.file(name);
    writeBytes(path, buildAvi(avi).bytes);
    return path;
  }

  AviLibraryScope library_;
  TempDir dir_;
};

TEST_F(AviOpenCancel, StopsAtTheFirstTrueAnswerWhereverTheOpenIs) {
  struct Case {
    const char* name;
    bool withIndex;
  };
  for (const Case& c : {Case{"no-index.avi", false}, Case{"indexed.avi", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name, c.withIndex);

    // Never cancelled: the same file as a plain open, asked at least once per frame found.
    const CountingCheck never{.cancelAt = INT_MAX};
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenCancellable(&file, path.c_str(), OF_SHARE_DENY_WRITE, never.check()), AVIERR_OK);
    AviFilePtr opened(file);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    const AviStreamPtr video(stream);
    EXPECT_EQ(AVIStreamLength(stream), 3000);
    const int asks = never.asked->load();
    if (!c.withIndex) {
      EXPECT_GT(asks, 3000) << "the walk over the chunks asks as it goes";
    }

    // Cancelled at the k-th ask: the open ends there, asking no more, with nothing held.
    std::set<int> stops;
    for (int k = 1; k <= 100 && k <= asks; ++k) stops.insert(k);
    for (const int k : {asks / 3, asks / 2, asks - 1, asks}) stops.insert(k);
    for (const int k : stops) {
      SCOPED_TRACE(testing::Message() << "cancelled at ask " << k << " of " << asks);
      const CountingCheck check{.cancelAt = k};
      PAVIFILE abandoned = reinterpret_cast<PAVIFILE>(1);
      EXPECT_EQ(AVIFileOpenCancellable(&abandoned, path.c_str(), OF_SHARE_DENY_WRITE, check.check()), AVIERR_USERABORT);
      EXPECT_EQ(abandoned, nullptr);
      EXPECT_EQ(check.asked->load(), k);
    }
  }
}

TEST_F(AviOpenCancel, FramesOfAFileGivenUpOnComeBackNull) {
  const std::string path = write("frames.avi", false);
  auto givenUp = std::make_shared<std::atomic<bool>>(false);
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenCancellable(&file, path.c_str(), OF_SHARE_DENY_WRITE, [givenUp] { return givenUp->load(); }),
            AVIERR_OK);
  AviFilePtr opened(file);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
  const AviStreamPtr video(stream);
  const GetFramePtr decoder = openDecoder(stream);
  ASSERT_NE(decoder, nullptr);
  EXPECT_NE(AVIStreamGetFrame(decoder.get(), 0), nullptr);
  givenUp->store(true);
  for (const int position : {7, 2999, 1}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(AVIStreamGetFrame(decoder.get(), position), nullptr);
  }
  // A plain open of the same file is untouched by it.
  const OpenedVideo other = openFirstVideo(path);
  ASSERT_EQ(other.streamResult, AVIERR_OK);
  const GetFramePtr otherDecoder = openDecoder(other.stream.get());
  EXPECT_NE(AVIStreamGetFrame(otherDecoder.get(), 7), nullptr);
}

}  // namespace
