// The photo services' request layer and DPhoto's calls: answers into results, the
// signature and the multipart bodies byte for byte, and whole conversations with a
// loopback HTTPS server (tests/photo_services/dphoto_server.py) that checks every call
// on its own: the checksum with hashlib, the body with Python's MIME parser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Backend/Shared/Batch/PhotoUpload.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/JSONReader.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/ODKeychain.h"
#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Shared/PhotoServices/Flickr/ODFlickrItems.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosItems.h"
#include "Shared/PhotoServices/Locr/ODLocrItems.h"
#include "Shared/PhotoServices/ODDPhotoItems.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"
#include "Shared/PhotoServices/URLQuery.h"
#include "Shared/PhotoServices/PhotoServicesTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

std::string typeOf(const URLQueryResults& r) {
  const PropertyValue* v = r.value("RESPONSE_TYPE");
  return v && v->asString() ? *v->asString() : "<absent>";
}

TEST(URLQueryResults, AnswersBecomeResults) {
  struct Case {
    std::string answer, type, response;
    bool hasError;
  } cases[] = {
      {"{}", "JSON", "<absent>", false},
      {R"({"errors":[{"message":"x"}]})", "JSON", "<absent>", true},
      {"\"ok\"", "TEXT", "ok", false},
      {"", "TEXT", "", false},
      {"{\"status\":\"ok\"", "TEXT", "{\"status\":\"ok\"", false},
      {"{not json}", "<absent>", "<absent>", false},
      {"[1,2]", "<absent>", "<absent>", false},
      {"plain words", "TEXT", "plain words", false},
  };
  for (const Case& c : cases) {
    const URLQueryResults r = parseURLQueryResponse(c.answer);
    EXPECT_EQ(typeOf(r), c.type) << c.answer;
    const PropertyValue* response = r.value("RESPONSE");
    EXPECT_EQ(response && response->asString() ? *response->asString() : "<absent>", c.response) << c.answer;
    EXPECT_EQ(r.hasError(), c.hasError) << c.answer;
  }
  const URLQueryResults merged = parseURLQueryResponse(R"({"status":"ok","result":{"a":1}})");
  EXPECT_EQ(*merged.value("status")->asString(), "ok");
  ASSERT_NE(merged.value("result"), nullptr);
}

TEST(URLQueryResults, HostileAnswersAreRefusedWhole) {
  // 10 MB of opening brackets and a tree nested 10,000 deep: no members, no crash.
  const std::string brackets(std::size_t(10) << 20, '[');
  EXPECT_EQ(typeOf(parseURLQueryResponse(brackets + "]")), "<absent>");
  std::string deep = "{\"result\":";
  for (int i = 0; i < 10000; ++i) deep += "[{\"album_contents\":";
  deep += "[]";
  for (int i = 0; i < 10000; ++i) deep += "}]";
  deep += "}";
  const URLQueryResults r = parseURLQueryResponse(deep);
  EXPECT_EQ(r.value("result"), nullptr);
  ASSERT_TRUE(dphotoErrorOfResults(r));
  EXPECT_EQ(dphotoErrorOfResults(r)->domain, kODDPhotoErrorDomain);
}

TEST(URLQuerySecurity, OnlySecureOrLoopbackAddresses) {
  EXPECT_TRUE(isPermittedServiceURL("https://api.example.com/v1"));
  EXPECT_TRUE(isPermittedServiceURL("http://127.0.0.1:8080"));
  EXPECT_TRUE(isPermittedServiceURL("http://localhost/x"));
  EXPECT_TRUE(isPermittedServiceURL("http://[::1]:99/"));
  EXPECT_FALSE(isPermittedServiceURL("http://api.example.com"));
  EXPECT_FALSE(isPermittedServiceURL("http://127.0.0.1.evil.example/"));
  EXPECT_FALSE(isPermittedServiceURL("file:///etc/passwd"));
  EXPECT_FALSE(isPermittedServiceURL("ftp://127.0.0.1/"));
  // The picture loader never reads a local file.
  EXPECT_FALSE(loadURLImageBytes("file:///etc/passwd"));
  EXPECT_FALSE(loadURLImageBytes("/etc/passwd"));
}

TEST(DPhotoCalls, ErrorsOfAnswers) {
  auto results = [](const std::string& answer, long status) {
    URLQueryResults r = parseURLQueryResponse(answer);
    r.httpStatus = status;
    return r;
  };
  const auto coded = dphotoErrorOfResults(
      results(R"({"status":"error","code":5,"message":"Bad album","method":"album.create"})", 200));
  ASSERT_TRUE(coded);
  EXPECT_EQ(coded->code, 5);
  EXPECT_EQ(coded->description, "Bad album (5 : album.create)");
  EXPECT_TRUE(dphotoErrorOfResults(results(R"({"errors":["Invalid token"]})", 200)));
  EXPECT_TRUE(dphotoErrorOfResults(results("<html>oops</html>", 500)));
  EXPECT_TRUE(dphotoErrorOfResults(results(R"({"status":"ok"})", 200)));
  EXPECT_FALSE(dphotoErrorOfResults(results(R"({"status":"ok","result":[]})", 200)));
}

