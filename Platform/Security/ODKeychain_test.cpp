#include "Platform/Security/ODKeychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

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

}  // namespace
}  // namespace od
