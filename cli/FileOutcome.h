#pragma once

// What one file of a command came to, worst last, and the exit status of the whole command.

#include <algorithm>

enum class FileOutcome {
  complete,       // every position gave its image
  imagesMissing,  // a position without a picture, a file not written, a guard or no decoder
  notOpened,      // not an AVI file with a video stream, or not there at all
  wrongRange,     // a range with no frame of the file in it, or given backwards
};

// The exit status of a wrong command line, and of files whose images would take the same name.
constexpr int kWrongUsageStatus = 2;

// 0 when every file was complete, 1 when images are missing, 2 when a file could not be opened
// or the command was wrong for it; 128 + the signal when one stopped the command.
constexpr int exitStatusFor(FileOutcome worst, int stopSignal) {
  if (stopSignal != 0) return 128 + stopSignal;
  switch (worst) {
    case FileOutcome::complete:
      return 0;
    case FileOutcome::imagesMissing:
      return 1;
    case FileOutcome::notOpened:
    case FileOutcome::wrongRange:
      break;
  }
  return kWrongUsageStatus;
}

// The worse of two outcomes.
constexpr FileOutcome worse(FileOutcome a, FileOutcome b) { return std::max(a, b); }
