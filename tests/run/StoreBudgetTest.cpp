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
  StoreCharge first = StoreCharge::staged(budget, 40);
  EXPECT_TRUE(first);
  EXPECT_FALSE(StoreCharge::staged(budget, 61)) << "more bytes than are left";
  StoreCharge second = StoreCharge::staged(budget, 60);
  EXPECT_TRUE(second);
  EXPECT_FALSE(StoreCharge::staged(budget, 0)) << "no file left";
  first = StoreCharge();
  const StoreCharge again = StoreCharge::staged(budget, 40);
  EXPECT_TRUE(again) << "given back when the charge was dropped";
  EXPECT_FALSE(StoreCharge::held(budget, 1)) << "files in memory and unnamed files share the bytes";
  second.release();
  StoreCharge held = StoreCharge::held(budget, 50);
  EXPECT_TRUE(held);
  EXPECT_FALSE(StoreCharge::held(budget, 11));
  held.release();
  EXPECT_TRUE(StoreCharge::held(budget, 1));
}

// A full destination brings an unnamed file into memory: the bytes were counted already, so the
// budget never grows past its size; the descriptor comes back.
TEST(StoreBudgetTest, AnUnnamedFileBroughtIntoMemoryKeepsItsBytesAndGivesItsFileBack) {
  StoreBudget budget(1, 100);
  StoreCharge charge = StoreCharge::staged(budget, 80);
  ASSERT_TRUE(charge);
  EXPECT_FALSE(StoreCharge::staged(budget, 0)) << "one file only";
  charge.becomeHeld();
  StoreCharge other = StoreCharge::staged(budget, 20);
  EXPECT_TRUE(other) << "its file came back";
  EXPECT_FALSE(StoreCharge::held(budget, 1)) << "its bytes are still counted";
  other.release();
  charge.release();
  EXPECT_TRUE(StoreCharge::held(budget, 100));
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
