#include "platform/VolumeAccess.h"

#include <dirent.h>

#include <memory>

namespace platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool canReadFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  // Opening the folder asks the kernel itself, which permission bits alone would not
  // tell for a dead network mount or an unplugged stick.
  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.toLocal8Bit().constData()));
  return dir != nullptr;
}

}  // namespace platform
