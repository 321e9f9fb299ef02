// The DPhoto web service: the credential record, the signed multipart calls, the
// tickets that stand for running calls, and the flattening of an album tree into the
// rows of an album pop-up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Shared/PhotoServices/URLQuery.h"

namespace od {

/// The domain of DPhoto's own errors.
inline constexpr const char* kODDPhotoErrorDomain = "com.quenbright.Ordalith.dPhoto";
/// The code of an answer that cannot be read (too large, nested too deeply, no JSON, no
/// result).
inline constexpr std::int64_t kODDPhotoBadAnswerError = -2;
/// Answers of the API are at most this many bytes.
inline constexpr std::uint64_t kODDPhotoMostAnswerBytes = std::uint64_t(16) << 20;
/// Upload bodies above this many bytes are streamed from a temporary file.
inline constexpr std::uint64_t kODDPhotoInMemoryBodyLimit = 1048576;
inline constexpr std::size_t kODDPhotoCopyChunk = 65536;
inline constexpr const char* kODDPhotoUserAgent = "OrdalithDPhotoClient";

/// The application's registration and the API address, from the environment
/// (OD_DPHOTO_APP_KEY, OD_DPHOTO_APP_SECRET, OD_DPHOTO_API_URL) or the build's settings.
struct ODDPhotoConfiguration {
  std::string appKey;
  std::string appSecret;
  std::string apiBaseURL;  // without a trailing slash
  /// All three given and the address permitted (https, or http to a loopback host).
  bool isConfigured() const;
  static ODDPhotoConfiguration current();
};
inline constexpr const char* kODDPhotoNotConfiguredTooltip = "DPHOTO is not configured in this build";

struct ODDPhotoOAuth {
  std::string clientID;
  std::string clientSecret;
  std::string userName;
  std::string userPasswd;
  std::optional<std::string> authToken;
  std::string userId;
};

using ODParams = std::map<std::string, std::string>;

class ODDPhotoTicket;
using ODDPhotoFinished = std::function<void(ODDPhotoTicket& ticket, const URLQueryResults* result,
                                            const std::optional<ODServiceError>& error)>;
using ODDPhotoProgress = std::function<void(ODDPhotoTicket& ticket, std::int64_t sent, std::int64_t total)>;

/// A running call. The end is reported once; a cancelled ticket is silent. The
/// temporary body file of an upload is deleted when the ticket goes.
class ODDPhotoTicket : public WebConnectionDelegate, public std::enable_shared_from_this<ODDPhotoTicket> {
 public:
  ODDPhotoTicket(ODDPhotoFinished finished, ODDPhotoProgress progress);
  ~ODDPhotoTicket() override;
  void cancelTicket();
  bool isUploadPaused() const { return false; }
  void pauseUpload() {}
  void resumeUpload() {}
  void setProperty(const std::string& key, std::optional<std::string> value);
  const std::string* propertyForKey(const std::string& key) const;
  bool isRunning() const { return fetchRequest_ != nullptr; }
  void setFetchRequest(std::shared_ptr<URLQuery> query) { fetchRequest_ = std::move(query); }
  const std::shared_ptr<URLQuery>& fetchRequest() const { return fetchRequest_; }

  void got(const URLQueryResults& results) override;
  void updateTotalBytesWritten(std::int64_t written, std::int64_t expected) override;

 private:
  std::map<std::string, std::string> properties_;
  ODDPhotoFinished finished_;
  ODDPhotoProgress progress_;
  std::shared_ptr<URLQuery> fetchRequest_;
};

inline constexpr const char* kODDPhotoUploadTempFileKey = "_service_upload_temp_file_path";

/// The error a call's results stand for, or none for a usable answer: transfer
/// failures, non-2xx statuses, "errors" answers, "status" = "error" ("%@ (%@ : %@)"
/// with message, code and method) and answers without "result".
std::optional<ODServiceError> dphotoErrorOfResults(const URLQueryResults& results);

/// Escapes a form-data name as HTML forms do: '"' as %22, CR as %0D, LF as %0A.
std::string escapeFormDataName(const std::string& name);

class ODDPhotoService {
 public:
  ODDPhotoService();
  void setAuthorizer(std::shared_ptr<ODDPhotoOAuth> record) { authorizer_ = std::move(record); }
  const std::shared_ptr<ODDPhotoOAuth>& authorizer() const { return authorizer_; }
  void setAPIBaseURL(std::string url) { apiBaseURL_ = std::move(url); }
  const std::string& apiBaseURL() const { return apiBaseURL_; }
  std::int64_t maxEntriesCount = 20;

