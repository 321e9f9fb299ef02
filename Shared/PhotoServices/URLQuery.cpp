/*
 * Sends HTTP requests through libcurl on one detached worker thread and turns the answers into
 * members, raw bytes or plain error texts. URLQuery and ODHTTPFetcher hand a request to
 * ODHTTPWorker::start, which queues a Transfer; the worker's loop takes it up, libcurl calls back
 * for headers, body and progress, and finish posts the answer to the main thread.
 * loadURLImageBytes uses the same worker but blocks its caller on a future. Two threads share a
 * Transfer: cancelled and paused belong to the main thread, the libcurl state to the worker, and
 * mutex-guarded queues carry orders between them.
 */
#include "Shared/PhotoServices/URLQuery.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/JSONReader.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

// The domain is compared first because the codes are plain numbers that another domain may use for
// something else. ODHTTPFetcher puts HTTP statuses such as 404 into this same domain, but they lie
// far above these libcurl codes.
bool isNoConnectionError(const ODServiceError& error) {
  return error.domain == kODTransferErrorDomain &&
         (error.code == CURLE_COULDNT_RESOLVE_HOST || error.code == CURLE_COULDNT_RESOLVE_PROXY ||
          error.code == CURLE_COULDNT_CONNECT);
}

// Called from the worker's loop when a transfer fails, so getLocalizedString runs off the main
// thread here. Codes without a case of their own get the general sentence at the end.
std::string plainTransferFailureText(std::int64_t code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return getLocalizedString("The service could not be reached.");
    case CURLE_PARTIAL_FILE:
      return getLocalizedString("The answer was cut short: the connection closed before all of it arrived.");
    case CURLE_OPERATION_TIMEDOUT: return getLocalizedString("The service did not answer in time.");
    case CURLE_GOT_NOTHING: return getLocalizedString("The service closed the connection without an answer.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return getLocalizedString("The connection to the service broke off.");
    case CURLE_WEIRD_SERVER_REPLY: return getLocalizedString("The service's answer is no HTTP answer.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return getLocalizedString("A secure connection to the service could not be made.");
    default: return getLocalizedString("The transfer failed.");
  }
}

// The code is set in the worker's loop when a transfer's tooLarge flag is up; libcurl itself would
// report a mere write error.
bool isAnswerTooLargeError(const ODServiceError& error) {
  return error.domain == kODTransferErrorDomain && error.code == kODTransferAnswerTooLargeError;
}

// From 1 MB up the limit is given in whole megabytes, rounded down: 1572864 bytes reads "1 MB",
// while 1048575 reads "1048575 bytes".
std::string answerTooLargeReason(std::uint64_t maximumBytes) {
  return maximumBytes >= (std::uint64_t(1) << 20) ? "the answer is larger than " + std::to_string(maximumBytes >> 20) + " MB"
                                                 : "the answer is larger than " + std::to_string(maximumBytes) + " bytes";
}

// The reason goes into the sentence as given, so a caller that wants it translated must do that
// first, as notServiceAnswerText does. An empty reason picks the sentence without the colon.
std::string unreadableAnswerText(const std::string& service, const std::string& why) {
  if (why.empty()) return formatStatus(getLocalizedString("%@ sent an answer that cannot be read."), {service});
  return formatStatus(getLocalizedString("%@ sent an answer that cannot be read: %@."), {service, why});
}

std::string notServiceAnswerText(const std::string& service) {
  return unreadableAnswerText(service, getLocalizedString("it is not an answer of the service"));
}

// Looks at the first character that is not blank, which is enough to tell a web page from JSON,
// since no JSON text begins with '<'. An empty or all-blank body is not markup.
bool isMarkupPage(std::string_view body) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '<';
}

namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char holds for
// non-ASCII bytes where char is signed.
std::string lowerText(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The host of an absolute address, without brackets, port or user part.
std::string hostOfURL(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  // The path, query and fragment go first, so that an '@' or ':' inside them cannot be taken for a
  // user part or a port. What follows the scheme is cut step by step: "u:p@h:80/a@b" to
  // "u:p@h:80", then "h:80", then "h".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 host contains colons itself, so it must be taken out before the cut at the
  // port. Without a closing bracket the host is empty, which the callers in this namespace refuse.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace

bool isPermittedServiceURL(std::string_view url) {
  const std::string lower = lowerText(std::string(url.substr(0, std::min<std::size_t>(url.size(), 8))));
  if (lower.rfind("https://", 0) == 0) return !hostOfURL(url).empty();
  if (lower.rfind("http://", 0) != 0) return false;
  const std::string host = lowerText(hostOfURL(url));
  in_addr v4{};
  // The prefix "127." alone would also let through a host name that merely starts that way.
  // inet_pton accepts nothing but a complete dotted IPv4 address, so both tests together mean the
  // loopback range.
  return host == "localhost" || host == "::1" || (inet_pton(AF_INET, host.c_str(), &v4) == 1 && host.rfind("127.", 0) == 0);
}

// The wider rule for addresses the user typed: begin applies it only when the request has
// isUserAddress set. It needs a host as well, so a bare scheme is refused.
bool isPermittedUserURL(std::string_view url) {
  const std::string lower = lowerText(std::string(url.substr(0, std::min<std::size_t>(url.size(), 8))));
  const bool scheme = lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0 || lower.rfind("ftp://", 0) == 0;
  return scheme && !hostOfURL(url).empty();
}

// A missing member, or one that is not a boolean, counts as no error. The member is written by
// parseURLQueryResponse or, for a failed transfer, by URLQuery::start.
bool URLQueryResults::hasError() const {
  const PropertyValue* v = value("HAS_ERROR");
  return v && v->asBool() && *v->asBool();
}

namespace {

// Answers are outside input: deep nesting and huge value counts are refused whole.
constexpr JSONBounds kServiceAnswerBounds{std::size_t(16) << 20, {256, std::size_t(1) << 20}};

bool isPunctuation(unsigned char c) { return std::ispunct(c) != 0; }

}  // namespace

// Chooses the kind of answer by its first and last characters alone. A JSON object's members are
// merged into the top level; other text is stored whole under RESPONSE. Text with JSON's brackets
// that cannot be read gets no RESPONSE_TYPE, and readJSON is handed unreadableReason for the
// cause.
URLQueryResults parseURLQueryResponse(std::string_view bytes) {
  URLQueryResults results;
  ODOrderedDictionary& d = *results.members;
  const std::string text(bytes);
  // Tested first because front() and back() in the next conditions are undefined on an empty
  // string.
  if (text.empty()) {
    d.setObject(text, "RESPONSE");
    d.setObject("TEXT", "RESPONSE_TYPE");
  } else if ((text.front() == '{' && text.back() == '}') || (text.front() == '[' && text.back() == ']')) {
    if (std::optional<PropertyValue> parsed = readJSON(text, kServiceAnswerBounds, &results.unreadableReason)) {
      if (ODOrderedDictionary* object = parsed->asDictionary()) {
        for (std::size_t i = 0; i < object->count(); ++i) d.setObject(*object->valueAtIndex(i), *object->keyAtIndex(i));
        // Set after the merge, so that a member of the same name in the answer cannot replace it.
        d.setObject("JSON", "RESPONSE_TYPE");
      }
      // A top-level array carries no members to merge; nothing else is added for it.
    }
  } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    // Strips the whole run of punctuation at both ends, not just the quotes: "done!" in quotes
    // becomes done. A text of nothing but punctuation ends up empty, as the second loop stops at
    // first. A single quote character is too short for this branch and is kept as it is.
    std::size_t first = 0, last = text.size();
    while (first < last && isPunctuation(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && isPunctuation(static_cast<unsigned char>(text[last - 1]))) --last;
    d.setObject(text.substr(first, last - first), "RESPONSE");
    d.setObject("TEXT", "RESPONSE_TYPE");
  } else {
    d.setObject(text, "RESPONSE");
    d.setObject("TEXT", "RESPONSE_TYPE");
  }
  // Tests that the member is present, not what it holds. Coming last, it also overwrites a
  // HAS_ERROR that the service sent itself.
  d.setObject(d.objectForKey("errors") != nullptr, "HAS_ERROR");
  return results;
}

// ---------------------------------------------------------------------------------------
// The worker.

struct ODHTTPWorker::Transfer {
  // Filled before the transfer is queued and left unchanged afterwards, which is why the worker
  // reads it without a lock.
  ODHTTPRequest request;
  // Called at most once, by way of finish; a cancelled transfer's queued call is skipped.
  Done done;
  Progress progress;
  // Set and read on the main thread only: a callback queued before the cancel finds it.
  bool cancelled = false;
  // Reports are made on the worker thread itself (the synchronous loader).
  bool direct = false;
  // Plain http to any host (pictures shown beside albums); service calls never.
  bool allowPlainHTTP = false;
  // Held by the user, as last asked on the main thread.
  bool paused = false;
  // Weak, because a shared pointer to itself would keep the transfer alive for good. report locks
  // it to keep the transfer until posted work has run; whoever creates a Transfer must set it
  // before queueing.
  std::weak_ptr<Transfer> self;
  // Worker-thread state.
  CURL* easy = nullptr;
  // libcurl uses the list without copying it, so it must last as long as the easy handle.
  curl_slist* headerList = nullptr;
  std::FILE* bodyFile = nullptr;
  std::size_t bodySent = 0;  // of a body in memory
  // When set, body bytes go here and answer.body stays empty.
  std::FILE* answerFile = nullptr;
  // Counts the body bytes accepted so far, for the file and for memory alike, and is held against
  // the request's maximum.
  std::uint64_t answerBytes = 0;
  // Starts at -1 so that a first count of 0 still differs and is reported.
  curl_off_t lastReportedReceived = -1;
  ODHTTPAnswer answer;
  // Tells the worker's loop that the failure libcurl reports was caused by the size limit, not by
  // the connection or the disk.
  bool tooLarge = false;
  long responseStatus = 0;  // of the response whose headers arrive
  curl_off_t lastReportedSent = -1;
  // libcurl writes into this buffer while the handle exists, so it lives in the transfer itself.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // The timeout counts only the time the transfer is not held (worker thread).
  bool held = false;
  // Start of the current stretch without a hold; activeBefore sums up the earlier stretches. Ten
  // seconds running, sixty held and five running again make fifteen seconds of active time.
  std::chrono::steady_clock::time_point activeSince{};
  std::chrono::steady_clock::duration activeBefore{};
};

namespace {

// Owns libcurl's multi handle, which one thread at a time may use. The public methods therefore
// only fill queues under the mutex and call curl_multi_wakeup, the one multi call libcurl permits
// from other threads; the rest runs on the worker thread.
class HTTPWorkerThread {
 public:
  static HTTPWorkerThread& shared() {
    // Never destroyed: the thread runs for the life of the process.
    static HTTPWorkerThread* worker = new HTTPWorkerThread();
    return *worker;
  }

  // The lock is released before the wakeup, so the woken worker can take the queue at once.
  // Without the wakeup, a new transfer could wait until the poll's one second is over.
  void add(std::shared_ptr<ODHTTPWorker::Transfer> t) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      toAdd_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
  }
  void remove(std::shared_ptr<ODHTTPWorker::Transfer> t) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      toRemove_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
  }
  void hold(std::shared_ptr<ODHTTPWorker::Transfer> t, bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      toHold_.emplace_back(std::move(t), on);
    }
    curl_multi_wakeup(multi_);
  }
  // Counts transfers attached to libcurl. One still queued is not in it yet, and one that ended
  // while held is no longer in it.
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runningCount_;
  }

 private:
  HTTPWorkerThread() {
    // libcurl must be initialised and the multi handle exist before the thread starts, as run uses
    // the handle without a check and a caller may wake it as soon as shared() returns.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    std::thread([this] { run(); }).detach();
  }

  // A held transfer stops in its callbacks too: libcurl forgets a pause asked for before
  // the request has begun, and the answer may come before the pause reaches the handle.
  static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<ODHTTPWorker::Transfer*>(user);
    // On a pause libcurl keeps these bytes and delivers them again later, so the test has to come
    // before they are counted or stored.
    if (t->held) return CURL_WRITEFUNC_PAUSE;
    const std::size_t n = size * count;
    // An answer of exactly the maximum passes; one byte more ends the transfer. This count also
    // catches answers that gave no length or a false one.
    if (t->answerBytes + n > t->request.maximumAnswerBytes) {
      t->tooLarge = true;
      return 0;  // ends the transfer with a write error
    }
    t->answerBytes += n;
    // A short write returns fewer bytes than were offered, which libcurl takes as a write error
    // and ends the transfer.
    if (t->answerFile) return std::fwrite(data, 1, n, t->answerFile);
    t->answer.body.append(data, n);
    return n;
  }
  // libcurl calls this once for each complete header line, status lines and the closing blank line
  // included.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<ODHTTPWorker::Transfer*>(user);
    const std::size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      t->answer.headers.clear();  // a new response (after 100 Continue, or a redirect)
      const std::size_t blank = line.find(' ');
      // From "HTTP/1.1 200 OK" the blank is at index 8 and strtol reads 200, stopping at the next
      // blank.
      t->responseStatus = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
    }
    const std::size_t colon = line.find(':');
    // At most 256 headers are kept. Beyond that the length check below is skipped too, but onWrite
    // still enforces the limit.
    if (colon != std::string::npos && t->answer.headers.size() < 256) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
      while (!value.empty() && value.front() == ' ') value.erase(value.begin());
      // Names are stored in lower case, so look them up that way. A header that occurs twice keeps
      // its later value.
      const std::string name = lowerText(line.substr(0, colon));
      // A length beyond what the request may take is refused before any of it arrives
      // (a redirect's own body is never read).
      if (name == "content-length" && (t->responseStatus < 300 || t->responseStatus > 399)) {
        // A value that is no number reads as 0 and passes here, leaving the limit to onWrite; one
        // too large for the type becomes its highest value.
        const unsigned long long claimed = std::strtoull(value.c_str(), nullptr, 10);
        if (claimed > t->request.maximumAnswerBytes) {
          t->tooLarge = true;
          return 0;
        }
      }
      t->answer.headers[name] = value.substr(0, 8192);
    }
    return n;
  }
  static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<ODHTTPWorker::Transfer*>(user);
    if (t->held) return CURL_READFUNC_PAUSE;
    if (!t->bodyFile) {
      const std::string& body = t->request.body;
      // The inner minimum keeps the subtraction from wrapping below zero. With a body of 10 bytes,
      // 8 of them sent and a buffer of 64, n is 2; the next call gives 0, which tells libcurl that
      // the body is complete.
      const std::size_t n = std::min(size * count, body.size() - std::min(t->bodySent, body.size()));
      std::copy_n(body.data() + t->bodySent, n, buffer);
      t->bodySent += n;
      return n;
    }
    const std::size_t n = std::fread(buffer, 1, size * count, t->bodyFile);
    // A plain 0 would mean the end of the body to libcurl, so a read error must be told apart from
    // the file's end.
    if (n == 0 && std::ferror(t->bodyFile)) return CURL_READFUNC_ABORT;
    return n;
  }
  // A request sent again on a new connection reads its body from the start.
  static int onSeek(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<ODHTTPWorker::Transfer*>(user);
    if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    if (t->bodyFile) return std::fseek(t->bodyFile, long(offset), SEEK_SET) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    // An offset equal to the body's size is allowed: the next read then simply returns 0.
    if (std::uint64_t(offset) > t->request.body.size()) return CURL_SEEKFUNC_FAIL;
    t->bodySent = std::size_t(offset);
    return CURL_SEEKFUNC_OK;
  }
  // libcurl calls this often, also when nothing has moved, so unchanged counts are dropped before
  // they reach the main thread. One direction is reported, chosen by reportsDownloadProgress. The
  // result stays 0, since another value could abort the transfer.
  static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<ODHTTPWorker::Transfer*>(user);
    if (t->request.reportsDownloadProgress) {
      if (!t->progress || dlnow == t->lastReportedReceived) return 0;
      t->lastReportedReceived = dlnow;
      // libcurl gives 0 when the length is unknown; the callback receives -1 for that.
      const std::int64_t expected = dltotal > 0 ? std::int64_t(dltotal) : -1;
      report(t, [p = t->progress, dlnow, expected] { p(std::int64_t(dlnow), expected); });
      return 0;
    }
    if (!t->progress || ultotal <= 0 || ulnow == t->lastReportedSent) return 0;
    t->lastReportedSent = ulnow;
    report(t, [p = t->progress, ulnow, ultotal] { p(std::int64_t(ulnow), std::int64_t(ultotal)); });
    return 0;
  }

  // Queues work for the main thread unless the transfer reports directly; the
  // transfer is held until the work has run, so that its cancel flag can be read.
  static void report(ODHTTPWorker::Transfer* t, std::function<void()> work) {
    // The synchronous loader's caller is blocked until done has run. Were that caller the main
    // thread, posting to it would wait forever.
    if (t->direct) {
      work();
      return;
    }
    std::shared_ptr<ODHTTPWorker::Transfer> keep = t->self.lock();
    hostServices().postToMain([keep, work = std::move(work)] {
      // The flag is read when the work runs, not when it is queued, so a cancel made in between
      // still silences it.
      if (keep && !keep->cancelled) work();
    });
  }

  // Sets up the easy handle and either attaches it to the multi handle or, if a file or the
  // address is refused, goes straight to finish. The caller thus hears of such failures by the
  // same path as of a failed transfer.
  void begin(const std::shared_ptr<ODHTTPWorker::Transfer>& t) {
    CURL* easy = curl_easy_init();
    t->easy = easy;
    const ODHTTPRequest& r = t->request;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, r.isUserAddress ? "http,https,ftp" : "http,https");
    // Redirects are followed for user addresses only. A service call gets the 3xx answer itself,
    // so its headers and body are not sent on to another host.
    if (r.isUserAddress && r.maximumRedirects > 0) {
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(r.maximumRedirects));
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    } else {
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // used beside other threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The whole transfer's timeout is kept by the worker (see expireOverdue), so that the
    // time a transfer is held does not count.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, std::min<long>(r.timeoutSeconds > 0 ? r.timeoutSeconds : 20L, 20L));
    // A private certificate authority, for test servers only: read only when set.
    if (const char* ca = std::getenv("OD_PHOTO_SERVICES_CA_FILE"); ca && *ca) curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // Lets the loop find the transfer again from the easy handle in a completion message.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HTTPWorkerThread::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HTTPWorkerThread::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HTTPWorkerThread::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t.get());
    // Despite its name this turns progress on: without it libcurl does not call onProgress.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_slist* list = nullptr;
    for (const auto& [name, value] : r.headers) {
      list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    // A header name with nothing after the colon removes that header. libcurl would otherwise add
    // Expect to larger uploads and wait for the server's go-ahead before sending the body.
    list = curl_slist_append(list, "Expect:");
    t->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    if (r.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // Both kinds of body are read through the callback, so that a hold stops either.
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HTTPWorkerThread::onRead);
      curl_easy_setopt(easy, CURLOPT_READDATA, t.get());
      curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HTTPWorkerThread::onSeek);
      curl_easy_setopt(easy, CURLOPT_SEEKDATA, t.get());
      if (!r.bodyFilePath.empty()) {
        t->bodyFile = openUserFileStream(r.bodyFilePath.c_str(), "rb");
        curl_off_t size = 0;
        // The length is found by going to the end of the file; the way back is needed so that
        // onRead starts at the first byte.
        if (t->bodyFile && std::fseek(t->bodyFile, 0, SEEK_END) == 0) {
          size = curl_off_t(std::ftell(t->bodyFile));
          std::fseek(t->bodyFile, 0, SEEK_SET);
        }
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
        if (!t->bodyFile) t->answer.error = ODServiceError{kODTransferErrorDomain, CURLE_READ_ERROR, "The upload file cannot be read."};
      } else {
        // The length must be stated, because the body comes through a callback and libcurl cannot
        // measure it.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
      }
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // With an upload file that could not be opened, the answer file is not touched, so one already
    // there is not emptied.
    if (!r.answerFilePath.empty() && !t->answer.error) {
      t->answerFile = std::fopen(r.answerFilePath.c_str(), "wb");
      if (!t->answerFile)
        t->answer.error = ODServiceError{kODTransferErrorDomain, CURLE_WRITE_ERROR, "The file cannot be written."};
      // An answer streamed to disk is read from the socket and written in large pieces
      // (libcurl's own 16 KiB made a large download a quarter slower than curl's program).
      if (t->answerFile) {
        // The buffer has to be set before the first write to the stream.
        std::setvbuf(t->answerFile, nullptr, _IOFBF, std::size_t(1) << 20);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024L);
      }
    }
    // allowPlainHTTP is set only by loadURLImageBytes, which has checked the scheme and host
    // itself.
    const bool permitted = isPermittedServiceURL(r.url) || (r.isUserAddress && isPermittedUserURL(r.url)) ||
                           t->allowPlainHTTP;
    if (t->answer.error || !permitted) {
      if (!t->answer.error)
        t->answer.error = ODServiceError{kODTransferErrorDomain, CURLE_UNSUPPORTED_PROTOCOL,
                                         "The address is not a secure (https) address."};
      finish(t);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++runningCount_;
    }
    // The timeout's clock starts here, so time spent in the queue does not count.
    t->activeSince = std::chrono::steady_clock::now();
    live_.push_back(t);
    curl_multi_add_handle(multi_, easy);
  }

  bool isLive(const std::shared_ptr<ODHTTPWorker::Transfer>& t) const {
    return std::find(live_.begin(), live_.end(), t) != live_.end();
  }

  // Worker thread: pauses or continues both directions of a live transfer; one that
  // ended while held reports its end when it is continued.
  void applyHold(const std::shared_ptr<ODHTTPWorker::Transfer>& t, bool on) {
    // Looked up first, because a transfer that ended while held has already left live_ and the
    // next check would ignore it.
    if (auto ended = std::find(endedWhileHeld_.begin(), endedWhileHeld_.end(), t); ended != endedWhileHeld_.end()) {
      if (on) return;
      endedWhileHeld_.erase(ended);
      t->held = false;
      finish(t);
      return;
    }
    // A repeated request changes nothing. Without this test a second hold would add the same
    // stretch to activeBefore again.
    if (!isLive(t) || !t->easy || t->held == on) return;
    const auto now = std::chrono::steady_clock::now();
    if (on)
      t->activeBefore += now - t->activeSince;
    else
      t->activeSince = now;
    // Must come before the call below: on continuing, libcurl may deliver waiting data from inside
    // curl_easy_pause, and onWrite would pause again if it still saw the flag set.
    t->held = on;
    curl_easy_pause(t->easy, on ? CURLPAUSE_ALL : CURLPAUSE_CONT);
  }

  static std::chrono::steady_clock::duration activeTime(const ODHTTPWorker::Transfer& t) {
    return t.held ? t.activeBefore : t.activeBefore + (std::chrono::steady_clock::now() - t.activeSince);
  }

  // Ends the transfers that have run longer than their timeout, not counting the time
  // they were held.
  void expireOverdue() {
    // Collected first and ended afterwards, since drop erases from live_ while the loop would
    // still be walking it.
    std::vector<std::shared_ptr<ODHTTPWorker::Transfer>> overdue;
    for (const auto& t : live_) {
      const long seconds = t->request.timeoutSeconds > 0 ? t->request.timeoutSeconds : 20L;
      // Checked once per turn of the loop, whose poll lasts up to a second, so a transfer may
      // overrun its timeout by about that much.
      if (!t->held && activeTime(*t) > std::chrono::seconds(seconds)) overdue.push_back(t);
    }
    for (const auto& t : overdue) {
      const long seconds = t->request.timeoutSeconds > 0 ? t->request.timeoutSeconds : 20L;
      t->answer.error =
          ODServiceError{kODTransferErrorDomain, std::int64_t(CURLE_OPERATION_TIMEDOUT),
                         formatStatus(getLocalizedString("The service did not answer within %d seconds."),
                                      {std::to_string(seconds)})};
      drop(t);
      finish(t);
    }
  }

  // Sends the answer off and gives up the transfer's resources. Transfers that were live are
  // dropped from the list beforehand, so the running count no longer includes them when done runs.
  void finish(const std::shared_ptr<ODHTTPWorker::Transfer>& t) {
    if (t->easy) {
      // Status and address must be read while the handle exists; the address string belongs to it
      // and is copied.
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->answer.status = status;
      const char* effective = nullptr;
      if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        t->answer.effectiveURL = effective;
    }
    // Comes before the answer is moved out, because closing the answer file can still add an
    // error. It also means the file is closed and complete on disk by the time done is told.
    releaseHandle(*t);
    ODHTTPAnswer answer = std::move(t->answer);
    report(t.get(), [done = t->done, answer = std::move(answer)]() mutable { done(std::move(answer)); });
  }

  void releaseHandle(ODHTTPWorker::Transfer& t) {
    if (t.easy) {
      // libcurl wants a handle detached from the multi handle before it is cleaned up, and the
      // header list freed only after that.
      curl_multi_remove_handle(multi_, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    if (t.headerList) curl_slist_free_all(t.headerList), t.headerList = nullptr;
    if (t.bodyFile) std::fclose(t.bodyFile), t.bodyFile = nullptr;
    if (t.answerFile) {
      // With a large buffer the last bytes are written only on closing, so a full disk may show up
      // just here. An earlier error is kept, being nearer the cause.
      if (std::fclose(t.answerFile) != 0 && !t.answer.error)
        t.answer.error = ODServiceError{kODTransferErrorDomain, CURLE_WRITE_ERROR, "The file cannot be written."};
      t.answerFile = nullptr;
    }
  }

  // The count goes down only for a transfer found in live_, which keeps it in step with the
  // increase in begin.
  void drop(const std::shared_ptr<ODHTTPWorker::Transfer>& t) {
    auto it = std::find(live_.begin(), live_.end(), t);
    if (it == live_.end()) return;
    live_.erase(it);
    std::lock_guard<std::mutex> lock(mutex_);
    --runningCount_;
  }

  void run() {
    for (;;) {
      // The queues are swapped out under the lock and worked through without it, so other threads
      // are not held up while libcurl works.
      std::deque<std::shared_ptr<ODHTTPWorker::Transfer>> adds, removes;
      std::deque<std::pair<std::shared_ptr<ODHTTPWorker::Transfer>, bool>> holds;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        adds.swap(toAdd_);
        removes.swap(toRemove_);
        holds.swap(toHold_);
      }
      // Removals come before the adds, so a transfer started and cancelled within one turn is
      // taken out of this batch unstarted. One that has already ended is found nowhere and nothing
      // happens. No done call follows a removal.
      for (auto& t : removes) {
        if (std::find(live_.begin(), live_.end(), t) != live_.end()) {
          releaseHandle(*t);
          drop(t);
        } else if (auto ended = std::find(endedWhileHeld_.begin(), endedWhileHeld_.end(), t);
                   ended != endedWhileHeld_.end()) {
          releaseHandle(*t);
          endedWhileHeld_.erase(ended);
        } else {
          // Not started yet: it is never started.
          auto pending = std::find(adds.begin(), adds.end(), t);
          if (pending != adds.end()) adds.erase(pending);
        }
      }
      for (auto& t : adds) begin(t);
      // After the adds: a transfer held before it began begins held.
      for (auto& [t, on] : holds) applyHold(t, on);
      expireOverdue();
      int running = 0;
      // The callbacks above run inside this call, on this thread, and therefore need no lock for
      // the worker's state.
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* pointer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &pointer);
        // The raw pointer is only compared, not followed, until it is matched to an entry in
        // live_.
        auto it = std::find_if(live_.begin(), live_.end(), [&](const auto& t) { return t.get() == pointer; });
        if (it == live_.end()) continue;
        // A copy of its own, since drop erases the list's pointer. The result is likewise read
        // now: the message does not outlast the removal of its handle in finish.
        std::shared_ptr<ODHTTPWorker::Transfer> t = *it;
        const CURLcode code = message->data.result;
        if (code != CURLE_OK) {
          // The size limit is tested first, because libcurl knows that case only as a write error.
          std::string text =
              t->tooLarge ? "The answer is larger than the " + std::to_string(t->request.maximumAnswerBytes) +
                                " bytes it may take."
              : code == CURLE_TOO_MANY_REDIRECTS
                  ? "The server redirected more than " + std::to_string(t->request.maximumRedirects) + " times."
              : code == CURLE_UNSUPPORTED_PROTOCOL && t->request.maximumRedirects > 0
                  ? std::string("The server redirected to an address that is not http, https or ftp.")
                  : plainTransferFailureText(code);
          // libcurl's own words go to the log only (never the address, which may carry keys).
          if (!t->tooLarge)
            std::fprintf(stderr, "[OD] A service transfer failed: %s\n",
                         t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code));
          t->answer.error =
              ODServiceError{kODTransferErrorDomain, t->tooLarge ? kODTransferAnswerTooLargeError : std::int64_t(code), text};
        }
        drop(t);
        // A held transfer must not report its end while the user has it paused; applyHold finishes
        // it on continuing, with the answer and error kept in the transfer until then.
        if (t->held)
          endedWhileHeld_.push_back(t);
        else
          finish(t);
      }
      // Waits for network activity, a wakeup or one second. The limit also makes expireOverdue run
      // when the network is silent.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  // Filled by callers and emptied by run, both under mutex_. Each is worked off in the order of
  // the requests.
  std::deque<std::shared_ptr<ODHTTPWorker::Transfer>> toAdd_, toRemove_;
  std::deque<std::pair<std::shared_ptr<ODHTTPWorker::Transfer>, bool>> toHold_;
  std::vector<std::shared_ptr<ODHTTPWorker::Transfer>> live_;  // worker thread only
  // Ended while held: their end is told once they are continued (worker thread only).
  std::vector<std::shared_ptr<ODHTTPWorker::Transfer>> endedWhileHeld_;
  // Kept apart from live_ and guarded by mutex_, so that count can be asked from other threads.
  std::size_t runningCount_ = 0;
};

}  // namespace

