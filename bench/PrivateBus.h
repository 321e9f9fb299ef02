// A session bus of a benchmark's own, with a private home, and the children it runs on
// it: the program under test on the offscreen platform, peers of the benchmark itself.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

namespace bench {

/// A child started with its own arguments (no shell); its pid.
inline pid_t startChild(const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

inline void stopChild(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

/// Whether the name gets an owner within two minutes.
inline bool waitForBusName(const char* name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  while (!bus->isServiceRegistered(QString::fromLatin1(name)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return bus->isServiceRegistered(QString::fromLatin1(name));
}

/// The home (made below root) and the bus; the environment of this process and its
/// children points at both. Made before the QCoreApplication.
struct PrivateBus {
  pid_t daemon = -1;
  bool ok = false;

  explicit PrivateBus(const std::string& root) {
    const std::string home = root + "/home";
    for (const char* sub : {"/.config", "/.cache", "/.local/share", "/run", "/tmp"})
      std::filesystem::create_directories(home + sub);
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The daemon prints its address on its first line.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    daemon = startChild({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(pipeFds[1])});
    close(pipeFds[1]);
    std::string address;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') address += c;
    close(pipeFds[0]);
    if (address.empty()) {
      std::fprintf(stderr, "no session bus\n");
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ok = true;
  }
  ~PrivateBus() { stopChild(daemon); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
};

}  // namespace bench
