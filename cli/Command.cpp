#include "cli/Command.h"

#include "cli/Console.h"
#include "cli/FileRun.h"
#include "cli/InputCopies.h"
#include "cli/Jobs.h"
#include "cli/RunPlan.h"
#include "cli/SheetRun.h"
#include "cli/StopSignals.h"
#include "cli/SystemReason.h"
#include "source/decode/FfmpegLog.h"
#include "avi/mAVIDecs.h"
#include "run/LaneSlots.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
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

// Gives a parked file's descriptor back once its run, and every decoder of it, has ended.
class ParkAfterRun {
 public:
  explicit ParkAfterRun(const PlannedFile& file) : file_(file) {}
  ~ParkAfterRun() {
    if (file_.parked) AVIFileParkDescriptor(file_.video->file.get());
  }
  ParkAfterRun(const ParkAfterRun&) = delete;
  ParkAfterRun& operator=(const ParkAfterRun&) = delete;

 private:
  const PlannedFile& file_;
};

// Runs `run`, whose failure for lack of memory (or of threads, which a memory limit also
// refuses) is that file's failure rather than the command's end, said after a message.
FileOutcome guarded(const PlannedFile& file, Console& console, const std::function<FileOutcome()>& run) {
  const ParkAfterRun park(file);
  QString why;
  try {
    return run();
  } catch (const std::bad_alloc&) {
    why = QStringLiteral("no hay memoria suficiente para generar este fichero");
  } catch (const std::system_error&) {
    why = QStringLiteral("no hay memoria suficiente para generar este fichero");
  } catch (const std::exception&) {
    why = QStringLiteral("Error al generar BMPs!");
  }
  console.message(file.shown, why);
  return FileOutcome::imagesMissing;
}

// One file's run.
FileOutcome runFileGuarded(const PlannedFile& file, const RunSettings& settings, Console& console, CommandStop& stop) {
  return guarded(file, console, [&] { return runFile(file, settings, console, stop); });
}

// One file's sheet.
FileOutcome runSheetGuarded(const PlannedFile& file, const RunSettings& settings, const SheetSettings& sheet,
                            Console& console, CommandStop& stop) {
  return guarded(file, console, [&] { return runSheet(file, settings, sheet, console, stop); });
}

FileOutcome runPlannedFiles(const RunPlan& plan, const Options& options, Console& console, FrameList* list) {
  const RunSettings settings{options.destination, options.format, options.quality, list, options.shape};
  CommandStop stop;
  std::vector<FileOutcome> outcomes(plan.files.size(), FileOutcome::complete);
  // The cores are shared among the files that run at once rather than each taking them all.
  LaneSlots::process().setRunsAtOnce(static_cast<int>(std::min<std::size_t>(plan.files.size(), options.jobs)));
  runAtOnce(
      plan.files.size(), options.jobs,
      [&](std::size_t i) {
        outcomes[i] = options.sheet ? runSheetGuarded(plan.files[i], settings,
                                                      SheetSettings{*options.sheet, options.sheetWidth}, console, stop)
                                    : runFileGuarded(plan.files[i], settings, console, stop);
      },
      [&] { return stop.requested(); });
  // A run cut short leaves the progress line where it stood, as the window leaves its caption.
  console.finish(!stop.requested());
  FileOutcome worst = plan.worst;
  for (FileOutcome outcome : outcomes) worst = worse(worst, outcome);
  return worst;
}

// The list a run writes, when one is asked for; `opened` false when it cannot be opened, after a
// message.
std::unique_ptr<FrameList> openList(const Options& options, Console& console, bool& opened) {
  opened = true;
  // A dry run lists on standard output unless told otherwise.
  if (!options.list && !options.dryRun) return nullptr;
  const QString path = options.list.value_or(QStringLiteral("-"));
  int error = 0;
  std::unique_ptr<FrameList> list = FrameList::open(path, error);
  if (!list) {
    opened = false;
    console.message(QStringLiteral("cinestrip-cli"), QStringLiteral("no se puede escribir la lista '") +
                                                         path + QStringLiteral("': ") +
                                                         systemReason(error));
  }
  return list;
}

// Closes the list; imagesMissing, after a message, when part of it could not be written.
FileOutcome finishList(FrameList* list, const Options& options, Console& console) {
  int error = 0;
  if (list == nullptr || list->finish(error)) return FileOutcome::complete;
  console.message(QStringLiteral("cinestrip-cli"), QStringLiteral("la lista '") +
                                                       options.list.value_or(QStringLiteral("-")) +
                                                       QStringLiteral("' quedó incompleta: ") + systemReason(error));
  return FileOutcome::imagesMissing;
}

// "--sin-escribir": each position the run would visit, on `list`.
void listPlan(const RunPlan& plan, FrameList& list) {
  for (const PlannedFile& file : plan.files) {
    for (std::int64_t visit = 0; visit < file.positions.count(); ++visit) {
      const std::int32_t position = file.positions.at(visit);
      list.addPlanned(file.shown, position, streamTimeText(position, file.timeline()));
    }
  }
}

}  // namespace

int runCommand(const Options& options) {
  catchStopSignals();
  const AviLibrary library;
  Console console(stderr, !options.quiet && isTerminal(stderr));
  bool listOpened = false;
  const std::unique_ptr<FrameList> list = openList(options, console, listOpened);
  if (!listOpened) return kWrongUsageStatus;
  // A list on the progress line's terminal is written above it.
  if (list && options.list.value_or(QStringLiteral("-")) == QLatin1String("-") && !options.quiet &&
      isTerminal(stdout) && isTerminal(stderr)) {
    list->shareTerminalWith(&console);
  }
  // Read before any file is looked at: a pipe is read once, whole.
  const InputCopies copies(options.files, options.destination);
  const RunPlan plan = planRun(options, console);
  if (plan.stopped) return exitStatusFor(worse(plan.worst, finishList(list.get(), options, console)), stopSignal());
  const std::optional<NameClash> clash = options.sheet
                                              ? findSheetClash(plan.files, options.destination, options.format)
                                              : findNameClash(plan.names, options.destination, options.format);
  if (clash) {
    console.message(QStringLiteral("cinestrip-cli"),
                    clash->first + QStringLiteral(" y ") + clash->second +
                        QStringLiteral(" escribirían la misma imagen ") + clash->name +
                        QStringLiteral(": genere cada uno por separado con otro --nombre o --destino"));
    return kWrongUsageStatus;
  }
  if (options.dryRun) {
    listPlan(plan, *list);
    return exitStatusFor(worse(plan.worst, finishList(list.get(), options, console)), stopSignal());
  }
  console.setTotal(plan.images);
  const FileOutcome worst = runPlannedFiles(plan, options, console, list.get());
  return exitStatusFor(worse(worst, finishList(list.get(), options, console)), stopSignal());
}
