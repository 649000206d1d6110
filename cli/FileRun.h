#pragma once

// One file's run, the window's road from "Generar" on: the file and its first video stream as the
// plan opened them, the interval guard, the information queries, the wanted format and the decoder, then
// every position written by runFrames and the decoder closed again.

#include "cli/Console.h"
#include "cli/FileOutcome.h"
#include "cli/FrameList.h"
#include "cli/RunPlan.h"
#include "cli/RunRecord.h"
#include "run/FrameFormat.h"
#include "run/StillShape.h"

#include <QString>

#include <atomic>
#include <cstdint>

// What every file of one command writes.
struct RunSettings {
  QString destination;
  FrameFormat format = FrameFormat::bmp;
  std::int32_t quality = 0;
  FrameList* list = nullptr;  // told of every position visited, when given
  RunRecord* record = nullptr;  // the same, in JSON, when given
  StillShape shape;           // what is done to every picture
};

// Stops the runs of one command: a stop signal, or a destination that stopped taking files.
class CommandStop {
 public:
  // True once a stop signal came or a destination failed for good.
  bool requested() const;
  // Every run stops after its file under way, and no other file starts. True for the first run
  // to say so: the one whose message the command shows.
  bool destinationFailed() { return !destinationFailed_.exchange(true); }

 private:
  std::atomic<bool> destinationFailed_{false};
};

// Runs `file` over its planned positions as `settings` say, on the calling thread, telling
// `console` of each message in the window's words and of each image written, and the list of
// each position visited.
FileOutcome runFile(const PlannedFile& file, const RunSettings& settings, Console& console, CommandStop& stop);
