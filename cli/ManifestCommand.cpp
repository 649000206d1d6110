/*
 * Turns a command's own files and its share of a manifest into one list of work, drops what the
 * record already holds as complete, and takes the rest through planning, clash checks and running
 * in batches. A file or line that drops out on the way is told to the console and to
 * `handling.settled`, and lowers the outcome without ending the command. Only a manifest that
 * cannot be read gives no outcome. The handlers in `BatchHandling` are called without a test for
 * empty, so the caller must set all four.
 */
#include "cli/ManifestCommand.h"

#include "cli/Manifest.h"
#include "cli/SheetRun.h"
#include "cli/SystemReason.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The files planned and run at once, per file run at once: enough to keep every job busy between
// batches, few enough that a share of a million lines keeps a handful of videos open.
constexpr std::size_t kBatchPerJob = 8;

QString manifestShown(const QString& manifest) {
  return manifest == QLatin1String("-") ? QStringLiteral("entrada estándar") : manifest;
}

// The manifest's lines of `share`; nullopt, after a message, when it cannot be read.
std::optional<ManifestShare> readShare(const QString& manifest, WorkShare share, Console& console) {
  QFile file;
  const bool standardInput = manifest == QLatin1String("-");
  // Both arms are true on failure. The comma in the second gives the file its name before it is
  // opened.
  if (standardInput ? !file.open(stdin, QIODevice::ReadOnly)
                    : (file.setFileName(manifest), !file.open(QIODevice::ReadOnly))) {
    console.message(QStringLiteral("cinestrip-cli"), QStringLiteral("no se puede leer el manifiesto '") + manifest +
                                                         QStringLiteral("': ") + systemReason(errno));
    return std::nullopt;
  }
  if (QFileInfo(file).isDir()) {
    console.message(QStringLiteral("cinestrip-cli"),
                    QStringLiteral("el manifiesto '") + manifest + QStringLiteral("' es una carpeta"));
    return std::nullopt;
  }
  // Relative paths are the manifest's, wherever the command runs; standard input's are the current folder's.
  const QString folder = standardInput ? QString() : QFileInfo(manifest).path();
  if (!standardInput) return readManifest(file, folder, share);
  // A pipe is read whole first: a line is only whole at its line feed.
  QByteArray bytes = file.readAll();
  // The buffer reads `bytes` in place rather than a copy, so `bytes` must outlive it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return readManifest(buffer, folder, share);
}

// Makes the folder a line gives its images; the reason when it cannot be written to.
std::optional<QString> prepareDestination(const QString& folder) {
  // The result of mkpath is not looked at: destinationProblem gives the verdict, whether the
  // folder was there before or could not be made.
  QDir().mkpath(folder);
  return destinationProblem(folder);
}

