#pragma once

// Decodes a run's frames and makes their files in lanes, each a thread with a decoder, handing
// every file to the run's FrameStore. Decoding one stream is mostly serial, so a second decoder
// working further on is what keeps a second core busy.
//
// With several lanes, the run's positions are cut into stretches that begin at key frames and
// span some dozens of frames, so a lane starts each stretch without decoding what another lane
// decodes; lanes take stretches in order, at most as many ahead of the caller as there are
// lanes. With one lane, the request's own decoder takes every position in one stretch. Where no
// thread can be started, the caller's thread makes each position's file as it takes it.

#include "avi/AviHandleOwners.h"
#include "run/FrameFile.h"
#include "run/FrameRun.h"
#include "run/FrameStore.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RunLanes {
 public:
  // Up to `laneCount` lanes for `request`, handing files to `store`. Several lanes need the
  // request's stream (each opens a decoder of its own) and more than one stretch; otherwise one
  // lane runs on the request's decoder. Never null.
  static std::unique_ptr<RunLanes> start(const RunRequest& request, FrameStore& store, int laneCount);
  // Stops the store and the lanes.
  ~RunLanes();
  RunLanes(const RunLanes&) = delete;
  RunLanes& operator=(const RunLanes&) = delete;

  // The positions counted from 0 to the run's end.
  std::int64_t count() const { return count_; }
  // The number of lanes decoding on threads of their own (0 when the caller makes the files).
  std::size_t threads() const { return started_; }
  // The caller is about to take position `index` (granted in the store): stretches behind it
  // are passed, and without threads its file is made here.
  void reach(std::int64_t index);

 private:
  struct Lane {
    explicit Lane(const RunRequest& request) : maker(request.format, request.quality) {}
    PGETFRAME decoder = nullptr;
    GetFramePtr owned;
    FrameFileMaker maker;
    std::thread thread;
  };

  RunLanes(const RunRequest& request, FrameStore& store);
  bool openLanes(int laneCount);
  void startThreads();
  // The end (exclusive) of the stretch that begins at index `begin`.
  std::int64_t stretchEnd(std::int64_t begin) const noexcept;
  void work(Lane& lane) noexcept;
  // The next stretch, once few enough are ahead of the caller; false when the run is over or
  // stopping.
  bool nextStretch(std::int64_t& begin, std::int64_t& end) noexcept;
  // Decodes position `index`, makes its file and hands it to the store.
  void produce(Lane& lane, std::int64_t index) noexcept;

  const RunRequest& request_;
  FrameStore& store_;
  std::int64_t count_ = 0;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::size_t started_ = 0;
  bool severalStretches_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  // The ends of the stretches handed out and not yet passed by the caller, oldest first.
  static constexpr std::size_t kMostStretches = 16;
  std::array<std::int64_t, kMostStretches> ends_{};
  std::size_t firstEnd_ = 0;
  std::size_t endCount_ = 0;
  // Cutting stretches reads the file: one lane at a time, and not under `mutex_`.
  std::mutex cutting_;
  std::int64_t nextBegin_ = 0;
};
