#include "Backend/Utils/Files/FileEditLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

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

}  // namespace
}  // namespace od
