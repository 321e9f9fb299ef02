/*
 * Exercises the folder listener against real directories and real inotify events, while the main
 * queue's time is moved by hand. A test changes the disk, awaitPendingEvent polls until the reader
 * thread has gathered the event, the stepped clock passes the latency, and drainMainQueue runs the
 * observer calls that append to a shared log. Stepping before the event is gathered would spend
 * the time before its delivery is due.
 */
#include "Browser/Caches/ODFileSystemListener.h"

#include <gtest/gtest.h>
#include <cstring>
#include <sys/mount.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;

struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/od-listener-test-XXXXXX";
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string at(const std::string& rel) const { return path + "/" + rel; }
};

/// Remembers the calls it gets, by name, into a shared log.
struct RecordingObserver : ODFileSystemObserver {
  RecordingObserver(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  void folderDidChange(const ODNotificationCenter::Notification& n) override {
    // A missing path is logged as ?, and :scan is appended when the flag is present and true, so
    // one string comparison checks both.
    const std::string* path = userInfoValue<std::string>(n.userInfo, "path");
    const bool* scan = userInfoValue<bool>(n.userInfo, kODFileSystemListenerMustScanSubdirectoriesKey);
    log->push_back(name + ":" + (path ? *path : "?") + (scan && *scan ? ":scan" : ""));
  }
  std::string name;
  std::vector<std::string>* log;
};

/// Waits, with a generous limit, until inotify's event for the folder has reached the stream.
bool awaitPendingEvent(ODFileSystemListener& listener, const std::string& folder) {
  // The limit runs on the real steady clock, because inotify and the reader thread work in real
  // time whatever the stepped clock says.
  const auto end = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    const std::vector<std::string> paths = listener.eventStream().pendingEventPaths();
    if (std::find(paths.begin(), paths.end(), folder) != paths.end()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class ODFileSystemListenerTest : public ::testing::Test {
 protected:
  // Calls left on the main queue by an earlier test run here, before this test has observers to
  // log them.
  void SetUp() override { drainMainQueue(); }
  test::SteppedMainQueueClock clock;
  ScratchFolder dir;
  std::vector<std::string> log;
};

TEST_F(ODFileSystemListenerTest, ChangesOnDiskReachEveryObserverInSubscriptionOrderAfterTheLatency) {
  ODFileSystemListener listener(0.5);
  auto first = std::make_shared<RecordingObserver>("first", &log);
  auto second = std::make_shared<RecordingObserver>("second", &log);
  listener.addObserver(first, dir.path + "/");
  listener.addObserver(second, dir.path);
  listener.addObserver(second, dir.path);  // twice is once
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::ofstream(dir.at(name)) << "x";
  ASSERT_TRUE(awaitPendingEvent(listener, dir.path));
  // The stepped clock has stood still since the event was gathered, so 499 ms leaves the 0.5 s
  // latency one millisecond short and the next step completes it.
  clock.step(499ms);
  drainMainQueue();
  EXPECT_TRUE(log.empty());
  clock.step(1ms);  // the stream delivers; the listener queues the observers' calls
  drainMainQueue();
  // The writes of one gathering come as one event.
  EXPECT_EQ(log, (std::vector<std::string>{"first:" + dir.path, "second:" + dir.path}));
}

TEST_F(ODFileSystemListenerTest, DispatchDropsUnwatchedFoldersTheBookkeepingFlagsAndFreedObservers) {
  ODFileSystemListener listener(0.5);
  auto kept = std::make_shared<RecordingObserver>("kept", &log);
  auto freed = std::make_shared<RecordingObserver>("freed", &log);
  listener.addObserver(kept, dir.path);
  listener.addObserver(freed, dir.path);
  // The listener holds observers weakly, so this destroys the observer while its subscription
  // still stands; dispatch has to pass over it.
  freed.reset();
  struct Case {
    std::string path;
    std::uint32_t flags;
    std::vector<std::string> calls;
  };
  // 0x20401 is dropped as an exact combination: 0x20400 and 0x20001, each lacking one of its bits,
  // still reach the observer. The scan marker follows bit 0x1, and a trailing slash finds the same
  // folder.
  const Case cases[] = {
      {dir.path, 0x20401, {}},
      {dir.at("elsewhere"), 0x20000, {}},
      {dir.path, 0x20400, {"kept:" + dir.path}},
      {dir.path + "/", 0x1, {"kept:" + dir.path + ":scan"}},
      {dir.path, 0x20001, {"kept:" + dir.path + ":scan"}},
  };
  for (const Case& c : cases) {
    log.clear();
    listener.fileSystemDidChangeAtPath(c.path, c.flags);
    drainMainQueue();
    EXPECT_EQ(log, c.calls) << c.path << " flags " << c.flags;
  }
  // Three events of one delivery: three calls.
  log.clear();
  // Direct calls bypass the stream's gathering, so equal events are not merged here and no clock
  // step is needed.
  for (int i = 0; i < 3; ++i) listener.fileSystemDidChangeAtPath(dir.path, 0);
  drainMainQueue();
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(ODFileSystemListenerTest, AWatchLivesWithItsObserversAndADeletedFolderReportsItsParent) {
  ODFileSystemListener listener(0.5);
  std::filesystem::create_directories(dir.at("sub"));
  auto parent = std::make_shared<RecordingObserver>("parent", &log);
  auto child = std::make_shared<RecordingObserver>("child", &log);
  auto other = std::make_shared<RecordingObserver>("other", &log);
  listener.addObserver(child, dir.at("sub"));
  listener.addObserver(other, dir.at("sub"));
  listener.addObserver(other, dir.path);
  // Drops both subscriptions of other: dir.path loses its sole observer and is no longer watched,
  // while child keeps sub watched.
  listener.removeObserver(other);
  EXPECT_EQ(listener.watchedPaths(), (std::vector<std::string>{dir.at("sub")}));
  listener.removeObserverForPath(child, dir.at("sub"));
  EXPECT_TRUE(listener.watchedPaths().empty());
  listener.removeObserver(std::make_shared<RecordingObserver>("never", &log));  // ignored

  listener.addObserver(child, dir.at("sub"));
  listener.noteFolderChanged(dir.at("sub"));  // a change the program made itself
  clock.step(500ms);
  drainMainQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"child:" + dir.at("sub")}));

  log.clear();
  listener.addObserver(parent, dir.path);
  // child is still subscribed to sub but gets no call: the deletion is reported for the parent
  // folder, and once per gathering.
  std::filesystem::remove(dir.at("sub"));
  ASSERT_TRUE(awaitPendingEvent(listener, dir.path));
  clock.step(500ms);
  drainMainQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"parent:" + dir.path}));
}

