// The locr web service: the build's application key and address, the credential record
// of an account, the tickets that stand for running calls, the named API methods called
// with GET or POST and string arguments, the JPEG upload streamed as the request's
// body, and the addresses of a photo's pictures.
//
// The calls go to <base>/<method> with the arguments and "app_key" in the query; the
// account's name and password travel in the Authorization header (HTTP Basic), so only
// over https (or to a loopback host). Answers are XML; below the root element they are
// read as a dictionary tree (ODServiceAnswerTree.h). A root with status="fail" carries
// locr's refusal as <error code="...">text</error>.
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

/// The domain of locr's own errors and of the client's failures.
inline constexpr const char* kODLocrErrorDomain = "org.ordalith.locr";
/// The client's code for a host that cannot be reached.
inline constexpr std::int64_t kODLocrConnectionError = -1;
/// The client's code for an answer it cannot read.
inline constexpr std::int64_t kODLocrBadAnswerError = -2;
/// The client's code for a call made while nobody is signed in.
inline constexpr std::int64_t kODLocrNotSignedInError = -3;
inline constexpr const char* kODLocrNotConfigured = "locr is not configured in this build";
/// Longest answer of an API call.
inline constexpr std::uint64_t kODLocrMaximumAnswerBytes = std::uint64_t(8) << 20;
inline constexpr long kODLocrTimeoutSeconds = 60;
inline constexpr std::int64_t kODLocrMaxEntriesCount = 20;

/// The sizes of a photo's pictures.
enum class ODLocrPhotoSize { original, large, medium };

/// The application's key and the API's base address: OD_LOCR_APP_KEY and
/// OD_LOCR_API_URL from the environment or the build.
struct ODLocrConfiguration {
  std::string appKey;
  std::string apiURL;  // ends in "/"
  /// A key and an https address (or http to a loopback host).
  bool isConfigured() const;
  static ODLocrConfiguration current();
};

/// The credential record of one account.
struct ODLocrOAuth {
  std::string userName;                 // as typed (percent escapes allowed)
  std::optional<std::string> userPasswd;  // none when no account is stored
};

class ODLocrTicket;
using ODLocrFinished = std::function<void(ODLocrTicket& ticket, const ODOrderedDictionary* answer,
                                          const std::optional<ODServiceError>& error)>;
using ODLocrProgress = std::function<void(ODLocrTicket& ticket, std::uint64_t sent, std::uint64_t total)>;

/// An answer read: the tree below the root, or the error it stands for.
struct ODLocrAnswer {
  PropertyValue::Dictionary tree;
  std::optional<ODServiceError> error;
};
ODLocrAnswer parseLocrAnswer(std::string_view xml);

/// A running call. Its end is reported once; a cancelled ticket is silent; a ticket let
/// go while its call runs cancels it.
class ODLocrTicket : public std::enable_shared_from_this<ODLocrTicket> {
 public:
  ODLocrTicket(ODLocrFinished finished, ODLocrProgress progress);
  ~ODLocrTicket();
  ODLocrTicket(const ODLocrTicket&) = delete;
  ODLocrTicket& operator=(const ODLocrTicket&) = delete;

  void cancelTicket();
  bool isUploadPaused() const { return false; }
  void pauseUpload() {}
  void resumeUpload() {}
  void setProperty(const std::string& key, std::optional<std::string> value);
  const std::string* propertyForKey(const std::string& key) const;
  /// The transfer while the call runs; null once it ended or was cancelled.
  const std::shared_ptr<ODHTTPWorker::Transfer>& fetchRequest() const { return fetchRequest_; }
  /// The tag given with the request ("Auth" for the sign-in check).
  void setTag(std::string tag) { tag_ = std::move(tag); }
  const std::string& tag() const { return tag_; }

  /// Starts the request on the transfer worker; false when it was not started.
  bool start(ODHTTPRequest request);
  /// A call that could not go out: its error is reported on the main queue, as any end.
  void failLater(const ODServiceError& error);
  /// The end of the transfer (the worker's callback; tests feed answers directly).
  void finishWithAnswer(const ODHTTPAnswer& answer);
  /// Whether the ticket still waits for its end.
  bool isAwaitingEnd() const { return awaiting_; }

 private:
  void progressed(std::int64_t sent, std::int64_t total);
  std::map<std::string, std::string> properties_;
  ODLocrFinished finished_;
  ODLocrProgress progress_;
  std::shared_ptr<ODHTTPWorker::Transfer> fetchRequest_;
  std::string tag_;
  bool awaiting_ = false;
};

/// The "privacy" argument of a privacy tag (0 "0", 1 "500", 2 "800", 3 "1000"); none
/// for any other value.
std::optional<std::string> locrPrivacyArgument(std::optional<std::int64_t> privacy);

/// Arguments of a call, in the order they are sent.
using ODLocrArguments = ODOAuthParameters;

class ODLocrService {
 public:
  ODLocrService() = default;
  /// The record in use (may be null: calls then go out without credentials).
  void setAuthorizer(std::shared_ptr<ODLocrOAuth> record) { authorizer_ = std::move(record); }
  const std::shared_ptr<ODLocrOAuth>& authorizer() const { return authorizer_; }
  void setConfiguration(ODLocrConfiguration configuration) { configuration_ = std::move(configuration); }
  const ODLocrConfiguration& configuration() const { return configuration_; }
  std::int64_t maxEntriesCount() const { return maxEntriesCount_; }
  void setMaxEntriesCount(std::int64_t count) { maxEntriesCount_ = count; }

  /// A ticket is always returned; when the call could not start (the build has no
  /// locr address) its end arrives as an error on the main queue.
  std::shared_ptr<ODLocrTicket> callAPIMethodWithGET(const std::string& method, const ODLocrArguments& arguments,
                                                     ODLocrFinished finished, const std::string& tag = {});
  std::shared_ptr<ODLocrTicket> callAPIMethodWithPOST(const std::string& method, const ODLocrArguments& arguments,
                                                      ODLocrFinished finished);
  /// The upload of one JPEG: the bytes (from memory) or the file at path (streamed from
  /// the disk) as the body of a POST to "upload_photo". The entry's "caption",
  /// "description" and "add_to_album_id" are copied, its privacy tag becomes "privacy",
  /// its kODRequestFileNameKey the suggested "file_name".
  using UploadSource = ODUploadSource;
  std::shared_ptr<ODLocrTicket> uploadImageStream(const UploadSource& source,
                                                  const std::map<std::string, std::string>& entry,
                                                  ODLocrFinished finished, ODLocrProgress progress);

  /// The address of a photo's picture at the size ("original_url", "large_url",
  /// "medium_url" of its element), or none when the element holds none.
  std::optional<std::string> photoSourceURLFromDictionary(const ODOrderedDictionary& photo, ODLocrPhotoSize size) const;

  /// The request of a call (tests read it).
  ODHTTPRequest apiRequest(const std::string& httpMethod, const std::string& method, const ODLocrArguments& arguments) const;

 private:
  std::shared_ptr<ODLocrTicket> send(ODHTTPRequest request, ODLocrFinished finished, ODLocrProgress progress,
                                     const std::string& tag);
  std::shared_ptr<ODLocrOAuth> authorizer_;
  ODLocrConfiguration configuration_ = ODLocrConfiguration::current();
  std::int64_t maxEntriesCount_ = kODLocrMaxEntriesCount;
};

/// The error an answer of the transfer worker stands for: a failed transfer (a host
/// that cannot be reached as kODLocrConnectionError) or a status outside 2xx.
std::optional<ODServiceError> locrTransferError(const ODHTTPAnswer& answer);

}  // namespace od
