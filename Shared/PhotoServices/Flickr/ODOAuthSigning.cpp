/*
 * Signs HTTP requests with OAuth 1.0 HMAC-SHA1 and reads and writes the form-encoded text that
 * goes with it. Signing gathers the request's parameters with the protocol's own, turns method,
 * URL and parameters into one canonical base string, and runs an HMAC over it, keyed with both
 * secrets. Names and values must come in raw: they are percent-encoded while the base string is
 * built, so text encoded beforehand would be encoded once too often. What lives on between calls
 * is OpenSSL state: a process-wide algorithm handle and, per thread, a context keyed with the last
 * secrets.
 */
#include "Shared/PhotoServices/Flickr/ODOAuthSigning.h"

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <random>

namespace od {

namespace {

// Escapes are signed as text, so "%2f" and "%2F" give different signatures; OAuth requires upper
// case.
constexpr char kHex[] = "0123456789ABCDEF";

// The ranges are spelled out so that the locale has no say, as it would with isalnum. Bytes from
// 0x80 up fall outside them, so UTF-8 text is escaped byte by byte.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void appendEncoded(std::string& out, std::string_view text) {
  // Runs of unreserved bytes are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that a byte such as 0xC3 gives the indexes 12 and 3 into kHex and not a
    // negative one.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (isUnreserved(c)) continue;
    out.append(text.data() + run, i - run);
    const char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
    out.append(escape, 3);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A malformed or cut-off escape is kept as it stands: "100%" and "%zz" come back unchanged.
std::string decode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      // With the loop's own step this passes the whole escape, so its result is not decoded again:
      // "%2541" gives "%41", not "A".
      i += 2;
    } else if (plusIsBlank && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string base64(const unsigned char* bytes, std::size_t length) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes. A 20-byte SHA-1 digest takes 4 * 7 + 1 = 29, and the resize then drops the NUL to
  // leave 28.
  std::string out(4 * ((length + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(length));
  out.resize(n > 0 ? std::size_t(n) : 0);
  return out;
}

}  // namespace

std::string oauthPercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  appendEncoded(out, text);
  return out;
}

std::string oauthPercentDecode(std::string_view text) { return decode(text, false); }

std::string oauthBaseStringURI(std::string_view url) {
  const std::size_t cut = url.find_first_of("?#");
  std::string_view whole = url.substr(0, cut);
  const std::size_t schemeEnd = whole.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(whole);
  std::string scheme(whole.substr(0, schemeEnd));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view rest = whole.substr(schemeEnd + 3);
  const std::size_t slash = rest.find('/');
  std::string authority(rest.substr(0, slash));
  const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::transform(authority.begin(), authority.end(), authority.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t colon = authority.rfind(':');
  // A "]" after the last colon means that the colon belongs to an IPv6 address such as "[::1]" and
  // starts no port.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) authority.resize(colon);
  }
  return scheme + "://" + authority + path;
}

std::string oauthSignatureBaseString(std::string_view method, std::string_view url, const ODOAuthParameters& params) {
  // Every name and value is encoded once into one buffer; the pairs are sorted as
  // places in it, so that signing a request costs no allocation per parameter.
  struct Pair {
    // Offsets and not pointers, because encoded may reallocate while pairs are still being added.
    std::uint32_t key, keyLength, value, valueLength;
  };
  std::string encoded;
  std::vector<Pair> pairs;
  std::size_t budget = 0;
  for (const auto& [k, v] : params) budget += k.size() + v.size();
  encoded.reserve(budget + budget / 2 + 64);
  pairs.reserve(params.size() + 4);
  const auto add = [&](std::string_view k, std::string_view v) {
    Pair p{};
    p.key = std::uint32_t(encoded.size());
    appendEncoded(encoded, k);
    p.keyLength = std::uint32_t(encoded.size() - p.key);
    p.value = std::uint32_t(encoded.size());
    appendEncoded(encoded, v);
    p.valueLength = std::uint32_t(encoded.size() - p.value);
    pairs.push_back(p);
  };
  // The URL's own query takes part in the signature as parameters.
  const std::size_t q = url.find('?');
  if (q != std::string_view::npos) {
    std::string_view query = url.substr(q + 1);
    query = query.substr(0, query.find('#'));
    // Decoding first brings both spellings of a blank together: "a+b" and "a%20b" are both signed
    // as "a%20b".
    for (auto& [k, v] : oauthFormDecode(query)) add(k, v);
  }
  for (const auto& [k, v] : params) add(k, v);
  // Taken after the last add, since a further append could move the buffer and leave this view
  // dangling.
  const std::string_view all(encoded);
  // OAuth orders the encoded text, which can differ from the raw order: "{" follows "z", but its
  // escape "%7B" sorts before it. Equal names are ordered by value.
  std::sort(pairs.begin(), pairs.end(), [all](const Pair& a, const Pair& b) {
    const int byKey = all.substr(a.key, a.keyLength).compare(all.substr(b.key, b.keyLength));
    if (byKey != 0) return byKey < 0;
    return all.substr(a.value, a.valueLength) < all.substr(b.value, b.valueLength);
  });
  const std::string uri = oauthBaseStringURI(url);
  std::string base;
  base.reserve(method.size() + uri.size() * 3 + encoded.size() * 2 + pairs.size() * 6 + 8);
  for (char c : method) base += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  base += '&';
  appendEncoded(base, uri);
  base += '&';
  // The normalised parameters encoded a second time: of what the first pass wrote only
  // "%" needs it, and "=" and "&" between them become "%3D" and "%26".
  const auto appendAgain = [&base](std::string_view text) {
    for (char c : text) {
      if (c == '%')
        base += "%25";
      else
        base += c;
    }
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) base += "%26";
    appendAgain(all.substr(pairs[i].key, pairs[i].keyLength));
    base += "%3D";
    appendAgain(all.substr(pairs[i].value, pairs[i].valueLength));
  }
  return base;
}

