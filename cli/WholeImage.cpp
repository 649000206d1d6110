/*
 * Tells whole images from cut ones by their length and a few bytes at their ends, without decoding
 * them. imageIsWhole opens the file once, takes its size from that descriptor and picks the test
 * for the format. The helpers read with pread at given offsets, so they depend on no shared file
 * position.
 */
#include "cli/WholeImage.h"

#include <QFile>

#include <array>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads `size` bytes at `offset` of the open file `descriptor` into `into`.
bool readAt(int descriptor, std::int64_t offset, char* into, std::size_t size) {
  return ::pread(descriptor, into, size, offset) == static_cast<ssize_t>(size);
}

// The size check comes first so that the tail's offset can't be negative and the two parts can't
// overlap. Neither part may be longer than the 16 bytes of `read`.
bool bothEnds(int descriptor, std::int64_t size, const char* head, std::size_t headSize, const char* tail,
              std::size_t tailSize) {
  std::array<char, 16> read{};
  if (size < static_cast<std::int64_t>(headSize + tailSize)) return false;
  if (!readAt(descriptor, 0, read.data(), headSize) || std::memcmp(read.data(), head, headSize) != 0) return false;
  return readAt(descriptor, size - static_cast<std::int64_t>(tailSize), read.data(), tailSize) &&
         std::memcmp(read.data(), tail, tailSize) == 0;
}

// A RIFF file says its own length: a WebP cut short is shorter than its header claims.
bool wholeWebp(int descriptor, std::int64_t size) {
  std::array<unsigned char, 12> head{};
  if (size < 12 || !readAt(descriptor, 0, reinterpret_cast<char*>(head.data()), head.size())) return false;
  // The length is little-endian and leaves out the file's first 8 bytes: a file of 1000 bytes
  // stores 992, as E0 03 00 00.
  const std::int64_t told =
      std::int64_t{head[4]} | std::int64_t{head[5]} << 8 | std::int64_t{head[6]} << 16 | std::int64_t{head[7]} << 24;
  return std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0 && told + 8 == size;
}

}  // namespace

bool imageIsWhole(const QString& path, FrameFormat format, std::int64_t bmpBytes) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  // A folder can be opened read-only too, so the type has to be tested.
  bool whole = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  const std::int64_t size = status.st_size;
  if (whole) {
    switch (format) {
      case FrameFormat::bmp:
        // The header bytes alone would also match a file cut short, so the exact length decides.
        whole = size == bmpBytes && bothEnds(descriptor, size, "BM", 2, "", 0);
        break;
      case FrameFormat::jpeg:
        whole = bothEnds(descriptor, size, "\xFF\xD8", 2, "\xFF\xD9", 2);
        break;
      case FrameFormat::png:
        whole = bothEnds(descriptor, size, "\x89PNG\r\n\x1A\n", 8, "\0\0\0\0IEND\xAE\x42\x60\x82", 12);
        break;
      case FrameFormat::webp:
        whole = wholeWebp(descriptor, size);
        break;
    }
  }
  ::close(descriptor);
  return whole;
}