TEST(DPhotoCalls, ChecksumAndFormBodyByteForByte) {
  ODParams p{{"format", "JSON"}, {"app_key", "KEY"}, {"auth_token", "TOK"}, {"user_id", "42"}, {"file", "a.jpg"}};
  EXPECT_EQ(ODDPhotoService::checksumInput(p, "SECRET"), "app_key=KEYauth_token=TOKformat=JSONuser_id=42SECRET");
  EXPECT_EQ(ODDPhotoService::MD5StringOfString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  ODDPhotoService service;
  auto record = std::make_shared<ODDPhotoOAuth>();
  record->clientSecret = "SECRET";
  service.setAuthorizer(record);
  p.erase("file");
  service.insertChecksumInto(p);
  EXPECT_EQ(p["checksum"], ODDPhotoService::MD5StringOfString("app_key=KEYauth_token=TOKformat=JSONuser_id=42SECRET"));

  const std::string body = ODDPhotoService::formBody({{"b", "2"}, {"a", "1"}}, "BND");
  EXPECT_EQ(body,
            "--BND\r\n"
            "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--BND\r\n"
            "Content-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--BND\r\n"
            "\r\n--BND--\r\n");
  // A title with a quotation mark or a line break cannot forge a field.
  const std::string head = ODDPhotoService::uploadHead({{"album_id", "7"}, {"file", "x\"\r\ny.jpg"}}, "BND",
                                                       "x\"\r\ny.jpg", "image/jpeg");
  EXPECT_EQ(head,
            "--BND\r\n"
            "Content-Disposition: form-data; name=\"album_id\"\r\n\r\n7\r\n--BND\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"x%22%0D%0Ay.jpg\"\r\n"
            "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n");
  EXPECT_EQ(ODDPhotoService::uploadTail("BND"), "\r\n--BND--\r\n");
}

TEST(DPhotoCalls, AlbumOptions) {
  using O = ODDPhotoService::NodeOptions;
  O privateRoot;
  privateRoot.title = "Trip";
  auto p = ODDPhotoService::nodeParameters(false, privateRoot);
  EXPECT_EQ(p.count("album_parent"), 0u);
  EXPECT_EQ(p["album_hidden"], "1");
  EXPECT_EQ(p["album_folder"], "0");
  EXPECT_EQ(p["album_download"], "0");
  O withPassword = privateRoot;
  withPassword.password = "pw";
  withPassword.parentId = "12";
  withPassword.bAllowDownload = true;
  p = ODDPhotoService::nodeParameters(true, withPassword);
  EXPECT_EQ(p["album_hidden"], "0");
  EXPECT_EQ(p["album_parent"], "12");
  EXPECT_EQ(p["album_password"], "pw");
  EXPECT_EQ(p["album_folder"], "1");
  EXPECT_EQ(p["album_download"], "1");
}

TEST(DPhotoCalls, FlatteningTheAlbumTree) {
  const auto tree = readJSON(R"([
    {"album_id":"1","album_title":"B","album_total":4,"album_created":"2024-03-05 10:00:00",
     "album_cover":{"file_square_url":"https://x/s.jpg"},
     "album_contents":[{"album_id":"2","album_title":"Sub","album_total":1}]},
    {"album_id":"3","album_title":"A","album_total":0,"album_cover":false}])");
  ASSERT_TRUE(tree);
  auto rows = ODDPhotoService::flattenGalleryTree(*tree->asArray(), 1, false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(*rows[0]->objectForKey("popup_label")->asString(), "   B");
  EXPECT_EQ(*rows[1]->objectForKey("popup_label")->asString(), "      Sub");
  EXPECT_EQ(*rows[2]->objectForKey("popup_label")->asString(), "   A");
  EXPECT_EQ(*rows[0]->objectForKey("photoCount")->asString(), "4 Photos");
  EXPECT_EQ(*rows[0]->objectForKey("albumCreationDate")->asString(), "Created on March 5, 2024");
  EXPECT_EQ(*rows[0]->objectForKey("coverImageUrl")->asString(), "https://x/s.jpg");
  EXPECT_EQ(rows[2]->objectForKey("coverImageUrl"), nullptr);
  ODDPhotoService::addRootNodeTo(rows);
  EXPECT_EQ(*rows[0]->objectForKey("popup_label")->asString(), "Photo Library");
  EXPECT_EQ(*rows[0]->objectForKey("photoCount")->asString(), "0 Photos");
  EXPECT_EQ(*rows[0]->objectForKey("album_id")->asString(), "root");
}

// ---------------------------------------------------------------------------------------
// Conversations with the loopback server.

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "fedcba9876543210fedcba9876543210";

class DPhotoServer : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::haveTool("openssl"), "openssl");
    test::startCoreAsInstalled();
    const std::string script = std::string(OD_SOURCE_DIR) + "/tests/photo_services/dphoto_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/bin/python3", "python3", script.c_str(), state_.path().c_str(), kKey, kSecret, nullptr);
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(state_.file("port")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(state_.file("port")) >> port_;
    ASSERT_GT(port_, 0) << "the test server did not start";
    setenv("OD_PHOTO_SERVICES_CA_FILE", state_.file("cert.pem").c_str(), 1);
    setenv("OD_DPHOTO_APP_KEY", kKey, 1);
    setenv("OD_DPHOTO_APP_SECRET", kSecret, 1);
    setenv("OD_DPHOTO_API_URL", ("https://127.0.0.1:" + std::to_string(port_)).c_str(), 1);
    keychain_.install();
    ODKeychain::clearSessionPasswords();
    ODDPhotoManager::shared().restore();
    setUploadNoticeSink([this](const std::string& title, const std::string& subtitle, const std::string& text) {
      notices_.push_back(title + "|" + subtitle + "|" + text);
    });
  }
  void TearDown() override {
    setUploadNoticeSink({});
    ODDPhotoManager::shared().signOut();
    ODPSActivityModel::shared().removeAll();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    keychain_.restore();
    unsetenv("OD_PHOTO_SERVICES_CA_FILE");
    for (const char* name : {"OD_DPHOTO_APP_KEY", "OD_DPHOTO_APP_SECRET", "OD_DPHOTO_API_URL"}) unsetenv(name);
    ODDPhotoManager::shared().restore();
  }

  void scenario(const std::string& json) { std::ofstream(state_.file("scenario.json")) << json; }
  std::vector<PropertyValue> calls() const { return test::loggedCalls(state_.file("calls.jsonl")); }
  static std::string field(const PropertyValue& call, const std::string& key) { return test::callField(call, key); }
  static const ODOrderedDictionary* sub(const PropertyValue& call, const std::string& key) {
    const PropertyValue* v = call.asDictionary()->objectForKey(key);
    return v ? v->asDictionary() : nullptr;
  }
  void expectClean(const std::vector<PropertyValue>& list) {
    for (const PropertyValue& c : list) {
      const PropertyValue* problems = c.asDictionary()->objectForKey("problems");
      EXPECT_TRUE(problems && problems->asArray()->empty()) << c.description();
      EXPECT_EQ(field(c, "user_agent"), "OrdalithDPhotoClient");
    }
  }

  void signIn(const std::string& password = "secret-pw", std::string* alert = nullptr) {
    bool closed = false, alerted = false;
    ODDPhotoSignInSession::View view;
    view.close = [&] { closed = true; };
    view.alert = [&](const std::string& message, const std::string&) {
      alerted = true;
      if (alert) *alert = message;
    };
    ODDPhotoSignInSession session(view);
    session.startLogIn("me%40example.org", password);
    ASSERT_TRUE(main_.pumpUntil([&] { return closed || alerted; }));
  }

  std::string makePicture(const std::string& name, int width, int height) {
    const std::string path = files_.file(name);
    EXPECT_TRUE(test::runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " gradient:red-blue " + test::shellQuoted(path)));
    return path;
  }
  std::shared_ptr<ODDPhotoFileUploadRequest> upload(const std::vector<std::string>& paths, int tag,
                                                    std::optional<ODDPhotoNewAlbum> album = ODDPhotoNewAlbum{"Trip", 0}) {
    std::vector<ODUploadItem> items;
    for (const std::string& p : paths)
      items.push_back({{"title", fs::path(p).filename().string()},
                       {kODRequestFileNameKey, fs::path(p).filename().string()},
                       {kODRequestFilePathKey, p},
                       {kODRequestImageSizeKey, std::to_string(tag)}});
    std::shared_ptr<ODDPhotoFileUploadRequest> request;
    if (album) {
      request = std::make_shared<ODDPhotoFileUploadRequest>(items, *album);
    } else {
      auto row = ODOrderedDictionary::dictionary();
      row->setObject("a3", "album_id");
      request = std::make_shared<ODDPhotoFileUploadRequest>(items, row);
    }
    ODDPhotoManager::shared().handleUploadRequest(request);
    return request;
  }
  std::vector<std::string> statusesOf(const std::shared_ptr<ODDPhotoFileUploadRequest>& request) {
    std::vector<std::string> seen;
    request->setChangeObserver([&seen, request = request.get()] {
      if (seen.empty() || seen.back() != request->status()) seen.push_back(request->status());
    });
    main_.pumpUntil([&] { return !request->inProgress(); });
    return seen;
  }

  test::PostedMainQueue main_;
  ScratchFolder state_, files_;
  int port_ = 0;
  pid_t pid_ = -1;
  test::MemoryKeychain keychain_;
  std::vector<std::string> notices_;
};

