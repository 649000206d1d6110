#pragma once

#include "image/OutputFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A file written ahead in its folder, and named later: writing can run on any thread while the
// names appear in the order their caller chooses. It waits under no name where the file system
// has unnamed files, and under a temporary name (see FileFolder.h) where it has not, closed so
// that it holds no descriptor. A name in use by a regular file is replaced whole, as OutputFile
// replaces it.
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

  // Where a staged file waits for its name.
  enum class Waits { unnamed, underTemporaryName };

  // Writes `pieces` into a new file in the folder of `fileName` (UTF-8 path), waiting as `waits`
  // says. False, holding nothing, when the name is refused (see nameRefusal) or the file system or
  // a write refuses: a write under the name then says why.
  bool stage(const std::string& fileName, std::span<const OutputFile::Piece> pieces, Waits waits = Waits::unnamed);
  // True while a staged file is held.
  bool isStaged() const { return fd_ >= 0 || !temporary_.empty(); }
  // Gives the staged file the name `fileName`, over a regular file of that name. False when it
  // cannot: the system's error number goes to `error`, and the file stays staged unless it was
  // lost at the close.
  bool link(const std::string& fileName, int* error = nullptr);
  // Reads the staged bytes into `bytes` and drops the file, giving its space back. False, the
  // file kept, when they cannot be read; `bytes` is changed only on success.
  bool takeBack(std::vector<std::uint8_t>& bytes);

 private:
  bool stageUnnamed(const std::string& fileName, std::span<const OutputFile::Piece> pieces);
  bool stageUnderTemporaryName(const std::string& fileName, std::span<const OutputFile::Piece> pieces);
  // link() of a file under a temporary name: renamed over `fileName`.
  bool renameTemporary(const std::string& fileName, int* error);
  // Links the unnamed file under `name`; 0 or the system's error number.
  int linkAs(const std::string& name) const;
  // Closes the file once it has a name; 0 or the close's error number.
  int closeNamed();
  void drop();

  int fd_ = -1;
  // The temporary name of a file staged under one, closed; empty otherwise.
  std::string temporary_;
};
