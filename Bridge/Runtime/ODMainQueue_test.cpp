/*
 * Checks in which order and pass the main queue runs work, and which observers a notification
 * centre tells. The queue is shared by the whole process, so the tests that count what a drain ran
 * empty it first and take their wake-up or timer hook out at the end. Time for delayed calls moves
 * only by the stepped clock, while each notification test has a centre of its own.
 */
#include "Bridge/Runtime/ODMainQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {
namespace {

TEST(ODMainQueue, QueuedWorkRunsOnlyWhenDrainedAndLateWorkWaitsForTheNextPass) {
  drainMainQueue();
  std::vector<int> ran;
  int wakeUps = 0;
  setMainQueueWakeUp([&] { ++wakeUps; });
  performOnMainThread([&] {
    ran.push_back(1);
    performOnMainThread([&] { ran.push_back(3); });
  });
  // Joining before going on fixes the order: 2 is queued after 1, and both wait for the drain on
  // this thread.
  std::thread([&] { performOnMainThread([&] { ran.push_back(2); }); }).join();
  EXPECT_TRUE(ran.empty());
  // One wake-up for each outer post; the nested one has not been queued yet.
  EXPECT_EQ(wakeUps, 2);
  // The drain takes the queue's contents out before running them, so the 3 queued by the first
  // call is left for the second drain.
  EXPECT_EQ(drainMainQueue(), 2);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(drainMainQueue(), 1);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  // The hook refers to a local counter and must not outlive this test.
  setMainQueueWakeUp(nullptr);
}

TEST(ODMainQueue, OnlyTheProcessThreadIsTheMainThread) {
  EXPECT_TRUE(isMainThread());
  bool other = true;
  std::thread([&] { other = isMainThread(); }).join();
  EXPECT_FALSE(other);
}

TEST(ODNotificationCenter, ObserversHearTheirNameAndSenderUntilRemoved) {
  ODNotificationCenter center;
  int a = 0, b = 0;
  std::vector<std::string> order;
  // Only the two addresses matter, as senders are compared by pointer; the equal values play no
  // part.
  const int senderA = 0, senderB = 0;
  auto any = center.addObserver("N", [&](const std::string&, ODNotificationCenter::Sender) { order.push_back("any"); });
  center.addObserver("N", [&](const std::string&, ODNotificationCenter::Sender) { ++a; }, &senderA);
  center.addObserver("M", [&](const std::string&, ODNotificationCenter::Sender) { ++b; });
  center.postNotificationName("N", &senderB);
  center.postNotificationName("N", &senderA);
  center.removeObserver(any);
  // With no sender given, the observer bound to senderA is passed over, so a stays at 1.
  center.postNotificationName("N");
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}


TEST(ODMainQueue, DelayedCallsRunWhenDueInTimeOrderAndCancelledOnesNever) {
  drainMainQueue();
  // Time stands still while the calls are queued, so their due times are exactly 200, 300, 500 and
  // 500 from one start.
  test::SteppedMainQueueClock clock;
  std::vector<std::chrono::milliseconds> armed;
  setMainQueueTimer([&](std::chrono::milliseconds d) { armed.push_back(d); });
  std::vector<std::string> ran;
  performOnMainThreadAfterDelay(std::chrono::milliseconds(500), [&] { ran.push_back("b500"); });
  performOnMainThreadAfterDelay(std::chrono::milliseconds(200), [&] { ran.push_back("a200"); });
  const DelayedCallId dropped = performOnMainThreadAfterDelay(std::chrono::milliseconds(300), [&] { ran.push_back("x"); });
  performOnMainThreadAfterDelay(std::chrono::milliseconds(500), [&] { ran.push_back("c500"); });
  EXPECT_EQ(armed.size(), 4u);
  EXPECT_EQ(armed[1], std::chrono::milliseconds(200));
  EXPECT_TRUE(cancelDelayedCall(dropped));
  EXPECT_FALSE(cancelDelayedCall(dropped));
  EXPECT_EQ(clock.step(std::chrono::milliseconds(199)), 0);
  // A call is due when the clock reaches its time: 199 is too early, 199 + 1 = 200 runs it, and
  // 400 more gives 600, past both calls at 500.
  EXPECT_EQ(clock.step(std::chrono::milliseconds(1)), 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"a200"}));
  EXPECT_EQ(clock.step(std::chrono::milliseconds(400)), 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"a200", "b500", "c500"}));
  EXPECT_EQ(clock.step(std::chrono::milliseconds(1000)), 0);
  setMainQueueTimer(nullptr);
}

TEST(ODNotificationCenter, UserInfoReachesObserversThatReadIt) {
  ODNotificationCenter center;
  int sender = 0;
  std::vector<std::string> seen;
  center.addObserver("N", ODNotificationCenter::InfoObserver([&](const ODNotificationCenter::Notification& n) {
    const std::string* folder = userInfoValue<std::string>(n.userInfo, "folder");
    // Asking for the stored string as an int gives null, so ":int" never appears.
    seen.push_back(n.name + ":" + (folder ? *folder : "none") + (n.sender == &sender ? ":s" : ":-") +
                   (userInfoValue<int>(n.userInfo, "folder") ? ":int" : ""));
  }));
  center.postNotificationName("N", &sender, {{"folder", std::string("/a")}});
  center.postNotificationName("N");
  EXPECT_EQ(seen, (std::vector<std::string>{"N:/a:s", "N:none:-"}));
}

}  // namespace
}  // namespace od
