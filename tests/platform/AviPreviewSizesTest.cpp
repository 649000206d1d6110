// The dialog's preview shows a picture for frames of every size the program reads, 4K and very
// narrow ones included, within its box and with the frame's proportions.

#include "platform/AviPreview.h"
#include "platform/AviPreviewReader.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TempDir.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FrameSize {
  int width;
  int height;
};

// The last size is the extreme one: shrunk to a height of a few hundred pixels, its width comes
// out below one pixel, where rounding down would leave no picture.
const FrameSize kSizes[] = {{320, 240}, {1920, 1080}, {3840, 2160}, {8, 4096}};

// Serves both as the trace text and as the file name, so the sizes in the table must differ or one
// fixture would overwrite another.
std::string sizeName(const FrameSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Two MPEG-4 frames of the pattern at `size`, each a keyframe, at a fine quantiser.
std::string writeFixture(const testsupport::TempDir& folder, const FrameSize& size) {
  testsupport::AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.width = size.width;
  fixture.height = size.height;
  fixture.frames = 2;
  fixture.gopSize = 1;
  fixture.quantiser = 2;
  const std::string path = folder.file(sizeName(size) + ".avi");
  testsupport::writeAvi(fixture, path);
  return path;
}

// Frame 0 of the pattern at its full size.
QImage patternImage(const FrameSize& size) {
  QImage image(size.width, size.height, QImage::Format_RGB888);
  // The row length comes from the image, because QImage may pad its rows beyond 3 bytes a pixel.
  testsupport::renderPatternRgb24(0, size.width, size.height, image.bits(), static_cast<int>(image.bytesPerLine()));
  return image;
}

// Mean absolute difference per sample of two images of one size.
double meanDifference(const QImage& a, const QImage& b) {
  // Both images are brought to three bytes a pixel first, so that the samples compared are the
  // same channels. Rows are then read one scan line at a time and only 3 x width bytes of each,
  // which leaves out the padding. The images must have equal sizes and not be empty.
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < 3 * x.width(); ++i) sum += std::abs(p[i] - q[i]);
  }
  return sum / (3.0 * x.width() * x.height());
}

// True when `shown` has the proportions of `frame` to within a pixel on either side.
bool keepsProportions(const QSize& shown, const FrameSize& frame) {
  // Compares the proportions by cross-multiplying, without division. One pixel more in width
  // changes the difference by the frame's height, and one more in height by its width, so the
  // larger of the two is the tolerance. A frame of 8 x 4096 shown at 1 x 420 gives 4096 - 3360 =
  // 736 and passes; at 2 x 420 it gives 4832 and fails.
  const long long across = static_cast<long long>(shown.width()) * frame.height;
  const long long down = static_cast<long long>(shown.height()) * frame.width;
  return std::llabs(across - down) <= std::max(frame.width, frame.height);
}

// Encodes the fixtures once for the whole suite, since the 4K one is costly to repeat for each
// test. The tests only read the shared files.
class AviPreviewSizesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testsupport::TempDir;
    // The paths are added in the order of kSizes, and the tests rely on that: paths_[i] is the
    // file of kSizes[i].
    for (const FrameSize& size : kSizes) paths_.push_back(writeFixture(*folder_, size));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    // Needed when the suite is run repeatedly in one process: new paths would otherwise be added
    // behind the old ones, and paths_[i] would name files of the earlier run.
    paths_.clear();
  }

  static testsupport::TempDir* folder_;
  static std::vector<std::string> paths_;
};

testsupport::TempDir* AviPreviewSizesTest::folder_ = nullptr;
std::vector<std::string> AviPreviewSizesTest::paths_;

TEST_F(AviPreviewSizesTest, TheReaderDecodesEverySizeAsTheFrameLooks) {
  AVIFileInit();
  auto latest = std::make_shared<platform::AviPreviewLatest>();
  // Declared before the reader, whose callback holds a reference to it, and so destroyed after it.
  std::vector<platform::AviPreviewResult> answers;
  platform::AviPreviewReader reader(latest,
                                    [&](const platform::AviPreviewResult& result) { answers.push_back(result); });
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    const FrameSize& size = kSizes[i];
    SCOPED_TRACE(sizeName(size));
    answers.clear();
    // The counter in the shared state goes up first and the same number is passed to open, so each
    // request is the latest one when the reader handles it.
    const std::uint64_t file = ++latest->file;
    reader.open(file, QString::fromStdString(paths_[i]));
    // Checked straight after open, with no event loop in between: the answer has to be there when
    // open returns, and only once.
    ASSERT_EQ(answers.size(), 1u);
    const platform::AviPreviewResult& answer = answers[0];
    ASSERT_TRUE(answer.opened) << "no preview";
    EXPECT_EQ(answer.facts.width, size.width);
    EXPECT_EQ(answer.facts.height, size.height);
    EXPECT_EQ(answer.facts.frames, 2);
    EXPECT_TRUE(answer.facts.keepsFrameShape);
    const QImage& frame = answer.frame;
    ASSERT_FALSE(frame.isNull());
    // The reader may hand over a reduced frame, but not one larger than the file's own size.
    EXPECT_LE(frame.width(), size.width);
    EXPECT_LE(frame.height(), size.height);
    EXPECT_TRUE(keepsProportions(frame.size(), size)) << frame.width() << " x " << frame.height();
    // Against the image fed to the encoder, shrunk by Qt: upright, colours in place.
    const QImage expected = patternImage(size).scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(frame, expected);
    EXPECT_LT(difference, 6.0);
    // A control for the limit of 6 above: the same picture flipped top to bottom must differ by
    // more than 40. With a pattern that looks alike both ways, the first check would prove nothing
    // about orientation.
    EXPECT_GT(meanDifference(frame, expected.mirrored(false, true)), 40.0) << "the check tells upside down";
  }
  AVIFileExit();
}

TEST_F(AviPreviewSizesTest, TheDialogPaneShowsEverySizeWithinItsBoxInItsProportions) {
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    const FrameSize& size = kSizes[i];
    SCOPED_TRACE(sizeName(size));
    platform::AviPreview preview;
    preview.resize(300, 420);
    preview.show();
    // The spy is connected before the file is requested, so that the signal cannot be missed.
    QSignalSpy shown(&preview, &platform::AviPreview::fileShown);
    preview.showFile(QString::fromStdString(paths_[i]));
    // Runs the event loop until the signal arrives, and returns false after two minutes. Only
    // signals emitted during the wait count, so the pane has to answer after showFile has
    // returned.
    ASSERT_TRUE(shown.wait(120000));
    ASSERT_TRUE(preview.hasPreview());
    // The label is found by its object name; if that name changes in the pane, the lookup gives
    // null and the test stops here.
    auto* picture = preview.findChild<QLabel*>(QStringLiteral("previewPicture"));
    ASSERT_NE(picture, nullptr);
    const QSize box = picture->contentsRect().size();
    const QSize pixmap = picture->pixmap().size();
    ASSERT_FALSE(pixmap.isEmpty());
    EXPECT_LE(pixmap.width(), box.width());
    EXPECT_LE(pixmap.height(), box.height());
    // Within the box alone would allow a tiny picture, so at least one side must reach the edge.
    // In a box of 280 x 400, for example, a 320 x 240 frame would fill the width at 280 x 210.
    EXPECT_TRUE(pixmap.width() == box.width() || pixmap.height() == box.height()) << "the picture fills its box";
    EXPECT_TRUE(keepsProportions(pixmap, size)) << pixmap.width() << " x " << pixmap.height() << " in " << box.width()
                                                << " x " << box.height();
  }
}

}  // namespace
