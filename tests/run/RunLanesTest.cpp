// Runs decoded in lanes against runs decoded by one decoder, FFmpeg's command line, and the
// behaviour a run promises its listener: order, stops and failures.

#include "run/FrameRun.h"
#include "run/FrameStore.h"
#include "run/RunLanes.h"
#include "run/StoreBudget.h"
#include "tests/run/RunFixtures.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>


namespace fs = std::filesystem;
using testsupport::AviFixture;

namespace {

constexpr std::size_t kBmpHeaderBytes = 54;

using testsupport::Clip;
using testsupport::Recorder;
using testsupport::contentOf;
using testsupport::folderContents;

struct ClipCase {
  const char* name;
  AviFixture fixture;
};

// Awkward sizes, B-frames, and for H.264 open groups whose leading pictures lie before a stretch.
std::vector<ClipCase> clipCases() {
  AviFixture mpeg4;
  mpeg4.codec = AV_CODEC_ID_MPEG4;
  mpeg4.pixelFormat = AV_PIX_FMT_YUV420P;
  mpeg4.width = 202;
  mpeg4.height = 118;
  mpeg4.frames = 150;
  mpeg4.gopSize = 12;
  mpeg4.maxBFrames = 2;
  AviFixture h264 = mpeg4;
  h264.codec = AV_CODEC_ID_H264;
  h264.encoderName = "libx264";
  h264.width = 138;
  h264.height = 74;
  h264.frames = 130;
  h264.gopSize = 40;
  h264.x264Params = "open-gop=1:scenecut=0";
  return {{"MPEG-4 Visual 202x118, B-frames", mpeg4}, {"H.264 138x74, B-frames, open groups", h264}};
}

class RunLanesTest : public ::testing::Test {
 protected:
  testsupport::AviLibraryScope library_;
};

TEST_F(RunLanesTest, LanesWriteTheFilesOneDecoderWritesAndWhatFfmpegDecodes) {
  for (const ClipCase& c : clipCases()) {
    SCOPED_TRACE(c.name);
    if (!testsupport::encoderAvailable(c.fixture)) GTEST_SKIP() << "no encoder for " << c.name;
    Clip clip(c.fixture);
    ASSERT_TRUE(clip.opened());
    std::vector<testsupport::DibImage> oracle;
    ASSERT_NO_THROW(oracle = testsupport::ffmpegCliFrames(clip.file(), c.fixture.width, c.fixture.height));
    ASSERT_EQ(oracle.size(), static_cast<std::size_t>(c.fixture.frames));
    for (const int step : {1, 5, 37}) {
      for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(std::string(jpeg ? "JPEG" : "BMP") + ", every " + std::to_string(step));
        const std::string tag = std::to_string(step) + (jpeg ? "j" : "b");
        const fs::path inLanes = clip.folder("lanes" + tag);
        const fs::path alone = clip.folder("alone" + tag);
        Recorder lanesHeard;
        const RunSummary lanesRun = runFrames(clip.request(inLanes, step, jpeg, false), lanesHeard);
        Recorder aloneHeard;
        runFrames(clip.request(alone, step, jpeg, true), aloneHeard);
        const int expected = (c.fixture.frames - 1) / step + 1;
        EXPECT_EQ(lanesRun.end, RunSummary::End::completed);
        EXPECT_EQ(lanesRun.written, expected);
        ASSERT_EQ(lanesHeard.told.size(), static_cast<std::size_t>(expected));
        for (int i = 0; i < expected; ++i) EXPECT_EQ(lanesHeard.told[static_cast<std::size_t>(i)].nFrame, i * step);
        const auto lanesFiles = folderContents(inLanes);
        EXPECT_EQ(lanesFiles.size(), static_cast<std::size_t>(expected));
        EXPECT_TRUE(lanesFiles == folderContents(alone)) << "the lanes wrote other files than one decoder";
        if (jpeg) continue;
        for (int k = 0; k < c.fixture.frames; k += step) {
          const std::string bytes = lanesFiles.at("f" + std::to_string(k) + ".bmp");
          ASSERT_GT(bytes.size(), kBmpHeaderBytes);
          const auto* rows = reinterpret_cast<const std::uint8_t*>(bytes.data() + kBmpHeaderBytes);
          EXPECT_EQ(testsupport::compareDib(rows, 24, oracle[static_cast<std::size_t>(k)]).maxAbs, 0) << "frame " << k;
        }
      }
    }
  }
}

