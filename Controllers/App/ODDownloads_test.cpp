// Downloads from a loopback web server the test starts: the help window's documents and
// version list, and File > Open URL's downloader into the Downloads folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODFileDownloader.h"
#include "Controllers/App/ODHelpDialog.h"
#include "Controllers/DocumentModel/ODDownloadNames.h"
#include "Controllers/DocumentModel/ODHelpDocuments.h"
#include "Shared/PhotoServices/PhotoServicesTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using apptest::AppFixture;

// Paths: /files/... the file of that name in the served folder; /nolength/<name> the
// same without a length; /drop/<name> announces 1000 bytes, sends 100 and hangs up;
// /named/<name> suggests "../../.profile"; /missing answers 404.
constexpr const char* kServer = R"PY(
import http.server, os, sys, socketserver
root = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'
    def log_message(self, *args): pass
    def do_GET(self):
        parts = self.path.split('/')
        name = parts[-1]
        path = os.path.join(root, name)
        if parts[1] == 'missing' or not os.path.isfile(path):
            self.send_response(404); self.end_headers(); self.wfile.write(b'no such page'); return
        data = open(path, 'rb').read()
        self.send_response(200)
        if parts[1] == 'drop':
            self.send_header('Content-Length', '1000'); self.end_headers()
            self.wfile.write(data[:100]); self.wfile.flush()
            self.connection.shutdown(2); return
        if parts[1] == 'named':
            self.send_header('Content-Disposition', 'attachment; filename="../../.profile"')
        if parts[1] != 'nolength':
            self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
server = socketserver.TCPServer(('127.0.0.1', 0), Handler)
open(os.path.join(root, 'port'), 'w').write(str(server.server_address[1]))
server.serve_forever()
)PY";

class DownloadsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    served = folder.file("served");
    std::filesystem::create_directories(served);
    std::ofstream(folder.file("server.py")) << kServer;
    server = fork();
    if (server == 0) {
      execl("/usr/bin/python3", "python3", folder.file("server.py").c_str(), served.c_str(), nullptr);
      _exit(127);
    }
    ASSERT_GT(server, 0);
    ASSERT_TRUE(queue.pumpUntil([&] { return std::filesystem::exists(served + "/port"); }));
    std::string port;
    while (port.empty()) std::ifstream(served + "/port") >> port;
    base = "http://127.0.0.1:" + port;
  }
  void TearDown() override {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    AppFixture::TearDown();
  }
  /// A file of the server whose bytes differ from place to place.
  std::vector<std::uint8_t> serve(const std::string& name, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t((i * 7919) >> 3);
    test::writeFileBytes(served + "/" + name, bytes);
    return bytes;
  }

  /// A picture the server holds: a 20 x 20 BMP of 24 bits whose pixels differ.
  std::vector<std::uint8_t> servePicture(const std::string& name) {
    const std::uint32_t side = 20, row = side * 3, size = 54 + row * side;
    std::vector<std::uint8_t> bytes(size, 0);
    const auto put = [&bytes](std::size_t at, std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, side, 4), put(22, side, 4), put(26, 1, 2), put(28, 24, 2);
    put(34, row * side, 4);
    for (std::size_t i = 54; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    test::writeFileBytes(served + "/" + name, bytes);
    return bytes;
  }

  test::OwnUserFolders folders;
  test::PostedMainQueue queue;
  std::string served;
  std::string base;
  pid_t server = -1;
};

