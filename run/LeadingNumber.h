#pragma once

// Numbers read from the window's texts.

#include <QString>

// The number with which `text` begins. Blanks, tabs and line feeds are skipped wherever they
// stand; then an optional sign, digits, an optional "." with digits and an optional exponent
// (E or e, optional sign, digits). Reading stops at the first character that cannot continue
// the number; a text that does not begin with a number gives 0. The point is always ".",
// whatever the user's locale. A magnitude beyond double's range gives an infinity of its sign.
double LeadingNumber(const QString& text);

// `value` rounded to the nearest whole number, a half going to the even neighbour (2.5 -> 2).
double roundHalfToEven(double value);
