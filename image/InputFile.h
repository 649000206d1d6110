#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A regular file opened for reading raw bytes at given offsets; closed on destruction.
class InputFile {
 public:
  // How an open ended.
  enum class OpenResult { Opened, Locked, Failed };

  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `fileName` (UTF-8 path) and takes a shared read lock on it. Locked when another
  // open file holds a write lock on it; Failed with errorNumber() set for any other failure.
  OpenResult open(const std::string& fileName);
  // The errno value of the last failed open.
  int errorNumber() const { return errorNumber_; }
  // Length of the open file in bytes.
  std::int64_t size() const { return size_; }
  // Reads exactly `count` bytes at `offset`; false when fewer could be read.
  bool readAt(std::int64_t offset, void* buffer, std::size_t count) const;
  // Closes the file; false when the close fails. Called by the destructor otherwise.
  bool close();

 private:
  int fd_ = -1;
  int errorNumber_ = 0;
  std::int64_t size_ = 0;
};
