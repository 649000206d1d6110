#include "source/avi/AviRestartPoints.h"

#include "source/avi/AviKeyFrames.h"
#include "source/avi/AviPictureTypes.h"

#include <algorithm>

namespace {

// How many entries after a keyframe are looked at for B-frames that display before it.
constexpr int kLeadingLookahead = 16;

}  // namespace

LeadingPictures readLeadingPictures(const AviVideoTrack& track, const AviChunkReader& chunks, int key,
                                    AVPacket& packet) {
  const AVCodecID codecId = track.codec->codec_id;
  LeadingPictures leading;
  // A packed keyframe chunk may carry a leading B-picture behind the keyframe itself.
  if (chunks.read(key, packet)) {
    leading.count = packedBPictures(codecId, packet.data, static_cast<std::size_t>(packet.size));
    leading.packed = leading.count > 0;
    leading.intra = isIntraPicture(codecId, packet.data, static_cast<std::size_t>(packet.size));
    av_packet_unref(&packet);
  }
  const int count = static_cast<int>(track.entries.size());
  for (int i = key + 1; i < count; ++i) {
    // Leading pictures beyond the lookahead are not counted: as many as that is not known.
    if (i > key + kLeadingLookahead) {
      leading.known = false;
      break;
    }
    // A chunk that cannot be read or typed might be one more leading B-picture.
    if (!chunks.read(i, packet)) {
      leading.known = false;
      break;
    }
    const std::size_t size = static_cast<std::size_t>(packet.size);
    const bool leads = mayLeadKeyframe(codecId, packet.data, size);
    leading.known = leads || hasPictureHeader(codecId, packet.data, size);
    av_packet_unref(&packet);
    if (!leads) break;
    ++leading.count;
  }
  // A chunk that packs more pictures than any encoder does is damage, not a keyframe to go by.
  if (leading.count > kLongestLead) leading.known = false;
  return leading;
}

AviRestartPoints::AviRestartPoints(const AviVideoTrack& track, const AviChunkReader& chunks)
    : track_(track),
      chunks_(chunks),
      codecId_(track.codec->codec_id),
      spotsBPictures_(canSpotBPictures(codecId_)),
      unread_(!spotsBPictures_ && reorderingCodec(codecId_)),
      learns_(!track.keysFromIndex && !intraOnlyCodec(codecId_)),
      packet_(av_packet_alloc()) {
  const bool intraOnly = intraOnlyCodec(codecId_);
  const int count = static_cast<int>(track_.entries.size());
  for (int i = 0; i < count; ++i) {
    // The first entry is always a starting point: decoding from it is the sequential decode.
    if (i == 0 || intraOnly || track_.entries[static_cast<std::size_t>(i)].key) keys_.push_back(i);
  }
}

int AviRestartPoints::choose(int target) {
  auto candidate = std::upper_bound(keys_.begin(), keys_.end(), target);
  while (candidate != keys_.begin()) {
    --candidate;
    // After a restart at a keyframe whose chunk packs a leading B-frame, the decoder's timing state
    // differs from the sequential decode's for a few frames; such keyframes are passed through.
    const LeadingPictures leading = leadingPictures(*candidate);
    // Where picture types can be read, a keyframe must code an intra picture: an index that calls
    // every chunk a keyframe would otherwise have each restart fail there, and fail again, before
    // decoding from the first entry.
    const bool intraOrUnknown = leading.intra || !spotsBPictures_ || *candidate == 0;
    if (*candidate + leading.count <= target && !leading.packed && leading.known && intraOrUnknown) return *candidate;
  }
  return 0;
}

LeadingPictures AviRestartPoints::leadingPictures(int key) {
  if (key == 0) return LeadingPictures{};
  // A codec that reorders but whose headers are not read may have pictures after any keyframe
  // that display before it: how many is not known, so no restart is made there.
  if (blind_ || !packet_) return LeadingPictures{0, false, false, false};
  if (!spotsBPictures_) return LeadingPictures{};
  const auto known = leading_.find(key);
  if (known != leading_.end()) return known->second;
  const LeadingPictures leading = readLeadingPictures(track_, chunks_, key, *packet_);
  leading_.emplace(key, leading);
  return leading;
}

std::optional<int> AviRestartPoints::keyShownAt(int entry) {
  auto candidate = std::upper_bound(keys_.begin(), keys_.end(), entry);
  while (candidate != keys_.begin()) {
    --candidate;
    if (*candidate < entry - kLongestLead) break;
    const LeadingPictures leading = leadingPictures(*candidate);
    const bool intraOrUnknown = leading.intra || !spotsBPictures_ || *candidate == 0;
    if (leading.known && intraOrUnknown && *candidate + leading.count == entry) return *candidate;
  }
  return std::nullopt;
}

bool AviRestartPoints::decoderReorders(bool holdsPictures, int restartEntry) {
  if (!unread_ || blind_ || !holdsPictures) return false;
  blind_ = true;
  leading_.clear();
  return restartEntry != 0;
}

void AviRestartPoints::learn(int index) {
  if (!learns_ || index < 0 || index >= static_cast<int>(track_.entries.size())) return;
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), index);
  if (at == keys_.end() || *at != index) keys_.insert(at, index);
}

void AviRestartPoints::forget(int index) {
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), index);
  if (at != keys_.end() && *at == index && index != 0) keys_.erase(at);
}

std::optional<int> AviRestartPoints::cleanKeyAtOrBefore(int entry, int floor) {
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), entry);
  if (after == keys_.begin()) return std::nullopt;
  const int key = *(after - 1);
  if (key <= floor || !cleanCut(key)) return std::nullopt;
  return key;
}

std::optional<int> AviRestartPoints::cleanKeyAfter(int entry) {
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), entry);
  if (after == keys_.end() || !cleanCut(*after)) return std::nullopt;
  return *after;
}

bool AviRestartPoints::cleanCut(int key) {
  // Only an intra picture is sure to be an anchor: an index may call any chunk a keyframe.
  const LeadingPictures leading = leadingPictures(key);
  return leading.intra && leading.known && leading.count == 0;
}
