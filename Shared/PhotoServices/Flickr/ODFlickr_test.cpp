// Flickr: OAuth 1.0a signatures against the RFC's example and against python3-oauthlib,
// answers read from XML (hostile ones included), the visibility arguments, the photo
// and edit-page URLs, the size rules of previews, the keyring record, the EXIF summary,
// sizes and file names of the browser's photos, and whole conversations with a loopback
// fake (tests/photo_services/flickr_server.py) that verifies every signature with
// oauthlib.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/Foundation/JSONReader.h"
#include "Platform/Security/ODKeychain.h"
#include "Shared/PhotoServices/Flickr/ODFlickrFileUploadRequest.h"
#include "Shared/PhotoServices/Flickr/ODFlickrItems.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"
#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"
#include "Shared/PhotoServices/PhotoServicesTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// The fixture hands this key and the secret below to the manager through the environment and to
// the loopback server on its command line. Both ends must get the same text, or the server's check
// of the signatures fails.
constexpr const char* kFlickrKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kFlickrSecret = "0123456789abcdef";

// Fixed inputs with a published result: the time stamp and nonce are passed in rather than
// generated, so the signature can be compared with a constant.
TEST(OAuthSigning, TheRFCExampleAndTheEncoding) {
  // RFC 5849 section 1.2 (its request carries no "oauth_version").
  const ODOAuthCredentials c{"dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnpp935s01sl7vtp", "pfsferu6ol9j7j98"};
  // The closing false is what leaves "oauth_version" out. The signature covers the whole parameter
  // list, so one extra parameter would give another digest than the RFC's.
  const ODOAuthParameters signedParams = oauthSignedParameters(
      "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", {}, c, 137131202, "chapoH", {}, false);
  // The signature stands last in the list. The comparison with oauthlib below relies on this place
  // twice: it takes back() as the signature and drops the last entry from what it hands to Python.
  ASSERT_EQ(signedParams.back().first, "oauth_signature");
  EXPECT_EQ(signedParams.back().second, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");

  // A blank must become "%20", not a form's "+", and the unreserved "~-._" must stay as they are,
  // or the base string differs from the server's. Encoding works on bytes: "é" is C3 A9 in UTF-8
  // and so gives two escapes.
  const std::pair<const char*, const char*> cases[] = {
      {"a b", "a%20b"}, {"+", "%2B"}, {"~-._", "~-._"}, {"%", "%25"}, {"é", "%C3%A9"}, {"/?&=", "%2F%3F%26%3D"}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(oauthPercentEncode(plain), encoded);
    EXPECT_EQ(oauthPercentDecode(encoded), plain);
  }
  // Scheme and host go to lower case, the default port 80 and the query are dropped, and the path
  // keeps its case and its escape. "%20" is not encoded a second time here.
  EXPECT_EQ(oauthBaseStringURI("HTTP://Example.COM:80/r%20v/X?id=123"), "http://example.com/r%20v/X");
  // Port 8080 is not the default of https, so it belongs to the signed address.
  EXPECT_EQ(oauthBaseStringURI("https://www.example.net:8080/?q=1"), "https://www.example.net:8080/");
  // An address without a path is signed with "/", and 443 falls away as the default port of https.
  EXPECT_EQ(oauthBaseStringURI("https://example.com:443"), "https://example.com/");
  // A malformed escape stays as written; a form's "+" is a blank.
  EXPECT_EQ(oauthPercentDecode("%4g%"), "%4g%");
  // A name without "=" has an empty value, "=c" has an empty name, and the nothing between the two
  // "&" yields no entry. "%26" is decoded after the text was split, so its "&" ends up inside the
  // value.
  EXPECT_EQ(oauthFormDecode("a=1+2&b&=c&&d=%26"),
            (ODOAuthParameters{{"a", "1 2"}, {"b", ""}, {"", "c"}, {"d", "&"}}));
}

// Signs generated requests here, writes them to a file, lets a Python script sign the same
// requests with oauthlib and compares line by line. The nonces come from oauthNonce(), so the
// expected signatures are worked out during the run rather than stored.
TEST(OAuthSigning, SignaturesEqualOauthlibs) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("oauthlib"), "Debian's python3-oauthlib");
  ScratchFolder folder;
  // 24 requests with blanks, "+", "~", "%", UTF-8, repeated names, query and body
  // parameters, with and without a token, with callback and verifier.
  const char* values[] = {"plain", "with space", "a+b", "tilde~", "100%", "Grüße ☃", "", "=&?/"};
  std::ofstream cases(folder.file("cases.jsonl"));
  std::vector<std::string> ours;
  for (int i = 0; i < 24; ++i) {
    const std::string method = i % 3 == 0 ? "POST" : "GET";
    // Odd requests spell the host in capitals and name port 443, which the base string has to
    // normalise. Even ones keep port 8123, which has to stay.
    std::string url = i % 2 ? "https://API.example.com:443/services/rest/" : "http://127.0.0.1:8123/x/y";
    // Requests 1, 5, 9 and so on carry a query with "q" twice, so query parameters have to be
    // merged with the body's and sorted, with equal names ordered by value.
    if (i % 4 == 1) url += "?q=" + oauthPercentEncode(values[i % 8]) + "&q=again";
    // "text" occurs twice, and the last parameter takes its name from the value list: for i = 1
    // that is values[6], the empty name.
    ODOAuthParameters params{{"method", "flickr.test." + std::to_string(i)}, {"text", values[i % 8]},
                             {"text", values[(i + 3) % 8]}, {values[(i + 5) % 8], "k"}};
    // Each fifth request uses a consumer secret with "&", a blank and "%". The HMAC key joins the
    // two secrets with "&", so they must be percent-encoded first. Even requests have no token,
    // and their key ends in that "&".
    ODOAuthCredentials c{kFlickrKey, i % 5 ? std::string(kFlickrSecret) : std::string("s&cret %"), i % 2 ? "tok" + std::to_string(i) : "",
                         i % 2 ? "tsec+" + std::to_string(i) : ""};
    ODOAuthParameters extra;
    if (i % 6 == 2) extra = {{"oauth_callback", "odflickroauth://callback"}};
    // The remainder 3 of 6 falls on odd numbers, so a verifier comes together with a token, while
    // the callback of remainder 2 comes without one, as in the two token steps of OAuth 1.0a.
    if (i % 6 == 3) extra = {{"oauth_verifier", "v " + std::to_string(i)}};
    const ODOAuthParameters all = oauthSignedParameters(method, url, params, c, 1700000000 + i, oauthNonce(), extra);
    ours.push_back(all.back().second);
    // The case as JSON: every text hex-encoded, so no quoting can go wrong.
    auto hex = [](const std::string& s) {
      std::string out;
      for (unsigned char ch : s) {
        out += "0123456789abcdef"[ch >> 4];
        out += "0123456789abcdef"[ch & 15];
      }
      return "\"" + out + "\"";
    };
    cases << "{\"method\":" << hex(method) << ",\"url\":" << hex(url) << ",\"secret\":" << hex(c.consumerSecret)
          << ",\"tokenSecret\":" << hex(c.tokenSecret) << ",\"params\":[";
    // Stops one short of the end so that the signature itself is not passed on as a parameter to
    // sign.
    for (std::size_t k = 0; k + 1 < all.size(); ++k)
      cases << (k ? "," : "") << "[" << hex(all[k].first) << "," << hex(all[k].second) << "]";
    cases << "]}\n";
  }
  // Closing flushes the file. Python opens it by name, so cases still in the buffer would be
  // missing from its answer.
  cases.close();
  // The script decodes the hex texts, collects query and body parameters together and prints one
  // signature for each input line. The temporary stream is destroyed at the end of the statement,
  // so the script is fully on disk before it is run.
  std::ofstream(folder.file("sign.py")) << R"(import json, sys, urllib.parse
from oauthlib.oauth1.rfc5849 import signature
for line in open(sys.argv[1]):
    c = json.loads(line)
    h = lambda s: bytes.fromhex(s).decode()
    url = h(c["url"])
    query = urllib.parse.urlsplit(url).query
    body = [(h(k), h(v)) for k, v in c["params"]]
    params = signature.collect_parameters(uri_query=query, body=body, exclude_oauth_signature=True)
    base = signature.signature_base_string(h(c["method"]), signature.base_string_uri(url),
                                           signature.normalize_parameters(params))
    print(signature.sign_hmac_sha1(base, h(c["secret"]), h(c["tokenSecret"])))
)";
  bool ok = false;
  const std::string theirs = test::captureCommand(
      "/usr/bin/python3 " + test::shellQuoted(folder.file("sign.py")) + " " + test::shellQuoted(folder.file("cases.jsonl")),
      &ok);
  ASSERT_TRUE(ok);
  std::istringstream lines(theirs);
  std::string line;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // A missing line means that the script printed fewer signatures than there were requests.
    // Stopping here avoids comparing the rest with a stale line.
    ASSERT_TRUE(std::getline(lines, line)) << i;
    EXPECT_EQ(ours[i], line) << "request " << i;
  }
}

