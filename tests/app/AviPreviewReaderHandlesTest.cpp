// The preview reader holds one file's handles at a time: a file that opens gives its facts and
// frames, one that does not leaves nothing open behind it, and the next file opens afresh.

#include "platform/AviPreviewReader.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/AviHandles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace testsupport;

class AviPreviewReaderHandles : public ::testing::Test {
 protected:
  // Opens `path` as the next file and returns what the reader delivered for it.
  std::optional<platform::AviPreviewResult> open(const std::string& path) {
    last_.reset();
    reader_.open(++latest_->file, QString::fromStdString(path));
    return last_;
  }
  std::optional<platform::AviPreviewResult> readFrame(std::int32_t position) {
    last_.reset();
    reader_.readFrame(latest_->file.load(), ++latest_->frame, position);
    return last_;
  }

  AviLibraryScope library_;
  TempDir dir_;
  std::shared_ptr<platform::AviPreviewLatest> latest_ = std::make_shared<platform::AviPreviewLatest>();
  std::optional<platform::AviPreviewResult> last_;
  platform::AviPreviewReader reader_{latest_, [this](const platform::AviPreviewResult& result) { last_ = result; }};
};

TEST_F(AviPreviewReaderHandles, EachFileOpensAfreshAndAFailedOneLeavesNoDecoder) {
  HandBuiltAvi first;
  first.width = 37;
  first.height = 21;
  first.frames = 6;
  HandBuiltAvi second = first;
  second.width = 18;
  second.height = 11;
  second.frames = 4;
  const std::string firstPath = dir_.file("first.avi");
  const std::string secondPath = dir_.file("second.avi");
  const std::string notAvi = dir_.file("not.avi");
  writeBytes(firstPath, buildAvi(first).bytes);
  writeBytes(secondPath, buildAvi(second).bytes);
  writeBytes(notAvi, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'A', 'V', 'I'});

  struct Step {
    const std::string& path;
    bool opened;
    int width;
    int height;
    int frames;
  };
  const Step steps[] = {{firstPath, true, first.width, first.height, first.frames},
                        {notAvi, false, 0, 0, 1},
                        {secondPath, true, second.width, second.height, second.frames},
                        {firstPath, true, first.width, first.height, first.frames}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    const std::optional<platform::AviPreviewResult> opened = open(step.path);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->opened, step.opened);
    const std::optional<platform::AviPreviewResult> last = readFrame(step.frames - 1);
    ASSERT_TRUE(last.has_value());
    if (!step.opened) {
      // The failed file's handles are gone: no frame comes from the file before it either.
      EXPECT_TRUE(last->frame.isNull());
      continue;
    }
    EXPECT_EQ(opened->facts.width, step.width);
    EXPECT_EQ(opened->facts.height, step.height);
    EXPECT_EQ(opened->facts.frames, step.frames);
    EXPECT_EQ(opened->frame.size(), QSize(step.width, step.height));
    EXPECT_EQ(last->frame.size(), QSize(step.width, step.height));
  }
}

}  // namespace
