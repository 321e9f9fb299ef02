// The Google Photos client: the thumbnail and preview choices, the readers of the
// service's answers, and whole conversations with a loopback server
// (tests/photo_services/google_server.py) that plays the sign-in page, the token
// endpoint (it checks the PKCE verifier itself) and the Library API, recording every
// request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Foundation/JSONReader.h"
#include "Platform/Security/ODKeychain.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosItems.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosManager.h"
#include "Shared/PhotoServices/GooglePhotos/ODGoolglePhotosFileUploadRequest.h"
#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/PhotoServicesTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

std::vector<ODGoogleThumbnail> thumbs(std::initializer_list<std::pair<int, int>> sizes) {
  std::vector<ODGoogleThumbnail> out;
  for (auto [w, h] : sizes) out.push_back({"t" + std::to_string(w), w, h});
  return out;
}

TEST(GooglePhotosChoices, ThumbnailForSizeAndPreviewReuse) {
  const auto wide = thumbs({{72, 48}, {144, 96}, {288, 192}});
  EXPECT_EQ(ODGooglePhotosManager::thumbnailForSize(100, 100, wide)->width, 144);
  EXPECT_EQ(ODGooglePhotosManager::thumbnailForSize(500, 500, wide)->width, 288);
  EXPECT_EQ(ODGooglePhotosManager::thumbnailForSize(40, 60, thumbs({{48, 72}}))->height, 72);
  EXPECT_FALSE(ODGooglePhotosManager::thumbnailForSize(10, 10, {}));

  struct Case {
    int reqW, reqH, haveW, haveH;
    std::vector<ODGoogleThumbnail> thumbnails;
    bool serves;
  } cases[] = {
      {100, 100, 200, 150, wide, true},
      {400, 400, 200, 150, wide, false},  // a 288-wide thumbnail beats 200
      {400, 400, 200, 150, thumbs({{80, 53}, {160, 107}}), true},
      {400, 400, 150, 200, thumbs({{96, 144}, {192, 288}}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ODGooglePhotosManager::previewImageServes(c.reqW, c.reqH, c.haveW, c.haveH, c.thumbnails), c.serves)
        << c.reqW << " " << c.haveW << "x" << c.haveH;
}

TEST(GooglePhotosAnswers, HostileAnswersGiveErrorsAndSafeNames) {
  std::string why;
  EXPECT_FALSE(parseGoogleTokenAnswer(R"({"refresh_token":"r","expires_in":3600})", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(parseGoogleAlbumsPage("<html><body>Sign in</body></html>", &why));
  EXPECT_FALSE(parseGoogleAlbumsPage(R"({"albums":"none"})", &why));
  const auto page = parseGoogleAlbumsPage(R"({"albums":[{"id":"a","title":"T","mediaItemsCount":"99999999999"},{"title":"no id"}]})", &why);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->albums.size(), 1u);
  EXPECT_EQ(page->albums[0].mediaItemsCount, 0) << "a count out of range counts as absent";
  EXPECT_FALSE(parseGoogleBatchCreate(R"({"newMediaItemResults":[{"status":{"code":3,"message":"nope"}}]})", &why));
  EXPECT_EQ(why, "nope");

  const auto item = parseGoogleMediaItem(
      R"({"id":"x","mediaMetadata":{"creationTime":"2021-01-02T03:04:05.5+01:00","width":"4000","height":"3000",)"
      R"("photo":{"exposureTime":"0.125s","apertureFNumber":2.8,"isoEquivalent":200}}})",
      &why);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->width, 4000);
  EXPECT_EQ(*item->creationTime, 1609556645 - 3600);
  EXPECT_EQ(item->exif.at("exposure"), "0.125");
  EXPECT_EQ(item->exif.at("fstop"), "2.8");

  const std::pair<const char*, const char*> names[] = {
      {"../../.bashrc", "_.._.bashrc"}, {"..", "fallback"}, {".", "fallback"}, {"a\nb/c", "a_b_c"},
      {"", "fallback"}, {"Beach.jpg", "Beach.jpg"}};
  for (const auto& [title, name] : names) EXPECT_EQ(safeFileNameOfTitle(title, "fallback"), name) << title;
}

TEST(GooglePhotosItems, ExifShortTextAndDimensions) {
  struct Case {
    std::map<std::string, std::string> exif;
    const char* text;
  } cases[] = {
      {{{"exposure", "0.125"}, {"fstop", "2.8"}, {"focallength", "35"}, {"iso", "200"}}, "f2.8 1/8s 35.0mm ISO200"},
      {{{"exposure", "2"}}, "2.0s"},
      {{{"exposure", "1"}}, "1.0s"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(googleExifSummary(c.exif).shortText, c.text);
  EXPECT_EQ(*googleExifSummary({{"flash", "False"}}).flash, false);
  EXPECT_EQ(*googleExifSummary({{"flash", "true"}}).flash, true);
  EXPECT_EQ(*googleExifSummary({{"flash", "fired"}}).flash, true);
  EXPECT_FALSE(googleExifSummary({}).flash);
  EXPECT_EQ(*googleDimensions(4000, 3000), "4000x3000");
  EXPECT_FALSE(googleDimensions(0, 3000));
}

TEST(GooglePhotosSignIn, LoopbackRedirectTakesTheFirstAnswerForItsPathOnly) {
  OD_REQUIRE_INSTALLED(test::haveTool("curl"), "curl");
  test::PostedMainQueue main;
  std::vector<std::string> queries;
  ODLoopbackRedirectReceiver receiver;
  ASSERT_TRUE(receiver.start([&](const std::string& query) { queries.push_back(query); }));
  const std::string base = receiver.redirectURI();
  ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u);
  auto status = [](const std::string& url) {
    return test::captureCommand("curl -s --max-time 20 -o /dev/null -w '%{http_code}' " + test::shellQuoted(url));
  };
  EXPECT_EQ(status(base + "favicon.ico"), "404");
  EXPECT_EQ(status(base + "?code=c1&state=s1"), "200");
  ASSERT_TRUE(main.pumpUntil([&] { return !queries.empty(); }));
  EXPECT_EQ(queries, (std::vector<std::string>{"code=c1&state=s1"}));
  EXPECT_EQ(queryParameter(queries[0], "code"), "c1");
  EXPECT_FALSE(queryParameter(queries[0], "error"));
  EXPECT_EQ(status(base + "?code=c2&state=s1"), "000") << "nobody listens after the first answer";
  receiver.stop();
}

constexpr const char* kClientID = "123456789012-test.apps.example.org";
constexpr const char* kClientSecret = "abcdefghijklmnopqrstuvwx";

class GooglePhotosServer : public ::testing::Test {
 protected:
  static std::function<void(const std::string&)> opener(std::vector<std::string>* opened, const bool* follow) {
    // The user's browser: follows the sign-in page's redirect to the loopback address.
    return [opened, follow](const std::string& url) {
      opened->push_back(url);
      if (*follow) test::runCommand("curl -s -L -o /dev/null " + test::shellQuoted(url));
    };
  }

  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::haveTool("curl"), "curl");
    test::startCoreAsInstalled();
    const std::string script = std::string(OD_SOURCE_DIR) + "/tests/photo_services/google_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/bin/python3", "python3", script.c_str(), state_.path().c_str(), kClientID, kClientSecret, nullptr);
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(state_.file("port")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(state_.file("port")) >> port_;
    ASSERT_GT(port_, 0) << "the test server did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(port_);
    setenv("OD_GOOGLE_CLIENT_ID", kClientID, 1);
    setenv("OD_GOOGLE_CLIENT_SECRET", kClientSecret, 1);
    setenv("OD_GOOGLE_AUTH_URL", (base + "/auth").c_str(), 1);
    setenv("OD_GOOGLE_TOKEN_URL", (base + "/token").c_str(), 1);
    setenv("OD_GOOGLE_PHOTOS_API_URL", base.c_str(), 1);
    keychain_.install();
    ODKeychain::clearSessionPasswords();
    ODGooglePhotosManager::sharedGooglePhotosManager().restore();
    setUploadNoticeSink([this](const std::string& title, const std::string&, const std::string& text) {
      notices_.push_back(title + "|" + text);
    });
  }
  void TearDown() override {
    setUploadNoticeSink({});
    ODGooglePhotosManager::sharedGooglePhotosManager().signOut();
    ODPSActivityModel::shared().removeAll();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    keychain_.restore();
    for (const char* name : {"OD_GOOGLE_CLIENT_ID", "OD_GOOGLE_CLIENT_SECRET", "OD_GOOGLE_AUTH_URL",
                             "OD_GOOGLE_TOKEN_URL", "OD_GOOGLE_PHOTOS_API_URL"})
      unsetenv(name);
    ODGooglePhotosManager::sharedGooglePhotosManager().restore();
  }

  void scenario(const std::string& json) { std::ofstream(state_.file("scenario.json")) << json; }
  /// "METHOD path" of every request, in order.
  std::vector<std::string> calls(bool apiOnly = true) const {
    std::vector<std::string> out;
    std::ifstream in(state_.file("calls.jsonl"));
    for (std::string line; std::getline(in, line);) {
      std::optional<PropertyValue> v = readJSON(line);
      if (!v || !v->asDictionary()) continue;
      const std::string path = *v->asDictionary()->objectForKey("path")->asString();
      if (apiOnly && path.rfind("/v1/", 0) != 0) continue;
      out.push_back(*v->asDictionary()->objectForKey("method")->asString() + " " + path);
    }
    return out;
  }

  /// Runs a sign-in to its end; the alert's message, empty when none was shown.
  std::string signIn() {
    bool closed = false;
    std::string alert;
    ODGoogleSignInSession::View view;
    view.close = [&] { closed = true; };
    view.alert = [&](const std::string& message, const std::string&) { alert = message; };
    ODGoogleSignInSession session(view);
    session.start();
    EXPECT_TRUE(main_.pumpUntil([&] { return closed; }));
    return alert;
  }

  std::shared_ptr<ODGoolglePhotosFileUploadRequest> upload(const std::vector<std::string>& paths, int tag,
                                                           std::optional<std::string> newAlbum) {
    std::vector<ODUploadItem> items;
    for (const std::string& p : paths)
      items.push_back({{kODGoogleItemTitleKey, fs::path(p).filename().string()},
                       {kODRequestFilePathKey, p},
                       {kODRequestImageSizeKey, std::to_string(tag)}});
    std::shared_ptr<ODGoolglePhotosFileUploadRequest> request;
    if (newAlbum) {
      request = std::make_shared<ODGoolglePhotosFileUploadRequest>(items, *newAlbum, std::vector<ODGoogleAlbum>{});
    } else {
      ODGoogleAlbum album;
      album.id = "alb-3";
      album.isWriteable = true;
      request = std::make_shared<ODGoolglePhotosFileUploadRequest>(items, album);
    }
    ODGooglePhotosManager::sharedGooglePhotosManager().handleUploadRequest(request);
    main_.pumpUntil([&] { return !request->inProgress(); });
    return request;
  }

  std::vector<std::string> opened_;
  bool browserFollows_ = true;
  test::PostedMainQueue main_{opener(&opened_, &browserFollows_)};
  ScratchFolder state_, files_;
  int port_ = 0;
  pid_t pid_ = -1;
  test::MemoryKeychain keychain_;
  std::vector<std::string> notices_;
};

TEST_F(GooglePhotosServer, SignInKeepsOnlyTheRefreshTokenAndSignOutPostsOnce) {
  ODGooglePhotosManager& manager = ODGooglePhotosManager::sharedGooglePhotosManager();
  std::vector<int> types;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([&](const auto& n) {
        if (const int* t = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey)) types.push_back(*t);
      }));
  EXPECT_FALSE(manager.signedInUsername());
  EXPECT_EQ(signIn(), "");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_NE(opened_[0].find("code_challenge_method=S256"), std::string::npos);
  ASSERT_TRUE(manager.isSignedIn());
  EXPECT_EQ(*manager.signedInUsername(), "tester@example.org");
  const auto stored = ODAccountStore::loadAuth(kODGooglePhotosKeychainItemName);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("refreshToken"), "rt-0");
  for (const auto& [k, v] : *stored) EXPECT_EQ(v.find("at-"), std::string::npos) << "no access token is kept: " << k;

  // A restart: the account comes back from the keyring and its first call trades the
  // refresh token for a new access token.
  manager.restore();
  EXPECT_EQ(*manager.signedInUsername(), "tester@example.org");
  std::vector<ODGoogleAlbum> albums;
  bool done = false;
  auto ticket = manager.fetchAlbumsList([&](ODGoogleTicket&, const std::vector<ODGoogleAlbum>& a,
                                            const std::optional<ODServiceError>& e) {
    EXPECT_FALSE(e) << (e ? e->description : "");
    albums = a;
    done = true;
  });
  ASSERT_TRUE(ticket);
  ASSERT_TRUE(main_.pumpUntil([&] { return done; }));
  ASSERT_EQ(albums.size(), 3u) << "the second page is followed";
  EXPECT_EQ(albums[2].title, "Made Here");

  // An album list in HTML, and one that claims 5 GB and breaks off: a failure each.
  for (const char* plan : {R"({"albums":"html"})", R"({"albums":"huge"})"}) {
    scenario(plan);
    std::optional<ODServiceError> failure;
    done = false;
    auto hostile = manager.fetchAlbumsList([&](ODGoogleTicket&, const std::vector<ODGoogleAlbum>& a,
                                               const std::optional<ODServiceError>& e) {
      EXPECT_TRUE(a.empty());
      failure = e;
      done = true;
    });
    ASSERT_TRUE(main_.pumpUntil([&] { return done; })) << plan;
    ASSERT_TRUE(failure) << plan;
    EXPECT_FALSE(failure->description.empty()) << plan;
  }
  scenario("{}");

  manager.signOut();
  EXPECT_FALSE(manager.isSignedIn());
  EXPECT_TRUE(keychain_.items.empty());
  manager.signOut();  // not signed in: no notice
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(types, (std::vector<int>{0, 0}));
}

