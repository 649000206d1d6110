#pragma once

// Positional, bounds-checked reads from one open file; shared by every handle of the file.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "source/AviRecords.h"

class AviFileReader {
 public:
  // Opens a regular file for reading. Returns null and sets `error` to an AVIERR_ code on failure.
  // A given `cancelled` is asked before each read; from its first true answer on, reads fail.
  static std::shared_ptr<AviFileReader> open(const char* path, HRESULT& error, std::function<bool()> cancelled = {});
  ~AviFileReader();
  AviFileReader(const AviFileReader&) = delete;
  AviFileReader& operator=(const AviFileReader&) = delete;

  // Reads exactly `count` bytes at `offset`; false if the range leaves the file or the read fails.
  bool readAt(std::int64_t offset, void* destination, std::size_t count) const;
  // The file's length in bytes when it was opened.
  std::int64_t size() const { return size_; }
  // True once the reader's cancel check has answered true (asking it again).
  bool cancelled() const;

 private:
  AviFileReader(int descriptor, std::int64_t size, std::function<bool()> cancelled)
      : descriptor_(descriptor), size_(size), cancelCheck_(std::move(cancelled)) {}
  int descriptor_;
  std::int64_t size_;
  const std::function<bool()> cancelCheck_;
  mutable std::atomic<bool> cancelled_{false};
};

// Little-endian field readers over a byte buffer the caller has bounds-checked.
std::uint32_t readLe32(const std::uint8_t* bytes);
std::uint16_t readLe16(const std::uint8_t* bytes);
