#include "run/FrameLook.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Contrast is measured on the picture reduced to kLookWidth, where film grain averages out to a
// standard deviation near 1 while a dark night scene keeps 4 or more.
constexpr double kFeatureless = 2.5;
// Dark: limited-range black is 16, and a fade's last frames stay below this.
constexpr double kBlackBrightness = 40;
// Past this, a further blur takes less than half of the edges' strength away: sharp pictures
// measure 0.2 to 0.45, a defocused or smeared one 0.65 and more.
constexpr double kBlurred = 0.55;
// The blur the measure re-blurs with: as the method, 9 samples.
constexpr int kReblurTaps = 9;

double standardDeviation(const Plane& plane, double& mean) {
  if (plane.samples.empty()) return mean = 0;
  double sum = 0;
  double squares = 0;
  for (const std::uint8_t sample : plane.samples) {
    sum += sample;
    squares += static_cast<double>(sample) * sample;
  }
  const auto n = static_cast<double>(plane.samples.size());
  mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

// The blur effect along rows (`acrossRows`) or down columns.
double blurAlong(const Plane& luma, bool acrossRows) {
  const int dx = acrossRows ? 1 : 0;
  const int length = dx != 0 ? luma.width : luma.height;
  const int lines = dx != 0 ? luma.height : luma.width;
  if (length < 2) return 0;
  double edges = 0;
  double kept = 0;
  std::vector<double> line(static_cast<std::size_t>(length));
  std::vector<double> blurred(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = dx != 0 ? luma.at(i, l) : luma.at(l, i);
    for (int i = 0; i < length; ++i) {
      double sum = 0;
      for (int t = -kReblurTaps / 2; t <= kReblurTaps / 2; ++t) {
        sum += line[static_cast<std::size_t>(std::clamp(i + t, 0, length - 1))];
      }
      blurred[static_cast<std::size_t>(i)] = sum / kReblurTaps;
    }
    for (int i = 1; i < length; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const double sharp = std::abs(line[at] - line[at - 1]);
      const double soft = std::abs(blurred[at] - blurred[at - 1]);
      edges += sharp;
      kept += std::max(0.0, sharp - soft);
    }
  }
  if (edges <= 0) return 1;
  return (edges - kept) / edges;
}

}  // namespace

LookMeasures lookMeasuresOf(const Plane& luma, const Plane& cb, const Plane& cr) {
  LookMeasures measures;
  measures.contrast = standardDeviation(luma, measures.brightness);
  double unused = 0;
  measures.colours = std::max(standardDeviation(cb, unused), standardDeviation(cr, unused));
  measures.blur = std::max(blurAlong(luma, true), blurAlong(luma, false));
  return measures;
}

FrameLook lookOf(const LookMeasures& m) {
  if (m.brightness <= kBlackBrightness && m.contrast <= kFeatureless) return FrameLook::black;
  if (m.contrast <= kFeatureless && m.colours <= kFeatureless) return FrameLook::flat;
  if (m.blur >= kBlurred) return FrameLook::blurred;
  return FrameLook::picture;
}

FrameLook lookOf(const PictureView& picture) {
  const PicturePlanes planes = planesOf(picture, kLookWidth);
  return lookOf(lookMeasuresOf(planes.luma, planes.cb, planes.cr));
}

const char* lookName(FrameLook look) {
  switch (look) {
    case FrameLook::black:
      return "negro";
    case FrameLook::flat:
      return "de un solo color";
    case FrameLook::blurred:
      return "borroso";
    case FrameLook::picture:
      break;
  }
  return "";
}
