#include "Shared/PhotoServices/Locr/ODLocrService.h"

#include <cstdlib>

#include "Backend/Utils/Base64.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

#ifndef OD_LOCR_BUILD_APP_KEY
#define OD_LOCR_BUILD_APP_KEY ""
#endif
#ifndef OD_LOCR_BUILD_API_URL
#define OD_LOCR_BUILD_API_URL ""
#endif

namespace od {

namespace {

ODServiceError locrBadAnswer() {
  return ODServiceError{kODLocrErrorDomain, kODLocrBadAnswerError, "locr sent an answer that cannot be read."};
}

std::string locrWithSlash(std::string url) {
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

}  // namespace

bool ODLocrConfiguration::isConfigured() const {
  return !appKey.empty() && !apiURL.empty() && isPermittedServiceURL(apiURL);
}

ODLocrConfiguration ODLocrConfiguration::current() {
  ODLocrConfiguration c;
  c.appKey = photoServiceSetting("OD_LOCR_APP_KEY", OD_LOCR_BUILD_APP_KEY);
  c.apiURL = locrWithSlash(photoServiceSetting("OD_LOCR_API_URL", OD_LOCR_BUILD_API_URL));
  return c;
}

ODLocrAnswer parseLocrAnswer(std::string_view xml) {
  ODLocrAnswer answer;
  std::string why;
  PropertyValue::Dictionary tree = answerTreeFromXML(xml, kODLocrMaximumAnswerBytes, &why);
  if (!tree) {
    answer.error = locrBadAnswer();
    if (!why.empty()) answer.error->description = unreadableAnswerText("locr", why);
    return answer;
  }
  const std::string& status = answerText(tree->objectForKey("status"));
  // A page that is no answer of the service (a web page a proxy or a portal sent, with
  // status 200) is refused as such, never read as an empty list.
  if (status != "ok" && status != "fail") {
    answer.error = locrBadAnswer();
    answer.error->description = notServiceAnswerText("locr");
    return answer;
  }
  if (status == "fail") {
    const std::vector<const ODOrderedDictionary*> errors = answerEntries(tree->objectForKey("error"));
    const ODOrderedDictionary* err = errors.empty() ? nullptr : errors.front();
    const std::string code = err ? answerText(err->objectForKey("code")) : std::string();
    std::string message = err ? answerText(err->objectForKey(kODAnswerTextKey)) : std::string();
    if (message.empty()) message = "locr refused the request.";
    answer.error = ODServiceError{kODLocrErrorDomain, std::strtoll(code.c_str(), nullptr, 10), message};
    return answer;
  }
  answer.tree = std::move(tree);
  return answer;
}

std::optional<ODServiceError> locrTransferError(const ODHTTPAnswer& answer) {
  if (answer.error) {
    if (isNoConnectionError(*answer.error))
      return ODServiceError{kODLocrErrorDomain, kODLocrConnectionError, answer.error->description};
    // An answer cut off for its size is one that cannot be read, as a parsed one is.
    if (isAnswerTooLargeError(*answer.error))
      return ODServiceError{kODLocrErrorDomain, kODLocrBadAnswerError, unreadableAnswerText("locr", answerTooLargeReason(kODLocrMaximumAnswerBytes))};
    return answer.error;
  }
  if (answer.status < 200 || answer.status > 299)
    return ODServiceError{kODLocrErrorDomain, answer.status,
                          "locr answered with status " + std::to_string(answer.status) + "."};
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------

ODLocrTicket::ODLocrTicket(ODLocrFinished finished, ODLocrProgress progress)
    : finished_(std::move(finished)), progress_(std::move(progress)) {}

ODLocrTicket::~ODLocrTicket() {
  if (fetchRequest_) ODHTTPWorker::cancel(fetchRequest_);
}

void ODLocrTicket::cancelTicket() {
  if (fetchRequest_) ODHTTPWorker::cancel(fetchRequest_);
  fetchRequest_.reset();
  awaiting_ = false;
  finished_ = nullptr;
  progress_ = nullptr;
}

void ODLocrTicket::setProperty(const std::string& key, std::optional<std::string> value) {
  if (value)
    properties_[key] = std::move(*value);
  else
    properties_.erase(key);
}

const std::string* ODLocrTicket::propertyForKey(const std::string& key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

bool ODLocrTicket::start(ODHTTPRequest request) {
  if (!isPermittedServiceURL(request.url)) return false;
  // The worker holds the ticket weakly: a ticket let go is cancelled by its destructor.
  std::weak_ptr<ODLocrTicket> weak = weak_from_this();
  fetchRequest_ = ODHTTPWorker::start(
      std::move(request),
      [weak](ODHTTPAnswer answer) {
        if (auto self = weak.lock()) self->finishWithAnswer(answer);
      },
      [weak](std::int64_t sent, std::int64_t total) {
        if (auto self = weak.lock()) self->progressed(sent, total);
      });
  awaiting_ = fetchRequest_ != nullptr;
  return awaiting_;
}

void ODLocrTicket::failLater(const ODServiceError& error) {
  awaiting_ = true;
  ODHTTPAnswer failed;
  failed.error = error;
  std::weak_ptr<ODLocrTicket> weak = weak_from_this();
  if (const auto& post = hostServices().postToMain)
    post([weak, failed] {
      if (auto self = weak.lock()) self->finishWithAnswer(failed);
    });
}

void ODLocrTicket::finishWithAnswer(const ODHTTPAnswer& answer) {
  if (!awaiting_) return;  // cancelled, or already finished
  awaiting_ = false;
  fetchRequest_.reset();
  ODLocrFinished finished = std::move(finished_);
  finished_ = nullptr;
  progress_ = nullptr;
  if (!finished) return;
  // Held for the call: the delegate may let the ticket go inside it.
  std::shared_ptr<ODLocrTicket> keep = shared_from_this();
  if (std::optional<ODServiceError> error = locrTransferError(answer)) {
    // locr explains a refusal in the XML even with an error status; any other body (a
    // server's error page) leaves the status as the reason.
    ODLocrAnswer parsed = answer.error ? ODLocrAnswer{} : parseLocrAnswer(answer.body);
    finished(*this, nullptr, parsed.error && parsed.error->code != kODLocrBadAnswerError ? parsed.error : error);
    return;
  }
  ODLocrAnswer parsed = parseLocrAnswer(answer.body);
  if (parsed.error)
    finished(*this, nullptr, parsed.error);
  else
    finished(*this, parsed.tree.get(), std::nullopt);
}

void ODLocrTicket::progressed(std::int64_t sent, std::int64_t total) {
  if (!awaiting_ || !progress_) return;
  std::shared_ptr<ODLocrTicket> keep = shared_from_this();
  ODLocrProgress progress = progress_;
  progress(*this, sent < 0 ? 0 : std::uint64_t(sent), total < 0 ? 0 : std::uint64_t(total));
}

// ---------------------------------------------------------------------------------------

std::optional<std::string> locrPrivacyArgument(std::optional<std::int64_t> privacy) {
  if (!privacy) return std::nullopt;
  switch (*privacy) {
    case 0: return "0";
    case 1: return "500";
    case 2: return "800";
    case 3: return "1000";
    default: return std::nullopt;
  }
}

ODHTTPRequest ODLocrService::apiRequest(const std::string& httpMethod, const std::string& method,
                                        const ODLocrArguments& arguments) const {
  ODLocrArguments query = arguments;
  query.emplace_back("app_key", configuration_.appKey);
  ODHTTPRequest r;
  r.method = httpMethod;
  r.timeoutSeconds = kODLocrTimeoutSeconds;
  r.maximumAnswerBytes = kODLocrMaximumAnswerBytes;
  r.url = configuration_.apiURL + oauthPercentEncode(method);
  if (httpMethod == "GET") {
    r.url += "?" + oauthFormEncode(query);
  } else {
    r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    r.body = oauthFormEncode(query);
  }
  if (authorizer_ && authorizer_->userPasswd) {
    const std::string pair = authorizer_->userName + ":" + *authorizer_->userPasswd;
    r.headers.emplace_back("Authorization", "Basic " + base64EncodedString(pair.data(), pair.size()));
  }
  return r;
}

std::shared_ptr<ODLocrTicket> ODLocrService::send(ODHTTPRequest request, ODLocrFinished finished,
                                                  ODLocrProgress progress, const std::string& tag) {
  auto ticket = std::make_shared<ODLocrTicket>(std::move(finished), std::move(progress));
  ticket->setTag(tag);
  std::optional<ODServiceError> refusal;
  // The password goes only with a signed-in record and only to a permitted address.
  if (!configuration_.isConfigured())
    refusal = ODServiceError{kODLocrErrorDomain, kODLocrNotSignedInError, getLocalizedString(kODLocrNotConfigured)};
  else if (!authorizer_ || !authorizer_->userPasswd)
    refusal = ODServiceError{kODLocrErrorDomain, kODLocrNotSignedInError, getLocalizedString("Not signed in")};
  else if (!ticket->start(std::move(request)))
    refusal = ODServiceError{kODLocrErrorDomain, kODLocrNotSignedInError, getLocalizedString(kODLocrNotConfigured)};
  if (refusal) ticket->failLater(*refusal);
  return ticket;
}

std::shared_ptr<ODLocrTicket> ODLocrService::callAPIMethodWithGET(const std::string& method,
                                                                  const ODLocrArguments& arguments,
                                                                  ODLocrFinished finished, const std::string& tag) {
  return send(apiRequest("GET", method, arguments), std::move(finished), nullptr, tag);
}

std::shared_ptr<ODLocrTicket> ODLocrService::callAPIMethodWithPOST(const std::string& method,
                                                                   const ODLocrArguments& arguments,
                                                                   ODLocrFinished finished) {
  return send(apiRequest("POST", method, arguments), std::move(finished), nullptr, {});
}

std::shared_ptr<ODLocrTicket> ODLocrService::uploadImageStream(const UploadSource& source,
                                                               const std::map<std::string, std::string>& entry,
                                                               ODLocrFinished finished, ODLocrProgress progress) {
  ODLocrArguments arguments;
  for (const char* key : {"caption", "description", "add_to_album_id"})
    if (auto it = entry.find(key); it != entry.end()) arguments.emplace_back(key, it->second);
  std::optional<std::int64_t> privacy;
  if (auto it = entry.find(kODRequestImagePrivacyKey); it != entry.end() && !it->second.empty()) {
    char* end = nullptr;
    const long long v = std::strtoll(it->second.c_str(), &end, 10);
    if (end && *end == '\0') privacy = v;
  }
  if (std::optional<std::string> p = locrPrivacyArgument(privacy)) arguments.emplace_back("privacy", *p);
  if (auto it = entry.find(kODRequestFileNameKey); it != entry.end()) arguments.emplace_back("file_name", it->second);
  // The arguments go in the query; the body is the JPEG itself.
  ODHTTPRequest r = apiRequest("GET", "upload_photo", arguments);
  r.method = "POST";
  r.headers.emplace_back("Content-Type", "image/jpeg");
  if (source.path.empty())
    r.body = source.bytes;
  else
    r.bodyFilePath = source.path;
  return send(std::move(r), std::move(finished), std::move(progress), {});
}

std::optional<std::string> ODLocrService::photoSourceURLFromDictionary(const ODOrderedDictionary& photo,
                                                                       ODLocrPhotoSize size) const {
  const char* key = size == ODLocrPhotoSize::original ? "original_url"
                    : size == ODLocrPhotoSize::large  ? "large_url"
                                                      : "medium_url";
  std::string url = answerText(photo.objectForKey(key));
  if (url.empty()) return std::nullopt;
  return url;
}

}  // namespace od
