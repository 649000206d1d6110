/*
 * Turns what the command line asks for into the frame positions to visit in one stream.
 * positionsForFile handles an interval or a time step within an optional range, and
 * positionsOfPoints handles a list of single points; keyFramesOf and withoutDone then derive a new
 * set from an existing one. A request that does not fit the stream comes back as a refusal with no
 * positions, so callers must check for that before using them. Sums are done in 64 bits and
 * narrowed to 32 only once the position is known to lie within the stream's bounds.
 */
#include "cli/FilePositions.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// Times can only be turned into frames on a stream with a known timeline; plain positions work
// without one.
bool needsRate(const PositionRequest& request) {
  return request.every || (request.from && request.from->isTime) || (request.to && request.to->isTime);
}

QString pointText(const StreamPoint& point) {
  // A time is held in microseconds. The rates below serve as units: 1,500,000 is written as 1500
  // counts at 1000 a second, while 1,500,250 is not a whole number of milliseconds and needs the
  // finer rate.
  if (!point.isTime) return QString::number(point.value);
  // As given: to the millisecond, or to the microsecond when it was given so.
  if (point.value % 1000 == 0) return streamTimeText(point.value / 1000, StreamRate{1000, 1});
  return streamTimeText(point.value, StreamRate{1'000'000, 1});
}

// "; tiene 150 frames (posiciones 5 a 154, 00:00:06.000)".
QString lengthText(std::int32_t nStart, std::int32_t nLength, const Timeline& timeline) {
  // The last position is summed in 64 bits, since a high start plus the length could overflow 32.
  QString text = QStringLiteral("; tiene %1 frames (posiciones %2 a %3").arg(nLength).arg(nStart).arg(
      std::int64_t{nStart} + nLength - 1);
  if (timeline.known()) text += QStringLiteral(", ") + streamTimeText(std::int64_t{nLength}, timeline);
  return text + QLatin1Char(')');
}

QString rangeText(const PositionRequest& request) {
  QStringList parts;
  if (request.from) parts << QStringLiteral("--desde ") + pointText(*request.from);
  if (request.to) parts << QStringLiteral("--hasta ") + pointText(*request.to);
  return parts.join(QLatin1Char(' '));
}

// `microseconds` as seconds, "0.01", "2.5", "60".
QString secondsText(std::int64_t microseconds) {
  QString text = QString::number(microseconds / 1'000'000);
  if (const std::int64_t rest = microseconds % 1'000'000; rest != 0) {
    // The padding to six digits keeps the leading zeros: 10,000 microseconds give "010000",
    // trimmed to "01" and shown as 0.01. Without it the result would read 0.1.
    QString fraction = QStringLiteral("%1").arg(rest, 6, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    text += QLatin1Char('.') + fraction;
  }
  return text;
}

// Builds a refusal whose text joins the reason, the range as asked and what the file holds.
// positions stays unset.
FilePositions refusedRange(const QString& what, const PositionRequest& request, std::int32_t nStart,
                           std::int32_t nLength, const Timeline& timeline) {
  FilePositions refused;
  refused.refusal = FilePositions::Refusal::range;
  refused.why = what + QStringLiteral(": ") + rangeText(request) + lengthText(nStart, nLength, timeline);
  return refused;
}

// Narrows every frame from `at.first` to `at.last` to the picks of one frame every `microseconds`,
// each counted from the first frame's time so that no rounding adds up.
void pickByTime(std::int64_t microseconds, const Timeline& timeline, RunPositions& at, QString& warning) {
  // A step shorter than a frame would pick the same frame repeatedly. The range is then left as it
  // came, every frame, with a warning: at 25 frames a second, a step of 0.01 s is set against a
  // frame of 0.04 s.
  if (shorterThanAFrame(microseconds, at.first, timeline)) {
    const std::int64_t frame =
        positionMicroseconds(std::int64_t{at.first} + 1, timeline) - positionMicroseconds(at.first, timeline);
    warning = QStringLiteral("--cada %1 s es más corto que un frame (%2 s): se escribe cada frame")
                  .arg(secondsText(microseconds), secondsText(frame));
    return;
  }
  // Each interval is at least a frame, so each k gives a frame after the one before.
  std::vector<std::int32_t> picked;
  // At 25 frames a second, a step of 1 s from position 0 gives 0, 25, 50 and so on until the range
  // is passed.
  for (std::int64_t k = 0;; ++k) {
    const std::int64_t position = firstPositionAfter(at.first, k, microseconds, timeline);
    if (position > at.last) break;
    picked.push_back(static_cast<std::int32_t>(position));
  }
  // This needs at least one pick, so k = 0 must give a position no later than at.last. Lowering
  // last keeps it equal to the end of the list.
  at.last = picked.back();
  at.picked = std::move(picked);
}

// `picked` as positions: an empty list visits nothing.
RunPositions positionsOf(std::vector<std::int32_t> picked) {
  RunPositions positions;
  // The default RunPositions stands for no positions, and front() on an empty list would be
  // undefined.
  if (picked.empty()) return positions;
  positions.first = picked.front();
  positions.last = picked.back();
  // One position alone is a step of its own; a list of one would read as "no list".
  if (picked.size() > 1) positions.picked = std::move(picked);
  return positions;
}

}  // namespace