TEST(DPhotoItems, DownloadNamesAndDimensions) {
  const std::pair<std::string, std::optional<std::string>> names[] = {
      {"attachment; filename=IMG_1.jpg", "IMG_1.jpg"},
      {"attachment; filename=..%2F..%2Fevil.jpg", "evil.jpg"},
      {"attachment; filename=\"/etc/x\"", "x"},
      {"attachment; filename=%C3%A9t%C3%A9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
      {"attachment; filename=a%00b.jpg", "a"},
      {"attachment; filename=..", std::nullopt},
      {"attachment; filename=", std::nullopt},
      {"attachment; filename=%2E%2E%2F", std::nullopt},
      {"attachment; filename=..\\..\\win.jpg", "win.jpg"},
      {"attachment; filename=" + std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const auto& [header, name] : names) EXPECT_EQ(contentDispositionFileName(header), name) << header;

  auto entry = [](std::initializer_list<std::pair<const char*, PropertyValue>> fields) {
    auto d = ODOrderedDictionary::dictionary();
    for (const auto& [k, v] : fields) d->setObject(v, k);
    return d;
  };
  EXPECT_EQ(dphotoDimensions(*entry({{"file_original_width", PropertyValue(std::string("4000"))},
                                     {"file_original_height", PropertyValue(std::string("3000"))}})),
            "4000x3000");
  EXPECT_EQ(dphotoDimensions(*entry({{"file_original_width", PropertyValue(std::string("4000"))}})), std::nullopt);
  EXPECT_EQ(dphotoDimensions(*entry({{"file_original_width", PropertyValue(std::string("4000"))},
                                     {"file_original_height", PropertyValue(std::string("0"))}})),
            std::nullopt);
  auto photo = ODDPhotoPhotoItem::photoWithEntry(entry({{"file_id", PropertyValue(std::int64_t(7))},
                                                        {"file_title", PropertyValue(std::string("IMG_1"))}}),
                                                 nullptr);
  EXPECT_EQ(fs::path(photo->url()).filename().string(), "7IMG_1");
}

TEST_F(DPhotoServer, AlbumsOfAlbumsRemovalAndDownload) {
  auto pump = [this](const std::function<bool()>& done) {
    return main_.pumpUntil([&] {
      drainMainQueue();
      return done();
    });
  };
  auto list = ODDPhotoAlbumsList::make(nullptr);
  EXPECT_FALSE(list->isVisible());
  signIn();
  ASSERT_TRUE(ODDPhotoManager::shared().isSignedIn());
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->displayName(), "DPHOTO Photos: me@example.org");
  ASSERT_TRUE(pump([&] { return !list->isFetching() && list->foldersOnlyVisible(false).size() == 2; }));
  EXPECT_FALSE(list->treeViewDataCell()->displaysProgress());
  auto trips = std::static_pointer_cast<ODDPhotoAlbum>(list->foldersOnlyVisible(false)[0]);
  auto garden = std::static_pointer_cast<ODDPhotoAlbum>(list->foldersOnlyVisible(false)[1]);
  // The album that names a cover shows it (a JPEG fetched from its "file_medium_url");
  // the one without keeps the folder icon.
  ASSERT_TRUE(pump([&] { return garden->hasCover(); }));
  const auto cover = garden->previewImageAtPath(garden->url(), "Garden", CGSize{48, 48}, 0);
  ASSERT_TRUE(cover && cover->image());
  EXPECT_FALSE(trips->hasCover());
  EXPECT_FALSE(trips->previewImageAtPath(trips->url(), "Trips", CGSize{48, 48}, 0)->image());
  // "Albums" (any case): the album lists albums as folders; otherwise photos as files.
  trips->reloadContents();
  EXPECT_TRUE(trips->treeViewDataCell()->displaysProgress()) << "spins while its contents are fetched";
  trips->reloadContents();
  garden->reloadContents();
  ASSERT_TRUE(pump([&] { return !trips->isFetching() && !garden->isFetching(); }));
  EXPECT_FALSE(trips->treeViewDataCell()->displaysProgress());
  ASSERT_EQ(trips->foldersOnlyVisible(false).size(), 1u);
  EXPECT_TRUE(trips->filesOnlyVisible(false).empty());
  auto rome = std::static_pointer_cast<ODDPhotoAlbum>(trips->foldersOnlyVisible(false)[0]);
  rome->reloadContents();
  ASSERT_TRUE(pump([&] { return !rome->isFetching(); }));
  ASSERT_EQ(rome->filesOnlyVisible(false).size(), 2u);
  EXPECT_EQ(std::static_pointer_cast<ODDPhotoPhotoItem>(rome->filesOnlyVisible(false)[0])->dimensions(), "4000x3000");
  EXPECT_EQ(std::static_pointer_cast<ODDPhotoPhotoItem>(rome->filesOnlyVisible(false)[1])->dimensions(), std::nullopt);
  ASSERT_EQ(garden->filesOnlyVisible(false).size(), 4u);
  int contents = 0;
  for (const PropertyValue& c : calls()) contents += field(c, "endpoint") == "album/getContents";
  EXPECT_EQ(contents, 3) << "one call per album while one runs";

  // Downloads: named by the server's header, always inside the chosen folder; without
  // the header, by the title.
  ScratchFolder place;
  const std::string chosen = place.file("chosen");
  fs::create_directory(chosen);
  auto transfer = std::make_shared<ODDPhotoItemTransferOperation>(dphotoPhotosOfItems({garden}), chosen);
  transfer->start();
  ASSERT_TRUE(pump([&] { return transfer->finished(); }));
  std::vector<std::string> got;
  for (const auto& e : fs::recursive_directory_iterator(place.path())) got.push_back(fs::relative(e.path(), place.path()).string());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"chosen", "chosen/IMG_1.jpg", "chosen/Title 604", "chosen/evil.jpg", "chosen/x"}));
  std::ifstream in(chosen + "/IMG_1.jpg", std::ios::binary);
  std::string expected = "\xff\xd8\xff\xe0";
  for (int i = 0; i < 40; ++i) expected += "dphoto-601-";
  expected += "\xff\xd9";
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);

  // Delete: one "file/delete" after the other, then one reload of the album.
  const std::size_t before = calls().size();
  auto removal = std::make_shared<ODDPhotoItemDeleteOperation>(dphotoPhotosOfItems({rome}));
  removal->start();
  ASSERT_TRUE(pump([&] { return removal->finished() && !rome->isFetching(); }));
  std::vector<std::string> after;
  const auto log = calls();
  for (std::size_t i = before; i < log.size(); ++i) after.push_back(field(log[i], "endpoint"));
  EXPECT_EQ(after, (std::vector<std::string>{"file/delete", "file/delete", "album/getContents"}));
  EXPECT_EQ(rome->filesOnlyVisible(false).size(), 2u) << "a reload replaces the children";
  expectClean(log);

  // Signed out: the operations end with "Not signed in" and call nobody.
  ODDPhotoManager::shared().signOut();
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(list->foldersOnlyVisible(false).empty());
  std::vector<std::string> shown;
  auto late = std::make_shared<ODDPhotoItemDeleteOperation>(dphotoPhotosOfItems({garden}));
  late->showError = [&](const std::string& message) {
    shown.push_back(message);
    return false;
  };
  const std::size_t signedOut = calls().size();
  late->start();
  ASSERT_TRUE(pump([&] { return late->finished() || late->canceled(); }));
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.front().find("Not signed in"), std::string::npos) << shown.front();
  rome->reloadFromService();
  main_.pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(calls().size(), signedOut);
}

