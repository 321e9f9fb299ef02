// The Services other programs call with files: which browsers, slide shows and file
// changes each one makes of the paths it is handed.
#include <fcntl.h>
#include <sys/file.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <QTest>
#include <gtest/gtest.h>

#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Scripting/ODScriptCommand.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/Controllers/ODBrowserRenameSelection.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/App/ODScriptWindows.h"
#include "Controllers/App/ODScriptingService.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "SlideShow/ODSlideShowController.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using apptest::AppFixture;

// A photo shown turned (orientation 6) whose sides (1001 x 750) are no multiple of 8, so
// that a lossless turn must ask; tags are further exiftool assignments.
void writeTurnedOddSidedJPEG(const std::string& path, const std::string& tags = "") {
  ASSERT_TRUE(test::runCommand("python3 -c \"import sys; sys.stdout.buffer.write(b'P6 1001 750 255 ' + bytes(range(256)) * "
                               "(1001 * 750 * 3 // 256) + bytes(1001 * 750 * 3 % 256))\" > " +
                               test::shellQuoted(path) + ".ppm && cjpeg -outfile " + test::shellQuoted(path) + " " +
                               test::shellQuoted(path) + ".ppm"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -Orientation=6 " + tags + " " +
                               test::shellQuoted(path)));
}

struct FakeBrowser : ODBrowserWindowHandle {
  std::optional<std::string> currentPath() const override { return path; }
  void setCurrentPath(const std::string& p) override { path = p; }
  void showWindow() override {}
  void selectFile(const std::string& name) override { selected = name; }
  std::optional<std::string> path;
  std::optional<std::string> selected;
};

class ServicesTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ODDocumentController::setBrowserWindowFactory([] { return std::make_shared<FakeBrowser>(); });
  }
  void TearDown() override {
    installBrowserWindows();
    AppFixture::TearDown();
  }
  FakeBrowser& browser(std::size_t i) { return dynamic_cast<FakeBrowser&>(*controller->browsers().at(i)); }
  /// The browser's turns made lossless; asking: the question about sides no multiple of 8
  /// is asked (else the turn goes on without it).
  void useLosslessTurns(bool asking) {
    T_ParameterRec* parameters = ODBContextManager::sharedInstance()->paramPtr();
    ASSERT_TRUE(parameters);
    parameters->browserUsesJPEGLosslessRotation = 1;
    parameters->browserDontWarnDuringRotation = asking ? 0 : 1;
    if (asking) parameters->browserJPEGRotationKind = 0;
  }
  /// The interface as the scripted user has it, with the remove-metadata dialog
  /// answering `confirm` and the activations counted.
  void installDialogAnswer(bool confirm) {
    ODInterfaceServices s = interfaceServices();
    s.runRemoveMetadataDialog = [this, confirm] {
      ++dialogRuns;
      return confirm;
    };
    s.activateApplication = [this] { ++activations; };
    installInterfaceServices(std::move(s));
  }
  int dialogRuns = 0;
  int activations = 0;
};

// Each path gets a browser of its own: files at their folder with the file selected, a
// folder (or nothing there) at itself; a package is passed over.
TEST_F(ServicesTest, EveryPathGetsItsOwnBrowserAndPackagesNone) {
  std::vector<std::string> files;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    files.push_back(folder.file(name));
    apptest::makePicture(files.back(), 4, 4);
  }
  const std::string sub = folder.file("sub");
  const std::string package = folder.file("layers.odimgd");
  std::filesystem::create_directory(sub);
  std::filesystem::create_directory(package);
  std::vector<std::string> paths = files;
  paths.insert(paths.end(), {sub, package, folder.file("gone")});
  controller->serviceShowInOrdalithBrowser(paths);

  ASSERT_EQ(controller->browsers().size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(browser(i).path, folder.path());
    EXPECT_EQ(browser(i).selected, std::filesystem::path(files[i]).filename().string());
  }
  EXPECT_EQ(browser(3).path, sub);
  EXPECT_FALSE(browser(3).selected);
  EXPECT_EQ(browser(4).path, folder.file("gone"));
  EXPECT_FALSE(browser(4).selected);

  // The open service sends a folder to a browser too (at the folder it stores as the
  // browser's current one), and opens a file as a document.
  controller->serviceOpenInOrdalith({sub, files[0]});
  EXPECT_EQ(controller->browsers().size(), 6u);
  EXPECT_EQ(ODFolderAccessController::sharedFolderAccessController().browserCurrentPath(), sub);
  EXPECT_EQ(controller->documents().size(), 1u);
}

