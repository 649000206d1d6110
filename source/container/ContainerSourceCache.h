#pragma once

// The container sources opened last, kept so that a file opened again while unchanged (the
// command line plans a file, then runs it) is not scanned a second time. A file counts as
// unchanged while its device, inode, size and modification time are.

#include <memory>

#include "source/container/ContainerSource.h"

// openContainerSource through the cache: a source of the same unchanged file, or a new one (kept
// when it opened). Safe from any thread.
std::shared_ptr<const ContainerSource> openCachedContainerSource(const char* path, HRESULT& error);