// Positions no single step gives (as picks by time or key frames make them), uneven gaps across
// several stretches and both ends of the stream: the lanes write exactly those, in order, exact.
TEST_F(RunLanesTest, PickedPositionsAreWrittenInOrderAndExact) {
  for (const ClipCase& c : clipCases()) {
    SCOPED_TRACE(c.name);
    if (!testsupport::encoderAvailable(c.fixture)) GTEST_SKIP() << "no encoder for " << c.name;
    Clip clip(c.fixture);
    ASSERT_TRUE(clip.opened());
    std::vector<testsupport::DibImage> oracle;
    ASSERT_NO_THROW(oracle = testsupport::ffmpegCliFrames(clip.file(), c.fixture.width, c.fixture.height));
    const std::int32_t lastFrame = c.fixture.frames - 1;
    const std::vector<std::int32_t> picked{0, 1, 2, 13, 14, 50, 51, 52, 53, 90, lastFrame - 1, lastFrame};
    for (const bool alone : {false, true}) {
      SCOPED_TRACE(alone ? "one decoder" : "lanes");
      const fs::path folder = clip.folder(alone ? "pickedAlone" : "pickedLanes");
      RunRequest request = clip.request(folder, 1, false, alone);
      request.positions.picked = picked;
      Recorder heard;
      const RunSummary run = runFrames(request, heard);
      EXPECT_EQ(run.end, RunSummary::End::completed);
      EXPECT_EQ(run.written, static_cast<std::int64_t>(picked.size()));
      ASSERT_EQ(heard.told.size(), picked.size());
      for (std::size_t i = 0; i < picked.size(); ++i) EXPECT_EQ(heard.told[i].nFrame, picked[i]);
      const auto files = folderContents(folder);
      ASSERT_EQ(files.size(), picked.size());
      for (const std::int32_t k : picked) {
        const std::string bytes = files.at("f" + std::to_string(k) + ".bmp");
        ASSERT_GT(bytes.size(), kBmpHeaderBytes);
        const auto* rows = reinterpret_cast<const std::uint8_t*>(bytes.data() + kBmpHeaderBytes);
        EXPECT_EQ(testsupport::compareDib(rows, 24, oracle[static_cast<std::size_t>(k)]).maxAbs, 0) << "frame " << k;
      }
    }
  }
}

// A stream whose positions begin after 0: stretches cut at the key frames' own positions.
TEST_F(RunLanesTest, AStreamStartingLaterIsCutAtItsKeyFramesAsWell) {
  const AviFixture fixture = clipCases().front().fixture;
  Clip clip(fixture, 7);
  ASSERT_TRUE(clip.opened());
  ASSERT_EQ(AVIStreamStart(clip.stream()), 7);
  const fs::path inLanes = clip.folder("lanes");
  const fs::path alone = clip.folder("alone");
  Recorder lanesHeard;
  Recorder aloneHeard;
  const RunSummary lanesRun = runFrames(clip.request(inLanes, 1, false, false), lanesHeard);
  runFrames(clip.request(alone, 1, false, true), aloneHeard);
  EXPECT_EQ(lanesRun.written, fixture.frames);
  ASSERT_FALSE(lanesHeard.told.empty());
  EXPECT_EQ(lanesHeard.told.front().nFrame, 7);
  const auto lanesFiles = folderContents(inLanes);
  EXPECT_EQ(lanesFiles.size(), static_cast<std::size_t>(fixture.frames));
  EXPECT_TRUE(lanesFiles == folderContents(alone));
}

