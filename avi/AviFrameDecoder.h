#pragma once

// Delivers the frame of any position of one video stream, seeking through the stream's keyframes.
//
// Positions map to frame entries (empty chunks repeat the entry before). After a restart at a
// keyframe entry k, decoded frames come out in display order: without reordering each frame's
// packet tag names its entry; with reordering the n-th frame after the keyframe's own is entry
// k + leading + n, where `leading` counts the B-frames coded right after k (also packed into k's
// own chunk) that display before it; the decoder drops those, as their forward reference is missing.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "avi/AviDibConverter.h"
#include "avi/AviSource.h"

class AviFrameDecoder {
 public:
  // Opens a decoder for the video stream `streamNumber` of `source`. Null when the codec or the
  // wanted format cannot be served.
  static std::unique_ptr<AviFrameDecoder> open(std::shared_ptr<const AviSource> source, int streamNumber,
                                               const BITMAPINFOHEADER* wanted);

  // The Packed DIB of `position`, owned by this decoder and valid until the next call; null if the
  // position lies outside the stream or the file cannot deliver it.
  void* frameAt(std::int32_t position);

 private:
  enum class Outcome { found, lost, badStart, pending };
  // B-pictures after a keyframe in the file that display before it; `packed` if one shares its chunk.
  struct LeadingPictures {
    int count = 0;
    bool packed = false;
  };

  AviFrameDecoder(std::shared_ptr<const AviSource> source, std::shared_ptr<const AviVideoTrack> track,
                  CodecContextPtr codec, std::unique_ptr<AviDibConverter> converter);
  int entryAtOrBefore(std::int64_t position) const;
  bool decodeEntry(int target);
  bool needsRestart(int target);
  int chooseKeyframe(int target);
  LeadingPictures leadingPictures(int keyIndex);
  void restartAt(int keyIndex);
  Outcome decodeUntil(int target);
  Outcome takeFrame(int target);
  int sendEntry(int index);
  bool readEntry(int index, AVPacket& packet) const;
  void learnKeyframe(const AVFrame& frame);
  void forgetKeyframe(int index);

  std::shared_ptr<const AviSource> source_;
  std::shared_ptr<const AviVideoTrack> track_;
  CodecContextPtr codec_;
  std::unique_ptr<AviDibConverter> converter_;
  PacketPtr packet_;
  FramePtr frame_;
  std::int64_t firstPosition_ = 0;
  std::int64_t endPosition_ = 0;
  bool intraOnly_ = false;
  bool spotsBPictures_ = false;
  std::vector<int> keyIndices_;
  std::unordered_map<int, LeadingPictures> leadingCache_;
  std::vector<std::uint32_t> palette_;

  bool live_ = false;
  bool drained_ = false;
  bool anchored_ = false;
  bool paletteSent_ = false;
  int feedIndex_ = 0;
  int anchorTag_ = 0;
  int anchorRank_ = 0;
  int nextRank_ = 0;
  int cachedIndex_ = -1;
};
