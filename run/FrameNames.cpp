/*
 * Builds file names from a prefix and a digit count fixed at construction; bitmaps take the
 * position in plain digits, the other formats pad it with zeros.
 */
#include "run/FrameNames.h"

FrameNames::FrameNames(const QString& sPathDest, const QString& baseName, std::int32_t nLength)
    : prefix_(sPathDest + (sPathDest.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + baseName),
      nDigits_(static_cast<int>(QString::number(nLength).size())) {}

QString FrameNames::bmp(std::int32_t nFrame) const {
  return prefix_ + QString::number(nFrame) + QStringLiteral(".bmp");
}

QString FrameNames::jpg(std::int32_t nFrame) const { return padded(nFrame, QStringLiteral(".jpg")); }

QString FrameNames::png(std::int32_t nFrame) const { return padded(nFrame, QStringLiteral(".png")); }

QString FrameNames::webp(std::int32_t nFrame) const { return padded(nFrame, QStringLiteral(".webp")); }

QString FrameNames::padded(std::int32_t nFrame, const QString& extension) const {
  // Padded, never shortened: a position with more digits than the length keeps them all.
  QString number = QString::number(nFrame);
  // With a length of 1500 the width is 4, so position 7 gets three zeros and ends as 0007.jpg,
  // while bmp() gives 7.bmp.
  if (number.size() < nDigits_) number.prepend(QString(nDigits_ - number.size(), QLatin1Char('0')));
  return prefix_ + number + extension;
}