TEST_F(RunLanesTest, SeveralLanesOnlyWhereTheRunHasMoreThanOneStretch) {
  AviFixture fixture = clipCases().front().fixture;
  Clip clip(fixture);
  ASSERT_TRUE(clip.opened());
  const fs::path folder = clip.folder("out");
  const RunRequest whole = clip.request(folder, 1, false, false);
  RunRequest firstFrames = whole;
  firstFrames.positions.last = 10;
  struct Case {
    const char* what;
    RunRequest request;
    int laneCount;
    std::size_t threads;
    std::size_t makers;  // threads that make the files of frames a lane hands over
  };
  const Case cases[] = {
      {"two lanes", whole, 2, 2, 0},
      {"one lane is the request's decoder", whole, 1, 1, 0},
      {"no stream to open decoders on", clip.request(folder, 1, false, true), 2, 1, 1},
      {"a single stretch", firstFrames, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameStore store((folder / "f0.bmp").string(), StoreBudget::process(), 64);
    const std::unique_ptr<RunLanes> lanes = RunLanes::start(c.request, store, c.laneCount);
    ASSERT_NE(lanes, nullptr);
    EXPECT_EQ(lanes->threads(), c.threads);
    EXPECT_EQ(lanes->makers(), c.makers);
    // Lanes that start and are dropped with their files untaken leave no file behind.
    store.openTurn(0);
    lanes->reach(0);
    const std::optional<FrameStore::Outcome> taken = store.take(0, [] { return false; });
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->picture);
  }
  EXPECT_EQ(folderContents(folder).size(), 1u) << "only the file taken";
}

TEST_F(RunLanesTest, AStopInLanesLeavesExactlyTheFilesTold) {
  const AviFixture fixture = clipCases().front().fixture;
  Clip clip(fixture);
  ASSERT_TRUE(clip.opened());
  for (const int stopAfter : {1, 40, 100}) {
    SCOPED_TRACE("stop after " + std::to_string(stopAfter));
    const fs::path folder = clip.folder("stop" + std::to_string(stopAfter));
    Recorder heard(stopAfter);
    const RunSummary summary = runFrames(clip.request(folder, 1, false, false), heard);
    EXPECT_EQ(summary.end, RunSummary::End::stopped);
    ASSERT_EQ(heard.told.size(), static_cast<std::size_t>(stopAfter));
    const auto files = folderContents(folder);
    EXPECT_EQ(files.size(), static_cast<std::size_t>(stopAfter));
    for (int k = 0; k < stopAfter; ++k) {
      EXPECT_EQ(heard.told[static_cast<std::size_t>(k)].nFrame, k);
      EXPECT_EQ(files.count("f" + std::to_string(k) + ".bmp"), 1u) << k;
    }
  }
}

// A destination that fills in a later stretch: every file before it is there, the failure is told
// once as one that repeats, and nothing after it appears.
TEST_F(RunLanesTest, ADestinationThatFailsInALaterStretchEndsTheRunThereInOrder) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const AviFixture fixture = clipCases().front().fixture;
  Clip clip(fixture);
  ASSERT_TRUE(clip.opened());
  const fs::path reference = clip.folder("reference");
  Recorder referenceHeard;
  runFrames(clip.request(reference, 1, false, true), referenceHeard);
  const std::size_t fileBytes = fs::file_size(reference / "f0.bmp");
  const fs::path folder = clip.folder("full");
  // Room for some hundred files, past the first stretches of the lanes.
  const std::string size = "size=" + std::to_string(fileBytes * 100 / 1024) + "k";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
  }
  Recorder heard;
  const RunSummary summary = runFrames(clip.request(folder, 1, false, false), heard);
  const auto files = folderContents(folder);
  ASSERT_EQ(::umount(folder.c_str()), 0);
  EXPECT_EQ(summary.end, RunSummary::End::destinationFailed);
  ASSERT_GT(heard.told.size(), 40u);
  const FileReport& failed = heard.told.back();
  const int full = static_cast<int>(heard.told.size()) - 1;
  EXPECT_EQ(failed.nFrame, full);
  EXPECT_EQ(failed.result, FileResult::notWritten);
  EXPECT_EQ(failed.error, ENOSPC);
  EXPECT_TRUE(failed.repeats);
  EXPECT_EQ(files.size(), static_cast<std::size_t>(full)) << "the files before it, and none after";
  for (int k = 0; k < full; ++k) EXPECT_EQ(files.count("f" + std::to_string(k) + ".bmp"), 1u) << k;
}

