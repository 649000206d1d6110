// Under a limit on address space (`ulimit -v`) a run ends: every image written, or a message for
// each file that ran out of memory. It never waits for ever on a decoder whose thread failed to
// allocate.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/FfmpegCli.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MemoryLimitTest = CommandFolderTest;

// runCommand kills a command still running after two minutes: far longer than any of these runs
// takes, with or without memory.
constexpr int kKilledAfterTwoMinutes = 128 + 9;

// The lines of `text`.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(MemoryLimitTest, EveryRunUnderAMemoryLimitEndsWithItsImagesOrAMessage) {
  // MPEG-4 with B-frames, as cameras and old encoders write AVIs: a small one and a 4K one.
  ASSERT_NO_THROW(testsupport::ffmpegCliWrite("-f lavfi -i testsrc2=size=640x360:rate=25 -t 4 -c:v mpeg4 -q:v 4 "
                                              "-bf 2 -g 50",
                                              (here() + "/pequeno.avi").toStdString()));
  ASSERT_NO_THROW(testsupport::ffmpegCliWrite("-f lavfi -i testsrc2=size=3840x2160:rate=25 -t 2 -c:v mpeg4 -q:v 4 "
                                              "-bf 2 -g 50",
                                              (here() + "/grande.avi").toStdString()));
  const std::map<std::string, std::set<QString>> imagesOf = {
      {"pequeno.avi", namesOf("pequeno", positionsFrom(0, 99, 5), ".bmp")},
      {"grande.avi", namesOf("grande", positionsFrom(0, 49, 5), ".bmp")},
  };
  std::set<QString> all;
  for (const auto& [file, names] : imagesOf) all.insert(names.begin(), names.end());
  // Below some 250 MB the command's libraries do not load. From there, through the 4K file
  // failing alone (its decoder's threads failing to allocate, without frame threads), to enough
  // for both.
  const unsigned long long limitsInMegabytes[] = {280, 320, 350, 450, 1000};
  for (const unsigned long long megabytes : limitsInMegabytes) {
    SCOPED_TRACE(testing::Message() << "ulimit -v " << megabytes * 1024);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      QDir(out()).removeRecursively();
      ASSERT_TRUE(QDir(here()).mkdir("out"));
      CommandStart start;
      start.program = plainCommandPath();
      start.arguments = {"-q", "-j", "2", "-s", "5", "-d", "out", "pequeno.avi", "grande.avi"};
      start.folder = here();
      start.addressSpaceLimit = megabytes * 1024 * 1024;
      const CommandResult run = runCommand(start);
      ASSERT_NE(run.status, kKilledAfterTwoMinutes) << "a run waited for ever";
      if (run.status == 0) {
        EXPECT_EQ(filesIn(out()), all);
        EXPECT_EQ(run.err, "");
        continue;
      }
      // Each line says what happened to which file; a file that is not told of is whole.
      EXPECT_TRUE(run.status == 1 || run.status == 2) << run.status << "\n" << run.err;
      const std::vector<std::string> lines = linesOf(run.err);
      ASSERT_FALSE(lines.empty());
      for (const std::string& line : lines) {
        EXPECT_TRUE(line.rfind("pequeno.avi: ", 0) == 0 || line.rfind("grande.avi: ", 0) == 0) << line;
      }
      const std::set<QString> written = filesIn(out());
      for (const auto& [file, names] : imagesOf) {
        if (run.err.find(file + ": ") != std::string::npos) continue;
        for (const QString& name : names) EXPECT_EQ(written.count(name), 1u) << name.toStdString();
      }
    }
  }
}

}  // namespace
