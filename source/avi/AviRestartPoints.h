#pragma once

// The keyframes of one video stream that decoding may restart at, and what a restart at each
// costs in pictures: the B-pictures coded after it that display before it.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "source/avi/AviChunkReader.h"
#include "source/avi/AviDisplayOrder.h"

// B-pictures after a keyframe in the file that display before it (its leading pictures); `packed`
// if one shares its chunk; not `known` when a chunk in the way cannot be read or typed; `intra` if
// the keyframe's own picture is seen to be intra coded.
struct LeadingPictures {
  int count = 0;
  bool packed = false;
  bool known = true;
  bool intra = false;
};

// How far after its keyframe entry a keyframe's own picture may show: the leading pictures looked
// at, and those packed into the keyframe's chunk.
constexpr int kLongestLead = 20;

// The leading pictures of keyframe entry `key` of `track`, for a codec whose picture types can be
// read (AviPictureTypes), looked into through `chunks` with `packet` as room.
LeadingPictures readLeadingPictures(const AviVideoTrack& track, const AviChunkReader& chunks, int key,
                                    AVPacket& packet);

class AviRestartPoints : public AviDisplayOrder::CleanCuts {
 public:
  // The keyframes of `track` (every entry of an intra-only codec; the first entry always), looked
  // into through `chunks`, which must outlive this object.
  AviRestartPoints(const AviVideoTrack& track, const AviChunkReader& chunks);

  // The keyframe to restart at for entry `target`: the latest at or before it whose leading
  // pictures are known, not packed into its chunk and all before the target, and whose own picture
  // is intra coded where the codec's picture types can be read; else the first entry. For a codec
  // whose headers are not read and whose decoder reorders, always the first entry.
  int choose(int target);
  // The leading pictures of keyframe entry `key` (none for the first entry), read once.
  LeadingPictures leadingPictures(int key);

  // The keyframe entry whose own picture shows at entry `entry` (after its leading pictures, those
  // packed into its chunk among them) where that is known, so that it can be decoded alone.
  std::optional<int> keyShownAt(int entry);

  // Tells whether the decoder holds pictures back for reordering. For a codec that may reorder and
  // whose headers are not read, restarts are made at the first entry only once it does. True if
  // this just made a restart at `restartEntry` unsafe.
  bool decoderReorders(bool holdsPictures, int restartEntry);
  // Takes entry `index` as a keyframe: the decoder gave an intra key picture for it.
  void learn(int index);
  // No longer takes entry `index` (never the first) as a keyframe: a restart there failed.
  void forget(int index);

  std::optional<int> cleanKeyAtOrBefore(int entry, int floor) override;
  std::optional<int> cleanKeyAfter(int entry) override;

 private:
  // A keyframe after which nothing displays before it, and before which nothing displays after it.
  bool cleanCut(int key);

  const AviVideoTrack& track_;
  const AviChunkReader& chunks_;
  AVCodecID codecId_;
  bool spotsBPictures_;
  // The codec may reorder pictures and its headers are not read; once the decoder reorders,
  // only the first entry is a restart (`blind_`).
  bool unread_;
  bool blind_ = false;
  // Keyframes learned while decoding only count when the file's index did not name them.
  bool learns_;
  PacketPtr packet_;
  std::vector<int> keys_;
  std::unordered_map<int, LeadingPictures> leading_;
};
