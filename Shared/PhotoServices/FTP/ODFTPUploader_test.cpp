// The FTP upload: the address rules, and whole uploads to a loopback pyftpdlib server
// (tests/photo_services/ftp_server.py), plain and with explicit TLS, judged by the
// server's own tree and its command log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "Backend/Utils/HostServices.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/ODKeychain.h"
#include "Shared/PhotoServices/FTP/ODFTPUploader.h"
#include "Shared/PhotoServices/PhotoServicesTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

TEST(FTPSmartURL, JoinsServerAndFolder) {
  struct Case {
    std::string server;
    std::optional<std::string> path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"example.org", "upload", "ftp://example.org/upload"},
      {"example.org/", "/upload", "ftp://example.org/upload"},
      {"example.org/", "upload", "ftp://example.org/upload"},
      {"example.org", "/upload", "ftp://example.org/upload"},
      {"  FTP://Example.org/pub\t", std::nullopt, "FTP://Example.org/pub"},
      {"ftp://example.org", "", "ftp://example.org"},
      {"ftp://127.0.0.1:2121/", "/my pictures", "ftp://127.0.0.1:2121/my pictures"},
      {"sftp://example.org", "upload", std::nullopt},
      {"https://example.org", std::nullopt, std::nullopt},
      {"", "", std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" \t", std::nullopt, std::nullopt},
      {"", "upload", std::nullopt},  // "ftp:///upload" names no host
      // The registered defaults ("/" and "ftp://") name no server.
      {"/", "ftp://", std::nullopt},
  };
  // An absent folder is printed as <nil>, which tells it apart from an empty one in a failure
  // message.
  for (const Case& c : cases)
    EXPECT_EQ(ftpSmartURL(c.server, c.path), c.expected) << "'" << c.server << "' + '" << c.path.value_or("<nil>") << "'";
}

// Fills a text from a linear congruential sequence, so the same size and seed give the same bytes
// on each run. The unsigned product wraps, which the language defines, and bits 16 to 23 of each
// state become the byte: seed 1 gives the state 1103527590, shifted 16838, hence the first byte
// 0xC6.
std::string ftpTestBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned v = seed;
  for (char& c : bytes) c = char((v = v * 1103515245u + 12345u) >> 16);
  return bytes;
}

