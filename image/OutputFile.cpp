#include "image/OutputFile.h"

#include "image/FileFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Bytes given to one system call. A frame written in one call makes a file system with large
// page-cache folios (ext4 on current kernels) take memory in blocks of up to 2 MiB, which on a
// virtual machine cost three to eight times as much to fill as the small blocks that writes of
// this size take; on tmpfs the size makes no difference.
constexpr std::size_t kLargestWrite = std::size_t{128} << 10;

}  // namespace

OutputFile::OutputFile(const std::string& fileName) : fileName_(fileName) {
  error_ = nameRefusal(fileName);
  if (error_ != 0) return;
  fd_ = createTemporaryFor(fileName, temporary_);
  if (fd_ < 0) error_ = errno;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    discard();
  }
}

bool OutputFile::write(const void* data, std::size_t size) { return write({{data, size}}); }

bool OutputFile::write(std::initializer_list<Piece> pieces) {
  return write(std::span<const Piece>(pieces.begin(), pieces.size()));
}

bool OutputFile::write(std::span<const Piece> pieces) {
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
  // A network or quota file system may report a failed write only at the close. No fsync: a
  // kill cannot tear what the kernel holds, and one for every frame would cost the run dearly.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) == 0 && ::rename(temporary_.c_str(), fileName_.c_str()) == 0) {
    return true;
  }
  error_ = errno;
  ::unlink(temporary_.c_str());
  return false;
}

void OutputFile::discard() {
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
}

int writePieces(int fd, std::initializer_list<OutputFile::Piece> pieces) {
  return writePieces(fd, std::span<const OutputFile::Piece>(pieces.begin(), pieces.size()));
}

int writePieces(int fd, std::span<const OutputFile::Piece> pieces) {
  constexpr std::size_t kMostPieces = 8;
  if (pieces.size() > kMostPieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (const int error = writePieces(fd, pieces.subspan(i, 1))) return error;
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
    // The next kLargestWrite bytes of what is left, across pieces.
    iovec call[kMostPieces];
    int callCount = 0;
    std::size_t callBytes = 0;
    for (; callCount < count && callBytes < kLargestWrite; ++callCount) {
      call[callCount] = next[callCount];
      call[callCount].iov_len = std::min(call[callCount].iov_len, kLargestWrite - callBytes);
      callBytes += call[callCount].iov_len;
    }
    const ssize_t written = ::writev(fd, call, callCount);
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
