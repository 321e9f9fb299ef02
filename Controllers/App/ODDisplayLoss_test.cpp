#include "Controllers/App/ODDisplayLoss.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace od {
namespace {

std::atomic<int> keeps{0};
std::atomic<bool> keepRuns{false};
std::atomic<bool> keepEnded{false};
std::atomic<int> asked{0};

ODDisplayLossRoad roadOnThisThread() {
  keeps = 0;
  keepRuns = false;
  keepEnded = false;
  asked = 0;
  ODDisplayLossRoad road;
  road.keepOnMainThread = [] { ++keeps; };
  road.askMainThread = [] { ++asked; };
  road.keeping = [] { return keepRuns.load(); };
  road.kept = [] { return keepEnded.load(); };
  road.mainThread = std::this_thread::get_id();
  road.boundSeconds = 20;
  return road;
}

// The main thread meets the broken connection in Xlib: it keeps the work there, and Xlib's
// exit handler ends the program after it; met again while the keep runs, nothing is kept
// twice and Xlib is let go on with the keep.
TEST(DisplayLoss, TheMainThreadKeepsOnceAndIsNotEndedWhileItKeeps) {
  installDisplayLossHandlers(nullptr, roadOnThisThread());
  displayConnectionBroke();
  EXPECT_EQ(keeps.load(), 1);
  EXPECT_TRUE(endsAfterBrokenConnection());
  keepRuns = true;
  displayConnectionBroke();
  EXPECT_EQ(keeps.load(), 1) << "kept again while the keep ran";
  EXPECT_FALSE(endsAfterBrokenConnection()) << "the program ended in the middle of the keep";
}

// Another thread that meets it leaves the work to the main thread, tells it, and ends the
// program only once the work is kept (Xlib's own handler ended it there at once).
TEST(DisplayLossDeathTest, AnotherThreadEndsTheProgramOnlyAfterTheKeep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installDisplayLossHandlers(nullptr, roadOnThisThread());
        std::thread other([] { displayConnectionBroke(); });
        other.detach();
        while (asked.load() == 0) ::usleep(1000);
        ::usleep(300 * 1000);
        std::fprintf(stderr, "kept\n");
        keepEnded = true;
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(1), "kept");
}

}  // namespace
}  // namespace od
