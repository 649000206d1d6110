#pragma once

// Decodes a run's frames and makes their files in lanes, each a thread with a decoder, handing
// every file to the run's FrameStore. Decoding one stream is mostly serial, so a second decoder
// working further on is what keeps a second core busy.
//
// With several lanes, the run's positions are cut into stretches that begin at key frames and
// span some dozens of frames, so a lane starts each stretch without decoding what another lane
// decodes; lanes take stretches in order, at most as many ahead of the caller as there are
// lanes. With one stretch, one lane takes every position: on a decoder of its own where one
// other thread makes files beside it, otherwise on the request's decoder (which decodes on threads
// of its own). Where no thread can be started, the caller's thread makes each position's file as
// it takes it.
//
// A run with fewer stretches than lanes (long groups, one key frame) would leave cores idle:
// the threads with no stretch to decode make the files of frames the lane decoding the earliest
// stretch hands over (HandedFrames.h). Only that lane hands frames over, oldest first, so the
// file the caller waits for next is never behind a file that waits for its turn.

#include "avi/AviHandleOwners.h"
#include "run/FrameFile.h"
#include "run/FrameStore.h"
#include "run/HandedFrames.h"
#include "run/RunRequest.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RunLanes {
 public:
  // Up to `laneCount` lanes for `request`, handing files to `store`. Several lanes need the
  // request's stream (each opens a decoder of its own) and more than one stretch; otherwise one
  // lane decodes every position, and threads up to `laneCount` make the files of frames it hands
  // over. Never null.
  static std::unique_ptr<RunLanes> start(const RunRequest& request, FrameStore& store, int laneCount);
  // Stops the store and the lanes (see finish()).
  ~RunLanes();
  RunLanes(const RunLanes&) = delete;
  RunLanes& operator=(const RunLanes&) = delete;

  // The positions counted from 0 to the run's end.
  std::int64_t count() const { return count_; }
  // The number of lanes decoding on threads of their own (0 when the caller makes the files).
  std::size_t threads() const { return started_ - makers_; }
  // The number of threads that only make the files of frames lanes hand over.
  std::size_t makers() const { return makers_; }
  // The frames handed over so far to be made into files on another thread.
  std::int64_t handedOver() const { return handedOver_.load(); }
  // The caller is about to take position `index` (its turn open in the store): stretches behind
  // it are passed, and without threads its file is made here.
  void reach(std::int64_t index);
  // Stops the store and the lanes and waits for every lane to end, calling `meanwhile` every few
  // dozen milliseconds while one is still inside its decoder or a write, so that the window
  // keeps running.
  void finish(const std::function<void()>& meanwhile);

 private:
  struct Lane {
    explicit Lane(const RunRequest& request) : maker(request.format, request.quality) {}
    // Null for a thread that only makes files handed over.
    PGETFRAME decoder = nullptr;
    GetFramePtr owned;
    FrameFileMaker maker;
    std::thread thread;
    // The index the lane's stretch begins at, while it decodes one; guarded by `mutex_`.
    std::int64_t stretchBegin = -1;
    // What the lane's next file and frame may take of the budget: the sizes of the last file it
    // made itself and of the last frame it decoded.
    std::size_t lastFileBytes = 0;
    std::size_t lastFrameBytes = 0;
    // The lane's part in the handing over of frames, while it has one.
    HandedFrames::Role role;
  };

  RunLanes(const RunRequest& request, FrameStore& store);
  bool openLanes(int laneCount);
  // Threads that only make files handed over, up to `laneCount` threads in all.
  void addMakers(int laneCount);
  void startThreads();
  // Starts the thread of `lane`; false when no thread can be started.
  bool startThread(Lane& lane);
  // The end (exclusive) of the stretch that begins at index `begin`.
  std::int64_t stretchEnd(std::int64_t begin) const noexcept;
  void work(Lane& lane) noexcept;
  // The next stretch, once few enough are ahead of the caller; false when the run is over or
  // stopping.
  bool nextStretch(std::int64_t& begin, std::int64_t& end) noexcept;
  // Decodes position `index` and hands it over (from a lane's own thread) or makes its file.
  void produce(Lane& lane, std::int64_t index, bool onThread) noexcept;
  // Makes the file of `index` from the packed DIB `pDib` (null: no picture) and hands it to the
  // store.
  void make(FrameFileMaker& maker, std::int64_t index, const void* pDib) noexcept;
  // Whether `lane` decodes the earliest stretch still being decoded.
  bool decodesEarliest(const Lane& lane);
  // Makes the files of frames handed over until no lane is left to hand one.
  void makeHandedFrames(Lane& lane) noexcept;
  void makeHanded(Lane& lane, HandedFrames::Frame&& frame) noexcept;
  // Ends `making`, a maker's part held by `lane`, first making what would be left with no maker.
  void stopMaking(Lane& lane, HandedFrames::Role& making) noexcept;
  // A lane ahead of the earliest whose next file the budget has no room for would wait for its
  // turn with its core idle: it makes the frames the earliest lane hands over until there is
  // room or it decodes the earliest stretch itself. False when the run is stopping.
  bool makeWhileNoRoom(Lane& lane) noexcept;
  bool stopping();

  const RunRequest& request_;
  FrameStore& store_;
  HandedFrames handed_;
  std::int64_t count_ = 0;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::size_t started_ = 0;
  std::size_t makers_ = 0;
  std::atomic<std::int64_t> handedOver_{0};
  bool severalStretches_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  // The ends of the stretches handed out and not yet passed by the caller, oldest first.
  static constexpr std::size_t kMostStretches = 16;
  std::array<std::int64_t, kMostStretches> ends_{};
  std::size_t firstEnd_ = 0;
  std::size_t endCount_ = 0;
  // Lanes whose threads have left work().
  std::size_t ended_ = 0;
  // Cutting stretches reads the file: one lane at a time, and not under `mutex_`.
  std::mutex cutting_;
  std::int64_t nextBegin_ = 0;
};
