#pragma once

// The window's look: places given in twips, its font and its colours.

#include <QColor>
#include <QFont>
#include <QRect>

class QWidget;

// The window's background, RGB (0, 192, 0).
inline const QColor kWindowGreen{0, 192, 0};
// The window's text colour.
inline const QColor kWindowText{255, 255, 255};
// Text colour of a disabled control drawn on the green.
inline const QColor kDisabledWindowText{176, 224, 176};

// Converts a place in twips (1/1440 inch) to pixels at the given logical dots per inch,
// x and width by `dpiX`, y and height by `dpiY`; at 96 dpi that is 15 twips a pixel.
QRect twipsToPixels(int left, int top, int width, int height, double dpiX, double dpiY);

// "Verdana" 8.25 points, regular, where installed; otherwise the closest sans face
// (DejaVu Sans on Debian), same size.
QFont windowFont();

// Green background and white text for the window and what shows through onto it.
void paintGreen(QWidget* widget);

// Gives `widget` the system's colours again instead of the green inherited from the window.
void useSystemColours(QWidget* widget);
