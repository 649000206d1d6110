#pragma once

// Owners of the AVI library's handles, so that every way out of a file's run releases them:
// the decoder, then the stream, then the file, as the window does.

#include "avi/mAVIDecs.h"

#include <memory>

struct AviFileReleaser {
  void operator()(AviFileHandle* file) const { AVIFileRelease(file); }
};
struct AviStreamReleaser {
  void operator()(AviStreamHandle* stream) const { AVIStreamRelease(stream); }
};
struct AviDecoderCloser {
  void operator()(AviGetFrameHandle* decoder) const { AVIStreamGetFrameClose(decoder); }
};

using AviFileOwner = std::unique_ptr<AviFileHandle, AviFileReleaser>;
using AviStreamOwner = std::unique_ptr<AviStreamHandle, AviStreamReleaser>;
using AviDecoderOwner = std::unique_ptr<AviGetFrameHandle, AviDecoderCloser>;
