#pragma once

// Every file of a command looked at before anything is written: opened as the window opens a
// selection, its positions counted and its base name chosen.

#include "cli/Console.h"
#include "cli/FilePositions.h"
#include "cli/FileOutcome.h"
#include "cli/NameClash.h"
#include "cli/OpenedVideo.h"
#include "cli/Options.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One file the command is asked to do.
struct FileToDo {
  std::string path;                    // as given, to open it
  std::optional<QString> destination;  // its own folder for the images; the command's when absent
  std::optional<QString> baseName;     // its own base name; the command's when absent
  QString origin;                      // where it was asked for ("lista.txt:7"), for messages; may be empty
  std::int64_t line = 0;               // its line in the manifest, 0 for none
};

// An image "--continuar" found whole and kept.
struct KeptImage {
  std::int32_t position = 0;
  QString name;
  QString time;  // as the list shows it
};

// One file the command will run.
struct PlannedFile {
  std::string path;  // as given, to open it
  QString shown;     // as given, for messages
  QString baseName;
  RunPositions positions;
  std::int64_t images = 0;  // the positions its run visits
  // The file and its stream as planning opened them, kept for its run: a file is read through once,
  // and opened once unless the files are too many to keep open.
  std::shared_ptr<const OpenedVideo> video;
  // The file's descriptor is given back between reads: before its run and after it.
  bool parked = false;
  // The times of the stream's positions.
  const Timeline& timeline() const { return video->timeline; }
  // What the list says of a position beside its image (the points that asked for it, the position
  // a key frame stands for, a scene's score, the still it stands in for), by position.
  std::map<std::int32_t, QString> notes;
  QString destination;    // the folder its images go to
  std::int64_t line = 0;  // its line in the manifest, 0 for none
  std::int64_t kept = 0;  // "--continuar": its images already whole, left out of `positions`
  std::vector<KeptImage> keptImages;  // for the record
};

// A file of the command that planning left out or found done, for the record.
struct SettledFile {
  QString file;  // as shown in messages
  std::int64_t line = 0;
  FileOutcome outcome = FileOutcome::complete;
  QString code;   // what left it out, in a word the record keeps (RunRecord.h); empty when done
  QString words;  // the message that said so
  std::int64_t kept = 0;
  std::vector<KeptImage> keptImages;  // for the record
};

// What the list says beside `position` of `file`'s run; empty when nothing is said.
QString noteOf(const PlannedFile& file, std::int32_t position);

struct RunPlan {
  std::vector<PlannedFile> files;
  std::vector<PlannedNames> names;            // what each file of `files` will write, in the same order
  std::int64_t images = 0;                    // of all files
  FileOutcome worst = FileOutcome::complete;  // of the files left out
  bool stopped = false;                       // a stop signal came before every file was looked at
  std::vector<SettledFile> settled;           // the files left out, and those whose images were all kept
};

// Looks at each file of `options`, telling `console` of each one left out: one that cannot be
// opened (notOpenedMessage), whose interval the guard refuses ("Error en numero de frames!") or
// whose range holds none of its frames (or, for key frames only, none of its key frames). Narrows
// each file's positions to key frames and to the images not already whole where asked, saying how
// many were kept. Each file planned keeps its handles open for its run (its descriptor too, unless
// the files are more than the process may keep open).
RunPlan planRun(const Options& options, Console& console);
// The same for `files` rather than the files of `options`; a file left out is named with its origin.
RunPlan planRun(const Options& options, const std::vector<FileToDo>& files, Console& console);

// The word the record gives a file that could not be opened (RunRecord.h).
QString openFailureCode(OpenFailure failure);

// The message for a file that could not be opened, saying why.
QString notOpenedMessage(OpenFailure failure);

// The base name the command line gives the images of `shown` when no -n is given: the file's own
// name (not its folders') up to its first dot, leading dots passed over.
QString commandBaseName(const QString& shown);

// What `options` ask of every file's positions.
PositionRequest positionRequestOf(const Options& options);

// The positions `options` ask of `video`: its points ("--en") or its range and interval.
FilePositions positionsAsked(const Options& options, const OpenedVideo& video);
