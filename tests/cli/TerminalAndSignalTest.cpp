// The command as a terminal and a script see it: the progress line only on a terminal, Ctrl-C
// stopping after whole files (and a list naming exactly those), no display and no Qt Widgets needed.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/AviWriter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <chrono>
#include <memory>
#include <optional>

namespace {

constexpr int kMpeg4Width = 640;
constexpr int kMpeg4Height = 480;

// An MPEG-4 file of `frames` frames of 640 x 480: small on disk, slow enough to decode.
void writeMpeg4(const QString& path, int frames) {
  testsupport::AviFixture fixture;
  fixture.codec = AV_CODEC_ID_MPEG4;
  fixture.pixelFormat = AV_PIX_FMT_YUV420P;
  fixture.width = kMpeg4Width;
  fixture.height = kMpeg4Height;
  fixture.frames = frames;
  testsupport::writeAvi(fixture, path.toStdString());
}

using TerminalAndSignalTest = CommandFolderTest;

TEST_F(TerminalAndSignalTest, OnlyATerminalWithoutSilenceSeesTheProgressLine) {
  // Long enough that the line is redrawn on the way, not only at the end.
  writeMpeg4(here() + "/largo.avi", 150);
  const struct {
    const char* what;
    bool terminal;
    bool quiet;
    bool progress;
  } cases[] = {
      {"a terminal", true, false, true},
      {"a terminal, --silencio", true, true, false},
      {"a pipe", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    CommandStart start;
    start.arguments = {"-d", "out", "largo.avi"};
    if (c.quiet) start.arguments.prepend("-q");
    start.folder = here();
    start.terminal = c.terminal;
    const CommandResult result = runCommand(start);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(filesIn(out()).size(), 150u);
    if (!c.progress) {
      EXPECT_EQ(result.err, "");
      continue;
    }
    // Redrawn in place: a carriage return, then the line, never a line feed in between.
    EXPECT_NE(result.err.find("\rlargo.avi: posición "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" de 150 imágenes, "), std::string::npos);
    EXPECT_NE(result.err.find(" img/s, faltan "), std::string::npos);
    // The last state stays on its line, and the terminal's next line starts clean.
    const std::size_t last = result.err.rfind("Frames generados: 150 de 150 imágenes, ");
    ASSERT_NE(last, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - 2), "\r\n");
    EXPECT_EQ(result.err.find('\n', last), result.err.size() - 1);
  }
}

TEST_F(TerminalAndSignalTest, MessagesOnATerminalTakeWholeLinesAboveTheProgress) {
  writeMpeg4(here() + "/a.avi", 40);
  ASSERT_TRUE(QDir(out()).mkdir("a30.bmp"));
  CommandStart start;
  start.arguments = {"-d", "out", "a.avi"};
  start.folder = here();
  start.terminal = true;
  const CommandResult result = runCommand(start);
  EXPECT_EQ(result.status, 1);
  // The message begins a line of its own (the progress erased before it) and ends it.
  const std::size_t message = result.err.find("a.avi: Error al salvar out/a30.bmp\r\n");
  ASSERT_NE(message, std::string::npos) << result.err;
  EXPECT_TRUE(message == 0 || result.err[message - 1] == '\r' || result.err[message - 1] == '\n') << result.err;
}

TEST_F(TerminalAndSignalTest, CtrlCStopsAfterTheFileBeingWrittenAndLeavesOnlyWholeFiles) {
  writeMpeg4(here() + "/largo.avi", 250);
  writeClip(here() + "/otro.avi", clipOf(50, 0, 33, 17));
  for (int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    CommandStart start;
    start.arguments = {"-j", QString::number(jobs), "-d", "out", "largo.avi", "otro.avi"};
    start.folder = here();
    bool sent = false;
    start.whileRunning = [&](int pid) {
      if (sent) return;
      int largo = 0;
      for (const QString& name : filesIn(out())) largo += name.startsWith("largo") ? 1 : 0;
      if (largo >= 3) sent = ::kill(pid, SIGINT) == 0;
    };
    const CommandResult result = runCommand(start);
    ASSERT_TRUE(sent);
    EXPECT_EQ(result.status, 130);
    std::set<QString> files = filesIn(out());
    std::set<QString> largo;
    for (const QString& name : files) {
      if (name.startsWith("largo")) largo.insert(name);
    }
    ASSERT_GE(largo.size(), 3u);
    ASSERT_LT(largo.size(), 250u) << "the run was not stopped";
    // The first positions in order, each of them whole.
    EXPECT_EQ(largo, namesOf("largo", positionsFrom(0, int(largo.size()) - 1), ".bmp"));
    for (const QString& name : largo) {
      EXPECT_EQ(bytesOf(out(), name).size(), 54u + kMpeg4Width * 3 * kMpeg4Height) << name.toStdString();
    }
    // One at a time, the second file never started; the one line says where the first stopped.
    if (jobs == 1) {
      EXPECT_EQ(files, largo);
      EXPECT_EQ(result.err, "largo.avi: detenido tras la posición " + std::to_string(largo.size() - 1) + ": " +
                                std::to_string(largo.size()) +
                                " de 250 imágenes escritas (--continuar termina el trabajo)\n");
    }
  }
}

// A command held where it cannot go on (here writing its list to a pipe nobody reads; a write to
// a dead share or a decoder that never returns is the same) still ends at the first Ctrl-C, within
// a couple of seconds, every image it left whole.
TEST_F(TerminalAndSignalTest, AFirstCtrlCEndsACommandHeldOnAWriteThatNeverReturns) {
  using Clock = std::chrono::steady_clock;
  constexpr int kFrames = 4000;
  writeClip(here() + "/a.avi", clipOf(kFrames, 0, 9, 7));
  CommandStart start;
  start.arguments = {"-q", "-d", "out", "--lista", "-", "a.avi"};
  start.folder = here();
  // About 35 bytes a line: the list outgrows the pipe long before the last image.
  start.outputUnread = true;
  std::size_t seen = 0;
  Clock::time_point lastChange = Clock::now();
  Clock::time_point lastLook = Clock::now();
  std::optional<Clock::time_point> sent;
  start.whileRunning = [&](int pid) {
    if (sent || Clock::now() - lastLook < std::chrono::milliseconds(100)) return;
    lastLook = Clock::now();
    const std::size_t now = filesIn(out()).size();
    if (now != seen) {
      seen = now;
      lastChange = lastLook;
    } else if (seen > 0 && lastLook - lastChange > std::chrono::milliseconds(500)) {
      // No image for half a second: the command waits on its output.
      ::kill(pid, SIGINT);
      sent = Clock::now();
    }
  };
  const CommandResult result = runCommand(start);
  const Clock::time_point ended = Clock::now();
  ASSERT_TRUE(sent.has_value()) << "the command never waited on its output";
  ASSERT_LT(seen, std::size_t{kFrames});
  EXPECT_EQ(result.status, 130);
  EXPECT_LT(ended - *sent, std::chrono::seconds(20)) << "the command outlived its first Ctrl-C";
  const std::size_t imageBytes = bytesOf(out(), "a0.bmp").size();
  EXPECT_GT(imageBytes, 54u);
  // Whatever was under way has no name of its own: a temporary one at most.
  for (const QString& name : filesIn(out())) {
    if (!name.startsWith('.')) {
      EXPECT_EQ(bytesOf(out(), name).size(), imageBytes) << name.toStdString();
    }
  }
}

TEST_F(TerminalAndSignalTest, AListOnTheTerminalNeverSharesTheProgressLine) {
  writeMpeg4(here() + "/largo.avi", 150);
  CommandStart start;
  start.arguments = {"-d", "out", "--lista", "-", "largo.avi"};
  start.folder = here();
  start.terminal = true;
  const CommandResult result = runCommand(start);
  EXPECT_EQ(result.status, 0);
  ASSERT_NE(result.err.find("\rlargo.avi: "), std::string::npos) << "no progress line was drawn";
  int lines = 0;
  for (std::size_t at = result.err.find("largo.avi\t"); at != std::string::npos;
       at = result.err.find("largo.avi\t", at + 1)) {
    ++lines;
    // Each list line begins a line of the terminal: the progress line was erased before it.
    EXPECT_TRUE(at == 0 || result.err[at - 1] == '\r' || result.err[at - 1] == '\n') << result.err.substr(at, 40);
    const std::size_t end = result.err.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(result.err.substr(at, end - at).find("img/s"), std::string::npos);
  }
  EXPECT_EQ(lines, 150);
}

TEST_F(TerminalAndSignalTest, RunsWithoutADisplay) {
  writeClip(here() + "/a.avi", clipOf(5, 0));
  CommandStart start;
  start.arguments = {"-d", "out", "-f", "jpg", "a.avi"};
  start.folder = here();
  start.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};
  const CommandResult result = runCommand(start);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(filesIn(out()), namesOf("a", {0, 1, 2, 3, 4}, ".jpg"));
}