TEST_F(GooglePhotosServer, FailedAndCancelledSignInsStaySignedOut) {
  ODGooglePhotosManager& manager = ODGooglePhotosManager::sharedGooglePhotosManager();
  // A wrong verifier is refused by the token endpoint.
  bool done = false;
  std::optional<ODServiceError> error;
  auto ticket = manager.googlePhotosService().exchangeCode("code-0", "wrong-verifier", "http://127.0.0.1:1/",
                                                           [&](ODGoogleTicket&, const std::string&,
                                                               const std::optional<ODServiceError>& e) {
                                                             error = e;
                                                             done = true;
                                                           });
  ASSERT_TRUE(main_.pumpUntil([&] { return done; }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 400);

  for (const char* plan : {R"({"token":"no_access"})", R"({"token":"no_refresh"})"}) {
    scenario(plan);
    EXPECT_FALSE(signIn().empty()) << plan;
    EXPECT_FALSE(manager.isSignedIn()) << plan;
    EXPECT_TRUE(keychain_.items.empty()) << plan;
  }
  scenario("{}");

  // Cancel and close: nothing shown, nothing posted.
  int posted = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([&](const auto&) { ++posted; }));
  for (std::int64_t code : {kODGoogleSignInCancelled, kODGoogleSignInWindowClosed}) {
    bool closed = false, alerted = false;
    ODGoogleSignInSession::View view;
    view.close = [&] { closed = true; };
    view.alert = [&](const std::string&, const std::string&) { alerted = true; };
    browserFollows_ = false;  // the user never finishes in the browser
    ODGoogleSignInSession session(view);
    session.start();
    session.cancel(code);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(alerted);
  }
  browserFollows_ = true;
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(posted, 0);
  EXPECT_FALSE(manager.isSignedIn());

  // No server at the token address: the no-connection alert.
  setenv("OD_GOOGLE_TOKEN_URL", "http://127.0.0.1:1/token", 1);
  manager.restore();
  EXPECT_EQ(signIn(), "Cannot sign in to account");
}

