#pragma once

// Decoding lanes for the whole process: one a core, however many runs go at once. A run takes
// its share when it starts and gives it back when it ends; a run that finds none free waits.

#include <condition_variable>
#include <mutex>

class LaneSlots {
 public:
  // The process's slots, one for each core the system reports, at least one.
  static LaneSlots& process();

  explicit LaneSlots(int cores) : free_(cores > 0 ? cores : 1), slots_(free_) {}

  // How many runs the process means to have going at once (the command line's jobs): each run
  // then takes its share of the cores rather than all that are free.
  void setRunsAtOnce(int runs);
  // Waits until a slot is free, then takes up to `most` and this run's share; how many it took.
  int take(int most);
  void giveBack(int count);

 private:
  std::mutex mutex_;
  std::condition_variable givenBack_;
  int free_;
  int slots_;
  int runsAtOnce_ = 1;
};

// Slots taken for one run, given back when it ends.
class LaneShare {
 public:
  LaneShare(LaneSlots& pool, int most) : slots_(pool), count_(pool.take(most)) {}
  ~LaneShare() { slots_.giveBack(count_); }
  LaneShare(const LaneShare&) = delete;
  LaneShare& operator=(const LaneShare&) = delete;
  int count() const { return count_; }

 private:
  LaneSlots& slots_;
  int count_;
};
