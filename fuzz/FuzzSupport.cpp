/*
 * Gives a fuzz process files on disk to work with and turns a failed step into an abort. Writing a
 * file first asks for its full name, and the first such request creates the one folder that later
 * requests share, so a run that touches no file makes none. The folder is removed with the static
 * objects at a normal exit.
 */
#include "fuzz/FuzzSupport.h"

#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fuzzsupport {
namespace {

std::string makeScratchFolder() {
  std::error_code error;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
  std::string pattern = (base / "cinestrip-fuzz-XXXXXX").string();
  // mkdtemp puts the folder's real name over the X's in place, so pattern then holds the name to
  // return.
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot create the scratch folder");
  return pattern;
}

struct ScratchFolder {
  std::string path = makeScratchFolder();
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

}  // namespace

std::string scratchFile(const std::string& name) {
  static const ScratchFolder folder;
  return folder.path + "/" + name;
}

std::string writeScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = scratchFile(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot create a scratch file");
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // Closing comes first in the condition, so it happens after a short write too and reports bytes
  // that failed to leave the buffer.
  if (std::fclose(file) != 0 || !written) fail("cannot write a scratch file");
  return path;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

int openDescriptorCount() {
  std::error_code error;
  int count = 0;
  // The listing holds a descriptor of its own, which is counted too.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

void silenceMessageBoxes() {
  platform::setMessageBoxHandler([](const QString&, const QString&, platform::MessageIcon) {});
}

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace fuzzsupport