TEST_F(GooglePhotosServer, TwoFilesIntoANewAlbumInOrderAndConverted) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("identify"), "ImageMagick");
  ASSERT_EQ(signIn(), "");
  const std::string pngPath = files_.file("marked.png"), tiffPath = files_.file("wide.tif");
  ASSERT_TRUE(test::runCommand("convert -size 1200x300 gradient:red-blue " + test::shellQuoted(pngPath)));
  ASSERT_TRUE(test::runCommand("convert -size 1600x400 gradient:green-white -compress none " + test::shellQuoted(tiffPath)));

  auto first = upload({pngPath}, 0, "Trip");
  EXPECT_EQ(first->status(), "Upload completed successfully");
  EXPECT_TRUE(first->completedOK());
  auto second = upload({tiffPath, pngPath}, 3, std::nullopt);
  EXPECT_EQ(second->status(), "Upload completed successfully");
  EXPECT_EQ(calls(), (std::vector<std::string>{"POST /v1/albums", "POST /v1/mediaItems:search", "POST /v1/uploads",
                                               "POST /v1/mediaItems:batchCreate", "POST /v1/mediaItems:search",
                                               "POST /v1/uploads", "POST /v1/mediaItems:batchCreate",
                                               "POST /v1/uploads", "POST /v1/mediaItems:batchCreate"}));
  // The PNG at its own size went unchanged; the TIFF became a JPEG at most 800 wide.
  EXPECT_EQ(test::sha256Of(state_.file("uploads/up-0.bin")), test::sha256Of(pngPath));
  EXPECT_EQ(test::captureCommand("identify -format '%m %w' " + test::shellQuoted(state_.file("uploads/up-1.bin"))),
            "JPEG 800");
  for (const auto& request : {first, second})
    for (const ODUploadItem& item : request->fileItems()) EXPECT_EQ(item.count(kODRequestTempFilePathKey), 0u);
  EXPECT_EQ(notices_.size(), 2u);

  // A failing upload ends the request with the service's words; an empty album name
  // and a request with no album end at once.
  scenario(R"({"upload":"fail"})");
  auto failed = upload({pngPath, pngPath}, 0, std::nullopt);
  EXPECT_EQ(failed->status(), "\"marked.png\" could not be uploaded: The upload broke. 0 of 2 files arrived.");
  EXPECT_FALSE(failed->completedOK());
  EXPECT_EQ(failed->currentItem(), 0);
  for (auto request : {std::make_shared<ODGoolglePhotosFileUploadRequest>(std::vector<ODUploadItem>{{}}, "",
                                                                         std::vector<ODGoogleAlbum>{}),
                       std::make_shared<ODGoolglePhotosFileUploadRequest>(std::vector<ODUploadItem>{{}}, std::nullopt)}) {
    ODGooglePhotosManager::sharedGooglePhotosManager().handleUploadRequest(request);
    EXPECT_FALSE(request->inProgress());
    EXPECT_EQ(request->status(), "Invalid request");
  }
}

