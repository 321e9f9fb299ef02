// The Google Photos client: the build's or the environment's registration and
// addresses, the OAuth 2 authorisation (authorisation code with PKCE, a refresh token
// kept in the keyring, the access token only in memory), the readers of the Library
// API's JSON answers, and the REST calls on the photo services' HTTP worker. Every call
// answers a ticket that stands for it; its end is reported once on the main thread, a
// cancelled ticket is silent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/PhotoServices/URLQuery.h"

namespace od {

inline constexpr const char* kODGooglePhotosErrorDomain = "org.ordalith.google-photos";
/// The code of an answer that cannot be read (too large, nested too deeply, no JSON).
inline constexpr std::int64_t kODGooglePhotosBadAnswerError = -5;
/// The sign-in's own error domain and its two silent codes.
inline constexpr const char* kODGoogleSignInErrorDomain = "org.ordalith.google-sign-in";
inline constexpr std::int64_t kODGoogleSignInCancelled = -1000;
inline constexpr std::int64_t kODGoogleSignInWindowClosed = -1001;
inline constexpr const char* kODGoogleNotConfiguredTooltip = "Google+ is not configured in this build";
inline constexpr const char* kODGooglePhotosScope =
    "https://www.googleapis.com/auth/photoslibrary openid email";
/// Pages of one listing followed at most (a hostile answer's endless next pages).
inline constexpr int kODGoogleMostPages = 200;
/// Answers of the API are JSON of at most this many bytes.
inline constexpr std::uint64_t kODGoogleMostAnswerBytes = std::uint64_t(8) << 20;
/// A downloaded picture has at most this many bytes.
inline constexpr std::uint64_t kODGoogleMostPictureBytes = std::uint64_t(512) << 20;

/// OD_GOOGLE_CLIENT_ID, OD_GOOGLE_CLIENT_SECRET, OD_GOOGLE_AUTH_URL,
/// OD_GOOGLE_TOKEN_URL, OD_GOOGLE_PHOTOS_API_URL (the environment's values win over
/// the build's).
struct ODGoogleConfiguration {
  std::string clientID, clientSecret, authURL, tokenURL, apiBaseURL;
  /// All given, and every address https or http to a loopback host.
  bool isConfigured() const;
  static ODGoogleConfiguration current();
};

/// The authorisation of the signed-in account.
struct ODGoogleAuthorization {
  std::string email;
  std::string refreshToken;
  std::string accessToken;     // memory only
  std::int64_t expiresAt = 0;  // seconds since 1970; 0: unknown
  bool canAuthorize() const { return !refreshToken.empty() && !email.empty(); }
};

/// A thumbnail the service can make of an album or a picture.
struct ODGoogleThumbnail {
  std::string url;
  std::int64_t width = 0, height = 0;
};

struct ODGoogleAlbum {
  std::string id, title, productUrl, coverPhotoBaseUrl;
  std::int64_t mediaItemsCount = 0;
  bool isWriteable = false;
  /// 72x48, 144x96 and 288x192 cuts of the cover (in that order), none without one.
  std::vector<ODGoogleThumbnail> thumbnails() const;
};

struct ODGoogleMediaItem {
  std::string id, filename, description, baseUrl, mimeType, productUrl;
  std::int64_t width = 0, height = 0;
  std::optional<std::int64_t> creationTime;  // seconds since 1970
  /// EXIF values by the names the summary reads: "make", "model", "fstop",
  /// "exposure", "focallength", "iso", "flash", "time".
  std::map<std::string, std::string> exif;
  /// Whether it may be taken out of its album (the album was made by this program).
  bool editable = false;
  std::vector<ODGoogleThumbnail> thumbnails() const;
  /// The address of the full-size download (with the picture's metadata).
  std::string downloadURL() const { return baseUrl.empty() ? std::string() : baseUrl + "=d"; }
};

/// Token answer: access token (required), refresh token, lifetime, e-mail (from the
/// ID token's claims or an "email" member).
struct ODGoogleTokenAnswer {
  std::string accessToken, refreshToken, email;
  std::int64_t expiresIn = 0;
};

// Readers of the answers (outside input: any malformed answer gives an error text).
std::optional<ODGoogleTokenAnswer> parseGoogleTokenAnswer(std::string_view bytes, std::string* error);
struct ODGoogleAlbumsPage {
  std::vector<ODGoogleAlbum> albums;
  std::string nextPageToken;
};
std::optional<ODGoogleAlbumsPage> parseGoogleAlbumsPage(std::string_view bytes, std::string* error);
std::optional<ODGoogleAlbum> parseGoogleAlbum(std::string_view bytes, std::string* error);
struct ODGoogleMediaItemsPage {
  std::vector<ODGoogleMediaItem> items;
  std::string nextPageToken;
};
std::optional<ODGoogleMediaItemsPage> parseGoogleMediaItemsPage(std::string_view bytes, std::string* error);
std::optional<ODGoogleMediaItem> parseGoogleMediaItem(std::string_view bytes, std::string* error);
/// The created item of a batchCreate answer of one item; none when its status is not OK.
std::optional<ODGoogleMediaItem> parseGoogleBatchCreate(std::string_view bytes, std::string* error);
/// An RFC 3339 time ("2024-03-05T10:20:30.5Z", offsets allowed) as seconds since 1970.
std::optional<std::int64_t> parseRFC3339(std::string_view text);

/// A name for a file made of a service's title: no "/", no control characters, no
/// leading dots, never empty, "." or ".."; at most 255 bytes. "/" and control
/// characters become the replacement (nothing: they are dropped).
std::string safeFileNameOfTitle(const std::string& title, const std::string& fallback,
                                std::string_view replacement = "_");

/// The text as a JSON string literal (with its quotes).
std::string jsonQuoted(std::string_view text);
/// application/x-www-form-urlencoded of the pairs, in their order.
std::string formURLEncoded(const std::vector<std::pair<std::string, std::string>>& pairs);
/// The value of one parameter of a query text ("a=1&b=2"), decoded; none when absent.
std::optional<std::string> queryParameter(std::string_view query, const std::string& name);

// PKCE (RFC 7636).
/// 43 characters of the unreserved alphabet from 32 random bytes.
std::string newPKCEVerifier();
/// BASE64URL(SHA256(verifier)) without padding.
std::string pkceChallengeOf(const std::string& verifier);
/// Unpadded base64url of bytes, and its reverse (none for a malformed text).
std::string base64URLEncoded(std::string_view bytes);
std::optional<std::string> base64URLDecoded(std::string_view text);

class ODGoogleTicket;
/// The end of a call: the answer's body (JSON or bytes) or an error.
using ODGoogleFinished = std::function<void(ODGoogleTicket& ticket, const std::string& body,
                                            const std::optional<ODServiceError>& error)>;
using ODGoogleProgress = std::function<void(std::int64_t sent, std::int64_t total)>;

/// A running call, possibly several requests one after the other (a token refresh
/// before it, the pages of a listing, an upload and its media item).
class ODGoogleTicket : public std::enable_shared_from_this<ODGoogleTicket> {
 public:
  void cancelTicket();
  /// Holds the call: its running request sends and receives nothing until resumed, and
  /// a request it starts meanwhile (the media item after the bytes) begins held.
  void pauseTicket();
  void resumeTicket();
  bool isPaused() const { return paused_; }
  bool isCancelled() const { return cancelled_; }
  bool isRunning() const { return !finished_ && !cancelled_; }
  void setProperty(const std::string& key, PropertyValue value) { properties_[key] = std::move(value); }
  const PropertyValue* propertyForKey(const std::string& key) const;

