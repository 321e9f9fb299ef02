/*
 * Drives a ScanlinkController without a scanner: the tests post the notifications a scan would
 * bring and then look at the collected pages, the alerts, the written files and the opened
 * documents. A page runs as WillStartPage, Progress blocks, DidFinishPage; a whole job is framed
 * by WillStart and DidFinish, and the latter brings up the save panel. Panel, folder and alerts
 * are answered by hooks the tests install. Scan type, last index and open-after-saving live in the
 * shared user defaults, so the fixture clears them around each test. The last test loads a real
 * plug-in file under different permissions.
 */
#include "Acquisition/ScanlinkController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Backend/Utils/HostServices.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Info = ODNotificationCenter::UserInfo;

// The tests check results right after a post, so they count on the observers having run before
// this returns. Left out, the info is empty, which at the end of a page means it was neither
// cancelled nor failed.
void post(const char* name, Info info = {}) {
  ODNotificationCenter::defaultCenter().postNotificationName(name, nullptr, std::move(info));
}

// bitsPerPixel counts all samples together: 24 with 3 samples is 8 bits per sample. The one dpi
// value serves both axes.
Info pageInfo(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel, std::int64_t samples,
              std::int64_t dpi = 100) {
  return {{"imageWidth", width}, {"imageHeight", height}, {"bitsPerPixel", bitsPerPixel}, {"samplesPerPixel", samples},
          {"XResolution", dpi},  {"YResolution", dpi},    {"vanilla", std::int64_t(0)}};
}

// bytesWritten is what data really holds, so the caller has to keep it in step with rows times
// bytesPerRow: 20 rows of 90 bytes need 1800 bytes.
Info blockInfo(std::int64_t yOffset, std::int64_t rows, std::int64_t columns, std::int64_t bytesPerRow,
               std::vector<std::uint8_t> data) {
  // Taken before data is moved into the info, as a moved-from vector has no dependable size.
  const auto size = std::int64_t(data.size());
  return {{"xOffset", std::int64_t(0)}, {"yOffset", yOffset}, {"bytesPerRow", bytesPerRow},
          {"bytesWritten", size},       {"rows", rows},       {"columns", columns},
          {"data", std::move(data)}};
}

class ScanlinkControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    HostServices services;
    // Every alert is answered with button 0 and its message kept, so a test can check both the
    // wording and how many were shown.
    services.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return 0;
    };
    installHostServices(std::move(services));
    // A scan type or index left by an earlier run would change the names and the defaults the
    // tests expect.
    for (const char* key : {kScanlinkScanTypeKey, kScanlinkScanLastIndexKey, kScanlinkMultipageOpenAfterSavingKey})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
  void TearDown() override {
    // The installed alert closure holds this fixture's address, so it must go before the fixture
    // does.
    resetHostServices();
    // An empty set replaces the test's own hooks, which point at the fixture and at locals of the
    // test body.
    installScanSaveHooks({});
    for (const char* key : {kScanlinkScanTypeKey, kScanlinkScanLastIndexKey, kScanlinkMultipageOpenAfterSavingKey})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
  std::vector<std::string> alerts;
  test::ScratchFolder folder;
};

// One controller goes through all the cases, so a refusal must also leave it fit to judge the next
// page.
TEST_F(ScanlinkControllerTest, RefusesPagesItCannotHold) {
  ScanlinkController controller;
  struct Case {
    const char* what;
    Info page;
  };
  // The first page would need 2,000,000 x 2,000,000 x 3 bytes, 12 terabytes, far past 32-bit
  // arithmetic. The second has 72 / 3 = 24 bits per sample, the last 12 / 1 = 12.
  const Case cases[] = {
      {"2,000,000 x 2,000,000 colour pixels", pageInfo(2000000, 2000000, 24, 3)},
      {"24 bits per sample", pageInfo(100, 100, 72, 3)},
      {"a width of 0", pageInfo(0, 100, 8, 1)},
      {"grey of 12 bits", pageInfo(10, 10, 12, 1)},
  };
  for (const Case& c : cases) {
    // Emptied each round, so that the count of one below belongs to this page alone.
    alerts.clear();
    post(scanlink::kDataCaptureWillStartPage, c.page);
    EXPECT_FALSE(controller.documentData()) << c.what;
    ASSERT_EQ(alerts.size(), 1u) << c.what;
    EXPECT_EQ(alerts[0], kScanPageTooLargeMessage) << c.what;
    // The page's blocks then land nowhere.
    post(scanlink::kDataCaptureProgress, blockInfo(0, 1, 100, 300, std::vector<std::uint8_t>(300, 7)));
    // This end reports neither a cancel nor a failure, so the count stays at 0 only because the
    // page was refused at its start.
    post(scanlink::kDataCaptureDidFinishPage);
    EXPECT_EQ(controller.collectedPages(), 0u) << c.what;
  }
}

