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

}  // namespace

StagedFile::~StagedFile() { drop(); }

bool StagedFile::stage(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces) {
  drop();
  // A name in use is written through at publish(), as a direct write would: its inode, links
  // and permissions stay, and a folder or a read-only file in the way fails as it should.
  struct stat status {};
  if (::lstat(fileName.c_str(), &status) == 0) return false;
  fd_ = ::open(folderOf(fileName).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  if (writePieces(fd_, pieces) != 0) {
    drop();
    return false;
  }
  return true;
}

bool StagedFile::publish(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces,
                         int* writeError) {
  if (writeError != nullptr) *writeError = 0;
  if (fd_ >= 0 && linkStaged(fileName)) return true;
  drop();
  OutputFile file(fileName);
  const bool written = file.write(pieces) && file.commit();
  if (writeError != nullptr) *writeError = file.error();
  return written;
}

bool StagedFile::publishStaged(const std::string& fileName, int* writeError) {
  if (writeError != nullptr) *writeError = 0;
  if (fd_ < 0) {
    if (writeError != nullptr) *writeError = EBADF;
    return false;
  }
  if (linkStaged(fileName)) return true;
  if (fd_ < 0) {
    // Named, then lost at the close: the bytes are gone with it.
    if (writeError != nullptr) *writeError = EIO;
    return false;
  }
  const bool copied = copyStaged(fileName, writeError);
  drop();
  return copied;
}

bool StagedFile::copyStaged(const std::string& fileName, int* writeError) {
  OutputFile file(fileName);
  std::vector<unsigned char> buffer(std::size_t{128} << 10);
  off_t offset = 0;
  for (;;) {
    const ssize_t count = ::pread(fd_, buffer.data(), buffer.size(), offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      if (writeError != nullptr) *writeError = errno;
      return false;
    }
    if (count == 0) break;
    if (!file.write(buffer.data(), static_cast<std::size_t>(count))) break;
    offset += count;
  }
  const bool written = file.isOpen() && file.commit();
  if (writeError != nullptr) *writeError = file.error();
  return written;
}

bool StagedFile::linkStaged(const std::string& fileName) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fileName.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    // Without /proc the descriptor itself may name the file, where the process is allowed to.
    if (errno != ENOENT || ::linkat(fd_, "", AT_FDCWD, fileName.c_str(), AT_EMPTY_PATH) != 0) return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) == 0) return true;
  // A file system that reports a failed write only at the close: the name goes again.
  ::unlink(fileName.c_str());
  return false;
}

void StagedFile::drop() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}
