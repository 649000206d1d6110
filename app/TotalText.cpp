/*
 * Builds the caption from a floating-point count, written without an exponent.
 */
#include "app/TotalText.h"

#include <cmath>

QString totalText(std::int32_t nLength, double v) {
  const QString caption = QStringLiteral("Total: ");
  // A length of 100 at interval 30 gives 3 + 1 = 4.
  const double count = std::floor(static_cast<double>(nLength) / v) + 1.0;
  // The negated test also catches a NaN interval.
  if (!(v > 0.0) || !std::isfinite(count)) return caption + QLatin1Char('0');
  return caption + wholeNumberText(count);
}

QString wholeNumberText(double value) {
  if (value == 0.0) return QStringLiteral("0");  // also turns -0 into "0"
  return QString::number(value, 'f', 0);
}
