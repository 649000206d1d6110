#pragma once

// The positions one file's run visits: the window's interval rule, narrowed by a range and an
// interval in seconds from the command line.

#include "cli/PointList.h"
#include "cli/StreamTime.h"
#include "run/FrameRun.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What the command line asks of every file's positions.
struct PositionRequest {
  double interval = 1.0;                // "-s", read as the window reads "Saltar:"
  std::optional<std::int64_t> every;    // "--cada", in microseconds: the interval from each file's rate
  std::optional<StreamPoint> from;      // "--desde"
  std::optional<StreamPoint> to;        // "--hasta"
};

// One file's positions, or why it has none.
struct FilePositions {
  enum class Refusal { none, interval, range };
  std::optional<RunPositions> positions;  // set when `refusal` is none
  Refusal refusal = Refusal::none;
  QString why;  // for a refused range: what is wrong and the file's length, in Spanish
  QString warning;  // for positions given, something the user should know of them, in Spanish
  std::int32_t rangeFirst = 0;  // for positions given, the first position of the range, visited or not
  std::int32_t rangeLast = -1;  // and the last
  // For points asked ("--en"): for each position visited, the points that asked for it, as given.
  std::vector<QString> askedAs;
  bool pointsOutside = false;  // some point asked lies outside the stream (named in `warning`)
};

// The positions of a stream of `nLength` frames from `nStart` on `timeline`. The interval is read as
// the window reads "Saltar:" (above the frame count it becomes the frame count, and then the run's
// own guard decides: a stream of no frames or a step below 1 is refused as `interval`). A range
// keeps the positions from the first at or after `from`, every step-th, up to `to`; its ends may
// lie past the stream's, but a range with no frame of the stream in it, one given backwards, or a
// time on a stream without times is refused as `range`. An interval in time picks, for k = 0, 1,
// 2, ..., the first frame at or after the time of the range's first frame plus k intervals, each
// frame once; one shorter than a frame visits every frame, with a warning.
FilePositions positionsForFile(const PositionRequest& request, std::int32_t nStart, std::int32_t nLength,
                               const Timeline& timeline);

// The positions of `points` on a stream of `nLength` frames from `nStart`: a position gives itself, a
// time the first frame shown at or after it (firstPositionFrom); sorted, each once, with the points
// that asked for each. Points outside the stream are left out with a warning naming them; none
// inside, or a time on a stream without times, is refused as `range`.
FilePositions positionsOfPoints(const std::vector<AskedPoint>& points, std::int32_t nStart, std::int32_t nLength,
                                const Timeline& timeline);

// Finds a key frame: the first at or after `position` when `next`, the last at or before it
// otherwise; -1 when there is none.
using KeyFrameFinder = std::function<std::int64_t(std::int64_t position, bool next)>;

// "--solo-claves": the key frames from `rangeFirst` (every one of them from `positions`' first
// position when `everyFrame`) up to `rangeLast`: every one of them when `everyFrame`, otherwise the
// one nearest each position visited (the earlier of two as near), each once. `standsFor` gets, for
// each key frame kept, the positions it stands for (only when not `everyFrame`).
RunPositions keyFramesOf(const RunPositions& positions, std::int32_t rangeFirst, std::int32_t rangeLast,
                         bool everyFrame, const KeyFrameFinder& find,
                         std::vector<std::vector<std::int32_t>>& standsFor);

// `positions` without those `kept` says are already done.
RunPositions withoutDone(const RunPositions& positions, const std::function<bool(std::int32_t)>& kept);
