#pragma once

// The command line: GNU-style options named after the window's labels, then the video files.

#include "cli/PointList.h"
#include "cli/SheetPositions.h"
#include "cli/StreamTime.h"
#include "cli/WorkShare.h"
#include "run/FrameFormat.h"
#include "run/StillShape.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The quality a JPEG run uses when "-c" is not given.
constexpr std::int32_t kDefaultQuality = 9;
// The most files that run at once.
constexpr int kMostJobs = 64;
// A contact sheet's width when "--ancho" is not given, and the bounds of what it takes.
constexpr int kDefaultSheetWidth = 1600;
constexpr int kLeastSheetWidth = 200;
constexpr int kMostSheetWidth = 16000;
// The bounds of a still's side asked for by "--ancho" or "--alto" without "--hoja".
constexpr int kLeastStillSide = 16;
constexpr int kMostStillSide = 16000;
// The most columns or rows of a contact sheet.
constexpr int kMostSheetSide = 100;

// What a run of the command is asked to do.
struct Options {
  QString destination;                     // "-d": the folder the images go to; the current folder by default
  double interval = 1.0;                   // "-s", read as the window reads "Saltar:"
  std::optional<std::int64_t> every;       // "--cada": the interval as a time, in microseconds
  std::optional<StreamPoint> from;         // "--desde": the range's first position or time
  std::optional<StreamPoint> to;           // "--hasta": its last
  std::optional<PointsAsked> points;       // "--en": the frames asked for one by one
  std::optional<QString> name;             // "-n": the base name; each file's proposed name when absent
  FrameFormat format = FrameFormat::bmp;   // "-f"
  std::int32_t quality = kDefaultQuality;  // "-c", 1 to 10
  std::optional<QString> list;             // "--lista": the list's file, "-" for standard output
  int jobs = 1;                            // "-j": files run at once
  bool quiet = false;                      // "-q": no progress line
  bool dryRun = false;                     // "--sin-escribir": list what would be written, write nothing
  bool keyFramesOnly = false;              // "--solo-claves": only key frames, the nearest to each pick
  bool resume = false;                     // "--continuar": keep the run's whole images already there
  std::vector<std::string> files;          // the video files, as given; "-" for standard input
  std::optional<SheetGrid> sheet;          // "--hoja": one contact sheet per file instead of the stills
  std::optional<QString> manifest;         // "--manifiesto": a file of videos to do, "-" for standard input
  std::optional<WorkShare> share;          // "--parte K/N": this task's share of the manifest
  bool shareFromSlurm = false;             // "--parte slurm": the share Slurm's job array gives
  std::optional<QString> record;           // "--lista-json": the JSON Lines record, "-" for standard output
  bool scenes = false;                     // "--escenas": the first frame of each shot of the range
  std::optional<double> sceneThreshold;    // "--umbral-escenas": how much a cut stands out, 0 to 1
  bool avoidEmpty = false;                 // "--evitar-vacios": no still on a black, flat or blurred frame
  int sheetWidth = kDefaultSheetWidth;     // "--ancho" with "--hoja": the sheet's width in pixels
  // "--ancho", "--alto" (without "--hoja"), "--aspecto", "--ampliar", "--color-original".
  StillShape shape;
};

// What the command line asks for: a run, the help, the version, or nothing because it is wrong.
struct ParsedCommand {
  enum class Action { run, help, version, wrongUsage };
  Action action = Action::run;
  Options options;
  QString error;         // for wrongUsage: one short line saying what is wrong
  QStringList warnings;  // for a run: options given that do not apply, one line each
};

// Reads `arguments` (the program's name first). Options may come after files; "--" ends them.
// With a manifest, no file need be given.
// The last of a repeated option counts. An option that would do nothing with the others is wrong
// usage, as is "-" given twice.
ParsedCommand parseCommandLine(const std::vector<std::string>& arguments);
