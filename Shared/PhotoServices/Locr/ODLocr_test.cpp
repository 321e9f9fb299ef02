// locr: answers read from XML (hostile ones included), the privacy arguments and the
// picture addresses, the keyring record, and whole conversations with a loopback fake
// (tests/photo_services/locr_server.py): the sign-in check, calls without an account,
// tickets, and uploads into an album or a new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/Security/ODKeychain.h"
#include "Shared/PhotoServices/Locr/ODLocrFileUploadRequest.h"
#include "Shared/PhotoServices/Locr/ODLocrItems.h"
#include "Shared/PhotoServices/Locr/ODLocrManager.h"
#include "Shared/PhotoServices/ODAccountStore.h"
#include "Shared/PhotoServices/PhotoServicesTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// The fake server gets these three on its command line in startServer(), and the client gets the
// same key from the environment, so both sides agree by sharing the constants.
constexpr const char* kAppKey = "locr-app-key";
constexpr const char* kUser = "tester";
// Space, colon and percent sign are there on purpose. HTTP Basic joins name and password with a
// colon and splits at the first one, so a later colon must survive, and the percent sign must not
// be taken for an escape.
constexpr const char* kPassword = "pa ss:w%rd";

TEST(LocrAnswers, TheTreeRefusalsAndHostileAnswers) {
  // The path used below starts under the root element: "album_list" is the first step and "locr"
  // is no part of it.
  const ODLocrAnswer one = parseLocrAnswer(
      "<locr status=\"ok\"><album_list><albums><album><id>42</id><name>Trip &amp; more</name></album>"
      "</albums></album_list></locr>");
  ASSERT_FALSE(one.error);
  // One album is a dictionary, not an array of one; the readers take both.
  const std::vector<const ODOrderedDictionary*> albums =
      answerEntries(answerValueAtPath(one.tree.get(), "album_list.albums.album"));
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(answerText(albums[0]->objectForKey("name")), "Trip & more");

  // Names that meet in one element: an attribute named again (by another namespace)
  // keeps its last value in the last one's place, a child named like an attribute gives
  // way to it, and the element's text takes the place of a child named like the text key.
  {
    // Traced for "e": x=1 and y=3 come in, then the second x drops the first and goes to the end
    // with 2, giving y, x. The child x gives way, z follows, and the text "words" comes last in
    // place of the child's "inner".
    const ODLocrAnswer clash = parseLocrAnswer(
        "<locr status=\"ok\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><e a:x=\"1\" y=\"3\" b:x=\"2\">"
        "<x>child</x><_text>inner</_text><z>last</z>words</e></locr>");
    ASSERT_FALSE(clash.error);
    const PropertyValue* e = answerValueAtPath(clash.tree.get(), "e");
    ASSERT_TRUE(e && e->asDictionary());
    EXPECT_EQ(e->asDictionary()->allKeys(), (std::vector<std::string>{"y", "x", "z", kODAnswerTextKey}));
    EXPECT_EQ(answerText(e->asDictionary()->objectForKey("x")), "2");
    // For an element held as a dictionary, answerText() gives the entry under the text key, so the
    // plain reader and the key list above agree.
    EXPECT_EQ(answerText(e), "words");
  }
  // Entries kept beyond their answer stay whole.
  std::vector<PropertyValue::Dictionary> kept;
  {
    // The answer lives only in this inner block. Once it closes, the entries in kept have to hold
    // their own contents, which is what the checks after it read.
    const ODLocrAnswer many = parseLocrAnswer(
        "<locr status=\"ok\"><albums><album><id>1</id></album><album><id>2</id><name>Two</name></album></albums></locr>");
    // answerEntryObjects() hands out owning dictionaries, unlike answerEntries() above, whose bare
    // pointers are good only while the tree lives.
    kept = answerEntryObjects(answerValueAtPath(many.tree.get(), "albums.album"));
  }
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(answerText(kept[1]->objectForKey("name")), "Two");
  EXPECT_EQ(answerText(kept[0]->objectForKey("id")), "1");

  // The attribute code="401" becomes the numeric code and the element's text the description. The
  // domain is locr's own, so a caller can tell code 401 here from a code of another service.
  const ODLocrAnswer refused = parseLocrAnswer("<locr status=\"fail\"><error code=\"401\">Wrong password</error></locr>");
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->domain, kODLocrErrorDomain);
  EXPECT_EQ(refused.error->code, 401);
  EXPECT_EQ(refused.error->description, "Wrong password");

  // The file really exists and can be read, so a parser that did load the entity would have
  // something to show and the search below would find it.
  ScratchFolder folder;
  std::ofstream(folder.file("secret.txt")) << "TOP-SECRET";
  const std::string hostile[] = {
      // An external entity: never loaded, never substituted.
      "<!DOCTYPE locr [<!ENTITY x SYSTEM \"file://" + folder.file("secret.txt") +
          "\">]><locr status=\"ok\"><album><id>&x;</id></album></locr>",
      // An entity bomb stays unexpanded.
      "<!DOCTYPE locr [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><locr status=\"ok\"><album><id>&c;&c;&c;</id></album></locr>",
  };
  for (const std::string& xml : hostile) {
    const ODLocrAnswer a = parseLocrAnswer(xml);
    // A refusal is as good as an unexpanded entity here; the two limits below apply only to an
    // answer that was accepted.
    if (a.error) continue;
    const std::string id = answerText(answerValueAtPath(a.tree.get(), "album.id"));
    EXPECT_EQ(id.find("TOP-SECRET"), std::string::npos);
    // Fully expanded, the second answer's id would be 3 x 10 x 10 x 10 = 3000 characters. Even a
    // single b, with its 100, would break the limit of 64.
    EXPECT_LT(id.size(), 64u);
  }
  // Over the cap (50 MB), not XML, or no root: an answer that cannot be read.
  const std::string huge = "<locr status=\"ok\">" + std::string(50u << 20, ' ') + "</locr>";
  // The last case opens its root and does not close it. All four must end in the client's own
  // code, -2, as none of them holds a refusal written by locr.
  for (const std::string& bad : {huge, std::string("not xml"), std::string(), std::string("<locr>")}) {
    const ODLocrAnswer a = parseLocrAnswer(bad);
    ASSERT_TRUE(a.error);
    EXPECT_EQ(a.error->code, kODLocrBadAnswerError);
  }
  // A deep answer is cut at 32 levels, not followed down the stack.
  std::string deep;
  // These tags are opened and not closed, so a refusal is as acceptable as a tree. What counts is
  // that the call comes back at all instead of using up the stack.
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  const ODLocrAnswer d = parseLocrAnswer("<locr status=\"ok\">" + deep + "</locr>");
  EXPECT_TRUE(d.error || d.tree);
}

