// cFileDlg's questions about file names and its special-folder lookup.

#include "dialogs/cFileDlg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/dialogs/FakeDialogs.h"
#include "tests/support/TempDir.h"

using dialogstest::FakeDialogs;

namespace {

// A name that cannot be looked up, whether empty, too long or with a NUL inside, has to give false
// and not an exception.
TEST(cFileDlgFilesTest, ExistFileAnswersWithoutRaising) {
  testsupport::TempDir temp;
  const std::string file = temp.file("clip.avi");
  std::ofstream(file) << "RIFF";
  const std::string empty = temp.file("empty.avi");
  std::ofstream(empty).flush();
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {file, true},
      {empty, true},
      {temp.file("missing.avi"), false},
      {temp.file("no such folder/clip.avi"), false},
      {"", false},
      // A NUL would end the name early, at a file that does exist.
      {file + std::string(1, '\0') + "x", false},
      {std::string(5000, 'a'), false},
  };
  // The fake comes first because the constructor of cFileDlg already looks up a special folder.
  FakeDialogs fake;
  const cFileDlg dialog;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name.substr(0, 80));
    // Starts as the wrong answer, so a call that throws before assigning fails the second check as
    // well.
    bool answer = !row.exists;
    EXPECT_NO_THROW(answer = dialog.ExistFile(row.name));
    EXPECT_EQ(answer, row.exists);
  }
}

// The title is what follows the last slash, so a trailing slash gives an empty one. 1023
// characters and a NUL just fill 1024 bytes; one character more gives an empty title, not a
// shortened one.
TEST(cFileDlgFilesTest, FileTitleIsTheNameWithoutItsFolder) {
  const struct {
    std::string file;
    std::string title;
  } cases[] = {
      {"/v/Tomas/clip final.avi", "clip final.avi"},
      {"clip.avi", "clip.avi"},
      {"/v/Tomas/", ""},
      {"", ""},
      {std::string(1023, 'n'), std::string(1023, 'n')},
      // Name and NUL would not fit 1024 bytes.
      {"/v/" + std::string(1024, 'n'), ""},
  };
  FakeDialogs fake;
  const cFileDlg dialog;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.file.substr(0, 80));
    EXPECT_EQ(dialog.VBGetFileTitle(row.file), row.title);
  }
}

TEST(cFileDlgFilesTest, SpecialFolderFailuresLeaveNoFolderAndReleaseTheList) {
  const struct {
    const char* name;
    std::optional<std::string> located;
    std::string expected;
  } cases[] = {
      {"found", std::string("/home/ana/Documentos"), "/home/ana/Documentos"},
      {"refused", std::nullopt, ""},
      {"path too long for the buffer", std::string(1024, 'p'), ""},
      {"longest path that fits", std::string(1023, 'p'), std::string(1023, 'p')},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FakeDialogs fake;
    std::vector<std::int32_t> asked;
    // The handler refers to this row and to the local vector, so the previous one is put back
    // before they go out of scope.
    const platform::SpecialFolderHandler previous =
        platform::setSpecialFolderHandler([&](std::int32_t folder) -> std::optional<std::string> {
          asked.push_back(folder);
          return row.located;
        });
    // This object shows the constructor's own lookup. The second one is given a folder first, so a
    // failed lookup must clear "/before" and not leave it standing.
    cFileDlg built;
    cFileDlg dialog;
    dialog.InitDirectory("/before");
    dialog.InitDirectorySpecial(0x1C);
    platform::setSpecialFolderHandler(previous);

    EXPECT_EQ(built.InitDirectory(), row.expected);
    EXPECT_EQ(dialog.InitDirectory(), row.expected);
    // Each constructor asks for folder 5, then the explicit call passes its number on unchanged.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{5, 5, 0x1C}));
    // The id list is released on the refused and too-long paths too, not only when a folder is
    // found.
    EXPECT_EQ(platform::liveItemIdLists(), 0);

    // A folder that was not found is sent as no folder at all.
    std::string filename;
    built.VBGetOpenFileName(filename);
    ASSERT_EQ(fake.sent().size(), 1u);
    EXPECT_EQ(fake.sent()[0].initialDir,
              row.expected.empty() ? std::nullopt : std::optional<std::string>(row.expected));
  }
}

}  // namespace
