#pragma once

// Which of FFmpeg's threads a decoder with threads of its own may use.

extern "C" {
#include <libavcodec/avcodec.h>
}

// Gives `codec` (not yet open) threads of its own, as many as the machine has: frame and slice
// threads where allocations do not fail, slice threads alone under a limit on the process's
// address space or data (`ulimit -v`, `ulimit -d`). A frame thread whose allocation fails can
// leave the others, and the caller in avcodec_send_packet, waiting for ever; a slice thread's
// failure comes back from the call that met it.
void useOwnThreads(AVCodecContext& codec);

// Whether allocations of this process may fail for a limit set on it, rather than end it.
bool allocationsMayFail();
