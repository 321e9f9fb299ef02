// One HTTP request of the photo services and the answer turned into a results
// dictionary. Every request is one libcurl easy handle on a single process-wide worker
// thread (curl multi); the end and the upload progress are reported on the main thread
// through the host's postToMain. A cancelled request reports nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// An error of a service call: the domain, a code and the text shown to the user.
struct ODServiceError {
  std::string domain;
  std::int64_t code = 0;
  std::string description;
};

/// The domain of transfer failures (code: libcurl's result code).
inline constexpr const char* kODTransferErrorDomain = "org.ordalith.transfer";
/// The code of a transfer ended because its answer outgrew the request's maximumAnswerBytes
/// (announced or received): no libcurl code, which says only that the writing stopped.
inline constexpr std::int64_t kODTransferAnswerTooLargeError = -1;
/// Whether the error says that the host could not be reached (no name, no connection).
bool isNoConnectionError(const ODServiceError& error);
/// What a failed transfer of libcurl's code means, in plain words ("The answer was cut
/// short: ..."), as its error says it to the user.
std::string plainTransferFailureText(std::int64_t code);
/// Whether the transfer ended because its answer outgrew the request's maximumAnswerBytes.
bool isAnswerTooLargeError(const ODServiceError& error);
/// The reason of an answer refused for its size: "the answer is larger than 8 MB".
std::string answerTooLargeReason(std::uint64_t maximumBytes);
/// The text of an answer a service sent that cannot be read, with the reason when there
/// is one: "Flickr sent an answer that cannot be read: the answer is larger than 8 MB."
std::string unreadableAnswerText(const std::string& service, const std::string& why);
/// The text of a page that is no answer of the service at all (a web page a proxy or a
/// network's sign-in portal sent with status 200, or data of another shape): "locr sent
/// an answer that cannot be read: it is not an answer of the service."
std::string notServiceAnswerText(const std::string& service);
/// Whether the body is a markup page (its first character past white space is '<'): a
/// JSON service's answer never is.
bool isMarkupPage(std::string_view body);

/// The request to send. The body comes from memory or, when bodyFilePath is set, is
/// read from that file while it is sent.
struct ODHTTPRequest {
  std::string url;
  std::string method = "POST";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string bodyFilePath;
  long timeoutSeconds = 20;
  /// Longest answer kept; a longer one ends the request as a failure.
  std::uint64_t maximumAnswerBytes = std::uint64_t(16) << 20;
  /// When set, the answer's body goes into this file as it arrives (created, or emptied
  /// first) instead of memory; maximumAnswerBytes still bounds it. The caller removes
  /// the file after a failure.
  std::string answerFilePath;
  /// The progress reports the download (received, expected; expected -1 when the
  /// server announced no length) instead of the upload.
  bool reportsDownloadProgress = false;
  /// A file the user asked for by its address: plain http to any host and ftp are
  /// fetched too (never another scheme).
  bool isUserAddress = false;
  /// For a user's address: up to this many redirects are followed, each to http, https
  /// or ftp only (never another scheme); one more ends the request as a failure.
  int maximumRedirects = 0;
};

/// A setting of a service: the environment's value when set and not empty, else the
/// build's.
std::string photoServiceSetting(const char* environmentName, const char* buildValue);

/// Whether the address may be asked: https, or http to a loopback host only.
bool isPermittedServiceURL(std::string_view url);
/// Whether the address is one a user may ask to fetch: http, https or ftp with a host.
bool isPermittedUserURL(std::string_view url);

/// The answer as the worker received it.
struct ODHTTPAnswer {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::optional<ODServiceError> error;  // set when the transfer failed
  /// The address the answer came from, after any redirects (empty when none was reached).
  std::string effectiveURL;
};

/// The results of a request: "RESPONSE_TYPE", "RESPONSE", "HAS_ERROR" and the members
/// of the answer's JSON object in members; the transfer's failure in error ("ERROR").
struct URLQueryResults {
  PropertyValue::Dictionary members = ODOrderedDictionary::dictionaryWithCapacity(10);
  std::optional<ODServiceError> error;
  long httpStatus = 0;
  /// Why a text framed like JSON did not parse (nested too deeply, not valid JSON...).
  std::string unreadableReason;

  const PropertyValue* value(const std::string& key) const { return members->objectForKey(key); }
  bool hasError() const;
};

