/*
 * Tests SerialQueue under contention and in nested use, and the key-value observers of
 * ODKeyValueObservable. The queue test counts blocks that find another one inside; the observer
 * test records calls in a list and compares their order.
 */
#include "Backend/Utils/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"

namespace od {
namespace {

TEST(SerialQueue, RunsOneBlockAtATimeAndWaits) {
  SerialQueue queue("com.example.test");
  EXPECT_EQ(queue.label(), "com.example.test");
  std::atomic<int> inside{0};
  int overlaps = 0, total = 0;  // written only inside blocks
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        queue.sync([&] {
          // fetch_add returns the value before the addition, so anything but 0 means that another
          // block was inside at that moment.
          if (inside.fetch_add(1) != 0)
            ++overlaps;
          ++total;
          inside.fetch_sub(1);
        });
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(overlaps, 0);
  // 4 threads times 200 blocks; the plain int would be likely to lose additions if blocks
  // overlapped.
  EXPECT_EQ(total, 800);

  int order = 0;
  queue.sync([&] { queue.sync([&] { order = 1; }); });  // a nested dispatch does not hang
  EXPECT_EQ(order, 1);
}

TEST(KeyValueObserving, ObserversHearTheirKeyInOrder) {
  ODKeyValueObservable object;
  std::vector<std::string> heard;
  auto a = object.addObserver("size", [&](const std::string& k, KeyValueChange c) {
    heard.push_back("a " + k + (c == KeyValueChange::willChange ? " will" : " did"));
  });
  object.addObserver("size", [&](const std::string& k, KeyValueChange c) {
    heard.push_back("b " + k + (c == KeyValueChange::willChange ? " will" : " did"));
  });
  object.addObserver("colour", [&](const std::string&, KeyValueChange) { heard.push_back("colour"); });
  // A null observer is refused with the id 0.
  EXPECT_EQ(object.addObserver("size", nullptr), 0u);

  object.willChangeValueForKey("size");
  object.didChangeValueForKey("size");
  EXPECT_EQ(heard, (std::vector<std::string>{"a size will", "b size will", "a size did", "b size did"}));

  heard.clear();
  // Removing by id must leave the other observer of the same key in place.
  object.removeObserver(a);
  object.didChangeValueForKey("size");
  EXPECT_EQ(heard, std::vector<std::string>{"b size did"});
}

}  // namespace
}  // namespace od
