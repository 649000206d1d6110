/*
 * Feeds packets to one codec and hands out its pictures. decodePacket() sends or drains, emptying
 * the decoder through takePictures() while it answers EAGAIN and once more afterwards; receive()
 * turns libavcodec's codes into states, with drained_ deciding what EAGAIN means.
 */
#include "source/decode/DecodingLoop.h"

extern "C" {
#include <libavutil/error.h>
}

DecodingLoop::Received DecodingLoop::receive(AVFrame& frame) {
  const int received = avcodec_receive_frame(codec_.get(), &frame);
  if (received == 0) return Received::picture;
  // No packet may follow the end, so EAGAIN then counts as dry rather than asking the caller for
  // one.
  if (received == AVERROR_EOF || (drained_ && received == AVERROR(EAGAIN))) return Received::dry;
  if (received == AVERROR(EAGAIN)) return Received::wantsPacket;
  return Received::failed;
}

int DecodingLoop::send(const AVPacket& packet) { return avcodec_send_packet(codec_.get(), &packet); }

void DecodingLoop::drain() {
  avcodec_send_packet(codec_.get(), nullptr);
  drained_ = true;
}

void DecodingLoop::restart() {
  avcodec_flush_buffers(codec_.get());
  drained_ = false;
}

void DecodingLoop::decodePacket(const AVPacket* packet, AVFrame& frame,
                                const std::function<void(const AVFrame&)>& take) {
  if (packet == nullptr) {
    drain();
  } else {
    while (send(*packet) == AVERROR(EAGAIN)) takePictures(frame, take);
  }
  takePictures(frame, take);
}

void DecodingLoop::takePictures(AVFrame& frame, const std::function<void(const AVFrame&)>& take) {
  while (receive(frame) == Received::picture) {
    take(frame);
    av_frame_unref(&frame);
  }
}
