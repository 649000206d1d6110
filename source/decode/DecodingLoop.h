#pragma once

// The send/receive loop of one decoder, in the shape of FFmpeg's doc/examples/demux_decode.c:
// pictures are taken out before more is sent, a packet the decoder cannot take yet (EAGAIN) waits
// until pictures have come out, and the end of the stream is a null packet, after which the
// decoder gives up what it still holds until it answers AVERROR_EOF. Every decoder of every source
// feeds its codec through one.

#include <functional>

#include "source/decode/FfmpegOwners.h"

class DecodingLoop {
 public:
  // What receive() found.
  enum class Received {
    // A picture is in the frame.
    picture,
    // The decoder needs the next packet, or the end, before it gives another picture.
    wantsPacket,
    // A picture the decoder could not make; once drained, the next may still come.
    failed,
    // Drained, and everything has come out.
    dry,
  };

  explicit DecodingLoop(CodecContextPtr codec) : codec_(std::move(codec)) {}

  AVCodecContext& codec() const { return *codec_; }
  // Puts `codec` in the loop's place, before anything was fed.
  void replace(CodecContextPtr codec) { codec_ = std::move(codec); }

  // Takes the next picture out into `frame`, if there is one.
  Received receive(AVFrame& frame);
  // Sends `packet` as the caller stamped it; avcodec_send_packet's result (AVERROR(EAGAIN): the
  // decoder's pictures must come out first).
  int send(const AVPacket& packet);
  // Sends the end of the stream.
  void drain();
  // True once the end was sent, until the next restart.
  bool drained() const { return drained_; }
  // Forgets everything fed: decoding starts afresh at the next packet.
  void restart();

  // demux_decode.c's decode_packet: sends `packet` (null: the end), taking pictures out while the
  // decoder cannot take it, and hands every picture that comes out to `take` before unreferencing it.
  void decodePacket(const AVPacket* packet, AVFrame& frame, const std::function<void(const AVFrame&)>& take);
  // Hands every picture the decoder has ready to `take`, before unreferencing it.
  void takePictures(AVFrame& frame, const std::function<void(const AVFrame&)>& take);

 private:
  CodecContextPtr codec_;
  bool drained_ = false;
};
