// The frame measures scene detection and the empty-frame checks stand on, on frames FFmpeg's
// sources draw at test time: which frames count as black, one colour or blurred, and how much
// changes between two frames at a cut, in a fade, in a pan and at a flash.

#include "run/FrameLook.h"
#include "run/FramePicture.h"
#include "run/FrameSignature.h"
#include "tests/support/FfmpegCli.h"
#include "tests/support/FramePattern.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>
#include <map>
#include <string>

namespace {

using namespace testsupport;

// Odd on purpose of the row layout: 641 pixels of three bytes make 1923 bytes, which is no
// multiple of four, so a reader that ignored the stride would drift from row to row.
constexpr int kWidth = 641;
constexpr int kHeight = 359;

// The view is given the address of the image's own bytes, so the image has to outlive every use of
// the view.
PictureView viewOf(const DibImage& image) {
  return PictureView{image.bytes.data(), image.width, image.height, image.stride(), 3, true};
}

// Draws lavfi sources once each, lossless, and gives their frames through a filter.
class DrawnFrames {
 public:
  // Frame `index` of `source` (a lavfi source without its size) after `filter`.
  DibImage frame(const std::string& source, const std::string& filter, int index = 0) {
    const std::string path = fileOf(source);
    // The comma inside eq() is escaped because a bare one would end the filter. Frame 1 of the
    // left part gives "select=eq(n\,1),crop=641:359:0:0". Selecting comes first, so the index
    // counts frames as they were drawn.
    std::string chain = "select=eq(n\\," + std::to_string(index) + ")";
    if (!filter.empty()) chain += "," + filter;
    const std::vector<DibImage> frames = ffmpegCliFrames(path, kWidth, kHeight, chain);
    // Each source is drawn four frames long, so an index above 3 selects nothing and ends here
    // instead of handing back an empty list's front.
    if (frames.size() != 1) throw std::runtime_error("no frame " + std::to_string(index) + " of " + source);
    return frames.front();
  }

 private:
  // Draws a source the first time it is asked for and returns the same path afterwards. The number
  // in the name is the count of sources known so far: source0.mkv, then source1.mkv. Entries are
  // never removed, so no name comes twice, and a source is entered after its drawing, so a throw
  // from that leaves nothing recorded.
  std::string fileOf(const std::string& source) {
    const auto known = files_.find(source);
    if (known != files_.end()) return known->second;
    const std::string path = (folder_.path() / ("source" + std::to_string(files_.size()) + ".mkv")).string();
    // Drawn larger, so that a pan can crop its way across.
    ffmpegCliWrite("-f lavfi -i '" + source + "=size=1282x360:rate=25' -frames:v 4 -c:v ffv1 -pix_fmt bgr0", path);
    files_.emplace(source, path);
    return path;
  }

