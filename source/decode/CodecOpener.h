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
// A decoder with threads of its own uses frame and slice threads, or slice threads alone where
// allocations may fail (see allocationsMayFail): a frame thread whose allocation fails can leave
// the others, and the caller in avcodec_send_packet, waiting for ever, while a slice thread's
// failure comes back from the call that met it.
CodecContextPtr openCodec(const AVCodecParameters& parameters, const CodecSetup& setup);

// Whether allocations of this process may fail for a limit set on it (`ulimit -v`, `ulimit -d`),
// rather than end it.
bool allocationsMayFail();
