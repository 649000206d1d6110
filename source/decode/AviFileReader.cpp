/*
 * Serves positional reads from one regular file that can be closed between reads and reopened on
 * demand. open() records the file's identity, size and modification time; readAt() checks
 * cancellation and range, then asks descriptor() for a descriptor, which after park() reopens the
 * path and compares the file with that record. Each read carries its own offset, so callers share
 * no file position. What they share is the atomic descriptor, with a mutex around parking and
 * reopening, and the cancel flag.
 */
#include "source/decode/AviFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

std::shared_ptr<AviFileReader> AviFileReader::open(const char* path, HRESULT& error, std::function<bool()> cancelled,
                                                   int* systemError) {
  // Both results hold failure values until the end, so an early return sets only what differs: a
  // null or empty path leaves as ENOENT.
  error = AVIERR_FILEOPEN;
  int ignored = 0;
  int& why = systemError != nullptr ? *systemError : ignored;
  why = ENOENT;
  if (path == nullptr || *path == '\0') return nullptr;
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    why = errno;
    return nullptr;
  }
  struct stat status {};
  const bool known = ::fstat(descriptor, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    // A folder, or something else than a file (a pipe, a device).
    why = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::close(descriptor);
    return nullptr;
  }
  why = 0;
  error = AVIERR_OK;
  return std::shared_ptr<AviFileReader>(new AviFileReader(descriptor, path, status, std::move(cancelled)));
}

AviFileReader::AviFileReader(int descriptor, std::string path, const struct stat& status,
                             std::function<bool()> cancelled)
    : descriptor_(descriptor),
      path_(std::move(path)),
      device_(status.st_dev),
      inode_(status.st_ino),
      modifiedSeconds_(status.st_mtim.tv_sec),
      modifiedNanoseconds_(status.st_mtim.tv_nsec),
      size_(static_cast<std::int64_t>(status.st_size)),
      cancelCheck_(std::move(cancelled)) {}

AviFileReader::~AviFileReader() {
  if (const int open = descriptor_.load(); open >= 0) ::close(open);
}

void AviFileReader::park() const {
  const std::lock_guard lock(reopening_);
  if (const int open = descriptor_.exchange(-1); open >= 0) ::close(open);
}

int AviFileReader::descriptor() const {
  if (const int open = descriptor_.load(std::memory_order_acquire); open >= 0) return open;
  const std::lock_guard lock(reopening_);
  // Looked at again under the lock: another thread may have reopened the file meanwhile, and a
  // second open would leak its descriptor.
  if (const int open = descriptor_.load(std::memory_order_acquire); open >= 0) return open;
  const int reopened = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (reopened < 0) return -1;
  struct stat status {};
  // Another file under the name, or this one changed: its scan no longer holds.
  if (::fstat(reopened, &status) != 0 || status.st_dev != device_ || status.st_ino != inode_ ||
      status.st_size != size_ || status.st_mtim.tv_sec != modifiedSeconds_ ||
      status.st_mtim.tv_nsec != modifiedNanoseconds_) {
    ::close(reopened);
    return -1;
  }
  descriptor_.store(reopened, std::memory_order_release);
  return reopened;
}

bool AviFileReader::cancelled() const {
  if (cancelled_.load(std::memory_order_relaxed)) return true;
  if (!cancelCheck_ || !cancelCheck_()) return false;
  cancelled_.store(true, std::memory_order_relaxed);
  return true;
}

bool AviFileReader::readAt(std::int64_t offset, void* destination, std::size_t count) const {
  if (cancelled()) return false;
  // Subtracting keeps offset + count from overflowing. With a size of 100 and offset 90, 10 bytes
  // pass and 11 fail.
  if (offset < 0 || offset > size_ || static_cast<std::uint64_t>(size_ - offset) < count) return false;
  const int open = descriptor();
  if (open < 0) return false;
  auto* bytes = static_cast<std::uint8_t*>(destination);
  while (count > 0) {
    const ssize_t got = ::pread(open, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A short read goes round again for the rest; 0 means the file now ends before the size
    // recorded at opening.
    if (got <= 0) return false;
    bytes += got;
    offset += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t readLe32(const std::uint8_t* bytes) {
  // Each byte is widened first, since shifting an int of 0x80 or more by 24 would reach the sign
  // bit. Bytes 01 02 00 00 give 513.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t readLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
