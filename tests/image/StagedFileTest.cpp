// Files written ahead under no name and named later, or written under their name where that
// cannot be done.

#include "image/StagedFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(StagedFile, AStagedFileHasNoNameUntilPublishedAndThenTheBytesAndModeOfADirectWrite) {
  testsupport::TempDir folder;
  const std::string name = folder.file("clip5.bmp");
  const std::string head = "BM header ";
  const std::string body(100'003, 'x');
  StagedFile file;
  ASSERT_TRUE(file.stage(name, {{head.data(), head.size()}, {body.data(), body.size()}}));
  EXPECT_EQ(entriesIn(folder.path()), 0u);
  int error = -1;
  ASSERT_TRUE(file.publish(name, {{"unused", 6}}, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(contentOf(name), head + body);
  EXPECT_EQ(entriesIn(folder.path()), 1u);
  // The same mode as a file created by name, whatever the umask.
  const std::string direct = folder.file("direct.bmp");
  OutputFile plain(direct);
  ASSERT_TRUE(plain.write("x", 1) && plain.commit());
  EXPECT_EQ(modeOf(name), modeOf(direct));
}

TEST(StagedFile, AFileNeverPublishedLeavesNothing) {
  testsupport::TempDir folder;
  {
    StagedFile file;
    ASSERT_TRUE(file.stage(folder.file("clip5.bmp"), {{"abc", 3}}));
  }
  EXPECT_EQ(entriesIn(folder.path()), 0u);
}

// Where the name is taken or cannot be reached, publish() gives what a direct write gives:
// through an existing file, link or symbolic link, and the same failure otherwise.
TEST(StagedFile, ANameInUseOrOutOfReachIsWrittenAsADirectWriteWould) {
  testsupport::TempDir folder;
  const std::string bytes = "new bytes";
  const struct {
    const char* what;
    const char* name;    // the file's name in the case's folder
    const char* target;  // where the bytes must end up
    std::function<void(const fs::path&)> prepare;
    bool staged;  // stage() could write ahead
    int error;    // of publish(); 0 when it wrote the file
  } cases[] = {
      {"a longer file of that name", "clip5.bmp", "clip5.bmp",
       [](const fs::path& at) { writeText((at / "clip5.bmp").string(), "old bytes that were longer"); }, false, 0},
      {"a second link to a file", "clip5.bmp", "other.bmp",
       [](const fs::path& at) {
         writeText((at / "other.bmp").string(), "old");
         fs::create_hard_link(at / "other.bmp", at / "clip5.bmp");
       },
       false, 0},
      {"a symbolic link to a file", "clip5.bmp", "other.bmp",
       [](const fs::path& at) {
         writeText((at / "other.bmp").string(), "old");
         fs::create_symlink(at / "other.bmp", at / "clip5.bmp");
       },
       false, 0},
      {"a folder of that name", "clip5.bmp", nullptr, [](const fs::path& at) { fs::create_directory(at / "clip5.bmp"); },
       false, EISDIR},
      {"a missing folder", "gone/clip5.bmp", nullptr, [](const fs::path&) {}, false, ENOENT},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = folder.path() / std::to_string(row++);
    fs::create_directory(at);
    c.prepare(at);
    const std::string name = (at / c.name).string();
    StagedFile file;
    EXPECT_EQ(file.stage(name, {{bytes.data(), bytes.size()}}), c.staged);
    int error = -1;
    EXPECT_EQ(file.publish(name, {{bytes.data(), bytes.size()}}, &error), c.error == 0);
    EXPECT_EQ(error, c.error);
    if (c.target != nullptr) {
      EXPECT_EQ(contentOf((at / c.target).string()), bytes);
    }
  }
}

TEST(StagedFile, AFolderRemovedAfterStagingFailsAsADirectWriteWould) {
  testsupport::TempDir folder;
  const fs::path at = folder.path() / "out";
  fs::create_directory(at);
  const std::string name = (at / "clip5.bmp").string();
  StagedFile file;
  ASSERT_TRUE(file.stage(name, {{"abc", 3}}));
  fs::remove_all(at);
  int error = -1;
  EXPECT_FALSE(file.publish(name, {{"abc", 3}}, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(fs::exists(at));
}

// Without the bytes at hand: a name taken since staging gets the staged bytes written through it,
// links and all; a folder gone fails as a direct write would.
TEST(StagedFile, PublishingFromTheStagedBytesAloneWritesThroughANameTakenMeanwhile) {
  testsupport::TempDir folder;
  const std::string name = folder.file("clip7.bmp");
  const std::string bytes(300'001, 'y');
  StagedFile file;
  ASSERT_TRUE(file.stage(name, {{bytes.data(), bytes.size()}}));
  writeText(name, "taken after the staging, and longer than nothing");
  fs::create_hard_link(name, folder.file("link"));
  int error = -1;
  ASSERT_TRUE(file.publishStaged(name, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(contentOf(name), bytes);
  EXPECT_EQ(contentOf(folder.file("link")), bytes);
  EXPECT_EQ(entriesIn(folder.path()), 2u);

  const fs::path at = folder.path() / "out";
  fs::create_directory(at);
  StagedFile gone;
  ASSERT_TRUE(gone.stage((at / "clip8.bmp").string(), {{"abc", 3}}));
  fs::remove_all(at);
  EXPECT_FALSE(gone.publishStaged((at / "clip8.bmp").string(), &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(fs::exists(at));
}

}  // namespace
