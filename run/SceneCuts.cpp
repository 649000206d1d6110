#include "run/SceneCuts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Frames a flash lasts at most: the picture back within this many frames is no cut.
constexpr std::int64_t kLongestFlash = 2;
// Frames on each side whose changes make the level a cut must stand out from.
constexpr std::int64_t kAround = 4;
// A fade or dissolve begins where the picture moves (FrameChange::pixels) at least this much
// from one frame to the next, and this many times more than over the frames before it ...
constexpr double kLeastFadeMove = 0.004;
constexpr double kFadeRise = 1.6;
constexpr std::int64_t kCalmFrames = 5;
// ... and ends before the picture moves less than this part of its moves within the fade.
constexpr double kFadeDrop = 0.6;
// The longest fade, in frames: 10 s at 30 fps.
constexpr std::int64_t kLongestFade = 300;
// The frames of a fade are mixes of the frames before and after it: the part of the whole change
// a frame of one may stand off its mix, on average.
constexpr double kMixOff = 0.3;
// A fade's last frame counts as black or one colour below this spread of its grid (0 to 255).
constexpr double kFlatSpread = 4;

std::vector<double> changesOf(const std::vector<FrameSignature>& frames) {
  std::vector<double> changes(frames.size(), 0.0);
  for (std::size_t i = 1; i < frames.size(); ++i) changes[i] = changeBetween(frames[i - 1], frames[i]).score();
  return changes;
}

// The level of change around frame i, leaving out i and any frame within a flash of it.
double levelAround(const std::vector<double>& changes, std::int64_t i) {
  std::vector<double> around;
  const auto n = static_cast<std::int64_t>(changes.size());
  for (std::int64_t k = std::max<std::int64_t>(1, i - kAround); k <= std::min(n - 1, i + kAround); ++k) {
    if (std::abs(k - i) > kLongestFlash) around.push_back(changes[static_cast<std::size_t>(k)]);
  }
  if (around.empty()) return 0;
  return *std::max_element(around.begin(), around.end());
}

// Whether the picture before frame i comes back within a flash's length after it.
bool comesBack(const std::vector<FrameSignature>& frames, std::int64_t i, double threshold) {
  const auto n = static_cast<std::int64_t>(frames.size());
  for (std::int64_t k = i + 1; k <= std::min(n - 1, i + kLongestFlash); ++k) {
    if (changeBetween(frames[static_cast<std::size_t>(i - 1)], frames[static_cast<std::size_t>(k)]).score() <
        threshold / 2) {
      return true;
    }
  }
  return false;
}

// Whether frame i - 1 was itself a flash: the picture before it is back at frame i.
bool endsAFlash(const std::vector<FrameSignature>& frames, std::int64_t i, double threshold) {
  for (std::int64_t k = i - kLongestFlash - 1; k < i - 1; ++k) {
    if (k < 0) continue;
    if (changeBetween(frames[static_cast<std::size_t>(k)], frames[static_cast<std::size_t>(i)]).score() <
        threshold / 2) {
      return true;
    }
  }
  return false;
}

// How far the change at frame i stands out from the changes around it: a cut's score.
double standingOut(const std::vector<double>& changes, std::int64_t i) {
  return changes[static_cast<std::size_t>(i)] - levelAround(changes, i);
}

bool isCut(const std::vector<FrameSignature>& frames, const std::vector<double>& changes, std::int64_t i,
           double threshold) {
  if (standingOut(changes, i) < threshold) return false;
  return !comesBack(frames, i, threshold) && !endsAFlash(frames, i, threshold);
}

// How far a frame stands off the mix of `from` and `to` nearest it, against how far `to` is from
// `from`; 0 for an exact mix.
double offMix(const FrameSignature& frame, const FrameSignature& from, const FrameSignature& to) {
  double along = 0;
  double length = 0;
  for (std::size_t i = 0; i < frame.luma.size(); ++i) {
    const double step = static_cast<double>(to.luma[i]) - from.luma[i];
    along += (static_cast<double>(frame.luma[i]) - from.luma[i]) * step;
    length += step * step;
  }
  if (length <= 0) return 1;
  const double part = std::clamp(along / length, 0.0, 1.0);
  double off = 0;
  double whole = 0;
  for (std::size_t i = 0; i < frame.luma.size(); ++i) {
    const double mix = from.luma[i] + part * (static_cast<double>(to.luma[i]) - from.luma[i]);
    off += std::abs(frame.luma[i] - mix);
    whole += std::abs(static_cast<double>(to.luma[i]) - from.luma[i]);
  }
  return off / whole;
}

double spreadOf(const FrameSignature& frame) {
  double sum = 0;
  double squares = 0;
  for (const std::uint8_t sample : frame.luma) {
    sum += sample;
    squares += static_cast<double>(sample) * sample;
  }
  const auto n = static_cast<double>(frame.luma.size());
  return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
}