namespace {

// The keyed HMAC-SHA1 state of the last key this thread signed with: a request copies it
// instead of looking up the digest and keying it again (the secrets change only with the
// account).
struct KeyedHMAC {
  std::string key;
  EVP_MAC_CTX* context = nullptr;
  ~KeyedHMAC() { EVP_MAC_CTX_free(context); }
};

// Fetched once, on first use, and kept for the life of the process. A failed fetch is kept too,
// and signing then takes the one-shot path.
EVP_MAC* hmacAlgorithm() {
  static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return algorithm;
}

// The returned context still belongs to the thread's cache and is valid until this thread asks for
// another key. Callers must duplicate it and not feed it data, or the next signature would start
// from a used state.
EVP_MAC_CTX* keyedContext(const std::string& key) {
  thread_local KeyedHMAC keyed;
  if (keyed.context && keyed.key == key) return keyed.context;
  EVP_MAC_CTX_free(keyed.context);
  keyed.context = nullptr;
  // Cleared before the new context is built, so that a failure below leaves an empty cache and not
  // a freed pointer.
  keyed.key.clear();
  EVP_MAC* algorithm = hmacAlgorithm();
  if (!algorithm) return nullptr;
  EVP_MAC_CTX* context = EVP_MAC_CTX_new(algorithm);
  // A writable array because the parameter constructor takes a non-const char*; the size 0 passed
  // with it makes OpenSSL measure the string.
  char digest[] = "SHA1";
  const OSSL_PARAM settings[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  if (!context ||
      EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(key.data()), key.size(), settings) != 1) {
    EVP_MAC_CTX_free(context);
    return nullptr;
  }
  keyed.context = context;
  keyed.key = key;
  return context;
}

}  // namespace

std::string oauthHMACSHA1Signature(std::string_view baseString, std::string_view consumerSecret,
                                   std::string_view tokenSecret) {
  std::string key;
  key.reserve(consumerSecret.size() + tokenSecret.size() + 8);
  appendEncoded(key, consumerSecret);
  // The "&" is there even when the token secret is empty, as before a token has been issued.
  key += '&';
  appendEncoded(key, tokenSecret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  std::size_t length = 0;
  bool done = false;
  if (EVP_MAC_CTX* keyed = keyedContext(key)) {
    EVP_MAC_CTX* context = EVP_MAC_CTX_dup(keyed);
    done = context &&
           EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(baseString.data()), baseString.size()) == 1 &&
           EVP_MAC_final(context, digest, &length, sizeof digest) == 1;
    EVP_MAC_CTX_free(context);
  }
  // Reached if any step with the cached context failed. The one-shot call gives the same digest
  // from the same key; if it fails as well, the result is an empty string.
  if (!done) {
    unsigned int oneShot = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(baseString.data()), baseString.size(), digest, &oneShot))
      return {};
    length = oneShot;
  }
  return base64(digest, length);
}

std::string oauthNonce() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // The generator is never short of entropy on Linux; should it fail, a nonce from the
    // standard device still never repeats in practice.
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string out;
  for (unsigned char b : bytes) {
    out += "0123456789abcdef"[b >> 4];
    out += "0123456789abcdef"[b & 15];
  }
  return out;
}

// Returns params followed by the protocol parameters, in order of insertion; sorting happens
// inside the base string alone. Parameters in the URL's query are signed but not returned, as they
// already travel in the URL.
ODOAuthParameters oauthSignedParameters(std::string_view method, std::string_view url, const ODOAuthParameters& params,
                                        const ODOAuthCredentials& credentials, std::int64_t timestamp,
                                        const std::string& nonce, const ODOAuthParameters& extraProtocol,
                                        bool withVersion) {
  ODOAuthParameters all = params;
  all.reserve(params.size() + extraProtocol.size() + 7);
  all.emplace_back("oauth_consumer_key", credentials.consumerKey);
  all.emplace_back("oauth_nonce", nonce);
  all.emplace_back("oauth_signature_method", "HMAC-SHA1");
  all.emplace_back("oauth_timestamp", std::to_string(timestamp));
  if (!credentials.token.empty()) all.emplace_back("oauth_token", credentials.token);
  if (withVersion) all.emplace_back("oauth_version", "1.0");
  for (const auto& p : extraProtocol) all.push_back(p);
  // Everything to be signed must be in the list by now; the signature is appended afterwards
  // because it cannot cover itself.
  const std::string base = oauthSignatureBaseString(method, url, all);
  all.emplace_back("oauth_signature", oauthHMACSHA1Signature(base, credentials.consumerSecret, credentials.tokenSecret));
  return all;
}

// Blanks are written as "%20" and a literal "+" as "%2B", so oauthFormDecode gives back the same
// values.
std::string oauthFormEncode(const ODOAuthParameters& params) {
  std::string out;
  for (const auto& [k, v] : params) {
    if (!out.empty()) out += '&';
    appendEncoded(out, k);
    out += '=';
    appendEncoded(out, v);
  }
  return out;
}

// Pairs are split before they are decoded, so an escaped "%26" or "%3D" stays part of its value.
// Order and duplicates are kept: "a=1&&b&a=x=y" gives a="1", b="" and a="x=y".
ODOAuthParameters oauthFormDecode(std::string_view text) {
  ODOAuthParameters out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(decode(pair, true), std::string());
      else
        out.emplace_back(decode(pair.substr(0, eq), true), decode(pair.substr(eq + 1), true));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace od
