#pragma once

// One owner per handle of the AVI library, as FfmpegOwners.h has for FFmpeg's objects: a handle
// held by one is released exactly once, when the owner is reset or goes.

#include <memory>

#include "avi/mAVIDecs.h"

struct AviFileReleaser {
  void operator()(AviFileHandle* file) const { AVIFileRelease(file); }
};
struct AviStreamReleaser {
  void operator()(AviStreamHandle* stream) const { AVIStreamRelease(stream); }
};
struct GetFrameCloser {
  void operator()(AviGetFrameHandle* decoder) const { AVIStreamGetFrameClose(decoder); }
};

// Owns a handle from AVIFileOpen.
using AviFilePtr = std::unique_ptr<AviFileHandle, AviFileReleaser>;
// Owns a handle from AVIFileGetStream.
using AviStreamPtr = std::unique_ptr<AviStreamHandle, AviStreamReleaser>;
// Owns a handle from AVIStreamGetFrameOpen.
using GetFramePtr = std::unique_ptr<AviGetFrameHandle, GetFrameCloser>;