std::shared_ptr<ODHTTPWorker::Transfer> ODHTTPWorker::start(ODHTTPRequest request, Done done, Progress progress) {
  auto t = std::make_shared<Transfer>();
  // Set before the transfer is queued, as the worker may report on it immediately.
  t->self = t;
  t->request = std::move(request);
  t->done = std::move(done);
  t->progress = std::move(progress);
  HTTPWorkerThread::shared().add(t);
  return t;
}

// The flag silences callbacks from this moment, while the connection itself ends when the worker
// reaches the request. A null or already cancelled transfer is ignored.
void ODHTTPWorker::cancel(const std::shared_ptr<Transfer>& transfer) {
  if (!transfer || transfer->cancelled) return;
  transfer->cancelled = true;
  HTTPWorkerThread::shared().remove(transfer);
}

// Records the user's wish at once; the worker's own held flag follows later. The early return
// keeps repeated calls from queueing again.
void ODHTTPWorker::pause(const std::shared_ptr<Transfer>& transfer) {
  if (!transfer || transfer->cancelled || transfer->paused) return;
  transfer->paused = true;
  HTTPWorkerThread::shared().hold(transfer, true);
}

void ODHTTPWorker::resume(const std::shared_ptr<Transfer>& transfer) {
  if (!transfer || transfer->cancelled || !transfer->paused) return;
  transfer->paused = false;
  HTTPWorkerThread::shared().hold(transfer, false);
}

