#include "cli/RunPlan.h"

#include "cli/FilePositions.h"
#include "cli/OpenedVideo.h"
#include "cli/SheetPositions.h"
#include "cli/StopSignals.h"
#include "cli/WholeImage.h"
#include "run/FrameRun.h"
#include "run/WantedFormat.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include <sys/resource.h>

QString notOpenedMessage(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::missing:
      return QStringLiteral("no existe ese fichero");
    case OpenFailure::noPermission:
      return QStringLiteral("sin permiso para leer el fichero");
    case OpenFailure::folder:
      return QStringLiteral("es una carpeta, no un fichero de vídeo");
    case OpenFailure::notVideo:
      return QStringLiteral("no es un fichero de vídeo que se pueda leer");
    case OpenFailure::noVideoStream:
      return QStringLiteral("el fichero no tiene ningún flujo de vídeo");
    case OpenFailure::noMemory:
      return QStringLiteral("no hay memoria suficiente para leer el fichero");
    case OpenFailure::terminal:
      return QStringLiteral("la entrada estándar es un terminal: envíe el vídeo por una tubería o con <");
    case OpenFailure::notCopied:
      return QStringLiteral("no se pudo copiar a un temporal en la carpeta de destino, que hace falta para leerlo");
    case OpenFailure::damaged:
    case OpenFailure::none:
      break;
  }
  return QStringLiteral("el fichero está dañado o incompleto: no se puede leer");
}

QString commandBaseName(const QString& shown) {
  if (shown == QLatin1String("-")) return QStringLiteral("entrada");
  QString name = QFileInfo(shown).fileName();
  // A hidden file's leading dots are not the end of its name.
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  return name.section(QLatin1Char('.'), 0, 0);
}

PositionRequest positionRequestOf(const Options& options) {
  return PositionRequest{options.interval, options.every, options.from, options.to};
}

namespace {

// The key frame finder of an open stream: where key frames' pictures show, each decoded alone.
KeyFrameFinder keyFramesIn(PAVISTREAM stream) {
  return [stream](std::int64_t position, bool next) -> std::int64_t {
    if (position < 0 || position > std::numeric_limits<std::int32_t>::max()) return -1;
    try {
      return AVIStreamFindKeyPicture(stream, static_cast<std::int32_t>(position),
                                     FIND_KEY | (next ? FIND_NEXT : FIND_PREV));
    } catch (const std::exception&) {
      return -1;
    }
  };
}

// The size of a whole BMP of the stream's frames, as the run writes them; -1 when unknown.
std::int64_t bmpBytesOf(const OpenedVideo& video, const StillShape& shape) {
  AVISTREAMINFOA info{};
  if (AVIStreamInfo(video.stream.get(), &info, sizeof info) != 0) return -1;
  std::int32_t num = 1;
  std::int32_t den = 1;
  if (AVIStreamSampleAspect(video.stream.get(), &num, &den) != 0) num = den = 1;
  const std::optional<BITMAPINFOHEADER> wanted = wantedStillFormat(info.rcFrame, num, den, shape);
  if (!wanted) return -1;
  return std::int64_t{14} + wanted->biSize + wanted->biSizeImage;
}

// "--solo-claves": narrows `file` to key frames; false when the range holds none.
bool keepKeyFramesOnly(PlannedFile& file, std::int32_t rangeLast, const Options& options, PAVISTREAM stream) {
  const bool everyFrame = !options.every && options.interval == 1.0;
  file.positions = keyFramesOf(file.positions, rangeLast, everyFrame, keyFramesIn(stream), file.keyFor);
  return file.positions.count() > 0;
}

// "--continuar": drops from `file` each position whose image is already whole; how many.
std::int64_t leaveWholeImages(PlannedFile& file, const FrameNames& names, const OpenedVideo& video,
                              FrameFormat format, const StillShape& shape) {
  const RunRequest naming{nullptr, {}, names, format};
  const std::int64_t bmpBytes = bmpBytesOf(video, shape);
  const RunPositions left = withoutDone(file.positions, [&](std::int32_t position) {
    return imageIsWhole(fileNameFor(naming, position), format, bmpBytes);
  });
  // What each key frame left stands for goes with it.
  if (!file.keyFor.empty()) {
    std::vector<std::int32_t> keyFor;
    for (std::int64_t visit = 0; visit < left.count(); ++visit) {
      keyFor.push_back(file.keyFor[static_cast<std::size_t>(file.positions.firstVisitFrom(left.at(visit)))]);
    }
    file.keyFor = std::move(keyFor);
  }
  const std::int64_t kept = file.positions.count() - left.count();
  file.positions = left;
  return kept;
}

// Whether `files` are more than the process may keep open beside what their runs write: each
// planned file then gives back its descriptor until its run reads it again.
bool moreFilesThanDescriptors(std::size_t files) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  return files > limit.rlim_cur / 4;
}

}  // namespace

RunPlan planRun(const Options& options, Console& console) {
  const PositionRequest asked = positionRequestOf(options);
  RunPlan plan;
  const bool park = moreFilesThanDescriptors(options.files.size());
  for (const std::string& path : options.files) {
    if (stopSignal() != 0) {
      plan.stopped = true;
      break;
    }
    const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
    OpenFailure failure = OpenFailure::none;
    std::optional<OpenedVideo> opened = openVideo(path, &failure);
    if (!opened) {
      console.message(shown, notOpenedMessage(failure));
      plan.worst = worse(plan.worst, FileOutcome::notOpened);
      continue;
    }
    const auto video = std::make_shared<const OpenedVideo>(std::move(*opened));
    if (park) AVIFileParkDescriptor(video->file.get());
    const FilePositions positions = positionsForFile(asked, video->nStart, video->nLength, video->timeline);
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
    PlannedFile file{path, shown, baseName, *positions.positions, 0, video, park, {}};
    if (options.sheet) file.positions = sheetPositions(file.positions, options.sheet->cells(), video->timeline);
    const FrameNames names(options.destination, baseName, video->nLength);
    if (options.keyFramesOnly && !keepKeyFramesOnly(file, positions.rangeLast, options, video->stream.get())) {
      console.message(shown, QStringLiteral("ningún frame clave en el rango"));
      plan.worst = worse(plan.worst, FileOutcome::wrongRange);
      continue;
    }
    if (options.resume) {
      const std::int64_t kept = leaveWholeImages(file, names, *video, options.format, options.shape);
      console.message(shown, kept == 1 ? QStringLiteral("se conserva 1 imagen ya escrita")
                                       : QStringLiteral("se conservan %1 imágenes ya escritas").arg(kept));
      if (file.positions.count() == 0) continue;
    }
    file.images = file.positions.count();
    plan.files.push_back(file);
    plan.names.push_back(PlannedNames{shown, baseName, names, file.positions});
    plan.images += file.images;
  }
  return plan;
}
