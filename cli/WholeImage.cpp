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

bool bothEnds(int descriptor, std::int64_t size, const char* head, std::size_t headSize, const char* tail,
              std::size_t tailSize) {
  std::array<char, 16> read{};
  if (size < static_cast<std::int64_t>(headSize + tailSize)) return false;
  if (!readAt(descriptor, 0, read.data(), headSize) || std::memcmp(read.data(), head, headSize) != 0) return false;
  return readAt(descriptor, size - static_cast<std::int64_t>(tailSize), read.data(), tailSize) &&
         std::memcmp(read.data(), tail, tailSize) == 0;
}

}  // namespace

bool imageIsWhole(const QString& path, FrameFormat format, std::int64_t bmpBytes) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  bool whole = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  const std::int64_t size = status.st_size;
  if (whole) {
    switch (format) {
      case FrameFormat::bmp:
        whole = size == bmpBytes && bothEnds(descriptor, size, "BM", 2, "", 0);
        break;
      case FrameFormat::jpeg:
        whole = bothEnds(descriptor, size, "\xFF\xD8", 2, "\xFF\xD9", 2);
        break;
      case FrameFormat::png:
        whole = bothEnds(descriptor, size, "\x89PNG\r\n\x1A\n", 8, "\0\0\0\0IEND\xAE\x42\x60\x82", 12);
        break;
    }
  }
  ::close(descriptor);
  return whole;
}
