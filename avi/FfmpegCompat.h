#pragma once

// AVFrame fields that newer FFmpeg releases deprecate or remove, read the way the release
// being built against wants, so the same code builds warning-free on FFmpeg 5.1, 6.x and 7.x.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/version.h>
}

// Whether the decoder marked `frame` as a keyframe (AV_FRAME_FLAG_KEY replaced key_frame in 6.1).
inline bool frameMarkedKey(const AVFrame& frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100) && defined(AV_FRAME_FLAG_KEY)
  return (frame.flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return frame.key_frame != 0;
#endif
}