// A name in use is replaced whole in its turn; its other links keep the older file.
TEST_F(RunLanesTest, ANameInUseIsReplacedWholeInItsTurn) {
  const AviFixture fixture = clipCases().front().fixture;
  Clip clip(fixture);
  ASSERT_TRUE(clip.opened());
  const fs::path folder = clip.folder("inuse");
  const fs::path alone = clip.folder("reference");
  for (const int k : {0, 70, 149}) {
    const fs::path name = folder / ("f" + std::to_string(k) + ".bmp");
    std::ofstream(name) << "an older file of that name";
    fs::create_hard_link(name, folder / ("link" + std::to_string(k)));
  }
  Recorder heard;
  const RunSummary summary = runFrames(clip.request(folder, 1, false, false), heard);
  Recorder aloneHeard;
  runFrames(clip.request(alone, 1, false, true), aloneHeard);
  EXPECT_EQ(summary.end, RunSummary::End::completed);
  EXPECT_EQ(summary.written, fixture.frames);
  for (const int k : {0, 70, 149}) {
    const std::string file = "f" + std::to_string(k) + ".bmp";
    EXPECT_EQ(contentOf(folder / file), contentOf(alone / file)) << file;
    EXPECT_EQ(contentOf(folder / ("link" + std::to_string(k))), "an older file of that name") << "the link of " << file;
  }
}

// Files with few key frames at odd sizes, with B-frames: a long stretch and a short one, and one
// stretch for the whole file.
std::vector<ClipCase> fewKeyFrameCases() {
  std::vector<ClipCase> cases = clipCases();
  cases[0].fixture.frames = 70;
  cases[0].fixture.gopSize = 50;
  cases[1].fixture.frames = 60;
  cases[1].fixture.x264Params = "keyint=infinite:scenecut=0";
  cases[0].name = "MPEG-4 Visual 202x118, key frames at 0 and 50 of 70";
  cases[1].name = "H.264 138x74, one key frame";
  return cases;
}

// Takes every position of `request` as a run does, with `laneCount` lanes and `budget`;
// the frames the lanes handed over to be made on other threads.
std::int64_t takeEveryPosition(const RunRequest& request, int laneCount, StoreBudget& budget) {
  const std::string first = QFile::encodeName(fileNameFor(request, request.positions.at(0))).toStdString();
  FrameStore store(first, budget, 64);
  const std::unique_ptr<RunLanes> lanes = RunLanes::start(request, store, laneCount);
  for (std::int64_t index = 0; index < request.positions.count(); ++index) {
    const std::int32_t position = request.positions.at(index);
    store.openTurn(index);
    lanes->reach(index);
    const std::string name = QFile::encodeName(fileNameFor(request, position)).toStdString();
    const std::optional<FrameStore::Outcome> taken = store.take(index, [] { return false; });
    EXPECT_TRUE(taken && taken->picture && taken->result == FileResult::written) << "position " << position;
    EXPECT_EQ(taken ? taken->fileName : std::string(), name) << "position " << position;
  }
  return lanes->handedOver();
}

