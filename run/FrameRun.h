#pragma once

// One generation run: every step-th position of a stream, decoded and written as a BMP or JPEG
// file, with the window or the command line told of each file through a listener.

#include "avi/mAVIDecs.h"
#include "image/JPEG.h"
#include "image/cDIB.h"
#include "run/FrameFormat.h"
#include "run/FrameNames.h"
#include "run/RunPositions.h"

#include <QString>

#include <cstdint>
#include <optional>

// The positions for an interval whose text reads as `v`, on a stream of `nLength` frames from
// `nStart`: the step is v rounded half to even. Nullopt when the interval is not usable: unless
// v > 0, the step is at least 1 and v is at most nLength (so a stream of length 0 never passes).
// The last position is clamped to 32 bits rather than wrapping around.
std::optional<RunPositions> positionsFor(double v, std::int32_t nStart, std::int32_t nLength);

// What a run writes: which decoder, which positions, under which names and in which format.
struct RunRequest {
  PGETFRAME decoder = nullptr;
  RunPositions positions;
  FrameNames names;
  FrameFormat format = FrameFormat::bmp;
  std::int32_t quality = 0;  // 1 to 10, for JPEG
  // The decoder's stream and wanted format, when the run may open decoders of its own to decode
  // in several lanes at once; `wanted` must outlive the run.
  PAVISTREAM stream = nullptr;
  const BITMAPINFOHEADER* wanted = nullptr;
  // The lanes the caller has taken for this run (LaneSlots.h), or 0 for the run to take its
  // share itself.
  int lanes = 0;
};

// How the file of one position ended.
struct FileReport {
  std::int32_t nFrame = 0;
  QString name;  // the full name, as shown to the user
  bool jpeg = false;
  JpegSaveResult saved = JpegSaveResult::Saved;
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

// The full name of the file of `nFrame` in the request's format.
QString fileNameFor(const RunRequest& request, std::int32_t nFrame);

// Runs `request`: decoders in lanes (RunLanes.h) make each position's file and a FrameStore
// writes it, while this thread names the files in position order and tells the listener of each.
// A position whose frame the decoder cannot give is counted and passed over; a file that fails is
// reported and the run goes on, unless the failure repeats, which ends the run as a stop does.
// The lanes the run decodes in are the request's, or its share of the process's cores
// (LaneSlots.h); a run that finds none free waits for one. `bitmap` is the caller's, left as it is.
RunSummary runFrames(const RunRequest& request, cDIB& bitmap, RunListener& listener);
