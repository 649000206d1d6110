// cFileDlg against a stand-in for the dialogs: the exact record each method sends and what it
// makes of the answer.

#include "dialogs/cFileDlg.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/dialogs/FakeDialogs.h"

using dialogstest::Answer;
using dialogstest::FakeDialogs;
using dialogstest::nulList;
using platform::FileDialogKind;

namespace {

using Method = bool (cFileDlg::*)(std::string&, std::string*);

// One row for each dialog method, so a test can loop over all three. defaultFlags is what goes out
// when no property was changed, and cancelledIndex is what FilterIndex reads after a cancel.
struct DialogMethod {
  const char* name;
  Method method;
  FileDialogKind kind;
  std::uint32_t defaultFlags;
  std::int32_t cancelledIndex;
};

// In the open rows 0x1000 asks for an existing file and 0x0004 hides the read-only box. The save
// row keeps 0x0004 and adds 0x0002 for the overwrite prompt.
const DialogMethod kMethods[] = {
    {"open", &cFileDlg::VBGetOpenFileName, FileDialogKind::Open, 0x1004, -1},
    {"open with preview", &cFileDlg::VBGetOpenFileNamePreview, FileDialogKind::OpenPreview, 0x1004, -1},
    {"save", &cFileDlg::VBGetSaveFileName, FileDialogKind::Save, 0x0006, 0},
};

// Built from a count because a "\0" literal would convert to an empty string, and the tests have
// to tell the two apart.
const std::string kNul(1, '\0');

// filename goes in as the suggested name and comes back as the result. A null title means the
// caller wants none.
bool call(cFileDlg& dialog, const DialogMethod& method, std::string& filename, std::string* title = nullptr) {
  return (dialog.*method.method)(filename, title);
}

// Every readable property, to show that a call changed none of them.
struct Properties {
  // The defaulted comparison covers just the members listed here. A new property has to be added
  // both here and in properties(), at the same position, because that function fills the struct by
  // order.
  std::int32_t owner;
  bool mustExist, multi, readOnly, hideReadOnly, overwrite;
  std::string filter, initDirectory, title, defaultExt;
  std::int32_t filterIndex;
  std::uint32_t flags;
  bool operator==(const Properties&) const = default;
};

Properties properties(const cFileDlg& d) {
  return {d.OwnerHwnd(), d.FileMustExist(), d.MultiSelect(), d.ReadOnly(), d.HideReadOnly(), d.OverwritePrompt(),
          d.Filter(),    d.InitDirectory(), d.DlgTitle(),    d.DefaultExt(), d.FilterIndex(), d.Flags()};
}

// text must not be longer than size, since the unsigned subtraction would wrap. "/v/clip.avi" at
// 1024 gets 1013 NULs.
std::string padded(const std::string& text, std::size_t size) { return text + std::string(size - text.size(), '\0'); }

TEST(cFileDlgTest, ConstructionDefaults) {
  FakeDialogs fake;
  const cFileDlg dialog;
  EXPECT_EQ(dialog.OwnerHwnd(), -1);
  EXPECT_TRUE(dialog.FileMustExist());
  EXPECT_FALSE(dialog.MultiSelect());
  EXPECT_FALSE(dialog.ReadOnly());
  EXPECT_TRUE(dialog.HideReadOnly());
  EXPECT_TRUE(dialog.OverwritePrompt());
  EXPECT_EQ(dialog.DlgTitle(), "Cinestrip");
  EXPECT_EQ(dialog.InitDirectory(), FakeDialogs::kDocuments);
  EXPECT_EQ(dialog.Filter(), "");
  EXPECT_EQ(dialog.FilterIndex(), 0);
  EXPECT_EQ(dialog.DefaultExt(), "");
  // The stored flags start at zero although the first dialog is sent 0x1004 or 0x0006: the bits
  // that come from properties are added when a dialog is opened.
  EXPECT_EQ(dialog.Flags(), 0u);
  EXPECT_EQ(platform::liveItemIdLists(), 0);
}

TEST(cFileDlgTest, EachMethodSendsTheFilledRecord) {
  for (const DialogMethod& method : kMethods) {
    SCOPED_TRACE(method.name);
    FakeDialogs fake;
    cFileDlg dialog;
    dialog.Filter("Ficheros AVI|*.avi");
    dialog.DlgTitle("Abrir fichero AVI");
    std::string filename = "/v/clip.avi";
    // The result is ignored, as this test looks only at the record that was sent.
    call(dialog, method, filename);

    ASSERT_EQ(fake.sent().size(), 1u);
    const dialogstest::SentRecord& sent = fake.sent()[0];
    EXPECT_EQ(sent.kind, method.kind);
    EXPECT_EQ(sent.lStructSize, 76u);
    EXPECT_EQ(sent.hwndOwner, 0);
    // 12 characters and a NUL, 5 characters and a NUL, then the NUL that closes the list: 20
    // bytes.
    EXPECT_EQ(sent.filter, std::string("Ficheros AVI\0*.avi\0\0", 20));
    EXPECT_EQ(sent.nFilterIndex, 0u);
    // The whole buffer is compared, so stray bytes behind the name would show too.
    EXPECT_EQ(sent.file, padded("/v/clip.avi", 1024));
    EXPECT_EQ(sent.fileTitle, std::string(512, '\0'));
    EXPECT_EQ(sent.initialDir, FakeDialogs::kDocuments);
    EXPECT_EQ(sent.title, "Abrir fichero AVI");
    EXPECT_EQ(sent.defExt, std::nullopt);
    EXPECT_EQ(sent.Flags, method.defaultFlags);
    EXPECT_TRUE(sent.othersZero);
  }
}

// Both '|' and ':' separate entries, while ';' stays inside a pattern group. A NUL already in the
// text also acts as a separator, so "A\0B|*.x" is sent as three strings. An empty filter is sent
// as the two closing NULs alone.
TEST(cFileDlgTest, FilterTextBecomesTheNulSeparatedList) {
  const struct {
    std::string filter;
    std::string sent;
  } cases[] = {
      {"Ficheros AVI|*.avi", std::string("Ficheros AVI\0*.avi\0\0", 20)},
      {"Ficheros AVI:*.avi", std::string("Ficheros AVI\0*.avi\0\0", 20)},
      {"", std::string(2, '\0')},
      {"Videos|*.avi;*.mpg:Todos|*.*", nulList({"Videos", "*.avi;*.mpg", "Todos", "*.*"})},
      {std::string("A\0B|*.x", 7), nulList({"A", "B", "*.x"})},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.filter);
    FakeDialogs fake;
    cFileDlg dialog;
    dialog.Filter(row.filter);
    std::string filename;
    dialog.VBGetOpenFileName(filename);
    ASSERT_EQ(fake.sent().size(), 1u);
    EXPECT_EQ(fake.sent()[0].filter, row.sent);
  }
}

