#include "tests/cli/SceneFootage.h"

#include "tests/support/FfmpegCli.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The font of the text shot, the one the contact sheets draw with.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

bool FootageTruth::rightStill(int position) const {
  if (position == 0 || std::find(cuts.begin(), cuts.end(), position) != cuts.end()) return true;
  return std::abs(position - crossFadeEnd) <= 2 || std::abs(position - fadeInEnd) <= 2;
}

std::vector<int> FootageTruth::neededStills() const {
  std::vector<int> stills{0};
  stills.insert(stills.end(), cuts.begin(), cuts.end());
  return stills;
}

FootageTruth writeSceneFootage(const FootageFormat& format, const std::string& path) {
  const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
  const std::string wide = std::to_string(format.width * 4) + "x" + std::to_string(format.height);
  const std::string source = "=s=" + size + ":r=" + format.rate;
  const std::string common = ",format=yuv444p,setsar=1";
  const std::string w = std::to_string(format.width);
  const std::string h = std::to_string(format.height);
  // Shots: a test card (2 s), a fractal zooming (2 s), moving text (2 s), noisy bars (3 s)
  // cross-fading over 1 s into a turning test card (3 s), a fast pan across a fractal (2 s) that
  // fades out over its last 0.6 s into a game of life (3 s) fading in over 0.6 s, with its 40th
  // frame white, and a test card in other colours (2 s).
  const std::string graph =
      "testsrc2" + source + ":d=2" + common + "[a];" + "mandelbrot" + source + ",trim=duration=2" + common + "[b];" +
      "color" + source + ":c=0x224466:d=2,drawtext=fontfile=" + kFont +
      ":text='Escena %{n}':fontsize=h/6:fontcolor=white:x=(w-tw)/2+n*2:y=(h-th)/2" + common + "[c];" + "smptebars" +
      source + ":d=3,noise=alls=30:allf=t+u" + common + "[d];" + "testsrc" + source + ":d=3,hue=H=2*PI*t/3" + common +
      "[e];" + "[d][e]xfade=transition=fade:duration=1:offset=2[de];" + "mandelbrot=s=" + wide + ":r=" + format.rate +
      ",trim=duration=2,crop=" + w + ":" + h + ":'min(t*" + w + "*1.5," + std::to_string(3 * format.width) +
      ")':0,fade=out:st=1.4:d=0.6" + common + "[f];" + "life" + source +
      ":mold=10:ratio=0.5:death_color=#C83232:life_color=#00ff00,trim=duration=3,"
      "fade=in:st=0:d=0.6,drawbox=c=white:t=fill:enable='eq(n\\,40)'" +
      common + "[g];" + "testsrc2" + source + ":d=2,hue=h=90" + common + "[h];" +
      "[a][b][c][de][f][g][h]concat=n=7:v=1:a=0[v]";
  testsupport::ffmpegCliWrite("-filter_complex \"" + graph + "\" -map '[v]' " + format.encoding, path);
  const int f = format.framesASecond;
  const int fade = static_cast<int>(std::ceil(0.6 * f - 1e-9));
  FootageTruth truth;
  truth.cuts = {2 * f, 4 * f, 6 * f, 11 * f, 16 * f};
  truth.crossFadeFirst = 8 * f + 1;
  truth.crossFadeEnd = 9 * f;
  truth.panFirst = 11 * f;
  truth.panLast = 13 * f - 1;
  truth.fadeOutFirst = 13 * f - fade;
  truth.fadeInEnd = 13 * f + fade;
  truth.flash = 13 * f + 40;
  truth.frames = 18 * f;
  return truth;
}

const std::vector<FootageFormat>& footageFormats() {
  static const std::vector<FootageFormat> formats{
      {"mp4", 640, 360, "25", 25, "-pix_fmt yuv420p -c:v libx264 -bf 3 -g 250 -x264-params scenecut=0"},
      {"mkv", 353, 241, "30000/1001", 30, "-pix_fmt yuv444p -c:v libx264 -bf 2 -g 12 -x264-params scenecut=0"},
      {"avi", 320, 240, "30", 30, "-pix_fmt yuv420p -c:v mpeg4 -bf 2 -g 250 -q:v 4"},
  };
  return formats;
}
