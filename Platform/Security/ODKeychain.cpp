#include "Platform/Security/ODKeychain.h"

#include <libsecret/secret.h>

#include "Platform/CarbonCore/OnDemandLibraries.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace od {
namespace {

// libsecret's entry points, taken from the installed library at the first call.
#define OD_SECRET_FUNCTIONS(X) \
  X(secret_password_store_sync) X(secret_password_lookup_sync) X(secret_password_clear_sync) X(secret_password_free)
struct SecretApi {
  bool loaded = false;
  OD_SECRET_FUNCTIONS(OD_ON_DEMAND_ENTRY)
  decltype(&::g_error_free) g_error_free = nullptr;
};
const SecretApi& secretApi() {
  static const auto* once = new OnDemandTable<SecretApi>(
      {"libsecret-1.so.0", "libglib-2.0.so.0"},
      [](OnDemandLibraries& libraries, SecretApi& table) {
        OD_SECRET_FUNCTIONS(OD_ON_DEMAND_RESOLVE)
        OD_ON_DEMAND_RESOLVE(g_error_free)
      },
      "Passwords are kept for this session only: libsecret could not be loaded");
  return once->table;
}

const SecretSchema* passwordSchema() {
  static const SecretSchema schema = {kODKeychainSchema,
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SecretSchemaAttributeType(0)}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

/// A session bus we may call: its address is set, or the user's bus socket stands in
/// the runtime folder. Without one GDBus would launch a bus of its own.
bool haveSessionBus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

/// An error of the call means the service did not answer; the message is dropped
/// unread, as it may quote what was asked.
bool answered(GError* error) {
  if (!error) return true;
  secretApi().g_error_free(error);
  return false;
}

std::mutex callsMutex;
ODSecretServiceCalls& installedCalls() {
  static ODSecretServiceCalls calls = secretServiceCallsOverLibsecret();
  return calls;
}
ODSecretServiceCalls currentCalls() {
  std::lock_guard lock(callsMutex);
  return installedCalls();
}

std::chrono::milliseconds& serviceWait() {
  static std::chrono::milliseconds wait{2000};
  return wait;
}

/// The calls to the service, made one after another on a thread of their own, in the
/// order asked: a store asked later never lands before an earlier one. The service may
/// keep a call waiting for ever (a prompt for a new keyring nobody answers); whoever
/// asked waits at most serviceWait() and takes no answer, while the call goes on alone.
class ServiceQueue {
 public:
  static ServiceQueue& shared() {
    static auto* queue = new ServiceQueue;  // lives past exit: its thread may still wait
    return *queue;
  }
  void post(std::function<void()> call) {
    {
      std::lock_guard held(lock_);
      calls_.push_back(std::move(call));
      if (!started_) {
        started_ = true;
        std::thread([this] { run(); }).detach();
      }
    }
    ready_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> call;
      {
        std::unique_lock held(lock_);
        ready_.wait(held, [this] { return !calls_.empty(); });
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
  }
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> calls_;
  bool started_ = false;
};

/// The call's answer when the service gave one within the wait; nullopt otherwise.
template <class T>
std::optional<T> withinTheWait(std::function<std::optional<T>()> call) {
  struct Answer {
    std::mutex lock;
    std::condition_variable given;
    bool done = false;
    std::optional<T> value;
  };
  auto answer = std::make_shared<Answer>();
  ServiceQueue::shared().post([answer, call = std::move(call)] {
    std::optional<T> value = call();
    {
      std::lock_guard held(answer->lock);
      answer->value = std::move(value);
      answer->done = true;
    }
    answer->given.notify_all();
  });
  std::chrono::milliseconds wait;
  {
    std::lock_guard lock(callsMutex);
    wait = serviceWait();
  }
  std::unique_lock held(answer->lock);
  if (!answer->given.wait_for(held, wait, [&] { return answer->done; })) return std::nullopt;
  return answer->value;
}

std::mutex sessionMutex;
std::map<std::string, std::string>& sessionPasswords() {
  static std::map<std::string, std::string> passwords;
  return passwords;
}

void setSessionPassword(const std::string& account, const std::string* password) {
  std::lock_guard lock(sessionMutex);
  if (password)
    sessionPasswords()[account] = *password;
  else
    sessionPasswords().erase(account);
}

}  // namespace

ODSecretServiceCalls secretServiceCallsOverLibsecret() {
  ODSecretServiceCalls calls;
  calls.store = [](const std::string& service, const std::string& account, const std::string& label,
                   const std::string& secret) -> std::optional<bool> {
    if (!haveSessionBus()) return std::nullopt;
    const SecretApi& api = secretApi();
    if (!api.loaded) return std::nullopt;
    GError* error = nullptr;
    const gboolean stored =
        api.secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                   &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (!answered(error)) return std::nullopt;
    return stored != FALSE;
  };
  calls.lookup = [](const std::string& service, const std::string& account) -> std::optional<std::string> {
    if (!haveSessionBus()) return std::nullopt;
    const SecretApi& api = secretApi();
    if (!api.loaded) return std::nullopt;
    GError* error = nullptr;
    gchar* secret = api.secret_password_lookup_sync(passwordSchema(), nullptr, &error, "service", service.c_str(),
                                                "account", account.c_str(), nullptr);
    if (!answered(error)) return std::nullopt;
    std::string result = secret ? secret : "";
    if (secret) api.secret_password_free(secret);
    return result;
  };
  calls.clear = [](const std::string& service, const std::string& account) -> std::optional<bool> {
    if (!haveSessionBus()) return std::nullopt;
    const SecretApi& api = secretApi();
    if (!api.loaded) return std::nullopt;
    GError* error = nullptr;
    api.secret_password_clear_sync(passwordSchema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (!answered(error)) return std::nullopt;
    return true;
  };
  return calls;
}

ODSecretServiceCalls setSecretServiceCalls(ODSecretServiceCalls calls) {
  std::lock_guard lock(callsMutex);
  std::swap(installedCalls(), calls);
  return calls;
}

bool ODKeychain::setPassword(const std::string& account, const std::string& password) {
  // The service is called without a lock held, on the service's own thread: a call may
  // wait on the bus, or on a prompt, for as long as the user leaves it.
  const ODSecretServiceCalls calls = currentCalls();
  if (password.empty()) {
    setSessionPassword(account, nullptr);
    if (!calls.clear) return false;
    return withinTheWait<bool>([calls, account] { return calls.clear(kODKeychainService, account); }).value_or(false);
  }
  // The session keeps the password until the service has said it keeps it, so that a
  // store still waiting does not lose it for this run.
  setSessionPassword(account, &password);
  if (!calls.store) return false;
  const std::string label = "Ordalith: " + account;
  if (withinTheWait<bool>([calls, account, label, password] {
        return calls.store(kODKeychainService, account, label, password);
      }).value_or(false)) {
    setSessionPassword(account, nullptr);
    return true;
  }
  return false;
}

std::string ODKeychain::password(const std::string& account) {
  {
    std::lock_guard lock(sessionMutex);
    if (auto it = sessionPasswords().find(account); it != sessionPasswords().end()) return it->second;
  }
  const ODSecretServiceCalls calls = currentCalls();
  if (!calls.lookup) return {};
  return withinTheWait<std::string>([calls, account] { return calls.lookup(kODKeychainService, account); })
      .value_or(std::string());
}

bool ODKeychain::isSecretServiceAvailable() {
  const ODSecretServiceCalls calls = currentCalls();
  if (!calls.lookup) return false;
  return withinTheWait<std::string>([calls] { return calls.lookup(kODKeychainService, "ODKeychainProbe"); })
      .has_value();
}

std::chrono::milliseconds ODKeychain::setServiceWait(std::chrono::milliseconds wait) {
  std::lock_guard lock(callsMutex);
  std::swap(serviceWait(), wait);
  return wait;
}

void ODKeychain::clearSessionPasswords() {
  std::lock_guard lock(sessionMutex);
  sessionPasswords().clear();
}

}  // namespace od
