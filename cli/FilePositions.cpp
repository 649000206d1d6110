#include "cli/FilePositions.h"

#include <QStringList>

#include <algorithm>

namespace {

bool needsRate(const PositionRequest& request) {
  return request.every || (request.from && request.from->isTime) || (request.to && request.to->isTime);
}

QString pointText(const StreamPoint& point) {
  if (!point.isTime) return QString::number(point.value);
  return streamTimeText(point.value, StreamRate{1'000'000, 1});
}

// "; tiene 150 frames (posiciones 5 a 154, 00:00:06.000)".
QString lengthText(std::int32_t nStart, std::int32_t nLength, StreamRate rate) {
  QString text = QStringLiteral("; tiene %1 frames (posiciones %2 a %3").arg(nLength).arg(nStart).arg(
      std::int64_t{nStart} + nLength - 1);
  if (rate.known()) text += QStringLiteral(", ") + streamTimeText(std::int64_t{nLength}, rate);
  return text + QLatin1Char(')');
}

QString rangeText(const PositionRequest& request) {
  QStringList parts;
  if (request.from) parts << QStringLiteral("--desde ") + pointText(*request.from);
  if (request.to) parts << QStringLiteral("--hasta ") + pointText(*request.to);
  return parts.join(QLatin1Char(' '));
}

FilePositions refusedRange(const QString& what, const PositionRequest& request, std::int32_t nStart,
                           std::int32_t nLength, StreamRate rate) {
  FilePositions refused;
  refused.refusal = FilePositions::Refusal::range;
  refused.why = what + QStringLiteral(": ") + rangeText(request) + lengthText(nStart, nLength, rate);
  return refused;
}

}  // namespace

FilePositions positionsForFile(const PositionRequest& request, std::int32_t nStart, std::int32_t nLength,
                               StreamRate rate) {
  if (needsRate(request) && !rate.known()) {
    return refusedRange(QStringLiteral("el fichero no indica su velocidad, use posiciones"), request, nStart,
                        nLength, rate);
  }
  double v = request.every ? static_cast<double>(framesIn(*request.every, rate)) : request.interval;
  if (v > static_cast<double>(nLength)) v = nLength;
  FilePositions result;
  result.positions = positionsFor(v, nStart, nLength);
  if (!result.positions) {
    result.refusal = FilePositions::Refusal::interval;
    return result;
  }
  RunPositions& at = *result.positions;
  if (request.from && request.to && comesAfter(*request.from, *request.to, rate)) {
    return refusedRange(QStringLiteral("rango al reves"), request, nStart, nLength, rate);
  }
  const std::int64_t first = request.from ? firstPositionFrom(*request.from, rate) : std::int64_t{at.first};
  const std::int64_t last = request.to ? lastPositionUpTo(*request.to, rate) : std::int64_t{at.last};
  if (first > at.last || last < at.first) {
    return refusedRange(QStringLiteral("rango fuera del fichero"), request, nStart, nLength, rate);
  }
  // In order, but both ends between the same two frames.
  if (first > last) return refusedRange(QStringLiteral("ningun frame en el rango"), request, nStart, nLength, rate);
  at.first = static_cast<std::int32_t>(std::max<std::int64_t>(first, at.first));
  at.last = static_cast<std::int32_t>(std::min<std::int64_t>(last, at.last));
  return result;
}

std::int64_t positionCount(const RunPositions& positions) { return positions.count(); }
