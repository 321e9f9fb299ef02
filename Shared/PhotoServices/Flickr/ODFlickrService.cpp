#include "Shared/PhotoServices/Flickr/ODFlickrService.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "Backend/Utils/HostServices.h"
#include "Shared/PhotoServices/ODDPhotoService.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"
#include "Shared/PhotoServices/ODServiceAnswerTree.h"

#ifndef OD_FLICKR_BUILD_API_KEY
#define OD_FLICKR_BUILD_API_KEY ""
#endif
#ifndef OD_FLICKR_BUILD_API_SECRET
#define OD_FLICKR_BUILD_API_SECRET ""
#endif

namespace od {

namespace {

std::string withSlash(std::string url) {
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

ODServiceError badAnswer() {
  return ODServiceError{kODFlickrErrorDomain, kODFlickrBadAnswerError, "Flickr sent an answer that cannot be read."};
}

std::string newBoundary() { return ODDPhotoService::newBoundary(); }

}  // namespace

bool ODFlickrConfiguration::isConfigured() const {
  if (apiKey.empty() || apiSecret.empty()) return false;
  for (const std::string* url : {&restURL, &uploadURL, &wwwURL, &photoURL})
    if (url->empty() || !isPermittedServiceURL(*url)) return false;
  return true;
}

ODFlickrConfiguration ODFlickrConfiguration::current() {
  ODFlickrConfiguration c;
  c.apiKey = photoServiceSetting("OD_FLICKR_API_KEY", OD_FLICKR_BUILD_API_KEY);
  c.apiSecret = photoServiceSetting("OD_FLICKR_API_SECRET", OD_FLICKR_BUILD_API_SECRET);
  c.restURL = photoServiceSetting("OD_FLICKR_API_URL", "https://api.flickr.com/services/rest/");
  c.uploadURL = photoServiceSetting("OD_FLICKR_UPLOAD_URL", "https://up.flickr.com/services/upload/");
  c.wwwURL = withSlash(photoServiceSetting("OD_FLICKR_WWW_URL", "https://www.flickr.com/"));
  c.photoURL = withSlash(photoServiceSetting("OD_FLICKR_PHOTO_URL", "https://staticflickr.com/"));
  return c;
}

// ---------------------------------------------------------------------------------------

ODFlickrAnswer parseFlickrAnswer(std::string_view xml) {
  ODFlickrAnswer answer;
  std::string why;
  PropertyValue::Dictionary tree = answerTreeFromXML(xml, kODFlickrMaximumAnswerBytes, &why);
  if (!tree) {
    answer.error = badAnswer();
    if (!why.empty()) answer.error->description = unreadableAnswerText("Flickr", why);
    return answer;
  }
  const std::string& stat = answerText(tree->objectForKey("stat"));
  // A page that is no answer of the service (a web page a proxy or a portal sent, with
  // status 200) is refused as such, never read as an empty list.
  if (stat != "ok" && stat != "fail") {
    answer.error = badAnswer();
    answer.error->description = notServiceAnswerText("Flickr");
    return answer;
  }
  if (stat == "fail") {
    const std::vector<const ODOrderedDictionary*> errors = answerEntries(tree->objectForKey("err"));
    const ODOrderedDictionary* err = errors.empty() ? nullptr : errors.back();
    const std::string code = err ? answerText(err->objectForKey("code")) : std::string();
    answer.error = ODServiceError{kODFlickrErrorDomain, std::strtoll(code.c_str(), nullptr, 10),
                                  err ? answerText(err->objectForKey("msg")) : std::string("Flickr refused the request.")};
    return answer;
  }
  answer.tree = std::move(tree);
  return answer;
}

const PropertyValue* flickrValueAtPath(const ODOrderedDictionary* tree, std::string_view path) {
  return answerValueAtPath(tree, path);
}

std::string flickrText(const PropertyValue* value) { return answerText(value); }

std::vector<const ODOrderedDictionary*> flickrEntries(const PropertyValue* value) { return answerEntries(value); }

std::optional<ODServiceError> flickrTransferError(const ODHTTPAnswer& answer) {
  if (answer.error) {
    if (isNoConnectionError(*answer.error))
      return ODServiceError{kODFlickrErrorDomain, kODFlickrConnectionError, answer.error->description};
    // An answer cut off for its size is one that cannot be read, as a parsed one is.
    if (isAnswerTooLargeError(*answer.error))
      return ODServiceError{kODFlickrErrorDomain, kODFlickrBadAnswerError, unreadableAnswerText("Flickr", answerTooLargeReason(kODFlickrMaximumAnswerBytes))};
    return answer.error;
  }
  if (answer.status < 200 || answer.status > 299)
    return ODServiceError{kODFlickrErrorDomain, answer.status,
                          "Flickr answered with status " + std::to_string(answer.status) + "."};
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------

ODFlickrTicket::ODFlickrTicket(ODFlickrFinished finished, ODFlickrProgress progress)
    : finished_(std::move(finished)), progress_(std::move(progress)) {}

ODFlickrTicket::~ODFlickrTicket() {
  if (fetchRequest_) ODHTTPWorker::cancel(fetchRequest_);
  if (!temporaryFile_.empty()) ::unlink(temporaryFile_.c_str());
}

void ODFlickrTicket::cancelTicket() {
  if (fetchRequest_) ODHTTPWorker::cancel(fetchRequest_);
  fetchRequest_.reset();
  finished_ = nullptr;
  progress_ = nullptr;
  raw_ = nullptr;
}

void ODFlickrTicket::setProperty(const std::string& key, std::optional<std::string> value) {
  if (value)
    properties_[key] = std::move(*value);
  else
    properties_.erase(key);
}

const std::string* ODFlickrTicket::propertyForKey(const std::string& key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

bool ODFlickrTicket::start(ODHTTPRequest request) {
  if (!isPermittedServiceURL(request.url)) return false;
  // The worker holds the ticket weakly: a ticket let go is cancelled by its destructor.
  std::weak_ptr<ODFlickrTicket> weak = weak_from_this();
  fetchRequest_ = ODHTTPWorker::start(
      std::move(request),
      [weak](ODHTTPAnswer answer) {
        if (auto self = weak.lock()) self->finishWithAnswer(answer);
      },
      [weak](std::int64_t sent, std::int64_t total) {
        if (auto self = weak.lock()) self->progressed(sent, total);
      });
  return fetchRequest_ != nullptr;
}

void ODFlickrTicket::finishWithAnswer(const ODHTTPAnswer& answer) {
  if (!fetchRequest_) return;  // cancelled, or already finished
  fetchRequest_.reset();
  ODFlickrFinished finished = std::move(finished_);
  auto raw = std::move(raw_);
  finished_ = nullptr;
  raw_ = nullptr;
  progress_ = nullptr;
  // Held for the call: the delegate may let the ticket go inside it.
  std::shared_ptr<ODFlickrTicket> keep = shared_from_this();
  if (raw) {
    raw(*this, answer);
    return;
  }
  if (!finished) return;
  if (std::optional<ODServiceError> error = flickrTransferError(answer)) {
    // Flickr reports its own refusals in the XML even with an error status.
    ODFlickrAnswer parsed = parseFlickrAnswer(answer.body);
    finished(*this, nullptr, parsed.error && !answer.error ? parsed.error : error);
    return;
  }
  ODFlickrAnswer parsed = parseFlickrAnswer(answer.body);
  if (parsed.error)
    finished(*this, nullptr, parsed.error);
  else
    finished(*this, parsed.tree.get(), std::nullopt);
}

void ODFlickrTicket::progressed(std::int64_t sent, std::int64_t total) {
  if (!fetchRequest_ || !progress_) return;
  std::shared_ptr<ODFlickrTicket> keep = shared_from_this();
  ODFlickrProgress progress = progress_;
  progress(*this, sent < 0 ? 0 : std::uint64_t(sent), total < 0 ? 0 : std::uint64_t(total));
}

// ---------------------------------------------------------------------------------------

ODOAuthParameters flickrPrivacyArguments(std::optional<std::int64_t> privacy) {
  if (!privacy) return {};
  switch (*privacy) {
    case 0: return {{"is_public", "0"}};
    case 1: return {{"is_public", "0"}, {"is_family", "1"}};
    case 2: return {{"is_public", "0"}, {"is_friend", "1"}};
    case 3: return {{"is_public", "0"}, {"is_family", "1"}, {"is_friend", "1"}};
    case 4: return {{"is_public", "1"}};
    default: return {};
  }
}

void ODFlickrService::setAuthorizer(std::shared_ptr<ODFlickrOAuth> record) { authorizer_ = std::move(record); }

ODOAuthCredentials ODFlickrService::credentials() const {
  ODOAuthCredentials c;
  if (!authorizer_) return c;
  c.consumerKey = authorizer_->clientID;
  c.consumerSecret = authorizer_->clientSecret;
  c.token = authorizer_->OAuthToken.value_or("");
  c.tokenSecret = authorizer_->OAuthTokenSecret;
  return c;
}

namespace {

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string joinQuery(const std::string& url, const std::string& query) {
  if (query.empty()) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

ODHTTPRequest ODFlickrService::restRequest(const std::string& httpMethod, const std::string& method,
                                           const ODOAuthParameters& arguments) const {
  ODOAuthParameters params{{"method", method}, {"api_key", authorizer_ ? authorizer_->clientID : std::string()}};
  for (const auto& a : arguments) params.push_back(a);
  const std::string& url = configuration_.restURL;
  const ODOAuthParameters signedParams = oauthSignedParameters(httpMethod, url, params, credentials(), now(), oauthNonce());
  ODHTTPRequest r;
  r.method = httpMethod;
  r.timeoutSeconds = kODFlickrTimeoutSeconds;
  r.maximumAnswerBytes = kODFlickrMaximumAnswerBytes;
  if (httpMethod == "GET") {
    r.url = joinQuery(url, oauthFormEncode(signedParams));
  } else {
    r.url = url;
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    r.body = oauthFormEncode(signedParams);
  }
  return r;
}

ODHTTPRequest flickrTokenRequest(const std::string& url, const ODOAuthCredentials& credentials,
                                 const ODOAuthParameters& protocol) {
  const ODOAuthParameters signedParams = oauthSignedParameters("GET", url, {}, credentials, now(), oauthNonce(), protocol);
  ODHTTPRequest r;
  r.method = "GET";
  r.url = joinQuery(url, oauthFormEncode(signedParams));
  r.timeoutSeconds = kODFlickrTimeoutSeconds;
  r.maximumAnswerBytes = 64 * 1024;
  return r;
}

std::shared_ptr<ODFlickrTicket> ODFlickrService::sendSigned(ODHTTPRequest request, ODFlickrFinished finished,
                                                            ODFlickrProgress progress) {
  auto ticket = std::make_shared<ODFlickrTicket>(std::move(finished), std::move(progress));
  if (!ticket->start(std::move(request))) return nullptr;
  return ticket;
}

std::shared_ptr<ODFlickrTicket> ODFlickrService::callAPIMethodWithGET(const std::string& method,
                                                                      const ODOAuthParameters& arguments,
                                                                      ODFlickrFinished finished) {
  if (!authorizer_ || !authorizer_->OAuthToken || !configuration_.isConfigured()) return nullptr;
  return sendSigned(restRequest("GET", method, arguments), std::move(finished));
}

std::shared_ptr<ODFlickrTicket> ODFlickrService::callAPIMethodWithPOST(const std::string& method,
                                                                       const ODOAuthParameters& arguments,
                                                                       ODFlickrFinished finished) {
  if (!authorizer_ || !authorizer_->OAuthToken || !configuration_.isConfigured()) return nullptr;
  return sendSigned(restRequest("POST", method, arguments), std::move(finished));
}

std::string ODFlickrService::uploadHead(const ODOAuthParameters& fields, const std::string& boundary,
                                        const std::string& fileName, const std::string& mimeType) {
  std::string head;
  for (const auto& [k, v] : fields) {
    head += "--" + boundary + "\r\n";
    head += "Content-Disposition: form-data; name=\"" + escapeFormDataName(k) + "\"\r\n\r\n";
    head += v + "\r\n";
  }
  head += "--" + boundary + "\r\n";
  head += "Content-Disposition: form-data; name=\"photo\"; filename=\"" + escapeFormDataName(fileName) + "\"\r\n";
  std::string type = mimeType.empty() ? std::string("application/octet-stream") : mimeType;
  std::erase_if(type, [](char c) { return c == '\r' || c == '\n'; });
  head += "Content-Type: " + type + "\r\n\r\n";
  return head;
}

std::string ODFlickrService::uploadTail(const std::string& boundary) { return "\r\n--" + boundary + "--\r\n"; }

std::shared_ptr<ODFlickrTicket> ODFlickrService::uploadImageStream(const UploadSource& source,
                                                                   const std::map<std::string, std::string>& params,
                                                                   ODFlickrFinished finished,
                                                                   ODFlickrProgress progress) {
  if (!authorizer_ || !authorizer_->OAuthToken || !configuration_.isConfigured()) return nullptr;
  auto param = [&](const char* key) -> std::optional<std::string> {
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return it->second;
  };
  ODOAuthParameters arguments{{"api_key", authorizer_->clientID}};
  if (auto t = param("title")) arguments.emplace_back("title", *t);
  if (auto d = param("description")) arguments.emplace_back("description", *d);
  std::optional<std::int64_t> privacy;
  if (auto p = param(kODRequestImagePrivacyKey); p && !p->empty()) {
    char* end = nullptr;
    const long long v = std::strtoll(p->c_str(), &end, 10);
    if (end && *end == '\0') privacy = v;
  }
  for (const auto& a : flickrPrivacyArguments(privacy)) arguments.push_back(a);
  // The photo's bytes take no part in the signature of a multipart upload.
  const std::string& url = configuration_.uploadURL;
  const ODOAuthParameters fields = oauthSignedParameters("POST", url, arguments, credentials(), now(), oauthNonce());
  const std::string boundary = newBoundary();
  const std::string head = uploadHead(fields, boundary, param(kODRequestFileNameKey).value_or("photo"),
                                      param(kODRequestImageMIMETypeKey).value_or(""));
  const std::string tail = uploadTail(boundary);

  ODHTTPRequest r;
  r.url = url;
  r.method = "POST";
  r.timeoutSeconds = kODFlickrTimeoutSeconds;
  r.maximumAnswerBytes = kODFlickrMaximumAnswerBytes;
  r.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
  auto ticket = std::make_shared<ODFlickrTicket>(std::move(finished), std::move(progress));
  if (source.path.empty()) {
    r.body = head + source.bytes + tail;
  } else {
    std::optional<std::string> body = writeMultipartBodyFile(head, source.path, tail, "flickrUpload_");
    if (!body) return nullptr;
    ticket->setTemporaryFile(*body);
    r.bodyFilePath = *body;
  }
  if (!ticket->start(std::move(r))) return nullptr;
  return ticket;
}

namespace {

// The parts of a photo's address come from the answer: letters, digits, "-" and "_"
// only (a farm is a number), so that no answer can lead the download to another host
// or path.
bool isAddressPart(const std::string& text, bool digitsOnly = false) {
  for (unsigned char c : text)
    if (!(std::isdigit(c) || (!digitsOnly && (std::isalpha(c) || c == '-' || c == '_')))) return false;
  return true;
}

bool hasSafeAddressParts(const ODOrderedDictionary& photo, std::initializer_list<const char*> keys) {
  if (!isAddressPart(flickrText(photo.objectForKey("farm")), true)) return false;
  for (const char* key : keys)
    if (!isAddressPart(flickrText(photo.objectForKey(key)))) return false;
  return true;
}

}  // namespace

// scheme://[farmN.]host[/path]/server/id_ of the configured image host; the farm
// (when the answer names one) goes before the host, the host's path stays.
std::string ODFlickrService::photoSourcePrefix(const ODOrderedDictionary& photo) const {
  const std::string base = configuration_.photoURL;
  const std::size_t schemeEnd = base.find("://");
  const std::string scheme = schemeEnd == std::string::npos ? "https" : base.substr(0, schemeEnd);
  std::string host = schemeEnd == std::string::npos ? base : base.substr(schemeEnd + 3);
  std::string path = "/";
  if (const std::size_t slash = host.find('/'); slash != std::string::npos) {
    path = host.substr(slash);
    host.resize(slash);
  }
  if (path.back() != '/') path += '/';
  const std::string farm = flickrText(photo.objectForKey("farm"));
  if (!farm.empty()) host = "farm" + farm + "." + host;
  return scheme + "://" + host + path + flickrText(photo.objectForKey("server")) + "/" + flickrText(photo.objectForKey("id")) + "_";
}

std::string ODFlickrService::photoSourceURLFromDictionary(const ODOrderedDictionary& photo,
                                                          const std::string& sizeKey) const {
  // .../server/id_secret[_size].jpg
  if (!hasSafeAddressParts(photo, {"server", "id", "secret"}) || !isAddressPart(sizeKey)) return std::string();
  std::string url = photoSourcePrefix(photo) + flickrText(photo.objectForKey("secret"));
  if (!sizeKey.empty()) url += "_" + sizeKey;
  return url + ".jpg";
}

std::optional<std::string> ODFlickrService::originalPhotoSourceURLFromDictionary(const ODOrderedDictionary& photo) const {
  if (!photo.objectForKey("originalsecret") || !photo.objectForKey("originalformat")) return std::nullopt;
  if (flickrText(photo.objectForKey("id")).empty() || flickrText(photo.objectForKey("server")).empty() ||
      configuration_.photoURL.find("://") == std::string::npos)
    return std::nullopt;
  if (!hasSafeAddressParts(photo, {"server", "id", "originalsecret", "originalformat"})) return std::nullopt;
  return photoSourcePrefix(photo) + flickrText(photo.objectForKey("originalsecret")) + "_o." +
         flickrText(photo.objectForKey("originalformat"));
}

std::string ODFlickrService::editPageURL(const std::vector<std::string>& photoIDs) const {
  std::string url = configuration_.wwwURL + "upload/edit/?ids=";
  for (std::size_t i = 0; i < photoIDs.size(); ++i) {
    if (i) url += ',';
    url += oauthPercentEncode(photoIDs[i]);
  }
  return url;
}

void ODFlickrService::openInBrowser(const std::vector<std::string>& photoIDs) const {
  if (const auto& open = hostServices().openURL) open(editPageURL(photoIDs));
}

}  // namespace od
