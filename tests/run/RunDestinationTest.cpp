// Runs into destinations that fail or differ from a roomy local folder: full, out of
// descriptors, without unnamed files, names in use, stops, a worker out of memory. Every row goes
// through the lanes and through one decoder; the files that exist are the files told, byte for
// byte, and a run ends at the same position every time.

#include "run/FrameRun.h"
#include "run/FrameStore.h"
#include "tests/run/FailingAllocation.h"
#include "tests/run/RunFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::AviFixture;
using testsupport::Clip;
using testsupport::Recorder;
using testsupport::contentOf;
using testsupport::folderContents;

namespace {

constexpr const char* kOlder = "an older file of that name";

AviFixture smallClip() {
  AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.width = 94;
  fixture.height = 62;
  fixture.frames = 120;
  fixture.gopSize = 12;
  fixture.maxBFrames = 2;
  return fixture;
}

struct Path {
  const char* name;
  bool oneDecoder;
};
constexpr Path kPaths[] = {{"lanes", false}, {"one decoder", true}};

std::string bmpName(int k) { return "f" + std::to_string(k) + ".bmp"; }

// What one run told and left behind.
struct Result {
  RunSummary summary;
  std::vector<FileReport> told;
  std::map<std::string, std::string> files;
};

// Every file told as written holds the reference's bytes; every other file is what was there
// before the run, untouched; nothing told as written is missing.
void expectTheFilesTold(const Result& result, const std::map<std::string, std::string>& reference,
                        const std::map<std::string, std::string>& before) {
  std::map<std::string, std::string> expected = before;
  for (const FileReport& file : result.told) {
    const std::string name = fs::path(file.name.toStdString()).filename().string();
    if (file.result == FileResult::written) expected[name] = reference.at(name);
  }
  EXPECT_EQ(result.files.size(), expected.size());
  for (const auto& [name, content] : expected) {
    const auto found = result.files.find(name);
    if (found == result.files.end()) {
      ADD_FAILURE() << name << " is missing";
    } else {
      EXPECT_TRUE(found->second == content) << name << " holds other bytes";
    }
  }
}

class RunDestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::encoderAvailable(smallClip())) GTEST_SKIP() << "no MPEG-4 encoder";
    clip_.emplace(smallClip());
    ASSERT_TRUE(clip_->opened());
    const fs::path folder = clip_->folder("reference");
    reference_ = run(folder, kPaths[0], -1).files;
    ASSERT_EQ(reference_.size(), static_cast<std::size_t>(smallClip().frames));
  }
  void TearDown() override {
    FrameStore::allowUnnamedFiles(true);
    FrameStore::allowWritingAhead(true);
    FrameStore::heedFreeSpace(true);
  }

  Result run(const fs::path& folder, const Path& path, int stopAfter) {
    Recorder heard(stopAfter);
    Result result;
    result.summary = runFrames(clip_->request(folder, 1, false, path.oneDecoder), heard);
    result.told = heard.told;
    result.files = folderContents(folder);
    return result;
  }

  // A new folder for one run, with every name the run writes already in use when `namesInUse`.
  fs::path freshFolder(bool namesInUse) {
    const fs::path folder = clip_->folder("run" + std::to_string(++runs_));
    if (namesInUse) {
      for (int k = 0; k < smallClip().frames; ++k) std::ofstream(folder / bmpName(k)) << kOlder;
    }
    return folder;
  }

  testsupport::AviLibraryScope library_;
  std::optional<Clip> clip_;
  std::map<std::string, std::string> reference_;
  int runs_ = 0;
};

TEST_F(RunDestinationTest, EveryFileIsWrittenWhateverTheDestinationLacks) {
  struct Case {
    const char* what;
    bool namesInUse;
    bool unnamedFiles;
  };
  const Case cases[] = {
      {"names in use", true, true},
      {"no unnamed files", false, false},
      {"no unnamed files and names in use", true, false},
  };
  for (const Case& c : cases) {
    for (const Path& path : kPaths) {
      SCOPED_TRACE(std::string(c.what) + ", " + path.name);
      FrameStore::allowUnnamedFiles(c.unnamedFiles);
      const fs::path folder = freshFolder(c.namesInUse);
      if (c.namesInUse) fs::create_hard_link(folder / bmpName(7), folder / "link7");
      const Result result = run(folder, path, -1);
      EXPECT_EQ(result.summary.end, RunSummary::End::completed);
      EXPECT_EQ(result.summary.written, smallClip().frames);
      std::map<std::string, std::string> expected = reference_;
      // A name in use is replaced whole: its other links keep the older bytes.
      if (c.namesInUse) expected["link7"] = kOlder;
      EXPECT_TRUE(result.files == expected);
    }
  }
}

