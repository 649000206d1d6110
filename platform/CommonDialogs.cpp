/*
 * Passes the three dialog calls through one function, which either hands the raw record to an
 * installed handler or reads it into a request, runs the dialog and writes the answer back. Owner
 * windows travel in the record as 32-bit numbers, so a table kept here maps them back to widgets.
 * The handler and that table are process-wide state. The file-title query is plain string work and
 * touches neither.
 */
#include "platform/CommonDialogs.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <utility>

#include "platform/FileDialogRecord.h"

namespace platform {
namespace {

FileDialogHandler& installedHandler() {
  static FileDialogHandler handler;
  return handler;
}

// Handles name windows by number; a number is never given to a second window.
struct WindowHandles {
  QHash<std::int32_t, QPointer<QWidget>> windows;
  std::int32_t last = 0;
};

WindowHandles& windowHandles() {
  static WindowHandles handles;
  return handles;
}

const char* const kHandleProperty = "cinestripWindowHandle";

std::int32_t showFileDialog(FileDialogKind kind, OPENFILENAMEA* record) {
  if (record == nullptr) return 0;
  // An installed handler gets the record before any check of its size or buffers, and its return
  // value goes to the caller unchanged.
  if (const FileDialogHandler& handler = installedHandler()) return handler(kind, *record);
  const std::optional<FileDialogRequest> request = readFileDialogRecord(*record, kind);
  if (!request) return 0;
  const std::optional<FileDialogAnswer> answer = runFileDialog(*request, windowFromHandle(record->hwndOwner));
  if (!answer) return 0;
  // An answer too long for lpstrFile gives 0, just as cancelling does.
  return writeFileDialogAnswer(*record, *answer) ? 1 : 0;
}

}  // namespace

std::int32_t windowHandle(QWidget* window) {
  if (window == nullptr) return 0;
  bool known = false;
  const std::int32_t existing = window->property(kHandleProperty).toInt(&known);
  if (known) return existing;
  WindowHandles& handles = windowHandles();
  // Incrementing first makes 1 the first handle, which leaves 0 to mean no window.
  const std::int32_t handle = ++handles.last;
  handles.windows.insert(handle, window);
  window->setProperty(kHandleProperty, handle);
  // The QPointer is already null by now; removing the entry keeps dead windows from piling up in
  // the table.
  QObject::connect(window, &QObject::destroyed, [handle] { windowHandles().windows.remove(handle); });
  return handle;
}

QWidget* windowFromHandle(std::int32_t handle) {
  if (handle == 0 || handle == -1) return nullptr;
  return windowHandles().windows.value(handle).data();
}

FileDialogHandler setFileDialogHandler(FileDialogHandler handler) {
  return std::exchange(installedHandler(), std::move(handler));
}

}  // namespace platform

std::int32_t GetOpenFileNameA(OPENFILENAMEA* record) {
  return platform::showFileDialog(platform::FileDialogKind::Open, record);
}

std::int32_t GetOpenFileNamePreviewA(OPENFILENAMEA* record) {
  return platform::showFileDialog(platform::FileDialogKind::OpenPreview, record);
}

std::int32_t GetSaveFileNameA(OPENFILENAMEA* record) {
  return platform::showFileDialog(platform::FileDialogKind::Save, record);
}

// For "/v/clip.avi" the title has 8 characters, so a bufferSize below 9 returns 9; "/v/" has no
// title and returns -1.
std::int16_t GetFileTitleA(const char* file, char* buffer, std::uint16_t bufferSize) {
  constexpr std::int16_t kInvalidName = -1;
  if (file == nullptr) return kInvalidName;
  const char* slash = std::strrchr(file, '/');
  const char* title = slash == nullptr ? file : slash + 1;
  const std::size_t length = std::strlen(title);
  if (length == 0) return kInvalidName;
  if (length + 1 > bufferSize || buffer == nullptr) {
    // The size the title needs, as far as a 16-bit answer can say it.
    return length + 1 > 0x7FFF ? static_cast<std::int16_t>(0x7FFF) : static_cast<std::int16_t>(length + 1);
  }
  std::memcpy(buffer, title, length + 1);
  return 0;
}
