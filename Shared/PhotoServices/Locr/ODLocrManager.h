// The one locr account of the program: the service with its credential record,
// restored from the keychain at start; the sign-in (the typed name and password checked
// with one "get_account" call and kept in the keychain when it succeeds), sign-out with
// its notice, the album list of the upload dialog and the hand-off of upload requests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Shared/PhotoServices/Locr/ODLocrService.h"

namespace od {

inline constexpr const char* kODLocrKeychainItemName = "Ordalith: Locr";
inline constexpr int kODPSAccountTypeLocr = 2;

class ODLocrFileUploadRequest;

/// The sign-in sheet's work without a window: the window shows the status line, the
/// indicator and the Log In button's state, runs the alerts it is asked for, and closes
/// when told.
class ODLocrOAuthController {
 public:
  struct View {
    std::function<void(const std::string& status)> setStatus;
    std::function<void(bool spinning)> setIndicator;
    std::function<void(bool enabled)> setLogInEnabled;
    /// message and informative text; an empty informative text: the error's own alert.
    std::function<void(const std::string& message, const std::string& informative)> alert;
    /// The check succeeded: the sheet closes as with OK.
    std::function<void()> close;
  };
  /// done: the caller's work after a successful sign-in (run before the notice).
  ODLocrOAuthController(View view, std::function<void()> done = {});
  ~ODLocrOAuthController();
  ODLocrOAuthController(const ODLocrOAuthController&) = delete;
  ODLocrOAuthController& operator=(const ODLocrOAuthController&) = delete;

  /// Checks the name and password with a context of their own.
  void startLogIn(const std::string& userName, const std::string& password);
  /// The user's cancel: nobody is told, the running check stops.
  void performCancel();
  bool isRunning() const { return request_ && request_->isAwaitingEnd(); }

 private:
  void finished(const std::optional<ODServiceError>& error);
  View view_;
  std::function<void()> done_;
  ODLocrService context_;
  std::shared_ptr<ODLocrOAuth> oauth_;
  std::shared_ptr<ODLocrTicket> request_;
};

class ODLocrManager {
 public:
  static ODLocrManager& shared();
  ODLocrService& locrService() { return service_; }
  bool isConfigured() const { return service_.configuration().isConfigured(); }
  /// The user name with its percent escapes replaced; none while no password is held.
  std::optional<std::string> signedInUsername() const;
  bool isSignedIn() const { return signedInUsername().has_value(); }
  /// Removes the keychain item and the record; the notice only when signed in before.
  void signOut();
  /// "get_albums" for the account's user name.
  std::shared_ptr<ODLocrTicket> fetchAlbumsList(ODLocrFinished finished);
  /// Lists the request in the activity list and starts it.
  void handleUploadRequest(std::shared_ptr<ODLocrFileUploadRequest> request);

  /// The stored record; none when nothing is stored. A record without "userSecret"
  /// has no password (signed out).
  static std::shared_ptr<ODLocrOAuth> loadOAuthFromKeychain(const std::string& name);
  static bool saveAuthToKeychain(const ODLocrOAuth& record, const std::string& name);
  static void removeAuthFromKeychain(const std::string& name);

  /// A checked record takes over: the caller's work, then the notice.
  void signInSucceeded(std::shared_ptr<ODLocrOAuth> record, const std::function<void()>& done);
  void postSignInChanged();
  /// Reloads configuration and keychain (tests, and the start of the program).
  void restore();

 private:
  ODLocrManager();
  ODLocrService service_;
};

}  // namespace od