TEST(LocrService, PrivacyArgumentsAndPictureAddresses) {
  // Four tags have an argument. The values just outside the range, 4 and -1, and a missing tag
  // give none rather than the nearest level, so a photo is not sent with a privacy nobody chose.
  const std::pair<std::optional<std::int64_t>, std::optional<std::string>> table[] = {
      {0, "0"}, {1, "500"}, {2, "800"}, {3, "1000"}, {4, std::nullopt}, {-1, std::nullopt}, {std::nullopt, std::nullopt}};
  // The 99 appears only in the failure message, to mark the row without a tag.
  for (const auto& [tag, argument] : table) EXPECT_EQ(locrPrivacyArgument(tag), argument) << tag.value_or(99);

  ODLocrService service;
  // This default is the page size of the album and photo lists; the paging test further down
  // counts its calls on it.
  EXPECT_EQ(service.maxEntriesCount(), 20);
  const ODLocrAnswer a = parseLocrAnswer(
      "<locr status=\"ok\"><photo width=\"3000\"><photo_id>7</photo_id><large_url>https://l/7</large_url>"
      "<medium_url>https://m/7</medium_url></photo></locr>");
  // The photo carries an attribute, so it is read as a dictionary with "width" beside its child
  // elements, and the picture addresses are looked up there.
  const ODOrderedDictionary* photo = answerValueAtPath(a.tree.get(), "photo")->asDictionary();
  ASSERT_TRUE(photo);
  // A missing size gives no address. The larger or smaller picture is not offered in its place, so
  // a caller that wants the original learns that there is none.
  EXPECT_EQ(service.photoSourceURLFromDictionary(*photo, ODLocrPhotoSize::original), std::nullopt);
  EXPECT_EQ(service.photoSourceURLFromDictionary(*photo, ODLocrPhotoSize::large), "https://l/7");
  EXPECT_EQ(service.photoSourceURLFromDictionary(*photo, ODLocrPhotoSize::medium), "https://m/7");

  // The password travels only over https, or plain http to a loopback host.
  ODLocrConfiguration c{kAppKey, "https://api.example.com/v1/"};
  // The configuration is filled in by hand here, so the environment plays no part in these checks.
  EXPECT_TRUE(c.isConfigured());
  // One reason for each: plain http to a host that is not loopback, a loopback host under the
  // wrong scheme, a scheme without a host, and no address at all.
  for (const char* url : {"http://api.example.com/", "ftp://127.0.0.1/", "file:///tmp/", ""}) {
    c.apiURL = url;
    EXPECT_FALSE(c.isConfigured()) << url;
  }
  c.apiURL = "http://127.0.0.1:9/";
  EXPECT_TRUE(c.isConfigured());
  // The address is still a good one at this point, so the refusal can only come from the empty
  // key.
  c.appKey.clear();
  EXPECT_FALSE(c.isConfigured());
}

