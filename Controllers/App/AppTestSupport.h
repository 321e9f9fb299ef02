// Shared by the application shell's tests: own preference, data and temporary folders
// for the whole program, the user's part scripted (questions answered from a queue,
// panels answered by the test), a started core with a document controller, and
// pictures made and read by Pillow.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/HostServices.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/AppCore/ODBridge.h"
#include "Bridge/DataBridge/ODDataBridgeStandIns.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/AppKit/Printing/NSPrintInfo.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::apptest {

// Every test of the program runs with its own configuration, data (the Trash), state (the
// windows kept for the next launch) and temporary folders.
class OwnFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* sub : {"config", "data", "state", "tmp"}) std::filesystem::create_directories(root_.file(sub));
    setenv("XDG_CONFIG_HOME", root_.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", root_.file("data").c_str(), 1);
    setenv("XDG_STATE_HOME", root_.file("state").c_str(), 1);
    setenv("TMPDIR", root_.file("tmp").c_str(), 1);
  }
  test::ScratchFolder root_;
};

// A suite starts with the preferences a program of its own would find (CTest runs each
// suite in a process of its own): what the suites before it in this process stored (a
// format chosen in a save panel, a slide show's mode) is taken away before the suite's
// own set-up, while the tests of one suite keep sharing theirs.
class ForgetEarlierSuitesPreferences : public ::testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const ::testing::TestSuite&) override {
    if (!std::exchange(started_, true)) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (auto stored = defaults.persistentDomain())
      for (const std::string& key : std::vector<std::string>(stored->allKeys())) defaults.removeObjectForKey(key);
  }

 private:
  bool started_ = false;
};
[[maybe_unused]] inline const bool kForgetsEarlierSuitesPreferences = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetEarlierSuitesPreferences);
  return true;
}();

/// The user's part: every question is recorded and answered from the queue (the
/// default button when it is empty); panels answer what the test put there.
struct ScriptedUser {
  std::deque<int> answers;
  /// Whether the user ticks a question's check box, for the questions that have one.
  bool ticksCheckBox = false;
  /// Run as each question is shown, before it is answered.
  std::function<void(const ODAlertRequest&)> duringQuestion;
  std::vector<ODAlertRequest> questions;
  std::deque<std::optional<ODSavePanelAnswer>> saveAnswers;
  std::vector<ODSavePanelRequest> savePanels;
  std::deque<std::optional<ODOpenPanelAnswer>> openAnswers;
  std::vector<ODError> presentedErrors;
  /// The notices shown (title, message); none holds the program up.
  std::vector<std::pair<std::string, std::string>> notices;
  bool modalWindow = false;
  std::vector<std::string> openedWithDefault;
  std::vector<std::pair<std::string, std::vector<std::string>>> startedPrograms;
  /// The files the resources dialog was shown for.
  std::vector<std::string> resourceDialogs;
  /// How often the photo services' accounts window was asked for.
  int accountsWindowShown = 0;

  void install() {
    ODInterfaceServices s;
    s.alert = [this](const ODAlertRequest& r) {
      questions.push_back(r);
      if (duringQuestion) duringQuestion(r);
      if (ticksCheckBox && r.checked && !r.checkboxTitle.empty()) *r.checked = true;
      if (answers.empty()) return kODAlertDefaultReturn;
      const int a = answers.front();
      answers.pop_front();
      return a;
    };
    s.savePanel = [this](const ODSavePanelRequest& r) {
      savePanels.push_back(r);
      if (saveAnswers.empty()) return std::optional<ODSavePanelAnswer>();
      auto a = saveAnswers.front();
      saveAnswers.pop_front();
      return a;
    };
    s.openPanel = [this] {
      if (openAnswers.empty()) return std::optional<ODOpenPanelAnswer>();
      auto a = openAnswers.front();
      openAnswers.pop_front();
      return a;
    };
    s.presentError = [this](const ODError& e) { presentedErrors.push_back(e); };
    s.showNotice = [this](const std::string& title, const std::string& message) { notices.emplace_back(title, message); };
    s.hasModalWindow = [this] { return modalWindow; };
    s.openWithDefaultApplication = [this](const std::string& p) { openedWithDefault.push_back(p); };
    s.startProgram = [this](const std::string& program, const std::vector<std::string>& args) {
      startedPrograms.emplace_back(program, args);
      return true;
    };
    s.startEditor = [this](const std::vector<std::string>& words, const std::function<void(const std::string&)>&) {
      if (!words.empty()) startedPrograms.emplace_back(words[0], std::vector<std::string>(words.begin() + 1, words.end()));
    };
    s.showResourcesDialog = [this](const std::string& p) {
      resourceDialogs.push_back(p);
      return true;
    };
    s.showPhotoServicesAccountsManager = [this] { ++accountsWindowShown; };
    installInterfaceServices(std::move(s));
  }
};

