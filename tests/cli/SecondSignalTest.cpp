// A command whose write hangs (a share that went away) stops at a first Ctrl-C only once the
// write returns; a second one ends it at once.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <sys/stat.h>

namespace {

using SecondSignalTest = CommandFolderTest;

TEST_F(SecondSignalTest, ASecondCtrlCEndsACommandStuckInAWrite) {
  writeClip(here() + "/a.avi", clipOf(20, 0));
  // A pipe without a reader in the place of one file: opening it to write never returns.
  ASSERT_EQ(::mkfifo((out() + "/a3.bmp").toLocal8Bit().constData(), 0600), 0);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begun = Clock::now();
  Clock::time_point firstSent{};
  Clock::time_point secondSent{};
  CommandStart start;
  start.arguments = {"-q", "-d", "out", "a.avi"};
  start.folder = here();
  start.whileRunning = [&](int pid) {
    const Clock::time_point now = Clock::now();
    // Time enough to reach the pipe and hang there, then a first Ctrl-C that cannot end it.
    if (firstSent == Clock::time_point{} && now - begun > std::chrono::milliseconds(1500)) {
      ::kill(pid, SIGINT);
      firstSent = now;
    } else if (firstSent != Clock::time_point{} && secondSent == Clock::time_point{} &&
               now - firstSent > std::chrono::milliseconds(1000)) {
      ::kill(pid, SIGINT);
      secondSent = now;
    }
  };
  const CommandResult result = runCommand(start);
  ASSERT_NE(secondSent, Clock::time_point{}) << "the command ended before the second Ctrl-C: " << result.err;
  EXPECT_EQ(result.status, 130);
  EXPECT_LT(Clock::now() - secondSent, std::chrono::seconds(5));
  // The files before the pipe were named; none after it.
  EXPECT_EQ(filesIn(out()), namesOf("a", {0, 1, 2, 3}, ".bmp"));
}

}  // namespace
