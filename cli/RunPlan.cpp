#include "cli/RunPlan.h"

#include "cli/FilePositions.h"
#include "cli/OpenedVideo.h"
#include "cli/StopSignals.h"

#include <QFile>
#include <QFileInfo>

QString notOpenedMessage(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::missing:
      return QStringLiteral("no existe ese fichero");
    case OpenFailure::noPermission:
      return QStringLiteral("sin permiso para leer el fichero");
    case OpenFailure::folder:
      return QStringLiteral("es una carpeta, no un fichero de vídeo");
    case OpenFailure::notVideo:
      return QStringLiteral("no es un fichero AVI (solo se leen ficheros AVI)");
    case OpenFailure::noVideoStream:
      return QStringLiteral("el fichero AVI no tiene ningún flujo de vídeo");
    case OpenFailure::damaged:
    case OpenFailure::none:
      break;
  }
  return QStringLiteral("el fichero AVI está dañado o incompleto: no se puede leer");
}

QString commandBaseName(const QString& shown) {
  QString name = QFileInfo(shown).fileName();
  // A hidden file's leading dots are not the end of its name.
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  return name.section(QLatin1Char('.'), 0, 0);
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
    OpenFailure failure = OpenFailure::none;
    const std::optional<OpenedVideo> video = openVideo(path, &failure);
    if (!video) {
      console.message(shown, notOpenedMessage(failure));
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
    if (!positions.warning.isEmpty()) console.message(shown, positions.warning);
    const QString baseName = options.name.value_or(commandBaseName(shown));
    const PlannedFile file{path, shown, baseName, *positions.positions, positionCount(*positions.positions),
                           video->rate};
    plan.files.push_back(file);
    plan.names.push_back(
        PlannedNames{shown, baseName, FrameNames(options.destination, baseName, video->nLength), file.positions});
    plan.images += file.images;
  }
  return plan;
}