// A slide show of packages alone starts nothing and leaves the program where it is.
TEST_F(ServicesTest, ASlideShowOfOnlyPackagesDoesNothing) {
  installDialogAnswer(true);
  const std::string package = folder.file("a.odimgd");
  std::filesystem::create_directory(package);
  controller->serviceShowInOrdalithSlideshow({package, folder.file("b.app")});
  EXPECT_EQ(activations, 0);
  EXPECT_FALSE(ODSlideShowController::isSharedSlideShowRunning());
}

// A Service's caller waits for its answer and meets no window: the removal takes the
// choices the Remove Metadata dialog stored last, asks nothing, and every file loses the
// chosen kinds with the same options and keeps the others.
TEST_F(ServicesTest, RemovingMetadataTakesTheStoredChoicesAndAsksNothing) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  std::vector<std::string> files;
  for (const char* name : {"one.jpg", "two.jpg"}) {
    const std::string path = folder.file(name);
    ASSERT_TRUE(test::runCommand("printf 'P6 32 16 255 ' > " + test::shellQuoted(path) + ".ppm && head -c 1536 /dev/zero >> " +
                                 test::shellQuoted(path) + ".ppm && cjpeg -outfile " + test::shellQuoted(path) + " " +
                                 test::shellQuoted(path) + ".ppm"));
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Title=kept -EXIF:Artist=somebody " +
                                 test::shellQuoted(path)));
    files.push_back(path);
  }
  // The second photo is shown turned by its orientation (6: a quarter turn clockwise); its
  // sides lie on its 4:2:0 block grid, so the turn needs no word of the user's.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -Orientation=6 " + test::shellQuoted(files[1])));

  // The dialog's choice, where it stores it: EXIF only.
  for (const char* key : {"convertAndModifyRemoveXMP", "convertAndModifyRemoveIPTC", "convertAndModifyRemoveICC",
                          "convertAndModifyRemoveComment", "convertAndModifyRemoveEOI", "convertAndModifyRemoveAPP14",
                          "convertAndModifyRemoveJFIFHeader", "convertAndModifyRemoveOtherApp"})
    commands::storePreference(key, PropertyValue(std::int64_t(0)));
  commands::storePreference("convertAndModifyRemoveEXIF", PropertyValue(std::int64_t(1)));
  installDialogAnswer(false);
  controller->serviceRemoveMetadata(files);
  EXPECT_EQ(dialogRuns, 0);
  EXPECT_FALSE(controller->takeServiceCancelled());
  EXPECT_TRUE(controller->takeServiceFailures().empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    EXPECT_EQ(test::captureCommand("exiftool -s3 -EXIF:Artist " + test::shellQuoted(path)), "");
    EXPECT_EQ(test::captureCommand("exiftool -s3 -XMP:Title " + test::shellQuoted(path)), "kept\n");
  }
  // Without its orientation the turned photo keeps its look: its pixels were turned first.
  EXPECT_EQ(test::captureCommand("exiftool -s3 -ImageSize " + test::shellQuoted(files[0])), "32x16\n");
  EXPECT_EQ(test::captureCommand("exiftool -s3 -ImageSize " + test::shellQuoted(files[1])), "16x32\n");
}

// Every Service of the bus interface that changes files, on photos whose turn would need
// the user's word (sides no multiple of their JPEG blocks, the question switched on): no
// dialog, alert or question comes; a photo left as it was is named in the answer with
// the reason, never an empty success, and no cancel is answered. A Service of the
// interface without a row here fails.
TEST_F(ServicesTest, NoServiceAsksAQuestion) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  ASSERT_NO_FATAL_FAILURE(useLosslessTurns(true));
  commands::storePreference("convertAndModifyRemoveEXIF", PropertyValue(std::int64_t(1)));
  using Service = void (ODDocumentController::*)(const std::vector<std::string>&);
  // The Services that show what they are given (windows, a slide show) change no file:
  // their windows' own dialogs answer for themselves.
  const std::map<std::string, Service> changing = {
      {"CreateIconPreview", &ODDocumentController::serviceCreateIconPreview},
      {"Husker", &ODDocumentController::serviceHusker},
      {"SetFileDateToExifDate", &ODDocumentController::serviceSetFileDateToExifDate},
      {"RotateFileToExif", &ODDocumentController::serviceRotateFileToExif},
      {"RemoveMetadata", &ODDocumentController::serviceRemoveMetadata},
  };
  const std::set<std::string> showing = {"OpenInOrdalith", "ShowInOrdalithBrowser", "ShowInOrdalithSlideshow"};
  const std::string xml = servicesInterfaceXML();
  const std::regex method("<method name=\"(\\w+)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), method); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    SCOPED_TRACE(name);
    if (showing.count(name)) continue;
    const auto row = changing.find(name);
    ASSERT_NE(row, changing.end()) << "a Service without a row";
    // With a title to remove and a date to take.
    const std::string path = folder.file(name + ".jpg");
    ASSERT_NO_FATAL_FAILURE(writeTurnedOddSidedJPEG(path, "-XMP:Title=kept -DateTimeOriginal='2020:01:02 03:04:05'"));
    const std::vector<std::uint8_t> before = test::readFileBytes(path);
    int asked = 0;
    ODInterfaceServices s = interfaceServices();
    s.runRemoveMetadataDialog = [&asked] { return ++asked, true; };
    s.alert = [&asked](const ODAlertRequest&) { return ++asked, kODAlertDefaultReturn; };
    installInterfaceServices(std::move(s));
    HostServices host = hostServices();
    host.dialogRequest = [&asked](const std::string&, const std::string&) { return ++asked, kRotationQuestionGoOn; };
    installHostServices(host);
    (controller.get()->*(row->second))({path});
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(controller->takeServiceCancelled());
    std::string failures;
    for (const std::string& failure : controller->takeServiceFailures()) failures += failure;
    if (name == "RotateFileToExif" || name == "RemoveMetadata") {
      EXPECT_EQ(test::readFileBytes(path), before);
      EXPECT_NE(failures.find(name + ".jpg"), std::string::npos) << failures;
      EXPECT_NE(failures.find("which a script cannot give"), std::string::npos) << failures;
    }
    resetHostServices();
  }
}

