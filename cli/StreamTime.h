#pragma once

// Points and lengths of time in a stream as the command line writes them, and their positions,
// each answered over the file's Timeline.

#include <QString>

#include "cli/Timeline.h"

#include <cstdint>
#include <optional>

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
std::int64_t firstPositionFrom(const StreamPoint& point, const Timeline& timeline);
// The last position whose shown time is at or before `point` (a position gives itself).
std::int64_t lastPositionUpTo(const StreamPoint& point, const Timeline& timeline);
// Whether `a` comes after `b` in the stream, times and positions compared exactly.
bool comesAfter(const StreamPoint& a, const StreamPoint& b, const Timeline& timeline);

// The first position whose time is at or after the time of `position` plus `times` × `microseconds`.
std::int64_t firstPositionAfter(std::int64_t position, std::int64_t times, std::int64_t microseconds,
                                const Timeline& timeline);
// Whether `microseconds` is shorter than the time from `position` to the position after it.
bool shorterThanAFrame(std::int64_t microseconds, std::int64_t position, const Timeline& timeline);
// The time of `position` in microseconds, rounded down; 0 when the rate is not known.
std::int64_t positionMicroseconds(std::int64_t position, const Timeline& timeline);

// The shown time of `position`: "hh:mm:ss.mmm", rounded up to the millisecond, or to the
// microsecond, "hh:mm:ss.uuuuuu", for a frame less than a millisecond from a neighbour, so that the
// text read back by firstPositionFrom and by lastPositionUpTo gives the position again (frames of
// one time give each other); empty when positions have no times.
QString streamTimeText(std::int64_t position, const Timeline& timeline);

// The position whose time is nearest the point `numerator` / `denominator` of the way from the
// time of `first` to the time of `end` (a later position), exactly; the earlier of two as near.
std::int64_t positionNearestBetween(std::int64_t first, std::int64_t end, std::int64_t numerator,
                                    std::int64_t denominator, const Timeline& timeline);

// The time of `position` as "hh:mm:ss", the part of a second cut off; empty when positions have no
// times.
QString streamClockText(std::int64_t position, const Timeline& timeline);
// A still's label: streamClockText, or the whole shown time (streamTimeText) for a frame less than a
// millisecond from a neighbour, so that the label names that frame alone.
QString stillLabelText(std::int64_t position, const Timeline& timeline);