// A fade or dissolve from frame `before` to frame `last`, with the frames between changing: its
// score, or 0 when it is none.
double fadeScore(const std::vector<FrameSignature>& frames, std::int64_t before, std::int64_t last, double threshold) {
  const FrameSignature& from = frames[static_cast<std::size_t>(before)];
  const FrameSignature& to = frames[static_cast<std::size_t>(last)];
  const double score = changeBetween(from, to).score();
  if (score < threshold || last - before < 2) return 0;
  double off = 0;
  for (std::int64_t k = before + 1; k < last; ++k) off += offMix(frames[static_cast<std::size_t>(k)], from, to);
  if (off / static_cast<double>(last - before - 1) > kMixOff) return 0;
  return score;
}

// How much of the picture moves from each frame to the next (FrameChange::pixels), a flash's
// frames and cuts taken as the frame before them, so that neither starts or ends a fade.
std::vector<double> movesOf(const std::vector<FrameSignature>& frames, const std::vector<double>& changes,
                            const std::vector<bool>& cut, double threshold) {
  std::vector<double> moves(frames.size(), 0.0);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const bool jump = cut[i] || changes[i] >= threshold;
    moves[i] = jump ? moves[i - 1] : changeBetween(frames[i - 1], frames[i]).pixels;
  }
  return moves;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double medianBetween(const std::vector<double>& moves, std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 1);
  if (last < first) return 0;
  return medianOf(std::vector<double>(moves.begin() + first, moves.begin() + last + 1));
}

struct Fade {
  std::int64_t last = 0;
  double score = 0;
};

// The fades and dissolves of `frames`: a stretch where the picture moves steadily more than just
// before it, up to where it moves much less again, that mixes the frames either side of it.
std::vector<Fade> fadesOf(const std::vector<FrameSignature>& frames, const std::vector<double>& changes,
                          const std::vector<bool>& cut, double threshold) {
  std::vector<Fade> fades;
  const std::vector<double> moves = movesOf(frames, changes, cut, threshold);
  const auto n = static_cast<std::int64_t>(frames.size());
  const auto at = [&](std::int64_t k) { return moves[static_cast<std::size_t>(k)]; };
  for (std::int64_t first = 2; first < n; ++first) {
    // After a black or single-colour frame, whatever moves fades in.
    const bool fromFlat = spreadOf(frames[static_cast<std::size_t>(first - 1)]) < kFlatSpread;
    if (cut[static_cast<std::size_t>(first)] || changes[static_cast<std::size_t>(first)] >= threshold ||
        at(first) < kLeastFadeMove ||
        (!fromFlat && at(first) < kFadeRise * medianBetween(moves, first - kCalmFrames, first - 1))) {
      continue;
    }
    // Its end: the last frame before the picture moves much less for two frames. One that runs
    // into a cut or the end of the frames never settles on its new picture: no fade shows there.
    std::int64_t last = first;
    bool settles = false;
    while (last + 2 < n && !cut[static_cast<std::size_t>(last + 1)] && !cut[static_cast<std::size_t>(last + 2)]) {
      const double level = kFadeDrop * medianBetween(moves, first, last);
      settles = at(last + 1) < level && at(last + 2) < level;
      if (settles) break;
      ++last;
    }
    if (!settles || last - first + 1 > kLongestFade) continue;
    if (const double score = fadeScore(frames, first - 1, last, threshold); score > 0) {
      fades.push_back(Fade{last, score});
      first = last;
    }
  }
  return fades;
}

}  // namespace

std::vector<SceneStart> sceneStarts(const std::vector<FrameSignature>& frames, double threshold) {
  std::vector<SceneStart> starts;
  if (frames.empty()) return starts;
  starts.push_back(SceneStart{0, 0, false});
  const std::vector<double> changes = changesOf(frames);
  const auto n = static_cast<std::int64_t>(frames.size());
  std::vector<bool> cut(frames.size(), false);
  for (std::int64_t i = 1; i < n; ++i) {
    cut[static_cast<std::size_t>(i)] = isCut(frames, changes, i, threshold);
    if (cut[static_cast<std::size_t>(i)]) starts.push_back(SceneStart{i, standingOut(changes, i), false});
  }
  for (const Fade& fade : fadesOf(frames, changes, cut, threshold)) {
    if (spreadOf(frames[static_cast<std::size_t>(fade.last)]) >= kFlatSpread) {
      starts.push_back(SceneStart{fade.last, fade.score, true});
    }
  }
  std::sort(starts.begin(), starts.end(), [](const SceneStart& a, const SceneStart& b) { return a.index < b.index; });
  starts.erase(std::unique(starts.begin(), starts.end(),
                           [](const SceneStart& a, const SceneStart& b) { return a.index == b.index; }),
               starts.end());
  return starts;
}
