#pragma once

// "--en": frames asked for one by one, by position or by time, given on the command line
// ("120,1:30,90.5s") or in a file of one point a line.

#include "cli/StreamTime.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A point as asked for, and the text it was asked as (for the list).
struct AskedPoint {
  StreamPoint point;
  QString text;
};

// The points of "--en": given, or to be read from `file` ("-" for standard input) before the run.
struct PointsAsked {
  std::vector<AskedPoint> points;
  std::optional<QString> file;
};

// The most points a command takes, so that a runaway file cannot eat the memory.
constexpr std::size_t kMostPoints = 1'000'000;

// Reads `text`: points (readStreamPoint's syntax) separated by commas or line ends, blanks around
// each passed over, empty lines and lines from "#" on ignored. On a point that is not one, or no
// point at all, nullopt with the error in `error` (in Spanish, naming the point and its line).
std::optional<std::vector<AskedPoint>> readPointList(const QString& text, QString& error);

// Reads the file of points at `path` ("-" for standard input) with readPointList; nullopt with
// the error in `error` when it cannot be read or holds a wrong point.
std::optional<std::vector<AskedPoint>> readPointFile(const QString& path, QString& error);
