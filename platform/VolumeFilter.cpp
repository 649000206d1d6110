#include "platform/VolumeFilter.h"

#include <QStringList>

namespace platform {
namespace {

// Kernel and desktop file systems that hold no user files.
const QStringList& pseudoFileSystems() {
  static const QStringList types = {
      "proc",       "sysfs",     "devtmpfs",  "devpts",        "cgroup",     "cgroup2",
      "securityfs", "debugfs",   "tracefs",   "configfs",      "fusectl",    "mqueue",
      "hugetlbfs",  "pstore",    "bpf",       "autofs",        "binfmt_misc", "efivarfs",
      "rpc_pipefs", "nsfs",      "squashfs",  "ramfs",         "selinuxfs",  "fuse.gvfsd-fuse",
      "fuse.portal", "fuse.snapfuse"};
  return types;
}

bool isUnder(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

bool isUserVolume(const QString& fsType, const QString& mountPoint) {
  if (pseudoFileSystems().contains(fsType)) return false;
  // Desktop environments mount removable media under /run/media; the rest of /run is runtime state.
  if (isUnder(mountPoint, "/run")) return isUnder(mountPoint, "/run/media");
  if (isUnder(mountPoint, "/proc") || isUnder(mountPoint, "/sys") || isUnder(mountPoint, "/dev")) return false;
  // Memory file systems are scratch space for the system; /tmp is the one users save into.
  if (fsType == "tmpfs") return mountPoint == "/tmp";
  return true;
}

}  // namespace platform
