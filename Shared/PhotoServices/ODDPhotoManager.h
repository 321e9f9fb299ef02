// The one DPhoto account of the program: the service with its credential record,
// restored from the keychain at start; the sign-in (user name and password traded for a
// token in one signed call), sign-out, the sign-in notice and the hand-off of upload
// requests to the activity list.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/ODDPhotoService.h"

namespace od {

inline constexpr const char* kODDPhotoKeychainItemName = "Ordalith: dPhoto";

class ODDPhotoFileUploadRequest;

/// The sign-in sheet's work without a window: the window shows status, indicator and
/// the Log In button's state and runs the alert it is asked for.
class ODDPhotoSignInSession {
 public:
  struct View {
    std::function<void(const std::string& status)> setStatus;
    std::function<void(bool spinning)> setIndicator;
    std::function<void(bool enabled)> setLogInEnabled;
    /// message, informative text (empty: the error's own alert)
    std::function<void(const std::string& message, const std::string& informative)> alert;
    /// The call succeeded: the sheet closes as with OK.
    std::function<void()> close;
  };
  explicit ODDPhotoSignInSession(View view) : view_(std::move(view)) {}
  ~ODDPhotoSignInSession();
  void startLogIn(const std::string& userName, const std::string& password);
  /// Cancel: the running call stops, the service's record is dropped, nothing is posted.
  void performCancel();
  bool isRunning() const { return ticket_ != nullptr; }

 private:
  void finished(const URLQueryResults* result, const std::optional<ODServiceError>& error);
  View view_;
  std::shared_ptr<ODDPhotoTicket> ticket_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ODDPhotoManager {
 public:
  static ODDPhotoManager& shared();
  ODDPhotoService& dPhotoService() { return service_; }
  const ODDPhotoConfiguration& configuration() const { return configuration_; }
  bool isConfigured() const { return configuration_.isConfigured(); }
  bool isSignedIn() const;
  /// The user name with its percent escapes replaced; none when signed out.
  std::optional<std::string> signedInUsername() const;
  void signOut();
  /// Lists the request in the activity list and starts it.
  void handleUploadRequest(std::shared_ptr<ODDPhotoFileUploadRequest> request);

  /// A record from the keychain item (with the application's key and secret); none
  /// when nothing is stored.
  std::shared_ptr<ODDPhotoOAuth> loadOAuthFromKeychain() const;
  /// Stores user name, token and user ID (never the password).
  bool saveAuthToKeychain(const ODDPhotoOAuth& record) const;
  /// A signed-in record takes over (the sign-in session's end): the notice is posted.
  void signInSucceeded(std::shared_ptr<ODDPhotoOAuth> record);
  void postSignInChanged();
  /// Reloads configuration and keychain (tests, and the start of the program).
  void restore();

 private:
  ODDPhotoManager();
  ODDPhotoConfiguration configuration_;
  ODDPhotoService service_;
};

std::string percentUnescaped(const std::string& text);

}  // namespace od
