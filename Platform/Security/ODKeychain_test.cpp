#include "Platform/Security/ODKeychain.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

/// A Secret Service in memory in place of the desktop's, answering or not.
struct FakeSecretService {
  bool answers = true;
  std::map<std::string, std::string> items;  // "service/account" → secret
  std::map<std::string, std::string> labels;
  ODSecretServiceCalls saved;
  FakeSecretService() {
    ODSecretServiceCalls calls;
    calls.store = [this](const std::string& service, const std::string& account, const std::string& label,
                         const std::string& secret) -> std::optional<bool> {
      if (!answers) return std::nullopt;
      items[service + "/" + account] = secret;
      labels[service + "/" + account] = label;
      return true;
    };
    calls.lookup = [this](const std::string& service, const std::string& account) -> std::optional<std::string> {
      if (!answers) return std::nullopt;
      auto it = items.find(service + "/" + account);
      return it == items.end() ? std::string() : it->second;
    };
    calls.clear = [this](const std::string& service, const std::string& account) -> std::optional<bool> {
      if (!answers) return std::nullopt;
      items.erase(service + "/" + account);
      return true;
    };
    saved = setSecretServiceCalls(std::move(calls));
    ODKeychain::clearSessionPasswords();
  }
  ~FakeSecretService() {
    setSecretServiceCalls(saved);
    ODKeychain::clearSessionPasswords();
  }
};

// With a Secret Service the password lives there only, under the application's id and
// the key; without one it is kept for the session, and the service gets nothing.
TEST(ODKeychainTest, TheSecretServiceOrTheSession) {
  FakeSecretService service;
  EXPECT_TRUE(ODKeychain::isSecretServiceAvailable());
  EXPECT_TRUE(ODKeychain::setPassword("ODSavePDFOpenPassword", "open sesame"));
  EXPECT_EQ(service.items.at("org.ordalith/ODSavePDFOpenPassword"), "open sesame");
  EXPECT_EQ(ODKeychain::password("ODSavePDFOpenPassword"), "open sesame");
  service.answers = false;
  EXPECT_EQ(ODKeychain::password("ODSavePDFOpenPassword"), "") << "a copy was kept in the session";
  service.answers = true;
  EXPECT_TRUE(ODKeychain::setPassword("ODSavePDFOpenPassword", ""));
  EXPECT_TRUE(service.items.empty());
  EXPECT_EQ(ODKeychain::password("ODSavePDFOpenPassword"), "");

  service.answers = false;
  EXPECT_FALSE(ODKeychain::isSecretServiceAvailable());
  EXPECT_FALSE(ODKeychain::setPassword("ODSavePDFOwnerPassword", "owner"));
  EXPECT_TRUE(service.items.empty());
  EXPECT_EQ(ODKeychain::password("ODSavePDFOwnerPassword"), "owner");
  // The session's copy answers before the service, which may hold an older one.
  service.answers = true;
  service.items["org.ordalith/ODSavePDFOwnerPassword"] = "older";
  EXPECT_EQ(ODKeychain::password("ODSavePDFOwnerPassword"), "owner");
  EXPECT_TRUE(ODKeychain::setPassword("ODSavePDFOwnerPassword", ""));
  EXPECT_EQ(ODKeychain::password("ODSavePDFOwnerPassword"), "");
}