// Stored flags are combined with the property bits, then 0x0020 and 0x0040 are removed: 0x80000
// and 0x0800 with the open defaults 0x1004 give 0x81804, and with the save defaults 0x80806.
// Saving ignores the file-must-exist, multiple-selection and read-only-box properties, so those
// rows keep 0x0006.
TEST(cFileDlgTest, OptionBitsFollowThePropertiesAndDropHooksAndTemplates) {
  const struct {
    const char* name;
    std::function<void(cFileDlg&)> set;
    std::uint32_t open;
    std::uint32_t save;
  } cases[] = {
      {"defaults", [](cFileDlg&) {}, 0x1004, 0x0006},
      {"file need not exist", [](cFileDlg& d) { d.FileMustExist(false); }, 0x0004, 0x0006},
      {"multiple selection", [](cFileDlg& d) { d.MultiSelect(true); }, 0x1204, 0x0006},
      {"read-only box shown", [](cFileDlg& d) { d.HideReadOnly(false); }, 0x1000, 0x0006},
      {"no overwrite prompt", [](cFileDlg& d) { d.OverwritePrompt(false); }, 0x1004, 0x0004},
      {"hook and template cleared, others kept", [](cFileDlg& d) { d.Flags(0x80000 | 0x0800 | 0x0020 | 0x0040); },
       0x81804, 0x80806},
      {"bits a property would add pass through", [](cFileDlg& d) { d.Flags(0x1000 | 0x0002); }, 0x1006, 0x1006},
  };
  for (const auto& row : cases) {
    for (const DialogMethod& method : kMethods) {
      SCOPED_TRACE(std::string(row.name) + ", " + method.name);
      FakeDialogs fake;
      cFileDlg dialog;
      row.set(dialog);
      std::string filename;
      call(dialog, method, filename);
      ASSERT_EQ(fake.sent().size(), 1u);
      // The preview dialog shares the open column.
      EXPECT_EQ(fake.sent()[0].Flags, method.kind == FileDialogKind::Save ? row.save : row.open);
    }
  }
}