TEST_F(DPhotoServer, UnreadableAlbumAnswersShowAnErrorRowInTheBrowser) {
  auto pump = [this](const std::function<bool()>& done) {
    return main_.pumpUntil([&] {
      drainMainQueue();
      return done();
    });
  };
  auto list = ODDPhotoAlbumsList::make(nullptr);
  signIn();
  ASSERT_TRUE(pump([&] { return !list->isFetching() && list->foldersOnlyVisible(false).size() == 2; }));
  auto garden = std::static_pointer_cast<ODDPhotoAlbum>(list->foldersOnlyVisible(false)[1]);
  const std::string unreadable = "The album could not be read: DPHOTO sent an answer that cannot be read: ";
  const test::HostileAlbumAnswer answers[] = {
      {"deep", unreadable + "nested too deeply."},
      {"huge", unreadable + "the answer is larger than 16 MB."},
      {"entities", unreadable + "it is not an answer of the service."},
      {"garbage", unreadable + "the answer is no JSON."},
      {"cut", "The album could not be read: The answer was cut short: the connection closed before all of it arrived."},
      {"error500", "The album could not be read: DPHOTO answered with status 500."},
      {"html", unreadable + "it is not an answer of the service."},
      {"foreign", unreadable + "it is not an answer of the service."},
  };
  for (const auto& a : answers) {
    scenario(std::string(R"({"album/getContents":")") + a.plan + "\"}");
    garden->reloadFromService();
    ASSERT_TRUE(pump([&] { return !garden->isFetching(); })) << a.plan;
    EXPECT_EQ(test::browserRows(garden), std::vector<std::string>{"Could not be read"}) << a.plan;
    EXPECT_EQ(test::browserFailures(garden), std::vector<std::string>{a.failure}) << a.plan;
  }
  // The row shows the error mark of the cells' failed checks (never a blank icon), fitted
  // to the cell and never enlarged, whatever kind of preview the view asks for.
  ASSERT_EQ(garden->filesOnlyVisible(false).size(), 1u);
  const ODItem::Ptr row = garden->filesOnlyVisible(false).front();
  EXPECT_EQ(fs::path(row->iconPath()).filename(), "icn_big_err@2x.png");
  for (const CGSize cell : {CGSize{128, 96}, CGSize{16, 16}}) {
    const std::shared_ptr<ODPreviewImage> icon = row->previewImageAtPath(row->iconPath(), "Could not be read", cell, 3);
    ASSERT_TRUE(icon && icon->image()) << cell.width;
    EXPECT_EQ(CGImageGetWidth(icon->image()), std::size_t(std::min(cell.height, 32.0)));
    EXPECT_TRUE(icon->hasImageFittedInSize(cell));
  }
  // A readable answer lists the photos again.
  scenario("{}");
  garden->reloadFromService();
  ASSERT_TRUE(pump([&] { return !garden->isFetching(); }));
  EXPECT_EQ(test::browserRows(garden).size(), 4u);
}

