// Files that appear under their name only whole: written ahead under no name or under a temporary
// name (StagedFile), or written by name through a temporary one (OutputFile), then named over
// whatever regular file held the name.

#include "image/FileFolder.h"
#include "image/StagedFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so a check that expects text also proves that the file
// exists.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text can be read back by the
// next one.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Lists one level, including names that start with a dot, so a leftover temporary shows up in the
// comparisons.
std::set<std::string> entriesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

using Waits = StagedFile::Waits;
constexpr Waits kBothWays[] = {Waits::unnamed, Waits::underTemporaryName};
const char* nameOf(Waits waits) { return waits == Waits::unnamed ? "unnamed" : "under a temporary name"; }

// Stages `bytes` for `name` in `file`.
bool stageText(StagedFile& file, const std::string& name, const std::string& bytes, Waits waits) {
  // The piece only points into `bytes`, and a view of this one piece is passed on; both outlive
  // the call.
  const OutputFile::Piece piece{bytes.data(), bytes.size()};
  return file.stage(name, {&piece, 1}, waits);
}

// What `folder` holds while a file waits for `name` there: nothing, or a temporary of ours.
void expectWaiting(const fs::path& folder, const std::string& name, Waits waits) {
  // `folder` must hold nothing else at this point. The temporary's ending is not known in advance,
  // so the name is recovered from it, and the ASSERT on the count keeps begin() from being read on
  // an empty set.
  const std::set<std::string> entries = entriesIn(folder);
  if (waits == Waits::unnamed) {
    EXPECT_TRUE(entries.empty());
  } else {
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(nameBehindTemporary(*entries.begin()), name);
  }
}