TEST_F(GooglePhotosServer, APausedUploadSendsNothingUntilResumed) {
  ASSERT_EQ(signIn(), "");
  scenario(R"({"upload":"slow"})");
  // Large enough that what the socket buffers hold is a small part of it.
  const std::string path = files_.file("big.jpg");
  {
    std::string bytes(std::size_t(12) << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) ^ (i >> 9));
    bytes[0] = char(0xFF), bytes[1] = char(0xD8);
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ODGoogleAlbum album;
  album.id = "alb-3";
  album.isWriteable = true;
  auto request = std::make_shared<ODGoolglePhotosFileUploadRequest>(
      std::vector<ODUploadItem>{{{kODRequestFilePathKey, path}, {kODRequestImageSizeKey, "0"}}}, album);
  EXPECT_TRUE(request->uploadCanBePaused());
  int announced = 0;
  request->pauseUpload();  // nothing is being sent yet: nothing to hold
  EXPECT_FALSE(request->uploadPaused());
  ODGooglePhotosManager::sharedGooglePhotosManager().handleUploadRequest(request);
  request->setChangeObserver([&] { ++announced; });
  auto received = [&] {
    std::uint64_t n = 0;
    std::ifstream(state_.file("received")) >> n;
    return n;
  };
  ASSERT_TRUE(main_.pumpUntil([&] { return request->uploadInProgress() && received() > 0; }));
  const int before = announced;
  request->pauseUpload();
  EXPECT_TRUE(request->uploadPaused());
  EXPECT_GT(announced, before);
  // What left before the pause drains; after that the server gets nothing more.
  std::uint64_t settled = received();
  for (int quiet = 0; quiet < 2;) {
    main_.pumpFor(std::chrono::milliseconds(750));
    const std::uint64_t now = received();
    quiet = now == settled ? quiet + 1 : 0;
    settled = now;
  }
  const std::string statusWhileHeld = request->status();
  main_.pumpFor(std::chrono::seconds(2));
  EXPECT_EQ(received(), settled);
  EXPECT_LT(settled, std::uint64_t(12) << 20);
  EXPECT_EQ(request->status(), statusWhileHeld);
  EXPECT_TRUE(request->inProgress());

  request->resumeUpload();
  EXPECT_FALSE(request->uploadPaused());
  ASSERT_TRUE(main_.pumpUntil([&] { return !request->inProgress(); }));
  EXPECT_EQ(request->status(), "Upload completed successfully");
  EXPECT_EQ(test::sha256Of(state_.file("uploads/up-0.bin")), test::sha256Of(path));
  const auto sent = calls();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "POST /v1/uploads"), 1) << "held, not sent again";
}

