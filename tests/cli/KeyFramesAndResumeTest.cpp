// --solo-claves: the key frames where their pictures show, each decoded alone and exact against
// FFmpeg's decode, over codecs and containers that reorder pictures; --continuar:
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
#include <map>
#include <optional>
#include <memory>
#include <sstream>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using KeyFramesTest = CommandFolderTest;
using ResumeTest = CommandFolderTest;

// A 14-byte file header and a 40-byte info header; the pixel rows compared below start after them.
constexpr int kBmpHeaderBytes = 54;

// The lines ffprobe prints for the first video stream of `path` with `entries`, one per packet or
// frame in its order.
std::vector<std::string> ffprobeLines(const QString& path, const std::string& entries) {
  // The shell runs this command with the path in single quotes, so the path itself must hold none.
  const std::string command = "ffprobe -v quiet -select_streams v:0 -show_entries " + entries + " -of csv=p=0 '" +
                              path.toStdString() + "'";
  // The deleter closes the pipe and waits for ffprobe on every return. If the pipe cannot be
  // opened the result is empty, which a caller sees as no lines.
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<std::string> lines;
  if (!pipe) return lines;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    // A blank line would count as a packet and shift the numbers of those after it. Kept lines
    // still end in their line break.
    if (line[0] != '\n') lines.emplace_back(line);
  }
  return lines;
}

// The packets the file's index or stream marks as key frames, by their place in the file.
std::vector<int> keyPacketsByFfprobe(const QString& path) {
  // Packets come in the order they are stored, which with B-frames is not the order in which
  // pictures show. These numbers can therefore differ from the shown positions that the tests call
  // keys.
  const std::vector<std::string> packets = ffprobeLines(path, "packet=flags");
  std::vector<int> keys;
  for (std::size_t k = 0; k < packets.size(); ++k) {
    if (packets[k][0] == 'K') keys.push_back(static_cast<int>(k));
  }
  return keys;
}

// How many packets the run's decoders were sent, as the verbose log tells.
int packetsSent(const std::string& log) {
  int sent = 0;
  const std::string line = "cinestrip: packet ";
  // Each search starts one character past the last match; starting at the match itself would find
  // it again for ever.
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++sent;
  return sent;
}

// FFmpeg's frames n = `numbers`, in order, picked by its select filter.
std::vector<testsupport::DibImage> ffmpegFramesNumbered(const QString& path, const std::vector<int>& numbers, int width,
                                                        int height) {
  // Numbers 0 and 12 give select=eq(n\,0)+eq(n\,12): the sum is non-zero on either frame, which
  // selects it. The commas are escaped because a bare one would end the filter. Frames come out in
  // film order whatever the order of the terms, so the numbers must ascend for image i to belong
  // to numbers[i].
  std::string pick = "select=";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    pick += (i > 0 ? "+" : "") + ("eq(n\\," + std::to_string(numbers[i]) + ")");
  }
  return testsupport::ffmpegCliFrames(path.toStdString(), width, height, pick);
}

// The positions of a list, in order, and the fifth field of each line.
std::vector<int> listedPositions(const std::string& list, std::vector<std::string>* notes = nullptr) {
  std::vector<int> positions;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    const QStringList fields = QString::fromStdString(line).split('\t');
    if (fields.size() < 2) continue;
    positions.push_back(fields[1].toInt());
    // A line without a fifth field adds an empty note, so notes and positions stay in step. Notes
    // are appended, so the caller passes an empty vector.
    if (notes != nullptr) notes->push_back(fields.size() > 4 ? fields[4].toStdString() : std::string());
  }
  return positions;
}