TEST_F(DPhotoServer, SignInKeepsTokenNotPassword) {
  std::vector<int> types;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([&](const auto& n) {
        if (const int* t = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey)) types.push_back(*t);
      }));
  EXPECT_FALSE(ODDPhotoManager::shared().signedInUsername());
  signIn();
  ASSERT_TRUE(ODDPhotoManager::shared().isSignedIn());
  EXPECT_EQ(*ODDPhotoManager::shared().signedInUsername(), "me@example.org");
  EXPECT_EQ(ODDPhotoManager::shared().dPhotoService().authorizer()->userId, "4711");
  const auto stored = ODAccountStore::loadAuth(kODDPhotoKeychainItemName);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("authToken"), "tok-1234");
  EXPECT_EQ(stored->count("userSecret"), 0u) << "the password is never stored";
  const auto list = calls();
  ASSERT_EQ(list.size(), 1u);
  expectClean(list);
  EXPECT_EQ(field(list[0], "endpoint"), "user/xauth");
  EXPECT_EQ(*sub(list[0], "fields")->objectForKey("scope")->asString(), "view,add,delete");

  // A restart restores the account; an item of an older version holding the password
  // still loads.
  ODAccountStore::saveAuth({{"userName", "old"}, {"userSecret", "pw"}, {"authToken", "t"}, {"userId", "1"}},
                           kODDPhotoKeychainItemName);
  ODDPhotoManager::shared().restore();
  EXPECT_EQ(*ODDPhotoManager::shared().signedInUsername(), "old");
  ODDPhotoManager::shared().signOut();
  EXPECT_FALSE(ODDPhotoManager::shared().isSignedIn());
  EXPECT_TRUE(keychain_.items.empty());
  ODDPhotoManager::shared().signOut();  // not signed in: no notice
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(types, (std::vector<int>{3, 3}));
}