TEST(LocrItems, NamesAddressesAndDimensions) {
  // Backslashes separate like slashes, a leading dot is dropped, and a name that leaves nothing
  // ("..", "dir/") becomes the fallback "7". The control-character case gives its length, 5,
  // because the NUL would end the string early, and its literal is split because "\x01b" would be
  // read as one escape.
  const std::pair<std::string, std::string> names[] = {
      {"IMG_1", "IMG_1"}, {"../../x", "x"},   {"a\\b\\c.jpg", "c.jpg"}, {"..", "7"},
      {"", "7"},          {".hidden", "hidden"}, {std::string("a\x01" "b\0c", 5), "a_b_c"}, {"dir/", "7"}};
  for (const auto& [caption, file] : names) EXPECT_EQ(safeLastPathComponent(caption, "7"), file) << caption;
  // 255 bytes is the usual limit for one file name on Linux file systems; a longer caption is cut,
  // not refused.
  EXPECT_EQ(safeLastPathComponent(std::string(300, 'n'), "7").size(), 255u);

  // Builds by hand the kind of dictionary the parser makes of an element: string values under
  // string keys, in the order given.
  auto element = [](std::initializer_list<std::pair<const char*, const char*>> fields) {
    auto d = ODOrderedDictionary::dictionary();
    for (const auto& [k, v] : fields) d->setObject(PropertyValue(std::string(v)), k);
    return d;
  };
  EXPECT_EQ(locrDimensions(*element({{"width", "3000"}, {"height", "2000"}})), "3000x2000");
  EXPECT_EQ(locrDimensions(*element({{"width", "3000"}})), std::nullopt);
  // Both sides must be present and must be numbers; otherwise there are no dimensions at all, not
  // a half-filled text.
  EXPECT_EQ(locrDimensions(*element({{"width", "3000"}, {"height", "wide"}})), std::nullopt);

  auto album = ODLocrAlbum::albumWithEntry(element({{"id", "42"}, {"name", "Trip"}}), nullptr);
  // The last part of the address is the id followed by the name, so two albums both called "Trip"
  // still have different addresses, while the shown name stays without the id.
  EXPECT_EQ(fs::path(album->url()).filename().string(), "42Trip");
  EXPECT_EQ(album->displayName(), "Trip");
  auto photo = ODLocrPhotoItem::photoWithEntry(element({{"photo_id", "7"}, {"caption", "IMG_1"}}), album);
  EXPECT_EQ(fs::path(photo->url()).filename().string(), "7IMG_1");
  EXPECT_EQ(photo->displayName(), "IMG_1");
  EXPECT_EQ(photo->fileName(), "IMG_1");
  EXPECT_EQ(photo->album(), album);
}

// ---------------------------------------------------------------------------------------

class LocrAccount : public ::testing::Test {
 protected:
  // The order matters. The keychain is replaced before the stored record is removed, and restore()
  // comes after both the environment and the emptied store because it makes the manager take them
  // up. The observer is added last, so events_ holds only what the test itself causes.
  void SetUp() override {
    test::startCoreAsInstalled();
    setenv("OD_LOCR_APP_KEY", kAppKey, 1);
    setenv("OD_LOCR_API_URL", "http://127.0.0.1:9/", 1);
    keychain_.install();
    ODKeychain::clearSessionPasswords();
    ODAccountStore::removeAuth(kODLocrKeychainItemName);
    ODLocrManager::shared().restore();
    observer_ = ODNotificationCenter::defaultCenter().addObserver(
        kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([this](const auto& n) {
          // A notice without an account type is logged as "notice -1"; locr's own shows up as
          // "notice 2" in the tests.
          const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
          events_.push_back("notice " + std::to_string(type ? *type : -1));
        }));
  }
  // The observer goes first, so the sign-out below adds nothing to events_. The keychain is put
  // back only after that sign-out, and the last restore() follows the cleared environment so that
  // the shared manager does not carry this fake's address into the next test.
  void TearDown() override {
    ODNotificationCenter::defaultCenter().removeObserver(observer_);
    ODLocrManager::shared().signOut();
    // Tests without a server leave pid_ at -1, and kill() with -1 would signal all processes the
    // user may signal, so this check must stay. The waitpid() reaps the child, which would
    // otherwise remain as a zombie.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    keychain_.restore();
    unsetenv("OD_LOCR_APP_KEY");
    unsetenv("OD_LOCR_API_URL");
    ODLocrManager::shared().restore();
  }

  // Starts the fake and points the manager at it. The default of 45 albums needs three pages of
  // 20, the last one only partly filled.
  void startServer(int albums = 45) {
    const std::string script = std::string(OD_SOURCE_DIR) + "/tests/photo_services/locr_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      // The state folder is the only channel besides HTTP: the fake leaves its port, its call log
      // and the uploaded files there, and tests put a scenario file there for it to read.
      execl("/usr/bin/python3", "python3", script.c_str(), state_.path().c_str(), kAppKey, kUser, kPassword,
            std::to_string(albums).c_str(), nullptr);
      // Reached only when python3 could not be started. _exit() leaves without running the exit
      // handlers and buffered output that the child copied from the test process.
      _exit(127);
    }
    // The fake picks its port and writes it to a file, so the file's arrival means it is ready. If
    // the time runs out, port stays 0 and the check below reports it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(state_.file("port")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int port = 0;
    std::ifstream(state_.file("port")) >> port;
    ASSERT_GT(port, 0) << "the fake did not start";
    setenv("OD_LOCR_API_URL", ("http://127.0.0.1:" + std::to_string(port) + "/api").c_str(), 1);
    // The new address takes effect only through restore(); setting the variable alone would leave
    // the manager on the port from SetUp().
    ODLocrManager::shared().restore();
    ASSERT_TRUE(ODLocrManager::shared().isConfigured());
  }
  // Puts the record straight into the service. Nothing goes to the keychain and no notice is
  // posted, so tests whose lists must react call postSignInChanged() themselves.
  void signInDirectly() {
    auto record = std::make_shared<ODLocrOAuth>();
    record->userName = kUser;
    record->userPasswd = kPassword;
    ODLocrManager::shared().locrService().setAuthorizer(record);
  }
  // Reads the log afresh on each call, so a result is a snapshot. Tests remove the file to count
  // from zero again.
  std::vector<PropertyValue> calls() const { return test::loggedCalls(state_.file("calls.jsonl")); }
  static std::string field(const PropertyValue& call, const std::string& key) { return test::callField(call, key); }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const PropertyValue& c : calls()) out.push_back(field(c, "method"));
    return out;
  }

  // Calls report their ends on the main queue, which a test drives with pumpUntil() or pumpFor().
  // Declared first, it is destroyed after the other members.
  test::PostedMainQueue main_;
  ScratchFolder state_;
  pid_t pid_ = -1;
  test::MemoryKeychain keychain_;
  ODNotificationCenter::Token observer_ = 0;
  // Notices and the controllers' "done" go into one list, which is what lets a test check their
  // order.
  std::vector<std::string> events_;
};

