#include "cli/Command.h"

#include "cli/Console.h"
#include "cli/FileRun.h"
#include "cli/InputCopies.h"
#include "cli/Jobs.h"
#include "cli/PointList.h"
#include "cli/ManifestCommand.h"
#include "cli/RecordResume.h"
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
#include <optional>
#include <set>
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

// The images "--continuar" kept of a file, in the record, so that it names every image of the file.
void recordKept(RunRecord* record, const QString& file, const std::vector<KeptImage>& kept) {
  if (record == nullptr) return;
  for (const KeptImage& image : kept) record->still(file, image.position, image.time, image.name, StillStatus::kept);
}

// Where a command's lines go: the list and the record, either of which may be missing.
struct Outputs {
  FrameList* list = nullptr;
  RunRecord* record = nullptr;
};

FileOutcome runPlannedFiles(const RunPlan& plan, const Options& options, Console& console, Outputs outputs,
                            CommandStop& stop) {
  const RunSettings settings{options.destination, options.format, options.quality, outputs.list, outputs.record,
                             options.shape};
  std::vector<FileOutcome> outcomes(plan.files.size(), FileOutcome::complete);
  // The cores are shared among the files that run at once rather than each taking them all.
  LaneSlots::process().setRunsAtOnce(static_cast<int>(std::min<std::size_t>(plan.files.size(), options.jobs)));
  runAtOnce(
      plan.files.size(), options.jobs,
      [&](std::size_t i) {
        const PlannedFile& file = plan.files[i];
        if (outputs.record != nullptr) {
          outputs.record->beginFile(file.shown);
          recordKept(outputs.record, file.shown, file.keptImages);
        }
        outcomes[i] = options.sheet ? runSheetGuarded(file, settings, SheetSettings{*options.sheet, options.sheetWidth},
                                                      console, stop)
                                    : runFileGuarded(file, settings, console, stop);
        if (outputs.record != nullptr) {
          outputs.record->fileEnd(file.shown, file.line, outcomes[i], stopSignal() != 0, file.kept);
        }
      },
      [&] { return stop.requested(); });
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
    console.message(QStringLiteral("cinestrip-cli"), QStringLiteral("no se puede escribir la lista '") + path +
                                                         QStringLiteral("': ") + systemReason(error));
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

// The record a run writes, when one is asked for; `opened` false when it cannot be opened, after
// a message. "--continuar" adds to it.
std::unique_ptr<RunRecord> openRecord(const Options& options, Console& console, bool& opened) {
  opened = true;
  if (!options.record) return nullptr;
  int error = 0;
  std::unique_ptr<RunRecord> record = RunRecord::open(*options.record, options.resume, error);
  if (!record) {
    opened = false;
    console.message(QStringLiteral("cinestrip-cli"), QStringLiteral("no se puede escribir el registro '") +
                                                         *options.record + QStringLiteral("': ") + systemReason(error));
  }
  return record;
}

// Closes the list and the record; imagesMissing, after a message, when part of either could not
// be written.
FileOutcome finishOutputs(Outputs outputs, const Options& options, Console& console) {
  FileOutcome worst = finishList(outputs.list, options, console);
  int error = 0;
  if (outputs.record == nullptr || outputs.record->finish(error)) return worst;
  console.message(QStringLiteral("cinestrip-cli"), QStringLiteral("el registro '") + *options.record +
                                                       QStringLiteral("' quedó incompleto: ") + systemReason(error));
  return FileOutcome::imagesMissing;
}

// A file planning left out or found done, in the record.
void recordSettled(RunRecord* record, const SettledFile& file) {
  if (record == nullptr) return;
  record->beginFile(file.file);
  recordKept(record, file.file, file.keptImages);
  record->fileEnd(file.file, file.line, file.outcome, false, file.kept, file.code, file.words);
}

// "--sin-escribir": each position the run would visit, on `list`.
void listPlan(const RunPlan& plan, FrameList& list) {
  for (const PlannedFile& file : plan.files) {
    for (std::int64_t visit = 0; visit < file.positions.count(); ++visit) {
      const std::int32_t position = file.positions.at(visit);
      list.addPlanned(file.shown, position, streamTimeText(position, file.timeline()), noteOf(file, position));
    }
  }
}

// `given` with the points of "--en @FICHERO" read; nullopt, after a message, when they cannot be.
std::optional<Options> withPointsRead(const Options& given, Console& console) {
  Options options = given;
  if (!options.points || !options.points->file) return options;
  QString error;
  std::optional<std::vector<AskedPoint>> points = readPointFile(*options.points->file, error);
  if (!points) {
    console.message(QStringLiteral("cinestrip-cli"), error);
    return std::nullopt;
  }
  options.points->points = std::move(*points);
  return options;
}

// "--continuar" with "--lista-json": the files the record holds as done.
std::set<QString> filesAlreadyDone(const Options& options) {
  if (!options.resume || !options.record) return {};
  return filesDoneInRecord(*options.record);
}

// "--manifiesto": this task's share of it, a batch at a time.
int runManifestCommand(const Options& options, Console& console, Outputs outputs, const std::set<QString>& done) {
  QString why;
  const std::optional<WorkShare> share = shareOf(options, why);
  if (!share) {
    console.message(QStringLiteral("cinestrip-cli"), why);
    return kWrongUsageStatus;
  }
  CommandStop stop;
  const auto run = [&](const RunPlan& plan) {
    if (!options.dryRun) return runPlannedFiles(plan, options, console, outputs, stop);
    listPlan(plan, *outputs.list);
    return FileOutcome::complete;
  };
  const BatchHandling handling{run, [&](const SettledFile& file) { recordSettled(outputs.record, file); },
                               [&] { return stop.requested(); },
                               [&](const QString& file) { return done.count(file) > 0; }};
  const std::optional<FileOutcome> worst = runManifest(options, *share, console, handling);
  console.finish(!stop.requested());
  if (!worst) return kWrongUsageStatus;
  return exitStatusFor(worse(*worst, finishOutputs(outputs, options, console)), stopSignal());
}

}  // namespace

