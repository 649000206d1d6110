// --sin-escribir: the positions and times a run would write, listed as the run lists them, and
// nothing written.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using DryRunTest = CommandFolderTest;

// Each line of `list` cut to its first `columns` tab-separated fields.
std::vector<std::string> firstColumns(const std::string& list, int columns) {
  std::vector<std::string> lines;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    std::size_t end = 0;
    // Each pass moves to the next tab, so with 3 columns "a\tb\tc\td" is cut at its third tab to
    // "a\tb\tc". A line with fewer tabs leaves `end` at npos and is kept whole.
    for (int i = 0; i < columns && end != std::string::npos; ++i) end = line.find('\t', i == 0 ? 0 : end + 1);
    lines.push_back(line.substr(0, end));
  }
  return lines;
}

TEST_F(DryRunTest, ADryRunListsWhatTheRunWritesAndWritesNothing) {
  testsupport::HandBuiltAvi clip = clipOf(90, 3, 9, 5);
  // 30000/1001 frames a second puts frame 1 at about 33.37 ms, so the times compared are not whole
  // milliseconds.
  clip.rate = 30000;
  clip.scale = 1001;
  writeClip(here() + "/uno.avi", clip);
  writeClip(here() + "/dos.avi", clipOf(20, 0));
  const QStringList cases[] = {
      {"uno.avi", "dos.avi"},
      {"-s", "7", "uno.avi", "dos.avi"},
      {"--cada", "0.7s", "--desde", "0.5s", "--hasta", "2.5s", "uno.avi", "dos.avi"},
  };
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    // The previous case's real run left its stills here, which would fail the empty check below.
    QDir(out()).removeRecursively();
    QDir(here()).mkdir("out");
    const CommandResult dry = runCommand(QStringList{"-d", "out", "--sin-escribir"} + arguments, here());
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.err, "");
    EXPECT_TRUE(filesIn(out()).empty());
    const CommandResult real = runCommand(QStringList{"-d", "out", "--lista", "-"} + arguments, here());
    ASSERT_EQ(real.status, 0);
    const std::vector<std::string> listed = firstColumns(real.out, 3);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(listed.empty());
    // Asking for 4 columns of the dry list but 3 of the real one makes a stray fourth field in the
    // dry list fail.
    EXPECT_EQ(firstColumns(dry.out, 4), listed);
    EXPECT_EQ(filesIn(out()).size(), listed.size());
  }
}

}  // namespace