/// A started application without windows: the controller has run will-finish.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    // The core's dialogs start unanswered, whichever suite ran before in this process
    // (installQtInterface registers the real ones, which would wait for a click); a test
    // that wants them installs the interface itself.
    removeCoreDialogs();
    // The core reads the program's own preferences, not a store an earlier suite gave it.
    ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
    user.install();
    controller = std::make_unique<ODDocumentController>();
    if (!launchesInSetUp) return;
    controller->applicationWillFinishLaunching();
    started = true;
  }
  void TearDown() override {
    for (const auto& d : std::vector<ODDocumentPtr>(controller->documents())) d->close();
    if (started) ODBridge::ODBackendTerminate();
    drainMainQueue();
    controller.reset();
    // A test that quit the program stopped the work a quit stops for good: the suites
    // after it in this process find it running, as a new program would.
    resumeBackgroundWork();
    ODImageDataLoader::startServices();
    ODImageDocument::setDocumentWriter(nullptr);
    ODImageDocument::setWindowControllerFactory(nullptr);
    setMainQueueWakeUp(nullptr);
    resetHostServices();
    resetInterfaceServices();
    removeCoreDialogs();
    // The page a Page Setup chose stays for the rest of a run: the suites after it start
    // from the paper a new program has.
    *NSPrintInfo::sharedPrintInfo() = NSPrintInfo();
  }
  static void removeCoreDialogs() {
    for (const char* key : kODBExternalDialogGroupKeys) ODBExternalDialogManager::sharedInstance().removeImplementerForKey(key);
  }

  /// Opens the file through the controller's open (dialogs skipped).
  ODImageDocumentPtr open(const std::string& path, ODError* error = nullptr) {
    ODError ignored;
    auto d = controller->openODDocumentWithContentsOfURL(path, true, true, error ? error : &ignored);
    return std::dynamic_pointer_cast<ODImageDocument>(d);
  }

  ScriptedUser user;
  std::unique_ptr<ODDocumentController> controller;
  bool started = false;
  /// Off: the test launches the application itself.
  bool launchesInSetUp = true;
  test::ScratchFolder folder;
};

/// Writes a width x height RGB picture with a fixed pattern in Pillow's format for the
/// file's extension.
inline void makePicture(const std::string& path, int width, int height) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  test::ScratchFolder work;
  const std::string script =
      "import sys\nfrom PIL import Image\nw, h = int(sys.argv[2]), int(sys.argv[3])\n"
      "im = Image.new('RGB', (w, h))\n"
      "im.putdata([((x*37+y*11) % 256, (x*5+y*53) % 256, (x*19+y*7) % 256) for y in range(h) for x in range(w)])\n"
      "im.save(sys.argv[1])\n";
  ASSERT_TRUE(test::runPython(work.path(), script,
                              "'" + path + "' " + std::to_string(width) + " " + std::to_string(height)));
}

/// The picture's pixels as Pillow reads them: RGB rows.
inline std::vector<std::uint8_t> pillowPixels(const std::string& path) {
  test::ScratchFolder work;
  const std::string script =
      "import sys\nfrom PIL import Image\nopen(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n";
  if (!test::runPython(work.path(), script, "'" + path + "' '" + work.file("rgb") + "'")) return {};
  return test::readFileBytes(work.file("rgb"));
}

/// RGB rows of a Qt image.
inline std::vector<std::uint8_t> rgbRows(const QImage& image, int width, int height) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QRgb p = image.pixel(x, y);
      out.insert(out.end(), {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))});
    }
  return out;
}

/// The document's current image as RGB rows (the image the window draws).
inline std::vector<std::uint8_t> documentPixels(ODImageDocumentDataBridge* data) {
  CGImageRef image = data->newReadyToDrawImage();
  if (!image) return {};
  const QImage picture = imageWithCGImage(image);
  CGImageRelease(image);
  return rgbRows(picture, picture.width(), picture.height());
}

/// Changes the document's pixels in place (a band of white rows at the top) and marks
/// it edited.
inline void editPixels(ODImageDocument& document) {
  CGContextRef c = getCurrentImageContext(document.documentData()->docData().get());
  ASSERT_NE(c, nullptr);
  std::memset(CGBitmapContextGetData(c), 0xFF, CGBitmapContextGetBytesPerRow(c) * 4);
  document.updateChangeCount(kODChangeDone);
}

}  // namespace od::apptest