TEST_F(RunDestinationTest, AStopLeavesExactlyTheFilesToldAndTheOthersUntouched) {
  struct Case {
    const char* what;
    bool namesInUse;
    bool unnamedFiles;
  };
  const Case cases[] = {
      {"a fresh folder", false, true}, {"names in use", true, true}, {"no unnamed files", false, false}};
  for (const Case& c : cases) {
    for (const Path& path : kPaths) {
      for (int stopAfter = 0; stopAfter <= 4; ++stopAfter) {
        SCOPED_TRACE(std::string(c.what) + ", " + path.name + ", stop after " + std::to_string(stopAfter));
        FrameStore::allowUnnamedFiles(c.unnamedFiles);
        const fs::path folder = freshFolder(c.namesInUse);
        const auto before = folderContents(folder);
        const Result result = run(folder, path, stopAfter);
        EXPECT_EQ(result.summary.end, RunSummary::End::stopped);
        EXPECT_EQ(result.told.size(), static_cast<std::size_t>(stopAfter));
        expectTheFilesTold(result, reference_, before);
      }
    }
  }
}

// The process's own limit on open files lowered below what the lanes would hold: no image lost.
TEST_F(RunDestinationTest, NoImageIsLostForWantOfDescriptors) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    const fs::path folder = freshFolder(false);
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++open;
    rlimit tight = saved;
    tight.rlim_cur = open + 6;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const Result result = run(folder, path, -1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(result.summary.end, RunSummary::End::completed);
    EXPECT_EQ(result.summary.failedFiles, 0);
    EXPECT_TRUE(result.files == reference_);
  }
}

// A file that cannot be kept in memory (the process has less memory than its budget), once or
// every time, is written in its turn by the worker that made it: no image is lost.
TEST_F(RunDestinationTest, AFileThatCannotBeKeptInMemoryIsWrittenInItsTurn) {
  const std::size_t fileBytes = reference_.at(bmpName(0)).size();
  for (const bool everyTime : {false, true}) {
    for (const Path& path : kPaths) {
      SCOPED_TRACE(std::string(path.name) + (everyTime ? ", every time" : ", once"));
      // Nothing written ahead: each file is kept in memory until its turn, a block of its size.
      FrameStore::allowWritingAhead(false);
      const fs::path folder = freshFolder(true);
      if (everyTime) {
        testsupport::failEveryWorkerAllocationOf(fileBytes);
      } else {
        testsupport::failNextWorkerAllocationOf(fileBytes);
      }
      const Result result = run(folder, path, -1);
      const int failed = testsupport::failEveryWorkerAllocationOf(0);
      EXPECT_FALSE(testsupport::workerAllocationArmed()) << "no allocation of the file's size happened";
      if (everyTime) {
        EXPECT_GT(failed, 1);
      }
      EXPECT_EQ(result.summary.end, RunSummary::End::completed);
      EXPECT_EQ(result.summary.failedFiles, 0);
      EXPECT_TRUE(result.files == reference_);
    }
  }
}

// Something other than a file under one name (or a folder under a file's name) fails that image
// alone, never opened; the thing in the way stays, and every other image is written.
TEST_F(RunDestinationTest, SomethingOddUnderOneNameFailsThatImageAlone) {
  constexpr int kOdd = 50;
  const struct {
    const char* what;
    std::function<void(const fs::path&)> put;
    int error;
  } cases[] = {
      {"a symbolic link to nowhere",
       [](const fs::path& at) { fs::create_symlink(at / "gone" / "x.bmp", at / bmpName(kOdd)); }, EEXIST},
      {"a symbolic link through a file",
       [](const fs::path& at) {
         std::ofstream(at / "file") << "x";
         fs::create_symlink(at / "file" / "x.bmp", at / bmpName(kOdd));
       },
       EEXIST},
      {"a symbolic link to a full device",
       [](const fs::path& at) { fs::create_symlink("/dev/full", at / bmpName(kOdd)); }, EEXIST},
      {"a pipe nobody reads", [](const fs::path& at) { ASSERT_EQ(::mkfifo((at / bmpName(kOdd)).c_str(), 0600), 0); },
       EEXIST},
      {"a folder", [](const fs::path& at) { fs::create_directory(at / bmpName(kOdd)); }, EISDIR},
  };
  for (const auto& c : cases) {
    for (const bool unnamedFiles : {true, false}) {
      for (const Path& path : kPaths) {
        SCOPED_TRACE(std::string(c.what) + ", " + path.name + (unnamedFiles ? "" : ", no unnamed files"));
        FrameStore::allowUnnamedFiles(unnamedFiles);
        const fs::path folder = freshFolder(false);
        c.put(folder);
        const auto before = folderContents(folder);
        const fs::file_type inTheWay = fs::symlink_status(folder / bmpName(kOdd)).type();
        const Result result = run(folder, path, -1);
        EXPECT_EQ(result.summary.end, RunSummary::End::completed);
        EXPECT_EQ(result.summary.failedFiles, 1);
        EXPECT_EQ(result.summary.written, smallClip().frames - 1);
        ASSERT_EQ(result.told.size(), static_cast<std::size_t>(smallClip().frames));
        const FileReport& odd = result.told[kOdd];
        EXPECT_EQ(odd.result, FileResult::notWritten);
        EXPECT_EQ(odd.error, c.error);
        EXPECT_FALSE(odd.repeats);
        EXPECT_EQ(fs::symlink_status(folder / bmpName(kOdd)).type(), inTheWay);
        expectTheFilesTold(result, reference_, before);
      }
    }
  }
}

