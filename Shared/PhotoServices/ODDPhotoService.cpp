/*
 * Builds, signs and sends the calls to the DPhoto web API and turns the answers into results or
 * errors. A call gathers its parameters, gets a checksum over the sorted pairs plus the client
 * secret, and is packed as a multipart form under a fresh boundary; the checksum therefore has to
 * come after the last parameter. The request runs under a ticket, which holds the callbacks and
 * the temporary file of a large upload and hands the outcome to the caller at most once. Separate
 * helpers flatten the nested album answer into indented rows for a list.
 */
#include "Shared/PhotoServices/ODDPhotoService.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>

#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"
#include "Platform/CarbonCore/PathKinds.h"

#ifndef OD_DPHOTO_BUILD_APP_KEY
#define OD_DPHOTO_BUILD_APP_KEY ""
#endif
#ifndef OD_DPHOTO_BUILD_APP_SECRET
#define OD_DPHOTO_BUILD_APP_SECRET ""
#endif
#ifndef OD_DPHOTO_BUILD_API_URL
#define OD_DPHOTO_BUILD_API_URL ""
#endif

namespace od {

namespace {

// Works in one pass over the format, so a "%@" inside an argument is copied as it stands and not
// filled again. "%@ (%@ : %@)" with "Bad token", "12" and "m" gives "Bad token (12 : m)". A
// placeholder without an argument becomes nothing; arguments left over are ignored.
std::string formatText(const std::string& format, const std::vector<std::string>& args) {
  // "%@" placeholders filled in order (the localised formats of this file use only them).
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
      out += next < args.size() ? args[next] : std::string();
      ++next;
      // Moves on to the '@', which the loop's own increment then passes; otherwise it would be
      // copied as text.
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

bool ODDPhotoConfiguration::isConfigured() const {
  return !appKey.empty() && !appSecret.empty() && !apiBaseURL.empty() && isPermittedServiceURL(apiBaseURL);
}

// Trailing slashes come off the address because the calls add "/" and the end point themselves:
// "base//" becomes "base", and an upload goes to "base/file/upload".
ODDPhotoConfiguration ODDPhotoConfiguration::current() {
  ODDPhotoConfiguration c;
  c.appKey = photoServiceSetting("OD_DPHOTO_APP_KEY", OD_DPHOTO_BUILD_APP_KEY);
  c.appSecret = photoServiceSetting("OD_DPHOTO_APP_SECRET", OD_DPHOTO_BUILD_APP_SECRET);
  c.apiBaseURL = photoServiceSetting("OD_DPHOTO_API_URL", OD_DPHOTO_BUILD_API_URL);
  while (!c.apiBaseURL.empty() && c.apiBaseURL.back() == '/') c.apiBaseURL.pop_back();
  return c;
}

// A missing value and a JSON null both give empty text. Strings come back as they are and other
// kinds through their description, so a total may arrive as text or as a number.
std::string dphotoText(const PropertyValue* value) {
  if (!value) return {};
  if (const std::string* s = value->asString()) return *s;
  if (value->isNull()) return {};
  return value->description();
}

// ---------------------------------------------------------------------------------------

ODDPhotoTicket::ODDPhotoTicket(ODDPhotoFinished finished, ODDPhotoProgress progress)
    : finished_(std::move(finished)), progress_(std::move(progress)) {}

// The temporary file is tied to the ticket and not to the answer: it outlives got and cancelTicket
// and goes when the last reference does.
ODDPhotoTicket::~ODDPhotoTicket() {
  if (fetchRequest_) fetchRequest_->cancel();
  if (const std::string* path = propertyForKey(kODDPhotoUploadTempFileKey)) ::unlink(path->c_str());
}

// Drops the callbacks with the request, so whatever they captured is released. The empty
// fetchRequest_ is the mark by which got and updateTotalBytesWritten know a dead ticket. A second
// call changes nothing.
void ODDPhotoTicket::cancelTicket() {
  if (fetchRequest_) fetchRequest_->cancel();
  fetchRequest_.reset();
  finished_ = nullptr;
  progress_ = nullptr;
}

// No value removes the key, while an empty string is stored like any other text.
void ODDPhotoTicket::setProperty(const std::string& key, std::optional<std::string> value) {
  if (value)
    properties_[key] = std::move(*value);
  else
    properties_.erase(key);
}

// Points at the ticket's own text and not at a copy: use it before that key is set again or the
// ticket goes.
const std::string* ODDPhotoTicket::propertyForKey(const std::string& key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

// The order of the tests decides what the user reads: a transport error first, then the service's
// own error fields, then the HTTP status, and last a missing result. A 403 whose body carries a
// DPhoto message thus reports the message and not the bare number.
std::optional<ODServiceError> dphotoErrorOfResults(const URLQueryResults& results) {
  // An answer cut off for its size is one that cannot be read, as a parsed one is.
  if (results.error && isAnswerTooLargeError(*results.error))
    return ODServiceError{kODDPhotoErrorDomain, kODDPhotoBadAnswerError,
                          unreadableAnswerText("DPHOTO", answerTooLargeReason(kODDPhotoMostAnswerBytes))};
  if (results.error) return results.error;
  const PropertyValue* status = results.value("status");
  if (status && status->asString() && *status->asString() == "error") {
    const std::string code = dphotoText(results.value("code"));
    // The code may be text or a number, hence the way through text: "12" gives 12, and a code
    // without a leading number gives 0. The description below keeps the code as it was sent.
    ODServiceError e{kODDPhotoErrorDomain, std::strtoll(code.c_str(), nullptr, 10), {}};
    e.description = formatText("%@ (%@ : %@)", {dphotoText(results.value("message")), code,
                                                dphotoText(results.value("method"))});
    return e;
  }
  if (results.hasError()) {
    // An "errors" answer is DPhoto refusing the call: its first message when it has one.
    std::string message = getLocalizedString("DPHOTO refused the request.");
    if (const PropertyValue* errors = results.value("errors")) {
      // Three shapes are read: a list starting with a dictionary that has a message, a list
      // starting with a text, or a plain text. Others, an empty list among them, keep the general
      // sentence set above.
      if (const PropertyValue::Array* list = errors->asArray(); list && !list->empty()) {
        const PropertyValue& first = list->front();
        if (const ODOrderedDictionary* d = first.asDictionary()) {
          if (const PropertyValue* m = d->objectForKey("message")) message = dphotoText(m);
        } else if (first.asString()) {
          message = *first.asString();
        }
      } else if (errors->asString()) {
        message = *errors->asString();
      }
    }
    // This shape is read without a code of its own, so -1 fills in; the text is cut at 1000 bytes.
    return ODServiceError{kODDPhotoErrorDomain, -1, message.substr(0, 1000)};
  }
  // Status 0 is not judged here and goes on to the test for a result. 204 passes as a success, 302
  // becomes an error with code 302.
  if (results.httpStatus != 0 && (results.httpStatus < 200 || results.httpStatus > 299))
    return ODServiceError{kODDPhotoErrorDomain, results.httpStatus,
                          formatText(getLocalizedString("DPHOTO answered with status %@."),
                                     {std::to_string(results.httpStatus)})};
  // A good status is not enough: a callback that receives results may count on a "result" value
  // being there.
  if (!results.value("result")) {
    const PropertyValue* type = results.value("RESPONSE_TYPE");
    const bool text = type && type->asString() && *type->asString() == "TEXT";
    // A web page (a proxy's or a sign-in portal's, with status 200) is said to be one.
    const PropertyValue* body = results.value("RESPONSE");
    if (text && body && body->asString() && isMarkupPage(*body->asString()))
      return ODServiceError{kODDPhotoErrorDomain, kODDPhotoBadAnswerError, notServiceAnswerText("DPHOTO")};
    // The reason recorded with the results wins; failing that, an answer left as text is told
    // apart from one that merely lacks its result.
    const std::string why = !results.unreadableReason.empty() ? results.unreadableReason
                            : text                            ? std::string("the answer is no JSON")
                                                              : std::string("the answer holds no result");
    return ODServiceError{kODDPhotoErrorDomain, kODDPhotoBadAnswerError, unreadableAnswerText("DPHOTO", why)};
  }
  return std::nullopt;
}

// An empty fetchRequest_ means that the ticket was cancelled or has already answered, and the call
// is ignored. The state is cleared before the callback runs, so inside it the ticket already
// counts as done.
void ODDPhotoTicket::got(const URLQueryResults& results) {
  if (!fetchRequest_) return;
  fetchRequest_.reset();
  // Run from a local, so that cancelTicket inside the callback cannot destroy the function while
  // it executes.
  ODDPhotoFinished finished = std::move(finished_);
  // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
  finished_ = nullptr;
  progress_ = nullptr;
  // Held for the call: the caller may let the ticket go inside it.
  std::shared_ptr<ODDPhotoTicket> keep = shared_from_this();
  if (!finished) return;
  if (std::optional<ODServiceError> error = dphotoErrorOfResults(results))
    finished(*this, nullptr, error);
  else
    finished(*this, &results, std::nullopt);
}

void ODDPhotoTicket::updateTotalBytesWritten(std::int64_t written, std::int64_t expected) {
  if (!fetchRequest_ || !progress_) return;
  // The callback may cancel or release the ticket: this reference keeps the object alive, and the
  // copy below keeps the function alive when cancelTicket empties progress_. It is copied and not
  // moved because more reports may follow.
  std::shared_ptr<ODDPhotoTicket> keep = shared_from_this();
  ODDPhotoProgress progress = progress_;
  progress(*this, written, expected);
}

// ---------------------------------------------------------------------------------------

ODDPhotoService::ODDPhotoService() = default;

// Without a record only the format is set. A record without a token would send an empty
// "auth_token"; both callers here rule that out beforehand.
ODParams ODDPhotoService::standardParameters() const {
  ODParams p;
  p["format"] = "JSON";
  if (authorizer_) {
    p["app_key"] = authorizer_->clientID;
    p["auth_token"] = authorizer_->authToken.value_or("");
    p["user_id"] = authorizer_->userId;
  }
  return p;
}

// Gives 32 lower-case hex digits, or empty text when the digest fails.
std::string ODDPhotoService::MD5StringOfString(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: byte 0xA7 gives "a7".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The order is part of the signature: checksumInput joins the pairs in it, so a change here
// changes the checksums.
std::vector<std::string> ODDPhotoService::sortedKeys(const ODParams& params) {
  std::vector<std::string> keys;
  keys.reserve(params.size());
  for (const auto& [k, v] : params) keys.push_back(k);
  // The order of a locale-aware comparison of the ASCII keys: letters without regard
  // to case first, the exact bytes as the tie-break.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Folding case matters: "user_id" comes before "userId" because '_' (95) is less than 'i'
      // (105), while plain bytes would put 'I' (73) first. The cast is needed because tolower is
      // undefined for negative values other than EOF.
      const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
      if (x != y) return x < y;
    }
    // Here one key begins the other, apart from case, and the shorter goes first: "file" before
    // "file_tags".
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return keys;
}

// Pairs are joined with nothing between them and the secret goes last: format=JSON and album_id=7
// with the secret "s" give "album_id=7format=JSONs". The values go in raw, just as appendFormField
// writes them.
std::string ODDPhotoService::checksumInput(const ODParams& params, const std::string& secret) {
  std::string text;
  for (const std::string& key : sortedKeys(params)) {
    if (key == "file" || key == "checksum") continue;
    text += key;
    text += '=';
    text += params.at(key);
  }
  return text + secret;
}

// Call it when the parameters are complete: a field added or changed later would no longer match
// the sum. The secret enters the digest but does not become a field.
void ODDPhotoService::insertChecksumInto(ODParams& params) const {
  params.erase("checksum");
  params["checksum"] = MD5StringOfString(checksumInput(params, authorizer_ ? authorizer_->clientSecret : ""));
}

// Keeps a name within its quoted header value: a quote would end the value and a line break the
// header line. The title a"b becomes a%22b.
std::string escapeFormDataName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

// Two random 64-bit numbers of 16 hex digits each and a dash make 33 characters, within the 70
// that multipart allows. The result is not compared with the body, so its uniqueness rests on the
// random bits. The generator is shared and not thread-safe, hence the lock.
std::string ODDPhotoService::newBoundary() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  char text[64];
  std::snprintf(text, sizeof text, "%016llX-%016llX", static_cast<unsigned long long>(generator()),
                static_cast<unsigned long long>(generator()));
  return text;
}

namespace {

// Expects the body to end with a delimiter line and leaves it so again, as the delimiter after the
// value opens the next part. Fields can thus follow one another, and uploadHead can go straight on
// to the file's headers.
void appendFormField(std::string& body, const std::string& key, const std::string& value,
                     const std::string& boundary) {
  body += "Content-Disposition: form-data; name=\"";
  body += escapeFormDataName(key);
  body += "\"\r\n\r\n";
  body += value;
  body += "\r\n--";
  body += boundary;
  body += "\r\n";
}

// The boundary must be the one the body is built with, or the receiver cannot split the parts.
std::vector<std::pair<std::string, std::string>> formHeaders(const std::string& boundary) {
  return {{"User-Agent", kODDPhotoUserAgent},
          {"Content-Type", "multipart/form-data; boundary=\"" + boundary + "\""}};
}

}  // namespace

// The first delimiter is written by hand because appendFormField only adds the one after its
// field.
std::string ODDPhotoService::formBody(const ODParams& params, const std::string& boundary) {
  std::string body = "--" + boundary + "\r\n";
  for (const std::string& key : sortedKeys(params)) appendFormField(body, key, params.at(key), boundary);
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

// One boundary serves header and body. An answer over the byte limit set here is the case that
// dphotoErrorOfResults reports as unreadable.
ODHTTPRequest ODDPhotoService::buildRequestTo(const std::string& url, long timeoutSeconds,
                                              const ODParams& params) const {
  const std::string boundary = newBoundary();
  ODHTTPRequest r;
  r.url = url;
  r.method = "POST";
  r.timeoutSeconds = timeoutSeconds;
  r.maximumAnswerBytes = kODDPhotoMostAnswerBytes;
  r.headers = formHeaders(boundary);
  r.body = formBody(params, boundary);
  return r;
}

// Writes everything up to the file's first byte; the file's bytes and uploadTail with the same
// boundary must follow. "file" is skipped among the fields because the part of that name is the
// photo itself, with the title as its filename.
std::string ODDPhotoService::uploadHead(const ODParams& fields, const std::string& boundary,
                                        const std::string& title, const std::string& mimeType) {
  std::string head = "--" + boundary + "\r\n";
  for (const std::string& key : sortedKeys(fields))
    if (key != "file") appendFormField(head, key, fields.at(key), boundary);
  head += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escapeFormDataName(title) + "\"\r\n";
  // A MIME type never carries a line break into the head.
  std::string type = mimeType;
  type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == '\r' || c == '\n'; }), type.end());
  head += "Content-Type: " + type + "\r\n";
  head += "Content-Transfer-Encoding: binary\r\n\r\n";
  return head;
}

// The leading line break belongs to the delimiter and not to the file's data.
std::string ODDPhotoService::uploadTail(const std::string& boundary) { return "\r\n--" + boundary + "--\r\n"; }

std::shared_ptr<ODDPhotoTicket> ODDPhotoService::sendRequest(ODHTTPRequest request, ODDPhotoFinished finished,
                                                             ODDPhotoProgress progress) {
  auto ticket = std::make_shared<ODDPhotoTicket>(std::move(finished), std::move(progress));
  auto query = std::make_shared<URLQuery>(ticket);
  query->loadRequest(std::move(request));
  // Must come before start: got ignores a ticket without a request, so an answer delivered during
  // start would be lost.
  ticket->setFetchRequest(query);
  query->start();
  return ticket;
}

// A null return means that nothing was sent and that finished will not be called, so callers have
// to test for it.
std::shared_ptr<ODDPhotoTicket> ODDPhotoService::sendAPIRequestWithEndPoint(const std::string& endPoint,
                                                                            const ODParams& params,
                                                                            ODDPhotoFinished finished) {
  // Every call signs with the token: none is sent without a signed-in record, and
  // none to an address that would carry it in clear.
  if (!authorizer_ || !authorizer_->authToken || !isPermittedServiceURL(apiBaseURL_)) return nullptr;
  ODParams all = standardParameters();
  // The caller's value replaces a standard one of the same name; the merge has to precede the
  // checksum.
  for (const auto& [k, v] : params) all[k] = v;
  insertChecksumInto(all);
  return sendRequest(buildRequestTo(apiBaseURL_ + "/" + endPoint, 20, all), std::move(finished));
}

// Needs a record but no token, as the token is what it asks for, and so does not start from
// standardParameters. "user_id" carries the user name here, while later calls send the record's
// userId under that key. The record is not changed: finished has to take the token from the
// results.
std::shared_ptr<ODDPhotoTicket> ODDPhotoService::userXAuth(ODDPhotoFinished finished) {
  if (!authorizer_ || !isPermittedServiceURL(apiBaseURL_)) return nullptr;
  ODParams p{{"format", "JSON"},
             {"auth_mode", "client_auth"},
             {"app_key", authorizer_->clientID},
             {"user_id", authorizer_->userName},
             {"scope", "view,add,delete"},
             {"user_password", authorizer_->userPasswd}};
  insertChecksumInto(p);
  return sendRequest(buildRequestTo(apiBaseURL_ + "/user/xauth", 20, p), std::move(finished));
}

std::shared_ptr<ODDPhotoTicket> ODDPhotoService::userGetInfo(ODDPhotoFinished finished) {
  return sendAPIRequestWithEndPoint("user/getInfo",
                                    {{"include", "user_watermarks,user_contents"}, {"file_size", "square,thumb"}},
                                    std::move(finished));
}
std::shared_ptr<ODDPhotoTicket> ODDPhotoService::userGetContents(ODDPhotoFinished finished) {
  return sendAPIRequestWithEndPoint("user/getContents", {}, std::move(finished));
}
std::shared_ptr<ODDPhotoTicket> ODDPhotoService::galleryGetInfo(ODDPhotoFinished finished) {
  return sendAPIRequestWithEndPoint("gallery/getInfo", {}, std::move(finished));
}
std::shared_ptr<ODDPhotoTicket> ODDPhotoService::albumGetContents(const std::string& albumId,
                                                                  ODDPhotoFinished finished) {
  return sendAPIRequestWithEndPoint("album/getContents", {{"album_id", albumId}}, std::move(finished));
}

// Empty texts are left out and not sent as empty fields; the three flags are sent in either state.
ODParams ODDPhotoService::nodeParameters(bool folder, const NodeOptions& o) {
  ODParams p;
  if (!o.title.empty()) p["album_title"] = o.title;
  if (!o.description.empty()) p["album_description"] = o.description;
  // "root" is the ID that addRootNodeTo gives its own row; an album made under it is sent without
  // a parent.
  if (o.parentId != "root") p["album_parent"] = o.parentId;
  p["album_folder"] = folder ? "1" : "0";
  // Hidden means neither public nor protected by a password: bPublic false without a password
  // gives "1", and with one it gives "0" plus the album_password field.
  p["album_hidden"] = (o.bPublic || !o.password.empty()) ? "0" : "1";
  p["album_download"] = o.bAllowDownload ? "1" : "0";
  if (!o.password.empty()) p["album_password"] = o.password;
  return p;
}

std::shared_ptr<ODDPhotoTicket> ODDPhotoService::createNode(bool folder, const NodeOptions& options,
                                                            ODDPhotoFinished finished) {
  return sendAPIRequestWithEndPoint("album/create", nodeParameters(folder, options), std::move(finished));
}

// Sends one file as one form, its body built in memory or, for a larger file, in a temporary file.
// Returns null without calling finished when the record, its token or a permitted address is
// missing, or when the body cannot be built.
std::shared_ptr<ODDPhotoTicket> ODDPhotoService::addPhotoAtPath(const std::string& path, const std::string& mimeType,
                                                                const std::string& albumId,
                                                                const ODParams& parameters,
                                                                ODDPhotoFinished finished,
                                                                ODDPhotoProgress progress) {
  if (!authorizer_ || !authorizer_->authToken || !isPermittedServiceURL(apiBaseURL_)) return nullptr;
  auto param = [&](const char* key) {
    auto it = parameters.find(key);
    return it == parameters.end() ? std::string() : it->second;
  };
  ODParams fields = standardParameters();
  fields["album_id"] = albumId;
  // Serves as the filename in uploadHead; checksumInput and the plain form fields both pass over
  // this key.
  fields["file"] = param("title");
  if (!param("description").empty()) fields["file_description"] = param("description");
  if (!param("file_tags").empty()) fields["file_tags"] = param("file_tags");
  // Unlike the description and the tags this is sent even when unset, with "0" in place of the ID.
  fields["watermark_id"] = param("watermark_id").empty() ? "0" : param("watermark_id");
  insertChecksumInto(fields);

  const std::string boundary = newBoundary();
  ODHTTPRequest r;
  r.url = apiBaseURL_ + "/file/upload";
  r.method = "POST";
  r.timeoutSeconds = 20;
  r.headers = formHeaders(boundary);
  const std::string head = uploadHead(fields, boundary, fields["file"], mimeType);
  const std::string tail = uploadTail(boundary);

  struct stat st {};
  const int source = openUserFile(path, O_RDONLY);
  if (source < 0) return nullptr;
  // Asks the open descriptor and not the path, so size and kind belong to the file that was really
  // opened. A directory is refused.
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(source);
    return nullptr;
  }
  std::string tempPath;
  // Counts the file alone, without head and tail; a file of exactly the limit stays in memory.
  if (std::uint64_t(st.st_size) > kODDPhotoInMemoryBodyLimit) {
    ::close(source);
    std::optional<std::string> made = writeMultipartBodyFile(head, path, tail, "dPhotoUpload_");
    if (!made) return nullptr;
    tempPath = *made;
    struct stat written {};
    // No ticket owns the file yet, so this way out has to remove it itself.
    if (::stat(tempPath.c_str(), &written) != 0) {
      ::unlink(tempPath.c_str());
      return nullptr;
    }
    r.bodyFilePath = tempPath;
    // Taken from the finished body file, so head and tail are counted along with the photo.
    r.headers.emplace_back("Content-Length", std::to_string(written.st_size));
  } else {
    std::string bytes(std::size_t(st.st_size), '\0');
    std::size_t have = 0;
    // A read may return less than asked, so each round goes on at offset have. An interrupted read
    // is repeated; an error or an early end leaves the loop.
    while (have < bytes.size()) {
      const ssize_t n = ::pread(source, bytes.data() + have, bytes.size() - have, off_t(have));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += std::size_t(n);
    }
    const bool whole = have == bytes.size();
    ::close(source);
    // Fewer bytes than fstat reported: the file got shorter or a read failed, and no partial photo
    // is sent.
    if (!whole) return nullptr;
    r.body.reserve(head.size() + bytes.size() + tail.size());
    r.body = head;
    r.body += bytes;
    r.body += tail;
  }
  auto ticket = std::make_shared<ODDPhotoTicket>(std::move(finished), std::move(progress));
  // From here the ticket's destructor removes the file, however the call ends.
  if (!tempPath.empty()) ticket->setProperty(kODDPhotoUploadTempFileKey, tempPath);
  auto query = std::make_shared<URLQuery>(ticket);
  query->loadRequest(std::move(r));
  ticket->setFetchRequest(query);
  query->start();
  return ticket;
}

