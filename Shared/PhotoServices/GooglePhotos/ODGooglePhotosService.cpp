#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Backend/Utils/Base64.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/JSONReader.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

#ifndef OD_GOOGLE_BUILD_CLIENT_ID
#define OD_GOOGLE_BUILD_CLIENT_ID ""
#endif
#ifndef OD_GOOGLE_BUILD_CLIENT_SECRET
#define OD_GOOGLE_BUILD_CLIENT_SECRET ""
#endif
#ifndef OD_GOOGLE_BUILD_AUTH_URL
#define OD_GOOGLE_BUILD_AUTH_URL ""
#endif
#ifndef OD_GOOGLE_BUILD_TOKEN_URL
#define OD_GOOGLE_BUILD_TOKEN_URL ""
#endif
#ifndef OD_GOOGLE_BUILD_PHOTOS_API_URL
#define OD_GOOGLE_BUILD_PHOTOS_API_URL ""
#endif

namespace od {

namespace {


constexpr JSONBounds kAnswerBounds{std::size_t(kODGoogleMostAnswerBytes), {64, std::size_t(1) << 20}};

std::optional<PropertyValue> readAnswer(std::string_view bytes, std::string* error) {
  std::string why;
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || (bytes[first] != '{' && bytes[first] != '[')) {
    // A web page (a proxy's or a sign-in portal's, with status 200) is said to be one.
    if (error) *error = isMarkupPage(bytes) ? notServiceAnswerText("Google+") : unreadableAnswerText("Google+", "the answer is no JSON");
    return std::nullopt;
  }
  std::optional<PropertyValue> v = readJSON(bytes, kAnswerBounds, &why);
  if (!v || !v->asDictionary()) {
    if (error) *error = unreadableAnswerText("Google+", v ? "the answer is no JSON object" : why);
    return std::nullopt;
  }
  return v;
}

const PropertyValue* member(const ODOrderedDictionary* d, const char* key) { return d ? d->objectForKey(key) : nullptr; }
const ODOrderedDictionary* dictionaryOf(const PropertyValue* v) { return v ? v->asDictionary() : nullptr; }

std::string textOf(const PropertyValue* v) {
  if (!v) return {};
  if (const std::string* s = v->asString()) return s->substr(0, 65536);
  if (const std::int64_t* i = v->asInteger()) return std::to_string(*i);
  if (const double* d = v->asReal()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", *d);
    return text;
  }
  if (const bool* b = v->asBool()) return *b ? "true" : "false";
  return {};
}

// The API writes 64-bit counts as texts; a value outside 0 .. 2^31 counts as absent.
std::int64_t countOf(const PropertyValue* v) {
  const std::string t = textOf(v);
  if (t.empty()) return 0;
  char* end = nullptr;
  const long long n = std::strtoll(t.c_str(), &end, 10);
  if (!end || *end != '\0' || n < 0 || n > (1LL << 31)) return 0;
  return n;
}

std::vector<ODGoogleThumbnail> cutsOf(const std::string& baseUrl, std::int64_t width, std::int64_t height) {
  if (baseUrl.empty()) return {};
  std::vector<ODGoogleThumbnail> cuts;
  const bool portrait = height > width && width > 0;
  for (std::int64_t side : {72, 144, 288}) {
    // The service's cut sizes, 3:2 in the picture's orientation.
    const std::int64_t w = portrait ? side * 2 / 3 : side, h = portrait ? side : side * 2 / 3;
    cuts.push_back({baseUrl + "=w" + std::to_string(w) + "-h" + std::to_string(h), w, h});
  }
  return cuts;
}

std::optional<ODGoogleAlbum> albumOf(const ODOrderedDictionary* d) {
  if (!d) return std::nullopt;
  ODGoogleAlbum a;
  a.id = textOf(member(d, "id"));
  if (a.id.empty()) return std::nullopt;
  a.title = textOf(member(d, "title"));
  a.productUrl = textOf(member(d, "productUrl"));
  a.coverPhotoBaseUrl = textOf(member(d, "coverPhotoBaseUrl"));
  a.mediaItemsCount = countOf(member(d, "mediaItemsCount"));
  const PropertyValue* w = member(d, "isWriteable");
  a.isWriteable = w && w->asBool() && *w->asBool();
  return a;
}

std::optional<ODGoogleMediaItem> mediaItemOf(const ODOrderedDictionary* d) {
  if (!d) return std::nullopt;
  ODGoogleMediaItem m;
  m.id = textOf(member(d, "id"));
  if (m.id.empty()) return std::nullopt;
  m.filename = textOf(member(d, "filename"));
  m.description = textOf(member(d, "description"));
  m.baseUrl = textOf(member(d, "baseUrl"));
  m.mimeType = textOf(member(d, "mimeType"));
  m.productUrl = textOf(member(d, "productUrl"));
  const ODOrderedDictionary* meta = dictionaryOf(member(d, "mediaMetadata"));
  m.width = countOf(member(meta, "width"));
  m.height = countOf(member(meta, "height"));
  m.creationTime = parseRFC3339(textOf(member(meta, "creationTime")));
  if (m.creationTime) m.exif["time"] = std::to_string(*m.creationTime);
  if (const ODOrderedDictionary* photo = dictionaryOf(member(meta, "photo"))) {
    const std::pair<const char*, const char*> names[] = {{"cameraMake", "make"},        {"cameraModel", "model"},
                                                         {"apertureFNumber", "fstop"},  {"focalLength", "focallength"},
                                                         {"isoEquivalent", "iso"},      {"flash", "flash"}};
    for (const auto& [from, to] : names)
      if (std::string v = textOf(member(photo, from)); !v.empty()) m.exif[to] = v;
    // "0.125s": a duration text.
    std::string exposure = textOf(member(photo, "exposureTime"));
    if (!exposure.empty() && exposure.back() == 's') exposure.pop_back();
    if (!exposure.empty()) {
      char* end = nullptr;
      std::strtod(exposure.c_str(), &end);
      if (end && *end == '\0') m.exif["exposure"] = exposure;
    }
  }
  return m;
}

template <typename T, typename Make>
bool listOf(const ODOrderedDictionary* d, const char* key, Make make, std::vector<T>& out, std::string* error) {
  const PropertyValue* list = member(d, key);
  if (!list) {
    // An empty listing leaves the member out ({}); an object with none of a listing's
    // members but others is another's answer (a proxy's, a portal's), not an empty list.
    if (d && d->count() > 0 && !member(d, "nextPageToken")) {
      if (error) *error = notServiceAnswerText("Google+");
      return false;
    }
    return true;
  }
  if (!list->asArray()) {
    if (error) *error = getLocalizedString("Google+ sent an answer that cannot be read.");
    return false;
  }
  for (const PropertyValue& e : *list->asArray())
    if (std::optional<T> v = make(e.asDictionary())) out.push_back(std::move(*v));
  return true;
}

std::string formDecoded(std::string_view s) {
  std::string plus(s);
  for (char& c : plus)
    if (c == '+') c = ' ';
  return percentUnescaped(plus);
}

std::string formEncodedText(const std::string& s) { return percentEncode(s, "-_.~", false); }

std::string randomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(n)) != 1) std::abort();
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------

