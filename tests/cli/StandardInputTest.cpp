// A video given as "-" (standard input) or as a pipe: read as the same file named directly would
// be, through a copy beside the destination that is gone when the command ends, however it ends.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using StandardInputTest = CommandFolderTest;

// Runs the built command on a video that reaches it through standard input or a named pipe, and
// compares its images byte for byte with those of the file itself. The video is made first, read
// back as bytes and handed to runCommand as a pipe, a redirected file or, from a second thread, a
// FIFO. The other tests give it junk, a terminal, or half a video and then a signal, and look for
// files left in the output folder.
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Writes `bytes` into the named pipe `path` once a reader opens it; gives up after a minute.
void feedNamedPipe(const std::string& path, const std::string& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int fd = -1;
  // Opening a FIFO to write with O_NONBLOCK fails at once while it has no reader, so the loop
  // tries again every 5 ms. A blocking open would wait forever if the command never opened the
  // pipe, and the join in the test with it.
  while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (fd < 0) return;
  ::fcntl(fd, F_SETFL, 0);
  // A write may take only part of the bytes, so done moves on by what was taken. The flags were
  // set to 0 first so that a full pipe makes write wait instead of failing with EAGAIN.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

// An MP4 whose index comes last, as a recording writes it: reading it needs to seek.
void writeVideo(const QString& path) {
  testsupport::ffmpegCliWrite("-f lavfi -i testsrc=size=166x98:rate=25 -frames:v 30 -pix_fmt yuv420p "
                              "-c:v libx264 -bf 2 -g 12",
                              path.toStdString());
}

TEST_F(StandardInputTest, StandardInputAndPipesGiveTheImagesOfTheFileItself) {
  ASSERT_NO_THROW(writeVideo(here() + "/video.mp4"));
  ASSERT_TRUE(QDir(here()).mkdir("direct"));
  const CommandResult direct = runCommand({"-q", "-d", "direct", "-s", "4", "video.mp4"}, here());
  ASSERT_EQ(direct.status, 0) << direct.err;
  const std::set<QString> directNames = filesIn(here() + "/direct");
  ASSERT_EQ(directNames, namesOf("video", positionsFrom(0, 29, 4), ".bmp"));
  const std::string bytes = textOf(bytesOf(here(), "video.mp4"));
  ASSERT_EQ(::mkfifo((here() + "/tuberia").toLocal8Bit().constData(), 0600), 0);
  enum class Feed { pipe, file, namedPipe };
  const struct {
    QStringList arguments;
    Feed feed;
    // Start of the image names: "entrada" for "-" unless -n gives another, otherwise taken from
    // the path, so /dev/stdin gives stdin0.bmp.
    QString base;
  } cases[] = {
      {{"-"}, Feed::pipe, "entrada"},
      {{"-n", "toma", "-"}, Feed::pipe, "toma"},
      {{"-"}, Feed::file, "entrada"},
      {{"/dev/stdin"}, Feed::pipe, "stdin"},
      {{"tuberia"}, Feed::namedPipe, "tuberia"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QDir(out()).removeRecursively();
    ASSERT_TRUE(QDir(here()).mkdir("out"));
    CommandStart start;
    start.arguments = QStringList{"-q", "-d", "out", "-s", "4"} + c.arguments;
    start.folder = here();
    start.inputOnPipe = c.feed == Feed::pipe;
    if (c.feed == Feed::pipe) start.inputBytes = bytes;
    if (c.feed == Feed::file) start.inputFile = here() + "/video.mp4";
    std::thread feeder;
    // The feeder needs a thread of its own: runCommand returns once the command has ended, and the
    // command cannot finish reading before the pipe is fed.
    if (c.feed == Feed::namedPipe) feeder = std::thread(feedNamedPipe, (here() + "/tuberia").toStdString(), bytes);
    const CommandResult run = runCommand(start);
    // Joined before the assertions, since ASSERT_EQ returns from the test and destroying a thread
    // still joinable would end the whole test program.
    if (feeder.joinable()) feeder.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // No copy is left beside the images.
    ASSERT_EQ(filesIn(out()), namesOf(c.base, positionsFrom(0, 29, 4), ".bmp"));
    for (int position = 0; position < 30; position += 4) {
      SCOPED_TRACE(position);
      EXPECT_EQ(bytesOf(out(), c.base + QString::number(position) + ".bmp"),
                bytesOf(here() + "/direct", "video" + QString::number(position) + ".bmp"));
    }
  }
}

TEST_F(StandardInputTest, WhatCannotBeReadFromStandardInputIsToldWhy) {
  CommandStart start;
  start.arguments = {"-q", "-d", "out", "-"};
  start.folder = here();
  start.inputOnPipe = true;
  start.inputBytes = std::string(5000, 'x');
  const CommandResult notVideo = runCommand(start);
  EXPECT_EQ(notVideo.status, 2);
  EXPECT_EQ(notVideo.err, "-: no es un fichero de vídeo que se pueda leer\n");
  EXPECT_TRUE(filesIn(out()).empty()) << "the copy is removed";
  start.inputOnPipe = false;
  start.inputBytes.clear();
  start.terminal = true;
  const CommandResult terminal = runCommand(start);
  EXPECT_EQ(terminal.status, 2);
  EXPECT_NE(terminal.err.find("-: la entrada estándar es un terminal: envíe el vídeo por una tubería o con <"),
            std::string::npos)
      << terminal.err;
  EXPECT_TRUE(filesIn(out()).empty());
}

TEST_F(StandardInputTest, AStopWhileStandardInputIsCopiedRemovesTheCopy) {
  ASSERT_NO_THROW(writeVideo(here() + "/video.mp4"));
  const std::string bytes = textOf(bytesOf(here(), "video.mp4"));
  const struct {
    int signal;
    int times;
  } cases[] = {{SIGINT, 1}, {SIGINT, 2}, {SIGTERM, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << " sent " << c.times << " times");
    QDir(out()).removeRecursively();
    ASSERT_TRUE(QDir(here()).mkdir("out"));
    CommandStart start;
    start.arguments = {"-q", "-d", "out", "-"};
    start.folder = here();
    // Half the file, and a writer that never closes: the copy waits for more.
    start.inputOnPipe = true;
    start.inputKeptOpen = true;
    start.inputBytes = bytes.substr(0, bytes.size() / 2);
    // Stays true once a file was seen in the folder. Without it, the empty folder at the end would
    // also pass if no copy had ever been made.
    bool copySeen = false;
    int sent = 0;
    start.whileRunning = [&](int pid) {
      copySeen = copySeen || !filesIn(out()).empty();
      // No signal goes out before the copy exists, and each call sends one at most, so two SIGINTs
      // go in separate calls.
      if (copySeen && sent < c.times) {
        ::kill(pid, c.signal);
        ++sent;
      }
    };
    const CommandResult run = runCommand(start);
    EXPECT_TRUE(copySeen);
    // A stop by signal n gives 128 + n: 130 for SIGINT (2), 143 for SIGTERM (15).
    EXPECT_EQ(run.status, 128 + c.signal) << run.err;
    EXPECT_TRUE(filesIn(out()).empty());
  }
}

}  // namespace