TEST(cFileDlgTest, OwnerIsSentAsItStandsAndMinusOneAsNone) {
  // Only -1 is translated. 0 passes through and so reaches the record as the same value.
  for (const std::int32_t owner : {-1, 0, 7, 123456}) {
    SCOPED_TRACE(owner);
    FakeDialogs fake;
    cFileDlg dialog;
    dialog.OwnerHwnd(owner);
    std::string filename;
    dialog.VBGetOpenFileNamePreview(filename);
    ASSERT_EQ(fake.sent().size(), 1u);
    EXPECT_EQ(fake.sent()[0].hwndOwner, owner == -1 ? 0 : owner);
  }
}

// After a confirmed dialog the object takes over the returned index, flags and path, and narrows
// its filter to the chosen pair.
TEST(cFileDlgTest, ConfirmedSecondEntryIsWhatTheObjectKeeps) {
  for (const DialogMethod& method : kMethods) {
    SCOPED_TRACE(method.name);
    FakeDialogs fake;
    cFileDlg dialog;
    dialog.Filter("Ficheros AVI|*.avi|Todos|*.*");
    fake.answer(Answer{"/v/Tomas/clip final.AVI", "clip final.AVI", 0x1004 | 0x80000, 2});
    std::string filename = "old.avi";
    std::string title = "old";
    ASSERT_TRUE(call(dialog, method, filename, &title));

    EXPECT_EQ(filename, "/v/Tomas/clip final.AVI");
    EXPECT_EQ(title, "clip final.AVI");
    EXPECT_EQ(dialog.FilterIndex(), 2);
    // The kept entry is the name and pattern joined by a NUL, without the closing ones: 5 + 1 + 3
    // = 9 characters.
    EXPECT_EQ(dialog.Filter(), std::string("Todos\0*.*", 9));
    EXPECT_EQ(dialog.Flags(), 0x1004u | 0x80000u);
    // The object keeps the full 1024-character buffer, NULs included. The next check goes through
    // c_str(), which stops at the first NUL and so sees just the path.
    EXPECT_EQ(dialog.InitDirectory(), padded(filename, 1024));
    EXPECT_EQ(dialog.InitDirectory().c_str(), filename);

    // The next dialog offers only that entry, starts from that path, and is sent those bits again.
    std::string again;
    call(dialog, method, again);
    ASSERT_EQ(fake.sent().size(), 2u);
    EXPECT_EQ(fake.sent()[1].filter, nulList({"Todos", "*.*"}));
    EXPECT_EQ(fake.sent()[1].nFilterIndex, 2u);
    EXPECT_EQ(fake.sent()[1].initialDir, filename);
    // Masked to this one bit because the open and save methods add different property bits around
    // it.
    EXPECT_EQ(fake.sent()[1].Flags & 0x80000u, 0x80000u);
  }
}

// Numbers count name and pattern pairs from 1. The filter holds four strings but two pairs, so 3
// and 4 find nothing, as do 0 and the largest value, and the filter becomes empty.
TEST(cFileDlgTest, FilterEntryOfAReturnedNumber) {
  const struct {
    std::uint32_t returned;
    std::string entry;
  } cases[] = {
      {1, std::string("Ficheros AVI\0*.avi", 18)},
      {2, std::string("Todos\0*", 7)},
      {0, ""},
      {3, ""},
      {4, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.returned);
    FakeDialogs fake;
    cFileDlg dialog;
    dialog.Filter("Ficheros AVI|*.avi|Todos|*");
    fake.answer(Answer{"/v/clip.avi", "clip.avi", 0x1004, row.returned});
    std::string filename;
    ASSERT_TRUE(dialog.VBGetOpenFileName(filename));
    // FilterIndex is signed, so 0xFFFFFFFF reads back as -1.
    EXPECT_EQ(dialog.FilterIndex(), static_cast<std::int32_t>(row.returned));
    EXPECT_EQ(dialog.Filter(), row.entry);
  }
}

TEST(cFileDlgTest, CancelLeavesOneNulCharacter) {
  for (const DialogMethod& method : kMethods) {
    SCOPED_TRACE(method.name);
    FakeDialogs fake;
    cFileDlg dialog;
    dialog.Filter("Ficheros AVI|*.avi");
    // The properties are set away from their defaults so that it shows which ones a cancel
    // overwrites. The initial folder is the one that survives.
    dialog.FilterIndex(1);
    dialog.Flags(0x80000);
    dialog.InitDirectory("/v");
    fake.answer(std::nullopt);
    std::string filename = "/v/clip.avi";
    std::string title = "clip.avi";
    EXPECT_FALSE(call(dialog, method, filename, &title));

    EXPECT_EQ(filename, kNul);
    // Stated separately because callers that test for an empty name would not notice a cancel: the
    // string has length one.
    EXPECT_NE(filename, "");
    EXPECT_EQ(title, kNul);
    EXPECT_EQ(dialog.FilterIndex(), method.cancelledIndex);
    EXPECT_EQ(dialog.Flags(), 0u);
    EXPECT_EQ(dialog.Filter(), kNul);
    EXPECT_EQ(dialog.InitDirectory(), "/v");

    // That Filter is sent as a list with no entries.
    std::string again;
    call(dialog, method, again);
    ASSERT_EQ(fake.sent().size(), 2u);
    // The same two NULs that an empty filter gives.
    EXPECT_EQ(fake.sent()[1].filter, std::string(2, '\0'));
  }
}