// Leaves the two files of `clash` out of `plan`.
void leaveOutClash(RunPlan& plan, const NameClash& clash, Console& console, const BatchHandling& handling) {
  const QString words = clash.first + QStringLiteral(" y ") + clash.second +
                        QStringLiteral(" escribirían la misma imagen ") + clash.name +
                        QStringLiteral(": se dejan los dos (dé a cada uno otro nombre base o destino)");
  // Goes from the end so that an erase moves only entries already visited. `files` and `names` run
  // in parallel, so both lose the same index.
  for (std::size_t i = plan.files.size(); i-- > 0;) {
    const PlannedFile& file = plan.files[i];
    // Matched by the name shown, so one video listed twice loses both its entries.
    if (file.shown != clash.first && file.shown != clash.second) continue;
    console.message(file.shown, words);
    handling.settled(SettledFile{file.shown, file.line, FileOutcome::notOpened, QStringLiteral("name_clash"), words,
                                 file.kept, file.keptImages});
    // `file` refers into plan.files, so its images are taken off the total and its details
    // reported before the erase below.
    plan.images -= file.images;
    plan.files.erase(plan.files.begin() + static_cast<std::ptrdiff_t>(i));
    plan.names.erase(plan.names.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// A manifest's failures are its lines' own: the command goes on, and says so with status 1.
FileOutcome asInputFailure(FileOutcome outcome) { return std::min(outcome, FileOutcome::imagesMissing); }

}  // namespace

std::optional<WorkShare> shareOf(const Options& options, QString& why) {
  // Slurm's variables win over a share given in the options; with neither, a default WorkShare
  // stands.
  if (!options.shareFromSlurm) return options.share.value_or(WorkShare{});
  return slurmShare([](const char* name) { return std::getenv(name); }, why);
}

void leaveOutDone(std::vector<FileToDo>& files, const Options& options, Console& console,
                  const std::function<bool(const QString&)>& done) {
  const std::size_t skipped = std::erase_if(
      files, [&](const FileToDo& file) { return done(QFile::decodeName(QByteArray::fromStdString(file.path))); });
  if (skipped == 0) return;
  console.message(
      QStringLiteral("cinestrip-cli"),
      QStringLiteral("se saltan %1 ficheros que el registro '%2' da por completos, con sus imágenes enteras")
          .arg(skipped)
          .arg(options.record.value_or(QString())));
}

std::optional<NameClash> findClashInPlan(const RunPlan& plan, const Options& options) {
  // Indices keep the plan's order within a folder, but folders are visited in the order of their
  // text, so the clash returned need not be the earliest in the plan.
  std::map<QString, std::vector<std::size_t>> byFolder;
  for (std::size_t i = 0; i < plan.files.size(); ++i) byFolder[plan.files[i].destination].push_back(i);
  for (const auto& [folder, indices] : byFolder) {
    std::vector<PlannedFile> files;
    std::vector<PlannedNames> names;
    for (const std::size_t i : indices) {
      if (options.sheet) files.push_back(plan.files[i]);
      names.push_back(plan.names[i]);
    }
    std::optional<NameClash> clash =
        options.sheet ? findSheetClash(files, folder, options.format) : findNameClash(names, folder, options.format);
    if (clash) return clash;
  }
  return std::nullopt;
}

std::optional<FileOutcome> runManifest(const Options& options, WorkShare share, Console& console,
                                       const BatchHandling& handling) {
  const std::optional<ManifestShare> read = readShare(*options.manifest, share, console);
  if (!read) return std::nullopt;
  const QString shown = manifestShown(*options.manifest);
  const auto origin = [&](std::int64_t line) { return shown + QStringLiteral(":%1").arg(line); };
  FileOutcome worst = FileOutcome::complete;
  for (const ManifestProblem& problem : read->problems) {
    console.message(origin(problem.line), problem.why);
    handling.settled(SettledFile{
        problem.file, problem.line, FileOutcome::notOpened, QStringLiteral("bad_line"), problem.why, 0, {}});
    worst = FileOutcome::imagesMissing;
  }
  std::vector<FileToDo> todo;
  for (const std::string& path : options.files) todo.push_back(FileToDo{path, std::nullopt, std::nullopt, {}, 0});
  for (const ManifestEntry& entry : read->entries) {
    todo.push_back(FileToDo{entry.path, entry.destination, entry.baseName, origin(entry.line), entry.line});
  }
  // Done before batches are cut, so that finished files take no places in them.
  leaveOutDone(todo, options, console, handling.alreadyDone);
  // A job count under 1 is taken as 1. With 4 jobs a batch is 32 files, so 70 files go as 32, 32
  // and 6.
  const std::size_t batch = kBatchPerJob * static_cast<std::size_t>(std::max(options.jobs, 1));
  std::int64_t total = 0;
  // A stop is looked for here only between batches.
  for (std::size_t first = 0; first < todo.size() && !handling.stopRequested(); first += batch) {
    std::vector<FileToDo> files;
    for (std::size_t i = first; i < std::min(todo.size(), first + batch); ++i) {
      // Folders are made just before their batch is planned, so a command stopped early makes none
      // for later batches. Only entries with their own destination are checked here.
      const std::optional<QString> folder = todo[i].destination;
      const std::optional<QString> problem = folder ? prepareDestination(*folder) : std::nullopt;
      if (!problem) {
        files.push_back(todo[i]);
        continue;
      }
      console.message(todo[i].origin, *problem);
      handling.settled(SettledFile{QFile::decodeName(QByteArray::fromStdString(todo[i].path)),
                                   todo[i].line,
                                   FileOutcome::notOpened,
                                   QStringLiteral("destination"),
                                   *problem,
                                   0,
                                   {}});
      worst = FileOutcome::imagesMissing;
    }
    // `files` may be empty here, when no destination in the batch could be used.
    RunPlan plan = planRun(options, files, console);
    for (const SettledFile& settled : plan.settled) handling.settled(settled);
    // asInputFailure caps the outcome at imagesMissing, so one bad video cannot count for more.
    worst = worse(worst, asInputFailure(plan.worst));
    // Searched again after each removal, as the plan has changed. If A, B and C would all write
    // one name, A and B are left out and C, now alone, is run.
    while (const std::optional<NameClash> clash = findClashInPlan(plan, options)) {
      leaveOutClash(plan, *clash, console, handling);
      worst = worse(worst, FileOutcome::imagesMissing);
    }
    if (plan.stopped) break;
    // Added after clashing files have taken their images off the plan. The console's total grows
    // batch by batch: 300 images and then 200 show as 300, then 500.
    total += plan.images;
    console.setTotal(total);
    worst = worse(worst, asInputFailure(handling.run(plan)));
  }
  return worst;
}