 private:
  friend class ODGooglePhotosService;
  void setTransfer(std::shared_ptr<ODHTTPWorker::Transfer> t) {
    transfer_ = std::move(t);
    if (paused_) ODHTTPWorker::pause(transfer_);
  }
  void finish(const std::string& body, const std::optional<ODServiceError>& error);
  std::shared_ptr<ODHTTPWorker::Transfer> transfer_;
  ODGoogleFinished finishedCall_;
  bool finished_ = false, cancelled_ = false, paused_ = false;
  std::map<std::string, PropertyValue> properties_;
};

class ODGooglePhotosService {
 public:
  ODGooglePhotosService() = default;
  void setConfiguration(ODGoogleConfiguration c) { configuration_ = std::move(c); }
  const ODGoogleConfiguration& configuration() const { return configuration_; }
  void setAuthorizer(std::shared_ptr<ODGoogleAuthorization> a) { authorizer_ = std::move(a); }
  const std::shared_ptr<ODGoogleAuthorization>& authorizer() const { return authorizer_; }

  /// The authorisation address the browser is sent to.
  std::string authorizationURL(const std::string& redirectURI, const std::string& challenge,
                               const std::string& state) const;
  /// Trades the code (and the verifier) for tokens; the body is the token answer.
  std::shared_ptr<ODGoogleTicket> exchangeCode(const std::string& code, const std::string& verifier,
                                               const std::string& redirectURI, ODGoogleFinished finished);