TEST_F(DPhotoServer, FailedSignInsStaySignedOut) {
  struct Case {
    const char* plan;
    const char* password;
  } cases[] = {{"{}", "wrong"}, {R"({"user/xauth":"errors"})", "secret-pw"},
               {R"({"user/xauth":"noresult"})", "secret-pw"}, {R"({"user/xauth":"html500"})", "secret-pw"},
               {R"({"user/xauth":"drop"})", "secret-pw"}};
  for (const Case& c : cases) {
    scenario(c.plan);
    std::string alert;
    signIn(c.password, &alert);
    EXPECT_FALSE(ODDPhotoManager::shared().isSignedIn()) << c.plan;
    EXPECT_FALSE(alert.empty()) << c.plan;
    EXPECT_TRUE(keychain_.items.empty()) << c.plan;
  }
  // No server at all: the no-connection alert.
  setenv("OD_DPHOTO_API_URL", "https://127.0.0.1:1", 1);
  ODDPhotoManager::shared().restore();
  std::string alert;
  signIn("secret-pw", &alert);
  EXPECT_EQ(alert, "Cannot sign in to account");
}

TEST_F(DPhotoServer, ThreeFilesIntoANewAlbum) {
  signIn();
  const std::string a = makePicture("one.jpg", 64, 48), b = makePicture("two.png", 40, 30),
                    c = makePicture("three.jpg", 32, 32);
  auto request = upload({a, b, c}, 0);
  const auto seen = statusesOf(request);
  EXPECT_EQ(request->status(), "Upload completed successfully");
  EXPECT_TRUE(request->completedOK());
  EXPECT_EQ(request->requestTitle(), "Uploading 3 files");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Uploaded 1 of 3 files"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Uploaded 2 of 3 files"), seen.end());
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0], "Upload to DPHOTO|Uploading 3 files|Upload completed successfully");
  const auto list = calls();
  expectClean(list);
  std::vector<std::string> endpoints;
  for (const auto& call : list) endpoints.push_back(field(call, "endpoint"));
  EXPECT_EQ(endpoints, (std::vector<std::string>{"user/xauth", "album/create", "user/checkUploads", "file/upload",
                                                 "user/checkUploads", "file/upload", "user/checkUploads",
                                                 "file/upload"}));
  const std::vector<std::string> sources{a, b, c};
  int n = 0;
  for (const auto& call : list) {
    if (field(call, "endpoint") != "file/upload") continue;
    const ODOrderedDictionary* fields = sub(call, "fields");
    EXPECT_EQ(*fields->objectForKey("album_id")->asString(), "new-77");
    EXPECT_EQ(*fields->objectForKey("watermark_id")->asString(), "0");
    EXPECT_EQ(fields->objectForKey("file_description"), nullptr);
    const ODOrderedDictionary* up = sub(call, "upload");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(*up->objectForKey("sha256")->asString(), test::sha256Of(sources[std::size_t(n)]));
    EXPECT_EQ(*up->objectForKey("filename")->asString(), fs::path(sources[std::size_t(n)]).filename().string());
    EXPECT_EQ(*up->objectForKey("content_type")->asString(), n == 1 ? "image/png" : "image/jpeg");
    ++n;
  }
  EXPECT_EQ(n, 3);
  const auto create = list[1].asDictionary();
  const ODOrderedDictionary* albumFields = create->objectForKey("fields")->asDictionary();
  EXPECT_EQ(*albumFields->objectForKey("album_title")->asString(), "Trip");
  EXPECT_EQ(*albumFields->objectForKey("album_hidden")->asString(), "0");
  EXPECT_EQ(albumFields->objectForKey("album_parent"), nullptr);
}

TEST_F(DPhotoServer, ErrorOnTheSecondFileAndCancelMidUpload) {
  signIn();
  const std::string a = makePicture("a.jpg", 16, 16), b = makePicture("b.jpg", 16, 16), c = makePicture("c.jpg", 16, 16);
  scenario(R"({"file/upload":["ok","error"]})");
  auto failing = upload({a, b, c}, 0, std::nullopt);
  statusesOf(failing);
  const std::string refused = "\"b.jpg\" could not be uploaded: Upload refused (5 : file.upload). 1 of 3 files arrived.";
  EXPECT_EQ(failing->status(), refused);
  EXPECT_FALSE(failing->completedOK());
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0], "Upload to DPHOTO|Uploading 3 files|" + refused);
  int uploads = 0;
  for (const auto& call : calls()) uploads += field(call, "endpoint") == "file/upload";
  EXPECT_EQ(uploads, 2) << "the third file is not sent";

  scenario(R"({"file/upload":"slow"})");
  auto cancelled = upload({a}, 3, std::nullopt);  // size tag 3: converted, no check
  ASSERT_TRUE(main_.pumpUntil([&] { return cancelled->uploadInProgress(); }));
  EXPECT_EQ(cancelled->requestTitle(), "Uploading a.jpg");
  const std::string temp = cancelled->fileItems()[0].count(kODRequestTempFilePathKey)
                               ? cancelled->fileItems()[0].at(kODRequestTempFilePathKey)
                               : std::string();
  ODPSActivityModel::shared().cancelAllRequests();
  EXPECT_EQ(cancelled->status(), "Request was canceled.");
  main_.pumpFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(cancelled->status(), "Request was canceled.");
  EXPECT_EQ(notices_.size(), 1u) << "a cancelled request delivers no notice";
  EXPECT_FALSE(temp.empty() || fs::exists(temp)) << "the converted copy is removed at the cancel";
  ODPSActivityModel::shared().clearFinishedRequests();
  EXPECT_TRUE(ODPSActivityModel::shared().requests().empty());
}

