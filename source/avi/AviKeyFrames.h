#pragma once

// The frame entries a decoder can begin at: every entry of a codec that codes each frame alone;
// only the first of a codec that reorders pictures and whose headers are not read (after any
// other keyframe pictures may follow that display before it, and how many is not known);
// otherwise those the index marks as key, and, where the codec's picture types can be read, only
// those whose chunk holds an intra picture (some files mark every chunk as key).

#include <cstdint>
#include <memory>
#include <vector>

#include "source/avi/AviSource.h"

// True for a codec that codes every frame on its own.
bool intraOnlyCodec(AVCodecID codecId);
// True for a codec whose pictures may display in another order than they are coded.
bool reorderingCodec(AVCodecID codecId);

class AviKeyFrames {
 public:
  // `source` and `track` must outlive this object.
  AviKeyFrames(const AviSource& source, const AviVideoTrack& track);

  // Whether decoding can begin at `entry`, one of the track's entries; reads the chunk's
  // picture header where the index alone cannot be trusted.
  bool isKey(const AviFrameEntry& entry) const;

 private:
  const AviSource& source_;
  const AviVideoTrack& track_;
  bool intraOnly_;
  bool readsPictureTypes_;
  bool firstOnly_;
  mutable std::vector<std::uint8_t> head_;
};
