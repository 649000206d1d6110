#pragma once

// The orders in which tests visit a stream's frames: each one stresses a different
// path of the decoder (decoding onward, seeking back, jumping across keyframes).

#include <string>
#include <vector>

namespace testsupport {

struct AccessOrder {
  std::string name;
  // Frame indexes (0 = first frame), to be offset by the stream's start.
  std::vector<int> frames;
};

// Sequential, every third frame forward, backward, a fixed pseudo-random shuffle,
// and long jumps between both ends, over `count` frames.
std::vector<AccessOrder> accessOrders(int count);

// The frames each of `lanes` lanes reads, in its order, as a run in lanes takes a stream of
// `count` frames: stretches begin at frame 0 and `offset` frames after each of `keyFrames` (frame
// indexes, ascending), and lane i reads stretches i, i + lanes, ... each forward to its end.
std::vector<std::vector<int>> laneOrders(const std::vector<int>& keyFrames, int count, int offset, int lanes);

}  // namespace testsupport