TEST_F(DPhotoServer, StreamingBoundaryAndHostileAnswers) {
  signIn();
  ODDPhotoService& service = ODDPhotoManager::shared().dPhotoService();
  for (const std::size_t size : {std::size_t(1048576), std::size_t(1048577)}) {
    const std::string path = files_.file("blob" + std::to_string(size));
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t((i * 131) ^ (i >> 9));
    test::writeFileBytes(path, bytes);
    bool done = false;
    std::optional<ODServiceError> error;
    auto ticket = service.addPhotoAtPath(path, "image/jpeg", "a3", {{"title", "blob.jpg"}},
                                         [&](ODDPhotoTicket&, const URLQueryResults*, const auto& e) {
                                           done = true;
                                           error = e;
                                         },
                                         {});
    ASSERT_TRUE(ticket);
    const std::string* temp = ticket->propertyForKey(kODDPhotoUploadTempFileKey);
    EXPECT_EQ(temp != nullptr, size > 1048576) << size;
    const std::string tempPath = temp ? *temp : std::string();
    if (temp) {
      EXPECT_TRUE(fs::path(tempPath).filename().string().starts_with("dPhotoUpload_"));
    }
    ASSERT_TRUE(main_.pumpUntil([&] { return done; }));
    EXPECT_FALSE(error) << (error ? error->description : "");
    ticket.reset();
    if (!tempPath.empty()) {
      EXPECT_FALSE(fs::exists(tempPath)) << "the body file goes with its ticket";
    }
    const auto list = calls();
    const ODOrderedDictionary* up = sub(list.back(), "upload");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(*up->objectForKey("sha256")->asString(), test::sha256Of(path));
  }
  for (const char* plan : {"drop", "html500", "errors", "brackets", "deep", "noresult"}) {
    scenario(std::string(R"({"user/getContents":")") + plan + "\"}");
    bool done = false;
    std::optional<ODServiceError> error;
    auto ticket = service.sendAPIRequestWithEndPoint("user/getContents", {{"hierarchy", "true"}},
                                                     [&](ODDPhotoTicket&, const URLQueryResults*, const auto& e) {
                                                       done = true;
                                                       error = e;
                                                     });
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(main_.pumpUntil([&] { return done; })) << plan;
    ASSERT_TRUE(error) << plan;
    EXPECT_FALSE(error->description.empty()) << plan;
  }
  // A request that goes on after sign-out fails at its next step.
  scenario(R"({"file/upload":"slow"})");
  auto request = upload({makePicture("late.jpg", 8, 8), makePicture("later.jpg", 8, 8)}, 1, std::nullopt);
  ASSERT_TRUE(main_.pumpUntil([&] { return request->uploadInProgress(); }));
  ODDPhotoManager::shared().signOut();
  statusesOf(request);
  EXPECT_EQ(request->status(), "\"later.jpg\" could not be uploaded: Request failed. 1 of 2 files arrived.");
}

TEST_F(DPhotoServer, ConversionKeepsExifDropsXmp) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("identify"), "ExifTool and ImageMagick");
  test::startCoreAsInstalled();
  signIn();
  const std::string tiff = files_.file("camera.tif");
  ASSERT_TRUE(test::runCommand("convert -size 2000x1500 gradient:white-green " + test::shellQuoted(tiff)));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Ordalith -Model=Tester -XMP:Title=Gone " +
                               test::shellQuoted(tiff)));
  // A TIFF at tag 0 that the check refuses is converted to a JPEG at full size.
  scenario(R"({"user/checkUploads":"refuse"})");
  auto full = upload({tiff}, 0, std::nullopt);
  statusesOf(full);
  EXPECT_EQ(full->status(), "Upload completed successfully");
  auto list = calls();
  const ODOrderedDictionary* up = sub(list.back(), "upload");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(*up->objectForKey("filename")->asString(), "camera.jpg");
  EXPECT_EQ(*up->objectForKey("content_type")->asString(), "image/jpeg");
  // At tag 2, at most 1280 pixels wide, EXIF kept, no XMP.
  auto scaled = upload({tiff}, 2, std::nullopt);
  statusesOf(scaled);
  EXPECT_EQ(scaled->status(), "Upload completed successfully");
  list = calls();
  up = sub(list.back(), "upload");
  ASSERT_NE(up, nullptr);
  const std::string saved = *up->objectForKey("saved")->asString();
  EXPECT_EQ(test::captureCommand("identify -format %w " + test::shellQuoted(saved)), "1280");
  EXPECT_EQ(test::captureCommand("exiftool -s3 -Make " + test::shellQuoted(saved)), "Ordalith\n");
  EXPECT_EQ(test::captureCommand("exiftool -s3 -XMP:all " + test::shellQuoted(saved)), "");
  for (const auto& entry : fs::directory_iterator(fs::path(getAppTempFolderURL())))
    EXPECT_FALSE(entry.path().filename().string().starts_with("ODUpload_")) << entry.path();
}

