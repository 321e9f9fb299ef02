/*
 * Drives three single-object operations through one queue and checks their order, the change
 * notices and the finished flag. Each operation holds at its object until the test calls
 * finishCurrent, and the main queue is pumped in between because the next start happens there.
 */
#include "Browser/FileSystemModel/ODFileOperationQueue.h"

#include <gtest/gtest.h>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"

namespace od {
namespace {

using test::HeldOperation;

TEST(FileOperationQueue, RunsOneAfterAnotherFirstInFirstOut) {
  ODFileOperationQueue queue;
  int will = 0, did = 0;
  queue.addObserver("operationsCount", [&](const std::string&, KeyValueChange change) {
    (change == KeyValueChange::willChange ? will : did)++;
  });
  auto first = HeldOperation::make({"1"}), second = HeldOperation::make({"2"}), third = HeldOperation::make({"3"});
  // The status text is empty until start is called, which makes it a test for having started.
  auto started = [](const auto& op) { return !op->status().empty(); };
  queue.addFileOperation(first);
  EXPECT_TRUE(started(first));
  EXPECT_FALSE(queue.isFinished());
  queue.addFileOperation(second);
  queue.addFileOperation(third);
  const std::vector<ODFileOperation::Ptr> handedOut = queue.operations();
  EXPECT_EQ(handedOut.size(), 3u);
  EXPECT_FALSE(started(second));
  EXPECT_FALSE(started(third));

  ASSERT_TRUE(test::pumpUntil([&] { return first->working; }));
  first->finishCurrent();
  ASSERT_TRUE(test::pumpUntil([&] { return second->working; }));
  EXPECT_FALSE(started(third));
  EXPECT_EQ(queue.operationsCount(), 2u);
  // The list handed out earlier is a copy, so the removal of the first operation does not shrink
  // it.
  EXPECT_EQ(handedOut.size(), 3u);

  // A cancelled head lets the next one start once it has finished.
  second->cancel();
  second->finishCurrent();
  ASSERT_TRUE(test::pumpUntil([&] { return third->working; }));
  third->finishCurrent();
  ASSERT_TRUE(test::pumpUntil([&] { return queue.operationsCount() == 0; }));
  EXPECT_TRUE(queue.isFinished());
  // Three adds and three removals give six notices of each sort.
  EXPECT_EQ(will, 6);
  EXPECT_EQ(did, 6);
  EXPECT_EQ(first->objectsStarted + second->objectsStarted + third->objectsStarted, 3);
}

}  // namespace
}  // namespace od
