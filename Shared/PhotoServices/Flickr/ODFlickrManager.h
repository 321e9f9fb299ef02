// The one Flickr account of the program: the service with its credential record,
// restored from the keychain at start; the three-legged OAuth sign-in (request token,
// the user's consent in the web browser, the callback URL handed to the running
// program, access token), sign-out with its notice, the photo-set list and the size
// rules of the browser's previews.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Shared/PhotoServices/Flickr/ODFlickrService.h"

namespace od {

inline constexpr const char* kODFlickrKeychainItemName = "Ordalith: Flickr";
inline constexpr const char* kODFlickrCallbackURL = "odflickroauth://callback";
inline constexpr const char* kODFlickrCallbackScheme = "odflickroauth";
inline constexpr const char* kODFlickrPermission = "delete";
inline constexpr int kODPSAccountTypeFlickr = 1;
inline constexpr const char* kODFlickrSaveFailedMessage =
    "Flickr sign-in could not be saved; you will be asked again next time.";

/// The sign-in sheet's work without a window: the window shows the status line and the
/// indicator, and is told how the sign-in ended.
class ODFlickrOAuthController {
 public:
  struct View {
    std::function<void(const std::string& status)> setStatus;
    std::function<void(bool spinning)> setIndicator;
    /// The sign-in ended: with the record (success) or the error. Not called after a cancel.
    std::function<void(std::shared_ptr<ODFlickrOAuth> record, const std::optional<ODServiceError>& error)> finished;
    /// A notice that does not stop the sign-in (the record could not be kept).
    std::function<void(const std::string& message)> notice;
  };
  explicit ODFlickrOAuthController(View view);
  ~ODFlickrOAuthController();
  ODFlickrOAuthController(const ODFlickrOAuthController&) = delete;
  ODFlickrOAuthController& operator=(const ODFlickrOAuthController&) = delete;

  /// Asks for a request token; the session becomes the one that waits for the callback.
  void start();
  /// A callback URL: taken (true) only while this session waits for the browser and the
  /// URL is "odflickroauth://callback" with this session's request token and a verifier.
  bool handleIncomingURL(const std::string& url);
  /// The user's cancel: nobody is told, the running request stops.
  void performCancel();
  bool isWaitingForCallback() const { return waiting_; }
  const std::string& requestToken() const { return requestToken_; }

 private:
  void requestTokenArrived(const ODHTTPAnswer& answer);
  void accessTokenArrived(const ODHTTPAnswer& answer);
  void fail(const ODServiceError& error);
  void stopWaiting();
  View view_;
  std::shared_ptr<ODFlickrOAuth> oauth_;
  std::shared_ptr<ODFlickrTicket> request_;
  std::string requestToken_, requestTokenSecret_;
  bool waiting_ = false;
};

class ODFlickrFileUploadRequest;

class ODFlickrManager {
 public:
  static ODFlickrManager& shared();
  ODFlickrService& flickrService() { return service_; }
  const ODFlickrConfiguration& configuration() const { return service_.configuration(); }
  bool isConfigured() const { return configuration().isConfigured(); }
  /// The user name with its percent escapes replaced; none when signed out.
  std::optional<std::string> signedInUsername() const;
  bool isSignedIn() const { return signedInUsername().has_value(); }
  /// Removes the keychain item and the record; the notice only when signed in before.
  void signOut();
  std::shared_ptr<ODFlickrTicket> fetchSetsList(ODFlickrFinished finished);
  /// Lists the request in the activity list and starts it.
  void handleUploadRequest(std::shared_ptr<ODFlickrFileUploadRequest> request);

  /// The stored record with the application's key and secret; none when nothing is
  /// stored (a record without "accessTocken" counts as signed out).
  static std::shared_ptr<ODFlickrOAuth> loadOAuthFromKeychain(const std::string& name, const std::string& clientID,
                                                              const std::string& clientSecret);
  /// false without a token secret or when the store refused.
  static bool saveAuthToKeychain(const ODFlickrOAuth& record, const std::string& name);
  static void removeAuthFromKeychain(const std::string& name);

  /// A signed-in record takes over: the notice is posted.
  void signInSucceeded(std::shared_ptr<ODFlickrOAuth> record);
  void postSignInChanged();
  /// The session that waits for the browser's callback (one at a time; a newer one
  /// takes its place).
  void setWaitingSession(ODFlickrOAuthController* session) { waiting_ = session; }
  void sessionEnded(ODFlickrOAuthController* session) {
    if (waiting_ == session) waiting_ = nullptr;
  }
  /// A URL handed to the program: the waiting sign-in's callback, else ignored.
  bool handleIncomingURL(const std::string& url);
  /// Reloads configuration and keychain (tests, and the start of the program).
  void restore();

  /// The size key a preview of this size (points) fetches.
  static std::string thumbnailSizeKeyForSize(double width, double height);
  /// Whether a preview already loaded (imageWidth x imageHeight, fetched at currentKey)
  /// serves a request of this size.
  static bool previewServesSize(double width, double height, double imageWidth, double imageHeight,
                                const std::string& currentKey);

 private:
  ODFlickrManager();
  ODFlickrService service_;
  ODFlickrOAuthController* waiting_ = nullptr;
};

}  // namespace od
