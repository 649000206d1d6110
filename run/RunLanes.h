#pragma once

// Decodes a run's frames and writes their files in several lanes at once, each lane a thread with
// a decoder of its own. Decoding one stream is mostly serial, so a second decoder working further
// on is what keeps a second core busy.
//
// The run's positions are cut into stretches that begin at key frames and span some dozens of
// frames, so a lane starts each of its stretches without decoding what another lane decodes.
// Lanes take stretches in order, at most one more than there are lanes ahead of the caller. Each
// lane writes its files under no name; the caller takes the outcomes in position order and names
// the files, so files appear in order, none after a failure before the caller has shown it, and
// those never taken never appear. A file that cannot be written under no name (its name is in
// use, the file system has no unnamed files) waits until the caller has taken every earlier
// position, then is written under its name by its lane.

#include "avi/AviHandleOwners.h"
#include "image/JPEG.h"
#include "image/StagedFile.h"
#include "run/FrameRun.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RunLanes {
 public:
  // How one position ended in its lane.
  struct Outcome {
    // False when the decoder gave no usable frame.
    bool picture = false;
    JpegSaveResult saved = JpegSaveResult::Saved;
    // The system's error number of a failed write, or 0.
    int error = 0;
    // Staged under no name; null when written under its name already, or when it failed.
    std::unique_ptr<StagedFile> file;
  };

  // Lanes for `request`, each with a decoder of its own on `request.stream`; null when the run
  // has a single stretch or fewer than two decoders could be opened.
  static std::unique_ptr<RunLanes> start(const RunRequest& request, int laneCount);
  // Stops the lanes; files not taken are left without a name.
  ~RunLanes();
  RunLanes(const RunLanes&) = delete;
  RunLanes& operator=(const RunLanes&) = delete;

  // The outcome of the run's `index`-th position (counted from 0), once its lane has it. The
  // caller takes every position in order.
  Outcome take(std::int64_t index);

 private:
  struct Stretch {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::size_t lane = 0;
  };
  struct Lane {
    GetFramePtr decoder;
    std::vector<std::uint8_t> jpeg;
    // Outcomes of this lane's positions, in order, not yet taken.
    std::deque<Outcome> done;
    std::thread thread;
  };

  explicit RunLanes(const RunRequest& request);
  // The end (exclusive) of the stretch that begins at index `begin`.
  std::int64_t stretchEnd(std::int64_t begin) const;
  void work(std::size_t lane);
  // The next stretch for `lane`, once few enough are ahead of the caller; false when the run is
  // over or stopping.
  bool nextStretch(std::size_t lane, Stretch& stretch);
  Outcome produce(Lane& lane, std::int64_t index);
  // Waits until the caller has taken every position before `index`; false when stopping.
  bool awaitTurn(std::int64_t index);

  const RunRequest& request_;
  std::int64_t count_ = 0;
  std::vector<std::unique_ptr<Lane>> lanes_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  // Stretches handed out and not yet passed by the caller, in order.
  std::deque<Stretch> stretches_;
  std::int64_t nextBegin_ = 0;
  // Positions taken by the caller so far.
  std::int64_t taken_ = 0;
};
