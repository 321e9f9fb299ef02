#include "Backend/Utils/Files/FileEditLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tests/ToolSupport.h"

namespace od {
namespace {

/// Whether a lock of the file the path names now can be had at once.
bool lockIsFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

void writeText(const std::string& path, const char* text) { std::ofstream(path) << text; }

// A second writer waits for the first; when the first replaced the file (a temporary
// renamed onto it) while the second waited, the second holds the lock of the file the
// path names now, not of the one it first opened.
TEST(FileEditLock, WritersTakeTurnsAndFollowAReplacedFile) {
  test::ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  writeText(path, "old");
  std::atomic<bool> secondHolds{false};
  std::thread second;
  {
    FileEditLock first(path);
    ASSERT_TRUE(first.locked());
    EXPECT_FALSE(lockIsFree(path));
    second = std::thread([&] {
      FileEditLock lock(path);
      secondHolds = lock.locked();
      while (secondHolds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The waiter has opened the file before it is replaced once it blocks in its lock;
    // whichever comes first, it must end on the new file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondHolds);
    const std::string temporary = folder.file(".replacement");
    writeText(temporary, "new");
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!secondHolds && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(secondHolds);
  EXPECT_FALSE(lockIsFree(path));  // the file the path names is the one locked
  secondHolds = false;
  second.join();
  EXPECT_TRUE(lockIsFree(path));
}

// An edit inside an edit of the same file, on one thread, never waits for itself; the
// lock ends with the outer one.
TEST(FileEditLock, ANestedLockOfTheSameThreadIsTakenAtOnce) {
  test::ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  writeText(path, "bytes");
  {
    FileEditLock outer(path);
    {
      FileEditLock inner(path);
      EXPECT_TRUE(inner.locked());
    }
    EXPECT_FALSE(lockIsFree(path));
  }
  EXPECT_TRUE(lockIsFree(path));
}

// Nothing to lock: no file, a folder, a FIFO (never opened, an open of one would wait).
TEST(FileEditLock, OnlyARegularFileIsLocked) {
  test::ScratchFolder folder;
  const std::string fifo = folder.file("pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder.file("missing.jpg"), folder.path(), fifo})
    EXPECT_FALSE(FileEditLock(path).locked()) << path;
}

/// Another process holding the file's lock (as a backup or sync tool does) until
/// release() or the end of the object.
class OtherProcessHolds {
 public:
  explicit OtherProcessHolds(const std::string& path) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      if (::read(done[0], &byte, 1) < 0) ::_exit(1);  // until the parent lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    release_ = done[1];
    char byte = 0;
    locked_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~OtherProcessHolds() { release(); }
  bool locked() const { return locked_; }
  void release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// An edit whose first write replaced the file (a temporary renamed onto it) is still the
// edit of that file: its next writer's lock is taken at once, even when another program
// has meanwhile locked the new file, and never answered busy in the middle of the edit.
TEST(FileEditLock, AWriterInsideAnEditThatReplacedTheFileIsStillInsideIt) {
  test::ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  writeText(path, "bytes");
  std::thread([&] {
    FileEditLock::neverWaitOnThisThread();
    FileEditLock outer(path);
    ASSERT_TRUE(outer.locked());
    writeText(path + ".new", "written once");
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    OtherProcessHolds other(path);
    ASSERT_TRUE(other.locked());
    FileEditLock inner(path);
    EXPECT_TRUE(inner.locked());
    EXPECT_FALSE(inner.busy());
  }).join();
}

// A lock another program holds: the thread that never waits (the main thread) is told
// at once that the file is busy; any other thread waits, bounded, and has the lock as
// soon as the other program lets go.
TEST(FileEditLock, ALockAnotherProgramHoldsIsNeverWaitedForOnTheMainThreadAndBoundedElsewhere) {
  test::ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  writeText(path, "photo");
  OtherProcessHolds other(path);
  ASSERT_TRUE(other.locked());

  std::thread([&] {
    FileEditLock::neverWaitOnThisThread();
    const auto start = std::chrono::steady_clock::now();
    FileEditLock lock(path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(lock.busy());
    EXPECT_FALSE(lock.locked());
  }).join();

  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    FileEditLock lock(path);
    EXPECT_FALSE(lock.busy());
    EXPECT_TRUE(lock.locked());
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(taken);  // still held by the other program
  other.release();
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_NE(fileInUseText(path).find("\"" + path + "\" is in use by another program"), std::string::npos);
}

// A lock waited for on a worker for the thread that never waits: while another program
// holds the file the worker waits (bounded) and the file is seen held elsewhere; once the
// worker has it, the owner's lock is taken at once and no other thread's is; when the
// hand-over ends the file is free again.
TEST(FileEditLock, ALockHandedOverIsTheOwnersAlone) {
  test::ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  writeText(path, "photo");
  {
    OtherProcessHolds other(path);
    ASSERT_TRUE(other.locked());
    EXPECT_TRUE(FileEditLock::heldElsewhere(path));
    // Taken on a thread of its own, so that a wait past the deadline fails here at once
    // instead of holding the test until the other program lets go (never).
    const auto start = std::chrono::steady_clock::now();
    const std::thread::id me = std::this_thread::get_id();
    auto late = std::async(std::launch::async, [&] {
      const FileEditLockHandOver lock(path, me, start + std::chrono::milliseconds(300));
      return std::make_pair(lock.locked(), std::chrono::steady_clock::now() - start);
    });
    if (late.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the hand-over still waits 5 s after its deadline of 300 ms";
      other.release();
    }
    const auto [locked, waited] = late.get();
    EXPECT_FALSE(locked);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
  }
  EXPECT_FALSE(FileEditLock::heldElsewhere(path));

  // The owner is a thread that never waits, as the program's main thread.
  std::thread([&] {
    FileEditLock::neverWaitOnThisThread();
    const std::thread::id me = std::this_thread::get_id();
    std::unique_ptr<FileEditLockHandOver> handed;
    std::thread([&] {
      handed = std::make_unique<FileEditLockHandOver>(path, me, std::chrono::steady_clock::now() +
                                                                    std::chrono::seconds(5));
    }).join();
    ASSERT_TRUE(handed->locked());
    std::thread([&] {
      FileEditLock::neverWaitOnThisThread();
      EXPECT_TRUE(FileEditLock(path).busy()) << "another thread is not the owner";
    }).join();
    {
      const FileEditLock mine(path);
      EXPECT_TRUE(mine.locked());
      EXPECT_FALSE(mine.busy());
      EXPECT_FALSE(FileEditLock::heldElsewhere(path));
    }
    handed.reset();
  }).join();
  std::thread([&] {
    FileEditLock::neverWaitOnThisThread();
    EXPECT_TRUE(FileEditLock(path).locked());
  }).join();
}

// Work on a thread that never waits, for a file another program holds for 1 s and for
// longer than the wait: the thread goes on with its own queue meanwhile; the work runs
// there once the worker has the lock. Still held when the wait has ended, the work never
// runs: the file is answered in use instead, named. A file no one holds runs the work at
// once.
TEST(FileEditLock, WorkWaitsForAHeldFileOffTheThreadThatNeverWaits) {
  test::ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  writeText(path, "photo");
  struct Case {
    int heldMilliseconds;  // 0: not held
    bool busy;
    int atLeast, below;  // when the work ran, in milliseconds
  } cases[] = {{0, false, 0, 300}, {1000, false, 900, kFileEditLockWaitMilliseconds},
               {20000, true, kFileEditLockWaitMilliseconds, kFileEditLockWaitMilliseconds + 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heldMilliseconds);
    std::optional<OtherProcessHolds> other;
    if (c.heldMilliseconds) {
      other.emplace(path);
      ASSERT_TRUE(other->locked());
    }
    std::thread releaser([&] {
      if (!c.heldMilliseconds || c.heldMilliseconds > kFileEditLockWaitMilliseconds + 2000) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMilliseconds));
      other->release();
    });
    // The owner: a thread that never waits, with a queue of its own it keeps serving.
    std::mutex lock;
    std::vector<std::function<void()>> queue;
    const auto post = [&](std::function<void()> work) {
      const std::lock_guard<std::mutex> held(lock);
      queue.push_back(std::move(work));
    };
    std::thread([&] {
      FileEditLock::neverWaitOnThisThread();
      const auto start = std::chrono::steady_clock::now();
      std::optional<std::chrono::steady_clock::duration> ran;
      bool worked = false, busy = false, locked = false;
      std::vector<std::string> inUse;
      const bool now = runWhenFileLocksAreFree(
          {path},
          [&] {
            ran = std::chrono::steady_clock::now() - start;
            worked = true;
            const FileEditLock edit(path);
            busy = edit.busy();
            locked = edit.locked();
          },
          [&](const std::vector<std::string>& files) {
            ran = std::chrono::steady_clock::now() - start;
            inUse = files;
          },
          post);
      EXPECT_EQ(now, c.heldMilliseconds == 0);
      // Served a little past the time the work must have run by, and no longer: a lock
      // waited for without bound fails here, not when the test program is stopped.
      const auto until = start + std::chrono::milliseconds(c.below + 2000);
      int turns = 0;
      while (!ran && std::chrono::steady_clock::now() < until) {
        std::vector<std::function<void()>> due;
        {
          const std::lock_guard<std::mutex> held(lock);
          due.swap(queue);
        }
        for (auto& work : due) work();
        ++turns;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(ran) << "the work had not run " << c.below + 2000 << " ms after it was asked for";
      EXPECT_GE(*ran, std::chrono::milliseconds(c.atLeast));
      EXPECT_LT(*ran, std::chrono::milliseconds(c.below));
      EXPECT_EQ(worked, !c.busy);
      EXPECT_FALSE(busy);
      EXPECT_EQ(locked, !c.busy);
      EXPECT_EQ(inUse, c.busy ? std::vector<std::string>{path} : std::vector<std::string>{});
      if (c.heldMilliseconds) {
        EXPECT_GT(turns, 20) << "the thread kept serving its queue meanwhile";
      }
    }).join();
    releaser.join();
  }
}

// Work on a thread that never waits, for a file no one holds: the file is locked from the
// look to the end of the work, so that another program cannot take it between the look
// and the work's own lock, which this thread would answer in use at once.
TEST(FileEditLock, AFreeFileStaysLockedFromTheLookToTheEndOfTheWork) {
  test::ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  writeText(path, "photo");
  std::thread([&] {
    FileEditLock::neverWaitOnThisThread();
    bool takenMeanwhile = false, busy = true, worked = false;
    const bool now = runWhenFileLocksAreFree(
        {path},
        [&] {
          worked = true;
          takenMeanwhile = lockIsFree(path);
          busy = FileEditLock(path).busy();
        },
        [](const std::vector<std::string>&) {}, [](std::function<void()>) {});
    EXPECT_TRUE(now);
    EXPECT_TRUE(worked);
    EXPECT_FALSE(takenMeanwhile) << "another program could take the file between the look and the work";
    EXPECT_FALSE(busy);
  }).join();
  EXPECT_TRUE(lockIsFree(path)) << "the lock outlived the work";
}

}  // namespace
}  // namespace od