TEST_F(GooglePhotosServer, TheTimeATransferIsHeldDoesNotCountAgainstItsTimeout) {
  auto post = [&](long timeout, std::optional<ODHTTPAnswer>* answer) {
    ODHTTPRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(port_) + "/v1/uploads";
    r.body = std::string(std::size_t(1) << 20, 'b');
    r.timeoutSeconds = timeout;
    return ODHTTPWorker::start(std::move(r), [answer](ODHTTPAnswer a) { *answer = std::move(a); });
  };
  // Held from before it begins, for longer than its timeout: it still gets its answer.
  scenario(R"({"upload":"slow","chunk":262144,"delay":0.01})");
  std::optional<ODHTTPAnswer> held;
  auto transfer = post(2, &held);
  ODHTTPWorker::pause(transfer);
  EXPECT_TRUE(ODHTTPWorker::isPaused(transfer));
  main_.pumpFor(std::chrono::seconds(3));
  EXPECT_FALSE(held) << "nothing arrives while held";
  ODHTTPWorker::resume(transfer);
  ASSERT_TRUE(main_.pumpUntil([&] { return held.has_value(); }));
  EXPECT_FALSE(held->error) << held->error->description;
  EXPECT_EQ(held->status, 401) << "the server's answer (the request carried no token)";

  // A transfer that runs past its timeout still ends with the timeout.
  scenario(R"({"upload":"slow","chunk":4096,"delay":0.05})");
  std::optional<ODHTTPAnswer> slow;
  post(1, &slow);
  ASSERT_TRUE(main_.pumpUntil([&] { return slow.has_value(); }));
  ASSERT_TRUE(slow->error);
  EXPECT_EQ(slow->error->code, 28) << "libcurl's operation timed out";
}

