#include "Shared/PhotoServices/ODDPhotoManager.h"

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

std::string percentUnescaped(const std::string& text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

ODDPhotoManager& ODDPhotoManager::shared() {
  static ODDPhotoManager* manager = new ODDPhotoManager();
  return *manager;
}

ODDPhotoManager::ODDPhotoManager() { restore(); }

void ODDPhotoManager::restore() {
  configuration_ = ODDPhotoConfiguration::current();
  service_.setAPIBaseURL(configuration_.apiBaseURL);
  service_.setAuthorizer(configuration_.isConfigured() ? loadOAuthFromKeychain() : nullptr);
}

std::shared_ptr<ODDPhotoOAuth> ODDPhotoManager::loadOAuthFromKeychain() const {
  std::optional<ODAuthDictionary> stored = ODAccountStore::loadAuth(kODDPhotoKeychainItemName);
  if (!stored) return nullptr;
  auto value = [&](const char* key) {
    auto it = stored->find(key);
    return it == stored->end() ? std::string() : it->second;
  };
  auto record = std::make_shared<ODDPhotoOAuth>();
  record->clientID = configuration_.appKey;
  record->clientSecret = configuration_.appSecret;
  record->userName = value("userName");
  // Items of earlier versions hold the password too; it is read but never used again.
  record->userPasswd.clear();
  if (stored->count("authToken") && !value("authToken").empty()) record->authToken = value("authToken");
  record->userId = value("userId");
  return record;
}

bool ODDPhotoManager::saveAuthToKeychain(const ODDPhotoOAuth& record) const {
  ODAuthDictionary auth{{"userName", record.userName},
                        {"authToken", record.authToken.value_or("")},
                        {"userId", record.userId}};
  return ODAccountStore::saveAuth(auth, kODDPhotoKeychainItemName);
}

bool ODDPhotoManager::isSignedIn() const {
  const auto& record = service_.authorizer();
  return record && record->authToken.has_value();
}

std::optional<std::string> ODDPhotoManager::signedInUsername() const {
  if (!isSignedIn()) return std::nullopt;
  return percentUnescaped(service_.authorizer()->userName);
}

void ODDPhotoManager::postSignInChanged() {
  ODNotificationCenter::defaultCenter().postNotificationName(kODPSSignInStatusChangedNotification, this,
                                                             {{kODPSAccountTypeKey, kODPSAccountTypeDPhoto}});
}

void ODDPhotoManager::signOut() {
  const bool was = isSignedIn();
  ODAccountStore::removeAuth(kODDPhotoKeychainItemName);
  service_.setAuthorizer(nullptr);
  if (was) postSignInChanged();
}

void ODDPhotoManager::signInSucceeded(std::shared_ptr<ODDPhotoOAuth> record) {
  service_.setAuthorizer(std::move(record));
  postSignInChanged();
}

void ODDPhotoManager::handleUploadRequest(std::shared_ptr<ODDPhotoFileUploadRequest> request) {
  if (!request) return;
  ODPSActivityModel::shared().addRequest(request);
  request->executeWith(&service_);
}

// ---------------------------------------------------------------------------------------

ODDPhotoSignInSession::~ODDPhotoSignInSession() {
  *alive_ = false;
  if (ticket_) ticket_->cancelTicket();
}

void ODDPhotoSignInSession::startLogIn(const std::string& userName, const std::string& password) {
  ODDPhotoManager& manager = ODDPhotoManager::shared();
  ODDPhotoService& service = manager.dPhotoService();
  if (view_.setLogInEnabled) view_.setLogInEnabled(false);
  if (ticket_) ticket_->cancelTicket();
  ticket_.reset();
  auto record = std::make_shared<ODDPhotoOAuth>();
  record->clientID = manager.configuration().appKey;
  record->clientSecret = manager.configuration().appSecret;
  record->userName = userName;
  record->userPasswd = password;
  // From here the program counts as signed out.
  service.setAuthorizer(record);
  std::weak_ptr<bool> alive = alive_;
  ticket_ = service.userXAuth([this, alive](ODDPhotoTicket&, const URLQueryResults* result,
                                            const std::optional<ODServiceError>& error) {
    if (alive.expired()) return;
    finished(result, error);
  });
  if (!ticket_) {
    finished(nullptr, ODServiceError{kODDPhotoErrorDomain, -3, getLocalizedString("DPHOTO is not configured in this build")});
    return;
  }
  if (view_.setIndicator) view_.setIndicator(true);
  if (view_.setStatus) view_.setStatus(getLocalizedString("DPHOTO authentication is in progress..."));
}

void ODDPhotoSignInSession::finished(const URLQueryResults* result, const std::optional<ODServiceError>& error) {
  std::shared_ptr<ODDPhotoTicket> keep = std::move(ticket_);
  ODDPhotoManager& manager = ODDPhotoManager::shared();
  std::shared_ptr<ODDPhotoOAuth> record = manager.dPhotoService().authorizer();
  std::optional<ODServiceError> failure = error;
  std::string token, userId;
  if (!failure && result) {
    const PropertyValue* r = result->value("result");
    const ODOrderedDictionary* d = r ? r->asDictionary() : nullptr;
    token = d ? dphotoText(d->objectForKey("auth_token")) : std::string();
    userId = d ? dphotoText(d->objectForKey("user_id")) : std::string();
    if (token.empty() || userId.empty())
      failure = ODServiceError{kODDPhotoErrorDomain, kODDPhotoBadAnswerError, getLocalizedString("DPHOTO sent no token.")};
  }
  // The password has served its purpose: the token and the user ID sign from now on.
  if (record) record->userPasswd.clear();
  if (failure || !record) {
    if (view_.setStatus) view_.setStatus(getLocalizedString("Failed to log in"));
    if (view_.setIndicator) view_.setIndicator(false);
    if (view_.alert) {
      if (failure && isNoConnectionError(*failure))
        view_.alert(getLocalizedString("Cannot sign in to account"),
                    getLocalizedString("Make sure your computer is connected to the Internet, and then try again."));
      else
        view_.alert(failure ? failure->description : getLocalizedString("Failed to log in"), "");
    }
    if (view_.setLogInEnabled) view_.setLogInEnabled(true);
    return;
  }
  record->authToken = token;
  record->userId = userId;
  manager.saveAuthToKeychain(*record);
  if (view_.setStatus) view_.setStatus(getLocalizedString("Authenticated"));
  if (view_.setIndicator) view_.setIndicator(false);
  std::function<void()> close = view_.close;
  manager.signInSucceeded(record);
  if (close) close();
}

void ODDPhotoSignInSession::performCancel() {
  if (ticket_) ticket_->cancelTicket();
  ticket_.reset();
  ODDPhotoManager::shared().dPhotoService().setAuthorizer(nullptr);
}

}  // namespace od
