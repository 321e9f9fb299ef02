/*
 * Checks the task queue first on one thread, for key order, removal and request counts, then with
 * real threads. Two helpers play the worker: one claims a task under the queue's lock, the caller
 * may then run it with the lock released, and the other takes it out and flips its flags under the
 * lock again. The threads share the queue and an atomic running flag. A task is stored and
 * signalled, and the flag cleared and broadcast, while the lock is held, so that no waiting worker
 * misses the change.
 */
#include "Browser/Caches/ODItemTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace od {
namespace {

using Ptr = ODItemTaskQueue::Ptr;

// The null target and operation do no harm because these tasks are only stored, compared and
// flagged, never run.
Ptr plainTask(const std::string& icon = "") {
  return ODItemTask::make(nullptr, nullptr, {{"iconPath", icon}}, 1);
}

// Takes no lock, so it suits only a queue that no other thread is using.
std::vector<std::string> keysInOrder(const ODItemTaskQueue& q) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < q.count(); ++i) keys.push_back(q.keyAtIndex(i));
  return keys;
}

// The worker side of the browser's protocol: the first task neither executing nor
// finished, marked executing before the lock is let go; none once stopping.
Ptr takeNextTask(ODItemTaskQueue& q, std::string* key, const std::atomic<bool>& running) {
  // The queue itself is the lockable. One lock spans the scan and the claim, so two workers cannot
  // both find the same task free.
  std::unique_lock held(q);
  for (;;) {
    // Tested before each scan and after each wake, so a stop wins even over tasks that still wait.
    if (!running) return nullptr;
    for (std::size_t i = 0; i < q.count(); ++i) {
      Ptr t = q.taskAtIndex(i);
      if (!t->isExecuting() && !t->isFinished()) {
        t->setExecuting(true);
        *key = q.keyAtIndex(i);
        return t;
      }
    }
    // The wait must let go of the lock while it sleeps, or nobody could store a task. The loop
    // then scans again from index 0, as another worker may already have claimed the new task.
    q.wait();
  }
}

void finishTask(ODItemTaskQueue& q, const Ptr& task, const std::string& key) {
  std::lock_guard held(q);
  // Removal matches the task as well as the key, so a successor stored under the key meanwhile
  // stays queued.
  q.removeTask(task, key);
  // Finished is set before executing is cleared, so the task never carries neither flag, which is
  // the state takeNextTask treats as free.
  task->setFinished(true);
  task->setExecuting(false);
}

