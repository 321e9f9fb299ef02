// What the wake tests share: a message bus of the test's own standing in for the system
// bus, and a process that speaks on it as the login manager does. Only the outside
// signal is faked; the watcher under test connects and listens as it does for users.
// The test program links GIO for these (the library maps it at run time).
#pragma once

#include <gio/gio.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace od::test {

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

}  // namespace od::test
