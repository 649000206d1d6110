#pragma once

// Which mounts count as drives: real file systems, not the kernel's pseudo ones.

#include <QString>

namespace platform {

// True when a mount of file system `fsType` at `mountPoint` is a place a user could save into;
// false for pseudo file systems (proc, sysfs, cgroup, ...), runtime tmpfs mounts and system trees.
bool isUserVolume(const QString& fsType, const QString& mountPoint);

}  // namespace platform