// Keeps the permission, set-id and sticky bits and drops the file type. If stat fails the zeroed
// struct gives 0.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(StagedFile, AStagedFileHasNoNameUntilLinkedAndThenTheBytesAndModeOfAFileWrittenByName) {
  for (const Waits waits : kBothWays) {
    SCOPED_TRACE(nameOf(waits));
    testsupport::TempDir folder;
    const std::string name = folder.file("clip5.bmp");
    const std::string head = "BM header ";
    const std::string body(100'003, 'x');
    StagedFile file;
    const OutputFile::Piece pieces[] = {{head.data(), head.size()}, {body.data(), body.size()}};
    ASSERT_TRUE(file.stage(name, pieces, waits));
    expectWaiting(folder.path(), "clip5.bmp", waits);
    // Starts at a value that is not success, so the check below proves that link() stored 0
    // itself.
    int error = -1;
    ASSERT_TRUE(file.link(name, &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(file.isStaged());
    EXPECT_EQ(contentOf(name), head + body);
    // Written by name in the same folder under the same umask, as the reference for the mode
    // comparison.
    const std::string direct = folder.file("direct.bmp");
    OutputFile plain(direct);
    ASSERT_TRUE(plain.write("x", 1) && plain.commit());
    EXPECT_EQ(entriesIn(folder.path()), (std::set<std::string>{"clip5.bmp", "direct.bmp"}));
    // The same mode as a file written by name, whatever the umask.
    EXPECT_EQ(modeOf(name), modeOf(direct));
  }
}

TEST(StagedFile, AFileNeverNamedLeavesNothingAndTheOlderFileAsItWas) {
  for (const Waits waits : kBothWays) {
    SCOPED_TRACE(nameOf(waits));
    testsupport::TempDir folder;
    const std::string name = folder.file("clip5.bmp");
    writeText(name, "older");
    {
      // The inner scope ends the object's life without link(), so its cleanup has run before the
      // folder is inspected.
      StagedFile file;
      ASSERT_TRUE(stageText(file, name, "abc", waits));
    }
    {
      OutputFile file(name);
      ASSERT_TRUE(file.isOpen());
      ASSERT_TRUE(file.write("a half-written file", 19));
      // Dropped before commit(), as by a failed write.
    }
    EXPECT_EQ(entriesIn(folder.path()), std::set<std::string>{"clip5.bmp"});
    EXPECT_EQ(contentOf(name), "older");
  }
}

// A file taken back gives its bytes and leaves nothing on the destination; it can then no longer
// be named.
TEST(StagedFile, AFileTakenBackGivesItsBytesAndLeavesNothing) {
  for (const Waits waits : kBothWays) {
    SCOPED_TRACE(nameOf(waits));
    testsupport::TempDir folder;
    const std::string name = folder.file("clip5.bmp");
    const std::string bytes(70'001, 'q');
    StagedFile file;
    ASSERT_TRUE(stageText(file, name, bytes, waits));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(file.takeBack(back));
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
    EXPECT_FALSE(file.isStaged());
    EXPECT_TRUE(entriesIn(folder.path()).empty());
    // Starts at 0 here, the reverse of the success case, so that link() has to store a failure
    // code.
    int error = 0;
    EXPECT_FALSE(file.link(name, &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(fs::exists(name));
  }
}

// Both ways to a name: a regular file there is replaced whole (its other links keep the older
// bytes); anything else is refused without being opened and left as it was; no temporary stays.
TEST(StagedFile, ANameInUseIsReplacedWholeOrRefusedUntouched) {
  // Each case runs once for each way of writing, in a folder of its own. Opening the pipe for
  // writing would block for want of a reader, so the test finishing at all shows that it was
  // refused unopened.
  testsupport::TempDir folder;
  const std::string bytes = "new bytes";
  const struct {
    const char* what;
    const char* name;  // the file's name in the case's folder
    std::function<void(const fs::path&)> prepare;
    int error;  // 0 when the file is written
  } cases[] = {
      {"a free name", "clip5.bmp", [](const fs::path&) {}, 0},
      {"a longer file with a second link", "clip5.bmp",
       [](const fs::path& at) {
         // Both names share one file, so writing into it in place would change other.bmp too; the
         // check at the end of the loop would catch that.
         writeText((at / "clip5.bmp").string(), "old bytes that were longer");
         fs::create_hard_link(at / "clip5.bmp", at / "other.bmp");
       },
       0},
      {"a read-only file", "clip5.bmp",
       [](const fs::path& at) {
         // Replacing a name needs write permission on the folder, not on the file, so the
         // read-only file is no obstacle.
         writeText((at / "clip5.bmp").string(), "old");
         fs::permissions(at / "clip5.bmp", fs::perms::owner_read);
       },
       0},
      {"a symbolic link to a file", "clip5.bmp",
       [](const fs::path& at) {
         // other.bmp is the link's target; its text is compared afterwards, so writing through the
         // link would be noticed.
         writeText((at / "other.bmp").string(), "old");
         fs::create_symlink(at / "other.bmp", at / "clip5.bmp");
       },
       EEXIST},
      {"a symbolic link to nowhere", "clip5.bmp",
       [](const fs::path& at) { fs::create_symlink(at / "nowhere" / "x.bmp", at / "clip5.bmp"); }, EEXIST},
      {"a pipe", "clip5.bmp", [](const fs::path& at) { ASSERT_EQ(::mkfifo((at / "clip5.bmp").c_str(), 0600), 0); },
       EEXIST},
      {"a folder", "clip5.bmp", [](const fs::path& at) { fs::create_directory(at / "clip5.bmp"); }, EISDIR},
      {"a missing folder", "gone/clip5.bmp", [](const fs::path&) {}, ENOENT},
      {"a file as a folder", "file/clip5.bmp", [](const fs::path& at) { writeText((at / "file").string(), "x"); },
       ENOTDIR},
  };
  enum class Way { stagedUnnamed, stagedUnderATemporaryName, written };
  int row = 0;
  for (const auto& c : cases) {
    for (const Way way : {Way::stagedUnnamed, Way::stagedUnderATemporaryName, Way::written}) {
      const bool staged = way != Way::written;
      const Waits waits = way == Way::stagedUnnamed ? Waits::unnamed : Waits::underTemporaryName;
      SCOPED_TRACE(std::string(c.what) + (staged ? std::string(", staged ") + nameOf(waits) : ", written by name"));
      // Nine cases in three ways use the folders 0 to 26, so no run sees what another left.
      const fs::path at = folder.path() / std::to_string(row++);
      fs::create_directory(at);
      c.prepare(at);
      // Taken after the preparation, so the expected listing is this one plus the written name, if
      // any.
      const std::set<std::string> before = entriesIn(at);
      // Empty means the case has no other.bmp; where one is prepared it always has text.
      const std::string other = fs::exists(at / "other.bmp") ? contentOf((at / "other.bmp").string()) : "";
      const std::string name = (at / c.name).string();
      if (staged) {
        // Destroyed at the end of this block, before the folder is listed, so a temporary that
        // outlives it counts as a failure.
        StagedFile file;
        // Refused at once (the write under the name says why), or linked in the end.
        const bool taken = stageText(file, name, bytes, waits);
        // A name that cannot be used must already fail at staging, not only when it is linked.
        EXPECT_EQ(taken, c.error == 0);
        if (taken) {
          int error = -1;
          EXPECT_TRUE(file.link(name, &error));
          EXPECT_EQ(error, 0);
        }
      } else {
        OutputFile file(name);
        // commit() runs only after a complete write; error() is then read for either step, with 0
        // for success.
        if (file.write(bytes.data(), bytes.size())) file.commit();
        EXPECT_EQ(file.error(), c.error);
      }
      std::set<std::string> after = before;
      if (c.error == 0) {
        // Changes nothing when the name was already there, which is the case for a replaced file.
        after.insert(c.name);
        EXPECT_EQ(contentOf(name), bytes);
      }
      EXPECT_EQ(entriesIn(at), after);
      if (!other.empty()) {
        EXPECT_EQ(contentOf((at / "other.bmp").string()), other);
      }
    }
  }
}

TEST(StagedFile, AFolderRemovedAfterStagingFailsTheLink) {
  for (const Waits waits : kBothWays) {
    SCOPED_TRACE(nameOf(waits));
    testsupport::TempDir folder;
    const fs::path at = folder.path() / "out";
    fs::create_directory(at);
    const std::string name = (at / "clip5.bmp").string();
    StagedFile file;
    ASSERT_TRUE(stageText(file, name, "abc", waits));
    // Takes any waiting temporary away with the folder, so link() has neither a source under that
    // name nor a destination; it must report this and not create the folder again.
    fs::remove_all(at);
    int error = -1;
    EXPECT_FALSE(file.link(name, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(fs::exists(at));
  }
}

TEST(FileFolder, TemporaryNamesAreRecognisedAndOnlyOursForTheNamesAskedForAreRemoved) {
  // An empty `behind` means not one of ours. The rejected entries each break one thing: no leading
  // dot, five characters at the end in place of six, a character that is not allowed, another tag,
  // and no name before the tag.
  const struct {
    std::string entry;
    std::string behind;
  } names[] = {
      {".clip5.bmp.cinestrip-a1B2c3", "clip5.bmp"},
      {"clip5.bmp.cinestrip-a1B2c3", ""},
      {".clip5.bmp.cinestrip-a1B2c", ""},
      {".clip5.bmp.cinestrip-a1B2c!", ""},
      {".clip5.bmp.other-a1B2c3", ""},
      {"..cinestrip-a1B2c3", ""},
  };
  for (const auto& n : names) EXPECT_EQ(nameBehindTemporary(n.entry), n.behind) << n.entry;
  // The temporary must sit in the same folder as its target. Its ending varies, so only the fixed
  // part is compared, and the last path component is then turned back into the name.
  const std::string made = temporaryNameFor("/some/where/clip7.jpg");
  EXPECT_EQ(made.rfind("/some/where/.clip7.jpg.cinestrip-", 0), 0u) << made;
  EXPECT_EQ(nameBehindTemporary(made.substr(made.rfind('/') + 1)), "clip7.jpg");

  testsupport::TempDir folder;
  const std::string f = folder.path().string();
  for (const char* entry : {".a1.bmp.cinestrip-AAAAAA", ".a2.bmp.cinestrip-BBBBBB", ".b1.bmp.cinestrip-CCCCCC",
                            "a1.bmp", ".a1.bmp.other"}) {
    writeText(f + "/" + entry, "x");
  }
  // A folder whose name looks like a temporary; it must survive, since only files are removed.
  fs::create_directory(folder.path() / ".a3.bmp.cinestrip-DDDDDD");
  // Tests the full path of the final name, not that of the temporary, whose leading dot would
  // never match. It accepts a1 and a2 and turns down b1, hence the count of 2.
  const auto ours = [&f](const std::string& name) { return name.rfind(f + "/a", 0) == 0; };
  EXPECT_EQ(removeLeftoverTemporaries(f, ours), 2);
  EXPECT_EQ(entriesIn(folder.path()),
            (std::set<std::string>{".b1.bmp.cinestrip-CCCCCC", "a1.bmp", ".a1.bmp.other", ".a3.bmp.cinestrip-DDDDDD"}));
}

}  // namespace
