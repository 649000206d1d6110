#pragma once

// What the whole process may hold of runs' files before they are named, however many runs go at
// once: unnamed files (each an open descriptor and its bytes on the destination) and files kept
// in memory. A file that finds nothing left is written under its name in its turn instead, so a
// budget only ever slows a run down; it never fails a file.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class StoreBudget {
 public:
  // The process's budget, sized on first use from its limit on open files (raised towards the
  // system's first).
  static StoreBudget& process();

  StoreBudget(std::size_t files, std::size_t stagedBytes, std::size_t heldBytes);

  // Takes one unnamed file of `bytes`; false, taking nothing, when none is left.
  bool takeStaged(std::size_t bytes);
  void giveBackStaged(std::size_t bytes);
  // Takes `bytes` of memory for a file kept there; false, taking nothing, when they are not left.
  bool takeHeld(std::size_t bytes);
  // Takes `bytes` of memory whatever is left: for a file that must leave the destination.
  void forceHeld(std::size_t bytes);
  void giveBackHeld(std::size_t bytes);
  // Waits up to `most` for an unnamed file to be given back (its descriptor with it).
  void awaitGivenBack(std::chrono::milliseconds most);

  // The unnamed files a process whose limit on open files is `openLimit`, with `openNow` open,
  // may hold.
  static std::size_t filesFor(std::size_t openLimit, std::size_t openNow);

 private:
  std::mutex mutex_;
  std::condition_variable givenBack_;
  std::size_t files_;
  std::size_t stagedBytes_;
  std::size_t heldBytes_;
  std::size_t filesUsed_ = 0;
  std::size_t stagedUsed_ = 0;
  std::size_t heldUsed_ = 0;
};

// One file's share of a budget, given back when dropped.
class StoreCharge {
 public:
  enum class Kind { none, staged, held };
  StoreCharge() = default;
  StoreCharge(StoreBudget& budget, Kind kind, std::size_t bytes) : budget_(&budget), kind_(kind), bytes_(bytes) {}
  StoreCharge(StoreCharge&& other) noexcept { *this = std::move(other); }
  StoreCharge& operator=(StoreCharge&& other) noexcept;
  StoreCharge(const StoreCharge&) = delete;
  StoreCharge& operator=(const StoreCharge&) = delete;
  ~StoreCharge() { release(); }
  void release();

 private:
  StoreBudget* budget_ = nullptr;
  Kind kind_ = Kind::none;
  std::size_t bytes_ = 0;
};