// Checks how the XML becomes nested dictionaries: attributes and child elements are both reached
// by name through a dotted path, and the path starts below the rsp element.
TEST(FlickrAnswers, TheTreeOfAnAnswer) {
  const ODFlickrAnswer a = parseFlickrAnswer(
      "<?xml version=\"1.0\"?><rsp stat=\"ok\"><photosets page=\"1\" pages=\"3\">"
      "<photoset id=\"1\"><title>One &amp; only</title></photoset></photosets>"
      "<sizes><size label=\"Small\"/><size label=\"Large\"/><size label=\"Original\"/></sizes></rsp>");
  ASSERT_FALSE(a.error);
  EXPECT_EQ(flickrText(flickrValueAtPath(a.tree.get(), "photosets.page")), "1");
  // One child: a dictionary, not an array of one.
  const PropertyValue* set = flickrValueAtPath(a.tree.get(), "photosets.photoset");
  ASSERT_TRUE(set && set->asDictionary());
  EXPECT_EQ(flickrText(flickrValueAtPath(set->asDictionary(), "title")), "One & only");
  // Three siblings of one name become an array in document order, so "Original" is found at index
  // 2.
  const PropertyValue* sizes = flickrValueAtPath(a.tree.get(), "sizes.size");
  ASSERT_TRUE(sizes && sizes->asArray());
  ASSERT_EQ(flickrEntries(sizes).size(), 3u);
  EXPECT_EQ(flickrText(flickrEntries(sizes)[2]->objectForKey("label")), "Original");
  // A path that breaks off halfway gives a null pointer, so callers can ask for deep values
  // without testing each step.
  EXPECT_EQ(flickrValueAtPath(a.tree.get(), "photosets.nothing.deeper"), nullptr);

  // Attribute values read as a tree reads them: references become their characters, a
  // declared entity is left out (in the text as well), and an unbound prefix stays in the name.
  const ODFlickrAnswer refs = parseFlickrAnswer(
      "<?xml version=\"1.0\"?><!DOCTYPE rsp [<!ENTITY e \"hello\">]><rsp stat=\"ok\">"
      "<photo title=\"Tom &amp; Jerry &#233;&#x41;&lt;\" note=\"a&e;b\" p:x=\"1\"><t>&e;z</t></photo></rsp>");
  ASSERT_FALSE(refs.error);
  const PropertyValue* photo = flickrValueAtPath(refs.tree.get(), "photo");
  ASSERT_TRUE(photo && photo->asDictionary());
  // The literal is split because a hex escape takes in as many hex digits as follow, and the "A"
  // would be read as part of "\xA9". "&#233;" turns into the two UTF-8 bytes C3 A9, and "&#x41;"
  // into "A".
  EXPECT_EQ(flickrText(photo->asDictionary()->objectForKey("title")), "Tom & Jerry \xC3\xA9" "A<");
  EXPECT_EQ(flickrText(photo->asDictionary()->objectForKey("note")), "ab");
  EXPECT_EQ(flickrText(photo->asDictionary()->objectForKey("p:x")), "1");
  EXPECT_EQ(flickrText(flickrValueAtPath(refs.tree.get(), "photo.t")), "z");

  // With stat="fail" the answer is well-formed but still an error: the code attribute becomes the
  // number and msg the description. This keeps the service's refusals apart from
  // kODFlickrBadAnswerError, the code for answers that cannot be read.
  const ODFlickrAnswer refused = parseFlickrAnswer("<rsp stat=\"fail\"><err code=\"98\" msg=\"Invalid auth token\"/></rsp>");
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->domain, kODFlickrErrorDomain);
  EXPECT_EQ(refused.error->code, 98);
  EXPECT_EQ(refused.error->description, "Invalid auth token");
}

TEST(FlickrAnswers, UnreadableAlbumAnswersBecomeAnErrorRow) {
  // Nested 200,000 deep, 60 MB, external entities, garbage: each is an answer that cannot
  // be read, with its reason, and the set's row says so.
  const auto nested = [](int levels) {
    // The opening and closing tags match, so the depth is what is wrong with this answer. 40
    // levels are few enough to parse and are refused by the limit of 32.
    std::string deep = "<rsp stat=\"ok\"><photoset>";
    for (int i = 0; i < levels; ++i) deep += "<a>";
    for (int i = 0; i < levels; ++i) deep += "</a>";
    return deep + "</photoset></rsp>";
  };
  // An empty reason leaves the wording open: find() of an empty text gives 0, so for that case the
  // tests of the error's presence, its code and the row are what count.
  const struct {
    std::string answer;
    const char* reason;
  } cases[] = {
      {nested(40), "nests deeper than 32 levels"},
      {nested(200000), ""},  // refused by the parser itself or for its depth
      {"<rsp stat=\"ok\"><t>" + std::string(60u << 20, 'x') + "</t></rsp>", "larger than 8 MB"},
      {"<?xml version=\"1.0\"?><!DOCTYPE rsp [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><rsp stat=\"ok\">&x;</rsp>",
       "external entities"},
      {"\x01\x02garbage<<>>", "no well-formed XML"},
  };
  for (const auto& c : cases) {
    const ODFlickrAnswer a = parseFlickrAnswer(c.answer);
    ASSERT_TRUE(a.error) << c.reason;
    EXPECT_EQ(a.error->code, kODFlickrBadAnswerError) << c.reason;
    EXPECT_NE(a.error->description.find(c.reason), std::string::npos) << a.error->description;
    // The same error is turned into the row the browser shows in place of photos, which ties the
    // parser's reasons to what the user reads.
    const ODItem::Ptr row = albumErrorItem(*a.error, nullptr);
    EXPECT_EQ(row->displayName(), "Could not be read");
    ASSERT_TRUE(row->listingFailure());
    // rfind with start 0 can match at the very beginning alone, so 0 means "starts with". The
    // reason after the prefix was checked above.
    EXPECT_EQ(row->listingFailure()->rfind("The album could not be read: Flickr sent an answer that cannot be read: ", 0),
              0u)
        << *row->listingFailure();
    // The row is there to be read by the user. Were it readable, removable or a folder, the
    // browser could try to open or delete something that does not exist at the service.
    EXPECT_FALSE(row->canBeRead() || row->canBeRemoved() || row->isFolder());
  }
}