// A real small file system that fills: every file that fits is written, in order, the run ends
// at the first that does not, at the same position every time and in both ways of decoding. Close
// to full, files wait for their turn rather than go ahead: none has to come back into memory.
TEST_F(RunDestinationTest, AFillingFileSystemTakesEveryFileThatFitsThenEndsAtTheSamePlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path mountPoint = clip_->folder("small");
  const std::size_t fileBytes = reference_.at(bmpName(0)).size();
  std::optional<std::int32_t> endedAt;
  for (int attempt = 0; attempt < 3; ++attempt) {
    for (const Path& path : kPaths) {
      SCOPED_TRACE(std::string(path.name) + ", run " + std::to_string(attempt));
      // Room for about two fifths of the files.
      const std::string size = "size=" + std::to_string(fileBytes * 48 / 1024) + "k";
      if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size.c_str()) != 0) {
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
      }
      testsupport::failEveryWorkerAllocationOf(fileBytes);
      const Result result = run(mountPoint, path, -1);
      EXPECT_EQ(testsupport::failEveryWorkerAllocationOf(0), 0) << "a file was taken back into memory";
      struct statvfs room {};
      ASSERT_EQ(::statvfs(mountPoint.c_str(), &room), 0);
      ASSERT_EQ(::umount(mountPoint.c_str()), 0);
      EXPECT_EQ(result.summary.end, RunSummary::End::destinationFailed);
      ASSERT_FALSE(result.told.empty());
      const FileReport& last = result.told.back();
      EXPECT_EQ(last.error, ENOSPC);
      EXPECT_EQ(result.summary.written, static_cast<std::int64_t>(result.told.size()) - 1);
      // The file it ended on truly did not fit beside those written.
      EXPECT_LT(static_cast<std::size_t>(room.f_bavail) * room.f_bsize, fileBytes);
      expectTheFilesTold(result, reference_, {});
      if (!endedAt) endedAt = last.nFrame;
      EXPECT_EQ(last.nFrame, *endedAt) << "ended at another file than before";
    }
  }
}

// A file written ahead that cannot come back into memory when the destination fills (another
// program took the room, and the process has less memory than its budget) still gives its room
// back, failing itself for want of memory: every file that fits is written, and the run ends for
// want of space only where there is none.
TEST_F(RunDestinationTest, AFileThatCannotComeBackIntoMemoryStillGivesItsRoomBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path mountPoint = clip_->folder("small");
  const std::size_t fileBytes = reference_.at(bmpName(0)).size();
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    const std::string size = "size=" + std::to_string(fileBytes * 48 / 1024) + "k";
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    // Files go ahead as if the room were there, and none read back into memory finds any.
    FrameStore::heedFreeSpace(false);
    testsupport::failEveryWorkerAllocationOf(fileBytes);
    const Result result = run(mountPoint, path, -1);
    const bool allocationFailed = testsupport::failEveryWorkerAllocationOf(0) > 0;
    struct statvfs room {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &room), 0);
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    ASSERT_TRUE(allocationFailed) << "no file was read back into memory";
    EXPECT_EQ(result.summary.end, RunSummary::End::destinationFailed);
    ASSERT_FALSE(result.told.empty());
    EXPECT_EQ(result.told.back().error, ENOSPC);
    // Only a file that could not be kept fails before the end, and for want of memory.
    for (std::size_t k = 0; k + 1 < result.told.size(); ++k) {
      if (result.told[k].result != FileResult::written) {
        EXPECT_EQ(result.told[k].error, ENOMEM) << k;
        EXPECT_FALSE(result.told[k].repeats) << k;
      }
    }
    EXPECT_LT(static_cast<std::size_t>(room.f_bavail) * room.f_bsize, fileBytes) << "the run ended with room left";
    expectTheFilesTold(result, reference_, {});
  }
}

}  // namespace
