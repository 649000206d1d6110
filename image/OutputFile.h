#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>

// A file that appears under its name only whole. Its bytes go to a temporary name in the same
// folder (see FileFolder.h), and commit() renames that over the name: whatever stops the process,
// the name holds what it held before or the whole new file, and a failed write leaves the older
// file as it was. A name in use by anything but a regular file (a folder, a pipe, a symbolic
// link) is refused without being opened. Writes go straight to the file descriptor: a frame is a
// few large blocks, and a stdio buffer in between would only copy them once more.
class OutputFile {
 public:
  // Opens a temporary file for `fileName` (UTF-8 path); check isOpen() afterwards.
  explicit OutputFile(const std::string& fileName);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes and removes the temporary file if it was not committed.
  ~OutputFile();

  // True when the file was opened and no write has failed so far.
  bool isOpen() const { return fd_ >= 0; }
  // Appends `size` bytes; false (and nothing will be named) when the write fails.
  bool write(const void* data, std::size_t size);
  // One piece of a gathered write.
  struct Piece {
    const void* data;
    std::size_t size;
  };
  // Appends the pieces in order (see writePieces); false (and nothing will be named) when a
  // write fails.
  bool write(std::initializer_list<Piece> pieces);
  bool write(std::span<const Piece> pieces);
  // Closes the file and gives it its name; false, the name as it was, when either fails.
  bool commit();
  // The system's error number for the first refusal, open, write, close or rename that failed; 0
  // while none has.
  int error() const { return error_; }

 private:
  void discard();

  std::string fileName_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
};

// Writes the pieces in order to the open file `fd`, gathered into system calls of up to 128 KiB
// and resuming after short writes. 0 when all were written, otherwise the system's error number
// of the failed write (ENOSPC for one that took nothing).
int writePieces(int fd, std::span<const OutputFile::Piece> pieces);
int writePieces(int fd, std::initializer_list<OutputFile::Piece> pieces);