// A service that keeps its calls waiting (a prompt for a new keyring nobody answers)
// never holds the caller past the wait: the password is kept for the session, a later
// call does not wait behind the first either, and once the prompt is answered the calls
// reach the service in the order they were made.
TEST(ODKeychainTest, AServiceThatNeverAnswersHoldsNoCaller) {
  struct Held {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::string> stored;
  };
  auto held = std::make_shared<Held>();
  ODSecretServiceCalls calls;
  calls.store = [held](const std::string&, const std::string& account, const std::string&,
                       const std::string& secret) -> std::optional<bool> {
    std::unique_lock waiting(held->lock);
    held->changed.wait(waiting, [&] { return held->released; });
    held->stored.push_back(account + "=" + secret);
    held->changed.notify_all();
    return true;
  };
  calls.lookup = [held](const std::string&, const std::string&) -> std::optional<std::string> {
    std::unique_lock waiting(held->lock);
    held->changed.wait(waiting, [&] { return held->released; });
    return std::string();
  };
  const ODSecretServiceCalls saved = setSecretServiceCalls(calls);
  const auto savedWait = ODKeychain::setServiceWait(std::chrono::milliseconds(200));
  ODKeychain::clearSessionPasswords();

  // The calls are made on a thread of their own: should one wait for the service after
  // all, the test says so within seconds (and then lets the service answer) instead of
  // hanging until the test runner gives up.
  const auto started = std::chrono::steady_clock::now();
  std::promise<void> finished;
  std::future<void> callsDone = finished.get_future();
  std::thread caller([&finished] {
    EXPECT_FALSE(ODKeychain::setPassword(kODFTPUploadKeychainAccount, "first"));
    EXPECT_FALSE(ODKeychain::setPassword(kODFTPUploadKeychainAccount, "second"));
    EXPECT_EQ(ODKeychain::password(kODFTPUploadKeychainAccount), "second");
    EXPECT_FALSE(ODKeychain::isSecretServiceAvailable());
    finished.set_value();
  });
  const bool answered = callsDone.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "a caller still waits for the service that never answers after 5 s";
  if (answered) {
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }

  {
    std::unique_lock waiting(held->lock);
    held->released = true;
    held->changed.notify_all();
  }
  caller.join();
  {
    std::unique_lock waiting(held->lock);
    EXPECT_TRUE(held->changed.wait_for(waiting, std::chrono::seconds(10), [&] { return held->stored.size() == 2; }));
    const std::string account = kODFTPUploadKeychainAccount;
    EXPECT_EQ(held->stored, (std::vector<std::string>{account + "=first", account + "=second"}));
  }
  ODKeychain::setServiceWait(savedWait);
  setSecretServiceCalls(saved);
  ODKeychain::clearSessionPasswords();
}

// libsecret is not called without a session bus (GDBus would start one): every request
// goes unanswered at once and the session keeps the password.
TEST(ODKeychainTest, NoSessionBusNoCall) {
  const ODSecretServiceCalls saved = setSecretServiceCalls(secretServiceCallsOverLibsecret());
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string oldAddress = address ? address : "", oldRuntime = runtime ? runtime : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-od-runtime", 1);
  ODKeychain::clearSessionPasswords();
  EXPECT_FALSE(ODKeychain::isSecretServiceAvailable());
  EXPECT_FALSE(ODKeychain::setPassword("ODSavePDFOpenPassword", "kept"));
  EXPECT_EQ(ODKeychain::password("ODSavePDFOpenPassword"), "kept");
  ODKeychain::clearSessionPasswords();
  if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress.c_str(), 1);
  if (runtime) ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  setSecretServiceCalls(saved);
}

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
    ::pclose(p);
  }
  return out;
}

// Against a real Secret Service: gnome-keyring's daemon on a private session bus, with
// a fresh home. This program runs again inside that bus; there the password goes into
// the keyring, where secret-tool finds it, and comes back out of it.
TEST(ODKeychainTest, ARealSecretServiceKeepsThePassword) {
  if (std::getenv("OD_KEYCHAIN_INSIDE")) {
    ODKeychain::clearSessionPasswords();
    ASSERT_TRUE(ODKeychain::isSecretServiceAvailable());
    ASSERT_TRUE(ODKeychain::setPassword("ODSavePDFOpenPassword", "open sesame"));
    EXPECT_EQ(commandOutput("secret-tool lookup service org.ordalith account ODSavePDFOpenPassword"), "open sesame");
    ODKeychain::clearSessionPasswords();
    EXPECT_EQ(ODKeychain::password("ODSavePDFOpenPassword"), "open sesame");
    EXPECT_TRUE(ODKeychain::setPassword("ODSavePDFOpenPassword", ""));
    EXPECT_EQ(commandOutput("secret-tool lookup service org.ordalith account ODSavePDFOpenPassword"), "");
    return;
  }
  OD_REQUIRE_INSTALLED(test::haveTool("gnome-keyring-daemon") && test::haveTool("secret-tool") &&
                           test::haveTool("dbus-run-session"),
                       "gnome-keyring, libsecret-tools and dbus");
  test::ScratchFolder home;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string script =
      "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 && "
      "OD_KEYCHAIN_INSIDE=1 '" + self + "' --gtest_filter=ODKeychainTest.ARealSecretServiceKeepsThePassword";
  const std::string command = "cd '" + home.path() + "' && HOME='" + home.path() + "' XDG_DATA_HOME='" + home.path() +
                              "/data' XDG_RUNTIME_DIR='" + home.path() + "' timeout 120 dbus-run-session -- sh -c \"" +
                              script + "\" > '" + home.path() + "/inside.log' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << commandOutput("cat '" + home.path() + "/inside.log'");
}

}  // namespace
}  // namespace od
