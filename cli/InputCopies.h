#pragma once

// Files that can be read only once, front to back: standard input given as "-", a pipe. A run
// reads a video many times and out of order, so such a file is first copied whole to a temporary
// file beside the destination, which every open of it then reads instead; the copy is removed at
// the end, and by a stop signal too.

#include "cli/OpenFailure.h"

#include <QString>

#include <string>
#include <vector>

class InputCopies {
 public:
  // Copies each of `files` that needs it into `destination`. A file that cannot be copied (or
  // standard input on a terminal) is noted, so that opening it says why.
  InputCopies(const std::vector<std::string>& files, const QString& destination);
  ~InputCopies();  // removes the copies
  InputCopies(const InputCopies&) = delete;
  InputCopies& operator=(const InputCopies&) = delete;

 private:
  std::vector<std::string> copies_;
};

// What an open of `path` reads: the copy made of it, or the path itself (standard input when
// "-" stands for a file that can be read at will). `failure` is set when that read cannot be.
std::string pathToRead(const std::string& path, OpenFailure& failure);
