// What becomes of a run's file, as a table: each way of keeping it the facts leave open, in the
// order they are tried, and what its turn and a failed rename or write lead to.

#include "run/FileFate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string text(Keeping keeping) {
  switch (keeping) {
    case Keeping::refused:
      return "refused";
    case Keeping::writtenAhead:
      return "ahead";
    case Keeping::keptInMemory:
      return "memory";
    case Keeping::writtenInTurn:
      return "turn";
  }
  return "?";
}

// Every way tried when none can take the file, in order.
std::string waysTried(const HandedInFile& file) {
  std::string ways;
  int asked = 0;
  for (std::optional<Keeping> way = keepingFor(file); way && asked < 8; way = keepingFor(file, *way), ++asked) {
    ways += (ways.empty() ? "" : " ") + text(*way);
  }
  return ways;
}

}  // namespace

TEST(FileFateTest, AFileHandedInTriesEachWayOpenToItInTurn) {
  struct Case {
    bool nameRefused, aheadAllowed, roomAhead;
    const char* ways;
  };
  const Case cases[] = {
      {false, true, true, "ahead memory turn"},
      {false, false, true, "memory turn"},  // writing ahead ended, or never allowed
      {false, true, false, "turn"},         // a destination close to full: one file at a time
      {false, false, false, "turn"},
      {true, true, true, "refused"},  // a folder or a pipe under the name: never opened
      {true, false, false, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "refused " << c.nameRefused << ", ahead " << c.aheadAllowed << ", room "
                                    << c.roomAhead);
    EXPECT_EQ(waysTried(HandedInFile{c.nameRefused, c.aheadAllowed, c.roomAhead}), c.ways);
  }
}

TEST(FileFateTest, ItsTurnRenamesAFileWrittenAheadWritesOneInMemoryAndLeavesTheRest) {
  struct Case {
    bool picture, failed;
    Keeping keeping;
    Naming naming;
  };
  const Case cases[] = {
      {true, false, Keeping::writtenAhead, Naming::renamed},
      {true, false, Keeping::keptInMemory, Naming::written},
      {true, false, Keeping::writtenInTurn, Naming::asHandedIn},  // named already, by its lane
      {true, true, Keeping::refused, Naming::asHandedIn},
      {true, true, Keeping::writtenAhead, Naming::asHandedIn},  // taken back, then out of memory
      {true, true, Keeping::keptInMemory, Naming::asHandedIn},
      {false, false, Keeping::writtenInTurn, Naming::asHandedIn},  // no picture, no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "picture " << c.picture << ", failed " << c.failed << ", " << text(c.keeping));
    EXPECT_EQ(namingFor(FileAtTurn{c.picture, c.failed, c.keeping}), c.naming);
  }
}

TEST(FileFateTest, AFailedRenameWritesTheFileTakenBackOrFailsIt) {
  struct Case {
    bool lostAtClose;
    TakeBack takeBack;
    AfterRename after;
  };
  const Case cases[] = {
      {false, TakeBack::taken, AfterRename::write},
      {false, TakeBack::unreadable, AfterRename::fail},
      {false, TakeBack::noMemory, AfterRename::renameAgainAfterTakingLaterBack},
      {true, TakeBack::taken, AfterRename::fail},
      {true, TakeBack::noMemory, AfterRename::fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lost " << c.lostAtClose << ", take back " << static_cast<int>(c.takeBack));
    EXPECT_EQ(afterRenameFailed(c.lostAtClose, c.takeBack), c.after);
  }
}

TEST(FileFateTest, AWriteShortOfRoomOrDescriptorsTakesLaterFilesBackOnceThenWaitsForADescriptor) {
  struct Case {
    int error;
    bool laterTakenBack, patienceLeft;
    AfterWrite after;
  };
  const Case cases[] = {
      {ENOSPC, false, true, AfterWrite::takeLaterBackAndRetry},
      {EDQUOT, false, false, AfterWrite::takeLaterBackAndRetry},
      {ENOSPC, true, true, AfterWrite::fail},  // room does not come back by waiting
      {EMFILE, false, false, AfterWrite::takeLaterBackAndRetry},
      {EMFILE, true, true, AfterWrite::awaitDescriptorAndRetry},
      {ENFILE, true, true, AfterWrite::awaitDescriptorAndRetry},
      {EMFILE, true, false, AfterWrite::fail},
      {EROFS, false, true, AfterWrite::fail},
      {EACCES, false, true, AfterWrite::fail},
      {EIO, false, true, AfterWrite::fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error << ", taken back " << c.laterTakenBack << ", patience "
                                    << c.patienceLeft);
    EXPECT_EQ(afterWriteFailed(FailedWrite{c.error, c.laterTakenBack, c.patienceLeft}), c.after);
  }
}