/// Turns an answer's bytes into results: a JSON object's members with "JSON"; text
/// with "TEXT" (a quoted text trimmed of its punctuation); a text framed like JSON that
/// does not parse gives neither "RESPONSE_TYPE" nor "RESPONSE". "HAS_ERROR" is whether
/// there is a top-level "errors" member.
URLQueryResults parseURLQueryResponse(std::string_view bytes);

/// The process-wide transfer worker.
class ODHTTPWorker {
 public:
  struct Transfer;
  using Done = std::function<void(ODHTTPAnswer answer)>;
  using Progress = std::function<void(std::int64_t sent, std::int64_t total)>;
  /// Starts the request; done and progress are called on the main thread (through
  /// postToMain) unless the transfer was cancelled first. Answers the transfer's handle.
  static std::shared_ptr<Transfer> start(ODHTTPRequest request, Done done, Progress progress = {});
  /// Removes the transfer: nothing is reported for it afterwards (call on the main thread).
  static void cancel(const std::shared_ptr<Transfer>& transfer);
  /// Holds a running transfer: nothing is sent or received until it is resumed, and the
  /// time it is held does not count against its timeout (call on the main thread). A
  /// transfer held before it has begun begins held.
  static void pause(const std::shared_ptr<Transfer>& transfer);
  static void resume(const std::shared_ptr<Transfer>& transfer);
  /// Whether the transfer is held (as last asked on the main thread).
  static bool isPaused(const std::shared_ptr<Transfer>& transfer);
  /// The number of transfers running now (tests).
  static std::size_t runningCount();
};

/// The receiver of a query's end and of its upload progress.
class WebConnectionDelegate {
 public:
  virtual ~WebConnectionDelegate() = default;
  virtual void got(const URLQueryResults& results) = 0;
  virtual void updateTotalBytesWritten(std::int64_t written, std::int64_t expected) = 0;
};

/// One request; a query serves one request and is not restarted.
class URLQuery : public std::enable_shared_from_this<URLQuery> {
 public:
  explicit URLQuery(std::shared_ptr<WebConnectionDelegate> delegate);
  URLQuery& loadRequest(ODHTTPRequest request);
  void start();
  bool isRunning() const { return running_; }
  void cancel();
  const ODHTTPRequest& request() const { return request_; }

 private:
  ODHTTPRequest request_;
  // Held weakly: the delegate (a ticket) owns the query, and a ticket let go cancels it.
  std::weak_ptr<WebConnectionDelegate> delegate_;
  std::shared_ptr<ODHTTPWorker::Transfer> transfer_;
  bool running_ = false;
};

/// The HTTP fetcher of the later services: a GET (or a prepared request) on the same
/// worker, finished with the bytes and an error on the main thread.
class ODHTTPFetcher : public std::enable_shared_from_this<ODHTTPFetcher> {
 public:
  using Finished = std::function<void(ODHTTPFetcher& fetcher, const std::string& data,
                                      const std::optional<ODServiceError>& error)>;
  static std::shared_ptr<ODHTTPFetcher> fetcherWithURLString(const std::string& url);
  static std::shared_ptr<ODHTTPFetcher> fetcherWithRequest(ODHTTPRequest request);
  void setProperty(const std::string& key, PropertyValue value);
  const PropertyValue* propertyForKey(const std::string& key) const;
  /// false when the address is not permitted (nothing is started then).
  bool beginFetchWithDelegate(Finished finished);
  void stopFetching();
  const std::map<std::string, std::string>& responseHeaders() const { return headers_; }
  long statusCode() const { return status_; }

 private:
  ODHTTPRequest request_;
  std::shared_ptr<ODHTTPWorker::Transfer> transfer_;
  std::map<std::string, std::string> headers_;
  std::map<std::string, PropertyValue> properties_;
  long status_ = 0;
};

/// Writes head, the bytes of the file at path and tail into a new temporary file (its
/// name begins with prefix) for a request to stream; its path, or none when the file
/// does not read or the copy fails (nothing is left behind then).
std::optional<std::string> writeMultipartBodyFile(const std::string& head, const std::string& path,
                                                  const std::string& tail, const std::string& prefix);

/// Largest picture the URL-to-image loader takes.
inline constexpr std::uint64_t kURLImageMaximumBytes = std::uint64_t(20) << 20;
/// The bytes at an http(s) address, fetched on the worker and waited for (the caller's
/// thread blocks; the callbacks run off the main thread); none for another scheme, a
/// failure or an answer above 20 MB.
std::optional<std::string> loadURLImageBytes(const std::string& url, long timeoutSeconds = 20);

}  // namespace od
