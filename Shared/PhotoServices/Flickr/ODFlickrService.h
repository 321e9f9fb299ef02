// The Flickr web service: the build's registration and addresses, the credential
// record of an account, the answers read from Flickr's XML into a dictionary tree, the
// tickets that stand for running calls, and the signed calls themselves (REST GET and
// POST, the OAuth token steps and the multipart upload).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/PhotoServices/Flickr/ODOAuthSigning.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"
#include "Shared/PhotoServices/ODServiceAnswerTree.h"
#include "Shared/PhotoServices/URLQuery.h"

namespace od {

/// The domain of Flickr's own errors and of the client's failures.
inline constexpr const char* kODFlickrErrorDomain = "org.ordalith.flickr";
/// The client's code for a host that cannot be reached.
inline constexpr std::int64_t kODFlickrConnectionError = 0x7FFF0001;
/// The client's code for an answer it cannot read.
inline constexpr std::int64_t kODFlickrBadAnswerError = 0x7FFF0002;
/// The key under which an element's text stands in the answer tree.
inline constexpr const char* kODFlickrTextContentKey = kODAnswerTextKey;
inline constexpr const char* kODFlickrNotConfigured = "Flickr is not configured in this build";
/// Longest answer of an API call or token step.
inline constexpr std::uint64_t kODFlickrMaximumAnswerBytes = std::uint64_t(8) << 20;
inline constexpr long kODFlickrTimeoutSeconds = 60;

/// Flickr's named sizes as the client spells them ("" is the medium size: no suffix).
inline constexpr const char* kODFlickrSmallSquareSize = "s";
inline constexpr const char* kODFlickrThumbnailSize = "t";
inline constexpr const char* kODFlickrSmallSize = "m";
inline constexpr const char* kODFlickrMediumSize = "";
inline constexpr const char* kODFlickrLargeSize = "b";

/// The application's registration and Flickr's addresses: from the environment
/// (OD_FLICKR_API_KEY, OD_FLICKR_API_SECRET, OD_FLICKR_API_URL, OD_FLICKR_UPLOAD_URL,
/// OD_FLICKR_WWW_URL, OD_FLICKR_PHOTO_URL) or the build's settings, else Flickr's own
/// addresses.
struct ODFlickrConfiguration {
  std::string apiKey;
  std::string apiSecret;
  std::string restURL;    // the REST endpoint
  std::string uploadURL;  // the upload endpoint
  std::string wwwURL;     // the web site, ending in "/"; the OAuth steps live below it
  std::string photoURL;   // the static image host, ending in "/"
  /// Key and secret given, and every address https (or http to a loopback host).
  bool isConfigured() const;
  static ODFlickrConfiguration current();
  std::string requestTokenURL() const { return wwwURL + "services/oauth/request_token"; }
  std::string authorizeURL() const { return wwwURL + "services/oauth/authorize"; }
  std::string accessTokenURL() const { return wwwURL + "services/oauth/access_token"; }
};

/// The credential record of one account.
struct ODFlickrOAuth {
  std::string clientID;
  std::string clientSecret;
  std::optional<std::string> OAuthToken;
  std::string OAuthTokenSecret;
  std::string userName;  // percent-escaped as Flickr sends it
  std::string fullUserName;
  std::string userNSID;
};

/// Flickr's XML answer below its root element as a dictionary tree: attributes and
/// child elements are keys; a child that occurs several times is an array of
/// dictionaries, one that occurs once a dictionary; an element's text stands under
/// kODFlickrTextContentKey. An answer whose root says stat="fail" gives Flickr's error
/// ("err" code and message); one that does not read gives kODFlickrBadAnswerError. No
/// entity is substituted, no DTD or external entity loaded, nothing fetched.
struct ODFlickrAnswer {
  PropertyValue::Dictionary tree;
  std::optional<ODServiceError> error;
};
ODFlickrAnswer parseFlickrAnswer(std::string_view xml);

/// The value at a key path ("photosets.photoset") of an answer tree; nullptr when a
/// step is missing or not a dictionary.
const PropertyValue* flickrValueAtPath(const ODOrderedDictionary* tree, std::string_view path);
/// The text of a value: a string, or the text content of an element dictionary.
std::string flickrText(const PropertyValue* value);
/// The entries of a value that may be one dictionary or an array of them.
std::vector<const ODOrderedDictionary*> flickrEntries(const PropertyValue* value);

class ODFlickrTicket;
using ODFlickrFinished = std::function<void(ODFlickrTicket& ticket, const ODOrderedDictionary* answer,
                                            const std::optional<ODServiceError>& error)>;
using ODFlickrProgress = std::function<void(ODFlickrTicket& ticket, std::uint64_t sent, std::uint64_t total)>;

/// A running call. Its end is reported once; a cancelled ticket is silent; a ticket let
/// go while its call runs cancels it.
class ODFlickrTicket : public std::enable_shared_from_this<ODFlickrTicket> {
 public:
  ODFlickrTicket(ODFlickrFinished finished, ODFlickrProgress progress);
  ~ODFlickrTicket();
  ODFlickrTicket(const ODFlickrTicket&) = delete;
  ODFlickrTicket& operator=(const ODFlickrTicket&) = delete;

