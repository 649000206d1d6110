#pragma once

// What the whole process may hold of runs' files before they are named, however many runs go at
// once: unnamed files (each an open descriptor and its bytes on the destination) and files kept
// in memory draw on one count of bytes. An unnamed file may have to come back into memory (a
// full destination wants its room), so its bytes are counted as if they were there already: what
// the budget allows is the most memory files ahead can ever take, on every path. A file that
// finds nothing left is written under its name in its turn instead, so a budget only ever slows
// a run down; it never fails a file.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class StoreBudget {
 public:
  // The process's budget, sized on first use from its limit on open files (raised towards the
  // system's first).
  static StoreBudget& process();

  // At most `files` unnamed files, and `bytes` for them and the files kept in memory together.
  StoreBudget(std::size_t files, std::size_t bytes);

  // Takes one unnamed file of `bytes`; false, taking nothing, when no file or byte is left.
  bool takeStaged(std::size_t bytes);
  void giveBackStaged(std::size_t bytes);
  // Takes `bytes` for a file kept in memory; false, taking nothing, when they are not left.
  bool takeHeld(std::size_t bytes);
  void giveBackHeld(std::size_t bytes);
  // Whether `bytes` more would fit now (as a file kept in memory).
  bool hasRoomFor(std::size_t bytes);
  // An unnamed file's bytes moved into memory: its descriptor comes back, its bytes stay counted.
  void stagedBecameHeld();
  // Waits up to `most` for an unnamed file to be given back (its descriptor with it).
  void awaitGivenBack(std::chrono::milliseconds most);

  // The unnamed files a process whose limit on open files is `openLimit`, with `openNow` open,
  // may hold.
  static std::size_t filesFor(std::size_t openLimit, std::size_t openNow);

 private:
  std::mutex mutex_;
  std::condition_variable givenBack_;
  std::size_t files_;
  std::size_t bytes_;
  std::size_t filesUsed_ = 0;
  std::size_t bytesUsed_ = 0;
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
  // An unnamed file's charge, now that its bytes are in memory.
  void becomeHeld();

 private:
  StoreBudget* budget_ = nullptr;
  Kind kind_ = Kind::none;
  std::size_t bytes_ = 0;
};
