#pragma once

#include "image/OutputFile.h"

#include <initializer_list>
#include <string>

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

  // Writes `pieces` into a new unnamed file in the folder of `fileName` (UTF-8 path). False,
  // holding nothing, when the name exists already or the file system or a write refuses; the
  // bytes are then written by publish().
  bool stage(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces);
  // Gives the staged file the name of stage(), or, when nothing is staged or the name cannot be
  // given to it, writes `pieces` (the same bytes) under `fileName` directly. False, leaving no
  // file of its own, when that fails; the system's error number then goes to `writeError` when
  // one is given (0 on success).
  bool publish(const std::string& fileName, std::initializer_list<OutputFile::Piece> pieces,
               int* writeError = nullptr);
  // As publish(), for a caller that no longer holds the bytes: where the name cannot be given to
  // the staged file, its own bytes are copied under the name. Only after stage() succeeded.
  bool publishStaged(const std::string& fileName, int* writeError = nullptr);

 private:
  bool linkStaged(const std::string& fileName);
  // Writes the staged bytes under `fileName` as OutputFile does.
  bool copyStaged(const std::string& fileName, int* writeError);
  void drop();

  int fd_ = -1;
};
