// TTimer against the real message queue: ticks come only with message
// processing, nested pumps included.
#include <gtest/gtest.h>
#include <windows.h>

#include "classlib/application.h"
#include "classlib/timer.h"
#include "test_support.h"

using classlib::Application;
using classlib::TTimer;
using classlib_test::PumpFor;
using classlib_test::PumpUntil;

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void TearDown() override { Application.Reset(); }
};

TEST_F(TimerTest, TicksOnlyWhileMessagesAreProcessed) {
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&](TTimer&) { ++ticks; };
  timer.SetInterval(10);
  Sleep(150);  // many intervals, no message processing
  EXPECT_EQ(ticks, 0);
  Application.ProcessMessages();
  // Expired intervals do not pile up: one tick, not fifteen.
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));

  timer.SetEnabled(false);
  const int stopped = ticks;
  PumpFor(100);
  EXPECT_EQ(ticks, stopped);
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks > stopped; }));
}

TEST_F(TimerTest, IntervalZeroStopsTheTimer) {
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&](TTimer&) { ++ticks; };
  timer.SetInterval(0);
  PumpFor(100);
  EXPECT_EQ(ticks, 0);
  timer.SetInterval(5);
  EXPECT_TRUE(PumpUntil([&] { return ticks > 0; }));
}

TEST_F(TimerTest, TicksArriveInsideAPumpThatRunsInItsOwnHandler) {
  // A long job in a tick handler that pumps messages (the saver's build does)
  // sees its own timer's further ticks nested inside it.
  TTimer timer;
  timer.SetInterval(10);
  int depth = 0, maxDepth = 0, ticks = 0;
  timer.OnTimer = [&](TTimer&) {
    ++ticks;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    if (depth == 1) PumpUntil([&] { return ticks >= 3; });
    --depth;
  };
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3 && depth == 0; }));
  EXPECT_GE(maxDepth, 2);
}

}  // namespace
