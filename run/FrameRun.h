#pragma once

// One generation run: the positions of a stream, decoded and written as BMP, JPEG or PNG files,
// with the window or the command line told of each file through a listener.

#include "run/FileResult.h"
#include "run/RunPositions.h"
#include "run/RunRequest.h"

#include <QString>

#include <cstdint>
#include <optional>

// The positions for an interval whose text reads as `v`, on a stream of `nLength` frames from
// `nStart`: the step is v rounded half to even. Nullopt when the interval is not usable: unless
// v > 0, the step is at least 1 and v is at most nLength (so a stream of length 0 never passes).
// The last position is clamped to 32 bits rather than wrapping around.
std::optional<RunPositions> positionsFor(double v, std::int32_t nStart, std::int32_t nLength);

// How the file of one position ended.
struct FileReport {
  std::int32_t nFrame = 0;
  QString name;  // the full name, as shown to the user
  bool jpeg = false;
  FileResult result = FileResult::written;
  int error = 0;         // the system's error number of a failed write, or 0
  bool repeats = false;  // the destination itself failed: every later file would too
};

// How a run went.
struct RunSummary {
  enum class End { completed, stopped, destinationFailed };
  End end = End::completed;
  std::int64_t positions = 0;       // positions visited
  std::int64_t written = 0;         // files written
  std::int64_t withoutPicture = 0;  // positions the decoder gave no usable picture for
  std::int64_t failedFiles = 0;     // files that could not be written
};

// What a run tells the one who started it, always on the thread that called runFrames.
class RunListener {
 public:
  virtual ~RunListener() = default;
  // Asked before each position is taken and after each file is reported; true ends the run
  // there, and the files being written but not yet reported are left unwritten.
  virtual bool stopRequested() = 0;
  // The file of a position has been written or has failed; in position order, one at a time,
  // and before any later file appears in the destination.
  virtual void fileFinished(const FileReport& file) = 0;
  // A visited position gave no usable picture, so it has no file; in position order with the
  // files.
  virtual void pictureMissing(std::int32_t /*nFrame*/) {}
};

// Runs `request`: decoders in lanes (RunLanes.h) make each position's file and a FrameStore
// writes it, while this thread names the files in position order and tells the listener of each.
// A position whose frame the decoder cannot give is counted and passed over; a file that fails is
// reported and the run goes on, unless the failure repeats, which ends the run as a stop does.
// The lanes the run decodes in are the request's, or its share of the process's cores
// (LaneSlots.h); a run that finds none free waits for one.
RunSummary runFrames(const RunRequest& request, RunListener& listener);
