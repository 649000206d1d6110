#include "run/WriteFailure.h"

#include <cerrno>

#include <unistd.h>

namespace {

std::string folderOf(const std::string& fileName) {
  const std::string::size_type slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

}  // namespace

bool failureWillRepeat(int error, const std::string& fileName) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    // The names of a run differ only in their digits, so a missing folder is missing for all.
    case ENOENT:
    case ENOTDIR:
      return true;
    case EACCES:
    case EPERM:
      // A write-protected file of that name is in the way of this file only; a folder that no
      // longer lets files in stops them all.
      return ::access(folderOf(fileName).c_str(), W_OK | X_OK) != 0;
    default:
      return false;
  }
}
