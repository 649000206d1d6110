#pragma once

// The one place a decoder is opened: the limit on a picture's size and the threads it runs on are
// decided here for every source.

#include <functional>

#include "source/DecoderThreads.h"
#include "source/decode/FfmpegOwners.h"

struct CodecSetup {
  DecoderThreads threads = DecoderThreads::caller;
  // Pictures may have a few times the pixels the parameters state, no more (when they state a
  // size); off, libavcodec's own limit holds.
  bool limitToStatedSize = true;
  // Called on the context once the limit is set, before it opens; false refuses the open.
  std::function<bool(AVCodecContext&)> prepare;
};

// A decoder for `parameters` opened as `setup` says; null when there is none or it cannot open.
CodecContextPtr openCodec(const AVCodecParameters& parameters, const CodecSetup& setup);
