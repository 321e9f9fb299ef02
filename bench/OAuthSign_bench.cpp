// Signing 10,000 Flickr REST requests with OAuth 1.0a HMAC-SHA1 (the parameters encoded,
// sorted and joined into the base string, the key built, the digest taken and Base64
// written), beside OpenSSL's bare HMAC(EVP_sha1()) over the same base strings in the
// same process. Goal: the whole signing within twice the bare HMAC.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include "Shared/PhotoServices/Flickr/ODOAuthSigning.h"

namespace {

constexpr int kRequests = 10000;
const od::ODOAuthCredentials kCredentials{"0123456789abcdef0123456789abcdef", "0123456789abcdef",
                                          "72157000000000000-0123456789abcdef", "fedcba9876543210"};
constexpr const char* kURL = "https://api.flickr.com/services/rest/";

struct Request {
  od::ODOAuthParameters params;
  std::string nonce;
  std::string base;  // the base string our signing builds, for the bare HMAC
};

const std::vector<Request>& requests() {
  static const std::vector<Request> all = [] {
    std::vector<Request> out;
    out.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
      Request r;
      r.params = {{"method", "flickr.photosets.getPhotos"},
                  {"api_key", kCredentials.consumerKey},
                  {"photoset_id", "7215700000" + std::to_string(i)},
                  {"extras", "original_format,o_dims,url_o"},
                  {"page", std::to_string(1 + i % 7)}};
      r.nonce = od::oauthNonce();
      od::ODOAuthParameters all = r.params;
      all.emplace_back("oauth_consumer_key", kCredentials.consumerKey);
      all.emplace_back("oauth_nonce", r.nonce);
      all.emplace_back("oauth_signature_method", "HMAC-SHA1");
      all.emplace_back("oauth_timestamp", "1700000000");
      all.emplace_back("oauth_token", kCredentials.token);
      all.emplace_back("oauth_version", "1.0");
      r.base = od::oauthSignatureBaseString("GET", kURL, all);
      out.push_back(std::move(r));
    }
    return out;
  }();
  return all;
}

void BM_OAuthSignRequests(benchmark::State& state) {
  const auto& all = requests();
  for (auto _ : state) {
    for (const Request& r : all) {
      od::ODOAuthParameters signedParams =
          od::oauthSignedParameters("GET", kURL, r.params, kCredentials, 1700000000, r.nonce);
      benchmark::DoNotOptimize(signedParams.back().second.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_OAuthSignRequests)->Unit(benchmark::kMillisecond);

void BM_BareHMACSHA1(benchmark::State& state) {
  const auto& all = requests();
  const std::string key = od::oauthPercentEncode(kCredentials.consumerSecret) + "&" +
                          od::oauthPercentEncode(kCredentials.tokenSecret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    for (const Request& r : all) {
      HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(r.base.data()),
           r.base.size(), digest, &length);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_BareHMACSHA1)->Unit(benchmark::kMillisecond);

}  // namespace
