#include "image/StagedFile.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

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

bool StagedFile::stage(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces, int* error) {
  return stage(fileName, std::span<const OutputFile::Piece>(pieces.begin(), pieces.size()), error);
}

bool StagedFile::stage(const std::string& fileName, std::span<const OutputFile::Piece> pieces, int* error) {
  drop();
  setError(error, 0);
  // A name in use is written through at publish(), as a direct write would: its inode, links
  // and permissions stay, and a folder or a read-only file in the way fails as it should.
  struct stat status {};
  if (::lstat(fileName.c_str(), &status) == 0) {
    setError(error, EEXIST);
    return false;
  }
  fd_ = ::open(folderOf(fileName).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    setError(error, errno);
    return false;
  }
  if (const int failed = writePieces(fd_, pieces); failed != 0) {
    setError(error, failed);
    drop();
    return false;
  }
  return true;
}

bool StagedFile::publish(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces,
                         int* writeError) {
  setError(writeError, 0);
  if (fd_ >= 0 && linkStaged(fileName) == 0) return true;
  drop();
  OutputFile file(fileName);
  const bool written = file.write(pieces) && file.commit();
  setError(writeError, file.error());
  return written;
}

bool StagedFile::publishStaged(const std::string& fileName, int* writeError) {
  setError(writeError, 0);
  if (fd_ < 0) {
    setError(writeError, EBADF);
    return false;
  }
  const int linkError = linkStaged(fileName);
  if (linkError == 0) return true;
  if (fd_ < 0) {
    // Named, then lost at the close: the bytes are gone with it.
    setError(writeError, linkError);
    return false;
  }
  const bool copied = copyStaged(fileName, writeError);
  drop();
  return copied;
}

bool StagedFile::link(const std::string& fileName, int* error) {
  const int linkError = fd_ < 0 ? EBADF : linkStaged(fileName);
  setError(error, linkError);
  return linkError == 0;
}

bool StagedFile::takeBack(std::vector<std::uint8_t>& bytes) {
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || status.st_size < 0) return false;
  std::vector<std::uint8_t> read(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < read.size()) {
    const ssize_t count = ::pread(fd_, read.data() + done, read.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  bytes = std::move(read);
  drop();
  return true;
}

bool StagedFile::copyStaged(const std::string& fileName, int* writeError) {
  OutputFile file(fileName);
  std::vector<unsigned char> buffer(std::size_t{128} << 10);
  off_t offset = 0;
  for (;;) {
    const ssize_t count = ::pread(fd_, buffer.data(), buffer.size(), offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      setError(writeError, errno);
      return false;
    }
    if (count == 0) break;
    if (!file.write(buffer.data(), static_cast<std::size_t>(count))) break;
    offset += count;
  }
  const bool written = file.isOpen() && file.commit();
  setError(writeError, file.error());
  return written;
}

int StagedFile::linkStaged(const std::string& fileName) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fileName.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    // Without /proc the descriptor itself may name the file, where the process is allowed to.
    if (errno != ENOENT) return errno;
    if (::linkat(fd_, "", AT_FDCWD, fileName.c_str(), AT_EMPTY_PATH) != 0) return errno;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) == 0) return 0;
  // A file system that reports a failed write only at the close: the name goes again, and the
  // close's own reason is what the caller hears.
  const int closeError = errno;
  ::unlink(fileName.c_str());
  return closeError;
}

void StagedFile::drop() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}
