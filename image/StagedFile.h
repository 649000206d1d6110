#pragma once

#include "image/OutputFile.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// A file written ahead under no name in its folder, and named later: writing can run on any
// thread while the names appear in the order their caller chooses. publish() gives the file its
// name; where an unnamed file could not be written (a file system without them, the name already
// taken, any failure) it writes the same bytes under the name as OutputFile does, so what ends
// up under the name, and whether it fails, is what a direct write would give.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Drops an unnamed file that was never published.
  ~StagedFile();

  // True when the folder of `fileName` takes unnamed files at all; a folder that cannot be
  // reached counts as one that does, so that the real write reports why it cannot.
  static bool folderTakesUnnamedFiles(const std::string& fileName);

  // Writes `pieces` into a new unnamed file in the folder of `fileName` (UTF-8 path). False,
  // holding nothing, when the name exists already (EEXIST) or the file system or a write
  // refuses; the system's error number then goes to `error` when one is given.
  bool stage(const std::string& fileName, std::span<const OutputFile::Piece> pieces, int* error = nullptr);
  bool stage(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces, int* error = nullptr);
  // True while an unnamed file is held.
  bool isStaged() const { return fd_ >= 0; }
  // Gives the staged file the name of stage(), or, when nothing is staged or the name cannot be
  // given to it, writes `pieces` (the same bytes) under `fileName` directly. False, leaving no
  // file of its own, when that fails; the system's error number then goes to `writeError` when
  // one is given (0 on success).
  bool publish(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces,
               int* writeError = nullptr);
  // Gives the staged file the name of stage(). False when it cannot: the system's error number
  // goes to `error`, and the file stays staged unless it was named and lost at the close.
  bool link(const std::string& fileName, int* error = nullptr);
  // As publish(), for a caller that no longer holds the bytes: where the name cannot be given to
  // the staged file, its own bytes are copied under the name. Only after stage() succeeded.
  bool publishStaged(const std::string& fileName, int* writeError = nullptr);
  // Reads the staged bytes into `bytes` and drops the file, giving its space back. False, the
  // file kept, when they cannot be read; `bytes` is changed only on success.
  bool takeBack(std::vector<std::uint8_t>& bytes);

 private:
  // 0 when the staged file got the name; otherwise the system's error number, with the file
  // still staged unless the close after naming it failed.
  int linkStaged(const std::string& fileName);
  // Writes the staged bytes under `fileName` as OutputFile does.
  bool copyStaged(const std::string& fileName, int* writeError);
  void drop();

  int fd_ = -1;
};
