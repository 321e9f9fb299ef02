#include "Platform/AppKit/Workspace.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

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

/// A message bus of the test's own, started by dbus-daemon, that stands in for the system
/// bus while it lives (DBUS_SYSTEM_BUS_ADDRESS points to it).
class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[1024];
    if (std::fgets(line, sizeof line, out)) address_ = std::string(line, std::strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
    pclose(out);
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) saved_ = old;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSystemBus() {
    if (saved_) setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_->c_str(), 1);
    else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  bool running() const { return !address_.empty() && pid_ > 0; }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int pid_ = 0;
  std::optional<std::string> saved_;
};

/// Speaks on the bus as the login manager would: under its name, the sleep signal.
class FakeLoginManager {
 public:
  explicit FakeLoginManager(const std::string& address, bool ownName) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ && ownName)
      if (GVariant* reply = g_dbus_connection_call_sync(
              connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              g_variant_new("(su)", "org.freedesktop.login1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
              nullptr))
        g_variant_unref(reply);
  }
  ~FakeLoginManager() {
    if (connection_) g_object_unref(connection_);
  }
  bool connected() const { return connection_ != nullptr; }
  void prepareForSleep(bool going) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", g_variant_new("(b)", gboolean(going)), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  GDBusConnection* connection_ = nullptr;
};

// The wake is the login manager's signal with false; the same signal from a process that
// is not the login manager, or the one before the sleep, is no wake.
TEST(Workspace, TheLoginManagersSignalAfterSleepIsAWake) {
  OD_REQUIRE_INSTALLED(test::haveTool("dbus-daemon"), "dbus-daemon (dbus)");
  PrivateSystemBus bus;
  ASSERT_TRUE(bus.running());
  std::atomic<int> wakes{0};
  WorkspaceWakeWatcher watcher([&wakes] { ++wakes; });
  ASSERT_TRUE(watcher.isListening());
  FakeLoginManager stranger(bus.address(), false), logind(bus.address(), true);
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
