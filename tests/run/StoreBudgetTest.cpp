// The process's budget for files waiting to be named, and the share of cores each run takes.

#include "run/LaneSlots.h"
#include "run/StoreBudget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

TEST(StoreBudgetTest, UnnamedFilesFollowTheLimitOnOpenFilesLeavingRoomForTheRest) {
  const struct {
    std::size_t limit, open, files;
  } cases[] = {
      {60, 10, 0},          // a container's low hard limit: nothing is written ahead
      {256, 20, 124},       // 256 - 20 - 48 - 64
      {1024, 30, 690},      // 1024 - 30 - 48 - 256
      {20000, 40, 1024},    // never more than the lanes can use
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " open files allowed, " + std::to_string(c.open) + " open");
    EXPECT_EQ(StoreBudget::filesFor(c.limit, c.open), c.files);
  }
}

TEST(StoreBudgetTest, WhatIsTakenMustBeGivenBackBeforeItCanBeTakenAgain) {
  StoreBudget budget(2, 100);
  EXPECT_TRUE(budget.takeStaged(40));
  EXPECT_FALSE(budget.takeStaged(61)) << "more bytes than are left";
  EXPECT_TRUE(budget.takeStaged(60));
  EXPECT_FALSE(budget.takeStaged(0)) << "no file left";
  {
    const StoreCharge charge(budget, StoreCharge::Kind::staged, 40);
  }
  EXPECT_TRUE(budget.takeStaged(40)) << "given back when the charge was dropped";
  EXPECT_FALSE(budget.takeHeld(1)) << "files in memory and unnamed files share the bytes";
  budget.giveBackStaged(60);
  EXPECT_TRUE(budget.takeHeld(50));
  EXPECT_FALSE(budget.takeHeld(11));
  budget.giveBackHeld(50);
  EXPECT_TRUE(budget.takeHeld(1));
}

// A full destination brings an unnamed file into memory: the bytes were counted already, so the
// budget never grows past its size; the descriptor comes back.
TEST(StoreBudgetTest, AnUnnamedFileBroughtIntoMemoryKeepsItsBytesAndGivesItsFileBack) {
  StoreBudget budget(1, 100);
  ASSERT_TRUE(budget.takeStaged(80));
  StoreCharge charge(budget, StoreCharge::Kind::staged, 80);
  EXPECT_FALSE(budget.takeStaged(0)) << "one file only";
  charge.becomeHeld();
  EXPECT_TRUE(budget.takeStaged(20)) << "its file came back";
  EXPECT_FALSE(budget.takeHeld(1)) << "its bytes are still counted";
  budget.giveBackStaged(20);
  charge.release();
  EXPECT_TRUE(budget.takeHeld(100));
}

TEST(LaneSlotsTest, RunsShareTheCoresAndARunFindingNoneWaits) {
  LaneSlots slots(4);
  {
    const LaneShare alone(slots, 8);
    EXPECT_EQ(alone.count(), 4) << "a run alone takes every core";
  }
  slots.setRunsAtOnce(2);
  auto first = std::make_unique<LaneShare>(slots, 8);
  const LaneShare second(slots, 8);
  EXPECT_EQ(first->count(), 2);
  EXPECT_EQ(second.count(), 2);
  auto third = std::async(std::launch::async, [&slots] { return LaneShare(slots, 8).count(); });
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "no core was free";
  first.reset();
  EXPECT_EQ(third.get(), 2) << "the cores the first run gave back";
}

}  // namespace