  // The Library API; each answers nullptr when signed out or not configured.
  /// Every album of the account, every page followed, in the service's order.
  using AlbumsFinished = std::function<void(ODGoogleTicket& ticket, const std::vector<ODGoogleAlbum>& albums,
                                            const std::optional<ODServiceError>& error)>;
  std::shared_ptr<ODGoogleTicket> fetchAlbums(AlbumsFinished finished);
  /// The body is the new album.
  std::shared_ptr<ODGoogleTicket> createAlbum(const std::string& title, ODGoogleFinished finished);
  /// Every media item of the album, in the service's order; editable when the album is.
  using ItemsFinished = std::function<void(ODGoogleTicket& ticket, const std::vector<ODGoogleMediaItem>& items,
                                           const std::optional<ODServiceError>& error)>;
  std::shared_ptr<ODGoogleTicket> fetchAlbumMediaItems(const std::string& albumId, bool albumWriteable,
                                                       ItemsFinished finished);
  std::shared_ptr<ODGoogleTicket> fetchMediaItem(const std::string& id, ODGoogleFinished finished);
  /// The bytes (in memory, or streamed from the file when bytesPath is set) sent as one
  /// upload, then the media item made of it in the album; the body is the batchCreate
  /// answer.
  struct Upload {
    std::string bytes, bytesPath, mimeType, fileName, description, albumId;
  };
  std::shared_ptr<ODGoogleTicket> uploadMediaItem(const Upload& upload, ODGoogleFinished finished,
                                                  ODGoogleProgress progress);
  std::shared_ptr<ODGoogleTicket> removeMediaItemFromAlbum(const std::string& albumId, const std::string& itemId,
                                                           ODGoogleFinished finished);
  /// A GET of an address the API gave (a thumbnail or a download).
  std::shared_ptr<ODGoogleTicket> fetchBytes(const std::string& url, std::uint64_t mostBytes,
                                             ODGoogleFinished finished);

  /// The error an answer stands for (transfer failures, one over maximumAnswerBytes as an
  /// answer that cannot be read, non-2xx statuses with the service's message when it
  /// gives one); none for a usable answer.
  static std::optional<ODServiceError> errorOfAnswer(const ODHTTPAnswer& answer,
                                                     std::uint64_t maximumAnswerBytes = kODGoogleMostAnswerBytes);

 private:
  using Step = std::function<void(const std::shared_ptr<ODGoogleTicket>& ticket, const std::string& body)>;
  /// Sends the request with the access token (refreshing it first when needed) on the
  /// ticket; the body of a good answer goes to next.
  void sendAuthorized(const std::shared_ptr<ODGoogleTicket>& ticket, ODHTTPRequest request, Step next,
                      ODGoogleProgress progress = {});
  void send(const std::shared_ptr<ODGoogleTicket>& ticket, ODHTTPRequest request, Step next,
            ODGoogleProgress progress = {});
  void refreshAccessToken(const std::shared_ptr<ODGoogleTicket>& ticket, std::function<void()> then);
  std::shared_ptr<ODGoogleTicket> newTicket(ODGoogleFinished finished) const;
  bool ready() const;
  /// Sends the page request made for a page token, hands each page's body to take
  /// (which answers the next page's token or an error) until no token is left.
  using PageTaker = std::function<std::optional<std::string>(const std::string& body, std::string* error)>;
  void fetchPages(const std::shared_ptr<ODGoogleTicket>& ticket, std::function<ODHTTPRequest(const std::string&)> make,
                  PageTaker take, const std::string& token, int page);
  ODHTTPRequest apiRequest(const std::string& method, const std::string& path) const;

  ODGoogleConfiguration configuration_;
  std::shared_ptr<ODGoogleAuthorization> authorizer_;
};

}  // namespace od
