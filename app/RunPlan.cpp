/*
 * Computes the bitmap header to ask for from a frame rectangle, and the names of the images
 * written. It touches no file and no decoder. Both kinds of name share one prefix, fixed at
 * construction.
 */
#include "app/RunPlan.h"

#include <limits>

std::optional<BITMAPINFOHEADER> wantedFormatFor(const RECT& rcFrame) {
  // Widened before subtracting, because right - left can leave the 32-bit range.
  const std::int64_t width = std::int64_t{rcFrame.right} - rcFrame.left;
  const std::int64_t height = std::int64_t{rcFrame.bottom} - rcFrame.top;
  // Adding 3 and clearing the two low bits rounds up to a multiple of 4: a width of 5 gives 15
  // bytes, stored as 16.
  const std::int64_t rowSize = (width * 3 + 3) & ~std::int64_t{3};
  const std::int64_t sizeImage = rowSize * height;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  if (width > kMax || width < kMin || height > kMax || height < kMin || rowSize > kMax || rowSize < kMin ||
      sizeImage > kMax || sizeImage < kMin) {
    return std::nullopt;
  }
  BITMAPINFOHEADER format{};
  format.biSize = sizeof(BITMAPINFOHEADER);
  format.biWidth = static_cast<std::int32_t>(width);
  format.biHeight = static_cast<std::int32_t>(height);
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = static_cast<std::int32_t>(sizeImage);
  return format;
}

FrameNames::FrameNames(const QString& sPathDest, const QString& baseName, std::int32_t nLength)
    : prefix_(sPathDest + (sPathDest.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + baseName),
      nDigits_(static_cast<int>(QString::number(nLength).size())) {}

QString FrameNames::bmp(std::int32_t nFrame) const {
  return prefix_ + QString::number(nFrame) + QStringLiteral(".bmp");
}

QString FrameNames::jpg(std::int32_t nFrame) const {
  // Padded, never shortened: a position with more digits than the length keeps them all.
  QString number = QString::number(nFrame);
  // With a length of 250, nDigits_ is 3 and position 7 becomes "007".
  if (number.size() < nDigits_) number.prepend(QString(nDigits_ - number.size(), QLatin1Char('0')));
  return prefix_ + number + QStringLiteral(".jpg");
}
