// OAuth 1.0a request signing (HMAC-SHA1): the percent-encoding of parameters, the
// signature base string of a request and the signature over it, and the protocol
// parameters a signed request carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace od {

using ODOAuthParameters = std::vector<std::pair<std::string, std::string>>;

struct ODOAuthCredentials {
  std::string consumerKey;
  std::string consumerSecret;
  std::string token;        // empty before a request token is held
  std::string tokenSecret;  // empty with no token
};

/// Percent-encodes every byte but the unreserved ones (letters, digits, "-", ".", "_",
/// "~"), with upper-case hexadecimal digits.
std::string oauthPercentEncode(std::string_view text);
/// Undoes a percent-encoding ("+" stays a "+"); a malformed escape stays as written.
std::string oauthPercentDecode(std::string_view text);

/// The base string URL: scheme and host in lower case, the default port dropped, no
/// query or fragment.
std::string oauthBaseStringURI(std::string_view url);
/// "METHOD&url&params": the parameters (the URL's own query included) encoded, sorted
/// by name then value, and joined with "=" and "&".
std::string oauthSignatureBaseString(std::string_view method, std::string_view url, const ODOAuthParameters& params);
/// Base64 of HMAC-SHA1 over the base string, keyed by the encoded secrets joined with "&".
std::string oauthHMACSHA1Signature(std::string_view baseString, std::string_view consumerSecret,
                                   std::string_view tokenSecret);
/// 16 random bytes as 32 hexadecimal digits.
std::string oauthNonce();

/// The parameters of a signed request: the caller's, then "oauth_consumer_key",
/// "oauth_nonce", "oauth_signature_method", "oauth_timestamp", "oauth_token" (when a
/// token is held), "oauth_version" (unless left out: it is optional), the extra
/// protocol parameters (such as "oauth_callback" or "oauth_verifier") and last
/// "oauth_signature".
ODOAuthParameters oauthSignedParameters(std::string_view method, std::string_view url, const ODOAuthParameters& params,
                                        const ODOAuthCredentials& credentials, std::int64_t timestamp,
                                        const std::string& nonce, const ODOAuthParameters& extraProtocol = {},
                                        bool withVersion = true);

/// "a=1&b=2" with names and values encoded as above.
std::string oauthFormEncode(const ODOAuthParameters& params);
/// The pairs of a form-encoded text ("a=1&b=2"), decoded; "+" read as a blank.
ODOAuthParameters oauthFormDecode(std::string_view text);

}  // namespace od
