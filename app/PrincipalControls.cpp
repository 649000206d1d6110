// Building the window: its look, its controls with their places in twips, and the focus order.

#include "app/Principal.h"

#include "app/AutoSizeLabel.h"
#include "app/DriveList.h"
#include "app/FolderList.h"
#include "app/SquareThumbStyle.h"
#include "app/TextBox.h"
#include "app/WindowLook.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <iterator>

namespace {

// A control's place in twips, relative to the client area.
struct ControlPlace {
  const char* name;
  int left;
  int top;
  int width;
  int height;
};

constexpr ControlPlace kPlaces[] = {
    {"bElegir", 120, 120, 3855, 375},     {"lNombreAVI", 120, 720, 3255, 195},
    {"lFrames", 120, 960, 3255, 195},     {"Label1", 120, 1440, 2055, 255},
    {"opBMP", 120, 1680, 735, 255},       {"opJPG", 120, 2040, 735, 255},
    {"Label5", 960, 2055, 855, 255},      {"scrCalidad", 1800, 2040, 1575, 255},
    {"tCalidad", 3480, 2010, 495, 285},   {"Label3", 120, 2520, 1050, 195},
    {"lbPathDest", 120, 2760, 2055, 2340}, {"Label4", 2280, 3435, 585, 195},
    {"tCada", 3000, 3390, 975, 285},      {"lTot", 2280, 3720, 60, 195},
    {"Label2", 2280, 3960, 750, 195},     {"tNombre", 2280, 4200, 1695, 285},
    {"bGenerar", 2280, 4800, 1695, 315},  {"cmbDriveDest", 120, 5160, 2055, 315},
    {"bSalir", 2280, 5160, 1695, 315},    {"lGenerando", 120, 5520, 2055, 195},
};

constexpr int kClientWidthTwips = 4110;
constexpr int kClientHeightTwips = 5895;

template <typename T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* commandButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = named(new QPushButton(caption, parent), name);
  button->setAutoDefault(false);
  button->setDefault(false);
  useSystemColours(button);
  return button;
}

TextBox* textBox(QWidget* parent, const char* name, const QString& text) {
  auto* box = named(new TextBox(text, parent), name);
  useSystemColours(box);
  return box;
}

QRadioButton* optionButton(QWidget* parent, const char* name, const QString& caption) {
  auto* option = named(new QRadioButton(caption, parent), name);
  // Buttons fill with the Button colour by default; an option button is green like the window.
  option->setBackgroundRole(QPalette::Window);
  option->setAutoFillBackground(true);
  return option;
}

}  // namespace

void Principal::setUpWindow() {
  setWindowTitle(QStringLiteral("Cinestrip"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/cinestrip.png")));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(windowFont());
  paintGreen(this);
  setAutoFillBackground(true);

  const QRect client = twipsToPixels(0, 0, kClientWidthTwips, kClientHeightTwips, logicalDpiX(), logicalDpiY());
  setFixedSize(client.size());
  // The client area is centred: the window manager's frame is not known before the window maps.
  if (const QScreen* display = screen()) {
    // setGeometry places the client area; move() would place the frame's corner.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, client.size(), display->availableGeometry()));
  }
}

void Principal::createControls() {
  bElegir = commandButton(this, "bElegir", QStringLiteral("Elegir AVI..."));
  lNombreAVI = named(new QLabel(this), "lNombreAVI");
  lFrames = named(new QLabel(this), "lFrames");
  Label1 = named(new QLabel(QStringLiteral("Generar como:"), this), "Label1");
  opBMP = optionButton(this, "opBMP", QStringLiteral("BMP"));
  opJPG = optionButton(this, "opJPG", QStringLiteral("JPG"));
  Label5 = named(new QLabel(QStringLiteral("Calidad:"), this), "Label5");
  scrCalidad = named(new QScrollBar(Qt::Horizontal, this), "scrCalidad");
  tCalidad = textBox(this, "tCalidad", QStringLiteral("1"));
  Label3 = named(new AutoSizeLabel(this), "Label3");
  lbPathDest = named(new FolderList(this), "lbPathDest");
  Label4 = named(new AutoSizeLabel(this), "Label4");
  tCada = textBox(this, "tCada", QStringLiteral("1"));
  lTot = named(new AutoSizeLabel(this), "lTot");
  Label2 = named(new AutoSizeLabel(this), "Label2");
  tNombre = textBox(this, "tNombre", QString());
  bGenerar = commandButton(this, "bGenerar", QStringLiteral("Generar"));
  cmbDriveDest = named(new DriveList(this), "cmbDriveDest");
  bSalir = commandButton(this, "bSalir", QStringLiteral("Salir"));
  lGenerando = named(new QLabel(this), "lGenerando");

  // Paths and numbers are shown as they stand, never read as markup.
  for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    label->setTextFormat(Qt::PlainText);
  }
  Label3->setText(QStringLiteral("Generar en:"));
  Label4->setText(QStringLiteral("Saltar:"));
  Label2->setText(QStringLiteral("Nombre:"));
  lGenerando->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  tCada->setAlignment(Qt::AlignCenter);

  opBMP->setChecked(true);
  opBMP->setEnabled(false);
  opJPG->setEnabled(false);

  scrCalidad->setRange(1, 10);
  scrCalidad->setSingleStep(1);
  scrCalidad->setPageStep(10);
  scrCalidad->setValue(1);
  // The value changes when the thumb is released; while it is dragged only sliderMoved reports.
  scrCalidad->setTracking(false);
  scrCalidad->setFocusPolicy(Qt::StrongFocus);
  // Qt's scroll bars invert the keys for scrolling views; this one sets a value, so Right raises it.
  scrCalidad->setInvertedControls(false);
  auto* thumbStyle = new SquareThumbStyle();
  thumbStyle->setParent(this);  // a later child than the scroll bar, so destroyed after it
  scrCalidad->setStyle(thumbStyle);
  scrCalidad->setEnabled(false);
  useSystemColours(scrCalidad);

  tCalidad->setEnabled(false);
  tCada->setEnabled(false);
  tNombre->setEnabled(false);
  bGenerar->setEnabled(false);
  useSystemColours(lbPathDest);
  useSystemColours(cmbDriveDest);
}

void Principal::placeControls() {
  const double dpiX = logicalDpiX();
  const double dpiY = logicalDpiY();
  for (const ControlPlace& place : kPlaces) {
    auto* control = findChild<QWidget*>(QString::fromLatin1(place.name), Qt::FindDirectChildrenOnly);
    const QRect rect = twipsToPixels(place.left, place.top, place.width, place.height, dpiX, dpiY);
    if (auto* autoSized = qobject_cast<AutoSizeLabel*>(control)) {
      autoSized->move(rect.topLeft());
      autoSized->resize(autoSized->sizeHint());
      continue;
    }
    control->setGeometry(rect);
  }
}

void Principal::setUpFocusOrder() {
  // Labels take no focus, so the chain holds only the controls that can.
  QWidget* const order[] = {lbPathDest, cmbDriveDest, tCada,   tNombre,    bGenerar, bSalir,
                                  bElegir,    opBMP,        opJPG,   scrCalidad, tCalidad};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void Principal::showStartFolder() {
  cmbDriveDest->setVolumes(platform::mountedVolumes(), QDir::currentPath());
  if (const platform::Volume* volume = cmbDriveDest->selectedVolume()) lbPathDest->setDrive(*volume);
}
