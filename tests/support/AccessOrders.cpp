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

}  // namespace testsupport