TEST_F(LocrAccount, TheKeyringRecordAndSignOut) {
  ODLocrManager& manager = ODLocrManager::shared();
  // A record without "userSecret" is a signed-out account.
  ODAccountStore::saveAuth({{"userName", "x"}}, kODLocrKeychainItemName);
  manager.restore();
  EXPECT_FALSE(manager.isSignedIn());
  EXPECT_EQ(manager.signedInUsername(), std::nullopt);
  // The count is compared rather than the store, since the store would look the same whether
  // sign-out cleared an absent secret or did nothing.
  const int before = keychain_.clears;
  manager.signOut();
  EXPECT_GT(keychain_.clears, before) << "sign-out removes the item even when nobody was signed in";
  // Neither restoring the incomplete record nor signing out with nobody signed in changed the
  // status, so no notice was due.
  EXPECT_TRUE(events_.empty());

  ASSERT_TRUE(ODLocrManager::saveAuthToKeychain({"Ann%20Other", std::string("pw")}, kODLocrKeychainItemName));
  const auto stored = ODAccountStore::loadAuth(kODLocrKeychainItemName);
  ASSERT_TRUE(stored);
  // The name is stored as typed, escape included, and the password under "userSecret". Only
  // signedInUsername() decodes the name, turning "Ann%20Other" into "Ann Other".
  EXPECT_EQ(*stored, (ODAuthDictionary{{"userName", "Ann%20Other"}, {"userSecret", "pw"}}));
  manager.restore();
  EXPECT_EQ(manager.signedInUsername(), "Ann Other");
  manager.signOut();
  EXPECT_FALSE(manager.isSignedIn());
  // Exactly one notice, from the sign-out: restoring a complete record a few lines above posted
  // none.
  EXPECT_EQ(events_, std::vector<std::string>{"notice 2"});
  EXPECT_FALSE(ODAccountStore::loadAuth(kODLocrKeychainItemName));
}

TEST_F(LocrAccount, SignInCheckFailureRetryAndSuccess) {
  startServer();
  std::vector<std::string> alerts;
  bool closed = false, logInEnabled = true;
  ODLocrOAuthController::View view;
  view.setLogInEnabled = [&](bool on) { logInEnabled = on; };
  view.alert = [&](const std::string& m, const std::string& i) { alerts.push_back(m + "|" + i); };
  view.close = [&] { closed = true; };
  ODLocrOAuthController session(view, [&] { events_.push_back("done"); });

  // A wrong password: locr's refusal in the standard alert, the button back for a retry.
  session.startLogIn(kUser, "wrong");
  // Checked before the queue is pumped: the button is off as soon as the check starts, which keeps
  // a second click from starting another.
  EXPECT_FALSE(logInEnabled);
  ASSERT_TRUE(main_.pumpUntil([&] { return !alerts.empty(); }));
  // The view callback joins message and further text with "|", so nothing after it means that the
  // alert had no second text.
  EXPECT_EQ(alerts[0], "Invalid user name or password|");
  EXPECT_TRUE(logInEnabled);
  EXPECT_FALSE(closed);
  // A failed check leaves no trace, neither in the manager nor in the keychain; the record is
  // taken over only after locr has accepted it.
  EXPECT_FALSE(ODLocrManager::shared().isSignedIn());
  EXPECT_FALSE(ODAccountStore::loadAuth(kODLocrKeychainItemName));

  session.startLogIn(kUser, kPassword);
  ASSERT_TRUE(main_.pumpUntil([&] { return closed; }));
  EXPECT_EQ(ODLocrManager::shared().signedInUsername(), kUser);
  // The caller's work runs before the notice, so the accounts window is current first.
  EXPECT_EQ(events_, (std::vector<std::string>{"done", "notice 2"}));
  const auto stored = ODAccountStore::loadAuth(kODLocrKeychainItemName);
  ASSERT_TRUE(stored);
  // The password comes back character for character, with its space, colon and percent sign.
  EXPECT_EQ(stored->at("userSecret"), kPassword);
  const auto log = calls();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(field(log[1], "method"), "get_account");
  EXPECT_EQ(field(log[1], "auth"), kUser);
  // Only the first two letters are searched because they would look the same in any URL encoding,
  // while the space and colon after them would not. This works as long as no key, name or argument
  // in these calls contains "pa".
  for (const PropertyValue& c : log) EXPECT_EQ(field(c, "query").find("pa"), std::string::npos) << "no password in the address";

  // Nobody listening: "Cannot sign in to account" with the advice.
  setenv("OD_LOCR_API_URL", "http://127.0.0.1:9/", 1);
  ODLocrManager::shared().restore();
  // Without this, the wait below would end at once on the alert of the wrong password.
  alerts.clear();
  ODLocrOAuthController offline(view);
  offline.startLogIn(kUser, kPassword);
  ASSERT_TRUE(main_.pumpUntil([&] { return !alerts.empty(); }));
  EXPECT_EQ(alerts[0], "Cannot sign in to account|Make sure your computer is connected to the Internet, and then try again.");

  // A cancelled check tells nobody.
  events_.clear();
  ODLocrOAuthController cancelled(view, [&] { events_.push_back("done"); });
  cancelled.startLogIn(kUser, kPassword);
  cancelled.performCancel();
  // Silence cannot be waited for, so the queue runs for a fixed time. The address still has no
  // listener, so a check that was not cancelled would be expected to fail within it.
  main_.pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(events_.empty());
}

