// Passwords the user asks the program to remember, kept in the desktop's Secret Service
// (freedesktop.org's, through libsecret) under the schema "org.ordalith.Password" with
// the attributes service (the application id) and account (the password's key). Where
// no Secret Service answers, a password is kept in this process's memory only, for the
// session; it is never written anywhere else, nor logged. No caller waits on the service
// for longer than a short bound, whatever thread it runs on.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace od {

/// The application id under which the passwords are stored.
inline constexpr const char* kODKeychainService = "org.ordalith";
inline constexpr const char* kODKeychainSchema = "org.ordalith.Password";
/// The account of the FTP upload's password.
inline constexpr const char* kODFTPUploadKeychainAccount = "Ordalith: FTP upload";

/// The outside service, one call a request. Each answers nullopt when no Secret Service
/// answered (no session bus, no service on it, an error of the service).
struct ODSecretServiceCalls {
  /// true when stored.
  std::function<std::optional<bool>(const std::string& service, const std::string& account, const std::string& label,
                                    const std::string& secret)>
      store;
  /// The stored secret; an empty string when the service holds none for the account.
  std::function<std::optional<std::string>(const std::string& service, const std::string& account)> lookup;
  /// true when the service answered (whether or not it held one).
  std::function<std::optional<bool>(const std::string& service, const std::string& account)> clear;
};

/// libsecret's calls on the session bus (none are made without a session bus address).
ODSecretServiceCalls secretServiceCallsOverLibsecret();
/// Replaces the calls (tests put a stand-in for the outside service); the old ones are
/// answered. Calls with empty members make every request go unanswered.
ODSecretServiceCalls setSecretServiceCalls(ODSecretServiceCalls calls);

class ODKeychain {
 public:
  /// Stores the password of the account (empty removes it): in the Secret Service when
  /// one answers, else in the session's memory. true when the Secret Service keeps it
  /// (for a removal: when it answered).
  static bool setPassword(const std::string& account, const std::string& password);
  /// The account's password: the session's copy, else the Secret Service's; empty
  /// without one.
  static std::string password(const std::string& account);
  /// Whether a Secret Service answers now (asked once a call).
  static bool isSecretServiceAvailable();
  /// How long a caller waits for the service's answer (two seconds): a call not answered
  /// by then goes on alone, the caller takes it as unanswered, and the session keeps the
  /// password. Answers the wait it replaces (tests shorten it).
  static std::chrono::milliseconds setServiceWait(std::chrono::milliseconds wait);
  /// Forgets the session's copies (tests).
  static void clearSessionPasswords();
};

}  // namespace od