int runCommand(const Options& given) {
  catchStopSignals();
  const AviLibrary library;
  Console console(stderr, !given.quiet && isTerminal(stderr));
  const std::optional<Options> read = withPointsRead(given, console);
  if (!read) return kWrongUsageStatus;
  const Options& options = *read;
  bool listOpened = false;
  const std::unique_ptr<FrameList> list = openList(options, console, listOpened);
  if (!listOpened) return kWrongUsageStatus;
  // A list on the progress line's terminal is written above it.
  if (list && options.list.value_or(QStringLiteral("-")) == QLatin1String("-") && !options.quiet &&
      isTerminal(stdout) && isTerminal(stderr)) {
    list->shareTerminalWith(&console);
  }
  // Read before the record is opened to add to it.
  const std::set<QString> done = filesAlreadyDone(options);
  bool recordOpened = false;
  const std::unique_ptr<RunRecord> record = openRecord(options, console, recordOpened);
  if (!recordOpened) return kWrongUsageStatus;
  if (record) {
    console.setListener([&record](const QString& about, const QString& text) { record->message(about, text); });
  }
  const Outputs outputs{list.get(), record.get()};
  // Read before any file is looked at: a pipe is read once, whole.
  const InputCopies copies(options.files, options.destination);
  if (options.manifest) return runManifestCommand(options, console, outputs, done);
  std::vector<FileToDo> todo;
  for (const std::string& path : options.files) todo.push_back(FileToDo{path, {}, {}, {}, 0});
  leaveOutDone(todo, options, console, [&](const QString& file) { return done.count(file) > 0; });
  const RunPlan plan = planRun(options, todo, console);
  for (const SettledFile& file : plan.settled) recordSettled(record.get(), file);
  if (plan.stopped) return exitStatusFor(worse(plan.worst, finishOutputs(outputs, options, console)), stopSignal());
  if (const std::optional<NameClash> clash = findClashInPlan(plan, options)) {
    console.message(QStringLiteral("cinestrip-cli"),
                    clash->first + QStringLiteral(" y ") + clash->second +
                        QStringLiteral(" escribirían la misma imagen ") + clash->name +
                        QStringLiteral(": genere cada uno por separado con otro --nombre o --destino"));
    return kWrongUsageStatus;
  }
  if (options.dryRun) {
    listPlan(plan, *list);
    return exitStatusFor(worse(plan.worst, finishOutputs(outputs, options, console)), stopSignal());
  }
  console.setTotal(plan.images);
  CommandStop stop;
  const FileOutcome worst = runPlannedFiles(plan, options, console, outputs, stop);
  // A run cut short leaves the progress line where it stood, as the window leaves its caption.
  console.finish(!stop.requested());
  return exitStatusFor(worse(worst, finishOutputs(outputs, options, console)), stopSignal());
}
