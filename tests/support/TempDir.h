#pragma once

// A fresh folder under the system temp folder, removed with everything in it when dropped.

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  // Creates the folder; throws std::runtime_error when it cannot.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder itself.
  const std::filesystem::path& path() const { return path_; }
  // `name` inside the folder, as a UTF-8 string.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
