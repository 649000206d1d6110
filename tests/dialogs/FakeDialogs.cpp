/*
 * Answers the file dialogs from a script in place of the desktop's. Constructing a FakeDialogs
 * installs its two handlers and destroying it puts the earlier ones back. In between, a dialog
 * call reaches respond, which first stores a copy of the record and then takes the next queued
 * answer, so answers must be queued before the dialog opens.
 */
#include "tests/dialogs/FakeDialogs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dialogstest {
namespace {

std::optional<std::string> optionalText(const char* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// The list up to its first pair of NULs, both included.
std::string filterList(const char* list) {
  if (list == nullptr) return std::string();
  // Looks for two NULs in a row, since single ones separate the parts: for "A\0*.a\0\0" it stops
  // at 5 and 7 characters are kept.
  std::size_t length = 0;
  while (list[length] != '\0' || list[length + 1] != '\0') ++length;
  return std::string(list, length + 2);
}

// Returns void because ASSERT_LT needs it; the strict comparison leaves room for the closing NUL.
void copyInto(const std::string& text, char* buffer, std::uint32_t size) {
  ASSERT_LT(text.size(), size);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace

std::string nulList(const std::vector<std::string>& parts) {
  std::string list;
  for (const std::string& part : parts) {
    list += part;
    list.push_back('\0');
  }
  list.push_back('\0');
  return list;
}

FakeDialogs::FakeDialogs() {
  // The handler captures this, so it must not outlive the object.
  previousDialogs_ = platform::setFileDialogHandler(
      [this](platform::FileDialogKind kind, OPENFILENAMEA& record) { return respond(kind, record); });
  previousFolders_ = platform::setSpecialFolderHandler([](std::int32_t folder) -> std::optional<std::string> {
    if (folder == CSIDL_PERSONAL) return std::string(kDocuments);
    return std::nullopt;
  });
}

FakeDialogs::~FakeDialogs() {
  platform::setFileDialogHandler(std::move(previousDialogs_));
  platform::setSpecialFolderHandler(std::move(previousFolders_));
}

std::int32_t FakeDialogs::respond(platform::FileDialogKind kind, OPENFILENAMEA& record) {
  SentRecord sent;
  sent.kind = kind;
  sent.lStructSize = record.lStructSize;
  sent.hwndOwner = record.hwndOwner;
  sent.filter = filterList(record.lpstrFilter);
  sent.nFilterIndex = record.nFilterIndex;
  // Copied by length, not up to the first NUL, and before the answer overwrites these same
  // buffers.
  sent.file.assign(record.lpstrFile, record.nMaxFile);
  sent.fileTitle.assign(record.lpstrFileTitle, record.nMaxFileTitle);
  sent.initialDir = optionalText(record.lpstrInitialDir);
  sent.title = optionalText(record.lpstrTitle);
  sent.defExt = optionalText(record.lpstrDefExt);
  sent.Flags = record.Flags;
  sent.othersZero = record.hInstance == nullptr && record.lpstrCustomFilter == nullptr && record.nMaxCustFilter == 0 &&
                    record.nFileOffset == 0 && record.nFileExtension == 0 && record.lCustData == 0 &&
                    record.lpfnHook == nullptr && record.lpTemplateName == nullptr;
  sent_.push_back(sent);

  if (answers_.empty()) return 0;
  const std::optional<Answer> next = answers_.front();
  answers_.erase(answers_.begin());
  // A queued nullopt is used up too, and leaves the record untouched.
  if (!next) return 0;
  copyInto(next->path, record.lpstrFile, record.nMaxFile);
  copyInto(next->title, record.lpstrFileTitle, record.nMaxFileTitle);
  record.Flags = next->flags;
  record.nFilterIndex = next->filterIndex;
  return 1;
}

}  // namespace dialogstest