// ---------------------------------------------------------------------------------------

std::string ODDPhotoService::spacesOfLength(std::uint32_t n) {
  // The padding grows by doubling and is kept for later calls: for n = 9 it goes from 2 to 4, 8
  // and 16 characters, and the first 9 are returned as a copy. The lock guards the shared string.
  static std::mutex mutex;
  static std::string spaces = "  ";
  std::lock_guard<std::mutex> lock(mutex);
  // Indents are bounded by the album tree's depth; a hostile depth is capped here.
  const std::uint32_t wanted = std::min<std::uint32_t>(n, 1u << 16);
  while (spaces.size() < wanted) spaces += spaces;
  return spaces.substr(0, wanted);
}

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// A date text such as "2024-03-05 10:20:30" or a count of seconds since 1970, written
// in the long style ("March 5, 2024"); an unreadable text gives an empty date.
std::string longDateOfText(const std::string& text) {
  // Only the date at the start is needed; a time after it is ignored. The month's range check also
  // keeps the index into kMonthNames valid.
  int y = 0, m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) == 3 && m >= 1 && m <= 12 && d >= 1 && d <= 31)
    return std::string(kMonthNames[m - 1]) + " " + std::to_string(d) + ", " + std::to_string(y);
  char* end = nullptr;
  // The whole text must be a positive number: "1709634030" gives "March 5, 2024", counted in UTC,
  // while "12 May" stops at the space and is refused.
  const long long seconds = std::strtoll(text.c_str(), &end, 10);
  if (!text.empty() && end && *end == '\0' && seconds > 0) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm))
      return std::string(kMonthNames[tm.tm_mon]) + " " + std::to_string(tm.tm_mday) + ", " +
             std::to_string(tm.tm_year + 1900);
  }
  return {};
}