TEST_F(GooglePhotosServer, SmallFilesAreReadLargerOnesStreamed) {
  ODGoolglePhotosFileUploadRequest request(std::vector<ODUploadItem>{}, std::nullopt);
  for (std::uint64_t size : {kODGoogleInMemoryUploadLimit, kODGoogleInMemoryUploadLimit + 1}) {
    const std::string path = files_.file("f" + std::to_string(size) + ".JPG");
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    ODUploadItem item{{kODRequestFilePathKey, path}, {kODRequestImageSizeKey, "0"}};
    auto prepared = request.preparePhotoEntry(item);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->mimeType, "image/jpeg");
    EXPECT_EQ(prepared->bytes.size(), size <= kODGoogleInMemoryUploadLimit ? size : 0u);
    EXPECT_EQ(prepared->streamPath.empty(), size <= kODGoogleInMemoryUploadLimit);
  }
}

TEST_F(GooglePhotosServer, AccountFolderAlbumsRemovalAndDownload) {
  auto pump = [this](const std::function<bool()>& done) {
    return main_.pumpUntil([&] {
      drainMainQueue();
      return done();
    });
  };
  auto folder = ODGooglePhotosUserAlbumsFeed::make(nullptr);
  EXPECT_FALSE(folder->isVisible()) << "hidden while signed out";
  folder->reloadContents();
  EXPECT_TRUE(folder->foldersOnlyVisible(false).empty());

  ASSERT_EQ(signIn(), "");
  EXPECT_TRUE(folder->isVisible());
  EXPECT_EQ(folder->displayName(), "Google+ Photos: tester@example.org");
  EXPECT_TRUE(folder->treeViewDataCell()->displaysProgress()) << "the album list is being fetched";
  ASSERT_TRUE(pump([&] { return !folder->isFetching() && folder->foldersOnlyVisible(false).size() == 3; }));
  std::vector<std::string> titles;
  for (const auto& a : folder->foldersOnlyVisible(false)) titles.push_back(a->displayName());
  EXPECT_EQ(titles, (std::vector<std::string>{"Summer", "Winter", "Made Here"}));

  // Covers: each album with pictures fetches its cover's smallest cut when it is made;
  // a larger preview fetches the cut that fits and shows the small one meanwhile.
  if (test::havePillow()) {
    auto summerCover = std::static_pointer_cast<ODGooglePhotosAlbumFeed>(folder->foldersOnlyVisible(false)[0]);
    auto winter = std::static_pointer_cast<ODGooglePhotosAlbumFeed>(folder->foldersOnlyVisible(false)[1]);
    auto count = [this](const char* call) {
      const auto all = calls(false);
      return std::count(all.begin(), all.end(), call);
    };
    ASSERT_TRUE(pump([&] { return summerCover->hasCover(); }));
    EXPECT_EQ(count("GET /media/it-1=w72-h48"), 1);
    EXPECT_FALSE(winter->hasCover()) << "an empty album has no cover";
    EXPECT_NE(summerCover->previewImageAtPath(summerCover->url(), "Summer", CGSize{64, 64}, 0)->image(), nullptr);
    EXPECT_NE(summerCover->previewImageAtPath(summerCover->url(), "Summer", CGSize{200, 200}, 0)->image(), nullptr);
    ASSERT_TRUE(pump([&] { return count("GET /media/it-1=w288-h192") == 1; }));
    main_.pumpFor(std::chrono::milliseconds(200));
    summerCover->previewImageAtPath(summerCover->url(), "Summer", CGSize{200, 200}, 0);
    main_.pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(count("GET /media/it-1=w288-h192"), 1) << "the larger cut, once";
  }

  // Opening an album twice while its call runs asks once.
  auto summer = std::static_pointer_cast<ODGooglePhotosAlbumFeed>(folder->foldersOnlyVisible(false)[0]);
  auto made = std::static_pointer_cast<ODGooglePhotosAlbumFeed>(folder->foldersOnlyVisible(false)[2]);
  summer->reloadContents();
  summer->reloadContents();
  made->reloadContents();
  // The tree's cells spin while the pictures are asked for, and stop when they are in.
  EXPECT_TRUE(made->treeViewDataCell()->displaysProgress());
  EXPECT_FALSE(folder->treeViewDataCell()->displaysProgress());
  ASSERT_TRUE(pump([&] { return !summer->isFetching() && !made->isFetching(); }));
  EXPECT_FALSE(summer->treeViewDataCell()->displaysProgress());
  EXPECT_FALSE(made->treeViewDataCell()->displaysProgress());
  const auto searches = calls();
  EXPECT_EQ(std::count(searches.begin(), searches.end(), "POST /v1/mediaItems:search"), 2);
  ASSERT_EQ(made->filesOnlyVisible(false).size(), 2u);
  auto beach = std::static_pointer_cast<ODGooglePhotosPhotoItem>(summer->filesOnlyVisible(false).at(0));
  EXPECT_EQ(*beach->dimensions(), "4x3");
  EXPECT_EQ(beach->exifInformation().shortText, "f2.8 1/8s 35.0mm ISO200");

  // The preview: at first a record without a picture while the thumbnail that fits is
  // fetched, then the picture.
  if (test::havePillow()) {
    EXPECT_FALSE(beach->previewImageAtPath(beach->url(), "beach", CGSize{100, 100}, 0)->image());
    ASSERT_TRUE(pump([&] {
      const auto cuts = calls(false);
      return std::count(cuts.begin(), cuts.end(), "GET /media/it-1=w144-h96") == 1;
    }));
    ASSERT_TRUE(pump([&] { return beach->previewImageAtPath(beach->url(), "beach", CGSize{100, 100}, 0)->image() != nullptr; }));
  }

  // Removal: the picture of the service's own album is passed over, the other leaves.
  auto one = std::static_pointer_cast<ODGooglePhotosPhotoItem>(made->filesOnlyVisible(false).at(0));
  auto removal = std::make_shared<ODGooglePlusItemDeleteOperation>(
      std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>{beach, one});
  removal->start();
  ASSERT_TRUE(pump([&] { return removal->finished(); }));
  const auto afterRemoval = calls();
  EXPECT_EQ(std::count(afterRemoval.begin(), afterRemoval.end(), "POST /v1/albums/alb-3:batchRemoveMediaItems"), 1);
  EXPECT_EQ(std::count(afterRemoval.begin(), afterRemoval.end(), "POST /v1/albums/alb-1:batchRemoveMediaItems"), 0);

  // Download (the import of a selected album: its pictures): the bytes as the service
  // holds them, dated by its time; a second copy into the same folder asks, and
  // declining keeps the file. Nothing to download, or no folder, makes no operation.
  EXPECT_EQ(operationTransferServiceItems({}, files_.path()), nullptr);
  EXPECT_EQ(operationTransferServiceItems({summer}, ""), nullptr);
  EXPECT_EQ(operationTransferServiceItems({folder}, files_.path()), nullptr) << "the account folder holds no pictures";
  const ODFileOperation::Ptr transfer = operationTransferServiceItems({summer}, files_.path());
  ASSERT_NE(transfer, nullptr);
  transfer->start();
  ASSERT_TRUE(pump([&] { return transfer->finished(); }));
  const std::string saved = files_.file("beach.png");
  ASSERT_TRUE(fs::exists(saved));
  struct stat st {};
  ASSERT_EQ(::stat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1593597600) << "2020-07-01T10:00:00Z";
  {
    std::ifstream head(saved, std::ios::binary);
    std::string magic(8, '\0');
    head.read(magic.data(), 8);
    EXPECT_EQ(magic, std::string("\x89PNG\r\n\x1a\n", 8)) << "the service's bytes as they are";
  }
  std::ofstream(saved, std::ios::trunc) << "mine";
  auto again = std::make_shared<ODGooglePlusItemTransferOperation>(
      std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>{beach}, files_.path());
  int asked = 0;
  again->askToOverwrite = [&](const std::string&, const std::string&) {
    ++asked;
    return false;
  };
  again->start();
  ASSERT_TRUE(pump([&] { return again->finished(); }));
  EXPECT_EQ(asked, 1);
  std::ifstream in(saved);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");

  ODGooglePhotosManager::sharedGooglePhotosManager().signOut();
  EXPECT_FALSE(folder->isVisible());
  EXPECT_TRUE(folder->foldersOnlyVisible(false).empty());
}

