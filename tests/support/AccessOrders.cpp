/*
 * Builds the frame orders that tests read in: one function gives five orders over a stream, the
 * other cuts a stream into stretches and deals them to lanes in turn.
 */
#include "tests/support/AccessOrders.h"

#include <algorithm>
#include <random>

namespace testsupport {

std::vector<AccessOrder> accessOrders(int count) {
  std::vector<AccessOrder> orders;
  AccessOrder sequential{"sequential", {}};
  AccessOrder everyThird{"every third", {}};
  AccessOrder backward{"backward", {}};
  AccessOrder longJumps{"long jumps", {}};
  for (int k = 0; k < count; ++k) {
    sequential.frames.push_back(k);
    if (k % 3 == 0) everyThird.frames.push_back(k);
    backward.frames.push_back(count - 1 - k);
  }
  // Works inward from both ends, so 5 frames give 0, 4, 1, 3, 2, with the middle one added once.
  for (int low = 0, high = count - 1; low <= high; ++low, --high) {
    longJumps.frames.push_back(low);
    if (high != low) longJumps.frames.push_back(high);
  }
  AccessOrder random{"random", sequential.frames};
  std::mt19937 generator(20240611);
  std::shuffle(random.frames.begin(), random.frames.end(), generator);
  orders.push_back(sequential);
  orders.push_back(everyThird);
  orders.push_back(backward);
  orders.push_back(random);
  orders.push_back(longJumps);
  return orders;
}

std::vector<std::vector<int>> laneOrders(const std::vector<int>& keyFrames, int count, int offset, int lanes) {
  std::vector<int> starts{0};
  for (int key : keyFrames) {
    // The first stretch begins at frame 0 whatever its key frame.
    if (key <= 0) continue;
    // Keys ascend, so no later one can start inside the stream either.
    if (key + offset >= count) break;
    if (key + offset > starts.back()) starts.push_back(key + offset);
  }
  starts.push_back(count);
  std::vector<std::vector<int>> orders(static_cast<std::size_t>(std::max(lanes, 1)));
  // Keys 10 and 20 with offset 2 and 25 frames start stretches at 0, 12 and 22; of two lanes, one
  // reads 0-11 then 22-24, the other 12-21.
  for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
    std::vector<int>& lane = orders[s % orders.size()];
    for (int k = starts[s]; k < starts[s + 1]; ++k) lane.push_back(k);
  }
  return orders;
}

}  // namespace testsupport
