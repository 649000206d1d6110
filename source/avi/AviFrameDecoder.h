#pragma once

// Delivers the frame of any position of one video stream, seeking through the stream's keyframes.
//
// Positions map to frame entries (empty chunks repeat the entry before). A request restarts the
// decoder at a keyframe (AviRestartPoints) unless decoding on from the last request is the shorter
// way, feeds it the chunks (AviChunkReader, AviPaletteFeed), leaving out pictures nothing refers
// to well before the requested one, and takes pictures out until the one of the requested entry
// is known. Which picture that is, with reordering, lost and skipped entries, AviDisplayOrder
// works out; a picture whose position is not sure is given for no position. A request for the
// position a keyframe's own picture shows at, when decoding on does not reach it, decodes that
// keyframe alone.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "source/avi/AviChunkReader.h"
#include "source/decode/AviDibConverter.h"
#include "source/avi/AviDisplayOrder.h"
#include "source/avi/AviPaletteFeed.h"
#include "source/avi/AviRestartPoints.h"
#include "source/avi/AviSource.h"
#include "source/FrameSource.h"
#include "source/decode/CodecOpener.h"
#include "source/decode/DecodingLoop.h"

class AviFrameDecoder final : public FrameDecoder {
 public:
  // Opens a decoder for the video stream `streamNumber` of `source`. Null when the codec or the
  // wanted format cannot be served.
  static std::unique_ptr<AviFrameDecoder> open(std::shared_ptr<const AviSource> source, int streamNumber,
                                               const BITMAPINFOHEADER* wanted,
                                               DecoderThreads threads = DecoderThreads::own);

  // The Packed DIB of `position`, owned by this decoder and valid until the next call; null if the
  // position lies outside the stream or the file cannot deliver it.
  void* frameAt(std::int32_t position) override;

 private:
  enum class Outcome {
    found,
    // The entry has no sure picture.
    noPicture,
    // The restart keyframe proved no keyframe.
    badStart,
    // The reach of reordering proved too short: the same request again from a restart.
    widen,
  };

  AviFrameDecoder(std::shared_ptr<const AviSource> source, std::shared_ptr<const AviVideoTrack> track,
                  CodecContextPtr codec, std::unique_ptr<AviDibConverter> converter);
  // Replaces the decoder, before it has decoded anything, by one with threads of its own.
  void startOwnThreads();
  int entryAtOrBefore(std::int64_t position) const;
  bool decodeEntry(int target);
  // Decodes keyframe entry `key` alone, draining the decoder, into the Packed DIB; false when no
  // key picture of it came out.
  bool decodeKeyAlone(int key);
  bool needsRestart(int target);
  void restartAt(int keyIndex);
  Outcome decodeUntil(int target);
  // Feeds the next entry, or passes over it if the picture of `target` does not need it, or drains
  // the decoder after the last.
  void feedNext(int target);
  // Sends the packet read into `packet_` for entry `index`; avcodec_send_packet's result.
  int sendEntry(int index);
  // Reports the picture in `frame_` to the display order and keeps it if held. Nothing to go on;
  // otherwise the outcome that ends the request.
  std::optional<Outcome> admitPicture();
  // Converts picture `number` into the Packed DIB; false if it is gone or cannot be converted.
  bool deliver(int number);
  // Lets go of the pictures the display order no longer needs.
  void releasePictures();

  std::shared_ptr<const AviSource> source_;
  std::shared_ptr<const AviVideoTrack> track_;
  DecodingLoop loop_;
  // Opened on the caller's thread alone, until the first frame asks for the decoder's own threads.
  bool threadsLater_ = false;
  std::unique_ptr<AviDibConverter> converter_;
  AviChunkReader chunks_;
  AviPaletteFeed palette_;
  AviRestartPoints restartPoints_;
  AviDisplayOrder order_;
  PacketPtr packet_;
  FramePtr frame_;
  std::int64_t firstPosition_ = 0;
  std::int64_t endPosition_ = 0;

  // Decoding on from the last request is possible (the decoder holds its state).
  bool live_ = false;
  // Everything has come out since the end-of-stream packet was sent.
  bool exhausted_ = false;
  // The entry whose picture the Packed DIB holds; -1 when none.
  int cachedIndex_ = -1;
  // Pictures out of the decoder since the restart, by the display order's numbers from
  // `firstPicture_` on; empty where one was not held.
  std::deque<FramePtr> pictures_;
  int firstPicture_ = 0;
};
