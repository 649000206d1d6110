#pragma once

// The positions one file's run visits.

#include "run/FrameRun.h"

#include <cstdint>
#include <optional>

// The positions of a stream of `nLength` frames from `nStart` for the interval `v`, read as the
// window reads "Saltar:": a value above the frame count becomes the frame count, as the box
// corrects it when it loses the focus, and then the run's own guard decides. Nullopt when the
// guard refuses (a stream of no frames, or a step that rounds below 1).
std::optional<RunPositions> positionsForFile(double v, std::int32_t nStart, std::int32_t nLength);

// How many positions `positions` visits.
std::int64_t positionCount(const RunPositions& positions);
