// --solo-claves: the key frames the index names, each exact against FFmpeg's decode; --continuar:
// a stopped run finished by the same command, a damaged image written again, whole ones kept.

#include "cli/WholeImage.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FfmpegCli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sstream>

#include <unistd.h>

namespace {

using KeyFramesTest = CommandFolderTest;
using ResumeTest = CommandFolderTest;

constexpr int kBmpHeaderBytes = 54;

// The positions whose index entry is a key frame, as ffprobe reads the index.
std::vector<int> keyFramesByFfprobe(const QString& path) {
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" +
                              path.toStdString() + "'";
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<int> keys;
  if (!pipe) return keys;
  char line[64];
  for (int position = 0; std::fgets(line, sizeof line, pipe.get()) != nullptr; ++position) {
    if (line[0] == 'K') keys.push_back(position);
  }
  return keys;
}

// The positions of a list, in order, and the fifth field of each line.
std::vector<int> listedPositions(const std::string& list, std::vector<std::string>* notes = nullptr) {
  std::vector<int> positions;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    const QStringList fields = QString::fromStdString(line).split('\t');
    if (fields.size() < 2) continue;
    positions.push_back(fields[1].toInt());
    if (notes != nullptr) notes->push_back(fields.size() > 4 ? fields[4].toStdString() : std::string());
  }
  return positions;
}

TEST_F(KeyFramesTest, OnlyTheKeyFramesTheIndexNamesEachExact) {
  testsupport::AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.width = 98;
  fixture.height = 62;
  fixture.frames = 100;
  fixture.gopSize = 12;
  fixture.maxBFrames = 2;
  const QString path = here() + "/claves.avi";
  testsupport::writeAvi(fixture, path.toStdString());
  const std::vector<int> keys = keyFramesByFfprobe(path);
  ASSERT_GE(keys.size(), 8u);
  std::vector<testsupport::DibImage> oracle;
  ASSERT_NO_THROW(oracle = testsupport::ffmpegCliFrames(path.toStdString(), fixture.width, fixture.height));
  ASSERT_EQ(oracle.size(), 100u);

  const CommandResult all = runCommand({"-d", "out", "--solo-claves", "--lista", "-", "claves.avi"}, here());
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(listedPositions(all.out), keys);
  EXPECT_EQ(filesIn(out()), namesOf("claves", keys, ".bmp"));
  for (int key : keys) {
    const Bytes bytes = bytesOf(out(), "claves" + QString::number(key) + ".bmp");
    ASSERT_GT(bytes.size(), std::size_t(kBmpHeaderBytes));
    EXPECT_EQ(testsupport::compareDib(bytes.data() + kBmpHeaderBytes, 24, oracle[std::size_t(key)]).maxAbs, 0)
        << "key frame " << key;
  }

  // Within a range, and the nearest to each pick of an interval, said so in the list.
  QDir(out()).removeRecursively();
  QDir(here()).mkdir("out");
  const CommandResult near =
      runCommand({"-d", "out", "--solo-claves", "-s", "30", "--desde", "5", "--lista", "-", "claves.avi"}, here());
  ASSERT_EQ(near.status, 0) << near.err;
  std::vector<int> expected;
  std::vector<std::string> expectedNotes;
  for (int asked = 5; asked < 100; asked += 30) {
    int best = -1;
    for (int key : keys) {
      if (key >= 5 && (best < 0 || std::abs(key - asked) < std::abs(best - asked))) best = key;
    }
    if (!expected.empty() && best <= expected.back()) continue;
    expected.push_back(best);
    expectedNotes.push_back("frame clave más cercano a la posición " + std::to_string(asked));
  }
  std::vector<std::string> notes;
  EXPECT_EQ(listedPositions(near.out, &notes), expected);
  EXPECT_EQ(notes, expectedNotes);
  EXPECT_EQ(filesIn(out()), namesOf("claves", expected, ".bmp"));
}

// An MPEG-4 file of `frames` frames of 640 x 480: slow enough to decode to be stopped midway.
void writeMpeg4(const QString& path, int frames) {
  testsupport::AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.width = 640;
  fixture.height = 480;
  fixture.frames = frames;
  testsupport::writeAvi(fixture, path.toStdString());
}