// A document arrives whole in the documentation folder, with a length or without one
// (the bar stays still then); a dropped connection leaves no file and tells the user the
// address; the server's error page is not stored as the document.
TEST_F(DownloadsTest, HelpDocumentsArriveWholeOrNotAtAll) {
  const auto manual = serve("Manual_EN.pdf", 300000);
  serve("Manual_DE.pdf", 5000);
  const std::string documentation = documentationFolderPath();
  struct Case {
    const char* path;
    const char* file;
    bool arrives;
  };
  const Case cases[] = {{"/files/Manual_EN.pdf", "Manual_EN.pdf", true},
                        {"/nolength/Manual_EN.pdf", "Workshops_EN.pdf", true},
                        {"/drop/Manual_DE.pdf", "Manual_DE.pdf", false},
                        {"/missing/Manual_FR.pdf", "Manual_FR.pdf", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t alerts = user.questions.size();
    ODHelpDialog dialog;
    ASSERT_TRUE(dialog.downloadNow(base + c.path, c.file));
    EXPECT_TRUE(dialog.downloadInProgress());
    EXPECT_FALSE(dialog.enabledOKButton());
    EXPECT_FALSE(dialog.downloadNow(base + c.path, c.file));  // one download at a time
    ASSERT_TRUE(queue.pumpUntil([&] { return !dialog.downloadInProgress(); }));
    EXPECT_TRUE(dialog.enabledDownloadButton());
    if (c.arrives) {
      EXPECT_EQ(test::readFileBytes(documentation + "/" + c.file), manual);
      EXPECT_EQ(user.questions.size(), alerts);
      if (std::string(c.path).rfind("/nolength", 0) == 0) {
        EXPECT_LT(dialog.exspectedLength(), 0);
        EXPECT_EQ(dialog.progressValue(), 0);
      }
    } else {
      EXPECT_FALSE(std::filesystem::exists(documentation + "/" + c.file));
      ASSERT_EQ(user.questions.size(), alerts + 1);
      EXPECT_NE(user.questions.back().message.find(base + c.path), std::string::npos);
    }
  }
  // Nothing but the two documents is left in the folder.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(documentation)) ++files;
  EXPECT_EQ(files, 2u);
}

// The version list marks the documents whose size differs from the local copy.
TEST_F(DownloadsTest, TheVersionListMarksNewEditionsAndIsNotStored) {
  serve("versions.txt", 0);
  test::writeFileBytes(served + "/versions.txt", std::vector<std::uint8_t>{'1', '0', '\t', 'x', '\n', '9', '\n'});
  const std::string documentation = documentationFolderPath();
  std::filesystem::create_directories(documentation);
  test::writeFileBytes(documentation + "/Manual_EN.pdf", std::vector<std::uint8_t>(10, 1));
  test::writeFileBytes(documentation + "/Manual_DE.pdf", std::vector<std::uint8_t>(10, 1));
  setenv("OD_MANUALS_URL", (base + "/files").c_str(), 1);
  ODHelpDialog dialog;
  dialog.checkVersion();
  ASSERT_TRUE(dialog.downloadInProgress());
  ASSERT_TRUE(queue.pumpUntil([&] { return !dialog.downloadInProgress(); }));
  unsetenv("OD_MANUALS_URL");
  EXPECT_EQ(dialog.newEditions(), (std::array<bool, kHelpDocumentCount>{false, true, false, false, false, false, false}));
  EXPECT_FALSE(std::filesystem::exists(documentation + "/versions.txt"));

  // An answer far beyond any version list is cut off and told; the marks stay.
  test::writeFileBytes(served + "/versions.txt", std::vector<std::uint8_t>(kVersionListMaximumBytes * 4, '1'));
  const std::size_t alerts = user.questions.size();
  ASSERT_TRUE(dialog.downloadNow(base + "/files/versions.txt", kVersionListFileName));
  ASSERT_TRUE(queue.pumpUntil([&] { return !dialog.downloadInProgress(); }));
  EXPECT_EQ(user.questions.size(), alerts + 1);
  EXPECT_EQ(dialog.newEditions(), (std::array<bool, kHelpDocumentCount>{false, true, false, false, false, false, false}));
}

// File > Open URL's downloader: the Downloads folder under the suggested name, a taken
// name numbered instead of replaced, a hostile suggested name kept inside the folder,
// and addresses of other schemes refused before anything is fetched.
TEST_F(DownloadsTest, DownloadsLandInTheDownloadsFolderWithoutReplacingFiles) {
  const auto photo = servePicture("photo.jpg");
  const std::string downloads = folders.home() + "/Downloads";
  std::filesystem::create_directories(downloads);
  test::writeFileBytes(downloads + "/photo.jpg", {'m', 'i', 'n', 'e'});
  struct Case {
    std::string url;
    std::string lands;
  };
  const Case cases[] = {{base + "/files/photo.jpg", downloads + "/photo 1.jpg"},
                        {base + "/files/photo.jpg", downloads + "/photo 2.jpg"},
                        {base + "/named/photo.jpg", downloads + "/profile"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<std::string> landed;
    ASSERT_TRUE(ODFileDownloader::downloadFileForURL(c.url, std::nullopt,
                                                     [&](const std::string& path, const std::string&) { landed = path; }));
    ASSERT_TRUE(queue.pumpUntil([&] { return landed.has_value(); }));
    EXPECT_EQ(*landed, c.lands);
    EXPECT_EQ(test::readFileBytes(c.lands), photo);
  }
  EXPECT_EQ(test::readFileBytes(downloads + "/photo.jpg"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));

  for (const std::string url : {"file:///etc/shadow", "javascript:alert(1)", "data:text/plain,x"}) {
    SCOPED_TRACE(url);
    const std::size_t alerts = user.questions.size();
    std::optional<std::string> failure;
    EXPECT_FALSE(ODFileDownloader::downloadFileForURL(url, std::nullopt,
                                                      [&](const std::string&, const std::string& why) { failure = why; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(user.questions.size(), alerts + 1);
  }
}

// A script's download that is a password-protected PDF: its failure names the file in the
// answer, no alert comes up, and it is not left in the Downloads folder.
TEST_F(DownloadsTest, AScriptsProtectedPDFIsAnsweredNotShown) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("qpdf"), "Debian's python3-pil and qpdf");
  const std::string open = served + "/open.pdf", locked = served + "/locked.pdf";
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (50, 50)).save('" + open +
                               "', 'PDF')\""));
  ASSERT_TRUE(test::runCommand("qpdf --encrypt secret secret 256 -- '" + open + "' '" + locked + "'"));
  const std::string downloads = folders.home() + "/Downloads";
  std::filesystem::create_directories(downloads);
  const std::size_t asked = user.questions.size();
  std::optional<std::string> failure;
  std::string landed = "none";
  ASSERT_TRUE(ODFileDownloader::downloadFileForURL(base + "/files/locked.pdf", std::nullopt,
                                                   [&](const std::string& path, const std::string& why) {
                                                     landed = path;
                                                     failure = why;
                                                   },
                                                   true));
  ASSERT_TRUE(queue.pumpUntil([&] { return failure.has_value(); }));
  EXPECT_NE(failure->find("locked.pdf"), std::string::npos) << *failure;
  EXPECT_TRUE(landed.empty());
  EXPECT_EQ(user.questions.size(), asked);
  EXPECT_FALSE(std::filesystem::exists(downloads + "/locked.pdf"));
}

// Suggested names become one file name of the folder.
TEST(DownloadNames, SuggestedNamesAreMadeSafe) {
  const std::pair<std::string, std::string> names[] = {
      {"../../.profile", "profile"}, {"a/b\\c.jpg", "c.jpg"}, {"...", "download"}, {std::string("x\ny\x7f.png"), "xy.png"},
      {" .hidden ", "hidden"},       {"", "download"},
      // Cut to its last 200 bytes, a long name neither becomes hidden nor starts inside a character.
      {std::string(100, 'a') + "." + std::string(199, 'b'), std::string(199, 'b')},
      {std::string(99, 'a') + "\xc3\xa9" + std::string(199, 'b'), std::string(199, 'b')}};
  for (const auto& [suggested, safe] : names) EXPECT_EQ(safeDownloadFileName(suggested), safe) << suggested;
  EXPECT_EQ(suggestedDownloadName("", "https://h.example/a/b/my%20photo.jpg?x=1#top"), "my photo.jpg");
  EXPECT_EQ(suggestedDownloadName("attachment; filename=\"s.png\"", "https://h.example/a"), "s.png");
  EXPECT_EQ(suggestedDownloadName("", "https://h.example"), "");
}

// The address dialog stores the empty string for none and tells of real changes only.
TEST(EnterURLDialog, NilIsEmptyAndOnlyRealChangesAreTold) {
  ensureTestApplication();
  ODEnterURLDialog dialog;
  int notices = 0;
  QObject::connect(&dialog, &ODEnterURLDialog::URLStringChanged, [&] { ++notices; });
  dialog.setURLString(QStringLiteral("https://example.org/a.jpg"));
  dialog.setURLString(QString());
  EXPECT_EQ(dialog.URLString(), QStringLiteral(""));
  EXPECT_FALSE(dialog.URLString().isNull());
  dialog.setURLString(QStringLiteral(""));
  EXPECT_EQ(notices, 2);
}

}  // namespace
}  // namespace od
