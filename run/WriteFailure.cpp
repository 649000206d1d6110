#include "run/WriteFailure.h"

#include "image/FileFolder.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool folderIsThere(const std::string& fileName) {
  struct stat status {};
  return ::stat(folderOf(fileName).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool failureWillRepeat(int error, const std::string& fileName) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
      return true;
    // The names of a run differ only in their digits, so a missing folder is missing for all;
    // with the folder there, something odd under this one name (a link to nowhere) is its own.
    case ENOENT:
    case ENOTDIR:
      return !folderIsThere(fileName);
    case EACCES:
    case EPERM:
      // A write-protected file of that name is in the way of this file only; a folder that no
      // longer lets files in stops them all.
      return ::access(folderOf(fileName).c_str(), W_OK | X_OK) != 0;
    default:
      return false;
  }
}