bool ODGoogleConfiguration::isConfigured() const {
  return !clientID.empty() && !clientSecret.empty() && isPermittedServiceURL(authURL) &&
         isPermittedServiceURL(tokenURL) && isPermittedServiceURL(apiBaseURL);
}

ODGoogleConfiguration ODGoogleConfiguration::current() {
  ODGoogleConfiguration c;
  c.clientID = photoServiceSetting("OD_GOOGLE_CLIENT_ID", OD_GOOGLE_BUILD_CLIENT_ID);
  c.clientSecret = photoServiceSetting("OD_GOOGLE_CLIENT_SECRET", OD_GOOGLE_BUILD_CLIENT_SECRET);
  c.authURL = photoServiceSetting("OD_GOOGLE_AUTH_URL", OD_GOOGLE_BUILD_AUTH_URL);
  c.tokenURL = photoServiceSetting("OD_GOOGLE_TOKEN_URL", OD_GOOGLE_BUILD_TOKEN_URL);
  c.apiBaseURL = photoServiceSetting("OD_GOOGLE_PHOTOS_API_URL", OD_GOOGLE_BUILD_PHOTOS_API_URL);
  while (!c.apiBaseURL.empty() && c.apiBaseURL.back() == '/') c.apiBaseURL.pop_back();
  return c;
}

