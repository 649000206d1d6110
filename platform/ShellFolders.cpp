// The shell's special-folder lookup and the task memory its item-id lists live in.

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/CommonDialogs.h"

// A located folder: here simply its path.
struct ITEMIDLIST {
  std::string path;
};

namespace {

// What the shell answers for an unknown folder number.
constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057u);
constexpr std::size_t kPathBufferBytes = 1024;

struct ShellState {
  std::mutex mutex;
  platform::SpecialFolderHandler handler;
  std::unordered_set<const ITEMIDLIST*> liveLists;
};

ShellState& shell() {
  static ShellState state;
  return state;
}

// The user's documents folder as the desktop names it, or the home folder when there is none.
std::optional<std::string> desktopFolder(std::int32_t folder) {
  if (folder != CSIDL_PERSONAL) return std::nullopt;
  QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt makes up ~/Documents when the desktop names no folder; that one may not exist.
  if (path.isEmpty() || !QDir(path).exists()) path = QDir::homePath();
  return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

}  // namespace

std::int32_t SHGetSpecialFolderLocation(std::int32_t /*hwndOwner*/, std::int32_t folder, ITEMIDLIST** list) {
  if (list == nullptr) return kInvalidArgument;
  *list = nullptr;
  platform::SpecialFolderHandler handler;
  {
    const std::lock_guard<std::mutex> lock(shell().mutex);
    handler = shell().handler;
  }
  std::optional<std::string> path = handler ? handler(folder) : desktopFolder(folder);
  if (!path) return kInvalidArgument;
  auto* located = new ITEMIDLIST{std::move(*path)};
  const std::lock_guard<std::mutex> lock(shell().mutex);
  shell().liveLists.insert(located);
  *list = located;
  return 0;
}

std::int32_t SHGetPathFromIDListA(const ITEMIDLIST* list, char* path) {
  if (list == nullptr || path == nullptr) return 0;
  {
    const std::lock_guard<std::mutex> lock(shell().mutex);
    if (shell().liveLists.count(list) == 0) return 0;
  }
  // A path that would not fit the caller's buffer with its NUL is refused, not cut.
  if (list->path.size() >= kPathBufferBytes || list->path.find('\0') != std::string::npos) return 0;
  std::memcpy(path, list->path.c_str(), list->path.size() + 1);
  return 1;
}

void CoTaskMemFree(void* memory) {
  auto* list = static_cast<ITEMIDLIST*>(memory);
  {
    const std::lock_guard<std::mutex> lock(shell().mutex);
    // Memory this layer did not hand out, or released before, is left alone.
    if (shell().liveLists.erase(list) == 0) return;
  }
  delete list;
}

namespace platform {

SpecialFolderHandler setSpecialFolderHandler(SpecialFolderHandler handler) {
  const std::lock_guard<std::mutex> lock(shell().mutex);
  return std::exchange(shell().handler, std::move(handler));
}

int liveItemIdLists() {
  const std::lock_guard<std::mutex> lock(shell().mutex);
  return static_cast<int>(shell().liveLists.size());
}

}  // namespace platform
