// "Generar": writing every N-th frame of the chosen file as a BMP or JPEG file.

#include "app/Principal.h"

#include "app/RunInputBlocker.h"
#include "app/TextBox.h"
#include "platform/MessageBox.h"
#include "run/DecoderSetUp.h"
#include "run/FrameRun.h"
#include "run/LeadingNumber.h"
#include "run/RunMessages.h"

#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>

#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// How long a closed window waits for its run to end: the file under way is normally written by
// then.
constexpr qint64 kCloseGraceMs = 2000;

// `value` as a 32-bit whole number, or 0 when it lies outside that range.
std::int32_t toInt32OrZero(double value) {
  const bool fits =
      value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
  return fits ? static_cast<std::int32_t>(value) : 0;
}

void showMessage(const RunMessage& message) { platform::MsgBox(message.text, message.title); }

}  // namespace

// The window's side of a run: its messages, its progress caption, and Escape or a close asking
// the run to stop.
class Principal::RunFeedback : public RunListener {
 public:
  explicit RunFeedback(Principal& window) : window_(window) {}

  bool stopRequested() override {
    // Keeps the window painted and answering the desktop; its own input is held off meanwhile.
    QCoreApplication::processEvents();
    if (window_.closePending_ && window_.closeAsked_.hasExpired(kCloseGraceMs)) {
      // The run is held where nothing can stop it (a dead share, a decoder that never returns):
      // the program ends as after a kill, every image whole or absent, and nothing the held
      // threads still use is freed under them.
      std::_Exit(EXIT_SUCCESS);
    }
    return window_.stopRequested_;
  }

  void fileFinished(const FileReport& file) override {
    for (const RunMessage& message : fileMessages(file)) showMessage(message);
    // A destination that failed for good stops the run on the last position written.
    if (file.repeats) return;
    window_.lGenerando->setText(QStringLiteral("Generando ") + QString::number(file.nFrame));
    window_.lGenerando->repaint();
  }

 private:
  Principal& window_;
};

void Principal::bGenerar_Click() {
  generate();
  endGeneration();
}

void Principal::generate() {
  if (s_.sAviFile.isEmpty()) {
    platform::MsgBox(QStringLiteral("Elegir un fichero avi!"), QStringLiteral("Atencion"));
    return;
  }
  const std::optional<RunPositions> positions = positionsFor(LeadingNumber(tCada->text()), s_.nStart, s_.nLength);
  if (!positions) {
    platform::MsgBox(QStringLiteral("Error en numero de frames!"), QStringLiteral("Atencion"));
    return;
  }
  RunDecoder opened;
  const DecoderSetUp setUp = setUpDecoder(s_.hAviFile.get(), s_.hAviStream.get(), opened);
  s_.nResult = opened.result;
  // Reported once the handles are released (endGeneration).
  if (setUp == DecoderSetUp::noStreamFacts) return;
  s_.uFileInfo = opened.fileInfo;
  s_.uStreamInfo = opened.streamInfo;
  // A format was asked of the decoder (the frame rectangle fits 32-bit sizes).
  if (opened.wanted.biSize != 0) s_.uWantedFormat = opened.wanted;
  s_.hGetFrame = std::move(opened.decoder);
  if (s_.hGetFrame == nullptr) {
    platform::MsgBox(QStringLiteral("No se encuentra el codec de compresion!"), QStringLiteral("Atencion!"));
    resetAfterRun();
    return;
  }
  s_.oDib = std::make_unique<cDIB>();
  const RunSummary summary = writeEveryStep(*positions);
  // Someone closing the window is not held up by a tally of the frames it could not read.
  if (const std::optional<RunMessage> missing = endOfRunMessage(summary); missing && !closePending_) {
    showMessage(*missing);
  }
  // A run stopped early leaves the caption on the last position written.
  if (summary.end == RunSummary::End::completed) lGenerando->setText(QStringLiteral("Frames generados"));
  s_.oDib.reset();
  resetAfterRun();
}

RunSummary Principal::writeEveryStep(const RunPositions& positions) {
  RunRequest request{s_.hGetFrame.get(), positions, FrameNames(s_.sPathDest, tNombre->text(), s_.nLength),
                     opBMP->isChecked() ? FrameFormat::bmp : FrameFormat::jpeg, 0, s_.hAviStream.get(),
                     &s_.uWantedFormat};
  if (request.format == FrameFormat::jpeg)
    request.quality = toInt32OrZero(roundHalfToEven(LeadingNumber(tCalidad->text())));
  const RunInputBlocker blocker(this, [this] { stopRequested_ = true; });
  RunFeedback feedback(*this);
  running_ = true;
  stopRequested_ = false;
  const RunSummary summary = runFrames(request, feedback);
  running_ = false;
  return summary;
}

void Principal::resetAfterRun() {
  lNombreAVI->setText(QString());
  lFrames->setText(QString());
  disableGenerationControls();
  tCada->setText(QStringLiteral("1"));
}

void Principal::endGeneration() {
  releaseAviHandles(s_);
  if (s_.nResult != 0) platform::MsgBox(QStringLiteral("Error al generar BMPs!"), QStringLiteral("Atencion"));
  // A close asked for during the run happens now that the run is over.
  if (closePending_) {
    closePending_ = false;
    closeAsked_.invalidate();
    close();
  }
}