TEST(FlickrAnswers, HostileAnswersAreRefusedOrInert) {
  ScratchFolder folder;
  std::ofstream(folder.file("secret.txt")) << "TOP-SECRET";
  // An entity bomb: the entities are never expanded, so the text stays small.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE rsp [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'k'; ++c)
    bomb += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
  for (char c = 'b'; c <= 'k'; ++c) {
    std::string body;
    for (int i = 0; i < 10; ++i) body += std::string("&") + char(c - 1) + ";";
    bomb.replace(bomb.find(std::string("<!ENTITY ") + c + " \"") + 11, 10, body);
  }
  bomb += "]><rsp stat=\"ok\"><title>&k;</title></rsp>";
  const ODFlickrAnswer b = parseFlickrAnswer(bomb);
  if (!b.error) {
    EXPECT_LT(flickrText(flickrValueAtPath(b.tree.get(), "title")).size(), 1000u);
  }
  // An external entity naming a local file is never read.
  const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE rsp [<!ENTITY x SYSTEM \"file://" + folder.file("secret.txt") +
                               "\">]><rsp stat=\"ok\"><title>&x;</title></rsp>";
  const ODFlickrAnswer e = parseFlickrAnswer(external);
  // A refusal passes as well as an answer with an inert title. What fails the test is the local
  // file's text turning up in the tree.
  if (!e.error) {
    EXPECT_EQ(flickrText(flickrValueAtPath(e.tree.get(), "title")).find("TOP-SECRET"), std::string::npos);
  }
  // A 100 MB answer is refused before it is parsed; so is a broken one.
  const std::string huge = "<rsp stat=\"ok\"><t>" + std::string(100u << 20, 'x') + "</t></rsp>";
  EXPECT_EQ(parseFlickrAnswer(huge).error->code, kODFlickrBadAnswerError);
  EXPECT_EQ(parseFlickrAnswer("<rsp stat=\"ok\"><unclosed></rsp>").error->code, kODFlickrBadAnswerError);
  // An empty body counts as an unreadable answer, not as a successful one with nothing in it.
  EXPECT_EQ(parseFlickrAnswer("").error->code, kODFlickrBadAnswerError);
  // Deep nesting is cut off, never recursed into without bound.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  for (int i = 0; i < 5000; ++i) deep += "</a>";
  // The result is left open on purpose: the test is that the call returns, where recursion without
  // a limit could use up the stack.
  parseFlickrAnswer("<rsp stat=\"ok\">" + deep + "</rsp>");
}

// Covers the parts of the service that need no server: privacy arguments, photo and edit
// addresses, and which configurations are accepted.
TEST(FlickrService, VisibilityArgumentsAndAddresses) {
  const std::pair<std::optional<std::int64_t>, ODOAuthParameters> privacy[] = {
      {0, {{"is_public", "0"}}},
      {1, {{"is_public", "0"}, {"is_family", "1"}}},
      {2, {{"is_public", "0"}, {"is_friend", "1"}}},
      {3, {{"is_public", "0"}, {"is_family", "1"}, {"is_friend", "1"}}},
      {4, {{"is_public", "1"}}},
      {5, {}},
      {std::nullopt, {}}};
  // The values 0 to 3 read as two flags, 1 for family and 2 for friends, so 3 sends both next to
  // is_public=0. 4 is public. For 5 and for no value no argument is sent. The order of the
  // arguments is compared too.
  for (const auto& [value, expected] : privacy) EXPECT_EQ(flickrPrivacyArguments(value), expected);

  ODFlickrService service;
  ODFlickrConfiguration c;
  c.apiKey = kFlickrKey;
  c.apiSecret = kFlickrSecret;
  c.restURL = "https://api.example.com/services/rest/";
  c.uploadURL = "https://up.example.com/services/upload/";
  c.wwwURL = "https://www.example.com/";
  c.photoURL = "https://static.example.com/";
  EXPECT_TRUE(c.isConfigured());
  service.setConfiguration(c);
  auto photo = [](std::initializer_list<std::pair<const char*, const char*>> fields) {
    auto d = ODOrderedDictionary::dictionary();
    for (const auto& [k, v] : fields) d->setObject(std::string(v), k);
    return d;
  };
  auto full = photo({{"id", "42"}, {"server", "7"}, {"farm", "66"}, {"secret", "s"}, {"originalsecret", "os"}, {"originalformat", "png"}});
  // Traced: farm 66 becomes the host prefix "farm66.", then follow server 7, ID 42, the original's
  // own secret "os", the "_o" mark and the original's format as the extension.
  EXPECT_EQ(service.originalPhotoSourceURLFromDictionary(*full), "https://farm66.static.example.com/7/42_os_o.png");
  // Sizes other than the original use the plain secret and ".jpg", whatever format the original
  // has. The key is appended after the secret.
  EXPECT_EQ(service.photoSourceURLFromDictionary(*full, "q"), "https://farm66.static.example.com/7/42_s_q.jpg");
  // The medium size is the one without a suffix, so no "_" may be left behind after the secret.
  EXPECT_EQ(service.photoSourceURLFromDictionary(*full, kODFlickrMediumSize), "https://farm66.static.example.com/7/42_s.jpg");
  auto noFarm = photo({{"id", "42"}, {"server", "7"}, {"farm", ""}, {"originalsecret", "os"}, {"originalformat", "jpg"}});
  // An empty farm leaves the host without a prefix. Otherwise the address would start with a host
  // named just "farm.".
  EXPECT_EQ(service.originalPhotoSourceURLFromDictionary(*noFarm), "https://static.example.com/7/42_os_o.jpg");
  {
    // The image host's path stays (a test server's, below its root).
    ODFlickrService below;
    ODFlickrConfiguration withPath = c;
    withPath.photoURL = "http://127.0.0.1:9/photos";
    below.setConfiguration(withPath);
    EXPECT_EQ(below.originalPhotoSourceURLFromDictionary(*noFarm), "http://127.0.0.1:9/photos/7/42_os_o.jpg");
  }
  // Without the original's format the extension is unknown, so there is no address at all rather
  // than a guessed one. Callers must be ready for the empty optional.
  EXPECT_FALSE(service.originalPhotoSourceURLFromDictionary(*photo({{"id", "42"}, {"server", "7"}, {"originalsecret", "os"}})));
  EXPECT_FALSE(service.originalPhotoSourceURLFromDictionary(
      *photo({{"id", ""}, {"server", "7"}, {"originalsecret", "os"}, {"originalformat", "jpg"}})));
  // Parts of an answer that would lead the download elsewhere give no address.
  for (auto hostile : {photo({{"id", "42"}, {"server", "7"}, {"farm", "1.evil.example/"}, {"secret", "s"}}),
                       photo({{"id", "42"}, {"server", "../x"}, {"farm", "1"}, {"secret", "s"}}),
                       photo({{"id", "4/2"}, {"server", "7"}, {"farm", "1"}, {"secret", "s"}}),
                       photo({{"id", "42"}, {"server", "7"}, {"farm", "1"}, {"secret", "s?x=@evil"}})})
    EXPECT_EQ(service.photoSourceURLFromDictionary(*hostile, "q"), "") << hostile->description();
  // The format is put at the end of the address and is held to the same rule as the other parts:
  // slashes and dots in it would change the path.
  EXPECT_FALSE(service.originalPhotoSourceURLFromDictionary(
      *photo({{"id", "42"}, {"server", "7"}, {"originalsecret", "os"}, {"originalformat", "jpg/../../x"}})));
  // The IDs are joined with commas in the order given, not sorted, as 5, 9, 1 shows.
  EXPECT_EQ(service.editPageURL({"5"}), "https://www.example.com/upload/edit/?ids=5");
  EXPECT_EQ(service.editPageURL({"5", "9", "1"}), "https://www.example.com/upload/edit/?ids=5,9,1");

  // Calls need a signed-in record; a plain http address is refused unless it is loopback.
  EXPECT_EQ(service.callAPIMethodWithGET("flickr.test.echo", {}, {}), nullptr);
  // The ftp address names the loopback host and is still refused: the exception for loopback
  // covers http alone.
  for (const char* url : {"http://api.example.com/", "ftp://127.0.0.1/", "file:///x"}) {
    ODFlickrConfiguration plain = c;
    plain.restURL = url;
    EXPECT_FALSE(plain.isConfigured()) << url;
  }
  // With the address on loopback the same configuration counts as configured again. The fixture
  // below depends on this exception, since its server speaks plain http.
  c.restURL = "http://127.0.0.1:9/services/rest/";
  EXPECT_TRUE(c.isConfigured());
  // Good addresses are not enough. Without an API key the service counts as not configured.
  c.apiKey.clear();
  EXPECT_FALSE(c.isConfigured());
}

TEST(FlickrManager, SizeKeysAndPreviewReuse) {
  const struct {
    double w, h;
    const char* key;
  } sizes[] = {{75, 75, "s"},    {76, 300, "t"},   {150, 400, "q"},    {151, 2000, "m"}, {241, 320, "n"},
               {500, 321, ""},   {640, 700, "z"},  {800, 801, "c"},    {1024, 1024, "b"}, {1025, 1025, ""},
               {0, -5, "s"},     {1e300, 1e300, ""}};
  // The smaller side decides: 151 x 2000 gives "m" as 151 alone would, and 500 x 321 goes by 321.
  // The limits belong to the lower step, so 75 is still "s" and 76 is "t". Negative sizes take the
  // smallest key, and 1e300 must give a key although it fits no integer type.
  for (const auto& s : sizes) EXPECT_EQ(ODFlickrManager::thumbnailSizeKeyForSize(s.w, s.h), s.key) << s.w << "x" << s.h;
  // 240 x 180 loaded at the small key: too small for 300 (whose key is "n"); good for 200.
  EXPECT_FALSE(ODFlickrManager::previewServesSize(300, 300, 240, 180, kODFlickrSmallSize));
  // The arguments are the requested width and height, the width and height of the loaded picture,
  // and the key it was loaded with.
  EXPECT_TRUE(ODFlickrManager::previewServesSize(200, 200, 240, 180, kODFlickrSmallSize));
  // Too small, but no larger size would be fetched anyway.
  EXPECT_TRUE(ODFlickrManager::previewServesSize(230, 230, 100, 100, kODFlickrSmallSize));
  // A portrait picture is measured against the requested height.
  EXPECT_FALSE(ODFlickrManager::previewServesSize(100, 500, 180, 240, "q"));
}

TEST(FlickrPhotos, ExifSummaryOfAnswers) {
  // The body starts inside the opening photo tag, so a caller can add attributes such as camera.
  // It has to supply the ">" itself, which is why the bodies below begin with one or contain it
  // after the attribute.
  auto summaryOf = [](const std::string& body) {
    const ODFlickrAnswer a = parseFlickrAnswer("<rsp stat=\"ok\"><photo id=\"1\"" + body + "</photo></rsp>");
    // A fatal assertion cannot be used here, as it needs a function that returns void and this
    // lambda returns the summary.
    EXPECT_FALSE(a.error);
    return flickrExifSummary(a.tree.get());
  };
  // A missing key gives "<absent>", which a failed comparison shows plainly and which cannot be
  // mistaken for a stored empty text.
  auto text = [](const PropertyValue::Dictionary& d, const std::string& key) {
    const PropertyValue* v = d->objectForKey(key);
    return v && v->asString() ? *v->asString() : std::string("<absent>");
  };
  // Three results: 1 and 0 for a stored flag and -1 for none, so a flag that was left out does not
  // pass for false.
  auto flag = [](const PropertyValue::Dictionary& d, const std::string& key) {
    const PropertyValue* v = d->objectForKey(key);
    return v && v->asBool() ? (*v->asBool() ? 1 : 0) : -1;
  };
  // One entry alone (a dictionary, not an array) is mapped like a list of one; a raw
  // value alone is stored; the date is read in GMT.
  auto one = summaryOf("><exif tag=\"CreateDate\"><raw>2015:07:04 12:30:00</raw></exif>");
  EXPECT_EQ(text(one, "CreateDate"), "2015:07:04 12:30:00");
  const PropertyValue* date = one->objectForKey(kODPreviewImagePropertyExifCreationDateKey);
  ASSERT_TRUE(date && date->asDate());
  // 1436013000 is 2015-07-04 12:30:00 GMT in Unix time and 978307200 is the start of 2001, the
  // reference date. The stored value is therefore 457705800. Reading the text in the local time
  // zone would shift it by the zone's offset.
  EXPECT_EQ(date->asDate()->secondsSinceReferenceDate, 1436013000.0 - 978307200.0);

  // Mixes entries with a clean text, entries with a raw one alone, tags in lower case, an
  // orientation in unusual case and a date with month 13.
  auto full = summaryOf(
      " camera=\"Canon EOS 5D\"><exif tag=\"Make\"><raw>Canon Inc.</raw><clean>Canon</clean></exif>"
      "<exif tag=\"Exposure\"><raw>0.008</raw><clean>1/125</clean></exif><exif tag=\"FNumber\"><raw>8</raw><clean>f/8.0</clean></exif>"
      "<exif tag=\"iso\"><raw>200</raw></exif><exif tag=\"flash\"><raw>Off, Not fired</raw></exif>"
      "<exif tag=\"Orientation\"><raw>horizontal (NORMAL)</raw></exif><exif tag=\"CreateDate\"><raw>2015:13:04 12:30:00</raw></exif>");
  // The model comes from the camera attribute of the photo element. No exif entry for it is
  // present here.
  EXPECT_EQ(text(full, kODPreviewImagePropertyExifModelKey), "Canon EOS 5D");
  EXPECT_EQ(text(full, kODPreviewImagePropertyExifMakerKey), "Canon") << "the clean text first";
  EXPECT_EQ(text(full, "Make"), "Canon");
  // The parts are joined with blanks in the order exposure, f-number, ISO. The first two take
  // their clean texts, and "ISO" is put before the raw 200.
  EXPECT_EQ(text(full, kODPreviewImagePropertyExifShortKey), "1/125 f/8.0 ISO200") << "no aperture; tags in any case";
  // "Off, Not fired" contains the word "fired" and must still give false, while a plain "Fired"
  // below gives true. A mere search for the word would get one of them wrong.
  EXPECT_EQ(flag(full, kODPreviewImagePropertyExifFlashKey), 0);
  // "horizontal (NORMAL)" means not rotated in whatever case it is written.
  EXPECT_EQ(flag(full, kODPreviewImagePropertyExifRotationKey), 0);
  EXPECT_EQ(full->objectForKey(kODPreviewImagePropertyExifCreationDateKey), nullptr) << "an unparsable date stores nothing";

  // A text other than the normal orientation counts as rotated, a mirrored picture included. An
  // entry without a raw value stores false rather than leaving the flag out.
  const std::pair<const char*, int> orientations[] = {
      {"<raw>Rotate 90 CW</raw>", 1}, {"<raw>Mirror horizontal</raw>", 1}, {"<raw>Horizontal (normal)</raw>", 0}, {"", 0}};
  for (const auto& [raw, rotated] : orientations)
    EXPECT_EQ(flag(summaryOf(std::string("><exif tag=\"Orientation\">") + raw + "</exif>"), kODPreviewImagePropertyExifRotationKey),
              rotated) << raw;
  EXPECT_EQ(flag(summaryOf("><exif tag=\"Flash\"><raw>Fired</raw></exif>"), kODPreviewImagePropertyExifFlashKey), 1);
  // A photo without EXIF entries gives an empty dictionary, not a null one, so the caller can go
  // on to add to it.
  EXPECT_EQ(summaryOf(">")->count(), 0u);
}

TEST(FlickrPhotos, DimensionsAndFileNames) {
  // Puts a valid Small entry first and the entry under test after it, so the cases show which of
  // the two is read.
  auto sizes = [](const std::string& last) {
    return parseFlickrAnswer("<rsp stat=\"ok\"><sizes><size label=\"Small\" width=\"240\" height=\"180\"/>" + last +
                             "</sizes></rsp>");
  };
  // The last entry of the list is the one read. When it is unusable there is no falling back to
  // Small: zero, negative, too large for a number, trailing letters and missing attributes give no
  // dimensions. With nothing added, Small itself is last and gives 240x180.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"<size label=\"Original\" width=\"4000\" height=\"3000\"/>", "4000x3000"},
      {"<size label=\"Original\" width=\"0\" height=\"3000\"/>", std::nullopt},
      {"<size label=\"Original\" width=\"-4\" height=\"3\"/>", std::nullopt},
      {"<size label=\"Original\" width=\"99999999999999999999999\" height=\"3\"/>", std::nullopt},
      {"<size label=\"Original\" width=\"12abc\" height=\"3\"/>", std::nullopt},
      {"<size label=\"Original\"/>", std::nullopt},
      {"", "240x180"}};
  for (const auto& [last, expected] : cases) EXPECT_EQ(flickrDimensions(sizes(last).tree.get()), expected) << last;
  // An empty size list is a valid answer and simply has no dimensions.
  EXPECT_EQ(flickrDimensions(parseFlickrAnswer("<rsp stat=\"ok\"><sizes/></rsp>").tree.get()), std::nullopt);

  // Titles become names inside the chosen folder, with the format's extension when
  // they have none.
  const struct {
    // Slashes, control characters and leading dots go: "../evil" becomes "evil.jpg". Titles with
    // nothing left, such as "..", fall back to the photo's ID. The dot in "Mr. Smith at the beach"
    // does not start an extension, so ".jpg" is added, while "IMG_0001.JPG" keeps its own. One
    // literal is split because "c" would otherwise be read as part of the hex escape.
    std::string title, format, name;
  } names[] = {{"../evil", "jpg", "evil.jpg"},     {"a/b\x01" "c", "png", "abc.png"}, {"IMG_0001.JPG", "jpg", "IMG_0001.JPG"},
               {"", "jpg", "777.jpg"},              {"..", "gif", "777.gif"},          {"/", "jpg", "777.jpg"},
               {"Mr. Smith at the beach", "jpg", "Mr. Smith at the beach.jpg"}, {".hidden", "", "hidden"}};
  for (const auto& n : names) EXPECT_EQ(flickrPhotoFileName(n.title, "777", n.format), n.name) << n.title;
  const std::string longName = flickrPhotoFileName(std::string(300, 'x'), "1", "jpeg");
  // 255 bytes is the usual Linux limit for one file name. The title is cut and not the extension:
  // 250 times "x" plus the five characters of ".jpeg".
  EXPECT_EQ(longName.size(), 255u);
  EXPECT_EQ(longName.substr(249), "x.jpeg");
}

