#pragma once

// Where the shots of a stretch of frames begin, decided from every frame's signature: hard cuts,
// and the ends of fades and dissolves; a flash of a frame or two is no cut.

#include "run/FrameSignature.h"

#include <cstdint>
#include <vector>

// The threshold of a cut when none is given: cuts between shots score 0.5 to 1, motion and a
// fade's steps within a shot stay below 0.15.
constexpr double kDefaultSceneThreshold = 0.3;

// The first frame of one shot, by its index among the signatures.
struct SceneStart {
  std::int64_t index = 0;
  // How much changed (FrameChange::score()): at a cut, beyond the changes of the frames around
  // it; across a fade, from the frame before it to its last.
  double score = 0;
  bool fade = false;  // the end of a fade or dissolve rather than a cut
};

// The shots of `frames` (consecutive frames, in display order), the first frame's first. A cut at
// frame i: its change from frame i - 1 stands out by `threshold` or more from the changes of the
// frames around it (a fast pan changes every frame alike); unless within two frames the picture
// comes back to what it was (a flash). A fade or dissolve: a run of changing frames, each a mix of
// the frames before and after it, that changes the picture by `threshold` or more in all; its
// still is its last frame, none when that frame is black or one colour (a fade out).
std::vector<SceneStart> sceneStarts(const std::vector<FrameSignature>& frames, double threshold);
