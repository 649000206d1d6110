// Detection's lanes: every frame's signature is the same however many lanes decode the frames and
// wherever their parts meet (many key frames, B-frames, a range starting and ending mid-group);
// a stop ends the scan.

#include "run/SceneScan.h"
#include "tests/support/AviHandles.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Equality is exact, with no tolerance: lanes must reproduce the values, not come close to them.
bool sameSignature(const FrameSignature& a, const FrameSignature& b) {
  return a.luma == b.luma && a.cb == b.cb && a.cr == b.cr && a.histogram == b.histogram;
}

// The one-lane scan is the reference for two, three and four lanes. The declaration order matters:
// locals are destroyed in reverse, so the video is released before the folder and the library
// scope.
TEST(SceneScanTest, LanesGiveEveryFramesSignatureWhereverTheirPartsMeet) {
  const AviLibraryScope library;
  const TempDir folder;
  const std::string path = folder.file("lanes.mkv");
  ASSERT_NO_THROW(
      ffmpegCliWrite("-f lavfi -i testsrc2=s=203x117:r=25 -frames:v 700 -pix_fmt yuv420p -c:v libx264 "
                     "-bf 3 -g 15 -x264-params scenecut=0",
                     path));
  const OpenedVideo video = openFirstVideoOfAnyContainer(path);
  ASSERT_TRUE(video.stream);
  const auto never = [] { return false; };
  struct Range {
    std::int32_t first;
    std::int32_t last;
  };
  // With a key frame every 15 frames, 7 lies inside the group 0 to 14 and 650 inside the group 645
  // to 659, so the second range starts and ends mid-group.
  for (const Range range : {Range{0, 699}, Range{7, 650}}) {
    SCOPED_TRACE(std::to_string(range.first) + " to " + std::to_string(range.last));
    const auto one = scanSignatures(video.stream.get(), range.first, range.last, 1, never);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), static_cast<std::size_t>(range.last - range.first + 1));
    for (const int lanes : {2, 3, 4}) {
      const auto several = scanSignatures(video.stream.get(), range.first, range.last, lanes, never);
      ASSERT_TRUE(several);
      ASSERT_EQ(several->size(), one->size());
      for (std::size_t i = 0; i < one->size(); ++i) {
        // Element i belongs to position first + i, so in the second range element 0 is position 7.
        ASSERT_TRUE(sameSignature((*several)[i], (*one)[i])) << lanes << " lanes, position " << range.first + i;
      }
    }
    // Consecutive frames of a moving picture differ: no frame was taken twice.
    for (std::size_t i = 1; i < one->size(); ++i) {
      // Agreement between lane counts would not show a frame repeated in the reference itself, so
      // the reference is checked against its own neighbours.
      EXPECT_FALSE(sameSignature((*one)[i], (*one)[i - 1])) << "position " << range.first + i;
    }
  }
}

TEST(SceneScanTest, AStopEndsTheScan) {
  const AviLibraryScope library;
  const TempDir folder;
  const std::string path = folder.file("stop.mp4");
  ASSERT_NO_THROW(ffmpegCliWrite("-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 300 -c:v libx264 -g 30", path));
  const OpenedVideo video = openFirstVideoOfAnyContainer(path);
  ASSERT_TRUE(video.stream);
  int asked = 0;
  // The callback answers false ten times and true from the eleventh call on; a stopped scan gives
  // an empty result, not the signatures so far.
  EXPECT_FALSE(scanSignatures(video.stream.get(), 0, 299, 1, [&] { return ++asked > 10; }));
  // Leaves room for one more question after the first true.
  EXPECT_LE(asked, 12);
}

}  // namespace