TEST_F(LocrAccount, CallsTicketsAndTheSignedOutAccount) {
  startServer();
  ODLocrService& service = ODLocrManager::shared().locrService();
  // Signed out: the call ends with "Not signed in" and nothing reaches the server.
  std::optional<ODServiceError> failure;
  bool ended = false;
  // The ticket is kept in a variable although its answer is a refusal: letting it go would cancel
  // the call and silence the very error awaited here.
  auto refused = service.callAPIMethodWithGET("get_albums", {}, [&](ODLocrTicket&, const ODOrderedDictionary*,
                                                                     const std::optional<ODServiceError>& e) {
    failure = e;
    ended = true;
  });
  ASSERT_TRUE(refused);
  ASSERT_TRUE(main_.pumpUntil([&] { return ended; }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->description, "Not signed in");
  EXPECT_TRUE(calls().empty());

  // Signed in: a call without arguments still carries the credentials.
  signInDirectly();
  ended = false;
  const ODOrderedDictionary* seen = nullptr;
  std::string user;
  // The user name is copied out inside the callback, as the answer arrives as a bare pointer that
  // the test does not own.
  auto ticket = service.callAPIMethodWithGET("get_account", {}, [&](ODLocrTicket&, const ODOrderedDictionary* answer,
                                                                     const std::optional<ODServiceError>& e) {
    ended = true;
    failure = e;
    seen = answer;
    user = answer ? answerText(answerValueAtPath(answer, "account.user_name")) : "";
  });
  // The transfer is there while the call runs and gone after its end, so callers can use it to see
  // whether something is still under way.
  EXPECT_TRUE(ticket->fetchRequest());
  ASSERT_TRUE(main_.pumpUntil([&] { return ended; }));
  EXPECT_FALSE(failure);
  EXPECT_EQ(user, kUser);
  EXPECT_FALSE(ticket->fetchRequest());
  ticket->cancelTicket();  // after the end: nothing

  // A cancelled ticket stays silent; a ticket let go cancels its call.
  int called = 0;
  auto count = [&](ODLocrTicket&, const ODOrderedDictionary*, const std::optional<ODServiceError>&) { ++called; };
  auto cancelled = service.callAPIMethodWithGET("get_albums", {{"start", "0"}}, count);
  cancelled->cancelTicket();
  // The returned ticket is the caller's only hold on the call, and reset() drops it at once; its
  // destructor does the cancelling.
  service.callAPIMethodWithGET("get_albums", {}, count).reset();
  main_.pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(called, 0);
}

TEST_F(LocrAccount, UploadsIntoAnAlbumAndANewOne) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  startServer();
  signInDirectly();
  ScratchFolder files;
  const std::string jpeg = files.file("camera.jpg"), png = files.file("drawing.png");
  // 1200 pixels is wider than the 800 of size tag 3, so scaling shows in the result, and the same
  // file can also be sent at its own size for the byte comparison.
  ASSERT_TRUE(test::runCommand("convert -size 1200x300 plasma:fractal -quality 95 " + test::shellQuoted(jpeg)));
  ASSERT_TRUE(test::runCommand("convert -size 300x200 gradient:red-blue " + test::shellQuoted(png)));
  // Tag 0 means the picture's own size. Without a privacy value the key is left out altogether,
  // which is different from sending "0".
  auto entry = [](const std::string& path, int tag, std::optional<int> privacy) {
    ODUploadItem item{{"caption", fs::path(path).filename().string()}, {kODRequestFileNameKey, fs::path(path).filename().string()},
                      {kODRequestFilePathKey, path}, {kODRequestImageSizeKey, std::to_string(tag)}};
    if (privacy) item[kODRequestImagePrivacyKey] = std::to_string(*privacy);
    return item;
  };
  // Three cases in one request: a JPEG at its own size with privacy 2, a PNG without privacy, and
  // a JPEG scaled by tag 3 with privacy 1.
  std::vector<ODUploadItem> items{entry(jpeg, 0, 2), entry(png, 0, std::nullopt), entry(jpeg, 3, 1)};
  items[1]["description"] = "a drawing";
  // A string as the target asks for a new album of that name; a dictionary, as used further down,
  // means an album that already exists.
  auto request = std::make_shared<ODLocrFileUploadRequest>(items, std::string("Trip"));
  EXPECT_EQ(request->status(), "Ready to start");
  ODLocrManager::shared().handleUploadRequest(request);
  ASSERT_TRUE(main_.pumpUntil([&] { return !request->inProgress(); }));
  EXPECT_TRUE(request->completedOK()) << request->status();
  // The album must come first, since each upload carries the id that its answer gave.
  EXPECT_EQ(methods(), (std::vector<std::string>{"create_album", "upload_photo", "upload_photo", "upload_photo"}));
  const auto log = calls();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(field(log[0], "arg_name"), "Trip");
  // A result of 0 from rfind(..., 0) means "starts with"; what follows "Created " is left open.
  EXPECT_EQ(field(log[0], "arg_description").rfind("Created ", 0), 0u);
  const std::string album = field(log[1], "arg_add_to_album_id");
  EXPECT_FALSE(album.empty());
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(field(log[i], "arg_add_to_album_id"), album);
  EXPECT_EQ(field(log[1], "arg_privacy"), "800");
  EXPECT_FALSE(log[2].asDictionary()->objectForKey("arg_privacy")) << "no privacy value, no argument";
  EXPECT_FALSE(log[1].asDictionary()->objectForKey("arg_description")) << "no description, no argument";
  EXPECT_EQ(field(log[2], "arg_description"), "a drawing");
  // The PNG went as a JPEG under its own name.
  EXPECT_EQ(field(log[2], "arg_caption"), "drawing.png");
  EXPECT_EQ(field(log[2], "arg_file_name"), "drawing.png");
  // The JPEG at its own size went unchanged; at tag 3 it was made 800 wide.
  bool same = false;
  // cmp reports through its exit status, caught in same. A JPEG that needs no scaling is passed on
  // as it is, since encoding it again would cost quality.
  test::captureCommand("cmp " + test::shellQuoted(jpeg) + " " + test::shellQuoted(state_.file("upload-1.jpg")), &same);
  EXPECT_TRUE(same);
  EXPECT_EQ(test::captureCommand("identify -format '%m %w' " + test::shellQuoted(state_.file("upload-2.jpg"))), "JPEG 300");
  EXPECT_EQ(test::captureCommand("identify -format '%m %w' " + test::shellQuoted(state_.file("upload-3.jpg"))), "JPEG 800");
  // A converted or scaled picture needs a temporary file on the way; once the request has ended,
  // no item may still point to one.
  for (const ODUploadItem& item : request->fileItems()) EXPECT_FALSE(item.count(kODRequestTempFilePathKey));

  // Into the chosen album; a refused second file stops the third.
  fs::remove(state_.file("calls.jsonl"));
  std::vector<ODUploadItem> three{entry(jpeg, 0, 0), entry(jpeg, 0, 0), entry(jpeg, 0, 0)};
  // The fake refuses a photo with this caption. The status below still says "camera.jpg", so the
  // message takes the file's name and not the caption.
  three[1]["caption"] = "fail-this";
  auto chosen = ODOrderedDictionary::dictionary();
  chosen->setObject(PropertyValue("17"), "id");
  auto failing = std::make_shared<ODLocrFileUploadRequest>(three, chosen);
  ODLocrManager::shared().handleUploadRequest(failing);
  ASSERT_TRUE(main_.pumpUntil([&] { return !failing->inProgress(); }));
  EXPECT_FALSE(failing->completedOK());
  EXPECT_EQ(failing->status(), "\"camera.jpg\" could not be uploaded: The photo was refused. 1 of 3 files arrived.");
  // Two calls and no more: the chosen album needs no "create_album", and the third file is not
  // tried after the refusal.
  EXPECT_EQ(methods(), (std::vector<std::string>{"upload_photo", "upload_photo"}));
  EXPECT_EQ(field(calls()[0], "arg_add_to_album_id"), "17");

  // Nowhere to go, or nothing to send: failed at once, nothing asked of locr.
  fs::remove(state_.file("calls.jsonl"));
  // The three cases are a null album, an empty list of files and a new album without a name. Each
  // has ended by the time handleUploadRequest() returns, hence no pumping in the loop.
  for (auto invalid : {std::make_shared<ODLocrFileUploadRequest>(three, PropertyValue::Dictionary{}),
                       std::make_shared<ODLocrFileUploadRequest>(std::vector<ODUploadItem>{}, std::string("X")),
                       std::make_shared<ODLocrFileUploadRequest>(three, std::string())}) {
    ODLocrManager::shared().handleUploadRequest(invalid);
    EXPECT_FALSE(invalid->inProgress());
    EXPECT_FALSE(invalid->completedOK());
    EXPECT_EQ(invalid->status(), "Invalid request");
  }
  // Gives a call sent by mistake time to reach the fake before the log is looked at.
  main_.pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(calls().empty());
}