TEST_F(GooglePhotosServer, UnreadableAlbumAnswersShowAnErrorRowInTheBrowser) {
  auto pump = [this](const std::function<bool()>& done) {
    return main_.pumpUntil([&] {
      drainMainQueue();
      return done();
    });
  };
  auto folder = ODGooglePhotosUserAlbumsFeed::make(nullptr);
  ASSERT_EQ(signIn(), "");
  ASSERT_TRUE(pump([&] { return !folder->isFetching() && folder->foldersOnlyVisible(false).size() == 3; }));
  auto summer = std::static_pointer_cast<ODGooglePhotosAlbumFeed>(folder->foldersOnlyVisible(false)[0]);
  const std::string unreadable = "The album could not be read: Google+ sent an answer that cannot be read: ";
  const test::HostileAlbumAnswer answers[] = {
      {"deep", unreadable + "nested too deeply."},
      {"huge", unreadable + "the answer is larger than 8 MB."},
      {"entities", unreadable + "it is not an answer of the service."},
      {"garbage", unreadable + "the answer is no JSON."},
      {"cut", "The album could not be read: The answer was cut short: the connection closed before all of it arrived."},
      {"error500", "The album could not be read: Google+ answered with status 500."},
      {"html", unreadable + "it is not an answer of the service."},
      {"foreign", unreadable + "it is not an answer of the service."},
  };
  for (const auto& a : answers) {
    scenario(std::string(R"({"search":")") + a.plan + "\"}");
    summer->reloadFromService();
    ASSERT_TRUE(pump([&] { return !summer->isFetching(); })) << a.plan;
    EXPECT_EQ(test::browserRows(summer), std::vector<std::string>{"Could not be read"}) << a.plan;
    EXPECT_EQ(test::browserFailures(summer), std::vector<std::string>{a.failure}) << a.plan;
  }
  // A readable answer lists the pictures again.
  scenario("{}");
  summer->reloadFromService();
  ASSERT_TRUE(pump([&] { return !summer->isFetching(); }));
  EXPECT_EQ(test::browserRows(summer), std::vector<std::string>{"beach.png"});
}

}  // namespace
}  // namespace od
