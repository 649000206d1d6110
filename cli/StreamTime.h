#pragma once

// Points and lengths of time in a stream as the command line writes them, and their positions.
// The time of position p in an AVI stream is p × dwScale / dwRate seconds, as the AVI library
// counts it, so a stream that starts after position 0 starts after time 0. In a stream of another
// container it is the frame's presentation time from the first frame's (AVIStreamPositionTime),
// so that on a file of variable frame rate times follow the frames' own.

#include <QString>

#include "avi/mAVIDecs.h"

#include <cstdint>
#include <optional>

// A stream's rate: `rate` / `scale` frames a second (AVISTREAMINFO's dwRate and dwScale).
struct StreamRate {
  std::uint32_t rate = 0;
  std::uint32_t scale = 0;
  // The stream whose positions have times of their own, while it is open; null for AVI.
  PAVISTREAM stream = nullptr;
  // False for a stream whose header gives no rate: its times cannot be turned into positions.
  bool known() const { return rate != 0 && scale != 0; }
};

// A point given as a position ("1500") or as a time ("1:30", "0:01:30.5", "90s").
struct StreamPoint {
  bool isTime = false;
  std::int64_t value = 0;  // the position, or the time in microseconds
};

// Reads "N" as a position, "Ns" or "N.Ns" as seconds, "M:SS[.s]" or "H:MM:SS[.s]" as a time
// (minutes and seconds after a colon below 60). Nullopt for anything else or a value past a
// million hours; a fraction finer than a microsecond is cut off.
std::optional<StreamPoint> readStreamPoint(const QString& text);

// A length of time, written as readStreamPoint writes a time; a plain number is not one. Nullopt
// unless it is above 0.
std::optional<std::int64_t> readDuration(const QString& text);

// The first position whose shown time (streamTimeText) is at or after `point` (a position gives
// itself). Times are compared as shown, so that a time the list shows finds its frame again.
std::int64_t firstPositionFrom(const StreamPoint& point, StreamRate rate);
// The last position whose shown time is at or before `point` (a position gives itself).
std::int64_t lastPositionUpTo(const StreamPoint& point, StreamRate rate);
// Whether `a` comes after `b` in the stream, times and positions compared exactly.
bool comesAfter(const StreamPoint& a, const StreamPoint& b, StreamRate rate);

// The first position whose time is at or after the time of `position` plus `times` × `microseconds`.
std::int64_t firstPositionAfter(std::int64_t position, std::int64_t times, std::int64_t microseconds, StreamRate rate);
// Whether `microseconds` is shorter than the time from `position` to the position after it.
bool shorterThanAFrame(std::int64_t microseconds, std::int64_t position, StreamRate rate);
// The time of `position` in microseconds, rounded down; 0 when the rate is not known.
std::int64_t positionMicroseconds(std::int64_t position, StreamRate rate);

// The shown time of `position`: "hh:mm:ss.mmm", rounded up to the millisecond (to the
// microsecond, "hh:mm:ss.uuuuuu", where frames are closer than a millisecond), so that the text
// read back by firstPositionFrom and by lastPositionUpTo gives the position again; empty when the
// rate is not known.
QString streamTimeText(std::int64_t position, StreamRate rate);

// The position whose time is nearest the point `numerator` / `denominator` of the way from the
// time of `first` to the time of `end` (a later position), exactly; the earlier of two as near.
std::int64_t positionNearestBetween(std::int64_t first, std::int64_t end, std::int64_t numerator,
                                    std::int64_t denominator, StreamRate rate);

// The time of `position` as "hh:mm:ss", the part of a second cut off; empty when the rate is not
// known.
QString streamClockText(std::int64_t position, StreamRate rate);
