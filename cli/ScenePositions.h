#pragma once

// "--escenas": the first frame of each shot of a run's range, found by decoding every frame of it
// on a reduced picture in the run's lanes (SceneScan.h) and deciding where shots begin
// (SceneCuts.h).

#include "avi/mAVIDecs.h"
#include "run/RunPositions.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

struct ScenePlan {
  RunPositions positions;                 // the shots' first frames, the range's first among them
  std::map<std::int32_t, QString> notes;  // for the list, by position: "corte 0.915", "fundido 0.870", "inicio"
};

// The shots of positions `range.first` to `range.last` of `stream`, with cuts scoring `threshold`
// or more, found on up to `lanes` threads. Nullopt when the stream cannot be decoded or `stopped`
// said so.
std::optional<ScenePlan> scenePositions(PAVISTREAM stream, const RunPositions& range, double threshold, int lanes,
                                        const std::function<bool()>& stopped);

// `cells` of `scenes` spread evenly over them (the k-th of n cells takes scene
// floor((2k + 1) × n / (2 × cells))); every scene when they are no more than the cells.
RunPositions scenesForCells(const RunPositions& scenes, std::int64_t cells);
