// Where shots begin, decided from frames drawn here: a cut, a one-frame flash, a dissolve, a fade
// through black, a fast pan and a still shot, each at an awkward size.

#include "run/SceneCuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Both sides are prime, so no split of a picture into equal blocks of more than one sample comes
// out even.
constexpr int kWidth = 67;
constexpr int kHeight = 37;

// A picture by its Y, Cb and Cr at each point.
using Drawing = std::function<void(int x, int y, int& luma, int& cb, int& cr)>;

// All three planes have the full picture size, with no halved chroma as in 4:2:0, so one index
// serves luma, cb and cr alike.
PicturePlanes planesOf(const Drawing& draw) {
  PicturePlanes planes;
  for (Plane* plane : {&planes.luma, &planes.cb, &planes.cr}) {
    *plane = Plane{kWidth, kHeight, std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight)};
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int luma = 0;
      int cb = 128;
      int cr = 128;
      draw(x, y, luma, cb, cr);
      const auto at = static_cast<std::size_t>(y * kWidth + x);
      // The cast alone would wrap, turning 256 into 0, so a value out of range is held at the
      // nearer end first.
      planes.luma.samples[at] = static_cast<std::uint8_t>(std::clamp(luma, 0, 255));
      planes.cb.samples[at] = static_cast<std::uint8_t>(std::clamp(cb, 0, 255));
      planes.cr.samples[at] = static_cast<std::uint8_t>(std::clamp(cr, 0, 255));
    }
  }
  return planes;
}

// Two shots unlike each other, a texture wider than the picture for a pan, and plain colours.
void stripes(int x, int y, int& luma, int& cb, int& cr) {
  // Bands are nine columns wide, so x = 66 lies in band 7 and luma runs from 40 at the top left to
  // 40 + 175 + 36 = 251 at the bottom right.
  luma = 40 + (x / 9) * 25 + y;
  cb = 90 + (x / 9) * 8;
  cr = 170 - y;
}
void rings(int x, int y, int& luma, int& cb, int& cr) {
  const double r = std::hypot(x - kWidth / 2.0, y - kHeight / 2.0);
  luma = 128 + static_cast<int>(90 * std::sin(r / 2.5));
  cb = 150 + static_cast<int>(40 * std::cos(r / 4));
  cr = 100;
}
// Accepts an x beyond the picture's width, which the pan relies on. The two sines add up to at
// most 110 either way, so the result stays within 18 to 238.
int texture(int x, int y) {
  return 128 + static_cast<int>(60 * std::sin(x * 0.37) + 50 * std::sin(y * 0.21 + x * 0.05));
}

// Keeps signatures, not pictures; a frame's place in the vector is the index the expected starts
// refer to.
struct Film {
  std::vector<FrameSignature> frames;
  void add(const Drawing& draw, int count = 1) {
    for (int i = 0; i < count; ++i) frames.push_back(signatureOf(planesOf(draw)));
  }
  // `count` frames from `from` to `to`, each a mix, as a dissolve draws them: the last is `to`.
  void dissolve(const Drawing& from, const Drawing& to, int count) {
    // Counting from 1 leaves out the pure `from` and makes the last part exactly 1. With a count
    // of 15 after 20 frames of stripes, the mixes take indices 20 to 34, and 34 is the first whole
    // picture of rings.
    for (int k = 1; k <= count; ++k) {
      const double part = static_cast<double>(k) / count;
      // Capturing by reference works because add draws at once and stores only the signature, so
      // nothing refers to `part` after this pass.
      add([&](int x, int y, int& luma, int& cb, int& cr) {
        int l1 = 0, b1 = 0, r1 = 0, l2 = 0, b2 = 0, r2 = 0;
        from(x, y, l1, b1, r1);
        to(x, y, l2, b2, r2);
        luma = static_cast<int>(std::lround(l1 + part * (l2 - l1)));
        cb = static_cast<int>(std::lround(b1 + part * (b2 - b1)));
        cr = static_cast<int>(std::lround(r1 + part * (r2 - r1)));
      });
    }
  }
};

