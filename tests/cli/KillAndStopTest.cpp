// Whatever ends the command (kill -9, a second Ctrl-C), every image is whole: the bytes it held
// before the run or the new ones, on a folder whose names are in use and on a destination
// without unnamed files; the next run clears what a killed one left. And nothing odd under one
// name (a pipe) holds the command up.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>

#include <sys/stat.h>

namespace {

using KillAndStopTest = CommandFolderTest;

const std::string kOlder = "an older image of that name";

// The names in `folder` a run left half written under temporary names.
std::set<QString> temporariesIn(const QString& folder) {
  std::set<QString> found;
  for (const QString& name : filesIn(folder)) {
    if (name.startsWith('.') && name.contains(".cinestrip-")) found.insert(name);
  }
  return found;
}

TEST_F(KillAndStopTest, AKillOrASecondCtrlCLeavesEveryImageOlderOrNewAndWhole) {
  constexpr int kFrames = 20;
  // Frames of some hundred kilobytes, so that kills land in the middle of writes.
  writeClip(here() + "/a.avi", clipOf(kFrames, 0, 641, 479));
  const std::vector<int> positions = positionsFrom(0, kFrames - 1);
  ASSERT_TRUE(QDir(here()).mkdir("ref"));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point referenceBegun = Clock::now();
  ASSERT_EQ(runCommand({"-q", "-d", "ref", "a.avi"}, here()).status, 0);
  // Kills land anywhere from the first writes to the last.
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - referenceBegun).count();
  std::map<int, Bytes> fresh;
  for (int k : positions) fresh[k] = bytesOf(here() + "/ref", QStringLiteral("a%1.bmp").arg(k));
  const Bytes older(kOlder.begin(), kOlder.end());
  for (int k : positions) testsupport::writeBytes((out() + QStringLiteral("/a%1.bmp").arg(k)).toStdString(), older);

  std::mt19937 random(20261217);
  int killed = 0;
  for (int round = 0; round < 10; ++round) {
    const bool withoutUnnamedFiles = round % 2 == 1;
    const bool hardKill = round % 3 != 2;
    // Some rounds are ended as soon as a write shows under a temporary name.
    const bool atAWrite = round / 2 % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + (withoutUnnamedFiles ? ", no unnamed files" : "") +
                 (hardKill ? ", kill -9" : ", two Ctrl-C"));
    const auto killAfter =
        std::chrono::milliseconds(std::uniform_int_distribution<long long>(whole * 3 / 10, whole * 95 / 100)(random));
    bool sent = false;
    const Clock::time_point begun = Clock::now();
    CommandStart start;
    start.arguments = {"-q", "-d", "out", "a.avi"};
    start.folder = here();
    if (withoutUnnamedFiles) start.addedEnvironment = {"CINESTRIP_NO_UNNAMED_FILES=1"};
    start.whileRunning = [&](int pid) {
      if (sent) return;
      // In the middle of a write when one shows, or at a random moment.
      const bool writing = atAWrite && !temporariesIn(out()).empty();
      if (!writing && Clock::now() - begun < killAfter) return;
      if (hardKill) {
        ::kill(pid, SIGKILL);
      } else {
        ::kill(pid, SIGINT);
        ::kill(pid, SIGINT);
      }
      sent = true;
    };
    const CommandResult result = runCommand(start);
    if (result.status == 137 || result.status == 130) ++killed;
    for (int k : positions) {
      const QString name = QStringLiteral("a%1.bmp").arg(k);
      const Bytes now = bytesOf(out(), name);
      EXPECT_TRUE(now == older || now == fresh[k]) << name.toStdString() << " holds " << now.size() << " bytes";
    }
  }
  EXPECT_GT(killed, 0) << "no round was ended by a signal";

  // A run to the end clears what the killed ones left, and only that.
  testsupport::writeBytes((out() + "/.b3.bmp.cinestrip-AAAAAA").toStdString(), older);
  const CommandResult last = runCommand({"-q", "-d", "out", "a.avi"}, here());
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(temporariesIn(out()), std::set<QString>{".b3.bmp.cinestrip-AAAAAA"});
  for (int k : positions) EXPECT_TRUE(bytesOf(out(), QStringLiteral("a%1.bmp").arg(k)) == fresh[k]) << k;
}

TEST_F(KillAndStopTest, APipeUnderOneNameFailsThatImageAloneWithoutWaitingOnIt) {
  writeClip(here() + "/a.avi", clipOf(20, 0));
  // A pipe without a reader in the place of one file: opening it to write would never return.
  ASSERT_EQ(::mkfifo((out() + "/a3.bmp").toLocal8Bit().constData(), 0600), 0);
  const CommandResult result = runCommand({"-q", "-d", "out", "a.avi"}, here());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("a3.bmp"), std::string::npos) << result.err;
  std::set<QString> expected = namesOf("a", positionsFrom(0, 19), ".bmp");
  EXPECT_EQ(filesIn(out()), expected);
  struct stat status {};
  ASSERT_EQ(::lstat((out() + "/a3.bmp").toLocal8Bit().constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

}  // namespace
