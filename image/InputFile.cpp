#include "image/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isLockError(int errorNumber) {
  return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK || errorNumber == EACCES ||
         errorNumber == ETXTBSY || errorNumber == EBUSY;
}

// Takes an open-file-description read lock on the whole file. Such locks conflict with a
// write lock held through any other open of the file, in this process or another, which
// is the nearest thing Linux has to a file opened without read sharing.
bool takeSharedLock(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

InputFile::~InputFile() {
  close();
}

InputFile::OpenResult InputFile::open(const std::string& fileName) {
  close();
  // Non-blocking so that a FIFO cannot hang the open; cleared again for the reads.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    errorNumber_ = errno;
    return (errorNumber_ == EAGAIN || errorNumber_ == ETXTBSY || errorNumber_ == EBUSY) ? OpenResult::Locked
                                                                                       : OpenResult::Failed;
  }
  struct stat status {};
  if (fstat(fd_, &status) != 0) {
    errorNumber_ = errno;
    close();
    return OpenResult::Failed;
  }
  if (!S_ISREG(status.st_mode)) {
    errorNumber_ = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
    close();
    return OpenResult::Failed;
  }
  // A file system without lock support still lets the file be read.
  if (!takeSharedLock(fd_) && isLockError(errno)) {
    errorNumber_ = errno;
    close();
    return OpenResult::Locked;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = status.st_size;
  return OpenResult::Opened;
}

bool InputFile::readAt(std::int64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const ssize_t got = pread(fd_, out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    out += got;
    offset += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool InputFile::close() {
  if (fd_ < 0) {
    return true;
  }
  const int fd = fd_;
  fd_ = -1;
  size_ = 0;
  return ::close(fd) == 0;
}
