// Pictures whose width is not a whole number of swscale's SIMD blocks, converted by the build
// without sanitizers: there the conversion's own code runs, and a write past the decoder's block
// corrupts the heap instead of landing in a sanitizer's red zone.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ReleaseBuildWidthsTest = CommandFolderTest;

constexpr int kBmpHeaderBytes = 54;

struct WidthCase {
  int width;
  int height;
  const char* file;
  const char* codec;
};

TEST_F(ReleaseBuildWidthsTest, EveryFrameIsFFmpegsWhateverTheWidth) {
  // 8 or 4 more than a multiple of 16 (856×480 and 360×640 are common), and one of whole blocks.
  const WidthCase cases[] = {
      {168, 124, "a.ts", "mpeg2video"}, {856, 48, "b.mkv", "libx264 -pix_fmt yuv420p"},
      {360, 64, "c.avi", "mpeg4"},      {212, 36, "d.mp4", "libx264 -pix_fmt yuv444p"},
      {152, 30, "e.avi", "mpeg4 -pix_fmt yuv422p"}, {160, 40, "f.webm", "libvpx-vp9"},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (here() + "/" + c.file).toStdString();
    ASSERT_NO_THROW(testsupport::ffmpegCliWrite("-f lavfi -i testsrc2=size=" + std::to_string(c.width) + "x" +
                                                    std::to_string(c.height) + ":rate=25 -frames:v 4 -c:v " + c.codec,
                                                path));
    std::vector<testsupport::DibImage> oracle;
    ASSERT_NO_THROW(oracle = testsupport::ffmpegCliFrames(path, c.width, c.height));
    ASSERT_EQ(oracle.size(), 4u);
    CommandStart start;
    start.program = plainCommandPath();
    start.arguments = {"-q", "-d", "out", "-n", "f", QString::fromLatin1(c.file)};
    start.folder = here();
    const CommandResult run = runCommand(start);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int k = 0; k < 4; ++k) {
      const Bytes bytes = bytesOf(out(), "f" + QString::number(k) + ".bmp");
      ASSERT_GT(bytes.size(), std::size_t(kBmpHeaderBytes));
      EXPECT_EQ(testsupport::compareDib(bytes.data() + kBmpHeaderBytes, 24, oracle[std::size_t(k)]).maxAbs, 0)
          << "frame " << k;
    }
    QDir(out()).removeRecursively();
    ASSERT_TRUE(QDir(here()).mkdir("out"));
  }
}

}  // namespace
