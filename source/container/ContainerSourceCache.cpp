/*
 * Looks a file up by its identity before opening it, and scans it just when no kept source
 * matches. The identity is taken before the scan and again after it, and the new source is stored
 * when both agree. The list is shared by all threads under one mutex, which is not held during the
 * scan, so two threads may scan the same file at once.
 */
#include "source/container/ContainerSourceCache.h"

#include <sys/stat.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace {

// Enough for a command's files run at once; each holds an index of some 40 bytes a frame.
constexpr std::size_t kKept = 4;

struct FileIdentity {
  std::string path;
  dev_t device;
  ino_t inode;
  off_t size;
  std::int64_t modifiedSeconds;
  std::int64_t modifiedNanoseconds;
  bool operator==(const FileIdentity& other) const {
    return std::tie(path, device, inode, size, modifiedSeconds, modifiedNanoseconds) ==
           std::tie(other.path, other.device, other.inode, other.size, other.modifiedSeconds,
                    other.modifiedNanoseconds);
  }
};

// Without an identity (the path cannot be examined or is no regular file) the source is opened but
// never kept.
std::optional<FileIdentity> identityOf(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{path,           status.st_dev,         status.st_ino,
                      status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

struct Cache {
  std::mutex mutex;
  std::deque<std::pair<FileIdentity, std::shared_ptr<const ContainerSource>>> kept;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

std::shared_ptr<const ContainerSource> openCachedContainerSource(const char* path, HRESULT& error) {
  error = AVIERR_OK;
  const std::optional<FileIdentity> before = path != nullptr ? identityOf(path) : std::nullopt;
  if (before) {
    const std::lock_guard<std::mutex> lock(cache().mutex);
    // A hit does not move its entry forward, so entries leave in the order they were added, not by
    // last use.
    for (const auto& [identity, source] : cache().kept) {
      if (identity == *before) return source;
    }
  }
  std::shared_ptr<const ContainerSource> source = openContainerSource(path, error);
  // A file that changed while it was scanned is not kept.
  if (!source || !before || identityOf(path) != before) return source;
  const std::lock_guard<std::mutex> lock(cache().mutex);
  cache().kept.emplace_front(*before, source);
  // A fifth entry pushes out the oldest; its source lives on while a caller still holds it.
  if (cache().kept.size() > kKept) cache().kept.pop_back();
  return source;
}