  TempDir folder_;
  std::map<std::string, std::string> files_;
};

// Built on first use and shared by the tests of this process, so a source used by many table rows
// is drawn once. The folder with the drawings lives until the program ends.
DrawnFrames& drawn() {
  static DrawnFrames frames;
  return frames;
}

// The left part of the drawn frame, the picture a camera would show.
const std::string kLeft = "crop=641:359:0:0";

struct LookCase {
  const char* name;
  const char* source;
  std::string filter;
  FrameLook expected;
};

// Several rows sit on either side of a limit: the test card at a tenth of its brightness is still
// a picture and at a fiftieth is black, and a blur of sigma 1 passes where sigma 8 does not. The
// filters are joined from kLeft while the program starts, so kLeft has to stay defined above this
// table.
const LookCase kLooks[] = {
    {"a test card", "testsrc2", kLeft, FrameLook::picture},
    {"a fractal", "mandelbrot", kLeft, FrameLook::picture},
    {"a fractal at half brightness, mid-fade", "mandelbrot", kLeft + ",colorchannelmixer=rr=.5:gg=.5:bb=.5",
     FrameLook::picture},
    {"a night scene: dark but detailed", "mandelbrot", kLeft + ",colorchannelmixer=rr=.15:gg=.15:bb=.15",
     FrameLook::picture},
    {"a dim test card, the fade's last tenth", "testsrc2", kLeft + ",colorchannelmixer=rr=.1:gg=.1:bb=.1",
     FrameLook::picture},
    {"the fade's last frame but one", "testsrc2", kLeft + ",colorchannelmixer=rr=.02:gg=.02:bb=.02", FrameLook::black},
    {"black", "testsrc2", kLeft + ",drawbox=c=black:t=fill", FrameLook::black},
    {"black with film grain", "testsrc2", kLeft + ",drawbox=c=0x101010:t=fill,noise=alls=12:allf=u", FrameLook::black},
    {"a white flash", "testsrc2", kLeft + ",drawbox=c=white:t=fill", FrameLook::flat},
    {"a blue card", "testsrc2", kLeft + ",drawbox=c=0x3366aa:t=fill", FrameLook::flat},
    {"a blue card with grain", "testsrc2", kLeft + ",drawbox=c=0x3366aa:t=fill,noise=alls=10:allf=u", FrameLook::flat},
    {"a defocused test card", "testsrc2", kLeft + ",gblur=sigma=8", FrameLook::blurred},
    {"a defocused fractal", "mandelbrot", kLeft + ",gblur=sigma=8", FrameLook::blurred},
    {"a test card smeared by a pan", "testsrc2", kLeft + ",avgblur=sizeX=24:sizeY=1", FrameLook::blurred},
    {"a slightly soft test card", "testsrc2", kLeft + ",gblur=sigma=1", FrameLook::picture},
};

TEST(FrameLookTest, EachFrameCountsAsItsTableSays) {
  for (const LookCase& look : kLooks) {
    SCOPED_TRACE(look.name);
    DibImage image;
    ASSERT_NO_THROW(image = drawn().frame(look.source, look.filter));
    // The look is worked out twice, here from the planes and their measures, which a failure
    // prints, and below straight from the view. Both ways have to agree with the table.
    const PicturePlanes planes = planesOf(viewOf(image), kLookWidth);
    const LookMeasures m = lookMeasuresOf(planes.luma, planes.cb, planes.cr);
    EXPECT_EQ(lookOf(m), look.expected) << "brightness " << m.brightness << ", contrast " << m.contrast << ", colours "
                                        << m.colours << ", blur " << m.blur;
    EXPECT_EQ(lookOf(viewOf(image)), look.expected);
  }
}

TEST(FrameLookTest, ThePictureOfAPackedDibIsReadInEitherRowOrder) {
  // A 3×2 picture whose top row is white and bottom row black, stored bottom-up and top-down.
  struct Stored {
    std::int32_t height;
    std::uint8_t firstRow;
  };
  // A positive height stores the bottom row first, so the first stored row is black (0); a
  // negative one stores the top row first, so it is white (255). Both describe the same picture.
  for (const Stored stored : {Stored{2, 0}, Stored{-2, 255}}) {
    // A header of 40 bytes and two rows of 12: three pixels take 9 bytes, padded to the next
    // multiple of four. The second row therefore starts at 52, and the three bytes of padding stay
    // zero.
    std::vector<std::uint8_t> dib(40 + 2 * 12, 0);
    // Planes and bit depth are 16-bit fields sharing the fourth word, with planes in the low half,
    // as a little-endian machine lays them out. The entries left out are zero, which also makes
    // the compression BI_RGB.
    const std::int32_t header[10] = {40, 3, stored.height, 1 | (24 << 16), 0};
    std::memcpy(dib.data(), header, sizeof header);
    std::fill_n(dib.begin() + 40, 9, stored.firstRow);
    std::fill_n(dib.begin() + 52, 9, static_cast<std::uint8_t>(255 - stored.firstRow));
    const std::optional<PictureView> view = pictureOfPackedDib(dib.data());
    ASSERT_TRUE(view);
    const PicturePlanes planes = planesOf(*view, 3);
    ASSERT_EQ(planes.luma.height, 2);
    EXPECT_EQ(planes.luma.at(1, 0), 255) << "height " << stored.height;
    EXPECT_EQ(planes.luma.at(1, 1), 0) << "height " << stored.height;
  }
  // Just a header with no pixels behind it: a depth of 8 bits has to be turned down from the
  // header alone.
  const std::int32_t eightBits[10] = {40, 3, 2, 1 | (8 << 16), 0};
  EXPECT_FALSE(pictureOfPackedDib(eightBits));
}

struct ChangeCase {
  const char* name;
  const char* fromSource;
  std::string fromFilter;
  int fromFrame;
  const char* toSource;
  std::string toFilter;
  int toFrame;
  bool cut;  // a change a still should mark
};

// The two gains are one step of a fade apart: white falls from 153 to about 143.
const std::string kDim = ",colorchannelmixer=rr=.6:gg=.6:bb=.6";
const std::string kDimmer = ",colorchannelmixer=rr=.56:gg=.56:bb=.56";

// The pans move the crop by 32 pixels, about a twentieth of the width, so most of the picture is
// still there. The cut within the test card starts its crop at 641, where the left part ends, so
// the two frames share no column. A flash counts as a cut too.
const ChangeCase kChanges[] = {
    {"a test card moving on", "testsrc2", kLeft, 0, "testsrc2", kLeft, 1, false},
    {"a fractal zooming in", "mandelbrot", kLeft, 0, "mandelbrot", kLeft, 1, false},
    {"a fast pan across the fractal", "mandelbrot", kLeft, 0, "mandelbrot", "crop=641:359:32:0", 0, false},
    {"a fast pan across the test card", "testsrc2", kLeft, 0, "testsrc2", "crop=641:359:32:0", 0, false},
    {"a step of a fade", "testsrc2", kLeft + kDim, 0, "testsrc2", kLeft + kDimmer, 0, false},
    {"a cut from the test card to the fractal", "testsrc2", kLeft, 0, "mandelbrot", kLeft, 0, true},
    {"a cut from the fractal to the test card", "mandelbrot", kLeft, 2, "testsrc2", kLeft, 0, true},
    {"a cut to another part of the test card", "testsrc2", kLeft, 0, "testsrc2", "crop=641:359:641:0,vflip", 0, true},
    {"a flash", "testsrc2", kLeft, 0, "testsrc2", kLeft + ",drawbox=c=white:t=fill", 0, true},
};

FrameSignature signatureOfDrawn(const char* source, const std::string& filter, int frame) {
  const DibImage image = drawn().frame(source, filter, frame);
  return signatureOf(planesOf(viewOf(image), kLookWidth));
}

// The limits leave a gap: a cut must reach 0.3 and anything else must stay at or below 0.15, so a
// score of 0.2 fails either kind of row. A frame must also score zero against itself, and swapping
// the two frames must not change the score.
TEST(FrameSignatureTest, CutsChangeMuchMoreThanMotionFadesAndPans) {
  // Every cut scores above this, every change within a shot below the half of it.
  constexpr double kCutScore = 0.3;
  for (const ChangeCase& change : kChanges) {
    SCOPED_TRACE(change.name);
    FrameSignature from;
    FrameSignature to;
    ASSERT_NO_THROW(from = signatureOfDrawn(change.fromSource, change.fromFilter, change.fromFrame));
    ASSERT_NO_THROW(to = signatureOfDrawn(change.toSource, change.toFilter, change.toFrame));
    const FrameChange measured = changeBetween(from, to);
    const std::string seen = "pixels " + std::to_string(measured.pixels) + ", histogram " +
                             std::to_string(measured.histogram) + ", score " + std::to_string(measured.score());
    if (change.cut) {
      EXPECT_GE(measured.score(), kCutScore) << seen;
    } else {
      EXPECT_LE(measured.score(), kCutScore / 2) << seen;
    }
    EXPECT_DOUBLE_EQ(changeBetween(from, from).score(), 0.0);
    EXPECT_DOUBLE_EQ(changeBetween(to, from).score(), measured.score());
  }
}

TEST(FrameSignatureTest, APictureSmallerThanTheGridFillsEveryCell) {
  // Two by one: the left half of the grid black, the right half white.
  const DibImage image = [] {
    DibImage two = DibImage::blank(2, 1);
    // Skips the three bytes of the first pixel and whitens the three of the second.
    std::fill_n(two.rowFromTop(0) + 3, 3, 255);
    return two;
  }();
  const FrameSignature signature = signatureOf(planesOf(viewOf(image), kLookWidth));
  EXPECT_EQ(signature.luma[0], 0);
  // The last cell of the top row, then the last of the bottom one. White in the first of them also
  // pins the order of the cells to row by row, since column by column it would be the black bottom
  // left corner.
  EXPECT_EQ(signature.luma[kSignatureSide - 1], 255);
  EXPECT_EQ(signature.luma[kSignatureSide * kSignatureSide - 1], 255);
  // Each of the two pixels is half of the picture, so the darkest and the brightest bin get 32768
  // each, 65536 together. The bins thus hold shares, not a count of pixels.
  EXPECT_EQ(signature.histogram[0], 32768);
  EXPECT_EQ(signature.histogram[kSignatureBins - 1], 32768);
}

}  // namespace
