/*
 * Turns the options and the list of files into the plan a run follows. A file is opened, its
 * positions are worked out from points or from interval and range, and they are then narrowed or
 * moved in a fixed order: scenes, sheet cells, empty frames, key frames, images already there.
 * These steps rewrite one PlannedFile in place, so each sees what the one before left. A file that
 * drops out is settled with an outcome and a code and the loop goes on, while a stop signal ends
 * it with what was planned so far.
 */
#include "cli/RunPlan.h"

#include "cli/FilePositions.h"
#include "cli/EmptyStills.h"
#include "cli/OpenedVideo.h"
#include "cli/ScenePositions.h"
#include "cli/SheetPositions.h"
#include "cli/StopSignals.h"
#include "cli/WholeImage.h"
#include "run/FrameRun.h"
#include "run/LaneSlots.h"
#include "run/SceneCuts.h"
#include "run/WantedFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include <sys/resource.h>

// Words for the user; openFailureCode gives the matching code for the record. A value without a
// case of its own ends up at the damaged message, so a new OpenFailure needs a case in both.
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

// Cuts at the first dot, not the last: "clase.parte1.mp4" gives "clase" and ".clip.mkv" gives
// "clip". Standard input has no name to take, so it gets a fixed one.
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

QString noteOf(const PlannedFile& file, std::int32_t position) {
  const auto note = file.notes.find(position);
  return note != file.notes.end() ? note->second : QString();
}

// Points take precedence: interval and range are not looked at when they are given. Points that
// come from a file must already have been read into `points` by now.
FilePositions positionsAsked(const Options& options, const OpenedVideo& video) {
  if (options.points) return positionsOfPoints(options.points->points, video.nStart, video.nLength, video.timeline);
  return positionsForFile(positionRequestOf(options), video.nStart, video.nLength, video.timeline);
}

namespace {

// The key frame finder of an open stream: where key frames' pictures show, each decoded alone.
KeyFrameFinder keyFramesIn(PAVISTREAM stream) {
  // Captures the bare stream handle, so the finder must not outlive the open video. Answers -1
  // when the position does not fit the stream's 32-bit positions or when the search throws.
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
  // Without a known aspect the pixels are taken as square, rather than giving up on the size.
  if (AVIStreamSampleAspect(video.stream.get(), &num, &den) != 0) num = den = 1;
  const std::optional<BITMAPINFOHEADER> wanted = wantedStillFormat(info.rcFrame, num, den, shape);
  if (!wanted) return -1;
  // The 14 bytes are the BMP file header. With an info header of 40 bytes and 921600 of pixels the
  // file takes 921654.
  return std::int64_t{14} + wanted->biSize + wanted->biSizeImage;
}

// "--solo-claves": narrows `file` to key frames; false when the range holds none.
bool keepKeyFramesOnly(PlannedFile& file, const FilePositions& range, const Options& options, PAVISTREAM stream) {
  const bool everyFrame = !options.every && !options.points && options.interval == 1.0;
  std::vector<std::vector<std::int32_t>> standsFor;
  // A copy, because file.positions is replaced on the next line while the notes below still need
  // the positions asked and their visit numbers.
  const RunPositions asked = file.positions;
  file.positions = keyFramesOf(asked, range.rangeFirst, range.rangeLast, everyFrame, keyFramesIn(stream), standsFor);
  // The old notes are keyed by positions that may be gone; they are written anew for the key
  // frames. standsFor runs parallel to the new positions, one entry a visit.
  file.notes.clear();
  for (std::size_t visit = 0; visit < standsFor.size(); ++visit) {
    const std::vector<std::int32_t>& positions = standsFor[visit];
    QString& note = file.notes[file.positions.at(static_cast<std::int64_t>(visit))];
    if (!options.points) {
      note = QStringLiteral("frame clave más cercano a la posición %1").arg(positions.front());
      continue;
    }
    // The points each key frame stands for, as they were asked.
    QStringList points;
    for (std::int32_t position : positions) {
      points << range.askedAs[static_cast<std::size_t>(asked.firstVisitFrom(position))];
    }
    // A key frame that stands for the points 120 and 130 gets one note ending in "120,130".
    note = QStringLiteral("frame clave más cercano a ") + points.join(QLatin1Char(','));
  }
  return file.positions.count() > 0;
}

// "--continuar": drops from `file` each position whose image is already whole; how many.
std::int64_t leaveWholeImages(PlannedFile& file, const FrameNames& names, const OpenedVideo& video,
                              FrameFormat format, const StillShape& shape) {
  // Only the names and the format matter for building a file name, so the first two members stay
  // null and empty.
  const RunRequest naming{nullptr, {}, names, format};
  const std::int64_t bmpBytes = bmpBytesOf(video, shape);
  const RunPositions left = withoutDone(file.positions, [&](std::int32_t position) {
    const QString name = fileNameFor(naming, position);
    const bool whole = imageIsWhole(name, format, bmpBytes);
    // The test also records the image it keeps, so asking twice about one position would list that
    // image twice.
    if (whole) file.keptImages.push_back(KeptImage{position, name, streamTimeText(position, video.timeline)});
    return whole;
  });
  const std::int64_t kept = file.positions.count() - left.count();
  file.positions = left;
  return kept;
}

// "--escenas": narrows `file` to the first frame of each shot, found in the process's lanes; false
// when its frames cannot be decoded or a stop came.
bool keepScenesOnly(PlannedFile& file, const Options& options, PAVISTREAM stream) {
  // Asks for as many lanes as an int can say; lanes.count() is the number the search is then
  // given. The share lives until the function returns.
  const LaneShare lanes(LaneSlots::process(), std::numeric_limits<int>::max());
  std::optional<ScenePlan> scenes =
      scenePositions(stream, file.positions, options.sceneThreshold.value_or(kDefaultSceneThreshold), lanes.count(),
                     [] { return stopSignal() != 0; });
  // Nothing comes back both for a stop and for a failed decoding; the caller looks at stopSignal()
  // to tell them apart.
  if (!scenes) return false;
  file.positions = scenes->positions;
  file.notes = std::move(scenes->notes);
  return true;
}

// "--evitar-vacios": moves each still of `file` off a black, flat or blurred frame; false when its
// frames cannot be decoded or a stop came.
// A shot's first frame moves within its shot only.
bool avoidEmptyFrames(PlannedFile& file, std::int32_t first, std::int32_t last, bool scenes, PAVISTREAM stream) {
  std::optional<AvoidedStills> avoided = avoidEmptyStills(stream, file.positions, file.timeline(), first, last,
                                                          scenes, [] { return stopSignal() != 0; });
  if (!avoided) return false;
  file.positions = avoided->positions;
  // What was said of the position asked goes with the one taken.
  std::map<std::int32_t, QString> notes;
  for (const auto& [position, note] : file.notes) {
    if (!avoided->positions.holds(position)) continue;
    notes.emplace(position, note);
  }
  for (const auto& [position, note] : avoided->moved) {
    // askedFor.at throws on a missing key, so every moved position must have its entry there. If
    // 2250 was asked as "1:30" and its still moved to 2256, the note under 2256 is "1:30; " and
    // the reason for the move.
    const auto asked = file.notes.find(avoided->askedFor.at(position));
    notes[position] = asked == file.notes.end() ? note : asked->second + QStringLiteral("; ") + note;
  }
  file.notes = std::move(notes);
  return true;
}

// Whether `files` are more than the process may keep open beside what their runs write: each
// planned file then gives back its descriptor until its run reads it again.
bool moreFilesThanDescriptors(std::size_t files) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  // A quarter of the soft limit: with 1024 descriptors, 256 files stay open and 257 are parked.
  // When the limit is unknown or infinite, nothing is parked.
  return files > limit.rlim_cur / 4;
}

}  // namespace

