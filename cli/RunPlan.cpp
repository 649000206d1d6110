#include "cli/RunPlan.h"

#include "cli/FilePositions.h"
#include "cli/OpenedVideo.h"
#include "cli/SheetPositions.h"
#include "cli/StopSignals.h"
#include "run/DefaultBaseName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString notOpenedMessage(const QString& shown) {
  // The window puts a line break before the name; a message here is one line.
  return QStringLiteral("Error al trabajar con el fichero: ") + shown;
}

PositionRequest positionRequestOf(const Options& options) {
  return PositionRequest{options.interval, options.every, options.from, options.to};
}

RunPlan planRun(const Options& options, Console& console) {
  const PositionRequest asked = positionRequestOf(options);
  RunPlan plan;
  for (const std::string& path : options.files) {
    if (stopSignal() != 0) {
      plan.stopped = true;
      break;
    }
    const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
    const std::optional<OpenedVideo> video = openVideo(path);
    if (!video) {
      console.message(shown, notOpenedMessage(shown));
      plan.worst = worse(plan.worst, FileOutcome::notOpened);
      continue;
    }
    const FilePositions positions = positionsForFile(asked, video->nStart, video->nLength, video->rate);
    if (positions.refusal == FilePositions::Refusal::interval) {
      console.message(shown, QStringLiteral("Error en numero de frames!"));
      plan.worst = worse(plan.worst, FileOutcome::imagesMissing);
      continue;
    }
    if (positions.refusal == FilePositions::Refusal::range) {
      console.message(shown, positions.why);
      plan.worst = worse(plan.worst, FileOutcome::wrongRange);
      continue;
    }
    // The window proposes a name from the full, clean path its dialog returns.
    const QString baseName =
        options.name.value_or(defaultBaseName(QDir::cleanPath(QFileInfo(shown).absoluteFilePath())));
    RunPositions visits = *positions.positions;
    if (options.sheet) visits = sheetPositions(visits, options.sheet->cells(), video->rate);
    const PlannedFile file{path, shown, baseName, visits, positionCount(visits)};
    plan.files.push_back(file);
    plan.names.push_back(
        PlannedNames{shown, baseName, FrameNames(options.destination, baseName, video->nLength), file.positions});
    plan.images += file.images;
  }
  return plan;
}
