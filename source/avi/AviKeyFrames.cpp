#include "source/avi/AviKeyFrames.h"

#include "source/avi/AviChunkReader.h"
#include "source/avi/AviPictureTypes.h"
#include "source/avi/AviRestartPoints.h"

#include <algorithm>

namespace {

// Enough of a chunk for its picture header: parameter sets and an encoder's notes come first.
constexpr std::uint32_t kHeadBytes = 64 * 1024;

}  // namespace

bool intraOnlyCodec(AVCodecID codecId) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codecId);
  return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
}

bool reorderingCodec(AVCodecID codecId) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codecId);
  return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_REORDER) != 0;
}

AviKeyFrames::AviKeyFrames(const AviSource& source, const AviVideoTrack& track)
    : source_(source),
      track_(track),
      intraOnly_(intraOnlyCodec(track.codec->codec_id)),
      readsPictureTypes_(canSpotBPictures(track.codec->codec_id)),
      firstOnly_(!intraOnly_ && !readsPictureTypes_ && reorderingCodec(track.codec->codec_id)) {}

bool AviKeyFrames::isKey(const AviFrameEntry& entry) const {
  // Decoding from the first entry is the sequential decode.
  if (intraOnly_ || &entry == &track_.entries.front()) return true;
  if (!entry.key || entry.lost || firstOnly_) return false;
  if (!readsPictureTypes_) return true;
  head_.resize(std::min(entry.size, kHeadBytes));
  if (head_.empty() || !source_.reader->readAt(entry.headerOffset + 8, head_.data(), head_.size())) return false;
  return isIntraPicture(track_.codec->codec_id, head_.data(), head_.size());
}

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
    for (int k = std::max(0, from - kLongestLead); k < count; ++k) {
      const std::int64_t shown = shownAt(k);
      if (shown >= 0 && shown >= position) return shown > INT32_MAX ? -1 : static_cast<std::int32_t>(shown);
    }
    return -1;
  }
  const auto end = std::lower_bound(entries.begin(), entries.end(), std::int64_t{position} + 1, byPosition);
  const int upTo = static_cast<int>(end - entries.begin());
  for (int k = std::min(count - 1, upTo - 1 + kLongestLead); k >= 0; --k) {
    const std::int64_t shown = shownAt(k);
    if (shown >= 0 && shown <= position) return static_cast<std::int32_t>(shown);
  }
  return -1;
}
