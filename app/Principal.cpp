#include "app/Principal.h"

#include "app/AutoSizeLabel.h"
#include "app/DriveList.h"
#include "app/FolderList.h"
#include "run/LeadingNumber.h"
#include "app/TextBox.h"
#include "app/TotalText.h"
#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <cmath>

static void initAppResources() { Q_INIT_RESOURCE(cinestrip); }

Principal::Principal(QWidget* parent) : QWidget(parent) {
  initAppResources();
  setUpWindow();
  createControls();
  placeControls();
  setUpFocusOrder();
  showStartFolder();
  connectHandlers();
  lbPathDest->setFocus();
  Form_Load();
}

Principal::~Principal() { Form_Unload(); }

void Principal::closeEvent(QCloseEvent* event) {
  if (running_) {
    stopRequested_ = true;
    closePending_ = true;
    if (!closeAsked_.isValid()) closeAsked_.start();
    event->ignore();
    return;
  }
  Form_Unload();
  event->accept();
}

void Principal::connectHandlers() {
  connect(bElegir, &QPushButton::clicked, this, &Principal::bElegir_Click);
  connect(bGenerar, &QPushButton::clicked, this, &Principal::bGenerar_Click);
  connect(bSalir, &QPushButton::clicked, this, &Principal::bSalir_Click);
  connect(cmbDriveDest, &QComboBox::currentIndexChanged, this, &Principal::cmbDriveDest_Change);
  connect(lbPathDest, &FolderList::pathChanged, this, &Principal::lbPathDest_Change);
  // Selecting an option, by a click, a key or setChecked, is its Click.
  connect(opBMP, &QRadioButton::toggled, this, [this](bool selected) {
    if (selected) opBMP_Click();
  });
  connect(opJPG, &QRadioButton::toggled, this, [this](bool selected) {
    if (selected) opJPG_Click();
  });
  connect(scrCalidad, &QScrollBar::valueChanged, this, &Principal::scrCalidad_Change);
  connect(scrCalidad, &QScrollBar::sliderMoved, this, &Principal::scrCalidad_Scroll);
  connect(tCada, &TextBox::lostFocus, this, &Principal::tCada_LostFocus);
  connect(tCalidad, &TextBox::lostFocus, this, &Principal::tCalidad_LostFocus);
}

void Principal::Form_Load() {
  AVIFileInit();
  loaded_ = true;
  s_.sDrive = cmbDriveDest->drive();
  s_.sPathDest = lbPathDest->path();
  s_.sAviFile.clear();
  lFrames->setText(QString());
  lTot->setText(QString());
  tNombre->setText(QString());
  lNombreAVI->setText(QString());
}

void Principal::Form_Unload() {
  if (!loaded_) return;
  loaded_ = false;
  // A selection still held is let go first, so the library ends with nothing open.
  s_.oDib.reset();
  releaseAviHandles(s_);
  AVIFileExit();
}

void Principal::bSalir_Click() { close(); }

void Principal::cmbDriveDest_Change() {
  const platform::Volume* volume = cmbDriveDest->selectedVolume();
  if (volume == nullptr || !lbPathDest->setDrive(*volume)) {
    platform::MsgBox(QStringLiteral("Unidad no disponible!"), QStringLiteral("Atencion"));
    // Runs this handler again, nested, for the drive accepted last.
    cmbDriveDest->setDrive(s_.sDrive);
    return;
  }
  s_.sDrive = volume->rootPath;
}

void Principal::lbPathDest_Change() { s_.sPathDest = lbPathDest->path(); }

void Principal::opBMP_Click() {
  tCalidad->setEnabled(false);
  scrCalidad->setEnabled(false);
}

void Principal::opJPG_Click() {
  tCalidad->setEnabled(true);
  scrCalidad->setEnabled(true);
}

void Principal::scrCalidad_Change() { tCalidad->setText(QString::number(scrCalidad->value())); }

// While the thumb is dragged the value has not changed yet; the thumb's place is what it shows.
void Principal::scrCalidad_Scroll() { tCalidad->setText(QString::number(scrCalidad->sliderPosition())); }

void Principal::tCada_LostFocus() {
  if (!(LeadingNumber(tCada->text()) > 0.0)) tCada->setText(QStringLiteral("1"));
  if (LeadingNumber(tCada->text()) > static_cast<double>(s_.nLength)) {
    // A stream without frames still keeps an interval of 1 rather than 0; any other length,
    // the -1 of a failed length query included, is the interval's bound as it stands.
    tCada->setText(s_.nLength != 0 ? QString::number(s_.nLength) : QStringLiteral("1"));
  }
  lTot->setText(totalText(s_.nLength, LeadingNumber(tCada->text())));
}

void Principal::tCalidad_LostFocus() {
  bool isNumber = false;
  double quality = QLocale::system().toDouble(tCalidad->text(), &isNumber);
  if (!isNumber || !std::isfinite(quality)) {
    // Not a number at all: the scroll bar still holds the last good quality.
    tCalidad->setText(QString::number(scrCalidad->value()));
    return;
  }
  if (quality < 1.0) {
    tCalidad->setText(QStringLiteral("1"));
    quality = 1.0;
  } else if (quality > 10.0) {
    tCalidad->setText(QStringLiteral("10"));
    quality = 10.0;
  }
  scrCalidad->setValue(static_cast<int>(roundHalfToEven(quality)));
}