TEST_F(KeyFramesTest, OnlyTheKeyFramesEachExact) {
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
  const std::vector<int> keys = testsupport::ffprobeKeyFrames(path.toStdString());
  // Groups of 12 over 100 frames give about nine key frames; far fewer would mean the clip is not
  // the one this test needs.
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
    // The oracle holds all 100 frames, so it is indexed by position. A largest difference of 0
    // demands the same pixels, not merely similar ones.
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
  // Works out the expected picks for 5, 35, 65 and 95. With key frames at multiples of 12 they
  // would be 12 (0 lies before the range), 36, 60 (5 away, against 7 for 72) and 96. The strict
  // comparison leaves a tie to the earlier key frame.
  for (int asked = 5; asked < 100; asked += 30) {
    int best = -1;
    for (int key : keys) {
      if (key >= 5 && (best < 0 || std::abs(key - asked) < std::abs(best - asked))) best = key;
    }
    // Two picks can share their nearest key frame. It is expected once, with the note of the first
    // pick, so the positions always rise.
    if (!expected.empty() && best <= expected.back()) continue;
    expected.push_back(best);
    expectedNotes.push_back("frame clave más cercano a la posición " + std::to_string(asked));
  }
  std::vector<std::string> notes;
  EXPECT_EQ(listedPositions(near.out, &notes), expected);
  EXPECT_EQ(notes, expectedNotes);
  EXPECT_EQ(filesIn(out()), namesOf("claves", expected, ".bmp"));
}

// One file whose key frames' pictures show after B-frames coded behind them (or, packed, inside
// their chunk): written through libavformat as an AVI, or by FFmpeg's command line.
struct KeyPictureCase {
  const char* name;
  const char* file;
  // When set, the file is written from this fixture and ffmpegArguments stays empty; when not,
  // those arguments make the file.
  std::optional<testsupport::AviFixture> avi;
  std::string ffmpegArguments;
};

// With 160 frames even a group of 50 leaves about four key frames, above the three the test asks
// for.
testsupport::AviFixture mpeg4Avi(int gop, bool packed) {
  testsupport::AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.width = 98;
  fixture.height = 62;
  fixture.frames = 160;
  fixture.gopSize = gop;
  fixture.maxBFrames = 2;
  fixture.packedBFrames = packed;
  return fixture;
}

testsupport::AviFixture h264Avi() {
  testsupport::AviFixture fixture;
  fixture.codec = AV_CODEC_ID_H264;
  fixture.encoderName = "libx264";
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.width = 98;
  fixture.height = 62;
  fixture.frames = 120;
  fixture.gopSize = 30;
  fixture.maxBFrames = 2;
  // Open groups let B-frames shown before a key picture refer to the group before it. Turning off
  // scene cuts and adaptive B-frames keeps the key frames and the B-frame runs regular.
  fixture.x264Params = "open-gop=1:scenecut=0:b-adapt=0";
  return fixture;
}

