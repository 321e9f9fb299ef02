/*
 * Drives the dialogs through real widgets and checks what reaches the host, the defaults store and
 * the disk. Alerts and opened URLs are read back from the recording host, which each test creates
 * first because it also sets up the Qt application. The time zone test replaces the modal loop
 * with a runner that acts and presses OK at once. The download test talks HTTPS to a Python server
 * in a child process, waits by running the Qt event loop, and redirects the data folder through
 * the environment.
 */
#include "Metadata/Dialogs/TrackDialogs.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/HostServices.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Metadata/Dialogs/ODDownloadGeonamesDialog.h"
#include "Metadata/GPS/GPSTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

/// The interface's application and the core, with a recording host.
struct DialogHost : test::RecordingHost {
  DialogHost() { ensureTestApplication(); }
};

// Ends a modal run without user input: act changes the dialog while it is up, then okClick() is
// pressed, and the result is whatever code stopModalWithCode() has stored by then, or 0 if it was
// not called.
struct OkRunner : ODModalRunner {
  std::function<void(ODWindowController&)> act;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    if (act) act(controller);
    controller.okClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

TEST(TrackDialogs, TheTrackWindowListsThePointsAndOpensTheMap) {
  DialogHost host;
  ScratchFolder dir;
  // Only the third point has a height and a description, so row 2 is the one used to check those
  // two columns.
  const std::string gpx = "<gpx><trk><trkseg>"
                          "<trkpt lat=\"48.1\" lon=\"11.5\"><time>2024-05-01T10:00:00Z</time></trkpt>"
                          "<trkpt lat=\"48.2\" lon=\"11.6\"><time>2024-05-01T10:00:10Z</time></trkpt>"
                          "<trkpt lat=\"48.3\" lon=\"11.7\"><ele>12</ele><time>2024-05-01T10:00:20Z</time>"
                          "<desc>Summit</desc></trkpt></trkseg></trk></gpx>";
  const std::string path = dir.file("t.gpx");
  test::writeFileBytes(path, {gpx.begin(), gpx.end()});
  ODGPXWindow window;
  ASSERT_TRUE(ODGPXWindowController::sharedInstance()->readFromPath(path));
  QDialog* w = window.window();
  ASSERT_TRUE(w);
  w->resize(800, 400);
  w->show();
  // The cell rectangle and the mouse events below need a window that is really shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  const QPixmap shot = w->grab();
  EXPECT_FALSE(shot.isNull());
  QTableView* table = window.tableView();
  const QAbstractItemModel* rows = table->model();
  ASSERT_EQ(rows->rowCount(), 3);
  EXPECT_EQ(rows->index(2, 5).data().toString(), "Summit");
  EXPECT_EQ(rows->index(2, 4).data().toString(), "12.0m");
  const QRect cell = table->visualRect(rows->index(1, 0));
  // The view reports a double click only on the cell that was pressed last, so a plain click goes
  // first. The single URL expected below also shows that this click alone opens nothing.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  ASSERT_EQ(host.urls.size(), 1u);
  EXPECT_NE(host.urls[0].find("48.200000,11.600000"), std::string::npos) << host.urls[0];
  w->hide();
  // The track is shared by the whole process, so its points are cleared for the tests that follow.
  ODGPXWindowController::sharedInstance()->setGPXData(std::nullopt);
}

TEST(TrackDialogs, TheTimeZoneDialogKeepsTheLastChoice) {
  DialogHost host;
  ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
  ASSERT_TRUE(store);
  store->setInteger(-550, "ODGPXLastTimeZone");
  auto runner = std::make_shared<OkRunner>();
  SInt32 shown = 0;
  // Runs inside the modal run, so shown records the preset taken from the store before the menu is
  // moved to another zone.
  runner->act = [&](ODWindowController& c) {
    auto& zone = static_cast<ODTimeZoneWindow&>(c);
    shown = zone.timeZone();
    zone.zoneMenu()->setCurrentIndex(zone.zoneMenu()->findData(200));
  };
  ODWindowController::setModalRunner(runner);
  ODTimeZoneWindow dialog;
  EXPECT_TRUE(dialog.runForHost(nullptr));
  // The runner is global and its act refers to locals of this test, so it must be removed before
  // they go.
  ODWindowController::setModalRunner(nullptr);
  EXPECT_EQ(shown, -550);
  EXPECT_EQ(dialog.timeZone(), 200);
  // 200 hundredths are two hours, 7200 seconds; zones ahead of GMT give a negative interval.
  EXPECT_EQ(dialog.timeIntervalFromGMT(), -7200);
  EXPECT_EQ(store->integerForKey("ODGPXLastTimeZone"), 200);
}

/// A loopback HTTPS server of the test's own (a self-signed certificate the dialog is
/// told to trust) serving one folder.
struct LoopbackServer {
  ScratchFolder dir;
  int port = 0;
  pid_t pid = -1;
  // Makes the key and certificate, writes the script, starts it and waits for the port it reports.
  // False means that the certificate could not be made or no port came within about five seconds.
  bool start() {
    if (!test::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                          dir.file("key.pem") + " -out " + dir.file("cert.pem")))
      return false;
    std::filesystem::create_directories(dir.file("www/files/geonames"));
    // Binding port 0 lets the system pick a free port. The number is written only after the socket
    // is bound and wrapped in TLS, so whoever reads it can already connect.
    const std::string script =
        "import http.server, ssl, sys, os\n"
        "os.chdir(sys.argv[1] + '/www')\n"
        "s = http.server.HTTPServer(('127.0.0.1', 0), http.server.SimpleHTTPRequestHandler)\n"
        "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
        "c.load_cert_chain(sys.argv[1] + '/cert.pem', sys.argv[1] + '/key.pem')\n"
        "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
        "open(sys.argv[1] + '/port', 'w').write(str(s.server_address[1]))\n"
        "s.serve_forever()\n";
    std::ofstream(dir.file("server.py")) << script;
    pid = fork();
    if (pid == 0) {
      execl("/usr/bin/python3", "python3", dir.file("server.py").c_str(), dir.path().c_str(), (char*)nullptr);
      // Reached only if exec fails; _exit leaves the child without running the exit handlers
      // copied from the test process.
      _exit(127);
    }
    for (int i = 0; i < 200 && port == 0; ++i) {
      std::ifstream in(dir.file("port"));
      in >> port;
      if (port == 0) QTest::qWait(25);
    }
    return port != 0;
  }
  ~LoopbackServer() {
    // A pid of -1 passed to kill() would signal every process it may reach, so only a started
    // child is stopped. Waiting reaps it, and dir is destroyed after this body, once the server is
    // gone.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  // Usable only after start(), which creates the certificate file.
  QList<QSslCertificate> certificates() { return QSslCertificate::fromPath(QString::fromStdString(dir.file("cert.pem"))); }
};

TEST(TrackDialogs, DownloadsATableOverHTTPSAndKeepsTheOldOneWhenItBreaks) {
  OD_REQUIRE_INSTALLED(test::haveTool("openssl") && test::haveTool("gzip"), "openssl and gzip");
  ScratchFolder home;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because the pointer from getenv() may not survive the setenv() below.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  DialogHost host;
  LoopbackServer server;
  ASSERT_TRUE(server.start());
  std::string table;
  for (int i = 0; i < 5000; ++i) table += "Town" + std::to_string(i) + "\t46.9\t7.4\tP\tCH\n";
  const std::string served = server.dir.file("www/files/geonames/cities1000");
  test::writeFileBytes(served, {table.begin(), table.end()});
  ASSERT_TRUE(test::runCommand("gzip -f " + served));
  // Kept in memory so that a cut copy can be served later in place of the full archive.
  const auto whole = test::readFileBytes(served + ".gz");

  ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
  ODDownloadGeonamesDialog dialog;
  ASSERT_TRUE(dialog.window());
  dialog.setExtraTrustedCertificates(server.certificates());

  // Without an endpoint no download is possible.
  dialog.downloadNow(1);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0], "Sorry, the download was not possible due to an unknown error.");
  EXPECT_FALSE(dialog.downloadInProgress());

  store->setObject(PropertyValue("https://127.0.0.1:" + std::to_string(server.port)), kGeonamesEndpointKey);
  // Returns the reported outcome, or an empty optional if none came in about ten seconds, so a
  // timeout differs from a failed download. The end is reported while qWait() runs the event loop,
  // hence the progress checks right after the start.
  auto download = [&] {
    std::optional<bool> ended;
    dialog.downloadDidEnd = [&](bool ok) { ended = ok; };
    dialog.downloadNow(1);
    EXPECT_TRUE(dialog.downloadInProgress());
    EXPECT_FALSE(dialog.enabledDownloadButton());
    for (int i = 0; i < 400 && !ended; ++i) QTest::qWait(25);
    return ended;
  };
  // Drops the alert of the attempt without an endpoint, so the later counts cover the real
  // downloads only.
  host.alerts.clear();
  EXPECT_EQ(download(), std::optional<bool>(true));
  const std::string destination = home.path() + "/Ordalith/geonames/cities1000.txt";
  auto got = test::readFileBytes(destination);
  EXPECT_EQ(std::string(got.begin(), got.end()), table);
  EXPECT_TRUE(dialog.showCities5000());
  EXPECT_TRUE(dialog.enabledOKButton());
  EXPECT_TRUE(host.alerts.empty());

  // A truncated download: the alert, and the table stays as it was.
  test::writeFileBytes(served + ".gz", std::vector<UInt8>(whole.begin(), whole.begin() + long(whole.size() / 2)));
  EXPECT_EQ(download(), std::optional<bool>(false));
  ASSERT_EQ(host.alerts.size(), 1u);
  // rfind from position 0 matches only at the start, so text after this sentence is allowed.
  EXPECT_EQ(host.alerts[0].rfind("Unzipping of the downloaded data failed.", 0), 0u);
  got = test::readFileBytes(destination);
  EXPECT_EQ(std::string(got.begin(), got.end()), table);
  // One file means that the broken download left no partial file beside the table.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.path() + "/Ordalith/geonames")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace od
