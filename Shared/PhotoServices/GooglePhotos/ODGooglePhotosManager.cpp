#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Shared/PhotoServices/GooglePhotos/ODGoolglePhotosFileUploadRequest.h"
#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

// ---- Loopback redirect -------------------------------------------------------------

ODLoopbackRedirectReceiver::~ODLoopbackRedirectReceiver() { stop(); }

bool ODLoopbackRedirectReceiver::start(Handler handler) {
  stop();
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    stop();
    return false;
  }
  port_ = ntohs(address.sin_port);
  handler_ = std::make_shared<Handler>(std::move(handler));
  thread_ = std::thread([this] { run(); });
  return true;
}

void ODLoopbackRedirectReceiver::stop() {
  if (thread_.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    thread_.join();
  }
  for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  handler_.reset();
}

std::string ODLoopbackRedirectReceiver::redirectURI() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void ODLoopbackRedirectReceiver::run() {
  std::weak_ptr<Handler> handler = handler_;
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The request line only, read within 5 seconds and 8 KB: a browser's request
    // line comes first and at once.
    std::string request;
    char buffer[2048];
    bool stopping = false;
    while (request.find("\r\n") == std::string::npos && request.size() < 8192) {
      // A slow peer never holds up a stop: the wake pipe is watched as well.
      pollfd c[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(c, 2, 5000) <= 0) break;
      if (c[1].revents) {
        stopping = true;
        break;
      }
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, std::size_t(n));
    }
    if (stopping) {
      ::close(client);
      return;
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    std::string target;
    if (line.rfind("GET ", 0) == 0) target = line.substr(4, line.find(' ', 4) == std::string::npos ? std::string::npos : line.find(' ', 4) - 4);
    const bool ours = target == "/" || target.rfind("/?", 0) == 0;
    const std::string page = ours ? "<html><body><p>" + getLocalizedString("You are signed in to Google+. You may close this window.") +
                                        "</p></body></html>"
                                  : "Not found";
    const std::string answer = std::string(ours ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                               "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\n\r\n" + page;
    [[maybe_unused]] const ssize_t sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(client);
    if (!ours) continue;
    const std::size_t q = target.find('?');
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    // Nobody waits on the address any longer: later connections are refused.
    ::close(listener_);
    listener_ = -1;
    hostServices().postToMain([handler, query] {
      if (std::shared_ptr<Handler> h = handler.lock(); h && *h) {
        Handler once = std::move(*h);
        *h = nullptr;
        once(query);
      }
    });
    return;
  }
}

// ---- Sign-in -----------------------------------------------------------------------

ODGoogleSignInSession::~ODGoogleSignInSession() {
  *alive_ = false;
  if (ticket_) ticket_->cancelTicket();
}

void ODGoogleSignInSession::start() {
  ODGooglePhotosManager& manager = ODGooglePhotosManager::sharedGooglePhotosManager();
  if (running_) return;
  if (!manager.isConfigured()) {
    end(nullptr, ODServiceError{kODGooglePhotosErrorDomain, -3, getLocalizedString(kODGoogleNotConfiguredTooltip)});
    return;
  }
  verifier_ = newPKCEVerifier();
  state_ = newPKCEVerifier();
  receiver_ = std::make_unique<ODLoopbackRedirectReceiver>();
  std::weak_ptr<bool> alive = alive_;
  if (!receiver_->start([this, alive](const std::string& query) {
        if (!alive.expired()) redirected(query);
      })) {
    end(nullptr, ODServiceError{kODGooglePhotosErrorDomain, -4, getLocalizedString("The sign-in cannot wait for the browser.")});
    return;
  }
  running_ = true;
  authorizationURL_ = manager.googlePhotosService().authorizationURL(receiver_->redirectURI(), pkceChallengeOf(verifier_), state_);
  if (view_.setStatus) view_.setStatus(getLocalizedString("Sign in to Google+ in your web browser…"));
  hostServices().openURL(authorizationURL_);
}

void ODGoogleSignInSession::cancel(std::int64_t code) {
  if (!running_) return;
  if (ticket_) ticket_->cancelTicket();
  ticket_.reset();
  end(nullptr, ODServiceError{kODGoogleSignInErrorDomain, code, getLocalizedString("Request was canceled.")});
}

void ODGoogleSignInSession::redirected(const std::string& query) {
  if (!running_) return;
  // Only the answer to this sign-in is taken: another page's redirect has another state.
  if (queryParameter(query, "state").value_or("") != state_) {
    end(nullptr, ODServiceError{kODGooglePhotosErrorDomain, -5, getLocalizedString("The browser's answer does not belong to this sign-in.")});
    return;
  }
  if (std::optional<std::string> error = queryParameter(query, "error")) {
    // The user declined at the service: as a cancel.
    const bool declined = *error == "access_denied";
    end(nullptr, ODServiceError{declined ? kODGoogleSignInErrorDomain : kODGooglePhotosErrorDomain,
                                declined ? kODGoogleSignInCancelled : -6, error->substr(0, 200)});
    return;
  }
  const std::string code = queryParameter(query, "code").value_or("");
  if (code.empty()) {
    end(nullptr, ODServiceError{kODGooglePhotosErrorDomain, -6, getLocalizedString("Google+ sent no authorization code.")});
    return;
  }
  if (view_.setStatus) view_.setStatus(getLocalizedString("Signing in…"));
  std::weak_ptr<bool> alive = alive_;
  ticket_ = ODGooglePhotosManager::sharedGooglePhotosManager().googlePhotosService().exchangeCode(
      code, verifier_, receiver_->redirectURI(),
      [this, alive](ODGoogleTicket&, const std::string& body, const std::optional<ODServiceError>& error) {
        if (alive.expired()) return;
        ticket_.reset();
        if (error) {
          end(nullptr, error);
          return;
        }
        std::string why;
        std::optional<ODGoogleTokenAnswer> answer = parseGoogleTokenAnswer(body, &why);
        if (answer && (answer->refreshToken.empty() || answer->email.empty()))
          why = getLocalizedString("Google+ did not give a lasting authorization."), answer.reset();
        if (!answer) {
          end(nullptr, ODServiceError{kODGooglePhotosErrorDomain, -2, why});
          return;
        }
        auto auth = std::make_shared<ODGoogleAuthorization>();
        auth->email = answer->email;
        auth->refreshToken = answer->refreshToken;
        auth->accessToken = answer->accessToken;
        auth->expiresAt = answer->expiresIn > 0 ? std::int64_t(std::time(nullptr)) + answer->expiresIn : 0;
        end(auth, std::nullopt);
      });
  if (!ticket_) end(nullptr, ODServiceError{kODGooglePhotosErrorDomain, -3, getLocalizedString(kODGoogleNotConfiguredTooltip)});
}