// A lane alone on a long stretch hands its frames to the other threads to be made into files:
// the files are those a lane making every file itself writes, byte for byte, in every format and
// through both ways of decoding, and the bitmaps are FFmpeg's pictures. A budget without room
// for a frame hands nothing over and changes nothing either.
TEST_F(RunLanesTest, FramesHandedOverMakeTheFilesTheLaneWouldMake) {
  const std::vector<ClipCase> cases = fewKeyFrameCases();
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!testsupport::encoderAvailable(c.fixture)) GTEST_SKIP() << "no encoder for " << c.name;
    // With two stretches, frames are handed over once the short one is done, if it is done
    // first: how many depends on the threads' timing.
    const bool twoStretches = &c == &cases.front();
    Clip clip(c.fixture);
    ASSERT_TRUE(clip.opened());
    std::vector<testsupport::DibImage> oracle;
    ASSERT_NO_THROW(oracle = testsupport::ffmpegCliFrames(clip.file(), c.fixture.width, c.fixture.height));
    ASSERT_EQ(oracle.size(), static_cast<std::size_t>(c.fixture.frames));
    for (const FrameFormat format : {FrameFormat::bmp, FrameFormat::jpeg, FrameFormat::png}) {
      const std::string tag = std::to_string(static_cast<int>(format));
      RunRequest reference = clip.request(clip.folder("reference" + tag), 1, false, true);
      reference.format = format;
      StoreBudget roomy(64, std::size_t{64} << 20);
      EXPECT_EQ(takeEveryPosition(reference, 1, roomy), 0) << "one lane, no other thread";
      const auto expected = folderContents(clip.folder("reference" + tag));
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.fixture.frames));
      struct Way {
        const char* what;
        bool oneDecoder;
        std::size_t budgetBytes;
        bool handsOver;
      };
      for (const Way& way : {Way{"decoders of the run's own", false, std::size_t{64} << 20, true},
                             Way{"the request's decoder", true, std::size_t{64} << 20, true},
                             Way{"no room in the budget", false, 1000, false}}) {
        SCOPED_TRACE(std::string(way.what) + ", format " + tag);
        const fs::path folder = clip.folder(std::string(way.oneDecoder ? "one" : "lane") + tag +
                                            std::to_string(way.budgetBytes));
        RunRequest request = clip.request(folder, 1, false, way.oneDecoder);
        request.format = format;
        StoreBudget budget(64, way.budgetBytes);
        const std::int64_t handed = takeEveryPosition(request, 2, budget);
        if (!way.handsOver) {
          EXPECT_EQ(handed, 0);
        } else if (!twoStretches || way.oneDecoder) {
          EXPECT_GT(handed, 0);
        }
        EXPECT_TRUE(folderContents(folder) == expected) << "other files than one lane alone makes";
      }
      if (format != FrameFormat::bmp) continue;
      for (int k = 0; k < c.fixture.frames; ++k) {
        const std::string& bytes = expected.at("f" + std::to_string(k) + ".bmp");
        ASSERT_GT(bytes.size(), kBmpHeaderBytes);
        const auto* rows = reinterpret_cast<const std::uint8_t*>(bytes.data() + kBmpHeaderBytes);
        EXPECT_EQ(testsupport::compareDib(rows, 24, oracle[static_cast<std::size_t>(k)]).maxAbs, 0) << "frame " << k;
      }
    }
  }
}

// Stops while frames are handed over: the files told are exactly the files there.
TEST_F(RunLanesTest, AStopWhileFramesAreHandedOverLeavesExactlyTheFilesTold) {
  const AviFixture fixture = fewKeyFrameCases().front().fixture;
  Clip clip(fixture);
  ASSERT_TRUE(clip.opened());
  for (const int stopAfter : {0, 1, 2, 3, 17, 69}) {
    SCOPED_TRACE("stop after " + std::to_string(stopAfter));
    const fs::path folder = clip.folder("stop" + std::to_string(stopAfter));
    RunRequest request = clip.request(folder, 1, true, false);
    request.lanes = 2;
    Recorder heard(stopAfter);
    const RunSummary summary = runFrames(request, heard);
    EXPECT_EQ(summary.end, RunSummary::End::stopped);
    ASSERT_EQ(heard.told.size(), static_cast<std::size_t>(stopAfter));
    const auto files = folderContents(folder);
    EXPECT_EQ(files.size(), static_cast<std::size_t>(stopAfter));
    for (int k = 0; k < stopAfter; ++k) {
      const FileReport& told = heard.told[static_cast<std::size_t>(k)];
      EXPECT_EQ(told.nFrame, k);
      EXPECT_EQ(files.count(fs::path(told.name.toStdString()).filename().string()), 1u) << k;
    }
  }
}

