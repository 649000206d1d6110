#pragma once

// Delivers the frame of any position of a container source (ContainerIndex says what a position
// is), never another position's picture.
//
// Each packet goes to the decoder tagged with its decode-order number as its timestamp, so every
// picture that comes out names the packet that coded it, and through the index its position. A
// request restarts the decoder (flushed, so nothing from before comes out after) at the last key
// packet, in decode order at or before the wanted one, whose time is not after the wanted one's,
// unless decoding on from the last request is shorter. After a restart, pictures timed before the
// restart packet's (leading pictures that need what came before it) are passed over. A restart
// packet whose picture comes out not marked key, or not at all, is no restart point: it is
// forgotten and an earlier one taken. A wanted picture that does not come out is sought once more
// from the first packet; then the position has none. A key packet's own position, when decoding on
// does not reach it, is decoded from that packet alone.

#include <cstdint>
#include <memory>
#include <vector>

#include "source/decode/AviDibConverter.h"
#include "source/container/ContainerPacketReader.h"
#include "source/container/ContainerSource.h"
#include "source/container/ContainerUprightDib.h"
#include "source/FrameSource.h"
#include "source/decode/CodecOpener.h"
#include "source/decode/DecodingLoop.h"

class ContainerFrameDecoder final : public FrameDecoder {
 public:
  // Opens a decoder for `source`, delivering `wanted` (AVIStreamGetFrameOpen's rules, sizes of
  // the upright frame). Null when the codec or the wanted format cannot be served.
  static std::unique_ptr<ContainerFrameDecoder> open(std::shared_ptr<const ContainerSource> source,
                                                     const BITMAPINFOHEADER* wanted, DecoderThreads threads);

  // The Packed DIB of `position`, owned by this decoder and valid until the next call; null if
  // the position lies outside the stream or its picture cannot be had.
  void* frameAt(std::int32_t position) override;

 private:
  enum class Outcome { found, badStart, missing };

  ContainerFrameDecoder(std::shared_ptr<const ContainerSource> source, CodecContextPtr codec,
                        std::unique_ptr<AviDibConverter> converter, std::unique_ptr<ContainerUprightDib> upright);
  // Starts the decoder's own threads and opens its demuxer, before the first frame; false when
  // the file can no longer be opened.
  bool readyToDecode();
  bool decodePosition(int position);
  // Decodes key packet `key` alone, draining the decoder, into the Packed DIB; false when no key
  // picture of it came out.
  bool decodeKeyAlone(int key);
  // The restart point for packet `target`: the last usable key packet at or before it whose time
  // is not after its.
  int restartFor(int target) const;
  // Whether packet `a`'s picture is shown before packet `b`'s.
  bool shownBefore(int a, int b) const;
  bool decodingOnReaches(int target) const;
  void restartAt(int keyPacket);
  Outcome decodeUntil(int target);
  // Sends the next packet, or the end of the stream after the last.
  void feedNext();
  // What the picture in `frame_` means for the request for `target`: nothing yet, or its end.
  std::optional<Outcome> admitPicture(int target);
  bool deliver();

  std::shared_ptr<const ContainerSource> source_;
  const ContainerIndex& index_;
  std::unique_ptr<ContainerPacketReader> reader_;
  DecodingLoop loop_;
  bool threadsLater_ = false;
  std::unique_ptr<AviDibConverter> converter_;
  std::unique_ptr<ContainerUprightDib> upright_;
  PacketPtr packet_;
  FramePtr frame_;
  // Key packets proved not to be restart points.
  std::vector<bool> forgotten_;

  bool live_ = false;
  int restartPacket_ = 0;
  // The restart packet's picture came out marked key.
  bool restartShown_ = false;
  int nextToFeed_ = 0;
  // The highest position given out since the restart; -1 when none.
  int lastShown_ = -1;
  int cachedPosition_ = -1;
};
