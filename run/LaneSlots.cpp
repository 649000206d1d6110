/*
 * Shares out a fixed number of slots under one mutex: take() blocks until one is free, and
 * giveBack() wakes the waiting runs.
 */
#include "run/LaneSlots.h"

#include <algorithm>
#include <thread>

LaneSlots& LaneSlots::process() {
  static LaneSlots pool(static_cast<int>(std::thread::hardware_concurrency()));
  return pool;
}

void LaneSlots::setRunsAtOnce(int runs) {
  const std::lock_guard lock(mutex_);
  runsAtOnce_ = std::max(runs, 1);
}

int LaneSlots::take(int most) {
  std::unique_lock lock(mutex_);
  givenBack_.wait(lock, [this] { return free_ > 0; });
  // With 8 slots and 3 runs the share is 2; with more runs than slots it is still 1.
  const int share = std::max(slots_ / runsAtOnce_, 1);
  const int count = std::min({free_, std::max(most, 1), share});
  free_ -= count;
  return count;
}

void LaneSlots::giveBack(int count) {
  {
    const std::lock_guard lock(mutex_);
    free_ += count;
  }
  givenBack_.notify_all();
}
