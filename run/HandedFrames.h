#pragma once

// Frames one lane decoded, waiting for other threads to make their files. A file system's write
// of a BMP is quick, but a JPEG or PNG encoding takes longer than decoding the frame: where a run
// has fewer stretches than cores, the threads with no stretch left encode what the lanes decode.
//
// A frame is handed over only while a maker has room for it (no more frames waiting than there
// are makers) and the store's budget has its bytes; otherwise the lane makes it itself, so a
// lane never waits for a maker and the frames waiting stay few.

#include "run/StoreBudget.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class HandedFrames {
 public:
  struct Frame {
    std::int64_t index = 0;
    std::vector<std::uint8_t> dib;  // a copy of the lane's packed DIB
    StoreCharge charge;
  };

  explicit HandedFrames(StoreBudget& budget) : budget_(budget) {}
  HandedFrames(const HandedFrames&) = delete;
  HandedFrames& operator=(const HandedFrames&) = delete;

  // A thread's part in the handing over, for as long as it is held: a lane handing frames over,
  // or a thread making their files. Dropping it ends the part.
  class Role {
   public:
    Role() = default;
    Role(Role&& other) noexcept { *this = std::move(other); }
    Role& operator=(Role&& other) noexcept;
    Role(const Role&) = delete;
    Role& operator=(const Role&) = delete;
    ~Role() { end(); }
    // A hander with no frame left to hand over makes the files of frames others hand over.
    void becomeMaker();
    // Ends a maker's part. Until it gives nullopt, each frame it gives is one the maker makes
    // before it goes, so no frame waits with no maker left.
    std::optional<Frame> leave() noexcept;

   private:
    friend class HandedFrames;
    enum class Kind { none, hander, maker };
    Role(HandedFrames& frames, Kind kind) : frames_(&frames), kind_(kind) {}
    void end() noexcept;

    HandedFrames* frames_ = nullptr;
    Kind kind_ = Kind::none;
  };

  // A lane that will hand frames over.
  Role hander();
  // A thread that makes the files of frames handed over: one with no stretch to decode, or a
  // lane whose files the budget has no room for, meanwhile.
  Role maker();

  // Whether frames of `bytes` are handed over at all: copies of larger ones (4K and up) would
  // cost more memory than they save time, so their lanes make their files themselves.
  static bool takes(std::size_t bytes) { return bytes <= kMostFrameBytes; }

  // Copies the packed DIB `pDib` of position `index` for a maker; false, keeping nothing, when
  // no maker has room for it, the frame is too large to be taken, the budget lacks its bytes or
  // it is no usable picture. Never throws.
  bool tryHand(std::int64_t index, const void* pDib) noexcept;
  // A maker's next frame, oldest first; nullopt once no lane is left to hand one over and none
  // waits, or on a stop.
  std::optional<Frame> take() noexcept;
  // The next frame within `most`, or nullopt.
  std::optional<Frame> takeWithin(std::chrono::milliseconds most) noexcept;
  // A frame whose file is made: its bytes go back to the budget and its buffer is kept for the
  // next frame.
  void done(Frame&& frame) noexcept;
  // Frames waiting are dropped and every maker's take() ends.
  void stop() noexcept;

 private:
  static constexpr std::size_t kMostFrameBytes = std::size_t{16} << 20;

  StoreBudget& budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> waiting_;
  std::vector<std::vector<std::uint8_t>> spare_;
  // Guarded by `mutex_`, counted by the roles held.
  int handers_ = 0;
  int makers_ = 0;
  bool stopping_ = false;
};