// A page the user cancelled or the device failed on is not collected; a whole one is.
TEST_F(ScanlinkControllerTest, KeepsOnlyWholePages) {
  // Type 0 gathers pages for one TIFF; with the key unset the type would be 2.
  UserDefaults::standardUserDefaults().setInteger(0, kScanlinkScanTypeKey);
  struct Case {
    const char* what;
    Info end;
    std::size_t kept;
  };
  const Case cases[] = {
      {"whole", {}, 1},
      {"cancelled", {{"cancelled", std::int64_t(1)}}, 0},
      {"failed", {{"failed", std::int64_t(1)}, {"reason", std::string(scanlink::kPageFailedReason)}}, 0},
  };
  for (const Case& c : cases) {
    // Made anew each round: the count starts at 0, and the previous controller is gone and no
    // longer hears the posts.
    ScanlinkController controller;
    post(scanlink::kDataCaptureWillStartPage, pageInfo(2, 2, 8, 1));
    // Only one of the two announced rows arrives, yet the first case is kept: the info at the
    // page's end decides whether a page is whole, not the rows received.
    post(scanlink::kDataCaptureProgress, blockInfo(0, 1, 2, 2, {255, 255}));
    post(scanlink::kDataCaptureDidFinishPage, c.end);
    EXPECT_EQ(controller.collectedPages(), c.kept) << c.what;
  }
}

// Rows past the announced height must not be written, since the page's memory was sized from the
// announcement.
TEST_F(ScanlinkControllerTest, DropsRowsBeyondTheAnnouncedPage) {
  UserDefaults::standardUserDefaults().setInteger(0, kScanlinkScanTypeKey);
  ScanlinkController controller;
  // Two grey pixels of 8 bits make a row of two bytes, so 10, 20 is the first row, 30, 40 the
  // second, and 50, 60 is already too much.
  post(scanlink::kDataCaptureWillStartPage, pageInfo(2, 2, 8, 1));
  ASSERT_TRUE(controller.documentData());
  // Three rows where two were announced, then a block past the page's end.
  post(scanlink::kDataCaptureProgress, blockInfo(0, 3, 2, 2, {10, 20, 30, 40, 50, 60}));
  // Rows count from 0, so offset 2 is the first one past a page of two rows.
  post(scanlink::kDataCaptureProgress, blockInfo(2, 1, 2, 2, {70, 80}));
  // The context belongs to the caller, hence the release further down.
  CGContextRef context = controller.documentData()->newImageContext();
  ASSERT_TRUE(context);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  // A bitmap row may be padded beyond its two pixels, so the second row is found by the context's
  // own stride.
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  EXPECT_EQ(CGBitmapContextGetHeight(context), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(base, base + 2), (std::vector<std::uint8_t>{10, 20}));
  EXPECT_EQ(std::vector<std::uint8_t>(base + rowBytes, base + rowBytes + 2), (std::vector<std::uint8_t>{30, 40}));
  CGContextRelease(context);
  // Surplus rows are dropped silently; the user is not told.
  EXPECT_TRUE(alerts.empty());
}

// The search starts one past the stored index: 7 gives "Scan 8". From 8, "Scan 9" is taken by a
// file and "Scan 10" by a folder, which leaves "Scan 11".
TEST_F(ScanlinkControllerTest, NamesScansAfterTheLastIndexSkippingTakenNames) {
  ScanlinkController controller;
  UserDefaults::standardUserDefaults().setInteger(7, kScanlinkScanLastIndexKey);
  EXPECT_EQ(controller.nextDocumentDisplayName(folder.path(), {"tif"}), "Scan 8");
  // The index moves on when the name is handed out, although no file of that name was written.
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kScanlinkScanLastIndexKey), 8);
  std::ofstream(folder.file("Scan 9.tif")) << "x";
  // A bare name without the extension blocks a number just as a file with it does.
  std::filesystem::create_directory(folder.file("Scan 10"));
  EXPECT_EQ(controller.nextDocumentDisplayName(folder.path(), {"tif"}), "Scan 11");
  // With both keys cleared by SetUp, these are the values that hold when the user has chosen
  // nothing.
  EXPECT_EQ(controller.scanKind(), 2);
  EXPECT_TRUE(controller.openAfterSaving());
}

