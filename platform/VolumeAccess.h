#pragma once

// Whether a folder of a volume can be listed right now.

#include <QString>

namespace platform {

// True when `folder` exists and its entries can be read; false for a vanished mount,
// a missing folder or one the user may not list.
bool canReadFolder(const QString& folder);

}  // namespace platform