// The Services that change a photo in place (its bytes, its dates), on a photo
// another program holds the lock of past the wait: the photo stays byte for byte with its
// dates, and the answer names it as in use.
TEST_F(ServicesTest, AServiceOnAPhotoAnotherProgramHoldsNamesItAsInUse) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  ASSERT_NO_FATAL_FAILURE(useLosslessTurns(false));
  commands::storePreference("convertAndModifyRemoveEXIF", PropertyValue(std::int64_t(1)));
  installDialogAnswer(true);
  using Service = void (ODDocumentController::*)(const std::vector<std::string>&);
  const std::pair<const char*, Service> services[] = {
      {"RotateFileToExif", &ODDocumentController::serviceRotateFileToExif},
      {"RemoveMetadata", &ODDocumentController::serviceRemoveMetadata},
      {"SetFileDateToExifDate", &ODDocumentController::serviceSetFileDateToExifDate},
  };
  for (const auto& [name, service] : services) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(std::string(name) + ".jpg");
    apptest::makePicture(path, 64, 48);
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -Orientation=6 -EXIF:Artist=somebody "
                                 "'-DateTimeOriginal=2019:05:06 07:08:09' " +
                                 test::shellQuoted(path)));
    const std::vector<std::uint8_t> before = test::readFileBytes(path);
    const auto dated = std::filesystem::last_write_time(path);
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    (controller.get()->*service)({path});
    ::close(held);
    EXPECT_FALSE(controller->takeServiceCancelled());
    std::string failures;
    for (const std::string& failure : controller->takeServiceFailures()) failures += failure;
    EXPECT_NE(failures.find(path), std::string::npos) << failures;
    EXPECT_NE(failures.find("is in use by another program"), std::string::npos) << failures;
    EXPECT_EQ(test::readFileBytes(path), before);
    EXPECT_TRUE(std::filesystem::last_write_time(path) == dated);
  }
  resetHostServices();
}

// A Service with nothing to change in the photo (a turn by EXIF of an upright photo, a
// removal of a resource fork it lacks) leaves it as it was and says so, naming it, as a
// file with nothing to change (no failure), never answered as an empty success.
TEST_F(ServicesTest, AServiceWithNothingToChangeIsSaid) {
  using Service = void (ODDocumentController::*)(const std::vector<std::string>&);
  const std::pair<const char*, Service> services[] = {
      {"RotateFileToExif", &ODDocumentController::serviceRotateFileToExif},
      {"Husker", &ODDocumentController::serviceHusker},
  };
  for (const auto& [name, service] : services) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(std::string(name) + ".jpg");
    apptest::makePicture(path, 64, 48);
    const std::vector<std::uint8_t> before = test::readFileBytes(path);
    (controller.get()->*service)({path});
    EXPECT_TRUE(controller->takeServiceFailures().empty());
    std::string unchanged;
    for (const std::string& left : controller->takeServiceUnchanged()) unchanged += left;
    EXPECT_NE(unchanged.find("\"" + path + "\" was left as it was"), std::string::npos) << unchanged;
    EXPECT_EQ(test::readFileBytes(path), before);
  }
}