// Qt Gui draws contact sheets, on the offscreen platform.
TEST(CommandLinkTest, LinksQtCoreButNotQtWidgets) {
  const std::string command = "ldd '" + commandPath() + "'";
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_NE(pipe, nullptr);
  std::string libraries;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) libraries += buffer;
  EXPECT_NE(libraries.find("libQt6Core.so"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
}

}  // namespace

namespace {

TEST_F(TerminalAndSignalTest, AStoppedRunsListNamesExactlyTheFilesItLeft) {
  writeMpeg4(here() + "/largo.avi", 250);
  CommandStart start;
  start.arguments = {"-d", "out", "--lista", "lista.tsv", "largo.avi"};
  start.folder = here();
  bool sent = false;
  start.whileRunning = [&](int pid) {
    if (!sent && filesIn(out()).size() >= 3) sent = ::kill(pid, SIGINT) == 0;
  };
  const CommandResult result = runCommand(start);
  ASSERT_TRUE(sent);
  EXPECT_EQ(result.status, 130);
  QFile file(here() + "/lista.tsv");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::set<QString> listed;
  int line = 0;
  for (const QByteArray& entry : file.readAll().split('\n')) {
    if (entry.isEmpty()) continue;
    const QList<QByteArray> fields = entry.split('\t');
    ASSERT_EQ(fields.size(), 4) << entry.toStdString();
    EXPECT_EQ(fields[1].toInt(), line++);
    listed.insert(QString::fromUtf8(fields[3]).section(QLatin1Char('/'), -1));
  }
  const std::set<QString> files = filesIn(out());
  ASSERT_LT(files.size(), 250u) << "the run was not stopped";
  EXPECT_EQ(listed, files);
}

}  // namespace