// Checks run from the request as given to the frames it selects, so that the refusal names the
// most specific cause. The time step is applied last, inside the range already clipped.
FilePositions positionsForFile(const PositionRequest& request, std::int32_t nStart, std::int32_t nLength,
                               const Timeline& timeline) {
  if (needsRate(request) && !timeline.known()) {
    return refusedRange(QStringLiteral("el fichero no indica su velocidad, use posiciones"), request, nStart,
                        nLength, timeline);
  }
  // A time step starts from every frame, which pickByTime thins out below. An interval longer than
  // the stream is cut to its length: 500 on 150 frames becomes 150.
  double v = request.every ? 1.0 : request.interval;
  if (v > static_cast<double>(nLength)) v = nLength;
  FilePositions result;
  result.positions = positionsFor(v, nStart, nLength);
  if (!result.positions) {
    // No text is set for this refusal; why stays empty.
    result.refusal = FilePositions::Refusal::interval;
    return result;
  }
  RunPositions& at = *result.positions;
  // The ends are compared as given, before they are turned into frames. Otherwise a reversed range
  // could not be told from one that merely falls between two frames.
  if (request.from && request.to && comesAfter(*request.from, *request.to, timeline)) {
    return refusedRange(QStringLiteral("rango al revés"), request, nStart, nLength, timeline);
  }
  const std::int64_t first = request.from ? firstPositionFrom(*request.from, timeline) : std::int64_t{at.first};
  const std::int64_t last = request.to ? lastPositionUpTo(*request.to, timeline) : std::int64_t{at.last};
  if (first > at.last || last < at.first) {
    return refusedRange(QStringLiteral("rango fuera del fichero"), request, nStart, nLength, timeline);
  }
  // In order, but both ends between the same two frames.
  if (first > last) {
    // With frames at 0.04 s and 0.08 s, a range from 0.05 s to 0.07 s starts at position 2 and
    // ends at position 1.
    return refusedRange(QStringLiteral("ningún frame en el rango"), request, nStart, nLength, timeline);
  }
  at.first = static_cast<std::int32_t>(std::max<std::int64_t>(first, at.first));
  at.last = static_cast<std::int32_t>(std::min<std::int64_t>(last, at.last));
  result.rangeFirst = at.first;
  // Bounded by the stream's last frame, not by at.last, and set before pickByTime lowers at.last
  // to its last pick. The range therefore covers what was asked for, not just the frames picked.
  result.rangeLast = static_cast<std::int32_t>(std::min<std::int64_t>(last, std::int64_t{nStart} + nLength - 1));
  if (request.every) pickByTime(*request.every, timeline, at, result.warning);
  return result;
}