// Each service's album list shows the camera icon of the program's resources.
TEST(PhotoServiceItems, AlbumListsShowTheCameraIcon) {
  test::startCoreAsInstalled();
  const std::vector<std::shared_ptr<ODListFolderItem>> lists = {
      ODGooglePhotosUserAlbumsFeed::make(nullptr), ODFlickrPhotoSetsList::make(nullptr),
      ODLocrAlbumsList::make(nullptr), ODDPhotoAlbumsList::make(nullptr)};
  for (const auto& list : lists) {
    ASSERT_TRUE(list);
    SCOPED_TRACE(list->displayName());
    EXPECT_EQ(fs::path(list->iconPath()).filename(), "camera.icns");
  }
  EXPECT_NE(std::static_pointer_cast<ODFlickrPhotoSetsList>(lists[1])->finderIcon(), nullptr);
}

TEST(PhotoUpload, PreparedCopiesScaleDownAndKeepExif) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("identify"), "ExifTool and ImageMagick");
  test::startCoreAsInstalled();
  ScratchFolder folder;
  const std::string source = folder.file("camera.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 2000x1500 -density 300 -units PixelsPerInch gradient:white-navy " +
                               test::shellQuoted(source)));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Ordalith -XMP:Title=Gone " +
                               test::shellQuoted(source)));
  struct Case {
    SInt64 maxWidth;
    const char* expected;  // width height resolution
  } cases[] = {{1024, "1024 768 72"}, {-1, "2000 1500 300"}, {5000, "2000 1500 300"}};
  for (const Case& c : cases) {
    const std::string out = folder.file("out" + std::to_string(c.maxWidth) + ".jpg");
    ASSERT_TRUE(preparePhotoForUpload(ODBContextManager::sharedInstance(), out, source, c.maxWidth,
                                      FOUR_CHAR_CODE("JPEG")))
        << c.maxWidth;
    const std::string q = test::shellQuoted(out);
    EXPECT_EQ(test::captureCommand("identify -format '%w %h %[fx:int(resolution.x+0.5)]' " + q), c.expected);
    EXPECT_EQ(test::captureCommand("identify -format %[interlace] " + q), "None");
    EXPECT_EQ(test::captureCommand("exiftool -s3 -Make " + q), "Ordalith\n");
    EXPECT_NE(test::captureCommand("exiftool -s3 -b -ThumbnailImage " + q).substr(0, 2), std::string()) << "EXIF thumbnail";
    EXPECT_EQ(test::captureCommand("exiftool -s3 -XMP:all " + q), "");
  }
  EXPECT_FALSE(preparePhotoForUpload(ODBContextManager::sharedInstance(), folder.file("none.jpg"),
                                     folder.file("missing.jpg"), -1, FOUR_CHAR_CODE("JPEG")));
}

TEST(PhotoUpload, CompanionFileNamesAppendTheExtension) {
  ScratchFolder folder;
  std::ofstream(folder.file("IMG_0001.CR2.JPG")) << "x";
  FSRef ref{}, out{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.path(), &ref), noErr);
  EXPECT_TRUE(childFSRefWithExtension(&ref, "IMG_0001.CR2", "JPG", &out));
  EXPECT_EQ(POSIXPathOfFSRef(&out), folder.file("IMG_0001.CR2.JPG"));
  FSRef untouched{};
  EXPECT_FALSE(childFSRefWithExtension(&ref, "IMG_0001", "JPG", &untouched));
  EXPECT_TRUE(FSRefIsNull(&untouched));
}

TEST(PhotoServiceNames, ADownloadWithoutExtensionTakesItsFormats) {
  struct Case {
    const char* name;
    std::string data;
    const char* expected;
  };
  const Case cases[] = {
      {"Beach", std::string("\xFF\xD8\xFF\xE0rest", 8), "Beach.jpg"},
      {"Beach", std::string("\x89PNG\r\n\x1A\nrest", 12), "Beach.png"},
      {"Beach", "GIF89a...", "Beach.gif"},
      {"Beach", std::string("II*\0rest", 8), "Beach.tif"},
      {"Beach", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "Beach.webp"},
      {"Beach", std::string("\0\0\0\x18" "ftypheic", 12), "Beach.heic"},
      {"Beach.JPEG", std::string("\xFF\xD8\xFF\xE0", 4), "Beach.JPEG"},
      {"v1.2", std::string("\xFF\xD8\xFF\xE0", 4), "v1.2.jpg"},
      {"Beach", "<html>not a picture</html>", "Beach"},
      {"Beach", "", "Beach"},
  };
  for (const Case& c : cases) EXPECT_EQ(withExtensionOfPictureData(c.name, c.data), c.expected) << c.name;
}

}  // namespace
}  // namespace od