TEST_F(KeyFramesTest, KeyFramesShowWherePicturesShowEachDecodedAlone) {
  // The hue turns once a second, 14.4 degrees a frame at 25 fps, so a neighbouring picture taken
  // by mistake differs in colour from the right one.
  const std::string source = "-f lavfi -i testsrc=size=98x62:rate=25,hue=H=2*PI*t -frames:v 120 -pix_fmt yuv420p ";
  const KeyPictureCase cases[] = {
      {"MPEG-4 AVI, two B-frames, a group of 50", "mpeg4.avi", mpeg4Avi(50, false), ""},
      {"MPEG-4 AVI, packed B-frames", "packed.avi", mpeg4Avi(25, true), ""},
      {"H.264 AVI, open groups", "h264.avi", h264Avi(), ""},
      {"MPEG-2 TS, open groups", "mpeg2.ts", std::nullopt, source + "-c:v mpeg2video -bf 2 -g 24 -q:v 4"},
      {"H.264 MKV, open groups", "h264.mkv", std::nullopt,
       source + "-c:v libx264 -bf 3 -g 30 -x264-params open-gop=1:scenecut=0:b-adapt=0"},
      {"HEVC MP4, open groups", "hevc.mp4", std::nullopt,
       source + "-c:v libx265 -x265-params log-level=error:keyint=30:min-keyint=30:open-gop=1:bframes=3:scenecut=0"},
  };
  for (const KeyPictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = here() + "/" + c.file;
    if (c.avi) {
      ASSERT_NO_THROW(testsupport::writeAvi(*c.avi, path.toStdString()));
    } else {
      ASSERT_NO_THROW(testsupport::ffmpegCliWrite(c.ffmpegArguments, path.toStdString()));
    }
    const std::vector<int> keys = testsupport::ffprobeKeyFrames(path.toStdString());
    ASSERT_GE(keys.size(), 3u);
    // The file is what the row says: some key frame's picture shows after pictures coded behind it.
    const std::vector<int> keyPackets = keyPacketsByFfprobe(path);
    if (c.avi) {
      // Equal lists would mean that no key picture is reordered, and the checks below would pass
      // without testing what the row is for. Only the AVI rows are held to this.
      EXPECT_NE(keyPackets, keys);
    }

    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    CommandStart start;
    start.arguments = QStringList{"-d", "out", "--solo-claves", "--lista", "-", c.file};
    start.folder = here();
    // The verbose log goes to standard error, where packetsSent counts its packet lines; for the
    // same reason a failure prints just the first 2000 characters.
    start.addedEnvironment = {"CINESTRIP_FFMPEG_LOG=verbose"};
    const CommandResult run = runCommand(start);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(listedPositions(run.out), keys);
    // Each picture decoded alone: one packet sent for each, and nothing else decoded.
    EXPECT_EQ(packetsSent(run.err), static_cast<int>(keys.size()));
    const QString base = QString(c.file).section('.', 0, 0);
    ASSERT_EQ(filesIn(out()), namesOf(base, keys, ".bmp"));
    std::vector<testsupport::DibImage> oracle;
    // Only the key frames are fetched here, so oracle[i] belongs to keys[i], unlike the test
    // above, where the position is the index.
    ASSERT_NO_THROW(oracle = ffmpegFramesNumbered(path, keys, 98, 62));
    ASSERT_EQ(oracle.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const Bytes bytes = bytesOf(out(), base + QString::number(keys[i]) + ".bmp");
      ASSERT_GT(bytes.size(), std::size_t(kBmpHeaderBytes));
      EXPECT_EQ(testsupport::compareDib(bytes.data() + kBmpHeaderBytes, 24, oracle[i]).maxAbs, 0)
          << "key frame " << keys[i];
    }
  }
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
    // An uninterrupted run gives the names and bytes that the stopped and resumed one must end
    // with.
    ASSERT_EQ(runCommand({"-d", "whole", "-f", format, "largo.avi"}, here()).status, 0);

    CommandStart start;
    start.arguments = {"-d", "out", "-f", format, "largo.avi"};
    start.folder = here();
    bool sent = false;
    // Ctrl-C is sent once, after at least four files show in the folder, so that there is
    // something to keep. If the signal cannot be sent, the next call tries again.
    start.whileRunning = [&](int pid) {
      if (!sent && filesIn(out()).size() >= 4) sent = ::kill(pid, SIGINT) == 0;
    };
    const CommandResult stopped = runCommand(start);
    ASSERT_TRUE(sent);
    // 130 is 128 plus 2, the number of SIGINT.
    ASSERT_EQ(stopped.status, 130);
    const std::set<QString> left = filesIn(out());
    ASSERT_LT(left.size(), 100u) << "the run was not stopped";
    // One image cut short, as a copy by hand or a full disk would leave it.
    const QString damaged = out() + "/" + *std::next(left.begin());
    ASSERT_TRUE(QFile::resize(damaged, QFileInfo(damaged).size() - 7));

    const CommandResult resumed = runCommand({"-d", "out", "-f", format, "--continuar", "largo.avi"}, here());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // The shortened image is not counted as kept: with 6 files left, the message must say 5.
    EXPECT_EQ(resumed.err, "largo.avi: se conservan " + std::to_string(left.size() - 1) + " imágenes ya escritas\n");
    ASSERT_EQ(filesIn(out()), filesIn(here() + "/whole"));
    for (const QString& name : filesIn(out())) {
      // Equal bytes show both that the shortened image was written again and that the kept ones
      // were whole.
      ASSERT_EQ(bytesOf(out(), name), bytesOf(here() + "/whole", name)) << name.toStdString();
    }
    // Run again, everything is kept and nothing written.
    const CommandResult again = runCommand({"-d", "out", "-f", format, "--continuar", "largo.avi"}, here());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "largo.avi: se conservan 100 imágenes ya escritas\n");
  }
}