// Three pages fed as the plug-in posts them, saved through the panel's answer: one TIFF
// of three pages at the scanner's size and resolution, or one PDF of three pages; and a
// cancelled panel writes and opens nothing.
TEST_F(ScanlinkControllerTest, WritesTheCollectedPagesAsOneFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo") && test::haveTool("pdfinfo"), "tiffinfo and pdfinfo");
  struct Case {
    std::int64_t kind;
    const char* answer;  // the panel's path, null: cancelled
    const char* written;
  };
  // A panel answer without an extension gains ".tiff" for kind 0; one that already ends in ".pdf"
  // is used as it is.
  const Case cases[] = {{0, "pages", "pages.tiff"}, {1, "pages.pdf", "pages.pdf"}, {0, nullptr, nullptr}};
  for (const Case& c : cases) {
    UserDefaults::standardUserDefaults().setInteger(c.kind, kScanlinkScanTypeKey);
    // Unset, this counts as true; it is switched off because the test looks only at the written
    // file.
    UserDefaults::standardUserDefaults().setBool(false, kScanlinkMultipageOpenAfterSavingKey);
    std::vector<ScanSaveRequest> asked;
    ScanSaveHooks hooks;
    hooks.folder = [this] { return folder.path(); };
    hooks.run = [&](const ScanSaveRequest& r) -> std::optional<std::string> {
      asked.push_back(r);
      // No path stands for a cancelled panel.
      if (!c.answer) return std::nullopt;
      return folder.file(c.answer);
    };
    installScanSaveHooks(hooks);
    // Files of earlier cases stay in the folder, so the cancelled case compares with this count
    // and not with zero.
    const auto before = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    ScanlinkController controller;
    post(scanlink::kDataCaptureWillStart);
    // Each page comes as a single block: 30 pixels x 3 bytes = 90 per row, x 20 rows = 1800 bytes.
    // The pages are filled with 0, 40 and 80.
    for (int page = 0; page < 3; ++page) {
      post(scanlink::kDataCaptureWillStartPage, pageInfo(30, 20, 24, 3, 150));
      post(scanlink::kDataCaptureProgress,
           blockInfo(0, 20, 30, 90, std::vector<std::uint8_t>(1800, std::uint8_t(40 * page))));
      post(scanlink::kDataCaptureDidFinishPage);
    }
    post(scanlink::kDataCaptureDidFinish);
    // The panel is asked once for the whole job, not once per page.
    ASSERT_EQ(asked.size(), 1u);
    // The pages are let go after a save and after a cancelled panel alike, so they cannot slip
    // into the next job.
    EXPECT_EQ(controller.collectedPages(), 0u);
    if (!c.written) {
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), before);
      continue;
    }
    const std::string path = folder.file(c.written);
    ASSERT_TRUE(std::filesystem::exists(path)) << c.written;
    if (c.kind == 0) {
      const std::string info = test::captureCommand("tiffinfo '" + path + "' 2>&1");
      std::size_t directories = 0;
      // tiffinfo prints one such heading per page, so counting them counts the pages.
      for (std::size_t at = info.find("TIFF Directory"); at != std::string::npos;
           at = info.find("TIFF Directory", at + 1))
        ++directories;
      EXPECT_EQ(directories, 3u) << info;
      EXPECT_NE(info.find("Image Width: 30 Image Length: 20"), std::string::npos) << info;
      EXPECT_NE(info.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info;
    } else {
      const std::string info = test::captureCommand("pdfinfo '" + path + "' 2>&1");
      // The height follows the same way as the width: 20 pixels at 150 dpi are 20 / 150 x 72 = 9.6
      // points.
      const std::regex pages("Pages:\\s+3\\n"), size("Page size:\\s+14.4 x 9.6 pts");
      EXPECT_TRUE(std::regex_search(info, pages)) << info;
      // 30 pixels at 150 dpi: 14.4 points.
      EXPECT_TRUE(std::regex_search(info, size)) << info;
    }
  }
}