QString openFailureCode(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::missing:
      return QStringLiteral("missing");
    case OpenFailure::noPermission:
      return QStringLiteral("no_permission");
    case OpenFailure::folder:
      return QStringLiteral("folder");
    case OpenFailure::notVideo:
      return QStringLiteral("not_video");
    case OpenFailure::noVideoStream:
      return QStringLiteral("no_video_stream");
    case OpenFailure::noMemory:
      return QStringLiteral("no_memory");
    case OpenFailure::terminal:
      return QStringLiteral("terminal");
    case OpenFailure::notCopied:
      return QStringLiteral("not_copied");
    case OpenFailure::damaged:
    case OpenFailure::none:
      break;
  }
  return QStringLiteral("damaged");
}

// Plans the files of the command line in their order. They carry no base name or folder of their
// own, so those of the options apply.
RunPlan planRun(const Options& options, Console& console) {
  std::vector<FileToDo> files;
  for (const std::string& path : options.files) files.push_back(FileToDo{path, std::nullopt, std::nullopt, {}, 0});
  return planRun(options, files, console);
}

RunPlan planRun(const Options& options, const std::vector<FileToDo>& files, Console& console) {
  RunPlan plan;
  // Decided once from the whole list, before anything is opened, so that all files of the plan are
  // treated alike.
  const bool park = moreFilesThanDescriptors(files.size());
  for (const FileToDo& todo : files) {
    if (stopSignal() != 0) {
      plan.stopped = true;
      break;
    }
    const std::string& path = todo.path;
    const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
    const QString about = todo.origin.isEmpty() ? shown : todo.origin + QStringLiteral(": ") + shown;
    // Settles a file that gives no images: tells the user, raises the plan's worst outcome and
    // records it with its code. The caller must still `continue`, as this does not leave the loop.
    const auto leaveOut = [&](FileOutcome outcome, const QString& code, const QString& words) {
      console.message(about, words);
      plan.worst = worse(plan.worst, outcome);
      plan.settled.push_back(SettledFile{shown, todo.line, outcome, code, words, 0, {}});
    };
    OpenFailure failure = OpenFailure::none;
    std::optional<OpenedVideo> opened = openVideo(path, &failure);
    if (!opened) {
      leaveOut(FileOutcome::notOpened, openFailureCode(failure), notOpenedMessage(failure));
      continue;
    }
    // Shared, so the copy of PlannedFile put in the plan keeps the video open for the run after
    // this loop has moved on.
    const auto video = std::make_shared<const OpenedVideo>(std::move(*opened));
    if (park) AVIFileParkDescriptor(video->file.get());
    const FilePositions positions = positionsAsked(options, *video);
    if (positions.refusal == FilePositions::Refusal::interval) {
      leaveOut(FileOutcome::imagesMissing, QStringLiteral("interval"), QStringLiteral("Error en numero de frames!"));
      continue;
    }
    if (positions.refusal == FilePositions::Refusal::range) {
      leaveOut(FileOutcome::wrongRange, QStringLiteral("wrong_range"), positions.why);
      continue;
    }
    if (!positions.warning.isEmpty()) console.message(shown, positions.warning);
    // A point asked for that gives no image is an image missing.
    if (positions.pointsOutside) plan.worst = worse(plan.worst, FileOutcome::imagesMissing);
    const QString baseName = todo.baseName.value_or(options.name.value_or(commandBaseName(shown)));
    const QString destination = todo.destination.value_or(options.destination);
    // The positions are dereferenced only here, after both refusals have been ruled out. The base
    // name and folder come from the file's own entry first, then from the options; the name
    // proposed from the path is the last resort.
    PlannedFile file{path, shown, baseName, *positions.positions, 0, video, park, {}, destination, todo.line, 0, {}};
    for (std::size_t visit = 0; visit < positions.askedAs.size(); ++visit) {
      file.notes[file.positions.at(static_cast<std::int64_t>(visit))] = positions.askedAs[visit];
    }
    // Points may be moved anywhere in the stream; a range's stills stay within it.
    const RunPositions range = file.positions;
    const std::int32_t movesFrom = options.points ? video->nStart : range.first;
    // The last position is included: a stream that starts at 0 with 100 frames ends at 99.
    const std::int32_t movesTo = options.points ? video->nStart + video->nLength - 1 : range.last;
    if (options.scenes && !keepScenesOnly(file, options, video->stream.get())) {
      // A stop also makes keepScenesOnly return false; checked first, so an interrupted file is
      // not reported as one without a decoder.
      if (stopSignal() != 0) {
        plan.stopped = true;
        break;
      }
      leaveOut(FileOutcome::imagesMissing, QStringLiteral("no_decoder"),
               QStringLiteral("No se encuentra el codec de compresion!"));
      continue;
    }
    // After the scenes, so that the cells are shared out among shots when both are asked for, and
    // before empty frames are avoided, so that only the sheet's own picks are examined.
    if (options.sheet) {
      file.positions = options.scenes ? scenesForCells(file.positions, options.sheet->cells())
                                      : sheetPositions(file.positions, options.sheet->cells(), video->timeline);
    }
    if (options.avoidEmpty && !avoidEmptyFrames(file, movesFrom, movesTo, options.scenes, video->stream.get())) {
      if (stopSignal() != 0) {
        plan.stopped = true;
        break;
      }
      leaveOut(FileOutcome::imagesMissing, QStringLiteral("no_decoder"),
               QStringLiteral("No se encuentra el codec de compresion!"));
      continue;
    }
    // Made from the stream's length and not from the number of images, so a resumed run with fewer
    // positions left looks for the same names.
    const FrameNames names(destination, baseName, video->nLength);
    if (options.keyFramesOnly && !keepKeyFramesOnly(file, positions, options, video->stream.get())) {
      leaveOut(FileOutcome::wrongRange, QStringLiteral("wrong_range"),
               QStringLiteral("ningún frame clave en el rango"));
      continue;
    }
    // Last of the steps, because only now are the positions final and the file names to look for
    // known.
    if (options.resume) {
      const std::int64_t kept = leaveWholeImages(file, names, *video, options.format, options.shape);
      file.kept = kept;
      console.message(shown, kept == 1 ? QStringLiteral("se conserva 1 imagen ya escrita")
                                       : QStringLiteral("se conservan %1 imágenes ya escritas").arg(kept));
      // Everything is there already: the file is settled as complete with its kept images and does
      // not enter plan.files.
      if (file.positions.count() == 0) {
        plan.settled.push_back(
            SettledFile{shown, todo.line, FileOutcome::complete, {}, {}, kept, std::move(file.keptImages)});
        continue;
      }
    }
    // Counted after the kept images are taken out, so plan.images is what remains to be written.
    file.images = file.positions.count();
    plan.files.push_back(file);
    plan.names.push_back(PlannedNames{shown, baseName, names, file.positions});
    plan.images += file.images;
  }
  return plan;
}