// The file a lane writes in its turn, held by the destination until the test lets it go.
std::atomic<bool> letGo{false};
std::atomic<bool> holding{false};
void holdTheSixthFile(const std::string& fileName) {
  if (fs::path(fileName).filename() != "f5.bmp") return;
  holding = true;
  while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A run ending while a lane is inside a write keeps calling its caller (the window runs) until
// the lane is out, then returns.
TEST_F(RunLanesTest, AnEndingRunKeepsItsCallerRunningWhileALaneIsInsideAWrite) {
  const AviFixture fixture = clipCases().front().fixture;
  Clip clip(fixture);
  ASSERT_TRUE(clip.opened());
  const fs::path folder = clip.folder("held");
  const RunRequest request = clip.request(folder, 1, false, true);
  // No budget: each lane writes its own file in its turn.
  StoreBudget none(0, 0);
  letGo = false;
  holding = false;
  FrameStore::slowNamingWith(holdTheSixthFile);
  {
    FrameStore store((folder / "f0.bmp").string(), none, 64);
    const std::unique_ptr<RunLanes> lanes = RunLanes::start(request, store, 1);
    for (std::int64_t index = 0; index <= 5; ++index) {
      store.openTurn(index);
      lanes->reach(index);
      if (index == 5) break;
      ASSERT_TRUE(store.take(index, [] { return false; }).has_value());
    }
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int calls = 0;
    lanes->finish([&calls] {
      if (++calls == 3) letGo = true;
    });
    EXPECT_GE(calls, 3) << "the caller was not kept running while the lane wrote";
  }
  FrameStore::slowNamingWith(nullptr);
  EXPECT_EQ(folderContents(folder).size(), 6u) << "the files before and the one whose turn was open";
}

// Frames too large to hand over (here scaled to 3200x1800, 17 MB each) decode in one lane on
// the request's decoder, however many stretches; the same clip at its own size takes two lanes.
TEST_F(RunLanesTest, FramesTooLargeToHandOverDecodeInOneLaneOnTheRequestsDecoder) {
  AviFixture fixture = clipCases().front().fixture;
  fixture.width = 800;
  fixture.height = 450;
  fixture.frames = 40;
  Clip clip(fixture);
  ASSERT_TRUE(clip.opened());
  BITMAPINFOHEADER large = testsupport::wantedFormat(3200, 1800);
  const GetFramePtr largeDecoder(AVIStreamGetFrameOpen(clip.stream(), &large));
  ASSERT_NE(largeDecoder, nullptr);
  struct Case {
    const char* what;
    bool large;
    std::size_t threads;
    std::size_t fileBytes;
  };
  for (const Case& c : {Case{"its own size", false, 2, kBmpHeaderBytes + 800 * 450 * 3},
                        Case{"four times as wide and high", true, 1, kBmpHeaderBytes + 3200 * 1800 * 3}}) {
    SCOPED_TRACE(c.what);
    const fs::path folder = clip.folder(c.large ? "large" : "own");
    RunRequest request = clip.request(folder, 1, false, false);
    if (c.large) {
      request.decoder = largeDecoder.get();
      request.wanted = &large;
    }
    // No budget: nothing is decoded far ahead of the position taken.
    StoreBudget none(0, 0);
    FrameStore store((folder / "f0.bmp").string(), none, 64);
    const std::unique_ptr<RunLanes> lanes = RunLanes::start(request, store, 2);
    EXPECT_EQ(lanes->threads(), c.threads);
    EXPECT_EQ(lanes->makers(), 0u);
    store.openTurn(0);
    lanes->reach(0);
    const std::optional<FrameStore::Outcome> taken = store.take(0, [] { return false; });
    ASSERT_TRUE(taken && taken->picture);
    EXPECT_EQ(fs::file_size(folder / "f0.bmp"), c.fileBytes);
  }
}

}  // namespace
