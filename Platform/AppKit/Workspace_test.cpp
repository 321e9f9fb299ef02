#include "Platform/AppKit/Workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// A thumbnail is a file of the program's own cache: whatever is planted at its name (a
// hard or symbolic link to a photo, a pipe) never has the photo written over, and a link
// is replaced by the thumbnail itself.
TEST(Workspace, AThumbnailNeverWritesThroughWhatIsAtItsName) {
  test::OwnUserFolders folders;
  test::ScratchFolder folder;
  const std::string photo = folder.file("q.jpg"), victim = folder.file("victim.jpg");
  std::ofstream(photo) << "the picture";
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 40, 30, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  const auto readText = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Row {
    const char* kind;
    int (*plant)(const char* victim, const char* name);
    bool written;
  };
  const Row rows[] = {
      {"hard link", [](const char* v, const char* n) { return ::link(v, n); }, true},
      {"symbolic link", [](const char* v, const char* n) { return ::symlink(v, n); }, true},
      {"named pipe", [](const char*, const char* n) { return ::mkfifo(n, 0600); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    std::ofstream(victim, std::ios::trunc) << "the victim's bytes";
    std::vector<std::string> names;
    for (const char* size : {"normal", "large"}) {
      const std::string name = freedesktopThumbnailPath(photo, size);
      std::filesystem::create_directories(std::filesystem::path(name).parent_path());
      std::filesystem::remove(name);
      ASSERT_EQ(row.plant(victim.c_str(), name.c_str()), 0);
      names.push_back(name);
    }
    EXPECT_EQ(writeFreedesktopThumbnails(image.get(), photo), row.written);
    EXPECT_EQ(readText(victim), "the victim's bytes");
    for (const std::string& name : names) {
      struct stat st {};
      ASSERT_EQ(::lstat(name.c_str(), &st), 0);
      EXPECT_EQ(S_ISREG(st.st_mode), row.written) << name;
      if (row.written) {
        EXPECT_EQ(st.st_nlink, 1u) << name;
        EXPECT_EQ(readText(name).substr(1, 3), "PNG") << name;
      }
      std::filesystem::remove(name);
    }
  }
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
