#include "image/StagedFile.h"

#include "image/FileFolder.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(int* error, int value) {
  if (error != nullptr) *error = value;
}

}  // namespace

StagedFile::~StagedFile() { drop(); }

bool StagedFile::folderTakesUnnamedFiles(const std::string& fileName) {
  const int fd = ::open(folderOf(fileName).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Kernels and file systems without unnamed files answer with one of these.
  return errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL;
}

bool StagedFile::stage(const std::string& fileName, std::span<const OutputFile::Piece> pieces, Waits waits) {
  drop();
  if (nameRefusal(fileName) != 0) return false;
  return waits == Waits::unnamed ? stageUnnamed(fileName, pieces) : stageUnderTemporaryName(fileName, pieces);
}

bool StagedFile::stageUnnamed(const std::string& fileName, std::span<const OutputFile::Piece> pieces) {
  fd_ = ::open(folderOf(fileName).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  if (writePieces(fd_, pieces) != 0) {
    drop();
    return false;
  }
  return true;
}

bool StagedFile::stageUnderTemporaryName(const std::string& fileName, std::span<const OutputFile::Piece> pieces) {
  std::string temporary;
  const int fd = createTemporaryFor(fileName, temporary);
  if (fd < 0) return false;
  // Closed now, so that a file system that reports a failed write only at the close does so here,
  // and a file waiting holds no descriptor.
  const bool written = writePieces(fd, pieces) == 0;
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return false;
  }
  temporary_ = std::move(temporary);
  return true;
}

bool StagedFile::renameTemporary(const std::string& fileName, int* error) {
  // Something other than a regular file that took the name meanwhile stays as it is.
  int failed = nameRefusal(fileName);
  if (failed == 0 && ::rename(temporary_.c_str(), fileName.c_str()) != 0) failed = errno;
  setError(error, failed);
  if (failed != 0) return false;
  temporary_.clear();
  return true;
}

bool StagedFile::link(const std::string& fileName, int* error) {
  setError(error, 0);
  if (!temporary_.empty()) return renameTemporary(fileName, error);
  if (fd_ < 0) {
    setError(error, EBADF);
    return false;
  }
  int failed = linkAs(fileName);
  if (failed == 0) {
    // A file system that reports a failed write only at the close: the name goes again, and the
    // close's own reason is what the caller hears.
    failed = closeNamed();
    if (failed != 0) ::unlink(fileName.c_str());
    setError(error, failed);
    return failed == 0;
  }
  if (failed != EEXIST || (failed = nameRefusal(fileName)) != 0) {
    setError(error, failed);
    return false;
  }
  // A regular file holds the name: the new one takes a temporary name beside it and replaces it
  // whole, so the older file stays as it was until then and if anything fails.
  std::string temporary;
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    temporary = temporaryNameFor(fileName);
    failed = linkAs(temporary);
    if (failed != EEXIST) break;
  }
  if (failed == 0) failed = closeNamed();
  if (failed == 0 && ::rename(temporary.c_str(), fileName.c_str()) != 0) failed = errno;
  if (failed != 0 && fd_ < 0) ::unlink(temporary.c_str());
  setError(error, failed);
  return failed == 0;
}

namespace {

// The whole of the open file `fd` into `bytes`; false when it cannot be read.
bool readWhole(int fd, std::vector<std::uint8_t>& bytes) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size < 0) return false;
  std::vector<std::uint8_t> read(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < read.size()) {
    const ssize_t count = ::pread(fd, read.data() + done, read.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  bytes = std::move(read);
  return true;
}

}  // namespace

bool StagedFile::takeBack(std::vector<std::uint8_t>& bytes) {
  if (!temporary_.empty()) {
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool read = readWhole(fd, bytes);
    ::close(fd);
    if (read) drop();
    return read;
  }
  if (fd_ < 0 || !readWhole(fd_, bytes)) return false;
  drop();
  return true;
}

int StagedFile::linkAs(const std::string& name) const {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  // Without /proc the descriptor itself may name the file, where the process is allowed to.
  if (errno != ENOENT) return errno;
  return ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int StagedFile::closeNamed() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

void StagedFile::drop() {
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}