std::vector<ODGoogleThumbnail> ODGoogleAlbum::thumbnails() const { return cutsOf(coverPhotoBaseUrl, 3, 2); }
std::vector<ODGoogleThumbnail> ODGoogleMediaItem::thumbnails() const { return cutsOf(baseUrl, width, height); }

// ---------------------------------------------------------------------------------------

std::optional<std::int64_t> parseRFC3339(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
  const std::string t(text.substr(0, 64));
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) return std::nullopt;
  if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::size_t i = std::size_t(consumed);
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]));) ++i;
  std::int64_t offset = 0;
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
    ++i;
  } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    int oh = 0, om = 0;
    if (std::sscanf(t.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2 || oh > 23 || om > 59) return std::nullopt;
    offset = (t[i] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return std::int64_t(timegm(&tm)) - offset;
}

std::optional<ODGoogleTokenAnswer> parseGoogleTokenAnswer(std::string_view bytes, std::string* error) {
  std::optional<PropertyValue> v = readAnswer(bytes, error);
  if (!v) return std::nullopt;
  const ODOrderedDictionary* d = v->asDictionary();
  ODGoogleTokenAnswer a;
  a.accessToken = textOf(member(d, "access_token"));
  a.refreshToken = textOf(member(d, "refresh_token"));
  a.expiresIn = countOf(member(d, "expires_in"));
  a.email = textOf(member(d, "email"));
  if (a.accessToken.empty()) {
    if (error) *error = getLocalizedString("Google+ sent no access token.");
    return std::nullopt;
  }
  // The ID token came straight from the token endpoint over a checked connection:
  // its claims are read without checking its signature (OpenID Connect 3.1.3.7).
  const std::string idToken = textOf(member(d, "id_token"));
  const std::size_t dot = idToken.find('.');
  const std::size_t dot2 = dot == std::string::npos ? dot : idToken.find('.', dot + 1);
  if (dot2 != std::string::npos) {
    if (std::optional<std::string> claims = base64URLDecoded(std::string_view(idToken).substr(dot + 1, dot2 - dot - 1))) {
      std::optional<PropertyValue> c = readJSON(*claims, kSmallJSONBounds, nullptr);
      if (c && c->asDictionary()) {
        std::string email = textOf(member(c->asDictionary(), "email"));
        if (!email.empty()) a.email = email;
      }
    }
  }
  return a;
}

std::optional<ODGoogleAlbumsPage> parseGoogleAlbumsPage(std::string_view bytes, std::string* error) {
  std::optional<PropertyValue> v = readAnswer(bytes, error);
  if (!v) return std::nullopt;
  ODGoogleAlbumsPage page;
  if (!listOf<ODGoogleAlbum>(v->asDictionary(), "albums", albumOf, page.albums, error)) return std::nullopt;
  page.nextPageToken = textOf(member(v->asDictionary(), "nextPageToken"));
  return page;
}

std::optional<ODGoogleAlbum> parseGoogleAlbum(std::string_view bytes, std::string* error) {
  std::optional<PropertyValue> v = readAnswer(bytes, error);
  if (!v) return std::nullopt;
  std::optional<ODGoogleAlbum> a = albumOf(v->asDictionary());
  if (!a && error) *error = getLocalizedString("Google+ sent an answer that cannot be read.");
  return a;
}

std::optional<ODGoogleMediaItemsPage> parseGoogleMediaItemsPage(std::string_view bytes, std::string* error) {
  std::optional<PropertyValue> v = readAnswer(bytes, error);
  if (!v) return std::nullopt;
  ODGoogleMediaItemsPage page;
  if (!listOf<ODGoogleMediaItem>(v->asDictionary(), "mediaItems", mediaItemOf, page.items, error)) return std::nullopt;
  page.nextPageToken = textOf(member(v->asDictionary(), "nextPageToken"));
  return page;
}

std::optional<ODGoogleMediaItem> parseGoogleMediaItem(std::string_view bytes, std::string* error) {
  std::optional<PropertyValue> v = readAnswer(bytes, error);
  if (!v) return std::nullopt;
  std::optional<ODGoogleMediaItem> m = mediaItemOf(v->asDictionary());
  if (!m && error) *error = getLocalizedString("Google+ sent an answer that cannot be read.");
  return m;
}

std::optional<ODGoogleMediaItem> parseGoogleBatchCreate(std::string_view bytes, std::string* error) {
  std::optional<PropertyValue> v = readAnswer(bytes, error);
  if (!v) return std::nullopt;
  const PropertyValue* results = member(v->asDictionary(), "newMediaItemResults");
  const PropertyValue::Array* list = results ? results->asArray() : nullptr;
  const ODOrderedDictionary* first = list && !list->empty() ? list->front().asDictionary() : nullptr;
  const ODOrderedDictionary* status = dictionaryOf(member(first, "status"));
  const std::int64_t code = countOf(member(status, "code"));
  std::optional<ODGoogleMediaItem> m = mediaItemOf(dictionaryOf(member(first, "mediaItem")));
  if (!first || code != 0 || !m) {
    if (error) {
      const std::string message = textOf(member(status, "message"));
      *error = message.empty() ? getLocalizedString("Google+ did not take the picture.") : message.substr(0, 1000);
    }
    return std::nullopt;
  }
  return m;
}

std::string safeFileNameOfTitle(const std::string& title, const std::string& fallback, std::string_view replacement) {
  std::string out;
  for (unsigned char c : title) {
    if (c == '/' || c < 0x20 || c == 0x7f) {
      out += replacement;
    } else {
      out += char(c);
    }
  }
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  if (out.size() > 255) {
    out.resize(255);
    // Never cut inside a UTF-8 sequence.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  }
  if (out.empty() || out == "." || out == "..") {
    std::string f = fallback;
    for (char& c : f)
      if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == '.') c = '_';
    return f.empty() ? std::string("picture") : f.substr(0, 255);
  }
  return out;
}

std::string jsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string formURLEncoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += formEncodedText(k) + "=" + formEncodedText(v);
  }
  return out;
}