TEST_F(ResumeTest, AStoppedRunIsFinishedAndADamagedImageWrittenAgain) {
  writeMpeg4(here() + "/largo.avi", 100);
  for (const char* format : {"bmp", "jpg", "png"}) {
    SCOPED_TRACE(format);
    const QString extension = QStringLiteral(".") + format;
    QDir(out()).removeRecursively();
    QDir(here() + "/whole").removeRecursively();
    QDir(here()).mkdir("out");
    QDir(here()).mkdir("whole");
    ASSERT_EQ(runCommand({"-d", "whole", "-f", format, "largo.avi"}, here()).status, 0);

    CommandStart start;
    start.arguments = {"-d", "out", "-f", format, "largo.avi"};
    start.folder = here();
    bool sent = false;
    start.whileRunning = [&](int pid) {
      if (!sent && filesIn(out()).size() >= 4) sent = ::kill(pid, SIGINT) == 0;
    };
    const CommandResult stopped = runCommand(start);
    ASSERT_TRUE(sent);
    ASSERT_EQ(stopped.status, 130);
    const std::set<QString> left = filesIn(out());
    ASSERT_LT(left.size(), 100u) << "the run was not stopped";
    // One image cut short, as a copy by hand or a full disk would leave it.
    const QString damaged = out() + "/" + *std::next(left.begin());
    ASSERT_TRUE(QFile::resize(damaged, QFileInfo(damaged).size() - 7));

    const CommandResult resumed = runCommand({"-d", "out", "-f", format, "--continuar", "largo.avi"}, here());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "largo.avi: se conservan " + std::to_string(left.size() - 1) + " imágenes ya escritas\n");
    ASSERT_EQ(filesIn(out()), filesIn(here() + "/whole"));
    for (const QString& name : filesIn(out())) {
      ASSERT_EQ(bytesOf(out(), name), bytesOf(here() + "/whole", name)) << name.toStdString();
    }
    // Run again, everything is kept and nothing written.
    const CommandResult again = runCommand({"-d", "out", "-f", format, "--continuar", "largo.avi"}, here());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "largo.avi: se conservan 100 imágenes ya escritas\n");
  }
}

TEST_F(ResumeTest, ARunStoppedByAFullDestinationIsFinishedOnceThereIsRoom) {
  const testsupport::HandBuiltAvi clip = clipOf(20, 0);
  writeClip(here() + "/a.avi", clip);
  ASSERT_TRUE(QDir(here()).mkdir("whole"));
  ASSERT_EQ(runCommand({"-d", "whole", "a.avi"}, here()).status, 0);
  // /dev/full takes the open and refuses the write with "no space left", as a full disk does.
  const QString full = out() + "/a12.bmp";
  ASSERT_EQ(::symlink("/dev/full", full.toLocal8Bit().constData()), 0);
  const CommandResult stopped = runCommand({"-d", "out", "a.avi"}, here());
  ASSERT_EQ(stopped.status, 1) << stopped.err;
  ASSERT_TRUE(QFile::remove(full));
  const std::size_t written = filesIn(out()).size();
  EXPECT_EQ(written, 12u);

  const CommandResult resumed = runCommand({"-d", "out", "--continuar", "a.avi"}, here());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.err, "a.avi: se conservan " + std::to_string(written) + " imágenes ya escritas\n");
  ASSERT_EQ(filesIn(out()), filesIn(here() + "/whole"));
  for (const QString& name : filesIn(out())) EXPECT_EQ(bytesOf(out(), name), bytesOf(here() + "/whole", name));
}

TEST_F(ResumeTest, AnImageIsWholeOnlyToItsEnd) {
  writeClip(here() + "/clip.avi", clipOf(1, 0, 33, 17));
  for (const char* format : {"bmp", "jpg", "png"}) {
    ASSERT_EQ(runCommand({"-d", "out", "-f", format, "clip.avi"}, here()).status, 0);
  }
  const std::int64_t bmpBytes = QFileInfo(out() + "/clip0.bmp").size();
  const struct {
    const char* name;
    FrameFormat format;
  } images[] = {{"clip0.bmp", FrameFormat::bmp}, {"clip0.jpg", FrameFormat::jpeg}, {"clip0.png", FrameFormat::png}};
  for (const auto& image : images) {
    SCOPED_TRACE(image.name);
    const QString path = out() + "/" + image.name;
    EXPECT_TRUE(imageIsWhole(path, image.format, bmpBytes));
    // Another format's whole image under this name is not one.
    for (const auto& other : images) {
      if (other.format != image.format) {
        EXPECT_FALSE(imageIsWhole(path, other.format, bmpBytes)) << other.name;
      }
    }
    const QString cut = out() + "/cut";
    QFile::remove(cut);
    ASSERT_TRUE(QFile::copy(path, cut));
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() - 1));
    EXPECT_FALSE(imageIsWhole(cut, image.format, bmpBytes));
    EXPECT_FALSE(imageIsWhole(out() + "/none", image.format, bmpBytes));
    EXPECT_FALSE(imageIsWhole(out(), image.format, bmpBytes));
  }
}

}  // namespace
