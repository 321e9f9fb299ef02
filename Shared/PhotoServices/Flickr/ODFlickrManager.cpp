/*
 * Runs the Flickr sign-in and holds the signed-in account for the rest of the program. A
 * controller fetches a request token, sends the user to the browser, and trades the verifier in
 * the callback URL for an access token; both exchanges end in raw answer handlers, and an error in
 * either goes through one failure path. The manager registers the one controller a callback can
 * reach, passes URLs to it, and keeps the resulting record both in the keyring and as its
 * service's authorizer. Observers hear of a changed sign-in only after the authorizer is set. Two
 * size helpers at the end decide which preview to fetch and when a fetched one will do.
 */
#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"

#include <algorithm>
#include <cmath>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Shared/PhotoServices/Flickr/ODFlickrFileUploadRequest.h"
#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

namespace {

// The first match wins when a key is repeated. A missing key and an empty value both give an empty
// string, so callers test only for empty.
std::string valueOf(const ODOAuthParameters& params, const char* key) {
  for (const auto& [k, v] : params)
    if (k == key) return v;
  return {};
}

/// The token and verifier of a callback URL "odflickroauth://callback?...", or none for
/// any other URL (another scheme, host or path).
std::optional<std::pair<std::string, std::string>> callbackTokenAndVerifier(const std::string& url) {
  const std::string prefix = kODFlickrCallbackURL;
  if (url.size() < prefix.size()) return std::nullopt;
  std::string head = url.substr(0, prefix.size());
  // Only the head is lowered for the comparison; the query keeps its case because tokens are
  // case-sensitive.
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (head != prefix) return std::nullopt;
  std::string_view rest = std::string_view(url).substr(prefix.size());
  // One slash may stand before the query, and then "?" must follow. So
  // "callback/?oauth_token=a&oauth_verifier=b#x" gives ("a", "b"), while "callback2?..." is
  // refused.
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty() || rest.front() != '?') return std::nullopt;
  rest.remove_prefix(1);
  rest = rest.substr(0, rest.find('#'));
  const ODOAuthParameters query = oauthFormDecode(rest);
  const std::string token = valueOf(query, "oauth_token");
  const std::string verifier = valueOf(query, "oauth_verifier");
  if (token.empty() || verifier.empty()) return std::nullopt;
  return std::make_pair(token, verifier);
}

