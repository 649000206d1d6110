#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>

// A file being written whole: created or cut to length 0 on construction, and, when it
// is a regular file, removed again on destruction unless commit() closed it cleanly.
// Writes go straight to the file descriptor: a frame is a few large blocks, and a
// stdio buffer in between would only copy them once more.
class OutputFile {
 public:
  // Opens `fileName` (UTF-8 path) for writing raw bytes; check isOpen() afterwards.
  explicit OutputFile(const std::string& fileName);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes and removes the file if it was not committed.
  ~OutputFile();

  // True when the file was opened and no write has failed so far.
  bool isOpen() const { return fd_ >= 0; }
  // Appends `size` bytes; false (and the file will be removed) when the write fails.
  bool write(const void* data, std::size_t size);
  // One piece of a gathered write.
  struct Piece {
    const void* data;
    std::size_t size;
  };
  // Appends the pieces in order (see writePieces); false (and the file will be removed) when a
  // write fails.
  bool write(std::initializer_list<Piece> pieces);
  bool write(std::span<const Piece> pieces);
  // Closes the file, keeping it; false (and the file is removed) when the close fails.
  bool commit();
  // The system's error number for the first open, write or close that failed; 0 while none has.
  int error() const { return error_; }

 private:
  void discard();
  void removeIfRegular() const;

  std::string fileName_;
  int fd_ = -1;
  int error_ = 0;
  bool removable_ = false;
};

// Writes the pieces in order to the open file `fd`, gathered into system calls of up to 128 KiB
// and resuming after short writes. 0 when all were written, otherwise the system's error number
// of the failed write (ENOSPC for one that took nothing).
int writePieces(int fd, std::span<const OutputFile::Piece> pieces);
int writePieces(int fd, std::initializer_list<OutputFile::Piece> pieces);
