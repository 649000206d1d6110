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

}  // namespace testsupport
