/*
 * Converts twips to pixels, picks the font, and paints widgets green or back to the system's
 * colours. The two colour functions change the same two palette roles, so one undoes the other.
 */
#include "app/WindowLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace {

// Rounds to the nearest pixel: at 96 dpi, 100 twips are 6.67 pixels and become 7.
int twipsAt(int twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

}  // namespace

QRect twipsToPixels(int left, int top, int width, int height, double dpiX, double dpiY) {
  return QRect(twipsAt(left, dpiX), twipsAt(top, dpiY), twipsAt(width, dpiX), twipsAt(height, dpiY));
}

QFont windowFont() {
  const QStringList families = QFontDatabase::families();
  QString family = QStringLiteral("Verdana");
  if (!families.contains(family)) family = QStringLiteral("DejaVu Sans");
  QFont font(family);
  // Reached with "DejaVu Sans" when neither face is installed; the size and weight below apply to
  // the default font too.
  if (!families.contains(family)) font = QFont();  // let fontconfig pick the machine's sans face
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  font.setWeight(QFont::Normal);
  return font;
}

void paintGreen(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, kWindowGreen);
  // Without a group, setColor sets all groups, so the disabled colour has to be set after this.
  palette.setColor(QPalette::WindowText, kWindowText);
  // A paler text still tells a disabled option button from an enabled one.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledWindowText);
  widget->setPalette(palette);
}

void useSystemColours(QWidget* widget) {
  // The application's palette for this kind of widget, not the one inherited from the green
  // parent.
  const QPalette system = QApplication::palette(widget);
  QPalette palette = widget->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const auto role : {QPalette::Window, QPalette::WindowText}) {
      // Setting the brushes explicitly keeps the parent's green from being inherited again.
      palette.setBrush(group, role, system.brush(group, role));
    }
  }
  widget->setPalette(palette);
}
