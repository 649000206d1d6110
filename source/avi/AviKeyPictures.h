#pragma once

// Where an AVI stream's key frames show their pictures: after the pictures coded behind them that
// show first.

#include <cstdint>
#include <memory>

#include "source/avi/AviSource.h"

// AVIStreamFindKeyPicture over an AVI stream: the position, at or after `position` with FIND_NEXT
// and at or before it with FIND_PREV, that shows a keyframe's own picture (the keyframe's position
// after its leading pictures); -1 when there is none or the flags ask for something else.
std::int32_t aviFindKeyPicture(const std::shared_ptr<const AviSource>& source,
                               const std::shared_ptr<const AviVideoTrack>& track, std::int32_t position,
                               std::int32_t flags);