bool ODHTTPWorker::isPaused(const std::shared_ptr<Transfer>& transfer) { return transfer && transfer->paused; }

// The first use of shared() starts the worker thread, even if that is just this question.
std::size_t ODHTTPWorker::runningCount() { return HTTPWorkerThread::shared().count(); }

// ---------------------------------------------------------------------------------------

URLQuery::URLQuery(std::shared_ptr<WebConnectionDelegate> delegate) : delegate_(std::move(delegate)) {}

URLQuery& URLQuery::loadRequest(ODHTTPRequest request) {
  request_ = std::move(request);
  return *this;
}

void URLQuery::start() {
  // transfer_ is not cleared after the end or a cancel, so a query runs once and later starts do
  // nothing.
  if (running_ || transfer_) return;
  running_ = true;
  // The callbacks hold weak pointers, so a running transfer keeps neither the query nor the
  // delegate alive. The query must be owned by a shared pointer for running_ to be cleared at the
  // end.
  std::weak_ptr<URLQuery> weak = weak_from_this();
  std::weak_ptr<WebConnectionDelegate> delegate = delegate_;
  transfer_ = ODHTTPWorker::start(
      request_,
      [weak, delegate](ODHTTPAnswer answer) {
        URLQueryResults results;
        if (answer.error) {
          // A failed transfer gets the same members a parsed answer has, so that hasError works
          // for both.
          results.members->setObject("ERROR", "RESPONSE_TYPE");
          results.members->setObject(true, "HAS_ERROR");
          results.error = answer.error;
        } else {
          results = parseURLQueryResponse(answer.body);
        }
        // The HTTP status is passed on but not judged: an answer with 404 is parsed like another,
        // and the delegate must look at httpStatus itself.
        results.httpStatus = answer.status;
        // Cleared before the delegate is told, so a cancel made from within got does nothing.
        if (auto self = weak.lock()) self->running_ = false;
        if (auto d = delegate.lock()) d->got(results);
      },
      [delegate](std::int64_t sent, std::int64_t total) {
        if (auto d = delegate.lock()) d->updateTotalBytesWritten(sent, total);
      });
}

