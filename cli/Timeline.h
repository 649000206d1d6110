#pragma once

// A file's positions and the times they show at, made once when the file is planned and owned by
// the plan. A stream at a constant rate (AVI) shows position p at p × scale / rate seconds,
// exactly, so a stream that starts after position 0 starts after time 0; a stream with times of
// its own (any other container) shows each frame at its presentation time from the first frame's,
// in microseconds, and positions past its end go on at the stream's rate. Every question of
// positions and times is asked through ticks(): a time in units of a fixed fraction of a second.

#include <cstdint>
#include <vector>

// A stream's rate: `rate` / `scale` frames a second (AVISTREAMINFO's dwRate and dwScale).
struct StreamRate {
  std::uint32_t rate = 0;
  std::uint32_t scale = 0;
  // False for a stream whose header gives no rate.
  bool known() const { return rate != 0 && scale != 0; }
};

class Timeline {
 public:
  using Wide = __int128;

  // No times: a stream whose header gives no rate and whose frames carry no times.
  Timeline() = default;
  // Positions at a constant rate; no times when the rate is not known.
  Timeline(StreamRate rate) : rate_(rate) {}  // NOLINT(google-explicit-constructor): a rate is a timeline
  // Positions at the times `microseconds` gives (one for each position from the first frame's,
  // and one more: the end of the last frame), at `rate` past the end.
  static Timeline stamped(std::vector<std::int64_t> microseconds, StreamRate rate);

  // False when positions have no times.
  bool known() const { return stamped_ ? !microseconds_.empty() : rate_.known(); }
  // The rate the stream states (for a stamped stream, perhaps not its frames').
  StreamRate rate() const { return rate_; }
  // Ticks in a second: the unit of ticks().
  std::int64_t ticksPerSecond() const { return stamped_ ? kMicroseconds : rate_.rate; }
  // The time of `position` (0 or more) in ticks; never less than an earlier position's.
  Wide ticks(std::int64_t position) const;
  // Whether `position`'s time lies less than a millisecond from the nearest other time before or
  // after it (frames of the same time count as one).
  bool closeToANeighbour(std::int64_t position) const;

  // The first position from 0 for which `reached` (false, then true as positions grow) is true;
  // a position past the last a stream can hold when none is.
  template <typename Reached>
  std::int64_t firstWhere(Reached reached) const {
    std::int64_t low = 0;
    std::int64_t high = kPastEvery;
    while (low < high) {
      const std::int64_t middle = low + (high - low) / 2;
      if (reached(middle)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }

  static constexpr std::int64_t kMicroseconds = 1'000'000;
  // Beyond every 32-bit position, small enough that ticks times a million stay within Wide.
  static constexpr std::int64_t kPastEvery = std::int64_t{1} << 33;

 private:
  StreamRate rate_;
  bool stamped_ = false;
  std::vector<std::int64_t> microseconds_;
};
