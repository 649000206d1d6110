/*
 * Decides which entries decoding can begin at. The constructor sorts the codec into one of a few
 * cases from FFmpeg's descriptor and from whether its picture types can be read; isKey then
 * applies that case to an entry, reading the chunk only if the index flag needs confirming.
 */
#include "source/avi/AviKeyFrames.h"

#include "source/avi/AviPictureTypes.h"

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

// `entry` must be the track's own element, not a copy, because the first one is recognised by its
// address.
bool AviKeyFrames::isKey(const AviFrameEntry& entry) const {
  // Decoding from the first entry is the sequential decode.
  if (intraOnly_ || &entry == &track_.entries.front()) return true;
  if (!entry.key || entry.lost || firstOnly_) return false;
  if (!readsPictureTypes_) return true;
  // The buffer is reused between calls, so one object must not serve two threads at once.
  head_.resize(std::min(entry.size, kHeadBytes));
  if (head_.empty() || !source_.reader->readAt(entry.headerOffset + 8, head_.data(), head_.size())) return false;
  return isIntraPicture(track_.codec->codec_id, head_.data(), head_.size());
}
