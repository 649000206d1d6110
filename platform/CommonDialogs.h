#pragma once

// The desktop's common Open, Open-with-preview and Save As dialogs, the file-title query and
// the special-folder lookup, behind the record and calls the dialog class is written against.
// Texts are 8-bit: file names as the file system holds them (UTF-8 here), lists of
// NUL-terminated items ending with one more NUL.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// Option bits of the dialog record.
inline constexpr std::uint32_t OFN_READONLY = 0x0001;
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x0004;
inline constexpr std::uint32_t OFN_ENABLEHOOK = 0x0020;
inline constexpr std::uint32_t OFN_ENABLETEMPLATE = 0x0040;
inline constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x0200;
inline constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x0800;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;

// The dialog record. lStructSize 76 means the members up to lpTemplateName; the three after it
// are then neither read nor written.
struct OPENFILENAMEA {
  std::uint32_t lStructSize = 0;
  std::int32_t hwndOwner = 0;           // a handle from platform::windowHandle, or 0 for none
  void* hInstance = nullptr;
  const char* lpstrFilter = nullptr;    // description, NUL, pattern, NUL, ..., NUL
  char* lpstrCustomFilter = nullptr;
  std::uint32_t nMaxCustFilter = 0;
  std::uint32_t nFilterIndex = 0;       // 1-based entry shown first; the chosen one on return
  char* lpstrFile = nullptr;            // in: initial name or path; out: the chosen path
  std::uint32_t nMaxFile = 0;
  char* lpstrFileTitle = nullptr;       // out: the chosen file's name without its folder
  std::uint32_t nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  std::uint32_t Flags = 0;              // OFN_ bits; on return, the bits the dialog reports
  std::uint16_t nFileOffset = 0;
  std::uint16_t nFileExtension = 0;
  const char* lpstrDefExt = nullptr;
  std::intptr_t lCustData = 0;
  void* lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
  void* pvReserved = nullptr;
  std::uint32_t dwReserved = 0;
  std::uint32_t FlagsEx = 0;
};

// Shows the modal Open dialog; nonzero when a file was confirmed (the record then holds the
// answers), zero when cancelled or failed.
std::int32_t GetOpenFileNameA(OPENFILENAMEA* record);
// The Open dialog with a preview of the highlighted AVI file; results as GetOpenFileNameA.
std::int32_t GetOpenFileNamePreviewA(OPENFILENAMEA* record);
// Shows the modal Save As dialog; results as GetOpenFileNameA.
std::int32_t GetSaveFileNameA(OPENFILENAMEA* record);

// Writes the name of `file` without its folder into `buffer`, NUL-terminated; 0 on success,
// a nonzero value (the size needed, or a negative code) when it does not fit or has no name.
std::int16_t GetFileTitleA(const char* file, char* buffer, std::uint16_t bufferSize);

// An item-id list: a located special folder, released with CoTaskMemFree.
struct ITEMIDLIST;
// Special folder 5: the user's documents folder.
inline constexpr std::int32_t CSIDL_PERSONAL = 5;
// Locates special folder `folder`; 0 and a list in *list on success, nonzero for an unknown one.
std::int32_t SHGetSpecialFolderLocation(std::int32_t hwndOwner, std::int32_t folder, ITEMIDLIST** list);
// Writes the folder path of `list` into `path` (room for 1024 bytes); nonzero on success.
std::int32_t SHGetPathFromIDListA(const ITEMIDLIST* list, char* path);
// Releases memory that the calls above handed out.
void CoTaskMemFree(void* memory);

namespace platform {

// The 32-bit handle by which `window` is named in dialog records (never 0, stable while the
// window lives).
std::int32_t windowHandle(QWidget* window);
// The window named by `handle`, or nullptr when none (0, -1, or a window that is gone).
QWidget* windowFromHandle(std::int32_t handle);

// Which dialog a record was sent to.
enum class FileDialogKind { Open, OpenPreview, Save };

// What the three dialog calls do instead of showing a dialog; tests install one to see the
// exact record and answer it (write into lpstrFile and the rest, return nonzero or zero).
using FileDialogHandler = std::function<std::int32_t(FileDialogKind kind, OPENFILENAMEA& record)>;

// Routes every later dialog call to `handler` (an empty handler restores the real dialogs).
// Returns the handler that was in place before.
FileDialogHandler setFileDialogHandler(FileDialogHandler handler);

// Where SHGetSpecialFolderLocation finds a folder: its path, or nullopt to refuse the number.
// Tests install one to force a refusal or a path that does not fit the caller's buffer.
using SpecialFolderHandler = std::function<std::optional<std::string>(std::int32_t folder)>;

// Routes every later special-folder lookup to `handler` (an empty handler restores the
// desktop's own). Returns the handler that was in place before.
SpecialFolderHandler setSpecialFolderHandler(SpecialFolderHandler handler);

// Item-id lists handed out by SHGetSpecialFolderLocation and not yet released.
int liveItemIdLists();

}  // namespace platform
