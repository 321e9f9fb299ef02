#include "Bridge/Runtime/ODMainQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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
  std::thread([&] { performOnMainThread([&] { ran.push_back(2); }); }).join();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(wakeUps, 2);
  EXPECT_EQ(drainMainQueue(), 2);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(drainMainQueue(), 1);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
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
  const int senderA = 0, senderB = 0;
  auto any = center.addObserver("N", [&](const std::string&, ODNotificationCenter::Sender) { order.push_back("any"); });
  center.addObserver("N", [&](const std::string&, ODNotificationCenter::Sender) { ++a; }, &senderA);
  center.addObserver("M", [&](const std::string&, ODNotificationCenter::Sender) { ++b; });
  center.postNotificationName("N", &senderB);
  center.postNotificationName("N", &senderA);
  center.removeObserver(any);
  center.postNotificationName("N");
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace od
