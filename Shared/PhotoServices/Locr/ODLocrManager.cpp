#include "Shared/PhotoServices/Locr/ODLocrManager.h"

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Shared/PhotoServices/Locr/ODLocrFileUploadRequest.h"
#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

ODLocrManager& ODLocrManager::shared() {
  static ODLocrManager* manager = new ODLocrManager();
  return *manager;
}

ODLocrManager::ODLocrManager() { restore(); }

void ODLocrManager::restore() {
  service_.setConfiguration(ODLocrConfiguration::current());
  service_.setAuthorizer(loadOAuthFromKeychain(kODLocrKeychainItemName));
}

std::shared_ptr<ODLocrOAuth> ODLocrManager::loadOAuthFromKeychain(const std::string& name) {
  std::optional<ODAuthDictionary> stored = ODAccountStore::loadAuth(name);
  if (!stored) return nullptr;
  auto record = std::make_shared<ODLocrOAuth>();
  if (auto it = stored->find("userName"); it != stored->end()) record->userName = it->second;
  if (auto it = stored->find("userSecret"); it != stored->end()) record->userPasswd = it->second;
  return record;
}

bool ODLocrManager::saveAuthToKeychain(const ODLocrOAuth& record, const std::string& name) {
  return ODAccountStore::saveAuth({{"userName", record.userName}, {"userSecret", record.userPasswd.value_or("")}}, name);
}

void ODLocrManager::removeAuthFromKeychain(const std::string& name) { ODAccountStore::removeAuth(name); }

std::optional<std::string> ODLocrManager::signedInUsername() const {
  const auto& record = service_.authorizer();
  if (!record || !record->userPasswd) return std::nullopt;
  return percentUnescaped(record->userName);
}

void ODLocrManager::postSignInChanged() {
  ODNotificationCenter::defaultCenter().postNotificationName(kODPSSignInStatusChangedNotification, this,
                                                             {{kODPSAccountTypeKey, kODPSAccountTypeLocr}});
}

void ODLocrManager::signOut() {
  const bool was = isSignedIn();
  removeAuthFromKeychain(kODLocrKeychainItemName);
  service_.setAuthorizer(nullptr);
  if (was) postSignInChanged();
}

void ODLocrManager::signInSucceeded(std::shared_ptr<ODLocrOAuth> record, const std::function<void()>& done) {
  service_.setAuthorizer(std::move(record));
  if (done) done();
  postSignInChanged();
}

std::shared_ptr<ODLocrTicket> ODLocrManager::fetchAlbumsList(ODLocrFinished finished) {
  ODLocrArguments arguments;
  if (const auto& record = service_.authorizer(); record && !record->userName.empty())
    arguments.emplace_back("user_name", record->userName);
  return service_.callAPIMethodWithGET("get_albums", arguments, std::move(finished));
}

void ODLocrManager::handleUploadRequest(std::shared_ptr<ODLocrFileUploadRequest> request) {
  if (!request) return;
  ODPSActivityModel::shared().addRequest(request);
  request->executeWith(&service_);
}

// ---------------------------------------------------------------------------------------

ODLocrOAuthController::ODLocrOAuthController(View view, std::function<void()> done)
    : view_(std::move(view)), done_(std::move(done)) {}

ODLocrOAuthController::~ODLocrOAuthController() {
  if (request_) request_->cancelTicket();
}

void ODLocrOAuthController::startLogIn(const std::string& userName, const std::string& password) {
  if (view_.setLogInEnabled) view_.setLogInEnabled(false);
  if (request_) request_->cancelTicket();
  // Each try has a record and a context of its own: the account in use stays as it is
  // until this one is proved.
  oauth_ = std::make_shared<ODLocrOAuth>();
  oauth_->userName = userName;
  oauth_->userPasswd = password;
  context_.setConfiguration(ODLocrManager::shared().locrService().configuration());
  context_.setAuthorizer(oauth_);
  request_ = context_.callAPIMethodWithGET(
      "get_account", {},
      [this](ODLocrTicket&, const ODOrderedDictionary*, const std::optional<ODServiceError>& error) { finished(error); },
      "Auth");
  if (view_.setIndicator) view_.setIndicator(true);
  if (view_.setStatus) view_.setStatus(getLocalizedString("Locr authentication is in progress..."));
}

void ODLocrOAuthController::finished(const std::optional<ODServiceError>& error) {
  std::shared_ptr<ODLocrTicket> keep = std::move(request_);
  if (error) {
    if (view_.setStatus) view_.setStatus(getLocalizedString("Failed to log in"));
    if (view_.setIndicator) view_.setIndicator(false);
    if (view_.alert) {
      if (error->domain == kODLocrErrorDomain && error->code == kODLocrConnectionError)
        view_.alert(getLocalizedString("Cannot sign in to account"),
                    getLocalizedString("Make sure your computer is connected to the Internet, and then try again."));
      else
        view_.alert(error->description, "");
    }
    if (view_.setLogInEnabled) view_.setLogInEnabled(true);
    return;
  }
  // A record the keyring refuses still signs in until the program ends.
  ODLocrManager::saveAuthToKeychain(*oauth_, kODLocrKeychainItemName);
  if (view_.setStatus) view_.setStatus(getLocalizedString("Authenticated"));
  if (view_.setIndicator) view_.setIndicator(false);
  std::function<void()> close = view_.close;
  ODLocrManager::shared().signInSucceeded(oauth_, done_);
  if (close) close();
}

void ODLocrOAuthController::performCancel() {
  view_ = View{};
  done_ = nullptr;
  if (request_) request_->cancelTicket();
  request_.reset();
}

}  // namespace od