// A volume unmounted under a watched folder (lazily, as `umount -l` does): the folder
// itself is looked at again, with its subfolders, and so is the folder that lists it.
TEST_F(ODFileSystemListenerTest, AnUnmountedVolumeReportsItsFolderAndTheFolderAbove) {
  std::filesystem::create_directories(dir.at("volume"));
  // Mounting needs privileges, so the test is skipped where it is refused. It comes before the
  // subscription so that the watch lands on the mounted volume's root, not on the directory
  // underneath.
  if (::mount("none", dir.at("volume").c_str(), "tmpfs", 0, nullptr) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  std::ofstream(dir.at("volume/photo.jpg")) << "x";
  ODFileSystemListener listener(0.5);
  auto shown = std::make_shared<RecordingObserver>("shown", &log);
  listener.addObserver(shown, dir.at("volume"));
  listener.addObserver(shown, dir.path);
  ASSERT_EQ(::umount2(dir.at("volume").c_str(), MNT_DETACH), 0) << std::strerror(errno);
  ASSERT_TRUE(awaitPendingEvent(listener, dir.at("volume")));
  // The two events may reach the stream separately, so both are awaited before the clock moves;
  // the order of the calls is left open, hence the sort before comparing.
  ASSERT_TRUE(awaitPendingEvent(listener, dir.path));
  clock.step(500ms);
  drainMainQueue();
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"shown:" + dir.path, "shown:" + dir.at("volume") + ":scan"}));
  EXPECT_FALSE(std::filesystem::exists(dir.at("volume/photo.jpg")));
}

int failWithFullTable(int, const char*, std::uint32_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(ODFileSystemListenerTest, AFullWatchTableIsSaidOnceAndNothingElseBreaks) {
  ODFileSystemListener listener(0.5);
  auto observer = std::make_shared<RecordingObserver>("o", &log);
  // The replacement is static and so shared by the streams of the whole process; it has to be
  // taken out again before another test runs.
  ODFileSystemEventStream::setAddWatchFunctionForTesting(failWithFullTable);
  testing::internal::CaptureStderr();
  std::filesystem::create_directories(dir.at("a"));
  std::filesystem::create_directories(dir.at("b"));
  listener.addObserver(observer, dir.at("a"));
  listener.addObserver(observer, dir.at("b"));
  const std::string said = testing::internal::GetCapturedStderr();
  ODFileSystemEventStream::setAddWatchFunctionForTesting(nullptr);
  // Two folders fail to be watched but one newline is expected: the second failure adds no line.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("[OD]"), std::string::npos);
  // The subscription stands: a change the program reports still reaches the observer.
  listener.noteFolderChanged(dir.at("a"));
  clock.step(500ms);
  drainMainQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"o:" + dir.at("a")}));
}

}  // namespace
}  // namespace od
