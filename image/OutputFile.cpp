#include "image/OutputFile.h"

#include <sys/stat.h>

OutputFile::OutputFile(const std::string& fileName)
    : fileName_(fileName), file_(std::fopen(fileName.c_str(), "wb")) {
  // Devices and pipes are written to but never removed on failure.
  struct stat status {};
  removable_ = file_ && fstat(fileno(file_.get()), &status) == 0 && S_ISREG(status.st_mode);
}

OutputFile::~OutputFile() {
  if (file_) {
    discard();
  }
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (!file_) {
    return false;
  }
  if (size == 0 || std::fwrite(data, 1, size, file_.get()) == size) {
    return true;
  }
  discard();
  return false;
}

bool OutputFile::commit() {
  if (!file_) {
    return false;
  }
  // The close flushes the last buffered bytes, so its result decides whether the file is whole.
  if (std::fclose(file_.release()) == 0) {
    return true;
  }
  removeIfRegular();
  return false;
}

void OutputFile::discard() {
  file_.reset();
  removeIfRegular();
}

void OutputFile::removeIfRegular() const {
  if (removable_) {
    std::remove(fileName_.c_str());
  }
}
