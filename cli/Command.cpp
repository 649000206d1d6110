#include "cli/Command.h"

#include "cli/Console.h"
#include "cli/FileRun.h"
#include "cli/Jobs.h"
#include "cli/RunPlan.h"
#include "cli/StopSignals.h"
#include "avi/FfmpegLog.h"
#include "avi/mAVIDecs.h"
#include "run/LaneSlots.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

// Holds the AVI library open for the command's lifetime.
class AviLibrary {
 public:
  AviLibrary() {
    AVIFileInit();
    // FFmpeg's own lines would break the rule of one message a line, each after its file; a
    // position they concern is counted in the run's own message.
    routeFfmpegLog(FfmpegLogDefault::nothing);
  }
  ~AviLibrary() { AVIFileExit(); }
  AviLibrary(const AviLibrary&) = delete;
  AviLibrary& operator=(const AviLibrary&) = delete;
};

// One file's run, whose lack of memory is that file's failure rather than the command's end.
FileOutcome runFileGuarded(const PlannedFile& file, const RunSettings& settings, Console& console, CommandStop& stop) {
  try {
    return runFile(file, settings, console, stop);
  } catch (const std::exception&) {
    console.message(file.shown, QStringLiteral("Error al generar BMPs!"));
    return FileOutcome::imagesMissing;
  }
}

FileOutcome runPlannedFiles(const RunPlan& plan, const Options& options, Console& console) {
  const RunSettings settings{options.destination, options.interval, options.jpeg, options.quality};
  CommandStop stop;
  std::vector<FileOutcome> outcomes(plan.files.size(), FileOutcome::complete);
  // The cores are shared among the files that run at once rather than each taking them all.
  LaneSlots::process().setRunsAtOnce(static_cast<int>(std::min<std::size_t>(plan.files.size(), options.jobs)));
  runAtOnce(
      plan.files.size(), options.jobs,
      [&](std::size_t i) { outcomes[i] = runFileGuarded(plan.files[i], settings, console, stop); },
      [&] { return stop.requested(); });
  // A run cut short leaves the progress line where it stood, as the window leaves its caption.
  console.finish(!stop.requested());
  FileOutcome worst = plan.worst;
  for (FileOutcome outcome : outcomes) worst = worse(worst, outcome);
  return worst;
}

}  // namespace

int runCommand(const Options& options) {
  catchStopSignals();
  const AviLibrary library;
  Console console(stderr, !options.quiet && isTerminal(stderr));
  const RunPlan plan = planRun(options, console);
  if (plan.stopped) return exitStatusFor(plan.worst, stopSignal());
  if (const std::optional<NameClash> clash = findNameClash(plan.names, options.destination, options.jpeg)) {
    console.message(QStringLiteral("cinestrip-cli"),
                    clash->first + QStringLiteral(" y ") + clash->second +
                        QStringLiteral(" escribirian la misma imagen ") + clash->name +
                        QStringLiteral(": genere cada uno por separado con otro --nombre o --destino"));
    return kWrongUsageStatus;
  }
  console.setTotal(plan.images);
  const FileOutcome worst = runPlannedFiles(plan, options, console);
  return exitStatusFor(worst, stopSignal());
}
