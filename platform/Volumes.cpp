#include "platform/Volumes.h"

#include "platform/VolumeFilter.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

VolumeLister& installedLister() {
  static VolumeLister lister;
  return lister;
}

bool holds(const QString& rootPath, const QString& path) {
  if (rootPath == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  return path == rootPath || path.startsWith(rootPath + QLatin1Char('/'));
}

Volume volumeFrom(const QStorageInfo& storage) {
  return Volume{storage.rootPath(), storage.name(), storage.rootPath()};
}

std::vector<Volume> systemVolumes() {
  std::vector<Volume> volumes;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    if (!storage.isValid() || !storage.isReady()) continue;
    // Containers bind-mount single files (resolv.conf, hosts); only folders are drives.
    if (!QFileInfo(storage.rootPath()).isDir()) continue;
    if (!isUserVolume(QString::fromLatin1(storage.fileSystemType()), storage.rootPath())) continue;
    volumes.push_back(volumeFrom(storage));
  }

  // The current folder's volume is always offered, even when it is of a kind filtered out above.
  const QString cwd = QDir::currentPath();
  const QStorageInfo cwdStorage(cwd);
  if (cwdStorage.isValid() && !std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) {
        return v.rootPath == cwdStorage.rootPath();
      })) {
    volumes.push_back(volumeFrom(cwdStorage));
  }

  // Inside a chroot the mount table may name no volume above the current folder; the root of
  // the file system still holds it, so the lists are never left empty.
  if (volumeHolding(volumes, cwd) == nullptr)
    volumes.push_back(Volume{QStringLiteral("/"), QString(), QStringLiteral("/")});

  std::sort(volumes.begin(), volumes.end(),
            [](const Volume& a, const Volume& b) { return a.rootPath < b.rootPath; });
  if (const Volume* home = volumeHolding(volumes, cwd)) volumes[home - volumes.data()].currentFolder = cwd;
  return volumes;
}

}  // namespace

std::vector<Volume> mountedVolumes() {
  if (const auto& lister = installedLister()) return lister();
  return systemVolumes();
}

VolumeLister setVolumeLister(VolumeLister lister) {
  return std::exchange(installedLister(), std::move(lister));
}

const Volume* volumeHolding(const std::vector<Volume>& volumes, const QString& path) {
  const Volume* best = nullptr;
  for (const Volume& volume : volumes) {
    if (!holds(volume.rootPath, path)) continue;
    if (best == nullptr || volume.rootPath.size() > best->rootPath.size()) best = &volume;
  }
  return best;
}

}  // namespace platform
