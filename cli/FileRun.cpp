#include "cli/FileRun.h"

#include "cli/OpenedVideo.h"
#include "cli/StopSignals.h"
#include "run/DecoderSetUp.h"
#include "run/FrameRun.h"
#include "run/LaneSlots.h"
#include "run/RunMessages.h"

#include <limits>

namespace {

// The command's side of a run: messages and progress on standard error, and a stop from a
// signal or from another file's failed destination.
class FileFeedback : public RunListener {
 public:
  FileFeedback(const PlannedFile& file, Console& console, const RunSettings& settings, CommandStop& stop)
      : file_(file), shown_(file.shown), console_(console), list_(settings.list), record_(settings.record),
        stop_(stop) {}

  bool stopRequested() override { return stop_.requested(); }

  void fileFinished(const FileReport& file) override {
    // Runs meeting one failed destination stop together under one message: the first run's.
    const bool shown = !file.repeats || stop_.destinationFailed();
    if (shown) {
      for (const RunMessage& message : fileMessages(file)) console_.message(shown_, message.text);
    }
    const bool saved = file.result == FileResult::written;
    if (saved) console_.imageWritten(shown_, file.nFrame);
    // A file that failed left nothing behind: its position is listed as one without a picture.
    listPosition(file.nFrame, saved ? file.name : QString());
  }

  void pictureMissing(std::int32_t nFrame) override { listPosition(nFrame, QString()); }

  // The last position the run got to, if any.
  std::optional<std::int32_t> lastVisited() const { return lastVisited_; }

 private:
  void listPosition(std::int32_t nFrame, const QString& image) {
    lastVisited_ = nFrame;
    if (list_ != nullptr) list_->add(shown_, nFrame, streamTimeText(nFrame, file_.timeline()), image, noteFor(nFrame));
    if (record_ != nullptr) {
      record_->still(shown_, nFrame, streamTimeText(nFrame, file_.timeline()), image,
                     image.isEmpty() ? StillStatus::missing : StillStatus::written);
    }
  }

  // What the list says beside `nFrame`: the points asked for it, the position a key frame stands for.
  QString noteFor(std::int32_t nFrame) const { return noteOf(file_, nFrame); }

  const PlannedFile& file_;
  const QString& shown_;
  Console& console_;
  FrameList* list_;
  RunRecord* record_;
  CommandStop& stop_;
  std::optional<std::int32_t> lastVisited_;
};

bool everyImageWritten(const RunSummary& summary, std::int64_t planned) {
  return summary.end == RunSummary::End::completed && summary.written == planned && summary.withoutPicture == 0 &&
         summary.failedFiles == 0;
}

// Where a stopped run stopped, so that the user knows what is left.
QString stoppedMessage(std::optional<std::int32_t> lastVisited, std::int64_t written, const PlannedFile& file) {
  if (!lastVisited) {
    return QStringLiteral("detenido antes de la primera imagen (posición %1)").arg(file.positions.at(0));
  }
  return QStringLiteral("detenido tras la posición %1: %2 de %3 imágenes escritas (--continuar termina el trabajo)")
      .arg(*lastVisited)
      .arg(written)
      .arg(file.images);
}

}  // namespace

bool CommandStop::requested() const { return stopSignal() != 0 || destinationFailed_; }

FileOutcome runFile(const PlannedFile& file, const RunSettings& settings, Console& console, CommandStop& stop) {
  // Whatever this run does not write, the progress line stops counting on.
  std::int64_t written = 0;
  const auto leftOut = [&] { console.imagesNotComing(file.images - written); };
  // The decoder is opened only once the run has its lanes: files waiting for them decode nothing.
  const LaneShare lanes(LaneSlots::process(), std::numeric_limits<int>::max());
  if (stop.requested()) {
    leftOut();
    return FileOutcome::imagesMissing;
  }
  const OpenedVideo* video = file.video.get();
  RunDecoder opened;
  const DecoderSetUp setUp = setUpDecoder(video->file.get(), video->stream.get(), settings.shape, opened);
  if (setUp != DecoderSetUp::opened) {
    console.message(file.shown, setUp == DecoderSetUp::noStreamFacts
                                    ? QStringLiteral("Error al generar BMPs!")
                                    : QStringLiteral("No se encuentra el codec de compresion!"));
    leftOut();
    return FileOutcome::imagesMissing;
  }
  const RunRequest request{opened.decoder.get(),
                           file.positions,
                           FrameNames(file.destination, file.baseName, video->nLength),
                           settings.format,
                           settings.quality,
                           video->stream.get(),
                           &opened.wanted,
                           lanes.count()};
  FileFeedback feedback(file, console, settings, stop);
  const RunSummary summary = runFrames(request, feedback);
  written = summary.written;
  leftOut();
  // A run stopped on purpose ends without a tally of what it did not reach, but says where; runs
  // that another file's failed destination stopped leave the word to that file's message.
  if (summary.end == RunSummary::End::stopped) {
    if (stopSignal() != 0) console.message(file.shown, stoppedMessage(feedback.lastVisited(), summary.written, file));
  } else {
    if (const std::optional<RunMessage> missing = endOfRunMessage(summary)) console.message(file.shown, missing->text);
  }
  return everyImageWritten(summary, file.images) ? FileOutcome::complete : FileOutcome::imagesMissing;
}