  void cancelTicket();
  bool isUploadPaused() const { return false; }
  void pauseUpload() {}
  void resumeUpload() {}
  void setProperty(const std::string& key, std::optional<std::string> value);
  const std::string* propertyForKey(const std::string& key) const;
  bool isRunning() const { return fetchRequest_ != nullptr; }

  /// Starts the request on the transfer worker; false when it was not started.
  bool start(ODHTTPRequest request);
  /// The raw answer of a finished transfer (the token steps read it as a form).
  void finishWithAnswer(const ODHTTPAnswer& answer);
  /// Remove this file when the ticket goes (an upload body written to disk).
  void setTemporaryFile(std::string path) { temporaryFile_ = std::move(path); }
  /// Token steps: the raw answer body is handed over instead of a parsed tree.
  void setRawAnswerHandler(std::function<void(ODFlickrTicket&, const ODHTTPAnswer&)> raw) { raw_ = std::move(raw); }

 private:
  void progressed(std::int64_t sent, std::int64_t total);
  std::map<std::string, std::string> properties_;
  ODFlickrFinished finished_;
  ODFlickrProgress progress_;
  std::function<void(ODFlickrTicket&, const ODHTTPAnswer&)> raw_;
  std::shared_ptr<ODHTTPWorker::Transfer> fetchRequest_;
  std::string temporaryFile_;
};

/// The error an answer of the transfer worker stands for: a failed transfer (a host
/// that cannot be reached as kODFlickrConnectionError) or a status outside 2xx.
std::optional<ODServiceError> flickrTransferError(const ODHTTPAnswer& answer);

/// The visibility arguments of a privacy value (0 private ... 4 public; none otherwise).
ODOAuthParameters flickrPrivacyArguments(std::optional<std::int64_t> privacy);

class ODFlickrService {
 public:
  ODFlickrService() = default;
  /// The record in use and the addresses its calls go to.
  void setAuthorizer(std::shared_ptr<ODFlickrOAuth> record);
  const std::shared_ptr<ODFlickrOAuth>& authorizer() const { return authorizer_; }
  void setConfiguration(ODFlickrConfiguration configuration) { configuration_ = std::move(configuration); }
  const ODFlickrConfiguration& configuration() const { return configuration_; }

  /// nullptr when no signed-in record is set or the address is not permitted.
  std::shared_ptr<ODFlickrTicket> callAPIMethodWithGET(const std::string& method, const ODOAuthParameters& arguments,
                                                       ODFlickrFinished finished);
  std::shared_ptr<ODFlickrTicket> callAPIMethodWithPOST(const std::string& method, const ODOAuthParameters& arguments,
                                                        ODFlickrFinished finished);
  /// Uploads the bytes (from memory) or the file at bodyFile (streamed from the disk)
  /// as a multipart POST. The parameters: "title", "description", the privacy value
  /// under kODRequestImagePrivacyKey, the file name under kODRequestFileNameKey and the
  /// MIME type under kODRequestImageMIMETypeKey.
  using UploadSource = ODUploadSource;
  std::shared_ptr<ODFlickrTicket> uploadImageStream(const UploadSource& source,
                                                    const std::map<std::string, std::string>& params,
                                                    ODFlickrFinished finished, ODFlickrProgress progress);

  /// The URL of a photo's image at a size key (Flickr's photo-source form); empty when
  /// a part of it ("farm", "server", "id", "secret") is anything but letters, digits,
  /// "-" and "_" (a farm only digits).
  std::string photoSourceURLFromDictionary(const ODOrderedDictionary& photo, const std::string& sizeKey) const;
  /// The URL of the file as it was uploaded ("_o"), or none (also when a part is unsafe).
  std::optional<std::string> originalPhotoSourceURLFromDictionary(const ODOrderedDictionary& photo) const;
  /// Flickr's edit page of the photos.
  std::string editPageURL(const std::vector<std::string>& photoIDs) const;
  void openInBrowser(const std::vector<std::string>& photoIDs) const;

  /// The signed request of a REST call (the arguments, "method" and "api_key" signed
  /// with the record's key, secret and token).
  ODHTTPRequest restRequest(const std::string& httpMethod, const std::string& method,
                            const ODOAuthParameters& arguments) const;
  /// The multipart upload head and tail around the file's bytes.
  static std::string uploadHead(const ODOAuthParameters& fields, const std::string& boundary,
                                const std::string& fileName, const std::string& mimeType);
  static std::string uploadTail(const std::string& boundary);

  ODOAuthCredentials credentials() const;

 private:
  std::shared_ptr<ODFlickrTicket> sendSigned(ODHTTPRequest request, ODFlickrFinished finished,
                                             ODFlickrProgress progress = {});
  std::string photoSourcePrefix(const ODOrderedDictionary& photo) const;
  std::shared_ptr<ODFlickrOAuth> authorizer_;
  ODFlickrConfiguration configuration_;
};

/// A signed request to one of the OAuth token steps (GET with the parameters in the query).
ODHTTPRequest flickrTokenRequest(const std::string& url, const ODOAuthCredentials& credentials,
                                 const ODOAuthParameters& protocol);

}  // namespace od
