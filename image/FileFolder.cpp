/*
 * Decides whether a file name may be written, creates the temporary file that is filled before
 * taking that name, and clears away leftover temporaries. A temporary lies in its target's folder,
 * so that a rename can put it in place. Building and recognising these names share the mark and
 * the random length, so both sides must change together.
 */
#include "image/FileFolder.h"

#include <cerrno>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMark[] = ".cinestrip-";
constexpr std::size_t kMarkLength = sizeof kMark - 1;
constexpr std::size_t kRandomLength = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string folderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

int nameRefusal(const std::string& fileName) {
  struct stat status {};
  // Looks at a symbolic link itself, so even a dangling one is refused instead of counting as
  // free.
  if (::lstat(fileName.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
}

std::string temporaryNameFor(const std::string& fileName) {
  thread_local std::mt19937 random{std::random_device{}()};
  // Both ends are inclusive: the array's 63 bytes, less the closing NUL and one more, give 61, the
  // last index.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  const std::size_t slash = fileName.rfind('/');
  const std::size_t nameBegins = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = fileName.substr(0, nameBegins) + "." + fileName.substr(nameBegins) + kMark;
  for (std::size_t i = 0; i < kRandomLength; ++i) temporary += kLetters[pick(random)];
  return temporary;
}

int createTemporaryFor(const std::string& fileName, std::string& temporary) {
  int fd = -1;
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    temporary = temporaryNameFor(fileName);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name clash is worth another try; any other error ends the loop with errno kept for
    // the caller.
    if (fd >= 0 || errno != EEXIST) break;
  }
  return fd;
}

std::string nameBehindTemporary(const std::string& entry) {
  const std::size_t least = 1 + 1 + kMarkLength + kRandomLength;
  if (entry.size() < least || entry.front() != '.') return {};
  // For ".a.jpg.cinestrip-Ab12Cd", 23 characters long, the mark starts at 23 - 6 - 11 = 6, and the
  // five characters from index 1 give "a.jpg".
  const std::size_t mark = entry.size() - kRandomLength - kMarkLength;
  if (entry.compare(mark, kMarkLength, kMark) != 0) return {};
  for (std::size_t i = mark + kMarkLength; i < entry.size(); ++i) {
    if (!isLetterOrDigit(entry[i])) return {};
  }
  return entry.substr(1, mark - 1);
}

int removeLeftoverTemporaries(const std::string& folder, const std::function<bool(const std::string&)>& ours) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return 0;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = nameBehindTemporary(entry->d_name);
    // The filter is given the final path, not the temporary's; "." and ".." already drop out as
    // empty names.
    if (name.empty() || !ours(prefix + name)) continue;
    const std::string path = prefix + entry->d_name;
    struct stat status {};
    // Only files: a folder of that shape is not something a run left.
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}