// The integer part of a size in points; sizes beyond any screen are held to a bound.
long long wholePoints(double v) { return std::isfinite(v) ? static_cast<long long>(std::trunc(std::clamp(v, -1e9, 1e9))) : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------

ODFlickrOAuthController::ODFlickrOAuthController(View view) : view_(std::move(view)) {}

ODFlickrOAuthController::~ODFlickrOAuthController() {
  // The manager was given a plain pointer to this object, and the ticket's handler captures it
  // too, so both ties are cut here.
  ODFlickrManager::shared().sessionEnded(this);
  if (request_) request_->cancelTicket();
}

void ODFlickrOAuthController::start() {
  ODFlickrManager& manager = ODFlickrManager::shared();
  const ODFlickrConfiguration& configuration = manager.configuration();
  // Made before the configuration check, so that the finished callback gets a record even when the
  // sign-in fails at once.
  oauth_ = std::make_shared<ODFlickrOAuth>();
  oauth_->clientID = configuration.apiKey;
  oauth_->clientSecret = configuration.apiSecret;
  if (view_.setIndicator) view_.setIndicator(true);
  if (view_.setStatus) view_.setStatus("Starting Flickr authentication...");
  if (!configuration.isConfigured()) {
    fail(ODServiceError{kODFlickrErrorDomain, -1, getLocalizedString(kODFlickrNotConfigured)});
    return;
  }
  // From now on this is the one sign-in a callback can reach.
  manager.setWaitingSession(this);
  // There is no token yet, so this request is signed with the application's key and secret alone.
  ODOAuthCredentials credentials{oauth_->clientID, oauth_->clientSecret, {}, {}};
  request_ = std::make_shared<ODFlickrTicket>(nullptr, nullptr);
  request_->setRawAnswerHandler([this](ODFlickrTicket&, const ODHTTPAnswer& answer) { requestTokenArrived(answer); });
  if (!request_->start(flickrTokenRequest(configuration.requestTokenURL(), credentials,
                                          {{"oauth_callback", kODFlickrCallbackURL}})))
    fail(ODServiceError{kODFlickrErrorDomain, -1, getLocalizedString(kODFlickrNotConfigured)});
}

void ODFlickrOAuthController::requestTokenArrived(const ODHTTPAnswer& answer) {
  // Takes the ticket out of the member but keeps it alive until return, since its handler is the
  // code now running. With the member empty, the next step can store its own ticket, and the
  // destructor has nothing to cancel if the finished callback drops this object.
  std::shared_ptr<ODFlickrTicket> keep = std::move(request_);
  if (std::optional<ODServiceError> error = flickrTransferError(answer)) {
    fail(*error);
    return;
  }
  const ODOAuthParameters form = oauthFormDecode(answer.body);
  requestToken_ = valueOf(form, "oauth_token");
  requestTokenSecret_ = valueOf(form, "oauth_token_secret");
  // Only an explicit "false" is refused; an answer without the confirmation field passes.
  if (requestToken_.empty() || valueOf(form, "oauth_callback_confirmed") == "false") {
    fail(ODServiceError{kODFlickrErrorDomain, kODFlickrBadAnswerError, "Flickr sent no request token."});
    return;
  }
  // Set before the browser opens, because a callback is refused while this is false.
  waiting_ = true;
  const std::string url = ODFlickrManager::shared().configuration().authorizeURL() + "?" +
                          oauthFormEncode({{"oauth_token", requestToken_}, {"perms", kODFlickrPermission}});
  if (const auto& open = hostServices().openURL) open(url);
  if (view_.setStatus) view_.setStatus("Waiting fo user authentication...");
}

bool ODFlickrOAuthController::handleIncomingURL(const std::string& url) {
  // A refused URL leaves the state as it was, so a stray one does not end the sign-in and the
  // right one can still arrive.
  if (!waiting_) return false;
  const auto pair = callbackTokenAndVerifier(url);
  // Only the answer to this sign-in's own request token counts: anything else could be
  // another page steering the program into someone else's account.
  if (!pair || pair->first != requestToken_) return false;
  // Cleared before the exchange starts, so a second delivery of the same URL is refused. From here
  // the result is true even if the request cannot start: the URL was this session's, and the
  // failure is reported through the view.
  waiting_ = false;
  const ODFlickrConfiguration& configuration = ODFlickrManager::shared().configuration();
  // This exchange is signed with the request token and its secret as well, which is why both were
  // kept from the first answer.
  ODOAuthCredentials credentials{oauth_->clientID, oauth_->clientSecret, requestToken_, requestTokenSecret_};
  request_ = std::make_shared<ODFlickrTicket>(nullptr, nullptr);
  request_->setRawAnswerHandler([this](ODFlickrTicket&, const ODHTTPAnswer& answer) { accessTokenArrived(answer); });
  if (!request_->start(flickrTokenRequest(configuration.accessTokenURL(), credentials,
                                          {{"oauth_verifier", pair->second}})))
    fail(ODServiceError{kODFlickrErrorDomain, -1, getLocalizedString(kODFlickrNotConfigured)});
  return true;
}

void ODFlickrOAuthController::accessTokenArrived(const ODHTTPAnswer& answer) {
  std::shared_ptr<ODFlickrTicket> keep = std::move(request_);
  if (std::optional<ODServiceError> error = flickrTransferError(answer)) {
    fail(*error);
    return;
  }
  const ODOAuthParameters form = oauthFormDecode(answer.body);
  const std::string token = valueOf(form, "oauth_token"), secret = valueOf(form, "oauth_token_secret");
  // Checked before the record is touched, so a failed exchange hands back a record without a
  // token.
  if (token.empty() || secret.empty()) {
    fail(ODServiceError{kODFlickrErrorDomain, kODFlickrBadAnswerError, "Flickr sent no access token."});
    return;
  }
  oauth_->OAuthToken = token;
  oauth_->OAuthTokenSecret = secret;
  // Kept escaped, as Flickr's own records hold it; shown with the escapes replaced.
  oauth_->userName = oauthPercentEncode(valueOf(form, "username"));
  oauth_->fullUserName = valueOf(form, "fullname");
  oauth_->userNSID = valueOf(form, "user_nsid");
  stopWaiting();
  // A failed save does not undo the sign-in: the record still becomes the authorizer for this run,
  // and the user gets a notice.
  const bool saved = ODFlickrManager::saveAuthToKeychain(*oauth_, kODFlickrKeychainItemName);
  if (view_.setStatus) view_.setStatus("Authenticated");
  if (view_.setIndicator) view_.setIndicator(false);
  // Moved out and cleared so that it can run only once. It is called last, from a local, because
  // the callback may destroy this object; nothing after it may use a member.
  auto finished = std::move(view_.finished);
  view_.finished = nullptr;
  ODFlickrManager::shared().signInSucceeded(oauth_);
  if (!saved && view_.notice) view_.notice(getLocalizedString(kODFlickrSaveFailedMessage));
  if (finished) finished(oauth_, std::nullopt);
}

// The shared end of every failed step. As on success, the callback is taken out of the view first
// and called last.
void ODFlickrOAuthController::fail(const ODServiceError& error) {
  stopWaiting();
  if (view_.setStatus) view_.setStatus("Failed");
  if (view_.setIndicator) view_.setIndicator(false);
  auto finished = std::move(view_.finished);
  view_.finished = nullptr;
  if (finished) finished(oauth_, error);
}

void ODFlickrOAuthController::stopWaiting() {
  waiting_ = false;
  ODFlickrManager::shared().sessionEnded(this);
}

void ODFlickrOAuthController::performCancel() {
  // Dropped before the ticket is cancelled, so nothing that runs during the cancel can report a
  // result: a cancelled sign-in ends without calling finished.
  view_.finished = nullptr;
  if (request_) request_->cancelTicket();
  request_.reset();
  stopWaiting();
}

// ---------------------------------------------------------------------------------------

ODFlickrManager& ODFlickrManager::shared() {
  // Never deleted, so controllers destroyed late in the program's exit can still reach it. The
  // constructor calls restore, so nothing called from there may use shared(): it would re-enter
  // this initialization.
  static ODFlickrManager* manager = new ODFlickrManager();
  return *manager;
}

ODFlickrManager::ODFlickrManager() { restore(); }

void ODFlickrManager::restore() {
  ODFlickrConfiguration configuration = ODFlickrConfiguration::current();
  const bool configured = configuration.isConfigured();
  // Copied out, like the configured flag, before the configuration is moved into the service.
  const std::string key = configuration.apiKey, secret = configuration.apiSecret;
  service_.setConfiguration(std::move(configuration));
  // Without a configured key the stored record is not read, and it stays in the keyring.
  service_.setAuthorizer(configured ? loadOAuthFromKeychain(kODFlickrKeychainItemName, key, secret) : nullptr);
}

// The application's key and secret come from the caller and are not part of the stored record. A
// record stored without a token comes back with the token unset, which counts as not signed in.
std::shared_ptr<ODFlickrOAuth> ODFlickrManager::loadOAuthFromKeychain(const std::string& name,
                                                                      const std::string& clientID,
                                                                      const std::string& clientSecret) {
  std::optional<ODAuthDictionary> stored = ODAccountStore::loadAuth(name);
  if (!stored) return nullptr;
  auto value = [&](const char* k) {
    auto it = stored->find(k);
    return it == stored->end() ? std::string() : it->second;
  };
  auto record = std::make_shared<ODFlickrOAuth>();
  record->clientID = clientID;
  record->clientSecret = clientSecret;
  // The key's spelling is that of the records already in users' keyrings.
  if (!value("accessTocken").empty()) record->OAuthToken = value("accessTocken");
  record->OAuthTokenSecret = value("secret");
  record->userName = value("userName");
  record->fullUserName = value("fullUserName");
  record->userNSID = value("userNSID");
  return record;
}

bool ODFlickrManager::saveAuthToKeychain(const ODFlickrOAuth& record, const std::string& name) {
  // A record without a secret is refused before anything is written, so what was stored stays.
  if (record.OAuthTokenSecret.empty()) return false;
  // An unset token is stored as an empty string, which loading turns back into an unset one.
  ODAuthDictionary auth{{"accessTocken", record.OAuthToken.value_or("")},
                        {"secret", record.OAuthTokenSecret},
                        {"userName", record.userName},
                        {"fullUserName", record.fullUserName},
                        {"userNSID", record.userNSID}};
  return ODAccountStore::saveAuth(auth, name);
}

void ODFlickrManager::removeAuthFromKeychain(const std::string& name) { ODAccountStore::removeAuth(name); }

std::optional<std::string> ODFlickrManager::signedInUsername() const {
  const auto& record = service_.authorizer();
  if (!record || !record->OAuthToken) return std::nullopt;
  // The record holds the name escaped: "a%20b" is returned as "a b".
  return percentUnescaped(record->userName);
}

void ODFlickrManager::postSignInChanged() {
  ODNotificationCenter::defaultCenter().postNotificationName(kODPSSignInStatusChangedNotification, this,
                                                             {{kODPSAccountTypeKey, kODPSAccountTypeFlickr}});
}

void ODFlickrManager::signOut() {
  // Read before the record is dropped, so signing out when nobody is signed in posts nothing.
  const bool was = isSignedIn();
  removeAuthFromKeychain(kODFlickrKeychainItemName);
  service_.setAuthorizer(nullptr);
  if (was) postSignInChanged();
}

void ODFlickrManager::signInSucceeded(std::shared_ptr<ODFlickrOAuth> record) {
  // Set before the notification, so observers that ask for the account see the new one.
  service_.setAuthorizer(std::move(record));
  postSignInChanged();
}

std::shared_ptr<ODFlickrTicket> ODFlickrManager::fetchSetsList(ODFlickrFinished finished) {
  return service_.callAPIMethodWithGET("flickr.photosets.getList", {}, std::move(finished));
}

void ODFlickrManager::handleUploadRequest(std::shared_ptr<ODFlickrFileUploadRequest> request) {
  if (!request) return;
  // Listed in the activity model before it runs, so it is already there when its first progress or
  // error comes.
  ODPSActivityModel::shared().addRequest(request);
  request->executeWith(&service_);
}

bool ODFlickrManager::handleIncomingURL(const std::string& url) { return waiting_ && waiting_->handleIncomingURL(url); }

// Picks by the shorter side with its fraction dropped: 300 x 200 gives 200 and the small size, and
// 75.9 still counts as 75. A shorter side that is not finite counts as 0 and gets the small
// square.
std::string ODFlickrManager::thumbnailSizeKeyForSize(double width, double height) {
  const long long m = wholePoints(std::min(width, height));
  if (m <= 75) return kODFlickrSmallSquareSize;
  if (m <= 100) return kODFlickrThumbnailSize;
  if (m <= 150) return "q";
  if (m <= 240) return kODFlickrSmallSize;
  if (m <= 320) return "n";
  if (m <= 500) return kODFlickrMediumSize;
  if (m <= 640) return "z";
  if (m <= 800) return "c";
  if (m <= 1024) return kODFlickrLargeSize;
  return kODFlickrMediumSize;
}

bool ODFlickrManager::previewServesSize(double width, double height, double imageWidth, double imageHeight,
                                        const std::string& currentKey) {
  const long long longer = wholePoints(std::max(imageWidth, imageHeight));
  // Compares along the image's longer side; a square image uses the width. For a request of 200 x
  // 300, a 240 x 180 image is measured against 200 and serves, while a 180 x 240 image is measured
  // against 300 and falls short.
  const long long requested = wholePoints(imageHeight > imageWidth ? height : width);
  if (longer >= requested) return true;
  // A preview that is too small still serves if the request maps to the key it was fetched with,
  // since fetching again would ask for the same size.
  return thumbnailSizeKeyForSize(width, height) == currentKey;
}

}  // namespace od