void URLQuery::cancel() {
  if (!running_) return;
  running_ = false;
  ODHTTPWorker::cancel(transfer_);
}

// ---------------------------------------------------------------------------------------

std::shared_ptr<ODHTTPFetcher> ODHTTPFetcher::fetcherWithURLString(const std::string& url) {
  ODHTTPRequest request;
  request.url = url;
  request.method = "GET";
  request.timeoutSeconds = 60;
  // 256 shifted by 20 gives 268435456 bytes, or 256 MB.
  request.maximumAnswerBytes = std::uint64_t(256) << 20;
  return fetcherWithRequest(std::move(request));
}

std::shared_ptr<ODHTTPFetcher> ODHTTPFetcher::fetcherWithRequest(ODHTTPRequest request) {
  auto f = std::make_shared<ODHTTPFetcher>();
  f->request_ = std::move(request);
  return f;
}

void ODHTTPFetcher::setProperty(const std::string& key, PropertyValue value) {
  // Setting a null value removes the key, so propertyForKey then returns a null pointer rather
  // than an empty value.
  if (value.isNull())
    properties_.erase(key);
  else
    properties_[key] = std::move(value);
}

const PropertyValue* ODHTTPFetcher::propertyForKey(const std::string& key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

bool ODHTTPFetcher::beginFetchWithDelegate(Finished finished) {
  // False means that nothing was started and finished will not be called: either a fetch is under
  // way or the address is refused.
  if (transfer_ || !isPermittedServiceURL(request_.url)) return false;
  // The callback keeps the fetcher alive until the answer arrives, even if the caller lets go of
  // it. As the fetcher also holds the transfer, the two own each other until transfer_ is reset at
  // the end or by stopFetching.
  std::shared_ptr<ODHTTPFetcher> self = shared_from_this();
  transfer_ = ODHTTPWorker::start(request_, [self, finished](ODHTTPAnswer answer) {
    // Reset first, so that finished may begin another fetch with the same fetcher.
    self->transfer_.reset();
    self->headers_ = answer.headers;
    self->status_ = answer.status;
    std::optional<ODServiceError> error = answer.error;
    // Unlike URLQuery, a fetcher treats a status outside 200 to 299 as an error and passes an
    // empty body. The headers and status are stored before that and can still be read.
    if (!error && (answer.status < 200 || answer.status > 299))
      error = ODServiceError{kODTransferErrorDomain, answer.status,
                             "The server answered with status " + std::to_string(answer.status) + "."};
    if (finished) finished(*self, error ? std::string() : answer.body, error);
  });
  return true;
}

// After this, finished is not called. Resetting transfer_ allows a new fetch to begin straight
// away.
void ODHTTPFetcher::stopFetching() {
  if (!transfer_) return;
  ODHTTPWorker::cancel(transfer_);
  transfer_.reset();
}

// Blocks the calling thread until the transfer ends, so it must not be called on the worker
// thread, which would wait for itself. A failure of whatever kind gives nullopt without a reason.
std::optional<std::string> loadURLImageBytes(const std::string& url, long timeoutSeconds) {
  const std::string lower = lowerText(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  // Only web addresses: a file:, ftp: or any other address is never read.
  if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) return std::nullopt;
  if (hostOfURL(url).empty()) return std::nullopt;
  auto t = std::make_shared<ODHTTPWorker::Transfer>();
  t->self = t;
  t->direct = true;
  t->allowPlainHTTP = true;
  t->request.url = url;
  t->request.method = "GET";
  t->request.timeoutSeconds = timeoutSeconds;
  t->request.maximumAnswerBytes = kURLImageMaximumBytes;
  // Shared, because a std::function must be copyable and a promise is not.
  auto promise = std::make_shared<std::promise<ODHTTPAnswer>>();
  std::future<ODHTTPAnswer> future = promise->get_future();
  t->done = [promise](ODHTTPAnswer answer) { promise->set_value(std::move(answer)); };
  HTTPWorkerThread::shared().add(t);
  // Returns even when the server stays silent, since the worker ends overdue transfers; a timeout
  // of 0 or less counts as 20 seconds.
  ODHTTPAnswer answer = future.get();
  if (answer.error || answer.status < 200 || answer.status > 299) return std::nullopt;
  return std::move(answer.body);
}

// Builds an upload body on disk, so that a large file need not be held in memory. On success the
// caller owns the temporary file and has to remove it.
std::optional<std::string> writeMultipartBodyFile(const std::string& head, const std::string& path,
                                                  const std::string& tail, const std::string& prefix) {
  const int source = openUserFile(path, O_RDONLY);
  if (source < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> made;
  // Only a regular file has a size that tells how many bytes to copy; a directory or pipe is
  // refused before a temporary file is made.
  if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode)) made = makeUniqueAppTempURL(false, prefix, "");
  if (!made) {
    ::close(source);
    return std::nullopt;
  }
  // The form's head, the file's bytes copied inside the kernel where the file systems
  // allow it, and the closing boundary.
  const int out = ::open(made->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  // The chain writes the parts in order and stops at the first failure. Note the differing
  // results: writeAllBytes gives 0 for success, appendFileRange true.
  const bool good = out >= 0 && writeAllBytes(out, head.data(), head.size()) == 0 &&
                    appendFileRange(out, source, 0, std::size_t(st.st_size)) &&
                    writeAllBytes(out, tail.data(), tail.size()) == 0;
  // Some file systems report a failed write only on closing, so this result counts as well.
  const bool closed = out >= 0 && ::close(out) == 0;
  ::close(source);
  // An incomplete body must not be uploaded or left behind, so the temporary file is removed, also
  // when it could not be opened.
  if (!good || !closed) {
    ::unlink(made->c_str());
    return std::nullopt;
  }
  return made;
}

// The environment wins over the built-in value, but a variable set to an empty text counts as
// unset. buildValue must not be null, as a std::string is made from it.
std::string photoServiceSetting(const char* environmentName, const char* buildValue) {
  const char* v = std::getenv(environmentName);
  return v && *v ? std::string(v) : std::string(buildValue);
}

}  // namespace od