// Points may come in any order and may share a frame. Those outside the stream only cause a
// warning as long as at least one falls inside; a single time on a stream without a timeline
// refuses the whole list.
FilePositions positionsOfPoints(const std::vector<AskedPoint>& points, std::int32_t nStart, std::int32_t nLength,
                                const Timeline& timeline) {
  const std::int64_t end = std::int64_t{nStart} + nLength;
  const bool anyTime = std::any_of(points.begin(), points.end(), [](const AskedPoint& p) { return p.point.isTime; });
  if (anyTime && !timeline.known()) {
    FilePositions refused;
    refused.refusal = FilePositions::Refusal::range;
    refused.why = QStringLiteral("el fichero no indica su velocidad, use posiciones en --en") +
                  lengthText(nStart, nLength, timeline);
    return refused;
  }
  // Each point's position beside its place in the order given, sorted by position.
  std::vector<std::pair<std::int64_t, std::size_t>> taken;
  QStringList outside;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A time before the stream's first frame asks for that frame, the first shown at or after it.
    std::int64_t position = firstPositionFrom(points[i].point, timeline);
    // A position number is not raised like this: on a stream starting at 5, position 3 counts as
    // outside while time zero is accepted.
    if (points[i].point.isTime) position = std::max<std::int64_t>(position, nStart);
    if (position < nStart || position >= end) {
      outside << points[i].text;
    } else {
      taken.emplace_back(position, i);
    }
  }
  // Ties are settled by the index, so points on the same frame keep the order in which they were
  // given.
  std::sort(taken.begin(), taken.end());
  const QString length = lengthText(nStart, nLength, timeline);
  if (taken.empty()) {
    FilePositions refused;
    refused.refusal = FilePositions::Refusal::range;
    refused.why = QStringLiteral("ningún punto de --en cae en el fichero") + length;
    return refused;
  }
  FilePositions result;
  std::vector<std::int32_t> picked;
  // picked and askedAs grow together, one text entry per frame. Points 10, 5, 10 and a time T that
  // lands on 10 give picked 5 and 10, with askedAs "5" and "10,T".
  for (const auto& [position, i] : taken) {
    if (picked.empty() || picked.back() != position) {
      picked.push_back(static_cast<std::int32_t>(position));
      result.askedAs.push_back(points[i].text);
    } else if (!result.askedAs.back().split(QLatin1Char(',')).contains(points[i].text)) {
      // The check above compares whole entries between commas, so "1" is not mistaken for a part
      // of "10".
      result.askedAs.back() += QLatin1Char(',') + points[i].text;
    }
  }
  if (!outside.isEmpty()) {
    outside.removeDuplicates();
    result.pointsOutside = true;
    result.warning = QStringLiteral("fuera del fichero, sin imagen: --en ") + outside.join(QLatin1Char(',')) + length;
  }
  result.rangeFirst = nStart;
  result.rangeLast = static_cast<std::int32_t>(end - 1);
  result.positions = positionsOf(std::move(picked));
  return result;
}

// find gives the nearest key frame at or after a position when its flag is true, at or before it
// when false, and a negative number when there is none. With everyFrame, the key frames from the
// first position to rangeLast are collected and standsFor stays empty. Otherwise each position
// asked goes to its nearest key frame, and standsFor runs parallel to the keys returned.
RunPositions keyFramesOf(const RunPositions& positions, std::int32_t rangeFirst, std::int32_t rangeLast,
                         bool everyFrame, const KeyFrameFinder& find,
                         std::vector<std::vector<std::int32_t>>& standsFor) {
  std::vector<std::int32_t> keys;
  standsFor.clear();
  const std::int64_t first = rangeFirst;
  const std::int64_t last = rangeLast;
  if (everyFrame) {
    // Searching from key + 1 is what moves the loop on, since find would return the same key
    // again.
    for (std::int64_t key = find(positions.first, true); key >= 0 && key <= last; key = find(key + 1, true)) {
      keys.push_back(static_cast<std::int32_t>(key));
    }
    return positionsOf(std::move(keys));
  }
  for (std::int64_t visit = 0; visit < positions.count(); ++visit) {
    const std::int64_t asked = positions.at(visit);
    std::int64_t before = find(asked, false);
    std::int64_t after = find(asked, true);
    // A key frame outside the range counts as none. When neither side has one, the position asked
    // is dropped and appears nowhere in standsFor.
    if (before < first) before = -1;
    if (after > last) after = -1;
    if (before < 0 && after < 0) continue;
    // The later key wins only when strictly nearer. For 100, keys 90 and 106 give 106, but 94 and
    // 106 are equally far and give 94.
    const std::int64_t key = before < 0 || (after >= 0 && after - asked < asked - before) ? after : before;
    // Keeps the keys strictly ascending. If 100 and then 104 both go to key 106, it is listed once
    // and its standsFor entry holds 100 and 104.
    if (!keys.empty() && key <= keys.back()) {
      if (key == keys.back()) standsFor.back().push_back(static_cast<std::int32_t>(asked));
      continue;
    }
    keys.push_back(static_cast<std::int32_t>(key));
    standsFor.push_back({static_cast<std::int32_t>(asked)});
  }
  return positionsOf(std::move(keys));
}

// Whatever form the positions had, those that remain are passed on as a plain list in the same
// order. If kept accepts them all, the result visits nothing.
RunPositions withoutDone(const RunPositions& positions, const std::function<bool(std::int32_t)>& kept) {
  std::vector<std::int32_t> left;
  for (std::int64_t visit = 0; visit < positions.count(); ++visit) {
    const std::int32_t position = positions.at(visit);
    if (!kept(position)) left.push_back(position);
  }
  return positionsOf(std::move(left));
}
