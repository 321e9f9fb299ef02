#include "Platform/AppKit/Workspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "Platform/AppKit/WakeTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// The file managers find a thumbnail by the MD5 of the URI GIO gives the file, so a name
// with spaces, brackets and accents must be escaped exactly as GIO escapes it.
TEST(Workspace, ThumbnailNamesFollowGIOsURIs) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio") && test::haveTool("md5sum"), "gio (libglib2.0-bin) and coreutils");
  test::OwnUserFolders folders;
  test::ScratchFolder folder;
  const std::string path = folder.file("a b (1) \xC3\xA9.png");
  std::ofstream(path) << "x";
  const std::string info = test::captureCommand("gio info -a standard::name '" + path + "'");
  const std::size_t at = info.find("uri: ");
  ASSERT_NE(at, std::string::npos) << info;
  const std::string uri = info.substr(at + 5, info.find('\n', at) - at - 5);
  EXPECT_EQ(workspaceURIOfPath(path), uri);
  const std::string digest = test::captureCommand("printf '%s' '" + uri + "' | md5sum").substr(0, 32);
  EXPECT_EQ(freedesktopThumbnailPath(path, "large"), folders.cache() + "/thumbnails/large/" + digest + ".png");
  EXPECT_EQ(workspaceIconPNGPath(path), folders.data() + "/Ordalith/Icons/" + digest + ".png");
  EXPECT_EQ(workspaceURIOfPath("relative/name"), "");
}

// The wake is the login manager's signal with false; the same signal from a process that
// is not the login manager, or the one before the sleep, is no wake.
TEST(Workspace, TheLoginManagersSignalAfterSleepIsAWake) {
  OD_REQUIRE_INSTALLED(test::haveTool("dbus-daemon"), "dbus-daemon (dbus)");
  test::PrivateSystemBus bus;
  ASSERT_TRUE(bus.running());
  std::atomic<int> wakes{0};
  WorkspaceWakeWatcher watcher([&wakes] { ++wakes; });
  ASSERT_TRUE(watcher.isListening());
  test::FakeLoginManager stranger(bus.address(), false), logind(bus.address(), true);
  ASSERT_TRUE(stranger.connected() && logind.connected());

  // The watcher's match rule reaches the bus on its own connection: repeat until heard.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (wakes.load() == 0 && std::chrono::steady_clock::now() < until) {
    stranger.prepareForSleep(false);
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(wakes.load(), 1);
  // Once heard, each round of the three signals is one wake.
  const int before = wakes.load();
  stranger.prepareForSleep(false);
  logind.prepareForSleep(true);
  logind.prepareForSleep(false);
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (wakes.load() == before && std::chrono::steady_clock::now() < settle)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(wakes.load(), before + 1);
}

}  // namespace
}  // namespace od