// A multi-page file that cannot be written keeps the pages: the user is told the
// system's reason and tries another place, opens the pages as pictures, or discards them.
TEST_F(ScanlinkControllerTest, AFailedSaveOfThePagesKeepsThemAndSaysWhy) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "tiffinfo");
  // A regular file where a path expects a folder makes the system answer "Not a directory".
  std::ofstream(folder.file("plain")) << "x";
  struct Case {
    const char* what;
    std::int64_t kind;
    std::vector<const char*> answers;  // the panel's paths, in turn
    int button;                        // the failure's answer: 0 Try Again, 1 Discard, 2 Don't Discard
    const char* reason;
    const char* written;               // null: nothing written
    std::size_t opened;                // pages opened as pictures
  };
  // In the first case "missing/pages" fails, button 0 brings the panel back, and "pages" succeeds
  // as pages.tiff. The other two fail once and differ only in the button: 2 opens both pages, 1
  // drops them.
  const Case cases[] = {
      {"a missing folder, then another place", 0, {"missing/pages", "pages"}, 0, "No such file or directory",
       "pages.tiff", 0},
      {"a file for a folder, kept", 1, {"plain/pages.pdf"}, 2, "Not a directory", nullptr, 2},
      {"a file for a folder, discarded", 1, {"plain/pages.pdf"}, 1, "Not a directory", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserDefaults::standardUserDefaults().setInteger(c.kind, kScanlinkScanTypeKey);
    UserDefaults::standardUserDefaults().setBool(false, kScanlinkMultipageOpenAfterSavingKey);
    std::vector<HostAlert> asked;
    // Replaces the fixture's alert answer, as this test needs the whole alert and a button of its
    // own choosing.
    HostServices services;
    services.alert = [&](const HostAlert& a) {
      asked.push_back(a);
      return c.button;
    };
    installHostServices(std::move(services));
    std::size_t panels = 0;
    ScanSaveHooks hooks;
    hooks.folder = [this] { return folder.path(); };
    hooks.run = [&](const ScanSaveRequest&) -> std::optional<std::string> {
      // Once the planned answers are used up the panel counts as cancelled, so an unexpected retry
      // ends instead of going on forever.
      if (panels >= c.answers.size()) return std::nullopt;
      return folder.file(c.answers[panels++]);
    };
    installScanSaveHooks(hooks);
    // Made before the scan is posted, so that pages the user keeps have a controller to open in.
    ODDocumentController documents;
    ScanlinkController controller;
    post(scanlink::kDataCaptureWillStart);
    for (int page = 0; page < 2; ++page) {
      post(scanlink::kDataCaptureWillStartPage, pageInfo(30, 20, 24, 3, 150));
      post(scanlink::kDataCaptureProgress,
           blockInfo(0, 20, 30, 90, std::vector<std::uint8_t>(1800, std::uint8_t(60 * page))));
      post(scanlink::kDataCaptureDidFinishPage);
    }
    post(scanlink::kDataCaptureDidFinish);
    EXPECT_EQ(panels, c.answers.size());
    // Two panels in the first case still mean one alert, because the second save succeeds.
    ASSERT_EQ(asked.size(), 1u) << "the failure alone is asked";
    EXPECT_EQ(asked[0].message, "The scanned pages could not be saved.");
    EXPECT_NE(asked[0].informative.find(c.reason), std::string::npos) << asked[0].informative;
    EXPECT_EQ(asked[0].buttons.back(), "Don't Discard") << "Escape keeps the pages";
    EXPECT_EQ(documents.documents().size(), c.opened);
    // The opened pages exist in no file yet, so they must count as unsaved.
    for (const ODDocumentPtr& d : documents.documents()) EXPECT_TRUE(d->isDocumentEdited());
    if (c.written) {
      const std::string info = test::captureCommand("tiffinfo '" + folder.file(c.written) + "' 2>&1");
      std::size_t directories = 0;
      for (std::size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
        ++directories;
      EXPECT_EQ(directories, 2u) << info;
      std::filesystem::remove(folder.file(c.written));
    }
    // Walks a copy, since closing a document may take it out of the controller's own list.
    for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(documents.documents())) d->close();
  }
}

// Loading a plug-in runs its code with the user's rights, so neither the file nor its folder may
// be open to other writers.
TEST_F(ScanlinkControllerTest, LoadsNoPluginOthersMayWrite) {
  const std::string built = OD_SCANLINK_TEST_PATH;
  ASSERT_TRUE(std::filesystem::exists(built));
  scanlink::ScanlinkHost host;
  struct Case {
    const char* what;
    mode_t folderMode, fileMode;
    bool loads;
  };
  // Mode 0666 lets others change the file itself; mode 0777 on the folder lets them swap it for
  // another, even though the file is 0644.
  const Case cases[] = {
      {"the owner's own file", 0755, 0644, true},
      {"a file anyone may write", 0755, 0666, false},
      {"a folder anyone may write", 0777, 0644, false},
  };
  for (const Case& c : cases) {
    // The reference points into the array, so the difference is the case's index and the folders
    // are p0, p1 and p2.
    const std::string sub = folder.file(std::string("p") + std::to_string(&c - cases));
    std::filesystem::create_directory(sub);
    const std::string copy = sub + "/scanlink.so";
    std::filesystem::copy_file(built, copy);
    // Set explicitly after the copy: chmod ignores the umask, so the modes are exactly those of
    // the case.
    chmod(copy.c_str(), c.fileMode);
    chmod(sub.c_str(), c.folderMode);
    std::string why;
    std::unique_ptr<scanlink::ScanlinkProtocol> made(loadScanlinkPlugin(copy, host, &why));
    EXPECT_EQ(made != nullptr, c.loads) << c.what << ": " << why;
    if (!c.loads) {
      EXPECT_NE(why.find("written by others"), std::string::npos) << c.what << ": " << why;
    }
    chmod(sub.c_str(), 0755);
  }
}

}  // namespace
}  // namespace od
