#include "cli/InputCopies.h"

#include "cli/StopSignals.h"
#include "image/FileFolder.h"

#include <QFile>

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What opens of a file read instead of its own name: a copy's path, or a reason it has none.
struct ReadInstead {
  std::string path;
  OpenFailure failure = OpenFailure::none;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, ReadInstead> files;
};

Registry& registry() {
  static Registry kept;
  return kept;
}

void note(const std::string& file, ReadInstead instead) {
  const std::lock_guard<std::mutex> lock(registry().mutex);
  registry().files[file] = std::move(instead);
}

// Whether a file of this kind can be read only once: a pipe or a socket.
bool readOnlyOnce(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode); }

// Copies everything `from` gives into `to`; false, with errno set, when a read or a write failed.
bool copyAll(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    if (stopSignal() != 0) {
      errno = EINTR;
      return false;
    }
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
}

}  // namespace

InputCopies::InputCopies(const std::vector<std::string>& files, const QString& destination) {
  const std::string folder = QFile::encodeName(destination).toStdString();
  for (const std::string& file : files) {
    const bool standardInput = file == "-";
    struct stat status {};
    const int looked = standardInput ? ::fstat(STDIN_FILENO, &status) : ::stat(file.c_str(), &status);
    if (standardInput && looked != 0) {
      note(file, {{}, OpenFailure::missing});
      continue;
    }
    if (standardInput && ::isatty(STDIN_FILENO) != 0) {
      note(file, {{}, OpenFailure::terminal});
      continue;
    }
    if (looked != 0 || !readOnlyOnce(status.st_mode)) {
      // Standard input on a file is read through its own name, from its beginning.
      if (standardInput) note(file, {"/dev/stdin", OpenFailure::none});
      continue;
    }
    const std::string named = standardInput ? std::string("entrada") : file.substr(file.rfind('/') + 1);
    std::string copy;
    const int to = createTemporaryFor(folder + "/" + named, copy);
    if (to < 0) {
      note(file, {{}, OpenFailure::notCopied});
      continue;
    }
    removeWhenStopped(copy);
    copies_.push_back(copy);
    const int from = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool copied = from >= 0 && copyAll(from, to);
    if (from >= 0 && !standardInput) ::close(from);
    const bool closed = ::close(to) == 0;
    note(file, copied && closed ? ReadInstead{copy, OpenFailure::none} : ReadInstead{{}, OpenFailure::notCopied});
  }
}

InputCopies::~InputCopies() {
  for (const std::string& copy : copies_) {
    ::unlink(copy.c_str());
    keepWhenStopped(copy);
  }
  const std::lock_guard<std::mutex> lock(registry().mutex);
  registry().files.clear();
}

std::string pathToRead(const std::string& path, OpenFailure& failure) {
  failure = OpenFailure::none;
  const std::lock_guard<std::mutex> lock(registry().mutex);
  const auto found = registry().files.find(path);
  if (found == registry().files.end()) return path;
  failure = found->second.failure;
  return found->second.path;
}