// Past this depth an album tree is not descended (a hostile answer's nesting).
constexpr std::uint32_t kDeepestAlbumLevel = 64;

// Declared ahead because flattenLevel and flattenInto call each other.
void flattenInto(const PropertyValue::Array& entries, std::uint32_t level, bool sortByName,
                 std::vector<PropertyValue::Dictionary>& out);

std::vector<PropertyValue::Dictionary> flattenLevel(const PropertyValue::Array& entries, std::uint32_t level,
                                                    bool sortByName) {
  std::vector<PropertyValue::Dictionary> rows;
  flattenInto(entries, level, sortByName, rows);
  return rows;
}

// Appends a row for each entry that is a dictionary, followed by the rows of its nested albums;
// other entries are skipped. Rows are new dictionaries, so the answer itself stays unchanged.
void flattenInto(const PropertyValue::Array& entries, std::uint32_t level, bool sortByName,
                 std::vector<PropertyValue::Dictionary>& out) {
  // Pointers into entries, so sorting leaves the answer's own order alone.
  std::vector<const ODOrderedDictionary*> list;
  for (const PropertyValue& e : entries)
    if (const ODOrderedDictionary* d = e.asDictionary()) list.push_back(d);
  auto titleOf = [](const ODOrderedDictionary* d) { return dphotoText(d->objectForKey("album_title")); };
  if (sortByName)
    std::stable_sort(list.begin(), list.end(), [&](auto* a, auto* b) { return titleOf(a) < titleOf(b); });
  for (const ODOrderedDictionary* entry : list) {
    auto row = ODOrderedDictionary::dictionary();
    // A field the entry lacks stays absent from the row, so readers must expect gaps.
    for (const char* key : {"album_title", "album_total", "album_href", "album_contains", "album_folder", "album_id"})
      if (const PropertyValue* v = entry->objectForKey(key)) row->setObject(*v, key);
    // Three spaces a level: level 2 puts six before the title. "album_title" stays without the
    // indent, which keeps it fit for sorting.
    row->setObject(ODDPhotoService::spacesOfLength(3 * level) + titleOf(entry), "popup_label");
    row->setObject(formatText(getLocalizedString("%@ Photos"), {dphotoText(entry->objectForKey("album_total"))}),
                   "photoCount");
    // A missing or unreadable date leaves the placeholder empty but keeps the rest of the
    // sentence.
    row->setObject(formatText(getLocalizedString("Created on %@"),
                              {longDateOfText(dphotoText(entry->objectForKey("album_created")))}),
                   "albumCreationDate");
    if (const PropertyValue* cover = entry->objectForKey("album_cover"))
      if (const ODOrderedDictionary* c = cover->asDictionary())
        if (const PropertyValue* url = c->objectForKey("file_square_url")) row->setObject(*url, "coverImageUrl");
    out.push_back(row);
    const PropertyValue* contents = entry->objectForKey("album_contents");
    // An entry at level 63 is still descended; one at 64 gets its row but not its contents, which
    // bounds the recursion.
    if (contents && contents->asArray() && level < kDeepestAlbumLevel) {
      std::vector<PropertyValue::Dictionary> children = flattenLevel(*contents->asArray(), level + 1, sortByName);
      if (sortByName)
        std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
          return dphotoText(a->objectForKey("album_title")) < dphotoText(b->objectForKey("album_title"));
        });
      out.insert(out.end(), children.begin(), children.end());
    }
  }
}

}  // namespace

// The level given is that of the top entries: 0 leaves them without indent, 1 moves them in by
// three spaces. It also counts towards the depth limit.
std::vector<PropertyValue::Dictionary> ODDPhotoService::flattenGalleryTree(const PropertyValue::Array& entries,
                                                                           std::uint32_t level, bool sortByName) {
  return flattenLevel(entries, level, sortByName);
}

// Call it once the rows are flattened, since it inserts at the front. The row is made by hand with
// the keys that flattenInto sets, apart from "album_contains" and "coverImageUrl", so a list can
// show it like the others.
void ODDPhotoService::addRootNodeTo(std::vector<PropertyValue::Dictionary>& rows) {
  auto row = ODOrderedDictionary::dictionary();
  row->setObject("Photo Library", "album_title");
  row->setObject(0, "album_total");
  row->setObject("null", "album_href");
  row->setObject(true, "album_folder");
  row->setObject("root", "album_id");
  row->setObject("Photo Library", "popup_label");
  row->setObject(formatText(getLocalizedString("%@ Photos"), {"0"}), "photoCount");
  row->setObject(formatText(getLocalizedString("Created on %@"), {""}), "albumCreationDate");
  rows.insert(rows.begin(), row);
}

}  // namespace od
