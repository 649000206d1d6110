/*
 * Runs the common file dialogs from one set of properties and stores their answers back into the
 * same properties. The three public dialog methods all go through ShowDialog, which copies the
 * properties into an OPENFILENAMEA record, calls the platform and unpacks the result. Each dialog
 * therefore changes the state the next one starts from: flags, filter and filter index are
 * overwritten on success and on cancel, the initial directory on success only. Code that reuses an
 * object has to set those properties again before the next call.
 */
#include "dialogs/cFileDlg.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/CommonDialogs.h"

namespace {

// These sizes are also the limits ShowDialog enforces; its exception messages and the header
// repeat the numbers, so change them together.
constexpr std::size_t kFileBufferChars = 1024;
constexpr std::size_t kTitleBufferChars = 512;
constexpr std::size_t kPathBufferBytes = 1024;
constexpr std::uint32_t kStructSize = 76;
// Hooks and templates are Windows resources this class never supplies.
constexpr std::uint32_t kUnsupportedBits = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
constexpr const char* kApplicationTitle = "Cinestrip";
// One NUL character, not an empty string: after a cancel filename.empty() is false, so callers
// should go by the returned bool. The explicit count is needed because a plain "\0" literal would
// convert to an empty string.
const std::string kCancelText(1, '\0');

struct ItemIdListFree {
  void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};

// A text property with no text is sent as no text at all.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The text up to the first NUL of a buffer of `size` characters.
std::string untilNul(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

// The caller's "desc|pattern" or "desc:pattern" list in the platform's NUL-separated form.
std::string platformFilter(const std::string& filter) {
  // "AVI|*.avi" becomes AVI, NUL, *.avi, NUL, NUL; the double NUL ends the list. Every '|' and ':'
  // is a separator, so neither can appear inside a description or a pattern. NULs already in the
  // text pass through, which lets an entry stored by an earlier dialog be sent again.
  std::string list;
  list.reserve(filter.size() + 2);
  for (const char c : filter) list.push_back(c == '|' || c == ':' ? '\0' : c);
  list.append(2, '\0');
  return list;
}

// `text` followed by NULs up to `size` characters, with one more NUL past the end that the
// platform is not told about, so no read of the buffer can run off it.
std::string nulFilledBuffer(const std::string& text, std::size_t size) {
  // `text` must not be longer than `size`; ShowDialog checks this before it calls. A text of
  // exactly `size` characters still ends in the extra NUL.
  std::string buffer(size + 1, '\0');
  buffer.replace(0, text.size(), text);
  return buffer;
}

}  // namespace

cFileDlg::cFileDlg() {
  OwnerHwnd_ = -1;
  FileMustExist_ = true;
  MultiSelect_ = false;
  HideReadOnly_ = true;
  DlgTitle_ = kApplicationTitle;
  OverwritePrompt_ = true;
  // The lookup passes OwnerHwnd_ to the platform, so the owner has to be set before this line. A
  // failed lookup leaves the directory empty, and it is then sent as null.
  InitDirectory_ = SpecialFolderPath(CSIDL_PERSONAL);
}

std::int32_t cFileDlg::OwnerHwnd() const { return OwnerHwnd_; }
void cFileDlg::OwnerHwnd(std::int32_t vHwnd) { OwnerHwnd_ = vHwnd; }
bool cFileDlg::FileMustExist() const { return FileMustExist_; }
void cFileDlg::FileMustExist(bool vNewValue) { FileMustExist_ = vNewValue; }
bool cFileDlg::MultiSelect() const { return MultiSelect_; }
void cFileDlg::MultiSelect(bool vNewValue) { MultiSelect_ = vNewValue; }
bool cFileDlg::ReadOnly() const { return ReadOnly_; }
bool cFileDlg::HideReadOnly() const { return HideReadOnly_; }
void cFileDlg::HideReadOnly(bool vNewValue) { HideReadOnly_ = vNewValue; }
std::string cFileDlg::Filter() const { return Filter_; }
void cFileDlg::Filter(const std::string& vFilterString) { Filter_ = vFilterString; }
std::int32_t cFileDlg::FilterIndex() const { return FilterIndex_; }
void cFileDlg::FilterIndex(std::int32_t vIndex) { FilterIndex_ = vIndex; }
std::string cFileDlg::InitDirectory() const { return InitDirectory_; }
void cFileDlg::InitDirectory(const std::string& DirPath) { InitDirectory_ = DirPath; }
void cFileDlg::InitDirectorySpecial(std::int32_t SpecialDirectory) {
  InitDirectory_ = SpecialFolderPath(SpecialDirectory);
}
std::string cFileDlg::DlgTitle() const { return DlgTitle_; }
void cFileDlg::DlgTitle(const std::string& title) { DlgTitle_ = title; }
std::string cFileDlg::DefaultExt() const { return DefaultExt_; }
void cFileDlg::DefaultExt(const std::string& fileExt) { DefaultExt_ = fileExt; }
// After a confirmed dialog these are the bits the platform returned, and after a cancel 0, no
// longer what the caller set.
std::uint32_t cFileDlg::Flags() const { return Flags_; }
void cFileDlg::Flags(std::uint32_t vFlags) { Flags_ = vFlags; }
bool cFileDlg::OverwritePrompt() const { return OverwritePrompt_; }
void cFileDlg::OverwritePrompt(bool vShowPrompt) { OverwritePrompt_ = vShowPrompt; }

bool cFileDlg::VBGetOpenFileName(std::string& filename, std::string* FileTitle) {
  return ShowDialog(DialogKind::Open, filename, FileTitle);
}

bool cFileDlg::VBGetOpenFileNamePreview(std::string& filename, std::string* FileTitle) {
  return ShowDialog(DialogKind::OpenPreview, filename, FileTitle);
}

bool cFileDlg::VBGetSaveFileName(std::string& filename, std::string* FileTitle) {
  return ShowDialog(DialogKind::Save, filename, FileTitle);
}

// The caller's bits are OR'ed in last, so they can add options but not remove one that a property
// turns on. Bits returned by a confirmed dialog stay in Flags_ and are sent again: turning
// MultiSelect off afterwards has no effect while Flags_ still holds OFN_ALLOWMULTISELECT.
std::uint32_t cFileDlg::ComposeFlags(DialogKind kind) const {
  const std::uint32_t passed = Flags_ & ~kUnsupportedBits;
  // A save dialog hides the read-only box whatever HideReadOnly_ says, and ignores the
  // file-must-exist, multi-select and read-only properties.
  if (kind == DialogKind::Save) return OFN_HIDEREADONLY | (OverwritePrompt_ ? OFN_OVERWRITEPROMPT : 0) | passed;
  return (FileMustExist_ ? OFN_FILEMUSTEXIST : 0) | (MultiSelect_ ? OFN_ALLOWMULTISELECT : 0) |
         (HideReadOnly_ ? OFN_HIDEREADONLY : 0) | (ReadOnly_ ? OFN_READONLY : 0) | passed;
}

bool cFileDlg::ShowDialog(DialogKind kind, std::string& filename, std::string* FileTitle) {
  // Both length checks come before any buffer is filled or property changed, so a throw leaves the
  // object as it was.
  if (filename.size() > kFileBufferChars) {
    throw std::length_error("cFileDlg: file name longer than 1024 characters");
  }
  if (FileTitle != nullptr && FileTitle->size() > kTitleBufferChars) {
    throw std::length_error("cFileDlg: file title longer than 512 characters");
  }

  // The record only points at these strings, so they have to stay alive and unmoved until the
  // dialog call returns. GetFilterEntry needs filterList again after that.
  const std::string filterList = platformFilter(Filter_);
  std::string fileBuffer = nulFilledBuffer(filename, kFileBufferChars);
  std::string titleBuffer = nulFilledBuffer(FileTitle != nullptr ? *FileTitle : std::string(), kTitleBufferChars);

  OPENFILENAMEA record{};
  record.lStructSize = kStructSize;
  // -1 is this class's mark for "no owner"; the record expresses that as 0.
  record.hwndOwner = OwnerHwnd_ == -1 ? 0 : OwnerHwnd_;
  record.lpstrFilter = filterList.c_str();
  record.nFilterIndex = static_cast<std::uint32_t>(FilterIndex_);
  record.lpstrFile = fileBuffer.data();
  // The platform is told the size without the extra NUL that nulFilledBuffer adds.
  record.nMaxFile = kFileBufferChars;
  record.lpstrFileTitle = titleBuffer.data();
  record.nMaxFileTitle = kTitleBufferChars;
  record.lpstrInitialDir = textOrNull(InitDirectory_);
  record.lpstrTitle = textOrNull(DlgTitle_);
  record.Flags = ComposeFlags(kind);
  record.lpstrDefExt = textOrNull(DefaultExt_);

  std::int32_t result = 0;
  switch (kind) {
    case DialogKind::Open:
      result = GetOpenFileNameA(&record);
      break;
    case DialogKind::OpenPreview:
      result = GetOpenFileNamePreviewA(&record);
      break;
    case DialogKind::Save:
      result = GetSaveFileNameA(&record);
      break;
  }

  // A zero result covers both a cancel and a failure; the two are not told apart. ReadOnly_ and
  // InitDirectory_ keep their values here.
  if (result == 0) {
    filename = kCancelText;
    if (FileTitle != nullptr) *FileTitle = kCancelText;
    Flags_ = 0;
    // Neither 0 nor -1 names an entry, since entries count from 1.
    FilterIndex_ = kind == DialogKind::Save ? 0 : -1;
    Filter_ = kCancelText;
    return false;
  }

  // Stops at the first NUL, so anything the dialog wrote after it reaches the caller only through
  // InitDirectory_.
  filename = untilNul(fileBuffer.data(), kFileBufferChars);
  if (FileTitle != nullptr) *FileTitle = untilNul(titleBuffer.data(), kTitleBufferChars);
  Flags_ = record.Flags;
  FilterIndex_ = static_cast<std::int32_t>(record.nFilterIndex);
  // Filter_ shrinks from the whole list to the chosen entry, while FilterIndex_ keeps that entry's
  // number in the old list. It is cut from filterList because Filter_ may still hold '|' or ':'
  // separators.
  Filter_ = GetFilterEntry(filterList, FilterIndex_);
  // Nothing in this class sets ReadOnly_ back to false, so after one ticked box each later open
  // dialog is sent OFN_READONLY.
  if (kind != DialogKind::Save && (record.Flags & OFN_READONLY) != 0) ReadOnly_ = true;
  // The whole buffer, NUL fill included; read as a C string it is the chosen path.
  InitDirectory_ = fileBuffer.substr(0, kFileBufferChars);
  return true;
}

bool cFileDlg::ExistFile(const std::string& sSpec) const {
  // A NUL inside the name would cut it short and ask about another file.
  if (sSpec.empty() || sSpec.find('\0') != std::string::npos) return false;
  // The error_code overload reports file errors without throwing, but building the path can still
  // throw, for instance when memory runs out.
  try {
    std::error_code error;
    static_cast<void>(std::filesystem::file_size(std::filesystem::path(sSpec), error));
    return !error;
  } catch (...) {
    return false;
  }
}

std::string cFileDlg::VBGetFileTitle(const std::string& sFile) const {
  char buffer[kPathBufferBytes] = {};
  // Any nonzero result means no title was stored, whether the name was invalid or the buffer too
  // small.
  if (GetFileTitleA(sFile.c_str(), buffer, sizeof buffer) != 0) return std::string();
  return untilNul(buffer, sizeof buffer);
}

// Walks the list two NULs at a time. In AVI, NUL, *.avi, NUL, All, NUL, *.*, NUL, NUL, entry 2
// starts at offset 10 and its pattern ends at 17, so 7 characters are returned, with the NUL
// between description and pattern kept. Entry 3 would start at the final NUL, finds no pattern end
// after it and gives an empty string, which is also what ends the loop.
std::string cFileDlg::GetFilterEntry(const std::string& list, std::int32_t index) {
  if (index < 1) return std::string();
  std::size_t start = 0;
  for (std::int32_t entry = 1;; ++entry) {
    const std::size_t descriptionEnd = list.find('\0', start);
    if (descriptionEnd == std::string::npos) return std::string();
    const std::size_t patternEnd = list.find('\0', descriptionEnd + 1);
    if (patternEnd == std::string::npos) return std::string();
    if (entry == index) return list.substr(start, patternEnd - start);
    start = patternEnd + 1;
  }
}

std::string cFileDlg::SpecialFolderPath(std::int32_t folder) const {
  ITEMIDLIST* located = nullptr;
  // Nonzero is the failure here, while SHGetPathFromIDListA below reports failure with zero.
  if (SHGetSpecialFolderLocation(OwnerHwnd_, folder, &located) != 0) return std::string();
  // Released whether or not its path can be read.
  const std::unique_ptr<ITEMIDLIST, ItemIdListFree> list(located);
  char path[kPathBufferBytes] = {};
  if (SHGetPathFromIDListA(list.get(), path) == 0) return std::string();
  return untilNul(path, sizeof path);
}
