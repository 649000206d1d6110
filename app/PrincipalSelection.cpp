// "Elegir AVI...": choosing the AVI file and opening its first video stream.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <initializer_list>
#include <string>

#include "app/AutoSizeLabel.h"
#include "run/DefaultBaseName.h"
#include "run/LeadingNumber.h"
#include "app/Principal.h"
#include "app/TextBox.h"
#include "app/TotalText.h"
#include "dialogs/cFileDlg.h"
#include "platform/CommonDialogs.h"
#include "platform/MessageBox.h"

void Principal::bElegir_Click() {
  if (!chooseAviFile()) return;
  // An earlier selection still held would otherwise stay open, out of reach, until the end.
  releaseAviHandles(s_);
  const HRESULT nOpenResult = openFirstVideoStream();
  if (nOpenResult == 0 && readStartAndLength()) {
    showSelection();
    return;
  }
  releaseAviHandles(s_);
  // The start or length query failed: the earlier look stays, without a word.
  if (nOpenResult == 0) return;
  platform::MsgBox(QStringLiteral("Error al trabajar con el fichero:") + platform::kMessageLineBreak + s_.sAviFile,
                   QStringLiteral("Atencion"));
  disableGenerationControls();
}

bool Principal::chooseAviFile() {
  cFileDlg dialog;
  dialog.OwnerHwnd(platform::windowHandle(this));
  dialog.Filter("Ficheros AVI|*.avi");
  dialog.DlgTitle("Abrir fichero AVI");
  std::string filename = QFile::encodeName(s_.sAviFile).toStdString();
  const bool chosen = dialog.VBGetOpenFileNamePreview(filename);
  // A cancel leaves the dialog's one-NUL cancel value here, which is not an empty name.
  s_.sAviFile = QFile::decodeName(QByteArray::fromStdString(filename));
  return chosen;
}

HRESULT Principal::openFirstVideoStream() {
  const QByteArray path = QFile::encodeName(s_.sAviFile);
  PAVIFILE file = nullptr;
  const HRESULT result = AVIFileOpen(&file, path.constData(), OF_SHARE_DENY_WRITE, nullptr);
  s_.hAviFile.reset(file);
  if (result != 0) return result;
  PAVISTREAM stream = nullptr;
  const HRESULT streamResult = AVIFileGetStream(s_.hAviFile.get(), &stream, streamtypeVIDEO, 0);
  s_.hAviStream.reset(stream);
  return streamResult;
}

bool Principal::readStartAndLength() {
  s_.nStart = AVIStreamStart(s_.hAviStream.get());
  if (s_.nStart == -1) return false;
  s_.nLength = AVIStreamLength(s_.hAviStream.get());
  return s_.nLength != -1;
}

void Principal::showSelection() {
  lFrames->setText(QStringLiteral("Frames: ") + QString::number(s_.nLength));
  lTot->setText(totalText(s_.nLength, LeadingNumber(tCada->text())));
  lNombreAVI->setText(s_.sAviFile);
  tNombre->setText(defaultBaseName(s_.sAviFile));
  for (QWidget* control : std::initializer_list<QWidget*>{tCada, tNombre, bGenerar, opBMP, opJPG}) {
    control->setEnabled(true);
  }
  // Selecting an option that is already selected raises no Click; the quality controls are
  // disabled after every selection all the same.
  if (opBMP->isChecked()) {
    opBMP_Click();
  } else {
    opBMP->setChecked(true);
  }
}

void Principal::disableGenerationControls() {
  for (QWidget* control :
       std::initializer_list<QWidget*>{tNombre, tCada, bGenerar, tCalidad, scrCalidad, opBMP, opJPG}) {
    control->setEnabled(false);
  }
}
