#pragma once

// The machine's mounted volumes, the drives of this program's drive list.

#include <QString>

#include <functional>
#include <vector>

namespace platform {

// One mounted volume: where it is mounted, its label and the folder it remembers as current.
struct Volume {
  QString rootPath;       // mount point, e.g. "/" or "/media/usb"
  QString label;          // volume label; empty when the file system has none
  QString currentFolder;  // the process's folder for the volume holding it, the root for the others
};

// The volumes worth offering as destinations: real file systems that are mounted and ready,
// always including the one that holds the process's current folder. Sorted by mount point.
std::vector<Volume> mountedVolumes();

// What mountedVolumes returns instead of asking the system; tests install a fixed list.
using VolumeLister = std::function<std::vector<Volume>()>;

// Routes every later mountedVolumes call to `lister` (an empty one restores the real list).
// Returns the lister that was in place before.
VolumeLister setVolumeLister(VolumeLister lister);

// The volume of `volumes` whose mount point holds `path` most closely, or nullptr when none does.
const Volume* volumeHolding(const std::vector<Volume>& volumes, const QString& path);

}  // namespace platform