// Rebuilds the bytes the fake serves, so a download can be compared without keeping sample files.
// For "1000" and "original" the 14 characters "1000-original-" repeat 50 times, and with the 4
// bytes before and 2 after them that makes 706. A change here needs the same change in the fake.
std::string fakePhotoBytes(const std::string& id, const std::string& size) {
  std::string seed;
  for (int i = 0; i < 50; ++i) seed += id + "-" + size + "-";
  return "\xff\xd8\xff\xe0" + seed + "\xff\xd9";
}

TEST_F(LocrAccount, UnreadableAlbumAnswersShowAnErrorRowInTheBrowser) {
  startServer(3);
  auto pump = [this](const std::function<bool()>& done) {
    return main_.pumpUntil([&] {
      drainMainQueue();
      return done();
    });
  };
  auto list = ODLocrAlbumsList::make(nullptr);
  signInDirectly();
  // signInDirectly() posts nothing, so the notice is sent by hand to make the list fetch its
  // albums.
  ODLocrManager::shared().postSignInChanged();
  // Both conditions are needed: a list that has not begun to fetch is idle too, but has no albums
  // yet.
  ASSERT_TRUE(pump([&] { return !list->isFetching() && list->foldersOnlyVisible(false).size() == 3; }));
  auto third = std::static_pointer_cast<ODLocrAlbum>(list->foldersOnlyVisible(false)[2]);
  const std::string unreadable = "The album could not be read: locr sent an answer that cannot be read: ";
  // Each row pairs a plan for the fake with the exact text the browser must show. Answers that
  // arrived but made no sense carry the long prefix; a cut connection and a status of 500 are
  // failures of the transfer and say so directly.
  const test::HostileAlbumAnswer answers[] = {
      {"deep", unreadable + "the answer is no well-formed XML."},
      {"huge", unreadable + "the answer is larger than 8 MB."},
      {"entities", unreadable + "the answer declares external entities."},
      {"garbage", unreadable + "the answer is no well-formed XML."},
      {"cut", "The album could not be read: The answer was cut short: the connection closed before all of it arrived."},
      {"html", unreadable + "it is not an answer of the service."},
      {"error500", "The album could not be read: locr answered with status 500."},
  };
  for (const auto& a : answers) {
    // Writes, for instance, {"photos":"deep"}. The stream is a temporary and closes at the end of
    // the statement, so the plan is complete on disk before the reload asks for the photos.
    std::ofstream(state_.file("scenario.json")) << std::string(R"({"photos":")") + a.plan + "\"}";
    third->reloadFromService();
    ASSERT_TRUE(pump([&] { return !third->isFetching(); })) << a.plan;
    // One row and one failure in each round: a new error takes the place of the last one and does
    // not pile up on it.
    EXPECT_EQ(test::browserRows(third), std::vector<std::string>{"Could not be read"}) << a.plan;
    EXPECT_EQ(test::browserFailures(third), std::vector<std::string>{a.failure}) << a.plan;
  }
  // A readable answer lists the photos again.
  std::ofstream(state_.file("scenario.json")) << "{}";
  third->reloadFromService();
  ASSERT_TRUE(pump([&] { return !third->isFetching(); }));
  EXPECT_EQ(test::browserRows(third).size(), 3u);
}