// A resource fork the Service cannot remove (its file is immutable) is a failure naming
// the file, and the fork stays.
TEST_F(ServicesTest, AHuskerThatCannotRemoveTheForkFails) {
  const auto setImmutable = [](const std::string& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  };
  const std::string path = folder.file("fixed.jpg");
  apptest::makePicture(path, 64, 48);
  const char fork[] = {0, 1, 2, 3, 4};
  ASSERT_EQ(::setxattr(path.c_str(), "user.com.apple.ResourceFork", fork, sizeof fork, 0), 0);
  if (!setImmutable(path, true)) GTEST_SKIP() << "needs the immutable attribute";
  controller->serviceHusker({path});
  const ssize_t kept = ::getxattr(path.c_str(), "user.com.apple.ResourceFork", nullptr, 0);
  ASSERT_TRUE(setImmutable(path, false));
  std::string failures;
  for (const std::string& failure : controller->takeServiceFailures()) failures += failure;
  EXPECT_NE(failures.find(path), std::string::npos) << failures;
  EXPECT_TRUE(controller->takeServiceUnchanged().empty());
  EXPECT_EQ(kept, ssize_t(sizeof fork));
}

// A file sent to be opened while the Quit asks its questions is answered as not opened
// (the quit would close it unsaid); once the quit was cancelled it opens again.
TEST_F(ServicesTest, OpeningWhileTheQuitAsksAnswersNotOpened) {
  const std::string photo = folder.file("a.png");
  apptest::makePicture(photo, 4, 4);
  std::vector<std::string> failures;
  std::size_t documentsDuringQuestion = 0;
  const std::uint64_t holder = controller->addQuitHolder([&](std::function<void()>) {
    controller->serviceOpenInOrdalith({photo});
    failures = controller->takeServiceFailures();
    documentsDuringQuestion = controller->documents().size();
    return false;  // the user keeps the program
  });
  EXPECT_FALSE(controller->terminate());
  controller->removeQuitHolder(holder);
  EXPECT_EQ(documentsDuringQuestion, 0u);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find(photo), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("not opened"), std::string::npos) << failures[0];

  controller->serviceOpenInOrdalith({photo});
  EXPECT_TRUE(controller->takeServiceFailures().empty());
  EXPECT_EQ(controller->documents().size(), 1u);
}

// A script's rename answers success only for a rename that ran: a dialog cancelled (or
// ended at once without being shown) answers the cancel, a start with nothing to rename
// a failure, and neither renames a file.
TEST_F(ServicesTest, AScriptsRenameAnswersSuccessOnlyForARenameThatRan) {
  const std::string photo = folder.file("a.png");
  apptest::makePicture(photo, 4, 4);
  const ODRenameSelectionServices keptRename = renameSelectionServices();
  const ODQuickConvertServices keptConvert = quickConvertServices();
  const struct {
    bool confirmed, engine;
    int error;
  } cases[] = {{false, true, userCanceledErr}, {true, false, kScriptErrorCantGetFile}, {true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.confirmed) + " " + std::to_string(c.engine));
    int renames = 0;
    ODRenameSelectionServices r;
    r.runRenameDialog = [&c](const std::vector<std::string>&) { return c.confirmed; };
    r.rename = [&renames](const std::vector<std::string>&, const std::string&, ProgressCallback, void*, std::string*) {
      ++renames;
      return true;
    };
    installRenameSelectionServices(r);
    ODQuickConvertServices q = quickConvertServices();
    q.runInBackground = nullptr;
    if (c.engine)
      q.runInBackground = [](std::function<void(ProgressCallback, void*)> job, std::function<void(bool)> didEnd) {
        job(nullptr, nullptr);
        didEnd(false);
      };
    installQuickConvertServices(q);
    std::optional<int> answer;
    scriptApplication().renameFilesWithDialog({photo}, [&answer](int error, const QString&) { answer = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, c.error);
    EXPECT_EQ(renames, c.error == 0 ? 1 : 0);
  }
  installRenameSelectionServices(keptRename);
  installQuickConvertServices(keptConvert);
}

// The icon-and-preview service leaves the preview-with-icon save option on for later saves.
TEST_F(ServicesTest, IconAndPreviewKeepsThePreviewOptionOn) {
  ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
  ASSERT_TRUE(store);
  store->setBool(false, "ODSaveOptionPreviewWithIcon");
  const std::string path = folder.file("icon.png");
  apptest::makePicture(path, 16, 16);
  controller->serviceCreateIconPreview({path});
  EXPECT_TRUE(store->boolForKey("ODSaveOptionPreviewWithIcon"));
  EXPECT_TRUE(controller->takeServiceFailures().empty());

  // A file that does not open gets no icon, and the answer says so, naming it.
  const std::string unreadable = folder.file("noise.png");
  test::writeFileBytes(unreadable, std::vector<std::uint8_t>(600, 0x5A));
  controller->serviceCreateIconPreview({unreadable});
  const std::vector<std::string> failures = controller->takeServiceFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find(unreadable), std::string::npos) << failures[0];
}

}  // namespace
}  // namespace od
