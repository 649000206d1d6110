/*
 * Opens a file, takes its length once and serves reads at explicit offsets. Reads go through
 * pread, which leaves the descriptor's own position alone, so callers sharing a reader need no
 * order among their reads. The object owns the descriptor from construction until its destructor
 * closes it.
 */
#include "source/avi/AviFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

std::shared_ptr<AviFileReader> AviFileReader::open(const char* path, HRESULT& error, std::function<bool()> cancelled) {
  // Set first so that each early return below reports failure.
  error = AVIERR_FILEOPEN;
  if (path == nullptr || *path == '\0') return nullptr;
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  error = AVIERR_OK;
  return std::shared_ptr<AviFileReader>(
      new AviFileReader(descriptor, static_cast<std::int64_t>(status.st_size), std::move(cancelled)));
}

AviFileReader::~AviFileReader() { ::close(descriptor_); }

bool AviFileReader::cancelled() const {
  // Once the flag is set, the callback is not called again.
  if (cancelled_.load(std::memory_order_relaxed)) return true;
  if (!cancelCheck_ || !cancelCheck_()) return false;
  cancelled_.store(true, std::memory_order_relaxed);
  return true;
}

bool AviFileReader::readAt(std::int64_t offset, void* destination, std::size_t count) const {
  if (cancelled()) return false;
  // Subtracting avoids the overflow offset + count could hit: with size 100 and offset 96, 4 bytes
  // remain, so a count of 8 fails.
  if (offset < 0 || offset > size_ || static_cast<std::uint64_t>(size_ - offset) < count) return false;
  auto* bytes = static_cast<std::uint8_t*>(destination);
  while (count > 0) {
    const ssize_t got = ::pread(descriptor_, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file now ends earlier than size_ says; looping on would never finish.
    if (got <= 0) return false;
    bytes += got;
    offset += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t readLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t readLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
