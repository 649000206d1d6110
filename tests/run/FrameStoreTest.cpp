// The waits of a run's store end on a stop, whatever the lanes do.

#include "run/FrameStore.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A lane stuck in its decoder never hands its position in: the caller waiting for it still asks
// whether to stop, and leaves when told to.
TEST(FrameStoreTest, AStopEndsTheWaitForAPositionNoLaneHandsIn) {
  testsupport::TempDir folder;
  StoreBudget budget(8, std::size_t{1} << 20);
  FrameStore store(folder.file("f0.bmp"), budget, 4);
  store.openTurn(0);
  int asked = 0;
  const std::optional<FrameStore::Outcome> taken = store.take(0, [&asked] { return ++asked == 3; });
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
  std::thread waitsForTurn([&] { store.handInFile(1, folder.file("f1.bmp"), {&piece, 1}, piece.size); });
  store.stop();
  waitsForRoom.join();
  waitsForTurn.join();
  EXPECT_FALSE(roomGiven);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing written after the stop";
}

// Naming a file can take its time (here: no descriptor free until the caller frees one): it
// happens off the caller's thread, which keeps being asked whether to stop, as the window keeps
// painting, and the file is named in the end.
TEST(FrameStoreTest, TheCallerKeepsBeingAskedWhileItsFileWaitsToBeNamed) {
  testsupport::TempDir folder;
  // No unnamed file: the file is kept in memory and written under its name when taken.
  StoreBudget budget(0, std::size_t{1} << 20);
  FrameStore store(folder.file("f0.bmp"), budget, 4);
  const std::string bytes(5000, 'x');
  const OutputFile::Piece piece{bytes.data(), bytes.size()};
  store.handInFile(0, folder.file("f0.bmp"), {&piece, 1}, piece.size);
  store.openTurn(0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // A new descriptor takes the lowest free number: with the limit there, none can be opened.
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  int asked = 0;
  const std::optional<FrameStore::Outcome> taken = store.take(0, [&] {
    if (++asked == 4) ::setrlimit(RLIMIT_NOFILE, &saved);
    return false;
  });
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_GE(asked, 4) << "the caller was not asked while the file waited";
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->result, FileResult::written);
  EXPECT_EQ(taken->error, 0);
  EXPECT_EQ(std::filesystem::file_size(folder.file("f0.bmp")), bytes.size());
}

}  // namespace
