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
#include <utility>

class StoreCharge;

class StoreBudget {
 public:
  // The process's budget, sized on first use from its limit on open files (which the program
  // raises as it starts, see OpenFileLimit.h).
  static StoreBudget& process();

  // At most `files` unnamed files, and `bytes` for them and the files kept in memory together.
  // What is taken of it is taken as a StoreCharge.
  StoreBudget(std::size_t files, std::size_t bytes);

  // Whether `bytes` more would fit now (as a file kept in memory).
  bool hasRoomFor(std::size_t bytes);
  // Waits up to `most` for an unnamed file to be given back (its descriptor with it).
  void awaitGivenBack(std::chrono::milliseconds most);

  // The unnamed files a process whose limit on open files is `openLimit`, with `openNow` open,
  // may hold.
  static std::size_t filesFor(std::size_t openLimit, std::size_t openNow);

 private:
  friend class StoreCharge;
  bool takeStaged(std::size_t bytes);
  void giveBackStaged(std::size_t bytes);
  bool takeHeld(std::size_t bytes);
  void giveBackHeld(std::size_t bytes);
  // An unnamed file's bytes moved into memory: its descriptor comes back, its bytes stay counted.
  void stagedBecameHeld();

  std::mutex mutex_;
  std::condition_variable givenBack_;
  std::size_t files_;
  std::size_t bytes_;
  std::size_t filesUsed_ = 0;
  std::size_t bytesUsed_ = 0;
};

// One file's share of a budget, the only way to take one: given back when dropped.
class StoreCharge {
 public:
  StoreCharge() = default;
  // One unnamed file of `bytes`; empty, taking nothing, when no file or byte is left.
  static StoreCharge staged(StoreBudget& budget, std::size_t bytes);
  // `bytes` of a file kept in memory; empty, taking nothing, when they are not left.
  static StoreCharge held(StoreBudget& budget, std::size_t bytes);
  StoreCharge(StoreCharge&& other) noexcept { *this = std::move(other); }
  StoreCharge& operator=(StoreCharge&& other) noexcept;
  StoreCharge(const StoreCharge&) = delete;
  StoreCharge& operator=(const StoreCharge&) = delete;
  ~StoreCharge() { release(); }
  // True while it holds a share.
  explicit operator bool() const { return budget_ != nullptr; }
  void release();
  // An unnamed file's charge, now that its bytes are in memory.
  void becomeHeld();

 private:
  enum class Kind { none, staged, held };
  StoreCharge(StoreBudget& budget, Kind kind, std::size_t bytes) : budget_(&budget), kind_(kind), bytes_(bytes) {}

  StoreBudget* budget_ = nullptr;
  Kind kind_ = Kind::none;
  std::size_t bytes_ = 0;
};