const Drawing kStripes = stripes;
const Drawing kRings = rings;
const Drawing kBlack = [](int, int, int& luma, int& cb, int& cr) { luma = 16, cb = 128, cr = 128; };
const Drawing kWhite = [](int, int, int& luma, int& cb, int& cr) { luma = 235, cb = 128, cr = 128; };

std::vector<std::int64_t> startsOf(const Film& film) {
  std::vector<std::int64_t> indices;
  for (const SceneStart& start : sceneStarts(film.frames, kDefaultSceneThreshold)) indices.push_back(start.index);
  return indices;
}

// The expected starts include 0, since a film's first frame begins a shot even where nothing is
// cut.
struct Case {
  const char* name;
  std::function<void(Film&)> make;
  std::vector<std::int64_t> starts;
};

TEST(SceneCutsTest, ShotsBeginWhereTheTableSays) {
  const Case cases[] = {
      {"a still shot", [](Film& f) { f.add(kStripes, 30); }, {0}},
      {"a cut", [](Film& f) { f.add(kStripes, 20), f.add(kRings, 20); }, {0, 20}},
      {"a cut on the second frame", [](Film& f) { f.add(kStripes, 1), f.add(kRings, 20); }, {0, 1}},
      {"a cut on the last frame", [](Film& f) { f.add(kStripes, 20), f.add(kRings, 1); }, {0, 20}},
      {"a one-frame white flash", [](Film& f) { f.add(kStripes, 20), f.add(kWhite), f.add(kStripes, 20); }, {0}},
      {"a two-frame flash", [](Film& f) { f.add(kStripes, 20), f.add(kWhite, 2), f.add(kStripes, 20); }, {0}},
      {"a dissolve of 15 frames: its end",
       [](Film& f) { f.add(kStripes, 20), f.dissolve(kStripes, kRings, 15), f.add(kRings, 20); },
       {0, 34}},
      {"a fade out, black, a fade in: the fade in's end",
       [](Film& f) {
         // Stripes fill 0 to 19, the fade out 20 to 29, black 30 to 34 and the fade in 35 to 46,
         // so the rings are first whole at 46.
         f.add(kStripes, 20), f.dissolve(kStripes, kBlack, 10), f.add(kBlack, 5), f.dissolve(kBlack, kRings, 12);
         f.add(kRings, 20);
       },
       {0, 46}},
      {"a fade out straight into a fade in",
       [](Film& f) {
         f.add(kStripes, 20), f.dissolve(kStripes, kBlack, 10), f.dissolve(kBlack, kRings, 10), f.add(kRings, 20);
       },
       {0, 39}},
      {"a fast pan, 3 samples a frame",
       [](Film& f) {
         // By the last frame the view has moved 3 * 39 = 117 columns, more than the width of 67,
         // so it shares no column with the first frame and still counts as one shot.
         for (int k = 0; k < 40; ++k) {
           f.add([k](int x, int y, int& luma, int& cb, int& cr) {
             luma = texture(x + 3 * k, y);
             cb = 120 + (texture(y, x + 3 * k) - 128) / 4;
             cr = 130;
           });
         }
       },
       {0}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    Film film;
    one.make(film);
    EXPECT_EQ(startsOf(film), one.starts);
  }
}

TEST(SceneCutsTest, AThresholdAboveEveryCutsScoreFindsNone) {
  Film film;
  film.add(kStripes, 20);
  film.add(kRings, 20);
  const std::vector<SceneStart> starts = sceneStarts(film.frames, kDefaultSceneThreshold);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_FALSE(starts[1].fade);
  EXPECT_GE(starts[1].score, kDefaultSceneThreshold);
  // A threshold just above the cut's own score drops the cut and leaves the start at 0; the
  // threshold itself is capped at 1.0.
  EXPECT_EQ(sceneStarts(film.frames, std::min(1.0, starts[1].score + 0.01)).size(), 1u);
  EXPECT_TRUE(sceneStarts({}, kDefaultSceneThreshold).empty());
}

}  // namespace