TEST(ODItemTaskQueue, KeysKeepInsertionOrderAndRemovalGoesByIdentity) {
  struct Case {
    const char* what;
    std::function<void(ODItemTaskQueue&, const std::vector<Ptr>&)> act;
    std::vector<std::string> keys;
  };
  // Each case starts with t[0], t[1], t[2] under a, b, c. Pairing t[1] with a and t[0] with b
  // matches no entry, so all three stay; with three tasks but two keys, t[2] has no partner and c
  // stays.
  const Case cases[] = {
      {"a key set again moves to the end, even with the same task",
       [](ODItemTaskQueue& q, const std::vector<Ptr>& t) { q.setTask(t[0], "a"); }, {"b", "c", "a"}},
      {"a replacing task takes the key to the end",
       [](ODItemTaskQueue& q, const std::vector<Ptr>&) { q.setTask(plainTask(), "b"); }, {"a", "c", "b"}},
      {"another task under the key leaves the entry",
       [](ODItemTaskQueue& q, const std::vector<Ptr>& t) { q.removeTask(t[1], "a"); }, {"a", "b", "c"}},
      {"the stored task is removed",
       [](ODItemTaskQueue& q, const std::vector<Ptr>& t) { q.removeTask(t[1], "b"); }, {"a", "c"}},
      {"pairs only up to the shorter array",
       [](ODItemTaskQueue& q, const std::vector<Ptr>& t) { q.removeTasks({t[0], t[1], t[2]}, {"a", "b"}); }, {"c"}},
      {"pairs by index, not by search",
       [](ODItemTaskQueue& q, const std::vector<Ptr>& t) { q.removeTasks({t[1], t[0]}, {"a", "b"}); }, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    ODItemTaskQueue q;
    const std::vector<Ptr> t = {plainTask("/a"), plainTask("/b"), plainTask("/c")};
    q.setTask(t[0], "a");
    q.setTask(t[1], "b");
    q.setTask(t[2], "c");
    c.act(q, t);
    EXPECT_EQ(keysInOrder(q), c.keys) << c.what;
  }
  ODItemTaskQueue q;
  Ptr shared = plainTask("/icon.png"), other = plainTask();
  q.setTask(shared, "z");
  q.setTask(other, "y");
  q.setTask(shared, "x");
  EXPECT_EQ(q.keysForTask(shared), (std::vector<std::string>{"z", "x"}));
  // The new task has the same contents as the one under y, yet no keys: the lookup goes by
  // pointer.
  EXPECT_TRUE(q.keysForTask(plainTask()).empty());
  EXPECT_EQ(q.taskForKey("x"), shared);
  EXPECT_EQ(q.taskForKey("none"), nullptr);
  q.removeTask(shared, "z");
  EXPECT_EQ(q.taskForKey("x"), shared);  // still held under its other key
  EXPECT_NE(shared->description().find(" Path: </icon.png>"), std::string::npos);
}

TEST(ODItemTaskQueue, TaskRunsItsOperationAndCountsRequests) {
  auto target = std::make_shared<std::vector<std::string>>();
  Ptr task = ODItemTask::make(
      target,
      [](const std::shared_ptr<void>& t, const ODItemTaskContext& c) {
        // The target arrives as a shared_ptr<void>, so the cast must name the type it was made
        // with. any_cast throws unless the context holds exactly a std::string, not a literal.
        static_cast<std::vector<std::string>*>(t.get())->push_back(std::any_cast<std::string>(c.at("realPath")));
      },
      {{"realPath", std::string("/p.jpg")}}, 1);
  task->incrementRequests();
  task->incrementRequests();
  task->decrementRequests();
  // The count starts at the 1 given to make: 1 + 2 - 1 = 2.
  EXPECT_EQ(task->requests(), 2);
  EXPECT_FALSE(task->isExecuting());
  EXPECT_FALSE(task->isFinished());
  task->run();
  EXPECT_EQ(*target, (std::vector<std::string>{"/p.jpg"}));
}

TEST(ODItemTaskQueue, AWaitingWorkerWakesForANewTaskAndAReplacedTaskLeavesItsSuccessor) {
  ODItemTaskQueue q;
  std::atomic<bool> running{true};
  Ptr busy = plainTask(), done = plainTask(), fresh = plainTask();
  // With one task executing and one finished, the worker has to pass over both entries.
  busy->setExecuting(true);
  done->setFinished(true);
  q.setTask(busy, "busy");
  q.setTask(done, "done");
  std::atomic<bool> taken{false};
  Ptr got;
  std::string gotKey;
  std::thread worker([&] {
    // got and gotKey are plain variables; the main thread reads them only after the join.
    got = takeNextTask(q, &gotKey, running);
    taken = true;
  });
  // The worker finds nothing to take and waits; a stored and signalled task wakes it.
  {
    std::lock_guard held(q);
    // If the worker has not scanned yet, it finds the task without waiting and the signal is
    // simply not needed.
    q.setTask(fresh, "fresh");
    q.signal();
  }
  worker.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(got, fresh);
  EXPECT_EQ(gotKey, "fresh");
  EXPECT_TRUE(fresh->isExecuting());

  // Replaced while it runs: it finishes, and its successor stays to run later.
  Ptr successor = plainTask();
  {
    std::lock_guard held(q);
    q.setTask(successor, "fresh");
  }
  finishTask(q, fresh, "fresh");
  EXPECT_TRUE(fresh->isFinished());
  EXPECT_FALSE(fresh->isExecuting());
  EXPECT_EQ(q.taskForKey("fresh"), successor);

  // Stopping wakes every waiting worker with no task.
  std::thread idle([&] {
    std::string key;
    Ptr none = takeNextTask(q, &key, running);
    EXPECT_EQ(none, successor);
    // The successor is still marked executing, so this call finds nothing free and returns only on
    // the stop.
    none = takeNextTask(q, &key, running);
    EXPECT_EQ(none, nullptr);
  });
  while (!successor->isExecuting()) std::this_thread::yield();
  {
    std::lock_guard held(q);
    // The successor is already claimed here, so the stop cannot forestall the first take.
    running = false;
    q.broadcast();
  }
  idle.join();
}

TEST(ODItemTaskQueue, ManyRequestersAndWorkersRunEveryClaimedTaskExactlyOnce) {
  constexpr int kKeys = 10000, kThreads = 8;
  ODItemTaskQueue q;
  std::atomic<bool> running{true};
  // Each requester asks for half the keys, so every key is requested four times.
  constexpr int kTickets = kKeys / 2 * kThreads;
  // 10000 / 2 * 8 gives 40000 tickets, one for each request, whether or not its task gets stored.
  std::vector<std::atomic<int>> runsOfKey(kKeys), runsOfTask(kTickets);
  std::atomic<int> started{0}, finished{0}, stored{0}, tickets{0};
  auto operation = [&](const std::shared_ptr<void>&, const ODItemTaskContext& c) {
    runsOfKey[std::any_cast<int>(c.at("index"))]++;
    runsOfTask[std::any_cast<int>(c.at("ticket"))]++;
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < kThreads; ++w)
    workers.emplace_back([&] {
      std::string key;
      while (Ptr task = takeNextTask(q, &key, running)) {
        ++started;
        task->run();
        finishTask(q, task, key);
        ++finished;
      }
    });
  std::vector<std::thread> requesters;
  for (int r = 0; r < kThreads; ++r)
    requesters.emplace_back([&, r] {
      // A request for a key whose task still waits merges into it.
      for (int i = r % 2; i < kKeys; i += 2) {
        const std::string key = "/photos/" + std::to_string(i);
        // The task is made before the lock is taken, so a request that merges uses up a ticket
        // that never runs.
        Ptr task = ODItemTask::make(nullptr, operation, {{"index", i}, {"ticket", tickets.fetch_add(1)}}, 1);
        std::lock_guard held(q);
        Ptr kept = q.taskForKey(key);
        // A task that has been claimed no longer accepts requests; a new one replaces it under the
        // key, and both count as stored.
        if (!kept || kept->isExecuting() || kept->isFinished()) kept = task;
        if (kept == task) {
          q.setTask(task, key);
          ++stored;
          q.signal();
        }
        kept->incrementRequests();
      }
    });
  for (auto& t : requesters) t.join();
  // Wait until the queue holds nothing a worker could still take.
  for (;;) {
    {
      std::lock_guard held(q);
      // A replaced task may still be running outside the queue when this holds, so the totals are
      // read only after the workers are joined.
      if (q.count() == 0) break;
    }
    std::this_thread::yield();
  }
  {
    std::lock_guard held(q);
    running = false;
    q.broadcast();
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(started.load(), finished.load());
  EXPECT_EQ(finished.load(), stored.load());
  int tasksRun = 0, keysRun = 0;
  for (auto& n : runsOfTask) {
    EXPECT_LE(n.load(), 1);
    tasksRun += n.load();
  }
  // A key may run up to four times, once for each request that came too late to merge, so it is
  // counted once here.
  for (auto& n : runsOfKey) keysRun += n.load() >= 1;
  // With at most one run per ticket, equal totals mean that every stored task ran exactly once.
  EXPECT_EQ(tasksRun, stored.load());
  EXPECT_EQ(keysRun, kKeys);
}

}  // namespace
}  // namespace od
