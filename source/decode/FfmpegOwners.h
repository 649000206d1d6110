#pragma once

// One owner per FFmpeg object kind, so no free call is scattered through logic.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

// What a context's own input (AVFMT_FLAG_CUSTOM_IO) reads through, as its AVIOContext's opaque.
struct CustomInput {
  virtual ~CustomInput() = default;
};
// Frees an AVIOContext whose opaque is a CustomInput, with its buffer and that input.
inline void closeCustomInput(AVIOContext* io) {
  if (io == nullptr) return;
  delete static_cast<CustomInput*>(io->opaque);
  av_freep(&io->buffer);
  avio_context_free(&io);
}
struct FormatContextCloser {
  void operator()(AVFormatContext* context) const {
    // libavformat leaves an input it was given to its giver.
    AVIOContext* own = context != nullptr && (context->flags & AVFMT_FLAG_CUSTOM_IO) != 0 ? context->pb : nullptr;
    avformat_close_input(&context);
    closeCustomInput(own);
  }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct CodecParametersFreer {
  void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsContextFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct AvMemoryFreer {
  void operator()(void* block) const { av_free(block); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFreer>;
using AvBytesPtr = std::unique_ptr<std::uint8_t, AvMemoryFreer>;