// ---------------------------------------------------------------------------------------
// The keyring record and the conversations with the loopback fake.

class FlickrAccount : public ::testing::Test {
 protected:
  // The keyring in memory has to be installed before stored passwords are cleared and the
  // account's record is removed, or those calls would reach the user's real keyring. Removing the
  // record gives each test a signed-out start.
  void SetUp() override {
    test::startCoreAsInstalled();
    setenv("OD_FLICKR_API_KEY", kFlickrKey, 1);
    setenv("OD_FLICKR_API_SECRET", kFlickrSecret, 1);
    keychain_.install();
    ODKeychain::clearSessionPasswords();
    ODAccountStore::removeAuth(kODFlickrKeychainItemName);
    // Records the account type of each sign-in notice, or -1 when the notice carries none. The
    // observer holds this fixture's address, so it must be removed before the fixture goes away.
    observer_ = ODNotificationCenter::defaultCenter().addObserver(
        kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([this](const auto& n) {
          const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
          notices_.push_back(type ? *type : -1);
        }));
  }
  void TearDown() override {
    // The observer goes first, so the notice of the sign-out that follows no longer reaches
    // notices_. The sign-out comes before the keyring is put back, because it clears the stored
    // record.
    ODNotificationCenter::defaultCenter().removeObserver(observer_);
    ODFlickrManager::shared().signOut();
    if (pid_ > 0) {
      // Signalling and then waiting collects the child, so no zombie process and no listening
      // server is left for the next test.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    keychain_.restore();
    for (const char* name : {"OD_FLICKR_API_KEY", "OD_FLICKR_API_SECRET", "OD_FLICKR_API_URL", "OD_FLICKR_UPLOAD_URL",
                             "OD_FLICKR_WWW_URL", "OD_FLICKR_PHOTO_URL"})
      unsetenv(name);
    // The manager is shared by the whole process and takes up its settings in restore(). Calling
    // it after the variables are unset keeps this test's addresses and account out of later ones.
    ODFlickrManager::shared().restore();
  }

  // Starts the loopback server as a child process, waits for the port it writes to the state
  // folder, points the four service addresses at it and lets the manager read them again.
  void startServer() {
    OD_REQUIRE_INSTALLED(test::havePythonModule("oauthlib"), "Debian's python3-oauthlib");
    const std::string script = std::string(OD_SOURCE_DIR) + "/tests/photo_services/flickr_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/bin/python3", "python3", script.c_str(), state_.path().c_str(), kFlickrKey, kFlickrSecret, nullptr);
      // Reached when Python could not be started. _exit ends the child without running the exit
      // handlers and buffered output it copied from the test process.
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The port file is the sign that the server is ready. The limit of 60 seconds keeps a server
    // that does not start from hanging the test.
    while (!fs::exists(state_.file("port")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int port = 0;
    // When the file is missing or empty the read leaves port at 0, and the check below reports it.
    std::ifstream(state_.file("port")) >> port;
    ASSERT_GT(port, 0) << "the fake did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    setenv("OD_FLICKR_API_URL", (base + "services/rest/").c_str(), 1);
    setenv("OD_FLICKR_UPLOAD_URL", (base + "services/upload/").c_str(), 1);
    setenv("OD_FLICKR_WWW_URL", base.c_str(), 1);
    setenv("OD_FLICKR_PHOTO_URL", (base + "photos/").c_str(), 1);
    // The variables take effect here. Set without this call, they would leave the manager on its
    // former addresses.
    ODFlickrManager::shared().restore();
    ASSERT_TRUE(ODFlickrManager::shared().isConfigured());
  }

  // Reads the log file anew on each call, so a test sees the calls made up to that moment. Tests
  // that remove the file start counting from zero. Pointers into the result last as long as the
  // returned vector, so it has to be kept in a variable.
  std::vector<PropertyValue> calls() const { return test::loggedCalls(state_.file("calls.jsonl")); }
  /// The fake's account signed in (the notice is posted).
  static void signInAsTester() {
    // Goes through signInSucceeded, which makes the account known to the browser. Tests that just
    // need signed calls set the authorizer on the service instead and cause no notice. The token
    // pair has to be the one the loopback server checks signatures with.
    auto record = std::make_shared<ODFlickrOAuth>();
    record->clientID = kFlickrKey;
    record->clientSecret = kFlickrSecret;
    record->OAuthToken = "access-token-1";
    record->OAuthTokenSecret = "access-secret-1";
    record->userName = "tester";
    ODFlickrManager::shared().signInSucceeded(record);
  }
  bool pump(const std::function<bool()>& done) {
    // Runs the work queued for the main thread before each look at the condition, because the
    // browser's items make progress there. The sign-in and upload tests do with main_.pumpUntil
    // alone.
    return main_.pumpUntil([&] {
      drainMainQueue();
      return done();
    });
  }
  static std::string field(const PropertyValue& call, const std::string& key) { return test::callField(call, key); }
  // The server logs a list of problems with each call, and an empty list means that the signature
  // held. A missing list fails as well. An empty log would pass, so the tests also check which
  // calls were made.
  void expectAllSigned() {
    for (const PropertyValue& c : calls()) {
      const PropertyValue* problems = c.asDictionary()->objectForKey("problems");
      EXPECT_TRUE(problems && problems->asArray() && problems->asArray()->empty()) << c.description();
    }
  }

  /// The fake's authorise page as the browser would follow it: the callback it redirects to.
  std::string followAuthorisePage(const std::string& url) {
    bool ok = false;
    // curl does not follow the redirect but prints its target. The target has the application's
    // own scheme, which curl could not fetch and which a browser would hand back to the
    // application.
    const std::string location = test::captureCommand(
        "curl -s -o /dev/null -w '%{redirect_url}' " + test::shellQuoted(url), &ok);
    return location;
  }

  // Addresses the code wants opened in a browser are collected in opened_ instead, so a test can
  // look at them and follow them itself.
  test::PostedMainQueue main_{[this](const std::string& url) { opened_.push_back(url); }};
  // Shared with the server process: it holds the port file, the call log, the uploaded files and
  // the scenario that steers the answers.
  ScratchFolder state_;
  // -1 until a server was started. TearDown must test for a positive value before it signals,
  // since kill with -1 goes to all processes the user may signal.
  pid_t pid_ = -1;
  test::MemoryKeychain keychain_;
  ODNotificationCenter::Token observer_ = 0;
  std::vector<int> notices_;
  std::vector<std::string> opened_;
};

TEST_F(FlickrAccount, TheKeyringRecordAndSignOut) {
  ODFlickrManager& manager = ODFlickrManager::shared();
  // A record without "accessTocken" is a signed-out account.
  ODAccountStore::saveAuth({{"secret", "s"}, {"userName", "x"}}, kODFlickrKeychainItemName);
  manager.restore();
  EXPECT_FALSE(manager.isSignedIn());
  // The counter of the memory keyring is read before the sign-out, as SetUp has already cleared
  // entries of its own.
  const int before = keychain_.clears;
  manager.signOut();
  EXPECT_GT(keychain_.clears, before) << "sign-out asks the store even when nobody was signed in";
  // The status did not change, so no notice may go out although the store was asked.
  EXPECT_TRUE(notices_.empty());

  ODFlickrOAuth record;
  record.OAuthToken = "t";
  record.OAuthTokenSecret = "ts";
  record.userName = "Ann%20Other";
  record.fullUserName = "Ann Other";
  record.userNSID = "1@N01";
  ASSERT_TRUE(ODFlickrManager::saveAuthToKeychain(record, kODFlickrKeychainItemName));
  const auto stored = ODAccountStore::loadAuth(kODFlickrKeychainItemName);
  ASSERT_TRUE(stored);
  // "accessTocken" is the key under which the record is stored. It has to keep this spelling, or
  // records already in a keyring would read as signed out.
  EXPECT_EQ(stored->at("accessTocken"), "t");
  EXPECT_EQ(stored->at("secret"), "ts");
  manager.restore();
  // The full name is preferred over the user name, which is still in its percent-encoded form
  // here.
  EXPECT_EQ(manager.signedInUsername(), "Ann Other");
  // The record was saved without a client ID. The restored authorizer takes it from the
  // configuration, so calls can be signed after a restart.
  EXPECT_EQ(manager.flickrService().authorizer()->clientID, kFlickrKey);
  manager.signOut();
  EXPECT_FALSE(manager.isSignedIn());
  // One notice in total: restoring an account posts none, and neither did the first sign-out.
  EXPECT_EQ(notices_, std::vector<int>{kODPSAccountTypeFlickr});
  EXPECT_FALSE(ODAccountStore::loadAuth(kODFlickrKeychainItemName));
  // Without a token secret nothing is saved.
  record.OAuthTokenSecret.clear();
  EXPECT_FALSE(ODFlickrManager::saveAuthToKeychain(record, kODFlickrKeychainItemName));
}

// Follows one sign-in from start to end: request token, authorise page, callback, access token,
// and then a signed call with the account it produced.
TEST_F(FlickrAccount, SignInThroughTheBrowsersCallback) {
  startServer();
  ODFlickrManager& manager = ODFlickrManager::shared();
  std::vector<std::string> statuses;
  std::optional<ODServiceError> failure;
  bool ended = false;
  std::vector<std::string> noticesShown;
  ODFlickrOAuthController::View view;
  view.setStatus = [&](const std::string& s) { statuses.push_back(s); };
  view.finished = [&](std::shared_ptr<ODFlickrOAuth>, const std::optional<ODServiceError>& e) {
    ended = true;
    failure = e;
  };
  view.notice = [&](const std::string& m) { noticesShown.push_back(m); };
  ODFlickrOAuthController session(view);
  session.start();
  // Also ends when the sign-in has failed, so the next line can show the reason instead of running
  // into the time limit.
  ASSERT_TRUE(main_.pumpUntil([&] { return session.isWaitingForCallback() || ended; }));
  ASSERT_FALSE(ended) << (failure ? failure->description : "");
  ASSERT_EQ(opened_.size(), 1u);
  // The permission asked for has to cover deleting, because photos can be deleted from the
  // browser.
  EXPECT_NE(opened_[0].find("perms=delete"), std::string::npos);
  const std::string callback = followAuthorisePage(opened_[0]);
  ASSERT_EQ(callback.rfind("odflickroauth://callback", 0), 0u) << callback;

  // Forged or foreign callbacks are ignored; the sheet keeps waiting.
  for (const std::string& other : {std::string("odflickroauth://callback?oauth_token=someone-else&oauth_verifier=v"),
                                   std::string("odflickroauth://evil.example?oauth_token=") + session.requestToken() + "&oauth_verifier=v",
                                   std::string("odflickroauth://callback?oauth_token=") + session.requestToken(),
                                   std::string("https://callback?oauth_token=") + session.requestToken() + "&oauth_verifier=v"})
    EXPECT_FALSE(manager.handleIncomingURL(other)) << other;
  // The four addresses had another token, another host, no verifier and another scheme. Taking one
  // of them would have ended the wait or swapped the user's sign-in for someone else's.
  EXPECT_TRUE(session.isWaitingForCallback());

  keychain_.refuseStore = true;  // the keyring refuses: the sign-in still holds, the user is told
  // The refusal is switched on before this call because the record is saved once the access token
  // arrives. A true result means that the address was taken by the waiting session.
  ASSERT_TRUE(manager.handleIncomingURL(callback));
  EXPECT_FALSE(manager.handleIncomingURL(callback)) << "a second callback finds nobody waiting";
  ASSERT_TRUE(main_.pumpUntil([&] { return ended; }));
  ASSERT_FALSE(failure) << failure->description;
  EXPECT_EQ(statuses, (std::vector<std::string>{"Starting Flickr authentication...", "Waiting fo user authentication...",
                                                "Authenticated"}));
  EXPECT_EQ(manager.signedInUsername(), "tester");
  EXPECT_EQ(manager.flickrService().authorizer()->userNSID, "12345@N01");
  EXPECT_EQ(notices_, std::vector<int>{kODPSAccountTypeFlickr});
  // The failed save arrives through the separate notice callback, not as the failure of the
  // sign-in, which was checked to be empty above.
  EXPECT_EQ(noticesShown, std::vector<std::string>{kODFlickrSaveFailedMessage});

  // A signed call with the access token: the fake checks its signature.
  bool listed = false;
  std::string pages;
  // The ticket has to be kept until the answer is there: freeing it cancels the call, as the next
  // test shows.
  auto ticket = manager.fetchSetsList([&](ODFlickrTicket&, const ODOrderedDictionary* answer,
                                          const std::optional<ODServiceError>& error) {
    listed = true;
    if (answer && !error) pages = flickrText(flickrValueAtPath(answer, "photosets.pages"));
  });
  ASSERT_TRUE(ticket);
  ASSERT_TRUE(main_.pumpUntil([&] { return listed; }));
  EXPECT_EQ(pages, "3");
  expectAllSigned();
  const auto log = calls();
  // The calls are the two token steps, the authorise page fetched between them and the set list.
  // That page is why the access token step is entry 2 and not 1.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(field(log[0], "path"), "/services/oauth/request_token");
  EXPECT_EQ(field(log[2], "path"), "/services/oauth/access_token");
  EXPECT_EQ(field(log.back(), "method"), "flickr.photosets.getList");
}

TEST_F(FlickrAccount, FailuresAndTickets) {
  // Nobody listening: the connection failure the sheet turns into "Cannot sign in".
  setenv("OD_FLICKR_WWW_URL", "http://127.0.0.1:9/", 1);
  ODFlickrManager::shared().restore();
  std::optional<ODServiceError> failure;
  bool ended = false;
  ODFlickrOAuthController::View view;
  view.finished = [&](std::shared_ptr<ODFlickrOAuth>, const std::optional<ODServiceError>& e) {
    ended = true;
    failure = e;
  };
  {
    // The inner block ends the session before the addresses change to those of the server started
    // below.
    ODFlickrOAuthController session(view);
    session.start();
    ASSERT_TRUE(main_.pumpUntil([&] { return ended; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain, kODFlickrErrorDomain);
    EXPECT_EQ(failure->code, kODFlickrConnectionError);
    EXPECT_FALSE(ODFlickrManager::shared().isSignedIn());
    EXPECT_TRUE(notices_.empty());
  }

  // Tickets of a signed-in account: a cancelled one is silent, a freed one cancels.
  startServer();
  auto record = std::make_shared<ODFlickrOAuth>();
  record->clientID = kFlickrKey;
  record->clientSecret = kFlickrSecret;
  record->OAuthToken = "access-token-1";
  record->OAuthTokenSecret = "access-secret-1";
  // Sets the authorizer directly: calls can be signed, but no notice is posted and nothing goes
  // into the keyring.
  ODFlickrManager::shared().flickrService().setAuthorizer(record);
  int called = 0;
  auto count = [&](ODFlickrTicket&, const ODOrderedDictionary*, const std::optional<ODServiceError>&) { ++called; };
  auto cancelled = ODFlickrManager::shared().fetchSetsList(count);
  ASSERT_TRUE(cancelled);
  // Cancelled before the main queue had a turn, so isRunning() has to turn false at once and not
  // when an answer arrives.
  cancelled->cancelTicket();
  EXPECT_FALSE(cancelled->isRunning());
  // The returned pointer is the ticket's owner, and resetting it drops the ticket right after the
  // call was started. Its callback counts into the same variable as the cancelled one.
  ODFlickrManager::shared().fetchSetsList(count).reset();
  std::optional<ODServiceError> refusal;
  bool done = false;
  auto unknown = ODFlickrManager::shared().flickrService().callAPIMethodWithPOST(
      "flickr.no.such", {{"x", "y z"}}, [&](ODFlickrTicket&, const ODOrderedDictionary*, const std::optional<ODServiceError>& e) {
        refusal = e;
        done = true;
      });
  ASSERT_TRUE(main_.pumpUntil([&] { return done; }));
  // Gives callbacks of the two dropped tickets time to arrive late. Without this wait the count of
  // 0 would prove little.
  main_.pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(called, 0);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, 112) << "Flickr's own error passes through";
  expectAllSigned();
}

// Checks what preparePhotoEntry makes of a file: sent as it is, made smaller, converted, or
// refused. It also writes its findings back into the item, namely the MIME type and the path of a
// temporary copy if it made one.
TEST(FlickrUploads, WhatIsSentOfAFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::startCoreAsInstalled();
  ScratchFolder folder;
  const std::string png = folder.file("wide.png"), tiff = folder.file("scan.tif");
  ASSERT_TRUE(test::runCommand("convert -size 1500x300 gradient:red-blue " + test::shellQuoted(png)));
  ASSERT_TRUE(test::runCommand("convert -size 40x30 xc:green " + test::shellQuoted(tiff)));
  // 102400 bytes is 100 KB, the limit tested below. The files hold nothing but the letter "j", so
  // they also show that a .jpg whose size is to stay is passed on without being decoded.
  for (std::size_t size : {std::size_t(102400), std::size_t(102401)})
    std::ofstream(folder.file(std::to_string(size) + ".jpg"), std::ios::binary) << std::string(size, 'j');
  ODFlickrFileUploadRequest request({}, PropertyValue::Dictionary{});
  auto entry = [](const std::string& path, int tag) {
    return ODUploadItem{{kODRequestFilePathKey, path}, {kODRequestImageSizeKey, std::to_string(tag)}};
  };

  ODUploadItem unchanged = entry(png, 0);
  auto sent = request.preparePhotoEntry(unchanged);
  ASSERT_TRUE(sent);
  EXPECT_EQ(unchanged[kODRequestImageMIMETypeKey], "image/png");
  // No temporary path means that the original itself is sent, so nothing has to be deleted
  // afterwards.
  EXPECT_FALSE(unchanged.count(kODRequestTempFilePathKey));
  // Holds as long as this PNG stays within 102,400 bytes. A larger one would be handed over as a
  // path with no bytes.
  EXPECT_EQ(sent->bytes.size(), fs::file_size(png));

  // Size tag 2 limits the picture to 1024: the width of 1500 is reduced to that, and the format
  // stays PNG.
  ODUploadItem smaller = entry(png, 2);
  sent = request.preparePhotoEntry(smaller);
  ASSERT_TRUE(sent);
  EXPECT_EQ(smaller[kODRequestImageMIMETypeKey], "image/png");
  // The temporary copy outlives the call and belongs to the caller, so the test deletes it itself
  // here and after the TIFF.
  const std::string temp = smaller[kODRequestTempFilePathKey];
  EXPECT_EQ(test::captureCommand("identify -format '%m %w' " + test::shellQuoted(temp)), "PNG 1024");
  ::unlink(temp.c_str());

  // TIFF is not among the upload types, so it becomes a JPEG although tag 0 keeps its size. The
  // width is still 40.
  ODUploadItem converted = entry(tiff, 0);
  ASSERT_TRUE(request.preparePhotoEntry(converted));
  EXPECT_EQ(converted[kODRequestImageMIMETypeKey], "image/jpeg");
  EXPECT_EQ(test::captureCommand("identify -format '%m %w' " + test::shellQuoted(converted[kODRequestTempFilePathKey])), "JPEG 40");
  ::unlink(converted[kODRequestTempFilePathKey].c_str());

  // 102,400 bytes from memory, one more from the file.
  ODUploadItem atLimit = entry(folder.file("102400.jpg"), 0), above = entry(folder.file("102401.jpg"), 0);
  sent = request.preparePhotoEntry(atLimit);
  ASSERT_TRUE(sent);
  // Bytes and path exclude each other: whoever sends the file reads it from the path when one is
  // set and takes the bytes otherwise.
  EXPECT_TRUE(sent->path.empty());
  EXPECT_EQ(sent->bytes.size(), 102400u);
  sent = request.preparePhotoEntry(above);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->path, folder.file("102401.jpg"));
  EXPECT_TRUE(sent->bytes.empty());

  ODUploadItem missing = entry(folder.file("gone.tif"), 0);
  EXPECT_FALSE(request.preparePhotoEntry(missing));

  const std::pair<const char*, bool> types[] = {{"image/BMP", true}, {"image/gif", true}, {"image/jpeg", true},
                                                {"image/png", true}, {"image/tiff", false}, {"", false}};
  for (const auto& [mime, ok] : types) {
    // 7 serves as a mark: for an unsupported type the variable has to come back untouched.
    OSType type = 7;
    EXPECT_EQ(ODFlickrFileUploadRequest::isSupportedMIME(mime, &type), ok) << mime;
    if (!ok) {
      EXPECT_EQ(type, 7u);
    }
  }
}

// Runs three files through upload and set creation and reads the server's log. Then it uploads to
// the photostream alone, and at last tries a file that cannot be converted.
TEST_F(FlickrAccount, UploadsIntoSets) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  startServer();
  auto record = std::make_shared<ODFlickrOAuth>();
  record->clientID = kFlickrKey;
  record->clientSecret = kFlickrSecret;
  record->OAuthToken = "access-token-1";
  record->OAuthTokenSecret = "access-secret-1";
  ODFlickrManager::shared().flickrService().setAuthorizer(record);
  ScratchFolder files;
  std::vector<ODUploadItem> items;
  for (int i = 0; i < 3; ++i) {
    const std::string path = files.file("p" + std::to_string(i) + (i == 2 ? ".tif" : ".jpg"));
    // The pictures are 200, 500 and 800 wide. The third is a TIFF, so one request covers both the
    // unchanged and the converted path.
    ASSERT_TRUE(test::runCommand("convert -size " + std::to_string(200 + 300 * i) + "x120 plasma:fractal " + test::shellQuoted(path)));
    ODUploadItem item{{"title", "Title " + std::to_string(i)}, {kODRequestFileNameKey, fs::path(path).filename().string()},
                      {kODRequestFilePathKey, path}, {kODRequestImageSizeKey, "0"}, {kODRequestImagePrivacyKey, "3"}};
    if (i == 1) item["description"] = "second";
    items.push_back(item);
  }
  const std::string jpeg = items[0][kODRequestFilePathKey];
  // A text as the second argument names a new set to create. The empty dictionary used further
  // down stands for the photostream without a set.
  auto request = std::make_shared<ODFlickrFileUploadRequest>(items, std::string("Trip"));
  ODFlickrManager::shared().handleUploadRequest(request);
  ASSERT_TRUE(main_.pumpUntil([&] { return !request->inProgress(); }));
  EXPECT_TRUE(request->completedOK()) << request->status();
  EXPECT_EQ(request->status(), "Upload completed successfully");
  expectAllSigned();
  std::vector<std::string> order;
  // Kept in a variable because params() returns pointers into these entries.
  std::vector<PropertyValue> log = calls();
  for (const PropertyValue& c : log) order.push_back(field(c, "method").empty() ? field(c, "path") : field(c, "method"));
  // The uploads come first, since a set needs a photo ID to be created. The first photo becomes
  // its primary one, so three files need one create and two addPhoto calls.
  EXPECT_EQ(order, (std::vector<std::string>{"/services/upload/", "/services/upload/", "/services/upload/",
                                             "flickr.photosets.create", "flickr.photosets.addPhoto",
                                             "flickr.photosets.addPhoto"}));
  ASSERT_EQ(log.size(), 6u);
  auto params = [&](std::size_t i) { return log[i].asDictionary()->objectForKey("params")->asDictionary(); };
  auto param = [&](std::size_t i, const char* key) {
    const PropertyValue* v = params(i)->objectForKey(key);
    return v && v->asString() ? *v->asString() : std::string("<absent>");
  };
  EXPECT_EQ(param(0, "description"), "<absent>") << "an empty description sends no argument";
  EXPECT_EQ(param(1, "description"), "second");
  // Privacy 3 read as public, family, friend: 0, 1, 1.
  EXPECT_EQ(param(0, "is_public") + param(0, "is_family") + param(0, "is_friend"), "011");
  // The photo IDs come from the server's upload answers in the order of the files, which ties the
  // set calls to the right uploads.
  EXPECT_EQ(param(3, "primary_photo_id"), "90001");
  EXPECT_EQ(param(3, "title"), "Trip");
  EXPECT_EQ(param(4, "photo_id"), "90002");
  EXPECT_EQ(param(5, "photo_id"), "90003");
  EXPECT_EQ(param(5, "photoset_id"), "72158001");
  const ODOrderedDictionary* first = log[0].asDictionary()->objectForKey("upload")->asDictionary();
  EXPECT_EQ(*first->objectForKey("type")->asString(), "image/jpeg");
  // The JPEG went unchanged; the TIFF was converted and its temporary copy is gone.
  bool same = false;
  // The server stores the uploads numbered from 1, so the first file is upload-1 and the TIFF is
  // upload-3.
  test::captureCommand("cmp " + test::shellQuoted(jpeg) + " " + test::shellQuoted(state_.file("upload-1.bin")), &same);
  EXPECT_TRUE(same);
  EXPECT_EQ(test::captureCommand("identify -format '%m' " + test::shellQuoted(state_.file("upload-3.bin"))), "JPEG");
  for (const ODUploadItem& item : request->fileItems()) EXPECT_FALSE(item.count(kODRequestTempFilePathKey));

  // The photostream only: no set call at all; an unreadable file ends the request.
  fs::remove(state_.file("calls.jsonl"));
  auto stream = std::make_shared<ODFlickrFileUploadRequest>(std::vector<ODUploadItem>{items[0]}, PropertyValue::Dictionary{});
  ODFlickrManager::shared().handleUploadRequest(stream);
  ASSERT_TRUE(main_.pumpUntil([&] { return !stream->inProgress(); }));
  EXPECT_TRUE(stream->completedOK());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(field(calls()[0], "path"), "/services/upload/");
  ODUploadItem broken = items[2];
  broken[kODRequestFilePathKey] = files.file("broken.tif");
  // The .tif name forces a conversion, and that fails on plain text. With a .jpg name and size 0
  // the text would have been sent unread.
  std::ofstream(broken[kODRequestFilePathKey]) << "not a picture";
  broken[kODRequestFileNameKey] = "broken.tif";
  auto failing = std::make_shared<ODFlickrFileUploadRequest>(std::vector<ODUploadItem>{broken}, std::string("X"));
  ODFlickrManager::shared().handleUploadRequest(failing);
  ASSERT_TRUE(main_.pumpUntil([&] { return !failing->inProgress(); }));
  EXPECT_FALSE(failing->completedOK());
  EXPECT_EQ(failing->status(),
            "\"broken.tif\" could not be uploaded: it could not be converted to an upload format. 0 of 1 files arrived.");
}

TEST_F(FlickrAccount, SetsAndPhotosInTheBrowser) {
  startServer();
  // The arguments of the fake's calls of a method, in order.
  auto methods = [this](const std::string& name) {
    // Copies the parameters out, because the log they are read from is gone when the lambda
    // returns.
    std::vector<PropertyValue> out;
    for (const PropertyValue& c : calls())
      if (field(c, "method") == name) out.push_back(*c.asDictionary()->objectForKey("params"));
    return out;
  };
  auto param = [](const PropertyValue& params, const char* key) { return test::callField(params, key); };

  // Created before the sign-in, so the test shows that an existing folder reacts to the notice and
  // starts to list by itself.
  auto folder = ODFlickrPhotoSetsList::make(nullptr);
  EXPECT_FALSE(folder->isVisible()) << "hidden while signed out";
  EXPECT_EQ(folder->displayName(), "Flickr Photos");
  signInAsTester();
  EXPECT_TRUE(folder->isVisible());
  EXPECT_EQ(folder->displayName(), "Flickr Photos: tester");

  // Three pages of one set each (each a dictionary, not an array); the listing ends after
  // the third. Each set's icon is its primary photo at the medium size.
  ASSERT_TRUE(pump([&] { return !folder->isFetching() && folder->foldersOnlyVisible(false).size() == 3; }));
  std::vector<std::string> pages, titles;
  for (const PropertyValue& p : methods("flickr.photosets.getList")) pages.push_back(param(p, "page"));
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3"}));
  for (const auto& set : folder->foldersOnlyVisible(false)) titles.push_back(set->displayName());
  EXPECT_EQ(titles, (std::vector<std::string>{"Holiday", "Work", "Untitled"}));
  // The folder's address carries the ID, so a set without a title still has a usable and distinct
  // name.
  EXPECT_EQ(fs::path(folder->foldersOnlyVisible(false)[2]->url()).filename(), "72157003") << "no title: the ID alone";
  auto holiday = std::static_pointer_cast<ODFlickrPhotoSet>(folder->foldersOnlyVisible(false)[0]);
  auto work = std::static_pointer_cast<ODFlickrPhotoSet>(folder->foldersOnlyVisible(false)[1]);
  ASSERT_TRUE(pump([&] { return holiday->previewImageSizeKey().has_value(); }));
  EXPECT_EQ(*holiday->previewImageSizeKey(), kODFlickrMediumSize);
  EXPECT_EQ(param(methods("flickr.photos.getInfo").at(0), "photo_id"), "5000");
  expectAllSigned();

  // 250 photos in three pages of getPhotos; opening the set again while it lists asks nothing more.
  holiday->reloadContents();
  // The second call comes while the first listing runs and must not start another one. The count
  // below would show it.
  holiday->reloadContents();
  work->reloadContents();
  ASSERT_TRUE(pump([&] { return !holiday->isFetching() && holiday->filesOnlyVisible(false).size() == 250; }));
  ASSERT_TRUE(pump([&] { return !work->isFetching() && work->filesOnlyVisible(false).size() == 2; }));
  // Three pages for the 250 photos and one for the two of the other set.
  EXPECT_EQ(methods("flickr.photosets.getPhotos").size(), 4u);
  EXPECT_EQ(param(methods("flickr.photosets.getPhotos").at(0), "extras"), "original_format,o_dims,url_o");
  auto photoAt = [](const std::shared_ptr<ODFlickrPhotoSet>& set, std::size_t i) {
    return std::static_pointer_cast<ODFlickrPhotoItem>(set->filesOnlyVisible(false).at(i));
  };
  auto first = photoAt(holiday, 0), evil = photoAt(holiday, 1), hidden = photoAt(work, 0);
  // The browser shows the title as it came. It is made a safe name later, when the photo is
  // written to disk.
  EXPECT_EQ(evil->displayName(), "../evil");
  EXPECT_EQ(first->dimensions(), std::nullopt) << "before the size list";

  // The preview: at first a record without a picture while the thumbnail, the size list
  // and the EXIF answer are fetched together; then the picture, 1024x768 and the summary.
  if (test::havePillow()) {
    // The first request starts the fetching. It returns an object at once, whose picture is still
    // null, so the caller must test image() before drawing.
    EXPECT_FALSE(first->previewImageAtPath(first->url(), "p", CGSize{100, 100}, 0)->image());
    ASSERT_TRUE(pump([&] { return first->dimensions().has_value() && first->exifInformation(); }));
    ASSERT_TRUE(pump([&] { return first->previewImageAtPath(first->url(), "p", CGSize{100, 100}, 0)->image() != nullptr; }));
    EXPECT_EQ(*first->dimensions(), "1024x768");
    const auto info = first->exifInfo();
    EXPECT_EQ(*info->objectForKey(kODPreviewImagePropertyExifDimensionsKey)->asString(), "1024x768");
    EXPECT_FALSE(*info->objectForKey(kODPreviewImagePropertyExifRotationKey)->asBool());
    // The preview was asked for again and again while waiting, yet the size list was fetched once.
    EXPECT_EQ(methods("flickr.photos.getSizes").size(), 1u);
  }

  // Copy To: the original of a photo, the large size of one whose owner hides the
  // original, each under its title made a safe name in the chosen folder only.
  ScratchFolder downloads;
  // The target lies one level inside the scratch folder, so a "../evil" that got through would
  // land next to it, where the count of 1 below would catch it.
  const std::string target = downloads.file("into");
  fs::create_directory(target);
  auto transfer = std::make_shared<ODFlickrItemTransferOperation>(
      std::vector<std::shared_ptr<ODFlickrPhotoItem>>{first, evil, hidden}, target);
  transfer->start();
  ASSERT_TRUE(pump([&] { return transfer->finished(); }));
  std::set<std::string> got;
  for (const auto& e : fs::directory_iterator(target)) got.insert(e.path().filename().string());
  EXPECT_EQ(got, (std::set<std::string>{"Photo 5000.jpg", "evil.jpg", "Photo 6000.jpg"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads.path()), fs::directory_iterator()), 1) << "nothing beside the folder";
  std::map<std::string, std::string> served;  // photo/size -> sha256 the fake sent
  for (const PropertyValue& c : calls())
    if (field(c, "path").rfind("/photos/", 0) == 0) {
      const PropertyValue& p = *c.asDictionary()->objectForKey("params");
      served[param(p, "photo") + "/" + param(p, "size")] = field(c, "sha256");
    }
  // The last file is checked against size "b", the large one, because its owner hides the
  // original. Comparing checksums with what the server sent shows that the right size was saved
  // whole.
  const std::pair<const char*, const char*> files[] = {
      {"Photo 5000.jpg", "5000/o"}, {"evil.jpg", "5001/o"}, {"Photo 6000.jpg", "6000/b"}};
  for (const auto& [name, key] : files) {
    const std::string sum = test::captureCommand("sha256sum " + test::shellQuoted(target + "/" + name));
    ASSERT_TRUE(served.count(key)) << key;
    // sha256sum prints 64 hex digits and then the file name, so the rest is cut off.
    EXPECT_EQ(sum.substr(0, 64), served[key]) << name;
  }
  // A destination without a folder part is refused: nothing is written.
  auto nowhere = std::make_shared<ODFlickrItemTransferOperation>(std::vector<std::shared_ptr<ODFlickrPhotoItem>>{first}, "");
  nowhere->start();
  ASSERT_TRUE(pump([&] { return nowhere->finished(); }));
  // With an empty destination a relative name would end up in the working directory, so that is
  // where the test looks.
  EXPECT_FALSE(fs::exists("Photo 5000.jpg"));
  // A photo whose address parts are unsafe is a failure the user is shown; nothing is written.
  auto odd = ODOrderedDictionary::dictionary();
  for (const auto& [key, value] : {std::pair<const char*, const char*>{"id", "9"}, {"server", "../x"}, {"secret", "s"}, {"title", "odd"}})
    odd->setObject(std::string(value), key);
  const std::string elsewhere = downloads.file("elsewhere");
  fs::create_directory(elsewhere);
  auto refused = std::make_shared<ODFlickrItemTransferOperation>(
      std::vector<std::shared_ptr<ODFlickrPhotoItem>>{ODFlickrPhotoItem::photoWithEntry(*odd, holiday)}, elsewhere);
  std::vector<std::string> shown;
  refused->showError = [&](const std::string& message) {
    shown.push_back(message);
    return true;
  };
  refused->start();
  ASSERT_TRUE(pump([&] { return refused->finished(); }));
  EXPECT_EQ(shown, std::vector<std::string>{"Invalid request"});
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // Delete: one call for the photo, then the set lists its photos anew without it.
  const std::size_t listingsBefore = methods("flickr.photosets.getPhotos").size();
  auto removal = std::make_shared<ODFlickrItemDeleteOperation>(std::vector<std::shared_ptr<ODFlickrPhotoItem>>{photoAt(holiday, 2)});
  removal->start();
  ASSERT_TRUE(pump([&] { return removal->finished(); }));
  ASSERT_EQ(methods("flickr.photos.delete").size(), 1u);
  EXPECT_EQ(param(methods("flickr.photos.delete")[0], "photo_id"), "5002");
  ASSERT_TRUE(pump([&] { return !holiday->isFetching() && holiday->filesOnlyVisible(false).size() == 249; }));
  // The 249 photos left still take three pages. The rise by exactly 3 shows one new listing and no
  // more.
  EXPECT_EQ(methods("flickr.photosets.getPhotos").size(), listingsBefore + 3);
  expectAllSigned();

  // Signing out empties and hides the folder.
  ODFlickrManager::shared().signOut();
  EXPECT_FALSE(folder->isVisible());
  // The sets belonged to the account, so they must be gone and not just hidden with the folder.
  EXPECT_TRUE(folder->foldersOnlyVisible(false).empty());
}

// The page count comes from the service and must not drive the listing without bound. Each plan
// makes the server claim something false, and the pages asked for show where the listing stops.
TEST_F(FlickrAccount, HostileSetListPagesEndTheListing) {
  startServer();
  signInAsTester();
  // What the fake claims, and the pages the listing asks for before it ends.
  const std::pair<const char*, std::vector<std::string>> plans[] = {
      {R"({"pages":"1000000000"})", {"1", "2", "3", "4"}},  // page 4 brings nothing
      {R"({"page":"1"})", {"1", "2"}},                       // the second answer is page 1 again
      {R"({"pages":"99999999999999999999999"})", {"1"}},
      {R"({"pages":"-3"})", {"1"}}};
  for (const auto& [plan, asked] : plans) {
    // Written before the folder is created, as the account is signed in and the folder begins to
    // list on its own.
    std::ofstream(state_.file("scenario.json")) << plan;
    fs::remove(state_.file("calls.jsonl"));
    auto folder = ODFlickrPhotoSetsList::make(nullptr);
    // isFetching() is also false before the listing has begun, so the condition asks for a logged
    // call as well.
    ASSERT_TRUE(pump([&] {
      const auto log = calls();
      return !folder->isFetching() && std::any_of(log.begin(), log.end(), [](const PropertyValue& c) {
        return field(c, "method") == "flickr.photosets.getList";
      });
    })) << plan;
    // A listing that wrongly went on would ask for its next page in this time and make the
    // comparison below fail.
    main_.pumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(folder->isFetching()) << plan;
    std::vector<std::string> pages;
    for (const PropertyValue& c : calls())
      if (field(c, "method") == "flickr.photosets.getList")
        pages.push_back(test::callField(*c.asDictionary()->objectForKey("params"), "page"));
    EXPECT_EQ(pages, asked) << plan;
  }
}

TEST_F(FlickrAccount, UnreadableSetAnswersShowAnErrorRowInTheBrowser) {
  startServer();
  auto folder = ODFlickrPhotoSetsList::make(nullptr);
  signInAsTester();
  ASSERT_TRUE(pump([&] { return !folder->isFetching() && folder->foldersOnlyVisible(false).size() == 3; }));
  auto work = std::static_pointer_cast<ODFlickrPhotoSet>(folder->foldersOnlyVisible(false)[1]);
  // The set's listing is asked for on the main thread's next turn: waited for by its call.
  std::size_t asked = 0;
  const auto listed = [&] {
    const auto log = calls();
    return !work->isFetching() && std::size_t(std::count_if(log.begin(), log.end(), [](const PropertyValue& c) {
             return field(c, "method") == "flickr.photosets.getPhotos";
           })) == asked;
  };
  const std::string unreadable = "The album could not be read: Flickr sent an answer that cannot be read: ";
  // For the very deep answer the parser's own refusal comes before the depth check, so its text is
  // that of malformed XML. An HTML page parses but is not an answer of the service, and so it has
  // a reason of its own.
  const test::HostileAlbumAnswer answers[] = {
      {"deep", unreadable + "the answer is no well-formed XML."},
      {"huge", unreadable + "the answer is larger than 8 MB."},
      {"entities", unreadable + "the answer declares external entities."},
      {"garbage", unreadable + "the answer is no well-formed XML."},
      {"html", unreadable + "it is not an answer of the service."},
  };
  for (const auto& a : answers) {
    // The server must find the plan before the reload asks for the photos, so the file is written
    // first. The temporary stream closes it at the end of the statement.
    std::ofstream(state_.file("scenario.json")) << std::string(R"({"photos":")") + a.plan + "\"}";
    work->reloadFromService();
    ++asked;
    ASSERT_TRUE(pump(listed)) << a.plan;
    // The error row stands alone: rows of an earlier listing are replaced, so old photos do not
    // look current.
    EXPECT_EQ(test::browserRows(work), std::vector<std::string>{"Could not be read"}) << a.plan;
    EXPECT_EQ(test::browserFailures(work), std::vector<std::string>{a.failure}) << a.plan;
  }
  // A readable answer lists the photos again.
  std::ofstream(state_.file("scenario.json")) << "{}";
  work->reloadFromService();
  ++asked;
  ASSERT_TRUE(pump(listed));
  // The two photos are back and the error row is gone, so a failed listing does not stick to the
  // set.
  EXPECT_EQ(test::browserRows(work).size(), 2u);
}

}  // namespace
}  // namespace od
