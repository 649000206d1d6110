#pragma once

// The "Total: " caption: how many images a run at a given interval would write.

#include <QString>

#include <cstdint>

// "Total: " followed by floor(nLength / v) + 1 as plain digits. An interval that is not a
// positive number, or so small that the count overflows a double, counts no images
// ("Total: 0"), so no "nan" or "inf" ever reaches the window.
QString totalText(std::int32_t nLength, double v);

// `value`, a whole number, written as plain decimal digits with a minus sign when negative.
QString wholeNumberText(double value);
