/*
 * Holds the first count inside its reader while two more requests arrive, then checks that just
 * the third one's counts come back. Promises fix the order of the threads, so the test needs no
 * sleeps.
 */
#include "Browser/Metadata/Keywords/ODKeywordCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace od {
namespace {

using namespace std::chrono_literals;

TEST(KeywordCounter, OnlyTheLastRequestIsDelivered) {
  std::promise<void> firstStarted, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> waitedOnce{false};
  ODKeywordCounter counter([&](const std::string& path) -> std::optional<std::string> {
    // Blocks on the first read of "slow" alone; setting the promise a second time would throw.
    if (path == "slow" && !waitedOnce.exchange(true)) {
      firstStarted.set_value();
      released.wait();
    }
    if (path == "none") return std::nullopt;
    return path == "b" ? "Sea;Sun" : "Sun";
  });
  std::mutex lock;
  std::vector<std::pair<std::uint64_t, std::map<std::string, long>>> delivered;
  std::promise<void> lastArrived;
  const auto done = [&](std::uint64_t generation, std::map<std::string, long> counts) {
    std::lock_guard hold(lock);
    delivered.emplace_back(generation, std::move(counts));
    if (generation == 3) lastArrived.set_value();
  };
  counter.count({"slow", "a"}, done);
  firstStarted.get_future().wait();
  // While the first count reads, two more come: the middle one is replaced unread and
  // the first gives up at its next file.
  counter.count({"a"}, done);
  const std::uint64_t last = counter.count({"a", "b", "none"}, done);
  EXPECT_EQ(last, 3u);
  release.set_value();
  ASSERT_EQ(lastArrived.get_future().wait_for(10s), std::future_status::ready);
  // done sets the promise while holding this lock, so delivered is read after the callback has let
  // go of it.
  std::lock_guard hold(lock);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].first, 3u);
  // "Sun" comes from a and b, "Sea" from b; none adds nothing.
  EXPECT_EQ(delivered[0].second, (std::map<std::string, long>{{"Sea", 1}, {"Sun", 2}}));
}

}  // namespace
}  // namespace od
