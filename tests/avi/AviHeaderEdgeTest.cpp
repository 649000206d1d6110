// Header edge cases in byte-built files with uncompressed frames: a stream start
// other than 0, dropped (zero-size) frames, an empty frame rectangle, an audio
// stream ahead of the video, no index. Positions must still give their frames exactly.

#include "tests/support/AccessOrders.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/DibCheck.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace testsupport;

// Runs one test body over a table of header variants. The helpers below take a file description by
// value, change their own fields and return it, so calls nest into combined rows. For each row the
// test writes the file, checks the start, length and stream record, reads the frames in several
// access orders, and finally steps just outside both ends.
struct EdgeCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  HandBuiltAvi avi;
};

HandBuiltAvi startingAt(std::uint32_t start, HandBuiltAvi avi = {}) {
  avi.start = start;
  return avi;
}

HandBuiltAvi withDroppedFrames(bool markedKey, HandBuiltAvi avi = {}) {
  // 3 and 4 are neighbours, so one dropped frame directly follows another.
  avi.emptyFrames = {3, 4, 11, 19};
  avi.emptyChunksAreKeyframes = markedKey;
  return avi;
}

HandBuiltAvi withEmptyRcFrame(HandBuiltAvi avi = {}) {
  avi.emptyRcFrame = true;
  return avi;
}

HandBuiltAvi withAudioFirst(HandBuiltAvi avi = {}) {
  avi.audioFirst = true;
  return avi;
}

HandBuiltAvi withoutIndex(HandBuiltAvi avi = {}) {
  avi.withIndex = false;
  return avi;
}

// Failures name the row instead of dumping its bytes.
void PrintTo(const EdgeCase& row, std::ostream* out) { *out << row.name; }

HandBuiltAvi withRecLists(HandBuiltAvi avi = {}) {
  avi.recLists = true;
  return avi;
}

HandBuiltAvi withAbsoluteIndex(HandBuiltAvi avi = {}) {
  avi.absoluteIndexOffsets = true;
  return avi;
}

// Rows with a single change come before the combinations. The helpers set separate fields, so the
// nesting order does not alter the result.
std::vector<EdgeCase> edgeCases() {
  return {
      {"Plain", HandBuiltAvi{}},
      {"StartFive", startingAt(5)},
      {"ZeroSizeChunks", withDroppedFrames(false)},
      {"ZeroSizeChunksIndexedAsKeyframes", withDroppedFrames(true)},
      {"EmptyRcFrame", withEmptyRcFrame()},
      {"AudioBeforeVideo", withAudioFirst()},
      {"NoIndex", withoutIndex()},
      {"NoIndexStartFiveZeroSizeChunks", withoutIndex(startingAt(5, withDroppedFrames(false)))},
      {"AudioFirstNoIndexZeroSizeChunks", withAudioFirst(withoutIndex(withDroppedFrames(false)))},
      {"RecLists", withRecLists(withAudioFirst())},
      {"RecListsNoIndex", withRecLists(withAudioFirst(withoutIndex()))},
      {"IndexWithAbsoluteOffsets", withAbsoluteIndex(withAudioFirst(startingAt(5)))},
      {"AllTogether", withAudioFirst(withEmptyRcFrame(withoutIndex(startingAt(5, withDroppedFrames(true)))))},
  };
}

class AviHeaderEdge : public ::testing::TestWithParam<EdgeCase> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_FATAL); }
  AviLibraryScope library_;
  TempDir dir_;
};

TEST_P(AviHeaderEdge, PositionsGiveTheirFramesExactly) {
  const HandBuiltAvi& avi = GetParam().avi;
  const std::string path = dir_.file("edge.avi");
  ASSERT_NO_THROW(writeBytes(path, buildAvi(avi).bytes));

  const BITMAPINFOHEADER wanted = wantedFormat(avi.width, avi.height);
  const auto [video, decoder, failure] = openVideoDecoder(path, wanted);
  ASSERT_EQ(failure, "");
  const std::int32_t start = AVIStreamStart(video.stream.get());
  EXPECT_EQ(start, static_cast<std::int32_t>(avi.start));
  // The length leaves out the start and counts dropped frames too: StartFive expects avi.frames,
  // not avi.frames + 5.
  EXPECT_EQ(AVIStreamLength(video.stream.get()), avi.frames);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfo(video.stream.get(), &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  // The full picture is expected even for the rows whose file stores an empty rectangle.
  EXPECT_EQ(info.rcFrame.left, 0);
  EXPECT_EQ(info.rcFrame.top, 0);
  EXPECT_EQ(info.rcFrame.right, avi.width);
  EXPECT_EQ(info.rcFrame.bottom, avi.height);

  for (const AccessOrder& order : accessOrders(avi.frames)) {
    SCOPED_TRACE(order.name);
    // Problems are gathered instead of asserted one by one, so a broken access order reports a
    // count and its first case.
    std::vector<std::string> problems;
    for (int k : order.frames) {
      // Positions count from the stream's start, frames from 0: with start 5, frame 3 is asked for
      // as position 8.
      const std::string problem = handBuiltFrameProblem(avi, wanted, AVIStreamGetFrame(decoder.get(), start + k), k);
      if (!problem.empty()) problems.push_back("position " + std::to_string(start + k) + ": " + problem);
    }
    // The streamed text is evaluated only on failure, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(problems.empty()) << problems.size() << " wrong, first: " << problems.front();
  }

  // This is -1 for a stream starting at 0 and 4 for one starting at 5.
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start - 1), nullptr) << "the position before the first";
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), start + avi.frames), nullptr) << "the position after the last";
  // Frame 2 comes before the first dropped one, so its own pixels are expected in each row.
  EXPECT_EQ(handBuiltFrameProblem(avi, wanted, AVIStreamGetFrame(decoder.get(), start + 2), 2), "")
      << "a position outside the stream broke the next one";
}

// Gives test names such as Headers/AviHeaderEdge.PositionsGiveTheirFramesExactly/StartFive.
INSTANTIATE_TEST_SUITE_P(Headers, AviHeaderEdge, ::testing::ValuesIn(edgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace
