// The window and its controls as they stand when the window opens.

#include "app/Principal.h"
#include "tests/app/PrincipalTestAccess.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pixels at 96 dots per inch, scaled to the screen the window is on.
int scaled(int pixelsAt96, double dpi) { return static_cast<int>(std::lround(pixelsAt96 * dpi / 96.0)); }

// One control as the window must show it. kind goes to QObject::inherits, so a subclass of the
// named class passes as well. A null text skips the comparison, while "" demands an empty caption.
struct ControlRow {
  const char* name;
  const char* kind;
  const char* text;
  int left, top, width, height;  // pixels at 96 dpi; width and height unchecked for labels sizing themselves
  bool enabled;
  bool sizesItself;
};

// The table of controls, with places converted from twips at 15 twips a pixel.
const ControlRow kRows[] = {
    {"bElegir", "QPushButton", "Elegir AVI...", 8, 8, 257, 25, true, false},
    {"lNombreAVI", "QLabel", "", 8, 48, 217, 13, true, false},
    {"lFrames", "QLabel", "", 8, 64, 217, 13, true, false},
    {"Label1", "QLabel", "Generar como:", 8, 96, 137, 17, true, false},
    {"opBMP", "QRadioButton", "BMP", 8, 112, 49, 17, false, false},
    {"opJPG", "QRadioButton", "JPG", 8, 136, 49, 17, false, false},
    {"Label5", "QLabel", "Calidad:", 64, 137, 57, 17, true, false},
    {"scrCalidad", "QScrollBar", nullptr, 120, 136, 105, 17, false, false},
    {"tCalidad", "QLineEdit", "1", 232, 134, 33, 19, false, false},
    {"Label3", "QLabel", "Generar en:", 8, 168, 70, 13, true, true},
    {"lbPathDest", "QTreeWidget", nullptr, 8, 184, 137, 156, true, false},
    {"Label4", "QLabel", "Saltar:", 152, 229, 39, 13, true, true},
    {"tCada", "QLineEdit", "1", 200, 226, 65, 19, false, false},
    {"lTot", "QLabel", "", 152, 248, 4, 13, true, true},
    {"Label2", "QLabel", "Nombre:", 152, 264, 50, 13, true, true},
    {"tNombre", "QLineEdit", "", 152, 280, 113, 19, false, false},
    {"bGenerar", "QPushButton", "Generar", 152, 320, 113, 21, false, false},
    {"cmbDriveDest", "QComboBox", nullptr, 8, 344, 137, 21, true, false},
    {"bSalir", "QPushButton", "Salir", 152, 344, 113, 21, true, false},
    {"lGenerando", "QLabel", "", 8, 368, 137, 13, true, false},
};

// QAbstractButton covers both the push buttons and the radio buttons. Other kinds give a null
// QString, which Qt treats as equal to "", so a row of such a kind needs a null text or its text
// check would prove nothing.
QString textOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return QString();
}

class PrincipalLayoutTest : public ::testing::Test {
 protected:
  // Declared before window_, so the scene stands before the window is opened and outlives it.
  // InitialValuesAndState depends on this: the window's starting drive and folder are compared
  // with the scene's.
  VolumeScene scene_;
  std::unique_ptr<Principal> window_ = openWindow();
};

TEST_F(PrincipalLayoutTest, ControlsMatchTheTable) {
  // Each value is scaled and rounded on its own. At 120 dpi a left of 8 becomes 10 and a width of
  // 257 becomes 321.25, so 321; at 96 dpi the table's numbers stand unchanged.
  const double dpiX = window_->logicalDpiX();
  const double dpiY = window_->logicalDpiY();
  for (const ControlRow& row : kRows) {
    SCOPED_TRACE(row.name);
    auto* widget = control<QWidget>(*window_, row.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(row.kind)) << widget->metaObject()->className();
    // x() and y() count from the parent's corner, so the table's window coordinates hold only for
    // direct children.
    EXPECT_EQ(widget->parentWidget(), window_.get());
    if (row.text != nullptr) {
      EXPECT_EQ(textOf(widget), QString::fromUtf8(row.text));
    }
    EXPECT_EQ(widget->x(), scaled(row.left, dpiX));
    EXPECT_EQ(widget->y(), scaled(row.top, dpiY));
    // The size of such a label follows from its font and text, so the table's width and height are
    // not compared.
    if (row.sizesItself) {
      EXPECT_EQ(widget->size(), widget->sizeHint());
    } else {
      EXPECT_EQ(widget->width(), scaled(row.width, dpiX));
      EXPECT_EQ(widget->height(), scaled(row.height, dpiY));
    }
    EXPECT_EQ(widget->isEnabled(), row.enabled);
    EXPECT_TRUE(widget->isVisible());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_FALSE(button->text().contains('&'));
    }
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
      EXPECT_FALSE(push->isDefault());
      EXPECT_FALSE(push->autoDefault());
    }
  }
}

TEST_F(PrincipalLayoutTest, WindowIsFixedGreenCentredAndTitled) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Cinestrip"));
  // size() leaves out the window frame, so this is the client area. At 120 dpi 274 becomes 342.5,
  // which lround takes up to 343, while 393 becomes 491.25 and so 491.
  const QSize client(scaled(274, window_->logicalDpiX()), scaled(393, window_->logicalDpiY()));
  EXPECT_EQ(window_->size(), client);
  EXPECT_EQ(window_->minimumSize(), client);
  EXPECT_EQ(window_->maximumSize(), client);

  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window_->windowIcon().isNull());
  // An icon made from a file name is not null even when the file cannot be read, so a pixmap is
  // asked for as well.
  EXPECT_FALSE(window_->windowIcon().pixmap(32, 32).isNull());

  const QPoint screenCentre = window_->screen()->availableGeometry().center();
  const QPoint clientCentre = window_->geometry().center();
  // Centres are whole pixels, so an odd difference in size cannot be split evenly. The limit of 1
  // allows one pixel off along one axis, not along both.
  EXPECT_LE((screenCentre - clientCentre).manhattanLength(), 1);

  EXPECT_EQ(window_->palette().color(QPalette::Window), QColor(0, 192, 0));
  EXPECT_EQ(window_->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  const QImage picture = window_->grab().toImage();
  // This corner is bare background: at 96 dpi the controls end at 265 of 274 pixels across (8 +
  // 257) and at 381 of 393 down (368 + 13).
  EXPECT_EQ(picture.pixelColor(picture.width() - 2, picture.height() - 2), QColor(0, 192, 0));
  // The option buttons' free space right of their caption is green as well.
  for (const char* name : {"opBMP", "opJPG"}) {
    SCOPED_TRACE(name);
    const QRect option = control<QWidget>(*window_, name)->geometry();
    EXPECT_EQ(picture.pixelColor(option.right() - 1, option.center().y()), QColor(0, 192, 0));
  }
  // Some of a label's caption is drawn in white.
  const QRect label = control<QWidget>(*window_, "Label1")->geometry();
  // Smoothed glyph edges blend white with green, so a single pixel of pure white is enough and
  // ends the search.
  bool whiteFound = false;
  for (int x = label.left(); x <= label.right() && !whiteFound; ++x) {
    for (int y = label.top(); y <= label.bottom() && !whiteFound; ++y) {
      whiteFound = picture.pixelColor(x, y) == QColor(255, 255, 255);
    }
  }
  EXPECT_TRUE(whiteFound);
}

TEST_F(PrincipalLayoutTest, FontIsVerdanaOrTheSansStandingInForIt) {
  // QFontInfo tells which font is really in use, whereas window_->font() only repeats the request;
  // a missing Verdana would go unnoticed there.
  const QFontInfo font(window_->font());
  EXPECT_TRUE(font.family() == QStringLiteral("Verdana") || font.family() == QStringLiteral("DejaVu Sans"))
      << font.family().toStdString();
  // 8.25 points are 11 pixels at 96 dpi (8.25 * 96 / 72).
  EXPECT_NEAR(font.pointSizeF(), 8.25, 0.01);
  EXPECT_EQ(font.weight(), QFont::Normal);
  // Direct children only: the combo box and the folder tree have inner widgets of their own, which
  // are left out.
  for (QWidget* child : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    SCOPED_TRACE(child->objectName().toStdString());
    EXPECT_EQ(child->font(), window_->font());
  }
}