std::optional<std::string> queryParameter(std::string_view query, const std::string& name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    if (formDecoded(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : formDecoded(pair.substr(eq + 1));
    start = end + 1;
  }
  return std::nullopt;
}

std::string base64URLEncoded(std::string_view bytes) {
  std::string s = base64EncodedString(bytes.data(), bytes.size());
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

std::optional<std::string> base64URLDecoded(std::string_view text) {
  std::string s(text.substr(0, 1 << 16));
  for (char& c : s) {
    if (c == '+' || c == '/') return std::nullopt;
    c = c == '-' ? '+' : c == '_' ? '/' : c;
  }
  std::optional<std::vector<std::uint8_t>> data = base64DecodedData(s);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::string newPKCEVerifier() { return base64URLEncoded(randomBytes(32)); }

std::string pkceChallengeOf(const std::string& verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return base64URLEncoded(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// ---------------------------------------------------------------------------------------

void ODGoogleTicket::cancelTicket() {
  if (finished_ || cancelled_) return;
  cancelled_ = true;
  if (transfer_) ODHTTPWorker::cancel(transfer_);
  transfer_.reset();
  finishedCall_ = nullptr;
}

void ODGoogleTicket::pauseTicket() {
  if (!isRunning() || paused_) return;
  paused_ = true;
  ODHTTPWorker::pause(transfer_);
}

void ODGoogleTicket::resumeTicket() {
  if (!paused_) return;
  paused_ = false;
  ODHTTPWorker::resume(transfer_);
}

const PropertyValue* ODGoogleTicket::propertyForKey(const std::string& key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

void ODGoogleTicket::finish(const std::string& body, const std::optional<ODServiceError>& error) {
  if (finished_ || cancelled_) return;
  finished_ = true;
  transfer_.reset();
  ODGoogleFinished call = std::move(finishedCall_);
  finishedCall_ = nullptr;
  std::shared_ptr<ODGoogleTicket> keep = shared_from_this();
  if (call) call(*this, body, error);
}

// ---------------------------------------------------------------------------------------

std::optional<ODServiceError> ODGooglePhotosService::errorOfAnswer(const ODHTTPAnswer& answer,
                                                                   std::uint64_t maximumAnswerBytes) {
  // An answer cut off for its size is one that cannot be read, as a parsed one is.
  if (answer.error && isAnswerTooLargeError(*answer.error))
    return ODServiceError{kODGooglePhotosErrorDomain, kODGooglePhotosBadAnswerError,
                          unreadableAnswerText("Google+", answerTooLargeReason(maximumAnswerBytes))};
  if (answer.error) return answer.error;
  if (answer.status >= 200 && answer.status <= 299) return std::nullopt;
  std::string message;
  if (std::optional<PropertyValue> v = readJSON(answer.body, kAnswerBounds, nullptr); v && v->asDictionary()) {
    const PropertyValue* e = member(v->asDictionary(), "error");
    if (const ODOrderedDictionary* d = dictionaryOf(e))
      message = textOf(member(d, "message"));
    else
      message = textOf(member(v->asDictionary(), "error_description"));
    if (message.empty()) message = textOf(e);
  }
  if (message.empty())
    message = formatStatus(getLocalizedString("Google+ answered with status %@."), {std::to_string(answer.status)});
  return ODServiceError{kODGooglePhotosErrorDomain, answer.status, message.substr(0, 1000)};
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::newTicket(ODGoogleFinished finished) const {
  auto t = std::make_shared<ODGoogleTicket>();
  t->finishedCall_ = std::move(finished);
  return t;
}

bool ODGooglePhotosService::ready() const {
  return configuration_.isConfigured() && authorizer_ && authorizer_->canAuthorize();
}

std::string ODGooglePhotosService::authorizationURL(const std::string& redirectURI, const std::string& challenge,
                                                    const std::string& state) const {
  const std::string base = configuration_.authURL;
  return base + (base.find('?') == std::string::npos ? "?" : "&") +
         formURLEncoded({{"response_type", "code"},
                         {"client_id", configuration_.clientID},
                         {"redirect_uri", redirectURI},
                         {"scope", kODGooglePhotosScope},
                         {"code_challenge", challenge},
                         {"code_challenge_method", "S256"},
                         {"state", state},
                         {"access_type", "offline"},
                         {"prompt", "consent"}});
}

void ODGooglePhotosService::send(const std::shared_ptr<ODGoogleTicket>& ticket, ODHTTPRequest request, Step next,
                                 ODGoogleProgress progress) {
  if (ticket->cancelled_ || ticket->finished_) return;
  if (!isPermittedServiceURL(request.url)) {
    ticket->finish({}, ODServiceError{kODGooglePhotosErrorDomain, -3, getLocalizedString("Invalid request")});
    return;
  }
  std::weak_ptr<ODGoogleTicket> weak = ticket;
  ODHTTPWorker::Progress onProgress;
  if (progress)
    onProgress = [weak, progress](std::int64_t sent, std::int64_t total) {
      if (auto t = weak.lock(); t && t->isRunning()) progress(sent, total);
    };
  const std::uint64_t mostBytes = request.maximumAnswerBytes;
  ticket->setTransfer(ODHTTPWorker::start(
      std::move(request),
      [weak, next = std::move(next), mostBytes](ODHTTPAnswer answer) {
        std::shared_ptr<ODGoogleTicket> t = weak.lock();
        if (!t || !t->isRunning()) return;
        t->transfer_.reset();
        if (std::optional<ODServiceError> error = errorOfAnswer(answer, mostBytes)) {
          t->finish({}, error);
          return;
        }
        next(t, answer.body);
      },
      std::move(onProgress)));
}

void ODGooglePhotosService::refreshAccessToken(const std::shared_ptr<ODGoogleTicket>& ticket,
                                               std::function<void()> then) {
  ODHTTPRequest r;
  r.url = configuration_.tokenURL;
  r.method = "POST";
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  r.body = formURLEncoded({{"grant_type", "refresh_token"},
                           {"refresh_token", authorizer_->refreshToken},
                           {"client_id", configuration_.clientID},
                           {"client_secret", configuration_.clientSecret}});
  std::weak_ptr<ODGoogleAuthorization> auth = authorizer_;
  send(ticket, std::move(r), [auth, then = std::move(then)](const std::shared_ptr<ODGoogleTicket>& t, const std::string& body) {
    std::string why;
    std::optional<ODGoogleTokenAnswer> a = parseGoogleTokenAnswer(body, &why);
    std::shared_ptr<ODGoogleAuthorization> record = auth.lock();
    if (!a || !record) {
      t->finish({}, ODServiceError{kODGooglePhotosErrorDomain, -2, why.empty() ? getLocalizedString("Not signed in") : why});
      return;
    }
    record->accessToken = a->accessToken;
    record->expiresAt = a->expiresIn > 0 ? std::int64_t(std::time(nullptr)) + a->expiresIn : 0;
    then();
  });
}

void ODGooglePhotosService::sendAuthorized(const std::shared_ptr<ODGoogleTicket>& ticket, ODHTTPRequest request,
                                           Step next, ODGoogleProgress progress) {
  std::shared_ptr<ODGoogleAuthorization> record = authorizer_;
  if (!record) {
    ticket->finish({}, ODServiceError{kODGooglePhotosErrorDomain, -2, getLocalizedString("Not signed in")});
    return;
  }
  // A minute's margin: a token about to expire is refreshed first.
  const bool fresh = !record->accessToken.empty() &&
                     (record->expiresAt == 0 || record->expiresAt > std::int64_t(std::time(nullptr)) + 60);
  auto go = [this, ticket, record, request = std::move(request), next = std::move(next), progress]() mutable {
    request.headers.emplace_back("Authorization", "Bearer " + record->accessToken);
    send(ticket, std::move(request), std::move(next), std::move(progress));
  };
  if (fresh)
    go();
  else
    refreshAccessToken(ticket, std::move(go));
}

ODHTTPRequest ODGooglePhotosService::apiRequest(const std::string& method, const std::string& path) const {
  ODHTTPRequest r;
  r.url = configuration_.apiBaseURL + path;
  r.method = method;
  r.timeoutSeconds = 60;
  r.maximumAnswerBytes = kODGoogleMostAnswerBytes;
  if (method == "POST") r.headers = {{"Content-Type", "application/json"}};
  return r;
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::exchangeCode(const std::string& code, const std::string& verifier,
                                                                    const std::string& redirectURI,
                                                                    ODGoogleFinished finished) {
  if (!configuration_.isConfigured()) return nullptr;
  auto ticket = newTicket(std::move(finished));
  ODHTTPRequest r;
  r.url = configuration_.tokenURL;
  r.method = "POST";
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  r.maximumAnswerBytes = kODGoogleMostAnswerBytes;
  r.body = formURLEncoded({{"grant_type", "authorization_code"},
                           {"code", code},
                           {"code_verifier", verifier},
                           {"redirect_uri", redirectURI},
                           {"client_id", configuration_.clientID},
                           {"client_secret", configuration_.clientSecret}});
  send(ticket, std::move(r), [](const std::shared_ptr<ODGoogleTicket>& t, const std::string& body) { t->finish(body, std::nullopt); });
  return ticket;
}

void ODGooglePhotosService::fetchPages(const std::shared_ptr<ODGoogleTicket>& ticket,
                                       std::function<ODHTTPRequest(const std::string&)> make, PageTaker take,
                                       const std::string& token, int page) {
  ODHTTPRequest r = make(token);
  sendAuthorized(ticket, std::move(r), [this, make, take, page](const std::shared_ptr<ODGoogleTicket>& t, const std::string& body) {
    std::string why;
    std::optional<std::string> next = take(body, &why);
    if (!next) {
      t->finish({}, ODServiceError{kODGooglePhotosErrorDomain, kODGooglePhotosBadAnswerError, why});
      return;
    }
    if (next->empty() || page + 1 >= kODGoogleMostPages) {
      t->finish({}, std::nullopt);
      return;
    }
    fetchPages(t, make, take, *next, page + 1);
  });
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::fetchAlbums(AlbumsFinished finished) {
  if (!ready()) return nullptr;
  auto albums = std::make_shared<std::vector<ODGoogleAlbum>>();
  auto ticket = newTicket([albums, finished](ODGoogleTicket& t, const std::string&, const std::optional<ODServiceError>& e) {
    if (finished) finished(t, e ? std::vector<ODGoogleAlbum>{} : *albums, e);
  });
  auto make = [this](const std::string& token) {
    return apiRequest("GET", "/v1/albums?pageSize=50" + (token.empty() ? std::string() : "&pageToken=" + formEncodedText(token)));
  };
  fetchPages(ticket, make, [albums](const std::string& body, std::string* why) -> std::optional<std::string> {
    std::optional<ODGoogleAlbumsPage> p = parseGoogleAlbumsPage(body, why);
    if (!p) return std::nullopt;
    albums->insert(albums->end(), p->albums.begin(), p->albums.end());
    return p->nextPageToken;
  }, {}, 0);
  return ticket;
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::createAlbum(const std::string& title, ODGoogleFinished finished) {
  if (!ready()) return nullptr;
  auto ticket = newTicket(std::move(finished));
  ODHTTPRequest r = apiRequest("POST", "/v1/albums");
  r.body = "{\"album\":{\"title\":" + jsonQuoted(title) + "}}";
  sendAuthorized(ticket, std::move(r), [](const std::shared_ptr<ODGoogleTicket>& t, const std::string& body) { t->finish(body, std::nullopt); });
  return ticket;
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::fetchAlbumMediaItems(const std::string& albumId,
                                                                            bool albumWriteable, ItemsFinished finished) {
  if (!ready() || albumId.empty()) return nullptr;
  auto items = std::make_shared<std::vector<ODGoogleMediaItem>>();
  auto ticket = newTicket([items, finished](ODGoogleTicket& t, const std::string&, const std::optional<ODServiceError>& e) {
    if (finished) finished(t, e ? std::vector<ODGoogleMediaItem>{} : *items, e);
  });
  auto make = [this, albumId](const std::string& token) {
    ODHTTPRequest r = apiRequest("POST", "/v1/mediaItems:search");
    r.body = "{\"albumId\":" + jsonQuoted(albumId) + ",\"pageSize\":100" +
             (token.empty() ? std::string() : ",\"pageToken\":" + jsonQuoted(token)) + "}";
    return r;
  };
  fetchPages(ticket, make, [items, albumWriteable](const std::string& body, std::string* why) -> std::optional<std::string> {
    std::optional<ODGoogleMediaItemsPage> p = parseGoogleMediaItemsPage(body, why);
    if (!p) return std::nullopt;
    for (ODGoogleMediaItem& m : p->items) {
      m.editable = albumWriteable;
      items->push_back(std::move(m));
    }
    return p->nextPageToken;
  }, {}, 0);
  return ticket;
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::fetchMediaItem(const std::string& id, ODGoogleFinished finished) {
  if (!ready() || id.empty()) return nullptr;
  auto ticket = newTicket(std::move(finished));
  sendAuthorized(ticket, apiRequest("GET", "/v1/mediaItems/" + formEncodedText(id)),
                 [](const std::shared_ptr<ODGoogleTicket>& t, const std::string& body) { t->finish(body, std::nullopt); });
  return ticket;
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::uploadMediaItem(const Upload& upload, ODGoogleFinished finished,
                                                                       ODGoogleProgress progress) {
  if (!ready() || upload.albumId.empty()) return nullptr;
  auto ticket = newTicket(std::move(finished));
  ODHTTPRequest r = apiRequest("POST", "/v1/uploads");
  // Header values never carry a line break.
  auto headerSafe = [](std::string s) {
    for (char& c : s)
      if (c == '\r' || c == '\n') c = ' ';
    return s;
  };
  r.headers = {{"Content-Type", "application/octet-stream"},
               {"X-Goog-Upload-Content-Type", headerSafe(upload.mimeType)},
               {"X-Goog-Upload-File-Name", headerSafe(formEncodedText(upload.fileName))},
               {"X-Goog-Upload-Protocol", "raw"}};
  r.body = upload.bytes;
  r.bodyFilePath = upload.bytesPath;
  r.timeoutSeconds = 600;
  r.maximumAnswerBytes = 1 << 16;
  const std::string albumId = upload.albumId, fileName = upload.fileName, description = upload.description;
  sendAuthorized(ticket, std::move(r),
                 [this, albumId, fileName, description](const std::shared_ptr<ODGoogleTicket>& t, const std::string& token) {
                   if (token.empty()) {
                     t->finish({}, ODServiceError{kODGooglePhotosErrorDomain, -2,
                                                  getLocalizedString("Google+ did not take the picture.")});
                     return;
                   }
                   ODHTTPRequest create = apiRequest("POST", "/v1/mediaItems:batchCreate");
                   create.body = "{\"albumId\":" + jsonQuoted(albumId) + ",\"newMediaItems\":[{" +
                                 (description.empty() ? std::string() : "\"description\":" + jsonQuoted(description) + ",") +
                                 "\"simpleMediaItem\":{\"uploadToken\":" + jsonQuoted(token) +
                                 ",\"fileName\":" + jsonQuoted(fileName) + "}}]}";
                   sendAuthorized(t, std::move(create), [](const std::shared_ptr<ODGoogleTicket>& t2, const std::string& body) {
                     std::string why;
                     if (!parseGoogleBatchCreate(body, &why)) {
                       t2->finish({}, ODServiceError{kODGooglePhotosErrorDomain, -2, why});
                       return;
                     }
                     t2->finish(body, std::nullopt);
                   });
                 },
                 std::move(progress));
  return ticket;
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::removeMediaItemFromAlbum(const std::string& albumId,
                                                                                const std::string& itemId,
                                                                                ODGoogleFinished finished) {
  if (!ready() || albumId.empty() || itemId.empty()) return nullptr;
  auto ticket = newTicket(std::move(finished));
  ODHTTPRequest r = apiRequest("POST", "/v1/albums/" + formEncodedText(albumId) + ":batchRemoveMediaItems");
  r.body = "{\"mediaItemIds\":[" + jsonQuoted(itemId) + "]}";
  sendAuthorized(ticket, std::move(r), [](const std::shared_ptr<ODGoogleTicket>& t, const std::string& body) { t->finish(body, std::nullopt); });
  return ticket;
}

std::shared_ptr<ODGoogleTicket> ODGooglePhotosService::fetchBytes(const std::string& url, std::uint64_t mostBytes,
                                                                  ODGoogleFinished finished) {
  if (!isPermittedServiceURL(url)) return nullptr;
  auto ticket = newTicket(std::move(finished));
  ODHTTPRequest r;
  r.url = url;
  r.method = "GET";
  r.timeoutSeconds = 300;
  r.maximumAnswerBytes = mostBytes;
  send(ticket, std::move(r), [](const std::shared_ptr<ODGoogleTicket>& t, const std::string& body) { t->finish(body, std::nullopt); });
  return ticket;
}

}  // namespace od
