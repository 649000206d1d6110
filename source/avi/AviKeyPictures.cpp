/*
 * Finds the position at which a keyframe's own picture is shown, which can lie after the
 * keyframe's entry. Each candidate from AviKeyFrames is moved on by the number of its leading
 * pictures, read from the chunks behind it, and the first one to fit in the search direction is
 * returned.
 */
#include "source/avi/AviKeyPictures.h"

#include <algorithm>

#include "source/avi/AviChunkReader.h"
#include "source/avi/AviKeyFrames.h"
#include "source/avi/AviPictureTypes.h"
#include "source/avi/AviRestartPoints.h"

std::int32_t aviFindKeyPicture(const std::shared_ptr<const AviSource>& source,
                               const std::shared_ptr<const AviVideoTrack>& track, std::int32_t position,
                               std::int32_t flags) {
  const bool next = (flags & FIND_NEXT) != 0;
  if ((flags & FIND_KEY) == 0 || (!next && (flags & FIND_PREV) == 0)) return -1;
  const std::vector<AviFrameEntry>& entries = track->entries;
  const int count = static_cast<int>(entries.size());
  PacketPtr packet(av_packet_alloc());
  if (count == 0 || !packet) return -1;
  const AviKeyFrames keys(*source, *track);
  const AviChunkReader chunks(source, track, INT64_MAX);
  const bool readsTypes = canSpotBPictures(track->codec->codec_id);
  // The position that shows entry k's picture if k is a keyframe and that position is known; else -1.
  const auto shownAt = [&](int k) -> std::int64_t {
    if (!keys.isKey(entries[static_cast<std::size_t>(k)])) return -1;
    int shown = k;
    // Entry 0 counts as showing at its own position. A later keyframe at entry 10 with 2 leading
    // pictures shows at entry 12's position.
    if (readsTypes && k != 0) {
      const LeadingPictures leading = readLeadingPictures(*track, chunks, k, *packet);
      if (!leading.known) return -1;
      shown += leading.count;
    }
    return shown < count ? entries[static_cast<std::size_t>(shown)].position : -1;
  };
  const auto byPosition = [](const AviFrameEntry& entry, std::int64_t at) { return entry.position < at; };
  // A keyframe's picture shows at most kLongestLead entries after it, and keyframes show in order.
  if (next) {
    const auto at = std::lower_bound(entries.begin(), entries.end(), std::int64_t{position}, byPosition);
    const int from = static_cast<int>(at - entries.begin());
    // Starts early because a keyframe before `position` may show its picture at or after it.
    for (int k = std::max(0, from - kLongestLead); k < count; ++k) {
      const std::int64_t shown = shownAt(k);
      // The test against 0 keeps the -1 of an unknown position from matching when `position` is
      // negative.
      if (shown >= 0 && shown >= position) return shown > INT32_MAX ? -1 : static_cast<std::int32_t>(shown);
    }
    return -1;
  }
  const auto end = std::lower_bound(entries.begin(), entries.end(), std::int64_t{position} + 1, byPosition);
  const int upTo = static_cast<int>(end - entries.begin());
  for (int k = std::min(count - 1, upTo - 1 + kLongestLead); k >= 0; --k) {
    const std::int64_t shown = shownAt(k);
    // Going down, the first match is the latest picture shown by `position`.
    if (shown >= 0 && shown <= position) return static_cast<std::int32_t>(shown);
  }
  return -1;
}