TEST(cFileDlgTest, ReadOnlyOnceReportedStaysForTheObjectsLife) {
  FakeDialogs fake;
  cFileDlg dialog;
  dialog.HideReadOnly(false);
  // Answers are used up in the order they are queued: the first dialog reports the box ticked, the
  // second does not.
  fake.answer(Answer{"/v/a.avi", "a.avi", 0x1000 | OFN_READONLY, 1});
  fake.answer(Answer{"/v/b.avi", "b.avi", 0x1000, 1});
  std::string filename;
  ASSERT_TRUE(dialog.VBGetOpenFileName(filename));
  EXPECT_TRUE(dialog.ReadOnly());
  // Clears the stored bits, so OFN_READONLY in the second record can come only from the ReadOnly
  // property.
  dialog.Flags(0);
  ASSERT_TRUE(dialog.VBGetOpenFileNamePreview(filename));
  EXPECT_TRUE(dialog.ReadOnly());
  // The second dialog was asked to start with the box ticked.
  EXPECT_EQ(fake.sent()[1].Flags, 0x1000u | OFN_READONLY);

  FakeDialogs saving;
  cFileDlg other;
  // The save dialog reports the bit as well, but VBGetSaveFileName does not carry it into
  // ReadOnly.
  saving.answer(Answer{"/v/c.avi", "c.avi", 0x0006 | OFN_READONLY, 1});
  ASSERT_TRUE(other.VBGetSaveFileName(filename));
  EXPECT_FALSE(other.ReadOnly());
}

// The limits are the buffer sizes, 1024 for the name and 512 for the title. A text that exactly
// fills its buffer is accepted even though no room is left for a NUL.
TEST(cFileDlgTest, OverLongArgumentFailsBeforeAnyDialog) {
  const struct {
    std::size_t fileChars;
    std::size_t titleChars;
    bool fails;
  } cases[] = {{1025, 0, true}, {0, 513, true}, {1024, 512, false}};
  for (const DialogMethod& method : kMethods) {
    for (const auto& row : cases) {
      SCOPED_TRACE(std::string(method.name) + " " + std::to_string(row.fileChars) + "/" +
                   std::to_string(row.titleChars));
      FakeDialogs fake;
      cFileDlg dialog;
      dialog.Filter("Ficheros AVI|*.avi");
      // Taken before the call so that a throw can be shown to leave the object as it was. The
      // arguments are checked by length below.
      const Properties before = properties(dialog);
      std::string filename(row.fileChars, 'f');
      std::string title(row.titleChars, 't');
      if (row.fails) {
        EXPECT_THROW(call(dialog, method, filename, &title), std::length_error);
        EXPECT_TRUE(fake.sent().empty());
        EXPECT_EQ(properties(dialog), before);
        EXPECT_EQ(filename.size(), row.fileChars);
        EXPECT_EQ(title.size(), row.titleChars);
        continue;
      }
      // No answer is queued, and the fake then acts as if the user had cancelled.
      EXPECT_FALSE(call(dialog, method, filename, &title));
      ASSERT_EQ(fake.sent().size(), 1u);
      // Full buffers: the whole argument and no NUL within the counted size.
      EXPECT_EQ(fake.sent()[0].file, std::string(1024, 'f'));
      EXPECT_EQ(fake.sent()[0].fileTitle, std::string(512, 't'));
    }
  }
}

// An empty property is sent as a null pointer, which the fake records as nullopt, and not as a
// pointer to an empty string.
TEST(cFileDlgTest, EmptyTextPropertiesAreSentAsNoText) {
  FakeDialogs fake;
  cFileDlg dialog;
  dialog.DlgTitle("");
  dialog.InitDirectory("");
  dialog.DefaultExt("avi");
  std::string filename;
  dialog.VBGetSaveFileName(filename);
  ASSERT_EQ(fake.sent().size(), 1u);
  EXPECT_EQ(fake.sent()[0].title, std::nullopt);
  EXPECT_EQ(fake.sent()[0].initialDir, std::nullopt);
  EXPECT_EQ(fake.sent()[0].defExt, "avi");
}

}  // namespace
