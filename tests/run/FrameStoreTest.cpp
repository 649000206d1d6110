// The waits of a run's store end on a stop, whatever the lanes do.

#include "run/FrameStore.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

// A lane stuck in its decoder never hands its position in: the caller waiting for it still asks
// whether to stop, and leaves when told to.
TEST(FrameStoreTest, AStopEndsTheWaitForAPositionNoLaneHandsIn) {
  testsupport::TempDir folder;
  StoreBudget budget(8, std::size_t{1} << 20);
  FrameStore store(folder.file("f0.bmp"), budget, 4);
  store.grant(0);
  int asked = 0;
  const std::optional<FrameStore::Outcome> taken = store.take(0, folder.file("f0.bmp"), [&asked] { return ++asked == 3; });
  EXPECT_FALSE(taken.has_value());
  EXPECT_EQ(asked, 3);
}

// Producers waiting for room ahead, or for their turn to write under a name, give up on stop().
TEST(FrameStoreTest, ProducersWaitingForRoomOrTheirTurnGiveUpOnAStop) {
  testsupport::TempDir folder;
  // No room to keep a file in memory or ahead: a file waits for its turn.
  StoreBudget budget(0, 0);
  FrameStore store(folder.file("f0.bmp"), budget, 2);
  bool roomGiven = true;
  std::thread waitsForRoom([&] { roomGiven = store.awaitRoom(10); });
  const std::string bytes = "BM";
  const OutputFile::Piece piece{bytes.data(), bytes.size()};
  std::thread waitsForTurn([&] { store.handInFile(1, folder.file("f1.bmp"), {&piece, 1}); });
  store.stop();
  waitsForRoom.join();
  waitsForTurn.join();
  EXPECT_FALSE(roomGiven);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing written after the stop";
}

}  // namespace