// A file that cannot be opened gives the same empty text as an empty file, so a comparison with an
// empty original needs another check beside it that the file went up.
std::string ftpFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own server process, a folder for the server and a separate one for the files
// to send. A test calls startServer first, since settings() builds the address from port_. Upload
// handlers come through main_, so nothing is reported until the test pumps that queue.
class FTPServer : public ::testing::Test {
 protected:
  // Returns void because ASSERT_GT can only leave a function that returns nothing.
  void startServer(const std::vector<std::string>& options) {
    OD_REQUIRE_INSTALLED(test::haveTool("openssl"), "openssl");
    OD_REQUIRE_INSTALLED(fs::exists("/usr/lib/python3/dist-packages/pyftpdlib"), "python3-pyftpdlib");
    test::startCoreAsInstalled();
    fs::create_directories(state_.file("root"));
    const std::string script = std::string(OD_SOURCE_DIR) + "/tests/photo_services/ftp_server.py";
    std::vector<std::string> args = {"python3", script, state_.path(), state_.file("root"), "me", "right-pw"};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
      // The pointers lead into the strings of args, which therefore have to stay alive and
      // unchanged until execv; the list must end with a null pointer.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv("/usr/bin/python3", argv.data());
      // Reached only when execv failed. _exit leaves without running the exit handlers or flushing
      // the buffers that the child copied from the test process.
      _exit(127);
    }
    // The port file is the sign that the server is ready. If it does not appear within 30 seconds,
    // port_ keeps its 0 and the assertion below fails.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(state_.file("port")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(state_.file("port")) >> port_;
    ASSERT_GT(port_, 0) << "the FTP test server did not start";
    // The variable belongs to the whole test process, so TearDown takes it away again; otherwise a
    // later test in the same process would inherit this server's certificate.
    if (fs::exists(state_.file("cert.pem"))) setenv("OD_PHOTO_SERVICES_CA_FILE", state_.file("cert.pem").c_str(), 1);
  }
  void TearDown() override {
    // A pid_ of -1 must not reach kill, where it addresses every process that the caller may
    // signal. waitpid collects the ended child, so no zombie is left and the server is gone before
    // the members are destroyed.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("OD_PHOTO_SERVICES_CA_FILE");
  }

  // Leaves overwriteExisting and wholePicturesOnly at false, so a test that needs another value
  // sets it on the returned copy.
  ODFTPUploadSettings settings(const std::string& user = "me", const std::string& password = "right-pw") const {
    ODFTPUploadSettings s;
    s.server = "127.0.0.1:" + std::to_string(port_);
    s.path = "/incoming";
    s.userName = user;
    s.password = password;
    return s;
  }
  // Runs one whole upload and returns its outcome, pumping the main queue because the handler is
  // delivered there. If the wait ends without a result, the caller gets a default outcome, which
  // counts as not succeeded.
  ODFTPUploadOutcome upload(const std::vector<std::string>& names, const ODFTPUploadSettings& s) {
    ODFTPUploader uploader;
    std::optional<ODFTPUploadOutcome> result;
    int calls = 0;
    EXPECT_TRUE(uploader.uploadFiles(names, local_.path(), s, [&](const ODFTPUploadOutcome& o) {
      result = o;
      ++calls;
    }));
    EXPECT_TRUE(main_.pumpUntil([&] { return result.has_value(); }));
    // Keeps pumping a little after the first call, so that a second, wrongly repeated call would
    // be counted before the check.
    main_.pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
    return result.value_or(ODFTPUploadOutcome{});
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    std::ifstream in(state_.file("commands.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Where the server keeps what an account sent. The account is the server's folder name, "user"
  // for the login "me" and "anonymous" for a login without a name; "incoming" matches the path in
  // settings().
  fs::path served(const std::string& account) const { return fs::path(state_.file("root")) / account / "incoming"; }
  // Makes the parent folders too, so a name such as "trip/day 1/big.jpg" needs no preparation.
  void write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(local_.file(name)).parent_path());
    std::ofstream(local_.file(name), std::ios::binary) << bytes;
  }

  ScratchFolder state_;
  ScratchFolder local_;
  test::PostedMainQueue main_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The sizes sit on the edges of the chunked reading: exactly one chunk of 32768 bytes, three
// chunks and 17 bytes more (98321), and none at all.
TEST_F(FTPServer, SelectionOverOneConnectionByteForByte) {
  startServer({});
  write("exact.bin", ftpTestBytes(kODFTPUploadChunkBytes, 1));
  write("trip/day 1/big.jpg", ftpTestBytes(3 * kODFTPUploadChunkBytes + 17, 2));
  write("trip/empty.jpg", "");
  fs::create_directories(local_.file("trip/nothing"));
  // Folders end in a slash and stand before what they contain. Of the six names three are files,
  // which is the number of STOR commands expected below.
  const std::vector<std::string> names = {"exact.bin", "trip/", "trip/day 1/", "trip/day 1/big.jpg", "trip/empty.jpg",
                                          "trip/nothing/"};
  const ODFTPUploadOutcome o = upload(names, settings());
  EXPECT_TRUE(o.succeeded) << o.message;
  ASSERT_EQ(o.files.size(), names.size());
  for (const auto& f : o.files) EXPECT_TRUE(f.sent) << f.name << ": " << f.error;
  for (const char* name : {"exact.bin", "trip/day 1/big.jpg", "trip/empty.jpg"})
    EXPECT_EQ(ftpFileText(served("user") / name), ftpFileText(local_.file(name))) << name;
  // An empty folder has no file whose upload could create it, so it must have been made for its
  // own name.
  EXPECT_TRUE(fs::is_directory(served("user") / "trip/nothing"));
  const auto log = commands();
  EXPECT_EQ(std::count(log.begin(), log.end(), "USER me"), 1) << "one login for the selection";
  // rfind with position 0 matches only at the start of the line. This count also proves that the
  // empty file was really sent, which the comparison of texts cannot.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("STOR ", 0) == 0; }), 3);
}

// Sends 70000 bytes, two full chunks and 4464 bytes, to a server started with its TLS option.
TEST_F(FTPServer, TLSIsTakenWhenOffered) {
  startServer({"tls"});
  write("a.jpg", ftpTestBytes(70000, 3));
  const ODFTPUploadOutcome o = upload({"a.jpg"}, settings());
  EXPECT_TRUE(o.succeeded) << o.message;
  EXPECT_EQ(ftpFileText(served("user") / "a.jpg"), ftpFileText(local_.file("a.jpg")));
  const auto log = commands();
  // The order in the log is the point: AUTH TLS has to precede PASS, or the password would have
  // travelled before encryption began.
  const auto auth = std::find(log.begin(), log.end(), "AUTH TLS");
  const auto pass = std::find(log.begin(), log.end(), "PASS ***");
  ASSERT_NE(auth, log.end()) << "the login went in the clear";
  EXPECT_LT(auth, pass);
}

// Four uploads go to one server in turn, and what an earlier one leaves there matters to the next.
// The anonymous upload lands in another account's folder, so a.jpg must still be absent from
// "user" after the refused login.
TEST_F(FTPServer, LoginsAndRefusals) {
  startServer({});
  write("a.jpg", ftpTestBytes(1000, 4));
  write("b.jpg", ftpTestBytes(1000, 5));
  // An empty name logs in anonymously.
  ODFTPUploadOutcome o = upload({"a.jpg"}, settings("", "ignored"));
  EXPECT_TRUE(o.succeeded) << o.message;
  EXPECT_TRUE(fs::exists(served("anonymous") / "a.jpg"));
  const auto anonymous = commands();
  EXPECT_NE(std::find(anonymous.begin(), anonymous.end(), "USER anonymous"), anonymous.end());

  // A refused login is no success, and nothing more is tried.
  o = upload({"a.jpg", "b.jpg"}, settings("me", "wrong-pw"));
  EXPECT_FALSE(o.succeeded);
  EXPECT_TRUE(o.loginRefused);
  EXPECT_FALSE(o.message.empty());
  // Only a.jpg has an outcome: the refusal ends the upload before b.jpg is tried.
  EXPECT_EQ(o.files.size(), 1u);
  EXPECT_FALSE(fs::exists(served("user") / "a.jpg"));

  // A file the server has already is kept when overwriting is off.
  ODFTPUploadSettings keep = settings();
  // The refused login stored nothing, so the folder is made here and the server's own a.jpg is put
  // straight into its tree.
  fs::create_directories(served("user"));
  std::ofstream(served("user") / "a.jpg") << "theirs";
  keep.overwriteExisting = false;
  o = upload({"a.jpg", "b.jpg"}, keep);
  EXPECT_FALSE(o.succeeded);
  // Unlike a refused login, a name that is already taken fails alone, and b.jpg still goes up.
  ASSERT_EQ(o.files.size(), 2u);
  EXPECT_FALSE(o.files[0].sent);
  EXPECT_TRUE(o.files[1].sent);
  EXPECT_EQ(ftpFileText(served("user") / "a.jpg"), "theirs");
  // No address: told at once, nothing sent.
  ODFTPUploadSettings none = settings();
  none.server = "https://example.org";
  // The helper also expects uploadFiles to return true and the handler to run once, so an unusable
  // address is reported through the outcome and not through the return value.
  o = upload({"a.jpg"}, none);
  EXPECT_FALSE(o.succeeded);
  EXPECT_FALSE(o.message.empty());
}

// Starts the uploader directly instead of through upload(), because the server has to be killed
// while the transfer is still running.
TEST_F(FTPServer, ServerDroppingMidFileFailsThatFile) {
  startServer({"slow"});
  write("big.jpg", ftpTestBytes(400000, 6));
  ODFTPUploader uploader;
  std::optional<ODFTPUploadOutcome> result;
  ASSERT_TRUE(uploader.uploadFiles({"big.jpg"}, local_.path(), settings(),
                                   [&](const ODFTPUploadOutcome& outcome) { result = outcome; }));
  // The server's process dies once the file has begun to arrive.
  ASSERT_TRUE(main_.pumpUntil([&] {
    // On an error file_size returns the largest value of its type, which is greater than 0, so a
    // file that does not exist yet is ruled out only by the test of ec after it.
    std::error_code ec;
    return fs::file_size(served("user") / "big.jpg", ec) > 0 && !ec;
  }));
  // SIGKILL cannot be caught, so the server gets no chance to finish the file or close the session
  // in order. Setting pid_ to -1 keeps TearDown from signalling a process number that was already
  // collected.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  ASSERT_TRUE(main_.pumpUntil([&] { return result.has_value(); }));
  const ODFTPUploadOutcome& o = *result;
  EXPECT_FALSE(o.succeeded);
  ASSERT_EQ(o.files.size(), 1u);
  EXPECT_FALSE(o.files[0].sent);
  EXPECT_FALSE(o.files[0].error.empty());
  // Part of the file did arrive, yet bytesSent stays 0: bytes of a file that failed are not
  // counted.
  EXPECT_EQ(o.bytesSent, 0u);
}

// The file is 8388608 bytes, 256 chunks, so that the upload is still going when the second one is
// asked for and when the uploader is freed.
TEST_F(FTPServer, BusyUploaderAndFreeingOne) {
  startServer({});
  write("big.jpg", ftpTestBytes(8 << 20, 8));
  // Declared outside the inner block because the first handler writes to them while the uploader
  // is being destroyed.
  int firstCalls = 0, secondCalls = 0;
  bool cancelled = false;
  {
    ODFTPUploader uploader;
    ASSERT_TRUE(uploader.uploadFiles({"big.jpg"}, local_.path(), settings(), [&](const ODFTPUploadOutcome& o) {
      ++firstCalls;
      cancelled = o.cancelled;
    }));
    EXPECT_TRUE(uploader.isSending());
    EXPECT_FALSE(uploader.uploadFile("big.jpg", local_.path(), [&](const ODFTPUploadOutcome&) { ++secondCalls; }));
  }
  // The queue has not been pumped since the start, so this call can only have come from the
  // destructor itself. The pumping that follows shows that the stopped worker does not deliver a
  // second one.
  EXPECT_EQ(firstCalls, 1) << "freeing a sending uploader ends it at once";
  EXPECT_TRUE(cancelled);
  main_.pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(FTPServer, RequestListsFailedFiles) {
  startServer({});
  write("a.jpg", ftpTestBytes(1000, 9));
  // A named pipe is no file to send, and does not hold the upload.
  ASSERT_EQ(mkfifo(local_.file("pipe.jpg").c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so an
  // upload that simply opened each name would never reach its end.
  auto request = std::make_shared<ODFTPUploadRequest>(std::vector<std::string>{"a.jpg", "missing.jpg", "pipe.jpg"},
                                                      local_.path());
  bool finished = false;
  request->setFinishedObserver([&] { finished = true; });
  ASSERT_TRUE(request->start(settings()));
  EXPECT_TRUE(request->inProgress());
  ASSERT_TRUE(main_.pumpUntil([&] { return finished; }));
  EXPECT_FALSE(request->inProgress());
  EXPECT_FALSE(request->completedOK());
  for (const char* failed : {"missing.jpg", "pipe.jpg"})
    EXPECT_NE(request->status().find(failed), std::string::npos) << request->status();
  // Neither failed name contains "a.jpg" as a part, so finding it would mean that the sent file is
  // listed among the failures.
  EXPECT_EQ(request->status().find("a.jpg"), std::string::npos) << request->status();
  EXPECT_EQ(request->requestTitle(), "Uploading 3 files");
}

// The browser's selection goes up only as whole pictures: the cut photo, the text named
// .jpg and the empty file stay here, each named with its reason.
TEST_F(FTPServer, TheSelectionIsPublishedOnlyAsWholePictures) {
  startServer({});
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  // A real picture is needed here, since the generated bytes of the other tests do not read as
  // one; those tests can send them under .jpg names because wholePicturesOnly is off.
  ASSERT_TRUE(test::runCommand("convert -size 64x48 plasma:fractal '" + local_.file("sound.jpg") + "'"));
  const std::string whole = ftpFileText(local_.file("sound.jpg"));
  // The first third keeps the beginning of the JPEG, so a look at the opening bytes alone would
  // not tell it from a whole picture.
  write("cut.jpg", whole.substr(0, whole.size() / 3));
  write("letter.jpg", std::string(2000, 'x'));
  write("empty.jpg", "");
  ODFTPUploadSettings s = settings();
  s.wholePicturesOnly = true;
  const ODFTPUploadOutcome o = upload({"sound.jpg", "cut.jpg", "letter.jpg", "empty.jpg"}, s);
  EXPECT_EQ(ftpFileText(served("user") / "sound.jpg"), whole);
  for (const char* name : {"cut.jpg", "letter.jpg", "empty.jpg"}) {
    EXPECT_FALSE(fs::exists(served("user") / name)) << name;
    const auto file = std::find_if(o.files.begin(), o.files.end(), [&](const ODFTPFileOutcome& f) { return f.name == name; });
    ASSERT_NE(file, o.files.end()) << name;
    EXPECT_FALSE(file->sent);
    EXPECT_NE(file->error.find(name), std::string::npos) << file->error;
  }
}

// The browser's Web Server command over a selection: nothing on the server is replaced
// unasked (the stored settings say nothing of overwriting), a file reached by two
// entries goes up once, and one notice names every file that did not go up, each with
// its reason.
TEST_F(FTPServer, TheBrowsersUploadReplacesNothingAndNamesEveryFileNotSent) {
  startServer({});
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  for (const char* name : {"sound.jpg", "held.jpg"})
    ASSERT_TRUE(test::runCommand("convert -size 64x48 plasma:fractal '" + local_.file(name) + "'"));
  const std::string whole = ftpFileText(local_.file("sound.jpg"));
  write("cut.jpg", whole.substr(0, whole.size() / 3));
  // Relative link targets are resolved from the link's own folder: link.jpg leads to the sound.jpg
  // beside it, dangling.jpg to a name that is never created.
  fs::create_symlink("sound.jpg", local_.file("link.jpg"));
  fs::create_symlink("gone.jpg", local_.file("dangling.jpg"));
  fs::create_directories(served("user"));
  std::ofstream(served("user") / "held.jpg") << "theirs";
  // uploadPathsByFTP takes nothing but paths, so the server, folder, login and password must be
  // stored beforehand. The overwrite key is removed so that its unset state is what gets tested.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODURLOverwriteExisting");
  ODFTPUploadSettings stored = settings();
  UserDefaults::standardUserDefaults().setObject(PropertyValue(stored.server), "ODURL");
  UserDefaults::standardUserDefaults().setObject(PropertyValue(stored.path), "ODURLPath");
  UserDefaults::standardUserDefaults().setObject(PropertyValue(stored.userName), "ODURLName");
  ODKeychain::setPassword(kODFTPUploadKeychainAccount, stored.password);
  EXPECT_FALSE(loadFTPUploadSettings().overwriteExisting);

  std::vector<std::string> alerts;
  HostServices services = hostServices();
  // Only the alert is replaced, by one that records the message; the other services stay as they
  // were. The recorder refers to the local alerts, so the saved services go back before the test
  // returns.
  const HostServices saved = services;
  services.alert = [&alerts](const HostAlert& alert) {
    alerts.push_back(alert.message);
    return 0;
  };
  installHostServices(services);
  std::vector<std::string> paths;
  for (const char* name : {"sound.jpg", "link.jpg", "held.jpg", "cut.jpg", "dangling.jpg"})
    paths.push_back(local_.file(name));
  const std::shared_ptr<ODFTPUploadRequest> request = uploadPathsByFTP(paths);
  ASSERT_TRUE(request);
  bool finished = false;
  // Setting the observer after the start is early enough, because the end is delivered on this
  // thread and only once the queue is pumped.
  request->setFinishedObserver([&] { finished = true; });
  ASSERT_TRUE(main_.pumpUntil([&] { return finished; }));
  installHostServices(saved);

  // Comparing inside EXPECT_TRUE keeps the bytes of the picture out of a failure message.
  EXPECT_TRUE(ftpFileText(served("user") / "sound.jpg") == whole) << "sound.jpg did not go up byte for byte";
  EXPECT_TRUE(ftpFileText(served("user") / "held.jpg") == "theirs") << "the server's held.jpg was replaced";
  // symlink_status does not follow links, so even a dangling link left on the server would count
  // as existing.
  for (const char* name : {"link.jpg", "cut.jpg", "dangling.jpg"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(served("user") / name))) << name;
  ASSERT_EQ(alerts.size(), 1u);
  const std::string& notice = alerts.front();
  EXPECT_EQ(notice, request->notice());
  for (const char* said : {"link.jpg is the same file as sound.jpg", "held.jpg was not uploaded: the server already has",
                           "cut.jpg", "dangling.jpg is a link whose target is missing"})
    EXPECT_NE(notice.find(said), std::string::npos) << said << " missing from: " << notice;
  // The notice rightly mentions sound.jpg in the sentence about link.jpg, so the search is for the
  // longer phrase.
  EXPECT_EQ(notice.find("The file sound.jpg"), std::string::npos) << notice;
}

}  // namespace
}  // namespace od
