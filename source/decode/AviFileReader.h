#pragma once

// Positional, bounds-checked reads from one open file; shared by every handle of the file.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <sys/stat.h>

#include "source/AviRecords.h"

class AviFileReader {
 public:
  // Opens a regular file for reading. Returns null and sets `error` to an AVIERR_ code on failure,
  // and `systemError`, when given, to the system's error number (EISDIR for a folder).
  // A given `cancelled` is asked before each read; from its first true answer on, reads fail.
  static std::shared_ptr<AviFileReader> open(const char* path, HRESULT& error, std::function<bool()> cancelled = {},
                                             int* systemError = nullptr);
  ~AviFileReader();
  AviFileReader(const AviFileReader&) = delete;
  AviFileReader& operator=(const AviFileReader&) = delete;

  // Reads exactly `count` bytes at `offset`; false if the range leaves the file or the read fails.
  bool readAt(std::int64_t offset, void* destination, std::size_t count) const;
  // The file's length in bytes when it was opened.
  std::int64_t size() const { return size_; }
  // True once the reader's cancel check has answered true (asking it again).
  bool cancelled() const;
  // Closes the descriptor until the next read, which opens the file again and fails if it is no
  // longer the same file (device, inode, size, modification time). For a caller that holds more
  // files than it may keep open; only while nothing reads the file.
  void park() const;

 private:
  AviFileReader(int descriptor, std::string path, const struct stat& status, std::function<bool()> cancelled);
  // The open descriptor, opening the file again after park(); -1 when that fails.
  int descriptor() const;

  mutable std::atomic<int> descriptor_;
  mutable std::mutex reopening_;
  const std::string path_;
  const std::uint64_t device_;
  const std::uint64_t inode_;
  const std::int64_t modifiedSeconds_;
  const std::int64_t modifiedNanoseconds_;
  std::int64_t size_;
  const std::function<bool()> cancelCheck_;
  mutable std::atomic<bool> cancelled_{false};
};

// Little-endian field readers over a byte buffer the caller has bounds-checked.
std::uint32_t readLe32(const std::uint8_t* bytes);
std::uint16_t readLe16(const std::uint8_t* bytes);
