// How well scenes are found on the films of SceneFootage.h, ours beside FFmpeg's own detector
// (`select='gt(scene,X)'` at its usual thresholds): printed as a table of precision, recall and
// exactness, so that a run of this test is the measurement. Ours must find every cut, exactly.
//
// A scene change is a hard cut or a fade's end. Recall: the changes with a still within two frames
// of them. Exactness: the cuts found whose still is the cut's own frame. Precision: the stills (the
// first frame aside) within two frames of a change, one each.

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/cli/SceneFootage.h"
#include "tests/support/FfmpegCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

struct Score {
  int changes = 0;
  int found = 0;
  int cuts = 0;
  int cutsFound = 0;
  int exact = 0;
  int stills = 0;
  int right = 0;
};

Score scoreOf(const std::vector<int>& stills, const FootageTruth& truth) {
  struct Change {
    int position;
    bool cut;
    bool taken = false;
  };
  std::vector<Change> changes;
  for (const int cut : truth.cuts) changes.push_back({cut, true});
  changes.push_back({truth.crossFadeEnd, false});
  changes.push_back({truth.fadeInEnd, false});
  Score score;
  score.changes = static_cast<int>(changes.size());
  score.cuts = static_cast<int>(truth.cuts.size());
  for (const int still : stills) {
    if (still == 0) continue;
    ++score.stills;
    for (Change& change : changes) {
      if (change.taken || std::abs(still - change.position) > 2) continue;
      change.taken = true;
      ++score.right;
      ++score.found;
      if (change.cut) ++score.cutsFound;
      if (change.cut && still == change.position) ++score.exact;
      break;
    }
  }
  return score;
}

// The frames FFmpeg's `select='gt(scene,X)'` keeps, by their place in the stream: each frame's time
// is first set to its place.
std::vector<int> ffmpegScenes(const std::string& path, double threshold) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -vf \"setpts=N,select='gt(scene," +
                              std::to_string(threshold) + ")',metadata=print:file=-\" -f null - 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::vector<int> stills;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    const char* at = std::strstr(line, " pts:");
    if (at != nullptr) stills.push_back(std::atoi(at + 5));
  }
  return stills;
}

std::vector<int> ourScenes(const std::string& path, const QString& folder) {
  const CommandResult run = runCommand({"--escenas", "--sin-escribir", QString::fromStdString(path)}, folder);
  if (run.status != 0) throw std::runtime_error(run.err);
  std::vector<int> stills;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) stills.push_back(std::stoi(line.substr(line.find('\t') + 1)));
  return stills;
}

void printRow(const char* who, const char* film, const Score& s) {
  std::printf("%-22s %-5s precision %2d/%-2d = %.2f  recall %d/%d = %.2f  cuts %d/%d  exact %d/%d\n", who, film,
              s.right, s.stills, s.stills > 0 ? double(s.right) / s.stills : 0.0, s.found, s.changes,
              double(s.found) / s.changes, s.cutsFound, s.cuts, s.exact, s.cutsFound);
}

using SceneMeasureTest = CommandFolderTest;

TEST_F(SceneMeasureTest, OursAndFfmpegsDetectorOnTheGroundTruth) {
  Score oursAll;
  Score ffmpegAll[2];
  const double thresholds[] = {0.3, 0.4};
  for (const FootageFormat& format : footageFormats()) {
    SCOPED_TRACE(format.name);
    const std::string path = (here() + "/film.").toStdString() + format.name;
    FootageTruth truth;
    ASSERT_NO_THROW(truth = writeSceneFootage(format, path));
    std::vector<int> ours;
    ASSERT_NO_THROW(ours = ourScenes(path, here()));
    const Score score = scoreOf(ours, truth);
    printRow("cinestrip --escenas", format.name, score);
    EXPECT_EQ(score.cutsFound, score.cuts);
    EXPECT_EQ(score.exact, score.cuts);
    EXPECT_EQ(score.right, score.stills);
    oursAll.changes += score.changes, oursAll.found += score.found, oursAll.cuts += score.cuts;
    oursAll.cutsFound += score.cutsFound, oursAll.exact += score.exact, oursAll.stills += score.stills;
    oursAll.right += score.right;
    for (int t = 0; t < 2; ++t) {
      std::vector<int> theirs;
      ASSERT_NO_THROW(theirs = ffmpegScenes(path, thresholds[t]));
      const Score s = scoreOf(theirs, truth);
      printRow(t == 0 ? "ffmpeg scene>0.3" : "ffmpeg scene>0.4", format.name, s);
      Score& all = ffmpegAll[t];
      all.changes += s.changes, all.found += s.found, all.cuts += s.cuts, all.cutsFound += s.cutsFound;
      all.exact += s.exact, all.stills += s.stills, all.right += s.right;
    }
  }
  printRow("cinestrip --escenas", "all", oursAll);
  printRow("ffmpeg scene>0.3", "all", ffmpegAll[0]);
  printRow("ffmpeg scene>0.4", "all", ffmpegAll[1]);
}

}  // namespace