  std::shared_ptr<ODDPhotoTicket> sendRequest(ODHTTPRequest request, ODDPhotoFinished finished,
                                              ODDPhotoProgress progress = {});
  /// nullptr when no signed-in record is set or the address is not permitted.
  std::shared_ptr<ODDPhotoTicket> sendAPIRequestWithEndPoint(const std::string& endPoint, const ODParams& params,
                                                             ODDPhotoFinished finished);
  std::shared_ptr<ODDPhotoTicket> userXAuth(ODDPhotoFinished finished);
  std::shared_ptr<ODDPhotoTicket> addPhotoAtPath(const std::string& path, const std::string& mimeType,
                                                 const std::string& albumId, const ODParams& parameters,
                                                 ODDPhotoFinished finished, ODDPhotoProgress progress);
  std::shared_ptr<ODDPhotoTicket> userGetInfo(ODDPhotoFinished finished);
  std::shared_ptr<ODDPhotoTicket> userGetContents(ODDPhotoFinished finished);
  std::shared_ptr<ODDPhotoTicket> galleryGetInfo(ODDPhotoFinished finished);
  std::shared_ptr<ODDPhotoTicket> albumGetContents(const std::string& albumId, ODDPhotoFinished finished);

  /// Options of a new node: "title", "description", "parentId", "password" (texts),
  /// "bPublic", "bAllowDownload" (booleans).
  struct NodeOptions {
    std::string title, description, parentId = "root", password;
    bool bPublic = false, bAllowDownload = false;
  };
  static ODParams nodeParameters(bool folder, const NodeOptions& options);
  std::shared_ptr<ODDPhotoTicket> createNode(bool folder, const NodeOptions& options, ODDPhotoFinished finished);

  /// "format", "app_key", "auth_token", "user_id" of the record.
  ODParams standardParameters() const;
  static std::string MD5StringOfString(const std::string& text);
  /// The signed text: keys in ascending order, "file" skipped, key=value without
  /// separators, then the secret.
  static std::string checksumInput(const ODParams& params, const std::string& secret);
  void insertChecksumInto(ODParams& params) const;
  /// The keys in the order the checksum and the body use.
  static std::vector<std::string> sortedKeys(const ODParams& params);
  static std::string formBody(const ODParams& params, const std::string& boundary);
  ODHTTPRequest buildRequestTo(const std::string& url, long timeoutSeconds, const ODParams& params) const;
  /// The head and tail of an upload body around the file's bytes.
  static std::string uploadHead(const ODParams& fields, const std::string& boundary, const std::string& title,
                                const std::string& mimeType);
  static std::string uploadTail(const std::string& boundary);
  /// A new boundary (a random unique text per request).
  static std::string newBoundary();

  static std::string spacesOfLength(std::uint32_t n);
  /// Album entries to pop-up rows: "popup_label" indented 3 spaces a level, "photoCount",
  /// "albumCreationDate", "coverImageUrl"; sub-albums right after their parent.
  static std::vector<PropertyValue::Dictionary> flattenGalleryTree(const PropertyValue::Array& entries,
                                                                   std::uint32_t level, bool sortByName);
  static void addRootNodeTo(std::vector<PropertyValue::Dictionary>& rows);

 private:
  std::shared_ptr<ODDPhotoOAuth> authorizer_;
  std::string apiBaseURL_;
};

/// The text of a value as the answers use it (numbers in decimal).
std::string dphotoText(const PropertyValue* value);

}  // namespace od