TEST_F(PrincipalLayoutTest, LabelsAreWhiteOnGreenAndOptionsGreenWhileOthersKeepSystemColours) {
  const QPalette system = QApplication::palette();
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    SCOPED_TRACE(label->objectName().toStdString());
    // Without a fill of its own the label lets the window's green show through behind the white
    // text.
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 255));
  }
  for (const char* name : {"opBMP", "opJPG"}) {
    SCOPED_TRACE(name);
    auto* option = control<QRadioButton>(*window_, name);
    EXPECT_TRUE(option->autoFillBackground());
    EXPECT_EQ(option->backgroundRole(), QPalette::Window);
    // Without a group, this reads the one for the widget's present state. No file is open, so both
    // options are disabled and this is the disabled colour, while the next line names the active
    // group outright.
    EXPECT_EQ(option->palette().color(QPalette::Window), QColor(0, 192, 0));
    EXPECT_EQ(option->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 255));
  }
  for (const char* name : {"bElegir", "bGenerar", "bSalir", "tCada", "tCalidad", "tNombre", "scrCalidad",
                           "lbPathDest", "cmbDriveDest"}) {
    SCOPED_TRACE(name);
    const QPalette palette = control<QWidget>(*window_, name)->palette();
    // Qt children inherit the palette of their window, so the green and white would reach these
    // controls unless they are kept out. Disabled is compared too because controls such as tCada
    // start out disabled.
    for (const auto group : {QPalette::Active, QPalette::Disabled}) {
      EXPECT_EQ(palette.color(group, QPalette::Window), system.color(group, QPalette::Window));
      EXPECT_EQ(palette.color(group, QPalette::WindowText), system.color(group, QPalette::WindowText));
    }
  }
}

TEST_F(PrincipalLayoutTest, AlignmentsAndSelfSizingLabels) {
  EXPECT_TRUE(control<QLabel>(*window_, "lGenerando")->alignment().testFlag(Qt::AlignRight));
  EXPECT_TRUE(control<QLabel>(*window_, "Label1")->alignment().testFlag(Qt::AlignLeft));
  EXPECT_TRUE(control<QLineEdit>(*window_, "tCada")->alignment().testFlag(Qt::AlignHCenter));

  // lTot grows with its text and shrinks back; a fixed-size label keeps its size.
  auto* lTot = control<QLabel>(*window_, "lTot");
  const int emptyWidth = lTot->width();
  pretendFileOpened(*window_, 100);
  auto* tCada = control<QLineEdit>(*window_, "tCada");
  QTest::mouseClick(tCada, Qt::LeftButton);
  QTest::keyClick(tCada, Qt::Key_Tab);
  // Leaving tCada is what fills lTot. The interval is still its initial 1, so 100 frames give 100
  // / 1 + 1 = 101.
  EXPECT_EQ(lTot->text(), QStringLiteral("Total: 101"));
  EXPECT_GT(lTot->width(), emptyWidth);
  EXPECT_EQ(lTot->size(), lTot->sizeHint());

  // The same through a plain QLabel*, whose setText is QLabel's own: every self-sizing label
  // follows its text at once, growing and shrinking, its corner in place.
  for (const char* name : {"lTot", "Label2", "Label3", "Label4"}) {
    SCOPED_TRACE(name);
    QLabel* label = control<QLabel>(*window_, name);
    const QPoint corner = label->pos();
    label->setText(QStringLiteral("Un texto bastante más largo que el de antes"));
    EXPECT_EQ(label->size(), label->sizeHint());
    // A size and a hint that were both out of date would still agree, so the width is also held
    // against the font's own measure of the text.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    const int longWidth = label->width();
    label->setText(QStringLiteral("x"));
    EXPECT_EQ(label->size(), label->sizeHint());
    EXPECT_LT(label->width(), longWidth);
    EXPECT_EQ(label->pos(), corner);
  }
}