TEST_F(LocrAccount, AlbumsPhotosRemovalAndDownload) {
  startServer();
  auto pump = [this](const std::function<bool()>& done) {
    return main_.pumpUntil([&] {
      drainMainQueue();
      return done();
    });
  };
  auto list = ODLocrAlbumsList::make(nullptr);
  EXPECT_FALSE(list->isVisible()) << "hidden while signed out";
  EXPECT_TRUE(list->foldersOnlyVisible(false).empty());
  // The folder tree's cell of the list: what it showed at each switch.
  ASSERT_NE(list->treeViewDataCell(), nullptr);
  std::vector<bool> spinning;
  // The observer writes into a local vector through a reference, so it is removed again once the
  // paging has been checked.
  const auto spins = ODNotificationCenter::defaultCenter().addObserver(
      kODBrowserOutlineViewProgressCellDidChangeNotification,
      ODNotificationCenter::Observer([&](const std::string&, const void*) {
        spinning.push_back(list->treeViewDataCell()->displaysProgress());
      }));

  signInDirectly();
  ODLocrManager::shared().postSignInChanged();
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->displayName(), "Locr Photos: tester");
  // If this did start a second chain, the starts checked below would hold further entries beside
  // 0, 20 and 40.
  list->reloadContents();  // asked again while the chain runs: no second chain
  ASSERT_TRUE(pump([&] { return !list->isFetching(); }));
  const auto albums = list->foldersOnlyVisible(false);
  ASSERT_EQ(albums.size(), 45u);
  EXPECT_EQ(albums.front()->displayName(), "Album 1");
  EXPECT_EQ(albums.back()->displayName(), "Album 45");
  std::vector<std::string> starts;
  for (const PropertyValue& c : calls()) {
    EXPECT_EQ(field(c, "method"), "get_albums");
    EXPECT_EQ(field(c, "arg_count"), "20");
    EXPECT_EQ(field(c, "arg_user_name"), kUser);
    starts.push_back(field(c, "arg_start"));
  }
  // With 45 albums in pages of 20, the third page brings the last 5. Being short of a full page,
  // it ends the chain without a fourth call.
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "20", "40"}));
  // It spun through the three pages and stopped after the last one.
  EXPECT_EQ(spinning, (std::vector<bool>{true, false}));
  EXPECT_FALSE(list->treeViewDataCell()->displaysProgress());
  ODNotificationCenter::defaultCenter().removeObserver(spins);

  // Every album shows its thumbnail, a JPEG fetched once from its "thumbnail_url" (no
  // locr call); the tree draws it as the album's icon.
  ASSERT_TRUE(pump([&] {
    return std::all_of(albums.begin(), albums.end(),
                       [](const ODItem::Ptr& a) { return std::static_pointer_cast<ODLocrAlbum>(a)->hasCover(); });
  }));
  EXPECT_EQ(calls().size(), 3u);
  // The album's preview record carries its photo count, so asking for it lists the
  // photos (album 4 here, left out of the fetches below).
  auto fourth = std::static_pointer_cast<ODLocrAlbum>(albums[3]);
  const auto cover = fourth->previewImageAtPath(fourth->url(), "Album 4", CGSize{48, 48}, 0);
  ASSERT_TRUE(cover && cover->image());
  ASSERT_TRUE(pump([&] { return !fourth->isFetching(); }));
  EXPECT_EQ(methods(), (std::vector<std::string>{"get_albums", "get_albums", "get_albums", "get_photos"}));
  EXPECT_EQ(field(calls().back(), "arg_album_id"), "4");

  // Photos: 30 in pages of 20; one photo alone; one fetch per album at a time.
  auto first = std::static_pointer_cast<ODLocrAlbum>(albums[0]);
  auto single = std::static_pointer_cast<ODLocrAlbum>(albums[1]);
  auto third = std::static_pointer_cast<ODLocrAlbum>(albums[2]);
  fs::remove(state_.file("calls.jsonl"));
  // Five requests lead to four calls: two pages for the 30 photos of the first album and one each
  // for the others. The repeated requests find a fetch running and add nothing.
  for (auto& a : {first, first, single, single, third}) a->reloadContents();
  EXPECT_TRUE(first->treeViewDataCell()->displaysProgress()) << "spins while its photos are fetched";
  ASSERT_TRUE(pump([&] { return !first->isFetching() && !single->isFetching() && !third->isFetching(); }));
  EXPECT_FALSE(first->treeViewDataCell()->displaysProgress());
  EXPECT_EQ(methods(), (std::vector<std::string>(4, "get_photos")));
  ASSERT_EQ(first->filesOnlyVisible(false).size(), 30u);
  ASSERT_EQ(single->filesOnlyVisible(false).size(), 1u);
  auto photo0 = std::static_pointer_cast<ODLocrPhotoItem>(first->filesOnlyVisible(false)[0]);
  EXPECT_EQ(photo0->displayName(), "IMG_0");
  EXPECT_EQ(photo0->dimensions(), "3000x2000");
  // The lone photo comes without a usable width and height, and the item passes that on as no
  // dimensions.
  EXPECT_EQ(std::static_pointer_cast<ODLocrPhotoItem>(single->filesOnlyVisible(false)[0])->dimensions(), std::nullopt);

  // Copy To: the originals byte for byte, named by their captions with the extension of
  // their format (JPEG); "../../x" lands as "x.jpg" inside the chosen folder.
  ScratchFolder place;
  // The target is a folder inside the scratch folder, so a file that slipped one level up would
  // land where the scan below can see it.
  fs::create_directory(place.file("chosen"));
  const std::string chosen = place.file("chosen");
  auto transfer = std::make_shared<ODLocrItemTransferOperation>(locrPhotosOfItems({first, third}), chosen);
  transfer->start();
  ASSERT_TRUE(pump([&] { return transfer->finished(); }));
  for (int i = 0; i < 30; ++i) {
    std::ifstream in(chosen + "/IMG_" + std::to_string(i) + ".jpg", std::ios::binary);
    char id[8];
    // Ids of the first album are "1" and three digits: i = 7 gives "1007". Four characters and the
    // closing NUL fit the buffer.
    std::snprintf(id, sizeof id, "1%03d", i);
    // The size is part of the bytes, so this also proves that the original was fetched and not the
    // large or medium picture.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fakePhotoBytes(id, "original")) << i;
  }
  EXPECT_TRUE(fs::exists(chosen + "/x.jpg"));
  std::vector<std::string> outside;
  for (const auto& e : fs::recursive_directory_iterator(place.path()))
    if (e.path().parent_path() != chosen && e.path() != chosen) outside.push_back(e.path().string());
  // The message is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(outside.empty()) << outside.front();

  // Delete: one "delete_photo" after the other, then one reload of the album.
  fs::remove(state_.file("calls.jsonl"));
  auto removal = std::make_shared<ODLocrItemDeleteOperation>(locrPhotosOfItems({third}));
  removal->start();
  // The operation can be finished while the album's reload still runs, so both are awaited before
  // the calls are compared.
  ASSERT_TRUE(pump([&] { return removal->finished() && !third->isFetching(); }));
  EXPECT_EQ(methods(), (std::vector<std::string>{"delete_photo", "delete_photo", "delete_photo", "get_photos"}));
  EXPECT_TRUE(third->filesOnlyVisible(false).empty());

  // Signed out while a deletion runs: the next call fails with "Not signed in" and
  // nothing more reaches locr.
  fs::remove(state_.file("calls.jsonl"));
  std::vector<std::string> shown;
  auto late = std::make_shared<ODLocrItemDeleteOperation>(locrPhotosOfItems({first}));
  // Collects the messages that would otherwise be shown to the user, so the test can read them.
  late->showError = [&](const std::string& message) {
    shown.push_back(message);
    return false;
  };
  late->start();
  // Signs out without pumping in between, so the first deletion may already be on its way. That is
  // why up to one logged call is accepted below.
  ODLocrManager::shared().signOut();
  ASSERT_TRUE(pump([&] { return late->finished() || late->canceled(); }));
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("Not signed in"), std::string::npos) << shown.back();
  EXPECT_LE(calls().size(), 1u);
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(list->foldersOnlyVisible(false).empty());
}

}  // namespace
}  // namespace od
