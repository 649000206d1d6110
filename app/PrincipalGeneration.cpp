// "Generar": writing every N-th frame of the chosen file as a BMP or JPEG file.

#include "app/Principal.h"

#include "app/AutoSizeLabel.h"
#include "app/FrameWriter.h"
#include "app/LeadingNumber.h"
#include "app/RunInputBlocker.h"
#include "app/RunPlan.h"
#include "app/TextBox.h"
#include "image/JPEG.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

// `value` as a 32-bit whole number, or 0 when it lies outside that range.
std::int32_t toInt32OrZero(double value) {
  const bool fits = value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
  return fits ? static_cast<std::int32_t>(value) : 0;
}

std::string nativeName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

}  // namespace

void Principal::bGenerar_Click() {
  generate();
  endGeneration();
}

void Principal::generate() {
  if (s_.sAviFile.isEmpty()) {
    platform::MsgBox(QStringLiteral("Elegir un fichero avi!"), QStringLiteral("Atencion"));
    return;
  }
  const double v = LeadingNumber(tCada->text());
  const double nStep = roundHalfToEven(v);
  if (!(v > 0.0 && nStep >= 1.0 && v <= static_cast<double>(s_.nLength))) {
    platform::MsgBox(QStringLiteral("Error en numero de frames!"), QStringLiteral("Atencion"));
    return;
  }
  s_.nResult = AVIFileInfo(s_.hAviFile, &s_.uFileInfo, sizeof s_.uFileInfo);
  if (s_.nResult != 0) return;
  s_.nResult = AVIStreamInfo(s_.hAviStream, &s_.uStreamInfo, sizeof s_.uStreamInfo);
  if (s_.nResult != 0) return;
  // A frame rectangle too large for 32-bit sizes has no decoder that could deliver it.
  if (const std::optional<BITMAPINFOHEADER> wanted = wantedFormatFor(s_.uStreamInfo.rcFrame)) {
    s_.uWantedFormat = *wanted;
    s_.hGetFrame = AVIStreamGetFrameOpen(s_.hAviStream, &s_.uWantedFormat);
  }
  if (s_.hGetFrame == nullptr) {
    platform::MsgBox(QStringLiteral("No se encuentra el codec de compresion!"), QStringLiteral("Atencion!"));
    resetAfterRun();
    return;
  }
  s_.oDib = std::make_unique<cDIB>();
  const FrameNames names(s_.sPathDest, tNombre->text(), s_.nLength);
  // In 64 bits, so that neither the last position nor the step past it can wrap around.
  const std::int64_t nLast =
      std::min<std::int64_t>(std::int64_t{s_.nStart} + s_.nLength - 1, std::numeric_limits<std::int32_t>::max());
  writeEveryStep(names, nLast, static_cast<std::int64_t>(nStep));
  lGenerando->setText(QStringLiteral("Frames generados"));
  s_.oDib.reset();
  resetAfterRun();
}

void Principal::writeEveryStep(const FrameNames& names, std::int64_t nLast, std::int64_t nStep) {
  const RunInputBlocker blocker(this);
  FrameWriter writer;
  std::optional<PendingFile> pending;
  running_ = true;
  for (std::int64_t nFrame = s_.nStart; nFrame <= nLast; nFrame += nStep) {
    s_.pDib = AVIStreamGetFrame(s_.hGetFrame, static_cast<std::int32_t>(nFrame));
    // The last file was written while this frame decoded; how it went is shown, and the
    // bitmap is free again, before anything of this frame is taken or written.
    if (pending) showWritten(writer, *pending);
    pending.reset();
    if (s_.oDib->CreateFromPackedDIBPointer(s_.pDib)) {
      pending = startWriting(writer, static_cast<std::int32_t>(nFrame), names);
    }
  }
  if (pending) showWritten(writer, *pending);
  running_ = false;
}

PendingFile Principal::startWriting(FrameWriter& writer, std::int32_t nFrame, const FrameNames& names) {
  PendingFile file{nFrame, QString(), !opBMP->isChecked()};
  FrameWriter::Job job;
  job.jpeg = file.jpeg;
  if (file.jpeg) {
    job.quality = toInt32OrZero(roundHalfToEven(LeadingNumber(tCalidad->text())));
    file.name = names.jpg(nFrame);
  } else {
    file.name = names.bmp(nFrame);
  }
  job.fileName = nativeName(file.name);
  writer.start(*s_.oDib, std::move(job));
  return file;
}

void Principal::showWritten(FrameWriter& writer, const PendingFile& file) {
  const JpegSaveResult result = writer.finish();
  if (file.jpeg) showJpegSaveMessage(result);
  // A file that is missing is named, for BMP as for JPEG, rather than passed over in silence.
  if (result != JpegSaveResult::Saved) {
    platform::MsgBox(QStringLiteral("Error al salvar ") + file.name, QStringLiteral("Atencion!"));
  }
  lGenerando->setText(QStringLiteral("Generando ") + QString::number(file.nFrame));
  lGenerando->repaint();
  // Keeps the window painted and answering the desktop; its own input is held off meanwhile.
  QCoreApplication::processEvents();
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
    close();
  }
}
