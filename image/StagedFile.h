#pragma once

#include "image/OutputFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A file written ahead under no name in its folder, and named later: writing can run on any
// thread while the names appear in the order their caller chooses. A name in use by a regular
// file is replaced whole, as OutputFile replaces it.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Drops an unnamed file that was never named.
  ~StagedFile();

  // True when the folder of `fileName` takes unnamed files at all; a folder that cannot be
  // reached counts as one that does, so that the real write reports why it cannot.
  static bool folderTakesUnnamedFiles(const std::string& fileName);

  // Writes `pieces` into a new unnamed file in the folder of `fileName` (UTF-8 path). False,
  // holding nothing, when the name is refused (see nameRefusal) or the file system or a write
  // refuses: a write under the name then says why.
  bool stage(const std::string& fileName, std::span<const OutputFile::Piece> pieces);
  // True while an unnamed file is held.
  bool isStaged() const { return fd_ >= 0; }
  // Gives the staged file the name `fileName`, over a regular file of that name. False when it
  // cannot: the system's error number goes to `error`, and the file stays staged unless it was
  // lost at the close.
  bool link(const std::string& fileName, int* error = nullptr);
  // Reads the staged bytes into `bytes` and drops the file, giving its space back. False, the
  // file kept, when they cannot be read; `bytes` is changed only on success.
  bool takeBack(std::vector<std::uint8_t>& bytes);

 private:
  // Links the unnamed file under `name`; 0 or the system's error number.
  int linkAs(const std::string& name) const;
  // Closes the file once it has a name; 0 or the close's error number.
  int closeNamed();
  void drop();

  int fd_ = -1;
};
