#pragma once

// A command over a manifest: the share of its lines this task takes, done a batch at a time so
// that a task of many thousand videos keeps only a few open, each batch planned, checked for
// names that clash and run before the next is looked at.

#include "cli/Console.h"
#include "cli/FileOutcome.h"
#include "cli/Options.h"
#include "cli/RunPlan.h"

#include <QString>

#include <functional>
#include <optional>

// What the command does with what a batch settles and runs.
struct BatchHandling {
  std::function<FileOutcome(const RunPlan&)> run;   // runs a batch's planned files; their worst outcome
  std::function<void(const SettledFile&)> settled;  // a file left out, or found done
  std::function<bool()> stopRequested;
  std::function<bool(const QString&)> alreadyDone;  // a file the record holds as complete: not opened again
};

// This task's share: from --parte, Slurm's variables, or the whole manifest; nullopt, with the
// reason in `why`, when Slurm's are asked for and wrong.
std::optional<WorkShare> shareOf(const Options& options, QString& why);

// Runs the files of the command line, then the share of the manifest `options` name, telling
// `console` of each line that names nothing to do, with its number. A file that fails, a line
// that cannot be done, or two files that would write one name, count as images missing: the
// others are done. Nullopt, after a message, when the manifest cannot be read at all.
std::optional<FileOutcome> runManifest(const Options& options, WorkShare share, Console& console,
                                       const BatchHandling& handling);

// Takes out of `files` those `done` says are done, saying how many in one line.
void leaveOutDone(std::vector<FileToDo>& files, const Options& options, Console& console,
                  const std::function<bool(const QString&)>& done);

// The first two files of `plan` that would write one image, each folder looked at on its own.
std::optional<NameClash> findClashInPlan(const RunPlan& plan, const Options& options);