TEST_F(ResumeTest, ARunStoppedByAFullDestinationIsFinishedOnceThereIsRoom) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const testsupport::HandBuiltAvi clip = clipOf(20, 0, 201, 151);
  writeClip(here() + "/a.avi", clip);
  ASSERT_TRUE(QDir(here()).mkdir("whole"));
  ASSERT_EQ(runCommand({"-d", "whole", "a.avi"}, here()).status, 0);
  // A destination with room for about twelve of the twenty images, then given room for all.
  const qint64 imageBytes = 54 + static_cast<qint64>(testsupport::handBuiltFrame(clip, 0).bytes.size());
  const QByteArray mountPoint = out().toLocal8Bit();
  const std::string small = "size=" + std::to_string(imageBytes * 12 / 1024) + "k";
  // Mounted over the output folder, so that the command and filesIn both see the small file system
  // under the usual path.
  if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, small.c_str()) != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  const CommandResult stopped = runCommand({"-d", "out", "a.avi"}, here());
  // Counted before the second run adds its images, as the message of that run is checked against
  // it.
  const std::size_t written = filesIn(out()).size();
  const std::string roomy = "size=" + std::to_string(imageBytes * 40 / 1024) + "k";
  // A remount changes the size limit and keeps the files already there. A failure is only noted
  // here, because an ASSERT would return with the folder still mounted.
  const bool grown = ::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT, roomy.c_str()) == 0;
  const CommandResult resumed = runCommand({"-d", "out", "--continuar", "a.avi"}, here());
  const std::set<QString> names = filesIn(out());
  std::map<QString, Bytes> bytes;
  // The images are read now because the contents of a tmpfs are gone once it is unmounted.
  for (const QString& name : names) bytes[name] = bytesOf(out(), name);
  // No fatal check stands between the mount and this line, since it would leave the test early and
  // the mount behind. The results gathered above are checked from here on.
  ASSERT_EQ(::umount(mountPoint.constData()), 0);
  ASSERT_TRUE(grown);
  ASSERT_EQ(stopped.status, 1) << stopped.err;
  EXPECT_NE(stopped.err.find("No queda espacio"), std::string::npos) << stopped.err;
  // The bounds are loose around the twelve images planned for: some must be there to keep and some
  // must be missing.
  EXPECT_GT(written, 4u);
  EXPECT_LT(written, 20u);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  // Every file the full disk left behind must count as whole, so a partly written image under a
  // final name would make this fail.
  EXPECT_EQ(resumed.err, "a.avi: se conservan " + std::to_string(written) + " imágenes ya escritas\n");
  ASSERT_EQ(names, filesIn(here() + "/whole"));
  for (const QString& name : names) EXPECT_EQ(bytes[name], bytesOf(here() + "/whole", name)) << name.toStdString();
}

TEST_F(ResumeTest, AnImageIsWholeOnlyToItsEnd) {
  writeClip(here() + "/clip.avi", clipOf(1, 0, 33, 17));
  for (const char* format : {"bmp", "jpg", "png"}) {
    // The three runs share one folder, as the extension keeps their images apart.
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
    // QFile::copy does not overwrite, so the copy from the round before has to go first. In the
    // first round there is none, and the failed removal does not matter.
    QFile::remove(cut);
    ASSERT_TRUE(QFile::copy(path, cut));
    // One byte is the smallest possible cut, so the check has to reach the very end of the file in
    // each format.
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() - 1));
    EXPECT_FALSE(imageIsWhole(cut, image.format, bmpBytes));
    // A name that does not exist and, below, a folder in place of a file must both give false.
    EXPECT_FALSE(imageIsWhole(out() + "/none", image.format, bmpBytes));
    EXPECT_FALSE(imageIsWhole(out(), image.format, bmpBytes));
  }
}

}  // namespace
