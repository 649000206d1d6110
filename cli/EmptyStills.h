#pragma once

// "--evitar-vacios": a still that would fall on a black, single-colour or blurred frame
// (FrameLook.h) is taken from the nearest frame within one second that is none of these.

#include "avi/mAVIDecs.h"
#include "cli/Timeline.h"
#include "run/RunPositions.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

struct AvoidedStills {
  RunPositions positions;                 // the positions taken, ascending, each once
  std::map<std::int32_t, QString> moved;  // by position taken, for the list: "en lugar de la posición 120 (negro)"
  std::map<std::int32_t, std::int32_t> askedFor;  // by position taken, the position asked, for those moved
};

// `positions` of `stream`, each one whose frame is black, one colour or blurred moved to the
// nearest frame (the earlier of two as near) within one second of it on `timeline` (25 positions
// without times) that is none of these, staying within `rangeFirst` to `rangeLast` and between
// the stills before and after it, and at or after it when `forwardOnly` (a shot's first frame
// stays in its shot); kept where every frame there is empty too. Nullopt when the stream cannot be
// decoded or `stopped` said so.
std::optional<AvoidedStills> avoidEmptyStills(PAVISTREAM stream, const RunPositions& positions,
                                              const Timeline& timeline, std::int32_t rangeFirst,
                                              std::int32_t rangeLast, bool forwardOnly,
                                              const std::function<bool()>& stopped);
