#include "image/OutputFile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

OutputFile::OutputFile(const std::string& fileName)
    : fileName_(fileName), fd_(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (fd_ < 0) error_ = errno;
  // Devices and pipes are written to but never removed on failure.
  struct stat status {};
  removable_ = fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    discard();
  }
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) {
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // A write that takes nothing without an error number means the device is full.
      error_ = written < 0 ? errno : ENOSPC;
      discard();
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OutputFile::write(std::initializer_list<Piece> pieces) {
  if (fd_ < 0) {
    return false;
  }
  error_ = writePieces(fd_, pieces);
  if (error_ != 0) {
    discard();
    return false;
  }
  return true;
}

bool OutputFile::commit() {
  if (fd_ < 0) {
    return false;
  }
  // A network or quota file system may report a failed write only at the close.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) == 0) {
    return true;
  }
  error_ = errno;
  removeIfRegular();
  return false;
}

void OutputFile::discard() {
  ::close(fd_);
  fd_ = -1;
  removeIfRegular();
}

void OutputFile::removeIfRegular() const {
  if (removable_) {
    std::remove(fileName_.c_str());
  }
}

int writePieces(int fd, std::initializer_list<OutputFile::Piece> pieces) {
  constexpr std::size_t kMostPieces = 8;
  if (pieces.size() > kMostPieces) {
    for (const OutputFile::Piece& piece : pieces) {
      if (const int error = writePieces(fd, {piece})) return error;
    }
    return 0;
  }
  iovec vectors[kMostPieces];
  int count = 0;
  for (const OutputFile::Piece& piece : pieces) {
    if (piece.size > 0) vectors[count++] = iovec{const_cast<void*>(piece.data), piece.size};
  }
  iovec* next = vectors;
  while (count > 0) {
    const ssize_t written = ::writev(fd, next, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // A write that takes nothing without an error number means the device is full.
      return written < 0 ? errno : ENOSPC;
    }
    // A short write resumes where it stopped, inside whichever piece that was.
    auto remaining = static_cast<std::size_t>(written);
    while (count > 0 && remaining >= next->iov_len) {
      remaining -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<unsigned char*>(next->iov_base) + remaining;
      next->iov_len -= remaining;
    }
  }
  return 0;
}
