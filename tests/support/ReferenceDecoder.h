#pragma once

// A plain libavformat/libavcodec/libswscale decode of a file from its first frame
// to its last: the ground truth for "the frame at position k" and the speed floor.

#include "tests/support/FramePattern.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ReferenceOptions {
  int bitCount = 24;
  // libavcodec decoding threads; 0 lets it choose.
  int threads = 1;
  // Whether to let libavformat probe the streams by decoding their first packets;
  // an AVI header already names codec and size, so a speed floor can go without.
  bool probeStreams = true;
};

// Decodes the first video stream of `path` in display order, converting every frame
// into one reused DIB and handing it to `onFrame` with its index (0, 1, 2, ...).
// Returns the number of frames, or throws std::runtime_error naming the failed step.
int decodeSequential(const std::string& path, const ReferenceOptions& options,
                     const std::function<void(int, const DibImage&)>& onFrame);

// Every frame of the file, as decodeSequential gives them.
std::vector<DibImage> decodeAllFrames(const std::string& path, int bitCount = 24);

}  // namespace testsupport
