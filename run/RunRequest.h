#pragma once

// What a run writes, as the window or the command line asks for it.

#include "avi/mAVIDecs.h"
#include "run/FrameFormat.h"
#include "run/FrameNames.h"
#include "run/RunPositions.h"

#include <QString>

#include <cstdint>

// Which decoder, which positions, under which names and in which format.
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

// The full name of the file of `nFrame` in the request's format.
QString fileNameFor(const RunRequest& request, std::int32_t nFrame);