void ODGoogleSignInSession::end(std::shared_ptr<ODGoogleAuthorization> auth, const std::optional<ODServiceError>& error) {
  running_ = false;
  if (receiver_) receiver_->stop();
  View view = view_;
  ODGooglePhotosManager::sharedGooglePhotosManager().signInFinished(std::move(auth), error, view, view.close);
}

// ---- Manager -----------------------------------------------------------------------

ODGooglePhotosManager& ODGooglePhotosManager::sharedGooglePhotosManager() {
  static ODGooglePhotosManager* manager = new ODGooglePhotosManager();
  return *manager;
}

ODGooglePhotosManager::ODGooglePhotosManager() { restore(); }

void ODGooglePhotosManager::restore() {
  service_.setConfiguration(ODGoogleConfiguration::current());
  service_.setAuthorizer(nullptr);
  if (!isConfigured()) return;
  std::optional<ODAuthDictionary> stored = ODAccountStore::loadAuth(kODGooglePhotosKeychainItemName);
  if (!stored) return;
  auto auth = std::make_shared<ODGoogleAuthorization>();
  if (auto it = stored->find("email"); it != stored->end()) auth->email = it->second;
  if (auto it = stored->find("refreshToken"); it != stored->end()) auth->refreshToken = it->second;
  if (auth->canAuthorize()) service_.setAuthorizer(std::move(auth));
}

std::optional<std::string> ODGooglePhotosManager::signedInUsername() const {
  const auto& auth = service_.authorizer();
  if (!auth || !auth->canAuthorize()) return std::nullopt;
  return auth->email;
}

void ODGooglePhotosManager::postSignInChanged() {
  ODNotificationCenter::defaultCenter().postNotificationName(kODPSSignInStatusChangedNotification, this,
                                                             {{kODPSAccountTypeKey, kODPSAccountTypeGooglePhotos}});
}

void ODGooglePhotosManager::signOut() {
  const bool was = isSignedIn();
  ODAccountStore::removeAuth(kODGooglePhotosKeychainItemName);
  service_.setAuthorizer(nullptr);
  if (was) postSignInChanged();
}

void ODGooglePhotosManager::signInFinished(std::shared_ptr<ODGoogleAuthorization> auth,
                                           const std::optional<ODServiceError>& error,
                                           const ODGoogleSignInSession::View& view, const std::function<void()>& done) {
  if (error || !auth) {
    const bool silent = error && error->domain == kODGoogleSignInErrorDomain &&
                        (error->code == kODGoogleSignInCancelled || error->code == kODGoogleSignInWindowClosed);
    if (!silent && view.alert) {
      if (error && isNoConnectionError(*error))
        view.alert(getLocalizedString("Cannot sign in to account"),
                   getLocalizedString("Make sure your computer is connected to the Internet, and then try again."));
      else
        view.alert(error ? error->description : getLocalizedString("Cannot sign in to account"), "");
    }
    if (done) done();
    return;
  }
  // Only what lasts is kept: the refresh token and the account's address.
  ODAccountStore::saveAuth({{"email", auth->email}, {"refreshToken", auth->refreshToken}}, kODGooglePhotosKeychainItemName);
  service_.setAuthorizer(std::move(auth));
  postSignInChanged();
  if (done) done();
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosManager::fetchAlbumsList(ODGooglePhotosService::AlbumsFinished finished) {
  return service_.fetchAlbums(std::move(finished));
}

void ODGooglePhotosManager::handleUploadRequest(std::shared_ptr<ODGoolglePhotosFileUploadRequest> request) {
  if (!request) return;
  ODPSActivityModel::shared().addRequest(request);
  request->executeWith(&service_);
}

std::optional<ODGoogleThumbnail> ODGooglePhotosManager::thumbnailForSize(std::int64_t width, std::int64_t height,
                                                                        const std::vector<ODGoogleThumbnail>& thumbnails) {
  if (thumbnails.empty()) return std::nullopt;
  for (const ODGoogleThumbnail& t : thumbnails) {
    const bool fits = t.height > t.width ? t.height >= height : t.width >= width;
    if (fits) return t;
  }
  return thumbnails.back();
}

bool ODGooglePhotosManager::previewImageServes(std::int64_t width, std::int64_t height, std::int64_t w, std::int64_t h,
                                               const std::vector<ODGoogleThumbnail>& thumbnails) {
  const std::int64_t longer = std::max(w, h);
  const std::int64_t requested = w < h ? height : width;
  if (longer >= requested) return true;
  std::optional<ODGoogleThumbnail> t = thumbnailForSize(width, height, thumbnails);
  if (!t) return true;
  const std::int64_t side = h > w ? t->height : t->width;
  return side <= longer;
}

}  // namespace od
