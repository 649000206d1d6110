// The record read into Qt's terms and the dialog's answer written back, without a dialog.

#include "platform/FileDialogRecord.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/dialogs/FakeDialogs.h"
#include "tests/support/TempDir.h"

using platform::FileDialogAnswer;
using platform::FileDialogKind;
using platform::FileDialogRequest;

namespace {

// A record as the dialog class fills it, over buffers this object owns.
struct Record {
  // The record stores raw pointers into these strings, so they have to live as long as it does. A
  // copied Record would still point into the buffers of the original, so the tests build theirs in
  // place.
  std::string filter = dialogstest::nulList({"Ficheros AVI", "*.avi"});
  std::string file = std::string(1024, '\0');
  std::string title = std::string(512, '\0');
  std::string initialDir;
  OPENFILENAMEA record{};

  // Zero-initialisation leaves lpstrInitialDir null, which stands for no initial folder until
  // setInitialDir is called. The two sizes have to agree with the lengths of the strings above.
  Record() {
    record.lStructSize = 76;
    record.lpstrFilter = filter.c_str();
    record.lpstrFile = file.data();
    record.nMaxFile = 1024;
    record.lpstrFileTitle = title.data();
    record.nMaxFileTitle = 512;
    record.Flags = 0x1004;
  }
  // Overwrites the front of the buffer and keeps its length: "clip.avi" replaces 8 of the 1024
  // NULs, and the next one ends the name. An empty text changes nothing. The text must not be
  // longer than the buffer, or the string would grow past nMaxFile.
  void setFile(const std::string& text) {
    file.replace(0, text.size(), text);
    record.lpstrFile = file.data();
  }
  void setInitialDir(const std::string& text) {
    initialDir = text;
    // Taken after the assignment, since assigning may move the string's storage.
    record.lpstrInitialDir = initialDir.c_str();
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the read is
  // refused, the caller gets a default request and its comparisons go on without touching an empty
  // optional.
  FileDialogRequest read(FileDialogKind kind = FileDialogKind::Open) const {
    const std::optional<FileDialogRequest> request = platform::readFileDialogRecord(record, kind);
    EXPECT_TRUE(request.has_value());
    return request.value_or(FileDialogRequest{});
  }
};

// Decodes the bytes as Qt decodes file names, so expected paths with other than ASCII letters
// compare equal to paths read from the record.
QString q(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

// The record counts filters from 1 and the request from 0, so index 2 selects entry 1. Index 0 and
// numbers beyond the list, such as 3 with two entries, select entry 0. Semicolons become spaces,
// and "*.*" becomes "*" because Qt would match "*.*" only against names that contain a dot.
TEST(FileDialogRecordTest, FilterListsBecomeQtNameFilters) {
  const struct {
    std::string list;
    std::uint32_t index;
    QStringList filters;
    int selected;
  } cases[] = {
      {dialogstest::nulList({"Ficheros AVI", "*.avi"}), 0, {"Ficheros AVI (*.avi)"}, 0},
      {dialogstest::nulList({"Videos", "*.avi;*.mpg", "Todos", "*.*"}), 2, {"Videos (*.avi *.mpg)", "Todos (*)"}, 1},
      {dialogstest::nulList({"Videos", "*.avi", "Todos", "*"}), 3, {"Videos (*.avi)", "Todos (*)"}, 0},
      {dialogstest::nulList({"Videos", "*.avi"}), 0xFFFFFFFFu, {"Videos (*.avi)"}, 0},
      // What the class sends after a cancel: no entries.
      {std::string(3, '\0'), 0xFFFFFFFFu, {}, 0},
      {std::string(2, '\0'), 0, {}, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.filters.join(QLatin1Char('|')).toStdString());
    Record record;
    record.filter = row.list;
    // Record's constructor pointed at the old filter text, so the pointer is taken again after the
    // string is replaced.
    record.record.lpstrFilter = record.filter.c_str();
    record.record.nFilterIndex = row.index;
    const FileDialogRequest request = record.read();
    EXPECT_EQ(request.nameFilters, row.filters);
    EXPECT_EQ(request.selectedFilter, row.selected);
  }
}

// The read-only box works by absence: it is shown when OFN_HIDEREADONLY is not set, as in the
// first half. OFN_READONLY only says whether it starts ticked.
TEST(FileDialogRecordTest, OptionBitsMapToTheDialogsBehaviour) {
  Record record;
  record.record.Flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_READONLY;
  FileDialogRequest open = record.read(FileDialogKind::OpenPreview);
  EXPECT_TRUE(open.fileMustExist);
  EXPECT_TRUE(open.multiSelect);
  EXPECT_TRUE(open.showReadOnly);
  EXPECT_TRUE(open.readOnlyTicked);
  EXPECT_FALSE(open.overwritePrompt);

  record.record.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  const FileDialogRequest save = record.read(FileDialogKind::Save);
  EXPECT_TRUE(save.overwritePrompt);
  EXPECT_FALSE(save.showReadOnly);
  EXPECT_FALSE(save.fileMustExist);
}

// Sizes are matched exactly, not taken as a minimum: 75 and 77 are refused on either side of 76,
// and so is 1000.
TEST(FileDialogRecordTest, RecordSizeAndFileBufferAreChecked) {
  for (const std::uint32_t size : {0u, 60u, 75u, 77u, 1000u}) {
    SCOPED_TRACE(size);
    Record record;
    record.record.lStructSize = size;
    EXPECT_FALSE(platform::readFileDialogRecord(record.record, FileDialogKind::Open).has_value());
  }
  for (const std::uint32_t size : {76u, 88u, static_cast<std::uint32_t>(sizeof(OPENFILENAMEA))}) {
    SCOPED_TRACE(size);
    Record record;
    record.record.lStructSize = size;
    EXPECT_TRUE(platform::readFileDialogRecord(record.record, FileDialogKind::Open).has_value());
  }
  // The size is valid here, so the null file buffer alone causes the refusal.
  Record noBuffer;
  noBuffer.record.lpstrFile = nullptr;
  EXPECT_FALSE(platform::readFileDialogRecord(noBuffer.record, FileDialogKind::Open).has_value());
}

// The folder comes from the file name's path if that folder exists, then from the initial folder,
// then from the current one. The name is kept even when its folder is gone: "gone/x.avi" still
// selects "x.avi".
TEST(FileDialogRecordTest, StartFolderAndSelectedName) {
  testsupport::TempDir temp;
  // The outcome depends on what is on disk, so real folders and a real file are made. "gone" is
  // never created.
  const std::string videos = temp.file("Videos");
  std::filesystem::create_directory(videos);
  const std::string clip = videos + "/clip.avi";
  std::ofstream(clip) << "RIFF";
  const std::string other = temp.file("Otros");
  std::filesystem::create_directory(other);

  const struct {
    const char* name;
    std::string file;
    std::string initialDir;
    std::string directory;
    std::string selected;
  } cases[] = {
      {"initial folder and a name", "clip.avi", other, other, "clip.avi"},
      {"a full path wins over the initial folder", clip, other, videos, "clip.avi"},
      {"a path whose folder is gone keeps the initial folder", temp.file("gone/x.avi"), other, other, "x.avi"},
      {"an initial folder that is a file opens its folder with it selected", "", clip, videos, "clip.avi"},
      {"no initial folder: the current one", "", "", QDir::currentPath().toStdString(), ""},
      {"an initial folder that does not exist: the current one", "", temp.file("gone"),
       QDir::currentPath().toStdString(), ""},
      {"a path relative to the initial folder", "Videos/clip.avi", temp.path().string(), videos, "clip.avi"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Record record;
    record.setFile(row.file);
    // An empty row leaves the pointer null instead of pointing it at an empty string.
    if (!row.initialDir.empty()) record.setInitialDir(row.initialDir);
    const FileDialogRequest request = record.read();
    EXPECT_EQ(request.directory, q(row.directory));
    EXPECT_EQ(request.selectedName, q(row.selected));
  }
}

TEST(FileDialogRecordTest, AFullFileBufferIsReadNoFurtherThanItsSize) {
  // 1024 characters and no NUL: the record's size bounds the read (the sanitizer sees any overrun).
  auto bytes = std::make_unique<char[]>(1024);
  std::fill_n(bytes.get(), 1024, 'n');
  Record record;
  // A heap block of exactly 1024 bytes is used because a std::string has a NUL after its last
  // character, which would stop an unbounded read unnoticed.
  record.record.lpstrFile = bytes.get();
  const FileDialogRequest request = record.read();
  EXPECT_EQ(request.selectedName, QString(1024, QLatin1Char('n')));
}

// Offsets count bytes, not characters. In UTF-8 the path takes 24 bytes, two of them for "á", so
// the 14-byte name starts at 10 and the extension at 21, after the last dot and not the first. The
// zero-based filter 1 is written as 2.
TEST(FileDialogRecordTest, AnswerIsWrittenAsTheClassReadsIt) {
  Record record;
  record.record.Flags = 0x1000;
  FileDialogAnswer answer;
  answer.files = QStringList{QStringLiteral("/v/Tomás/clip.final.avi")};
  answer.filterIndex = 1;
  answer.readOnlyTicked = true;
  ASSERT_TRUE(platform::writeFileDialogAnswer(record.record, answer));
  const std::string path = "/v/Tomás/clip.final.avi";
  EXPECT_EQ(std::string(record.file.c_str()), path);
  EXPECT_EQ(std::string(record.title.c_str()), "clip.final.avi");
  EXPECT_EQ(record.record.nFilterIndex, 2u);
  EXPECT_EQ(record.record.Flags, 0x1000u | OFN_READONLY);
  EXPECT_EQ(record.record.nFileOffset, path.size() - 14);
  EXPECT_EQ(record.record.nFileExtension, path.size() - 3);

  // The record still carries OFN_READONLY from the first write, so this shows that an unticked box
  // clears the bit.
  answer.readOnlyTicked = false;
  ASSERT_TRUE(platform::writeFileDialogAnswer(record.record, answer));
  EXPECT_EQ(record.record.Flags, 0x1000u);
  // With the box not shown the bits stay as sent.
  record.record.Flags = 0x1005;
  // An answer without a value differs from false: the read-only bit inside 0x1005 survives.
  answer.readOnlyTicked.reset();
  ASSERT_TRUE(platform::writeFileDialogAnswer(record.record, answer));
  EXPECT_EQ(record.record.Flags, 0x1005u);
}

TEST(FileDialogRecordTest, SeveralFilesAreTheFolderThenEachName) {
  Record record;
  FileDialogAnswer answer;
  answer.files = QStringList{QStringLiteral("/v/a.avi"), QStringLiteral("/v/b c.avi")};
  ASSERT_TRUE(platform::writeFileDialogAnswer(record.record, answer));
  // The folder and each name end in a NUL, and one more NUL closes the list, 18 bytes in all. The
  // nineteenth is the untouched byte after it.
  EXPECT_EQ(record.file.substr(0, 19), std::string("/v\0a.avi\0b c.avi\0\0", 19));
  // The first name starts after the two characters of "/v" and their NUL. With several files there
  // is no single title, so the title buffer stays empty.
  EXPECT_EQ(record.record.nFileOffset, 3u);
  EXPECT_EQ(std::string(record.title.c_str()), "");
}

TEST(FileDialogRecordTest, AnAnswerThatDoesNotFitLeavesTheRecordAlone) {
  Record record;
  // Only the stated size shrinks. The real buffer keeps its 1024 bytes, so a write past ten would
  // show in the comparison below. The path needs 11 characters and a NUL.
  record.record.nMaxFile = 10;
  record.record.nFilterIndex = 1;
  record.record.Flags = 0x1000;
  FileDialogAnswer answer;
  answer.files = QStringList{QStringLiteral("/v/clip.avi")};
  answer.filterIndex = 0;
  // A successful write would set OFN_READONLY, so unchanged flags show that the length is checked
  // before the flags are touched.
  answer.readOnlyTicked = true;
  EXPECT_FALSE(platform::writeFileDialogAnswer(record.record, answer));
  EXPECT_EQ(record.file, std::string(1024, '\0'));
  EXPECT_EQ(record.record.Flags, 0x1000u);

  // The longest that fits: nine characters and the NUL.
  answer.files = QStringList{QStringLiteral("/v/12.avi")};
  EXPECT_TRUE(platform::writeFileDialogAnswer(record.record, answer));
  EXPECT_EQ(record.file.substr(0, 10), std::string("/v/12.avi\0", 10));
}

}  // namespace