TEST_F(PrincipalLayoutTest, LabelsShowTheirTextAsTyped) {
  // A file name may hold anything, markup included; it must be shown as it stands.
  const QString text = QStringLiteral("/v/<b>clip</b> &amp; <i>x</i>.avi");
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    SCOPED_TRACE(label->objectName().toStdString());
    label->setText(text);
    // Taken as markup, the tags would vanish and the entity would shrink to one character, leaving
    // a hint narrower than the raw text.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(text));
  }
}

TEST_F(PrincipalLayoutTest, InitialValuesAndState) {
  EXPECT_TRUE(control<QRadioButton>(*window_, "opBMP")->isChecked());
  EXPECT_FALSE(control<QRadioButton>(*window_, "opJPG")->isChecked());
  auto* scroll = control<QScrollBar>(*window_, "scrCalidad");
  EXPECT_EQ(scroll->orientation(), Qt::Horizontal);
  EXPECT_EQ(scroll->minimum(), 1);
  EXPECT_EQ(scroll->maximum(), 10);
  EXPECT_EQ(scroll->singleStep(), 1);
  // The range 1 to 10 spans only 9, so one page step reaches either end from anywhere.
  EXPECT_EQ(scroll->pageStep(), 10);
  EXPECT_EQ(scroll->value(), 1);

  const WindowState& s = PrincipalTestAccess::state(*window_);
  EXPECT_TRUE(s.sAviFile.isEmpty());
  EXPECT_EQ(s.sDrive, scene_.rootA());
  EXPECT_EQ(s.sPathDest, scene_.workA());
  EXPECT_EQ(s.nResult, 0);
  EXPECT_EQ(s.hAviFile, nullptr);
  EXPECT_EQ(s.hAviStream, nullptr);
  EXPECT_EQ(s.hGetFrame, nullptr);
  EXPECT_EQ(s.pDib, nullptr);
  EXPECT_EQ(s.nLength, 0);
  EXPECT_EQ(s.nStart, 0);
  EXPECT_EQ(s.oDib, nullptr);
  EXPECT_EQ(s.uWantedFormat.biSize, 0);
  EXPECT_EQ(s.uStreamInfo.rcFrame.right, 0);
}

TEST_F(PrincipalLayoutTest, FolderListHasTheFocusAndTabFollowsTheOrder) {
  EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(*window_, "lbPathDest"));

  // With only the controls of a window without a file, Tab visits the enabled ones in order.
  const char* const closedOrder[] = {"cmbDriveDest", "bSalir", "bElegir", "lbPathDest"};
  // The fourth Tab is back at the start, which closes the ring. tCada, tNombre and bGenerar lie
  // between cmbDriveDest and bSalir in the full order but are disabled here, so Tab passes over
  // them.
  for (const char* name : closedOrder) {
    SCOPED_TRACE(name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
  }

  // With everything enabled, the option group is one stop, at the selected option.
  pretendFileOpened(*window_, 100);
  // Selecting JPG also enables scrCalidad and tCalidad, which would be missing from the ring with
  // BMP. The click takes the focus along, so the next line puts it back at the starting point.
  QTest::mouseClick(control<QRadioButton>(*window_, "opJPG"), Qt::LeftButton);
  control<QWidget>(*window_, "lbPathDest")->setFocus(Qt::TabFocusReason);
  const char* const fullOrder[] = {"cmbDriveDest", "tCada",      "tNombre",  "bGenerar",  "bSalir",
                                   "bElegir",      "opJPG",      "scrCalidad", "tCalidad", "lbPathDest"};
  for (const char* name : fullOrder) {
    SCOPED_TRACE(name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
  }
}

}  // namespace
