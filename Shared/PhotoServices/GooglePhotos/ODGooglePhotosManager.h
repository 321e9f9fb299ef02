// The one Google Photos account of the program: the client with its authorisation,
// restored from the keyring at start; the sign-in through the user's web browser (an
// authorisation code with PKCE, received on a loopback address), sign-out, the
// sign-in notice, the album list and the hand-off of upload requests; and the choice
// of a thumbnail for a size.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"

namespace od {

inline constexpr const char* kODGooglePhotosKeychainItemName = "Ordalith: Google+ Photos";
inline constexpr int kODPSAccountTypeGooglePhotos = 0;
/// Posted (object: the manager) when an upload made an album or added pictures: the
/// browser's account folder lists the albums anew.
inline constexpr const char* kODGooglePhotosAlbumsDidChangeNotification = "ODGooglePhotosAlbumsDidChangeNotification";

class ODGoolglePhotosFileUploadRequest;

/// Waits on 127.0.0.1 (a port the system picks) for the browser's redirect; the query
/// of the first request for "/" goes to the handler on the main thread, once. Other
/// paths are answered 404 and waited past.
class ODLoopbackRedirectReceiver {
 public:
  using Handler = std::function<void(const std::string& query)>;
  ODLoopbackRedirectReceiver() = default;
  ~ODLoopbackRedirectReceiver();
  ODLoopbackRedirectReceiver(const ODLoopbackRedirectReceiver&) = delete;
  ODLoopbackRedirectReceiver& operator=(const ODLoopbackRedirectReceiver&) = delete;
  /// false when no socket could be opened.
  bool start(Handler handler);
  void stop();
  /// "http://127.0.0.1:<port>/".
  std::string redirectURI() const;

 private:
  void run();
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::shared_ptr<Handler> handler_;
};

/// The sign-in sheet's work without a window: it sends the browser to the service,
/// waits for the redirect and trades the code; the window shows the status and runs
/// the alert it is asked for.
class ODGoogleSignInSession {
 public:
  struct View {
    std::function<void(const std::string& status)> setStatus;
    /// message, informative text (empty: the error's own alert)
    std::function<void(const std::string& message, const std::string& informative)> alert;
    /// The sign-in ended (success, failure or cancel): the sheet closes.
    std::function<void()> close;
  };
  explicit ODGoogleSignInSession(View view) : view_(std::move(view)) {}
  ~ODGoogleSignInSession();
  /// Opens the authorisation address in the browser.
  void start();
  /// The user gave up (Cancel): code -1000. The sheet was closed: code -1001.
  void cancel(std::int64_t code = kODGoogleSignInCancelled);
  bool isRunning() const { return running_; }
  /// The address the browser was sent to (tests).
  const std::string& authorizationURL() const { return authorizationURL_; }

 private:
  void redirected(const std::string& query);
  void end(std::shared_ptr<ODGoogleAuthorization> auth, const std::optional<ODServiceError>& error);
  View view_;
  std::string verifier_, state_, authorizationURL_;
  std::unique_ptr<ODLoopbackRedirectReceiver> receiver_;
  std::shared_ptr<ODGoogleTicket> ticket_;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ODGooglePhotosManager {
 public:
  static ODGooglePhotosManager& sharedGooglePhotosManager();
  ODGooglePhotosService& googlePhotosService() { return service_; }
  bool isConfigured() const { return service_.configuration().isConfigured(); }
  /// The account's e-mail address while it can authorise; none otherwise.
  std::optional<std::string> signedInUsername() const;
  bool isSignedIn() const { return signedInUsername().has_value(); }
  void signOut();
  /// The end of a sign-in: the silent codes show nothing; no connection gives the
  /// "Cannot sign in to account" alert; another error its own alert; success keeps
  /// the authorisation, posts the notice and tells done.
  void signInFinished(std::shared_ptr<ODGoogleAuthorization> auth, const std::optional<ODServiceError>& error,
                      const ODGoogleSignInSession::View& view, const std::function<void()>& done);
  std::shared_ptr<ODGoogleTicket> fetchAlbumsList(ODGooglePhotosService::AlbumsFinished finished);
  void handleUploadRequest(std::shared_ptr<ODGoolglePhotosFileUploadRequest> request);
  /// Reloads configuration and keyring (tests, and the start of the program).
  void restore();

  /// The first thumbnail that fits the size (by height for a portrait one, else by
  /// width); the last when none fits; none for an empty list.
  static std::optional<ODGoogleThumbnail> thumbnailForSize(std::int64_t width, std::int64_t height,
                                                          const std::vector<ODGoogleThumbnail>& thumbnails);
  /// Whether an image of haveWidth x haveHeight already at hand serves for the size
  /// (it does unless a larger thumbnail can be fetched).
  static bool previewImageServes(std::int64_t width, std::int64_t height, std::int64_t haveWidth,
                                 std::int64_t haveHeight, const std::vector<ODGoogleThumbnail>& thumbnails);

 private:
  ODGooglePhotosManager();
  void postSignInChanged();
  ODGooglePhotosService service_;
};

}  // namespace od
