#include "Controllers/DocumentModel/ODDocumentController.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cstring>
#include <memory>
#include <regex>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "tests/MenuReasonsSupport.h"
#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Shared/Core/CoreStart.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODApplication.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/App/ODSingleInstance.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODHandedOverFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "tests/ToolSupport.h"
#include "AdjustmentsComposer/Effects/ODAdjustmentsComposerEntry.h"
#include "CollageMaker/Document/ODCollage.h"

namespace od {
namespace {

using apptest::AppFixture;

// One set of folders for the whole program (both test files).
[[maybe_unused]] auto* const gFolders = ::testing::AddGlobalTestEnvironment(new apptest::OwnFolders);

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

class LaunchTest : public AppFixture {
 protected:
  LaunchTest() { launchesInSetUp = false; }
};

// Started with a PNG argument, the application shows one document window titled with
// the file's name whose image area holds the picture's pixels exactly.
TEST_F(LaunchTest, APictureArgumentOpensInOneWindowShowingItsPixels) {
  const std::string png = folder.file("first light.png");
  apptest::makePicture(png, 61, 37);
  installQtInterface();
  user.install();
  const std::int64_t counter = defaults().integerForKey("ODHelpCounter");

  controller->finishLaunching({png});
  started = true;

  ASSERT_EQ(controller->documents().size(), 1u);
  EXPECT_TRUE(controller->skipsFirstStepsDialog());
  EXPECT_EQ(defaults().integerForKey("ODHelpCounter"), counter + 1);
  auto document = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
  ASSERT_TRUE(document);
  EXPECT_EQ(document->displayName(), "first light.png");
  ASSERT_EQ(document->windowControllers().size(), 1u);
  auto* window = dynamic_cast<ODImageDocumentWindowController*>(document->windowControllers().front().get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->window()->windowTitle().remove(QStringLiteral("[*]")), QStringLiteral("first light.png (RGB)"));
  EXPECT_FALSE(window->window()->isWindowModified());

  // The image area of the scroll view's viewport, wherever the picture sits in it.
  ODCentralScrollView* scroll = window->scrollView();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  const QImage shot = scroll->viewport()->grab(area).toImage();
  ASSERT_GE(shot.width(), 61);
  ASSERT_GE(shot.height(), 37);
  EXPECT_EQ(apptest::rgbRows(shot, 61, 37), apptest::pillowPixels(png));
}

// The save-to and download folders start as the desktop's standard folders, which the
// Qt interface names; the document model without it leaves them unset.
TEST_F(LaunchTest, SaveAndDownloadFoldersStartAsTheDesktopsStandardFolders) {
  struct Case {
    const char* key;
    QStandardPaths::StandardLocation location;
  };
  const Case cases[] = {{"ODOptionsSaveToLocation", QStandardPaths::DesktopLocation},
                        {"ODImageCaptureDownloadToPath", QStandardPaths::PicturesLocation}};
  auto& folders = ODFolderAccessController::sharedFolderAccessController();
  for (const bool withQt : {false, true}) {
    if (started) ODBridge::ODBackendTerminate();
    controller = std::make_unique<ODDocumentController>();
    for (const Case& c : cases) folders.removePathForKey(c.key);
    resetInterfaceServices();
    if (withQt) installQtInterface();
    controller->applicationWillFinishLaunching();
    started = true;
    for (const Case& c : cases) {
      const QStringList standard = QStandardPaths::standardLocations(c.location);
      ASSERT_FALSE(standard.isEmpty()) << c.key;
      EXPECT_EQ(folders.pathForKey(c.key, std::nullopt),
                withQt ? std::optional<std::string>(standard.front().toStdString()) : std::nullopt)
          << c.key << (withQt ? " with Qt" : " headless");
    }
  }
  for (const Case& c : cases) folders.removePathForKey(c.key);
}

// A launch's file or -browser folder that does not exist opens nothing and is told in a
// notice naming it (the open itself stays quiet, as for a file gone from a list).
TEST_F(LaunchTest, AMissingFileOrBrowserFolderIsToldInANotice) {
  const std::string missing = folder.file("nothere.jpg");
  const std::string noFolder = folder.file("no/such/folder");
  defaults().setLaunchArguments({"ordalith", "-browser", noFolder});
  controller->finishLaunching({missing});
  started = true;
  defaults().setLaunchArguments(currentProcessArguments());
  EXPECT_TRUE(controller->documents().empty());
  EXPECT_TRUE(user.presentedErrors.empty());
  ASSERT_EQ(user.notices.size(), 2u);
  EXPECT_NE(user.notices[0].second.find(missing), std::string::npos) << user.notices[0].second;
  EXPECT_NE(user.notices[1].second.find(noFolder), std::string::npos) << user.notices[1].second;
  EXPECT_NE(user.notices[1].second.find("-browser"), std::string::npos) << user.notices[1].second;
}

TEST_F(LaunchTest, LaunchArgumentsAreTheFilesOnly) {
  const char* argv[] = {"ordalith", "-Log", "a.png", "-browser", "/x", "b c.tif", "odflickroauth://callback?x=1",
                        "file:///p/d%20e.jpg", "file://host%zz", nullptr};
  EXPECT_EQ(launchFileArguments(9, const_cast<char**>(argv)),
            (std::vector<std::string>{"a.png", "b c.tif", "/p/d e.jpg"}))
      << "a desktop launcher's file URL is its path; one that names no file is passed over";
  // The browser's hand-back of a sign-in is a URL for the running program, never a file.
  const ODLaunchIntent intent = launchIntentOfRequest(
      {{"ODFlickrOAuth://callback?oauth_token=t", "odflickroauth-not", "a.png", "file:///p/q.tif"}, "/pictures"});
  EXPECT_EQ(intent.urls, std::vector<std::string>{"ODFlickrOAuth://callback?oauth_token=t"});
  EXPECT_EQ(intent.files, (std::vector<std::string>{"/pictures/odflickroauth-not", "/pictures/a.png", "/p/q.tif"}));
  // Only a plain start (logging switches at most) brings the last session's windows back.
  struct Case {
    std::vector<const char*> arguments;
    bool launches;
    bool restores;
    bool slideShow;
  };
  const Case cases[] = {{{"ordalith"}, true, true, false},
                        {{"ordalith", "-Log", "-LogSlideShow"}, true, true, false},
                        {{"ordalith", "a.png"}, true, false, false},
                        {{"ordalith", "-slideshow", "/pictures"}, true, false, true},
                        {{"ordalith", "-browser", "/pictures"}, true, false, false},
                        {{"ordalith", "-Log", "a.png"}, true, false, false},
                        {{"ordalith", "-slideshow"}, true, false, false},
                        {{"ordalith", "-ODEnableCollageMaker", "YES"}, true, false, false},
                        {{"ordalith", "-ODEnableCollageMaker"}, false, false, false},
                        {{"ordalith", "-convert", "a.png"}, false, false, false},
                        {{"ordalith", "-help"}, false, false, false}};
  for (Case c : cases) {
    const int count = int(c.arguments.size());
    c.arguments.push_back(nullptr);
    char** argv = const_cast<char**>(c.arguments.data());
    const char* first = count > 1 ? c.arguments[1] : "";
    EXPECT_EQ(isApplicationLaunch(count, argv), c.launches) << first;
    EXPECT_EQ(launchRestoresSession(count, argv), c.restores) << first;
    EXPECT_EQ(launchStartsSlideShow(count, argv), c.slideShow) << first;
  }
}

/// Plays the user's part in a modal run of a question: clicks the button with the code.
struct ClickingRunner : ODModalRunner {
  int code = kODAlertDefaultReturn;
  std::vector<std::string> messages;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    if (auto* alert = dynamic_cast<ODAlertDialog*>(&controller)) {
      messages.push_back(alert->request().message);
      alert->clickButtonWithReturnCode(code);
    } else {
      controller.okClick();
    }
    return kODReturnCodeOK;
  }
  void stopModalWithCode(long) override {}
};

// The core's alerts show as Qt questions run by the dialog base's modal runner; the
// button the user clicks comes back as its place in the core's button list.
TEST_F(LaunchTest, CoreAlertsAnswerWithTheClickedButton) {
  installQtInterface();
  auto runner = std::make_shared<ClickingRunner>();
  ODWindowController::setModalRunner(runner);
  const HostAlert alert{"Replace the file?", "It exists.", {"Replace", "Keep Both", "Cancel"}, false};
  const std::pair<int, int> answers[] = {
      {kODAlertDefaultReturn, 0}, {kODAlertAlternateReturn, 1}, {kODAlertOtherReturn, 2}};
  for (const auto& [clicked, index] : answers) {
    runner->code = clicked;
    EXPECT_EQ(hostServices().alert(alert), index);
  }
  EXPECT_EQ(runner->messages, std::vector<std::string>(3, "Replace the file?"));
  double width = 0, height = 0;
  hostServices().screenSize(&width, &height);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  ODWindowController::setModalRunner(nullptr);
}

// Escape (the window rejected) answers a question's "Cancel" button wherever it stands,
// so "Cancel" / "OK" questions do not go ahead; a question without one answers as its
// last button, or as the answer its asker names for it ("Later" of a question put off).
TEST_F(LaunchTest, EscapeAnswersTheCancelButton) {
  installQtInterface();
  struct Escaping : ODModalRunner {
    long runModalForWindow(ODWindowController&, QDialog& window) override {
      window.reject();
      return kODReturnCodeOK;
    }
    void stopModalWithCode(long) override {}
  };
  ODWindowController::setModalRunner(std::make_shared<Escaping>());
  struct Case {
    std::string defaultButton, alternateButton, otherButton;
    int answer;
    std::optional<int> closedAnswer = std::nullopt;
  };
  const Case cases[] = {{"Cancel", "OK", "", kODAlertDefaultReturn},
                        {"OK", "Cancel", "", kODAlertAlternateReturn},
                        {"Replace", "Keep Both", "Cancel", kODAlertOtherReturn},
                        {"Yes", "No", "", kODAlertAlternateReturn},
                        {"Later", "Show Accounts Manager", "", kODAlertDefaultReturn, kODAlertDefaultReturn},
                        // An asked answer that throws work away is not taken: the Cancel added is.
                        {"Keep", "Delete", "", kODAlertOtherReturn, kODAlertAlternateReturn}};
  for (const Case& c : cases) {
    ODAlertRequest request;
    request.message = "Do you really want to open 15 files/folders?";
    request.defaultButton = c.defaultButton;
    request.alternateButton = c.alternateButton;
    request.otherButton = c.otherButton;
    request.closedAnswer = c.closedAnswer;
    EXPECT_EQ(ODAlertDialog::runAlert(request), c.answer) << c.defaultButton << " / " << c.alternateButton;
  }
  ODWindowController::setModalRunner(nullptr);
}

// Every question of the program that offers to throw work away (a Discard, Don't Save or
// Delete button), as its source gives its buttons: closed by Escape or the window
// manager, it keeps the work (answers Cancel, added where it has none, or a button that
// destroys nothing). A toolkit message box with a destructive button has a reject role.
TEST_F(LaunchTest, EscapeNeverAnswersADestructiveButton) {
  installQtInterface();
  struct Escaping : ODModalRunner {
    std::vector<std::string> shown;
    long runModalForWindow(ODWindowController& controller, QDialog& window) override {
      if (auto* alert = dynamic_cast<ODAlertDialog*>(&controller)) {
        const ODAlertRequest& r = alert->request();
        shown = {r.defaultButton, r.alternateButton, r.otherButton};
      }
      if (byWindowManager) {
        // The title bar's close button: a close event on the shown window.
        window.show();
        window.close();
        if (window.isVisible()) {
          ++leftOpen;
          window.reject();
        }
      } else {
        window.reject();
      }
      return kODReturnCodeOK;
    }
    void stopModalWithCode(long) override {}
    bool byWindowManager = false;
    int leftOpen = 0;
  };
  auto runner = std::make_shared<Escaping>();
  ODWindowController::setModalRunner(runner);
  const auto titlesIn = [](const std::string& list) {
    std::vector<std::string> titles;
    static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
      titles.push_back((*it)[1].str());
    return titles;
  };
  const auto destroys = [](const std::vector<std::string>& titles) {
    return std::any_of(titles.begin(), titles.end(), [](const std::string& t) { return ODAlertDialog::isDestructiveTitle(t); });
  };
  const auto answerOf = [](const std::vector<std::string>& shown, int code) {
    const std::size_t index = code == kODAlertDefaultReturn ? 0 : code == kODAlertAlternateReturn ? 1 : 2;
    return index < shown.size() ? shown[index] : std::string();
  };
  // The core's lists (HostAlert::buttons) and the document model's three buttons.
  const std::regex hostList(R"(\.buttons\s*=\s*\{([^}]*)\})");
  const std::regex requestButton(R"((\w+)\.(defaultButton|alternateButton|otherButton)\s*=\s*(?:localizedText\()?\"([^\"]*)\")");
  std::size_t rows = 0;
  for (const bool byWindowManager : {false, true}) {
  SCOPED_TRACE(byWindowManager ? "closed by the window manager" : "Escape");
  runner->byWindowManager = byWindowManager;
  test::forEachProgramSource(std::filesystem::path(OD_SOURCE_DIR), ".cpp", [&](const std::string& file, const std::string& text) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), hostList); it != std::sregex_iterator(); ++it) {
      const std::vector<std::string> titles = titlesIn((*it)[1].str());
      if (titles.empty() || !destroys(titles)) continue;
      ++rows;
      HostAlert alert;
      alert.message = "question of " + file;
      alert.buttons = titles;
      const int index = hostServices().alert(alert);
      const std::string answer = index >= 0 && std::size_t(index) < titles.size() ? titles[std::size_t(index)] : "Cancel";
      EXPECT_FALSE(ODAlertDialog::isDestructiveTitle(answer)) << file << ": Escape answers " << answer;
    }
    // A question of the document model: its buttons as the lines around a destructive
    // one set them on the same request.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), requestButton); it != std::sregex_iterator(); ++it) {
      if (!ODAlertDialog::isDestructiveTitle((*it)[3].str())) continue;
      const std::string name = (*it)[1].str();
      const std::size_t at = std::size_t(it->position());
      const std::size_t from = at > 900 ? at - 900 : 0;
      const std::string around = text.substr(from, 1800);
      ODAlertRequest request;
      request.message = "question of " + file;
      request.defaultButton = "OK";
      for (auto b = std::sregex_iterator(around.begin(), around.end(), requestButton); b != std::sregex_iterator(); ++b) {
        if ((*b)[1].str() != name) continue;
        const std::string slot = (*b)[2].str(), title = (*b)[3].str();
        // The destructive title found stands; the others as the nearest lines set them.
        if (slot == (*it)[2].str() && title != (*it)[3].str()) continue;
        (slot == "defaultButton" ? request.defaultButton : slot == "alternateButton" ? request.alternateButton
                                                                                     : request.otherButton) = title;
      }
      ++rows;
      runner->shown.clear();
      const int code = ODAlertDialog::runAlert(request);
      EXPECT_FALSE(ODAlertDialog::isDestructiveTitle(answerOf(runner->shown, code)))
          << file << ": Escape answers " << answerOf(runner->shown, code);
    }
    if (text.find("QMessageBox::DestructiveRole") != std::string::npos) {
      EXPECT_NE(text.find("QMessageBox::RejectRole"), std::string::npos)
          << file << ": a message box with a destructive button needs a Cancel (reject role) for Escape";
    }
  });
  }
  EXPECT_EQ(runner->leftOpen, 0) << "a question the window manager's close did not end";
  runner->byWindowManager = false;
  std::cout << rows << " questions that offer to throw work away, each closed by Escape and by the window manager\n";
  EXPECT_GE(rows, 5u) << "the sources' questions were not found under " << OD_SOURCE_DIR;
  // A question whose place for Cancel is free gets one; Escape answers it.
  ODAlertRequest bare;
  bare.message = "Discard the scanned pages?";
  bare.defaultButton = "Don't Discard";
  bare.alternateButton = "Discard";
  EXPECT_EQ(ODAlertDialog::runAlert(bare), kODAlertOtherReturn);
  EXPECT_EQ(runner->shown[2], "Cancel");
  ODWindowController::setModalRunner(nullptr);
}

// A core alert with a check box shows the box as the core set it and hands back the
// state the user left it in, whichever button ended the question.
TEST_F(LaunchTest, CoreAlertsWithACheckBoxKeepItsState) {
  installQtInterface();
  struct Ticking : ODModalRunner {
    std::vector<bool> shownTicked;
    long runModalForWindow(ODWindowController& controller, QDialog& window) override {
      auto* box = window.findChild<QCheckBox*>(QStringLiteral("ODAlertCheckBox"));
      shownTicked.push_back(box && box->isChecked());
      if (box) box->setChecked(!box->isChecked());
      static_cast<ODAlertDialog&>(controller).clickButtonWithReturnCode(kODAlertAlternateReturn);
      return kODReturnCodeOK;
    }
    void stopModalWithCode(long) override {}
  };
  auto runner = std::make_shared<Ticking>();
  ODWindowController::setModalRunner(runner);
  const HostAlert alert{"Trash the files?", "", {"Trash", "Cancel"}, false};
  for (bool before : {false, true}) {
    bool checked = before;
    EXPECT_EQ(hostServices().alertWithCheckbox(alert, "Do not show this message again", &checked, 0), 1);
    EXPECT_EQ(checked, !before);
  }
  EXPECT_EQ(runner->shownTicked, (std::vector<bool>{false, true}));
  ODWindowController::setModalRunner(nullptr);
}

// Each alert is laid out for its own texts: a frame kept from an earlier, shorter alert
// (or left in the preferences) never gives a longer one its size or place, and moving
// an alert keeps no frame.
TEST_F(LaunchTest, EveryAlertTakesTheSizeOfItsOwnText) {
  installQtInterface();
  struct Measuring : ODModalRunner {
    std::vector<QRect> frames;
    std::vector<QSize> needed;
    long runModalForWindow(ODWindowController& controller, QDialog& window) override {
      window.show();
      QCoreApplication::processEvents();
      frames.push_back(window.geometry());
      needed.push_back(window.sizeHint());
      window.move(window.pos() + QPoint(40, 30));  // the user moves it
      QCoreApplication::processEvents();
      static_cast<ODAlertDialog&>(controller).clickButtonWithReturnCode(kODAlertDefaultReturn);
      return kODReturnCodeOK;
    }
    void stopModalWithCode(long) override {}
  };
  auto runner = std::make_shared<Measuring>();
  ODWindowController::setModalRunner(runner);
  defaults().setObject(PropertyValue(std::string("7 9 60 30")), "NSWindow Frame ODAlertDialog");
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "The file could not be written to the folder you chose. ";
  for (const std::string& text : {std::string("Short."), longText}) {
    HostAlert alert;
    alert.message = "Could not save.";
    alert.informative = text;
    alert.buttons = {"OK"};
    hostServices().alert(alert);
  }
  ASSERT_EQ(runner->frames.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(runner->frames[i].height(), runner->needed[i].height());
    EXPECT_NE(runner->frames[i].topLeft(), QPoint(7, 9));
  }
  EXPECT_GT(runner->frames[1].height(), runner->frames[0].height());
  EXPECT_EQ(defaults().stringForKey("NSWindow Frame ODAlertDialog"), std::optional<std::string>("7 9 60 30"));
  EXPECT_FALSE(defaults().stringForKey("NSWindow Frame "));
  defaults().removeObjectForKey("NSWindow Frame ODAlertDialog");
  ODWindowController::setModalRunner(nullptr);
}

// Opens over a good PNG and a copy of it cut short inside its header chunks.
class ControllerOpen : public AppFixture {
 protected:
  std::string goodPNG() {
    const std::string good = folder.file("good.png");
    apptest::makePicture(good, 20, 10);
    return good;
  }
  std::string brokenPNG(const std::string& good) {
    const std::string broken = folder.file("broken.png");
    auto bytes = test::readFileBytes(good);
    bytes.resize(40);
    test::writeFileBytes(broken, bytes);
    return broken;
  }
};

// What an open answers for each kind of path.
TEST_F(ControllerOpen, AnswersForMissingFoldersModalRunsAndDamagedFiles) {
  const std::string good = goodPNG(), broken = brokenPNG(good);
  const std::string sub = folder.file("sub");
  std::filesystem::create_directory(sub);
  // No picture and never opened (an open of a pipe waits for a writer): said as what it is.
  const std::string pipe = folder.file("pipe.png"), socket = folder.file("socket.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket.c_str(), socket.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

  struct Case {
    const char* name;
    std::string path;
    bool modal;
    std::int64_t code;  // 0: opens
    std::string message;
    std::int32_t formatAfter;
  };
  const Case cases[] = {
      {"missing", folder.file("none.png"), false, kNSUserCancelledError, "", 1},
      {"folder", sub, false, kNSUserCancelledError, "", 1},
      {"modal run", good, true, kNSUserCancelledError, "", 7},
      // The open itself said the PNG is cut short: nothing is presented a second time.
      {"damaged", broken, false, kNSUserCancelledError, "", 1},
      {"picture", good, false, 0, "", 1},
      {"pipe", pipe, false, kNSFileReadUnknownError, inputFileProblemText(pipe, "it is a named pipe (FIFO)"), 1},
      {"socket", socket, false, kNSFileReadUnknownError, inputFileProblemText(socket, "it is a socket"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user.openAnswers.push_back(ODOpenPanelAnswer{{}, 7});
    ASSERT_TRUE(controller->runModalOpenPanel());
    ASSERT_EQ(controller->openFormatType(), 7);
    if (c.code == 0) {
      // The format the panel chose would force another reader: the picture opens
      // recognised from the file.
      user.openAnswers.push_back(ODOpenPanelAnswer{{}, 1});
      controller->runModalOpenPanel();
    }
    user.modalWindow = c.modal;
    user.presentedErrors.clear();
    ODError error;
    auto document = controller->openDocumentWithContentsOfURL(c.path, true, &error);
    user.modalWindow = false;
    EXPECT_EQ(document != nullptr, c.code == 0);
    if (c.code != 0) {
      EXPECT_EQ(error.domain, kNSCocoaErrorDomain);
      EXPECT_EQ(error.code, c.code);
    }
    if (!c.message.empty()) {
      EXPECT_EQ(error.localizedDescription, c.message);
    }
    EXPECT_TRUE(user.presentedErrors.empty());
    EXPECT_EQ(controller->openFormatType(), c.formatAfter);
  }
  ::close(listening);
  // The folder became the browser's current folder; the picture is the one document.
  EXPECT_EQ(ODFolderAccessController::sharedFolderAccessController().browserCurrentPath(),
            std::filesystem::canonical(sub).string());
  ASSERT_EQ(controller->documents().size(), 1u);
  // Opening it again shows the open document.
  EXPECT_EQ(controller->openDocumentWithContentsOfURL(good, true, nullptr), controller->documents().front());
}

// Pictures kept only in a file's resource fork: an open with dialogs shows the resources
// dialog (no error) when the data fork is empty or cannot be read; a taken resource
// opens as a new image named after the file and the resource.
TEST_F(ControllerOpen, PicturesOnlyInTheResourceForkGoToTheResourcesDialog) {
  auto addPicture = [](const std::string& path) {
    FSRef ref;
    ASSERT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
    ResourceMapFile* fork = nullptr;
    ASSERT_EQ(openResourceMapFile(&ref, 3, &fork), noErr);
    // A one-bit picture of 6 x 1 pixels.
    const std::vector<UInt8> pict = {0, 0, 0, 0, 0, 0, 0, 1, 0, 6, 0x11, 0x01, 0x90, 0, 2, 0, 0, 0, 0, 0, 1, 0, 6,
                                     0, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0xFF, 0xFF, 0xFF};
    addResourceToMapFile(fork, FOUR_CHAR_CODE("PICT"), 128, "", pict.data(), pict.size());
    // The file reader takes forks of 4 KB and more.
    const std::vector<UInt8> filler(4096, 0);
    addResourceToMapFile(fork, FOUR_CHAR_CODE("TEXT"), 1, "", filler.data(), filler.size());
    ASSERT_EQ(closeResourceMapFile(&fork), noErr);
  };
  const std::string only = folder.file("only fork");
  test::writeFileBytes(only, {});
  addPicture(only);
  const std::string damaged = folder.file("damaged.png");
  test::writeFileBytes(damaged, {0x89, 'P', 'N', 'G', 1, 2, 3});
  addPicture(damaged);
  const std::string plain = folder.file("plain.png");
  apptest::makePicture(plain, 20, 10);
  const std::string emptyFile = folder.file("empty");
  test::writeFileBytes(emptyFile, {});

  struct Case {
    const char* name;
    std::string path;
    bool dialog;
    bool opens;
  };
  const Case cases[] = {
      {"empty data fork", only, true, false},
      {"unreadable data fork", damaged, true, false},
      {"a picture", plain, false, true},
      {"nothing at all", emptyFile, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user.resourceDialogs.clear();
    user.presentedErrors.clear();
    ODError error;
    auto document = controller->openDocumentWithContentsOfURL(c.path, true, &error);
    EXPECT_EQ(document != nullptr, c.opens);
    EXPECT_EQ(user.resourceDialogs, c.dialog ? std::vector<std::string>{std::filesystem::canonical(c.path).string()}
                                             : std::vector<std::string>{});
    if (c.dialog) {
      EXPECT_EQ(error.code, kNSUserCancelledError);  // nothing to report
    }
  }
  // Without dialogs (scripts) the file's reader opens the picture quietly.
  user.resourceDialogs.clear();
  EXPECT_NE(open(only), nullptr);
  EXPECT_TRUE(user.resourceDialogs.empty());

  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(only, &ref), noErr);
  const std::size_t before = controller->documents().size();
  auto taken = controller->newDocumentFromResourceFile({FOUR_CHAR_CODE("PICT"), 128}, ref);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->displayName(), "only fork PICT_128");
  EXPECT_EQ(getImageWidth(taken->documentData()->docData().get()), 6);
  EXPECT_EQ(controller->documents().size(), before + 1);
  user.presentedErrors.clear();
  EXPECT_EQ(controller->newDocumentFromResourceFile({FOUR_CHAR_CODE("PICT"), 129}, ref), nullptr);
  EXPECT_EQ(user.presentedErrors.size(), 1u);
  EXPECT_EQ(controller->documents().size(), before + 1);
}

// A PDF opens from the interface with the import options stored in the preferences
// (150 ppi): no import dialog is registered, and that silence used to count as Cancel.
TEST_F(ControllerOpen, APDFOpensWithTheStoredImportOptions) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string pdf = folder.file("page.pdf");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (144, 72), (200, 30, 40)).save(sys.argv[1], resolution=72)\n",
                              "'" + pdf + "'"));
  ODError error;
  auto document =
      std::dynamic_pointer_cast<ODImageDocument>(controller->openODDocumentWithContentsOfURL(pdf, true, false, &error));
  ASSERT_NE(document, nullptr) << error.localizedDescription;
  const T_BildRecS* record = document->documentData()->docData()->bildPtr();
  EXPECT_EQ(record->Breite, 300);
  EXPECT_EQ(record->Hoehe, 150);
  EXPECT_EQ(record->Xdpi, 150);
  const auto pixels = apptest::documentPixels(document->documentData().get());
  ASSERT_EQ(pixels.size(), 300u * 150 * 3);
  const std::size_t centre = (75 * 300 + 150) * 3;
  EXPECT_NEAR(pixels[centre], 200, 2);
  EXPECT_NEAR(pixels[centre + 1], 30, 2);
  EXPECT_NEAR(pixels[centre + 2], 40, 2);
}

TEST_F(ControllerOpen, UntitledDocumentsTakeTheFirstFreeNumber) {
  auto first = std::make_shared<ODImageDocument>();
  auto second = std::make_shared<ODImageDocument>();
  controller->addDocument(first);
  EXPECT_EQ(first->displayName(), "Untitled");
  controller->addDocument(second);
  EXPECT_EQ(second->displayName(), "Untitled 2");
  EXPECT_EQ(controller->availableDocumentNameForBaseName("Untitled"), "Untitled 3");
  first->close();
  EXPECT_EQ(controller->availableDocumentNameForBaseName("Untitled"), "Untitled");
}

/// A window that records what its document asks of it.
struct RecordingWindow : ODDocumentWindowController {
  int shown = 0, closed = 0, updates = 0;
  void showWindow() override { ++shown; }
  void close() override { ++closed; }
  void updateDocumentData() override { ++updates; }
};

// Replacing a document keeps its windows for the new file; a file that cannot be read
// leaves the old document as it was and says why.
TEST_F(ControllerOpen, ReplacingADocumentMovesItsWindows) {
  const std::string first = folder.file("first.png"), second = folder.file("second.png");
  apptest::makePicture(first, 4, 4);
  apptest::makePicture(second, 7, 3);
  auto document = open(first);
  ASSERT_TRUE(document);
  auto window = std::make_shared<RecordingWindow>();
  document->addWindowController(window);

  EXPECT_FALSE(controller->replaceDocument(document.get(), folder.file("gone.png")));
  EXPECT_EQ(user.presentedErrors.size(), 1u);
  EXPECT_FALSE(document->isClosed());
  EXPECT_EQ(window->document(), document.get());

  EXPECT_TRUE(controller->replaceDocument(document.get(), second));
  EXPECT_TRUE(document->isClosed());
  ASSERT_EQ(controller->documents().size(), 1u);
  auto replacement = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
  ASSERT_TRUE(replacement);
  EXPECT_EQ(replacement->displayName(), "second.png");
  EXPECT_EQ(window->document(), replacement.get());
  EXPECT_EQ(window->closed, 0);
  EXPECT_EQ(window->shown, 1);
  EXPECT_EQ(apptest::documentPixels(replacement->documentData().get()), apptest::pillowPixels(second));
}

// A copy made under a name takes exactly that name, even one an open document shows,
// and counts as edited; a duplicate takes the first free name.
TEST_F(ControllerOpen, CopiesTakeTheirNameDuplicatesAFreeOne) {
  const std::string png = folder.file("original.png");
  apptest::makePicture(png, 6, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  auto copy = controller->makeDocumentCopy(document.get(), "original.png");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->displayName(), "original.png");
  EXPECT_TRUE(copy->isDocumentEdited());
  EXPECT_EQ(apptest::documentPixels(copy->documentData().get()), apptest::pillowPixels(png));
  auto duplicate = document->duplicateWithName("original.png");
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(duplicate->displayName(), "original.png 2");
  EXPECT_TRUE(duplicate->isDocumentEdited());
  EXPECT_EQ(controller->documents().size(), 3u);
}

// The browser's redirect modes: the program of mode 2 comes from the preferences, so
// only an existing executable file is started, directly with the file as argument;
// anything else opens the file here.
TEST_F(ControllerOpen, RedirectModesHandFilesOnOrOpenThemHere) {
  const std::string picture = folder.file("shot.png");
  apptest::makePicture(picture, 8, 8);
  const std::string script = folder.file("viewer; touch pwned");
  test::writeFileBytes(script, {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
  const std::string plain = folder.file("not-a-program");
  test::writeFileBytes(plain, {'x'});
  chmod(script.c_str(), 0755);
  chmod(plain.c_str(), 0644);
  auto& folders = ODFolderAccessController::sharedFolderAccessController();

  controller->openFiles({picture}, 1);
  EXPECT_EQ(user.openedWithDefault, std::vector<std::string>{picture});

  folders.setBrowserOpenWithApplicationPath(script);
  controller->openFiles({picture}, 2);
  ASSERT_EQ(user.startedPrograms.size(), 1u);
  EXPECT_EQ(user.startedPrograms[0].first, script);
  EXPECT_EQ(user.startedPrograms[0].second, std::vector<std::string>{picture});
  EXPECT_TRUE(controller->documents().empty());

  for (const std::string& notAProgram : {plain, folder.path()}) {
    folders.setBrowserOpenWithApplicationPath(notAProgram);
    controller->openFiles({picture}, 2);
    EXPECT_EQ(user.startedPrograms.size(), 1u);
    EXPECT_EQ(controller->documents().size(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("pwned")));
}

// A browser's double click on a file that cannot be opened tells the user, as File > Open
// does; a file that went away (a cancelled open) tells nothing.
TEST_F(ControllerOpen, FilesTheBrowserCannotOpenAreReported) {
  const std::string good = goodPNG(), broken = brokenPNG(good);
  user.presentedErrors.clear();
  user.questions.clear();
  controller->openFiles({folder.file("gone.png")}, 0);
  EXPECT_TRUE(user.presentedErrors.empty());
  EXPECT_TRUE(user.questions.empty());
  // Told: the open says the PNG is cut short (the core's alert).
  const HostServices kept = hostServices();
  HostServices counting = kept;
  std::size_t told = 0;
  counting.alert = [&told](const HostAlert& alert) {
    told += alert.message.find("broken.png") != std::string::npos;
    return 0;
  };
  installHostServices(counting);
  controller->openFiles({broken, good}, 0);
  installHostServices(kept);
  told += user.presentedErrors.size();
  for (const ODAlertRequest& q : user.questions) told += q.message.find("broken.png") != std::string::npos;
  EXPECT_GE(told, 1u);
  EXPECT_EQ(controller->documents().size(), 1u);
}

// The document controller lists each browser it opens, at its folder and shown; a closed
// one leaves the list and its folder leads the recent browsers.
TEST_F(ControllerOpen, BrowsersAreListedUntilTheyClose) {
  struct FakeBrowser : ODBrowserWindowHandle {
    std::optional<std::string> currentPath() const override { return path; }
    void setCurrentPath(const std::string& p) override { path = p; }
    void showWindow() override { shown = true; }
    std::optional<std::string> path;
    bool shown = false;
  };
  ODDocumentController::setBrowserWindowFactory([] { return std::make_shared<FakeBrowser>(); });
  controller->openPathInBrowser(folder.path());
  ASSERT_EQ(controller->browsers().size(), 1u);
  auto* browser = dynamic_cast<FakeBrowser*>(controller->browsers().front().get());
  ASSERT_TRUE(browser);
  EXPECT_TRUE(browser->shown);
  EXPECT_EQ(browser->path, folder.path());
  controller->browserWindowWillClose(browser);
  EXPECT_TRUE(controller->browsers().empty());
  EXPECT_EQ(controller->recentBrowsersPaths().front(), folder.path());
  installBrowserWindows();
}

// While the preference is on, each new browser asks about the photo services' accounts:
// "Later" does nothing, "Show Accounts Manager" brings the accounts window, and the
// suppression box turns the question off for good; Escape answers Later.
// The accounts question comes with the first browser the user opens in a start only; a
// browser a script, a Service or the start's restoring makes asks nothing (a script
// never meets a question); its check box ends it for later starts.
TEST_F(ControllerOpen, ANewBrowserAsksAboutPhotoServiceAccountsOnceAStart) {
  struct FakeBrowser : ODBrowserWindowHandle {
    std::optional<std::string> currentPath() const override { return std::nullopt; }
    void setCurrentPath(const std::string&) override {}
    void showWindow() override {}
  };
  ODDocumentController::setBrowserWindowFactory([] { return std::make_shared<FakeBrowser>(); });
  const auto closeBrowsers = [&] {
    for (const auto& b : std::vector<std::shared_ptr<ODBrowserWindowHandle>>(controller->browsers()))
      controller->browserWindowWillClose(b.get());
  };
  const auto startAgain = [&] {
    closeBrowsers();
    controller.reset();
    controller = std::make_unique<ODDocumentController>();
    controller->applicationWillFinishLaunching();
  };
  defaults().setBool(true, "ODShowBrowserPhotoServiceNote");
  user.questions.clear();
  user.answers = {kODAlertDefaultReturn, kODAlertAlternateReturn};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(controller->addNewBrowser(true, std::nullopt));
  controller->serviceShowInOrdalithBrowser({"/"});
  EXPECT_TRUE(user.questions.empty()) << "browsers made by a script, a Service or a restore ask nothing";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(controller->addNewBrowser(true, std::nullopt));
    controller->browserOpenedByUser();
  }
  ASSERT_EQ(user.questions.size(), 1u) << "asked once for three browsers";
  const ODAlertRequest& q = user.questions[0];
  ODAlertRequest escaped = q;
  EXPECT_EQ(ODAlertDialog::closeAnswer(escaped), kODAlertDefaultReturn) << "Escape answers Later";
  EXPECT_EQ(q.message, "Do you want to enter your account details to access photo services like Google+, Flickr, Locr "
                       "and DPHOTO within the browser?");
  EXPECT_EQ(q.defaultButton, "Later");
  EXPECT_EQ(q.alternateButton, "Show Accounts Manager");
  EXPECT_FALSE(q.checkboxTitle.empty());
  EXPECT_EQ(user.accountsWindowShown, 0);
  // The next start asks again; ticked, the box keeps the question away for good.
  startAgain();
  user.ticksCheckBox = true;
  ASSERT_TRUE(controller->addNewBrowser(true, std::nullopt));
  controller->browserOpenedByUser();
  EXPECT_EQ(user.questions.size(), 2u);
  EXPECT_EQ(user.accountsWindowShown, 1);
  EXPECT_FALSE(defaults().boolForKey("ODShowBrowserPhotoServiceNote"));
  startAgain();
  ASSERT_TRUE(controller->addNewBrowser(true, std::nullopt));
  controller->browserOpenedByUser();
  EXPECT_EQ(user.questions.size(), 2u) << "asked no more once suppressed";
  user.ticksCheckBox = false;
  closeBrowsers();
  installBrowserWindows();
}

TEST_F(ControllerOpen, RecentBrowsersKeepTheNewestTenWithoutDuplicates) {
  for (int i = 1; i <= 11; ++i) controller->noteNewRecentBrowserAtPath("/f" + std::to_string(i));
  auto list = controller->recentBrowsersPaths();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/f11");
  EXPECT_EQ(list.back(), "/f2");
  controller->noteNewRecentBrowserAtPath("/f5");
  list = controller->recentBrowsersPaths();
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/f5");
  EXPECT_EQ(std::count(list.begin(), list.end(), "/f5"), 1);
}

// Turning undo off empties the undo steps of every open document, also of those after
// a document that has no undo manager.
TEST_F(ControllerOpen, UndoTurnedOffClearsEveryDocument) {
  controller->applicationDidFinishLaunching();
  const std::string a = folder.file("a.png"), b = folder.file("b.png");
  apptest::makePicture(a, 4, 4);
  apptest::makePicture(b, 4, 4);
  auto first = open(a);
  controller->addDocument(std::make_shared<ODImageDocument>());  // no model, no undo manager
  auto last = open(b);
  ASSERT_TRUE(first && last);
  for (auto& d : {first, last}) {
    d->undoManager()->registerUndo([] {});
    ASSERT_EQ(d->undoManager()->undoCount(), 1u);
  }
  ODUserDefaults::sharedUserDefaults()->setValueForKey(PropertyValue(true), "allowsUndo");
  EXPECT_EQ(first->undoManager()->undoCount(), 1u);
  ODUserDefaults::sharedUserDefaults()->setValueForKey(PropertyValue(false), "allowsUndo");
  EXPECT_EQ(first->undoManager()->undoCount(), 0u);
  EXPECT_EQ(last->undoManager()->undoCount(), 0u);
  ODUserDefaults::sharedUserDefaults()->setValueForKey(PropertyValue(true), "allowsUndo");
}

class QuitTest : public AppFixture {
 protected:
  /// An untitled copy of a small PNG opened from the folder, the PNG's own document
  /// closed: a picture whose pixels live only in memory.
  ODImageDocumentPtr editedCopyOfAPhoto() {
    const std::string png = folder.file("photo.png");
    apptest::makePicture(png, 6, 4);
    ODError error;
    auto photo = std::dynamic_pointer_cast<ODImageDocument>(controller->openDocumentWithContentsOfURL(png, false, &error));
    EXPECT_TRUE(photo) << png;
    if (!photo) return nullptr;
    ODImageDocumentPtr edited = controller->makeDocumentCopy(photo.get(), "photo");
    photo->close();
    return edited;
  }
};

TEST_F(QuitTest, ACancelledQuitKeepsEverythingAndAnAgreedOneRunsTheStepsInOrder) {
  controller->applicationDidFinishLaunching();
  const std::string png = folder.file("edited.png");
  apptest::makePicture(png, 6, 6);
  auto document = open(png);
  ASSERT_TRUE(document);
  apptest::editPixels(*document);
  defaults().setBool(true, "ODClearUponQuitting");
  controller->noteNewRecentBrowserAtPath(folder.path());
  const std::string temporary = temporaryFolder();
  ASSERT_FALSE(temporary.empty());
  test::writeFileBytes(temporary + "/undo step", {1, 2, 3});

  // Cancel in the document's question.
  user.answers = {kODAlertOtherReturn};
  EXPECT_FALSE(controller->terminate());
  EXPECT_FALSE(controller->isTerminating());
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(controller->documents().size(), 1u);
  EXPECT_NE(coreOpenDocuments(), nullptr);

  // Don't Save: the steps run; when the core stops the recent lists are already
  // cleared and the temporary folder is still there.
  bool recentsClearedFirst = false, temporaryStillThere = false;
  auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODBridgeWillTerminateNotification, [&](const std::string&, ODNotificationCenter::Sender) {
        recentsClearedFirst = controller->recentBrowsersPaths().empty() && controller->recentDocumentURLs().empty();
        temporaryStillThere = std::filesystem::exists(temporary);
      });
  user.answers = {kODAlertAlternateReturn};
  EXPECT_TRUE(controller->terminate());
  started = false;
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_TRUE(controller->isTerminating());
  EXPECT_EQ(user.questions.size(), 2u);
  EXPECT_TRUE(controller->documents().empty());
  EXPECT_TRUE(recentsClearedFirst);
  EXPECT_TRUE(temporaryStillThere);
  EXPECT_EQ(coreOpenDocuments(), nullptr);
  // The private temporary folder went; nothing else in the temporary area did.
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_TRUE(std::filesystem::exists(folder.path()));
  defaults().setBool(false, "ODClearUponQuitting");
}

// Every holder of unsaved work the program registers with the quit check (each call of
// addQuitHolder, and the composer's entry the quit asks), found in the sources, has its
// row here: what it holds and the test or journey that drives the quit through it (the
// question comes, Cancel keeps, the destructive answer discards, the keeping one keeps).
// A registration without a row fails, and a row whose registration went.
TEST(QuitHolders, EveryRegistrationHasARowAndItsProof) {
  struct Row {
    const char* registration;  // a word of the registering call
    const char* holds;
    const char* proof;  // a test source or journey under the checkout
  };
  const Row rows[] = {
      {"holdQuitForPluginRun", "a plug-in run under way (an import's pictures)", "Effects/PluginHost/PluginRuns_test.cpp"},
      {"runningCameraTransfers", "a transfer from a camera under way", "tests/journeys/camera_import_quit_journey.py"},
      {"ODHandedOverFiles", "pictures handed to another program and changed there",
       "tests/journeys/external_editor_quit_journey.py"},
      {"mayQuit(std::move(resume))", "the scanner's waiting pages", "tests/journeys/scan_quit_journey.py"},
      {"mayTerminate", "the composer's unsaved adjustments", "tests/journeys/composer_full_disk_quit_journey.py"},
      {"mayQuitWithBatch", "each Convert and Modify window's unsaved batch list",
       "tests/journeys/batch_two_windows_quit_journey.py"},
      {"picturePackageEntry", "the picture package's layout edited and not saved as a preset",
       "Controllers/App/ODPicturePackageSelection_test.cpp"},
  };
  const std::filesystem::path root(OD_SOURCE_DIR);
  std::vector<std::string> sites;
  test::forEachProgramSource(root, ".cpp", [&](const std::string& file, const std::string& text) {
    for (std::size_t at = text.find("addQuitHolder("); at != std::string::npos; at = text.find("addQuitHolder(", at + 1)) {
      // The controller's own definition is no registration.
      if (text.compare(at > 24 ? at - 24 : 0, 24, "ODDocumentController::") == 0 ||
          text.substr(at > 24 ? at - 24 : 0, 24).find("ODDocumentController::") != std::string::npos)
        continue;
      sites.push_back(file + ": " + text.substr(at, 400));
    }
    for (std::size_t at = text.find("entry.mayTerminate ="); at != std::string::npos;
         at = text.find("entry.mayTerminate =", at + 1))
      sites.push_back(file + ": " + text.substr(at, 200));
  });
  ASSERT_FALSE(sites.empty()) << "no source read under " << root;
  std::set<const Row*> used;
  for (const std::string& site : sites) {
    // The row whose word comes first: the site's text runs on past its own call.
    const Row* row = nullptr;
    std::size_t first = std::string::npos;
    for (const Row& r : rows)
      if (const std::size_t at = site.find(r.registration); at < first) {
        first = at;
        row = &r;
      }
    if (!row) {
      ADD_FAILURE() << "a holder of unsaved work without a row: " << site.substr(0, 200);
      continue;
    }
    used.insert(row);
  }
  for (const Row& r : rows) {
    EXPECT_TRUE(used.count(&r)) << r.holds << ": no registration names " << r.registration << " any more";
    EXPECT_TRUE(std::filesystem::exists(root / r.proof)) << r.holds << ": " << r.proof << " is missing";
  }
  std::cout << sites.size() << " holders registered, " << std::size(rows) << " rows\n";
}

// Every holder of unsaved work (each registration with the quit check, the composer's
// entry, and each kind of document, found in the sources) has its row for the recovery
// copies: the word in its source that writes its copy, or why it has none to write. A
// holder without a row fails, and a row whose word went.
TEST(RecoveryCopies, EveryHolderOfUnsavedWorkHasARecoveryRow) {
  struct Row {
    const char* holder;  // a word of the registration or the class's name
    const char* writes;  // in the same source (or the class's header): the copy's write
    const char* none;    // or why there is nothing to write
  };
  const Row rows[] = {
      {"holdQuitForPluginRun", nullptr, "the import's pictures are documents once opened"},
      {"runningCameraTransfers", nullptr, "a transfer writes each picture to its folder as it comes"},
      {"ODHandedOverFiles", nullptr, "the handed-over files are in their folder, kept by their notes"},
      {"mayQuit(std::move(resume))", "ODRecoveryCopies::shared().addHolder", nullptr},
      {"mayTerminate", "entry.writeUnsavedChanges =", nullptr},
      {"mayQuitWithBatch", nullptr,
       "a batch list is settings, not a picture: the kept window's list is in the preferences, written as it changes; "
       "another window's list has no copy and its close asks for it"},
      {"picturePackageEntry", nullptr,
       "a layout is settings, not a picture: it is kept as a preset file, and an unplanned end loses an edit not saved as one"},
      {"class ODImageDocument ", "recoveryCopyExtension() const override", nullptr},
      {"class ODCollage ", "recoveryCopyExtension() const override", nullptr},
  };
  const std::filesystem::path root(OD_SOURCE_DIR);
  std::vector<std::pair<std::string, std::string>> sites;  // the site and its file's text
  const auto scan = [&](const std::string& file, const std::string& text) {
    if (file.size() > 2 && file.compare(file.size() - 2, 2, ".h") == 0) {
      // A kind of document: a class made on the document base.
      static const std::regex kind(R"(class (OD\w+) : public ODDocument\b)");
      for (std::sregex_iterator it(text.begin(), text.end(), kind), end; it != end; ++it)
        sites.emplace_back(file + ": class " + (*it)[1].str() + " ", text);
      return;
    }
    for (std::size_t at = text.find("addQuitHolder("); at != std::string::npos; at = text.find("addQuitHolder(", at + 1))
      if (text.substr(at > 24 ? at - 24 : 0, 24).find("ODDocumentController::") == std::string::npos)
        sites.emplace_back(file + ": " + text.substr(at, 400), text);
    for (std::size_t at = text.find("entry.mayTerminate ="); at != std::string::npos;
         at = text.find("entry.mayTerminate =", at + 1))
      sites.emplace_back(file + ": " + text.substr(at, 200), text);
  };
  test::forEachProgramSource(root, ".cpp", scan);
  test::forEachProgramSource(root, ".h", scan);
  ASSERT_FALSE(sites.empty()) << "no source read under " << root;
  std::set<const Row*> used;
  for (const auto& site : sites) {
    const Row* row = nullptr;
    std::size_t first = std::string::npos;
    for (const Row& r : rows)
      if (const std::size_t at = site.first.find(r.holder); at < first) {
        first = at;
        row = &r;
      }
    if (!row) {
      ADD_FAILURE() << "a holder of unsaved work without a recovery row: " << site.first.substr(0, 200);
      continue;
    }
    used.insert(row);
    if (row->writes)
      EXPECT_NE(site.second.find(row->writes), std::string::npos)
          << row->holder << ": its source no longer writes a recovery copy (" << row->writes << ")";
    else
      EXPECT_TRUE(row->none && *row->none) << row->holder << ": neither a write nor why there is none";
  }
  for (const Row& r : rows) EXPECT_TRUE(used.count(&r)) << r.holder << ": no holder names it any more";
  std::cout << sites.size() << " holders found, " << std::size(rows) << " rows\n";
}

// Each holder of unsaved work (a picture, a collage, a registered holder, the composer's
// changes) keeps its copy on both roads: a plug-in run that never returned, and the
// program told to end. The next start words the question by the road, and Open gives each
// back as what it was: pictures and the collage as unsaved documents in their windows
// (their copies kept until they are let go), the composer's as its photo's unsaved changes
// there (its copy and the note naming the photo stay until they are written or discarded).
TEST_F(QuitTest, EveryHolderKeepsItsCopyOnBothRoadsAndTheStartGivesItBack) {
  controller->applicationDidFinishLaunching();
  registerCollageDocumentKind();
  // Windows that only say they were shown.
  struct ShownWindow final : ODDocumentWindowController {
    bool shown = false;
    void showWindow() override { shown = true; }
    void close() override {}
  };
  ODCollage::setWindowControllerFactory([](ODCollage&) { return std::make_shared<ShownWindow>(); });
  ODImageDocument::setWindowControllerFactory([](ODImageDocument&) { return std::make_shared<ShownWindow>(); });
  UserDefaults::standardUserDefaults().setLaunchArguments({"ordalith", "-ODEnableCollageMaker", "YES"});
  ODRecoveryCopies& copies = ODRecoveryCopies::shared();
  const std::string kept = ODRecoveryCopies::folder();
  ASSERT_FALSE(kept.empty());
  ODAdjustmentsComposerEntry& composer = adjustmentsComposerEntry();
  const ODAdjustmentsComposerEntry before = composer;
  std::vector<std::string> shownInComposer;
  composer.unsavedChanges = [] { return std::pair<std::string, std::string>("beach", "png"); };
  composer.writeUnsavedChanges = [](const std::string& path) {
    apptest::makePicture(path, 4, 4);
    return true;
  };
  composer.openUrl = [&](const std::string& path) { shownInComposer.push_back(path); };
  const std::string beach = folder.file("beach.png");
  apptest::makePicture(beach, 4, 4);
  composer.unsavedPhoto = [&] { return beach; };
  std::vector<std::pair<std::string, std::string>> givenBack;
  std::function<void()> written;
  composer.openWithKeptChanges = [&](const std::string& photo, const std::string& copy, std::function<void()> taken) {
    givenBack.emplace_back(photo, copy);
    EXPECT_TRUE(std::filesystem::exists(copy)) << "the copy went before its changes were taken";
    written = std::move(taken);
  };
  // A long name of characters of more than one byte each is cut to a whole character; a
  // writer that spells its path otherwise leaves no partial behind.
  std::string longName = "Scanned Pages";
  for (int i = 0; i < 80; ++i) longName += "\u00E9";
  bool pagesUnsaved = true;
  const std::uint64_t pages = copies.addHolder([longName, &pagesUnsaved] {
    if (!pagesUnsaved) return std::vector<ODRecoveryCopies::Work>();
    return std::vector<ODRecoveryCopies::Work>{{longName, "tiff",
                                                [](const std::string& path) {
                                                  apptest::makePicture(path, 3, 5);
                                                  return true;
                                                }},
                                               {"Misspelt", "tiff", [](const std::string& path) {
                                                  apptest::makePicture(path.substr(0, path.size() - 5) + "\uFFFD.tiff", 3, 5);
                                                  return true;
                                                }}};
  });
  struct Road {
    const char* what;
    std::function<std::size_t()> keep;
    const char* when;
  };
  const Road roads[] = {
      {"a plug-in run that never returned", [&] { return copies.keepUnsavedWork(); }, "when a plug-in ended Ordalith"},
      {"the program told to end", [&] { return copies.keepWhenEnded(); }, "when Ordalith was ended"},
      // Copies of a run that left no note: given back to it, then it was killed.
      {"copies given back, then the run killed",
       [&] {
         const std::size_t n = copies.keepUnsavedWork();
         std::filesystem::remove(std::filesystem::path(kept) / ("." + std::to_string(long(::getpid())) + ".plug-in"));
         return n;
       },
       "when Ordalith ended unexpectedly"},
  };
  const std::string own = std::to_string(long(::getpid()));
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const ODImageDocumentPtr edited = editedCopyOfAPhoto();
    ASSERT_TRUE(edited);
    auto collage = ODCollage::makeCollage();
    controller->addDocument(collage);
    collage->updateChangeCount(kODChangeDone);
    const std::string named = edited->documentData()->docData()->fileURL();
    ASSERT_EQ(road.keep(), 4u);
    EXPECT_EQ(edited->documentData()->docData()->fileURL(), named) << "the picture took its copy's name";
    for (const auto& item : std::filesystem::directory_iterator(kept)) {
      const std::string name = item.path().filename().string();
      EXPECT_TRUE(isValidUTF8(name)) << name;
      EXPECT_TRUE(name.front() != '.' || name.ends_with(".source") || name.ends_with(".ended") ||
                  name.ends_with(".plug-in"))
          << name << ": a partial was left behind";
    }
    // A partial of a run that ended while writing it goes at the next start.
    const std::string halfWritten = (std::filesystem::path(kept) / ".999999999-1 half.tiff").string();
    std::ofstream(halfWritten) << "half";
    // The next start: the copies and their note are of a run that ended.
    for (const auto& item : std::vector<std::filesystem::directory_entry>(
             std::filesystem::directory_iterator(kept), std::filesystem::directory_iterator())) {
      std::string name = item.path().filename().string();
      if (const std::size_t at = name.find(own); at <= 1) name.replace(at, own.size(), "1");
      std::filesystem::rename(item.path(), item.path().parent_path() / name);
    }
    for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(controller->documents())) d->close();
    std::multiset<std::string> extensions;
    for (const std::string& path : ODRecoveryCopies::leftovers())
      extensions.insert(std::filesystem::path(path).extension().string());
    EXPECT_EQ(extensions, (std::multiset<std::string>{".odcollage", ".png", ".tiff", ".tiff"}));
    user.questions.clear();
    user.answers = {kODAlertDefaultReturn};
    shownInComposer.clear();
    givenBack.clear();
    ODRecoveryCopies::offerLeftovers();
    EXPECT_FALSE(std::filesystem::exists(halfWritten)) << "a partial of an ended run was left behind";
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].message, std::string("4 unsaved items were kept ") + road.when + ".");
    std::multiset<std::string> reopened;
    const auto copiesInFolder = [&] {
      std::size_t count = 0;
      for (const auto& item : std::filesystem::directory_iterator(kept))
        if (item.path().filename().string().front() != '.') ++count;
      return count;
    };
    for (const ODDocumentPtr& d : controller->documents()) {
      EXPECT_TRUE(d->isDocumentEdited()) << d->displayName();
      EXPECT_TRUE(d->fileURL().empty()) << d->fileURL();
      EXPECT_TRUE(!d->windowControllers().empty() &&
                  std::static_pointer_cast<ShownWindow>(d->windowControllers().front())->shown)
          << d->displayName() << ": given back without a window";
      reopened.insert(std::dynamic_pointer_cast<ODCollage>(d) ? "collage" : "picture");
      if (d->displayName().starts_with("Scanned Pages")) {
        EXPECT_EQ(d->displayName(), longName.substr(0, 119)) << "cut elsewhere than at a whole character";
      }
    }
    EXPECT_EQ(reopened, (std::multiset<std::string>{"collage", "picture", "picture"}));
    EXPECT_TRUE(user.presentedErrors.empty()) << user.presentedErrors.front().localizedDescription;
    // The composer's changes went back onto their photo; their copy, this run's now, stays
    // with its note until the changes are written to the photo (or discarded).
    EXPECT_TRUE(shownInComposer.empty());
    ASSERT_EQ(givenBack.size(), 1u);
    EXPECT_EQ(givenBack[0].first, beach);
    EXPECT_TRUE(std::filesystem::exists(givenBack[0].second)) << "the copy went while its changes were unsaved";
    const std::filesystem::path givenCopy(givenBack[0].second);
    EXPECT_TRUE(std::filesystem::exists(givenCopy.parent_path() / ("." + givenCopy.filename().string() + ".source")));
    EXPECT_TRUE(ODRecoveryCopies::leftovers().empty());
    ASSERT_TRUE(written);
    written();
    EXPECT_FALSE(std::filesystem::exists(givenBack[0].second)) << "the copy outlived the changes written";
    // The copies stay while their documents are open unsaved, and go as each is let go:
    // saved under a name of the user's (the window stays open), or discarded. An end
    // after that keeps nothing of the saved work.
    EXPECT_EQ(copiesInFolder(), 3u) << "a copy went before its document was saved or discarded";
    for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(controller->documents())) {
      if (d->displayName().starts_with("Scanned Pages")) continue;
      const bool isCollage = std::dynamic_pointer_cast<ODCollage>(d) != nullptr;
      ODError error;
      EXPECT_TRUE(d->saveToURL(folder.file(d->displayName() + (isCollage ? ".odcollage" : ".tiff")),
                               isCollage ? kODCollageDocumentType : "tiff", kODSaveAsOperation, &error))
          << d->displayName() << ": " << error.localizedDescription;
    }
    EXPECT_EQ(copiesInFolder(), 1u) << "a copy outlived the work saved under another name";
    for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(controller->documents()))
      if (d->isDocumentEdited()) d->close();
    EXPECT_EQ(copiesInFolder(), 0u) << "a copy outlived its discarded document";
    EXPECT_EQ(controller->documents().size(), 2u);
    composer.unsavedChanges = [] { return std::pair<std::string, std::string>(); };
    pagesUnsaved = false;
    EXPECT_EQ(copies.keepWhenEnded(), 0u);
    EXPECT_EQ(copiesInFolder(), 0u) << "work saved under another name was kept again at the end";
    pagesUnsaved = true;
    composer.unsavedChanges = [] { return std::pair<std::string, std::string>("beach", "png"); };
    for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(controller->documents())) d->close();
    std::filesystem::remove_all(kept);
    (void)edited;
  }
  copies.removeHolder(pages);
  composer = before;
  ODCollage::setWindowControllerFactory(nullptr);
  ODImageDocument::setWindowControllerFactory(nullptr);
  UserDefaults::standardUserDefaults().setLaunchArguments({"ordalith"});
}

// A small tmpfs mounted over the folder and filled up (a file "filler" takes its room),
// unmounted at the end; none where mounting is refused (it needs root).
struct FullTmpfs {
  std::string where;
  static std::unique_ptr<FullTmpfs> at(const std::string& folder) {
    if (!test::runCommand("mount -t tmpfs -o size=64k tmpfs " + test::shellQuoted(folder) + " 2>/dev/null"))
      return nullptr;
    std::unique_ptr<FullTmpfs> mounted(new FullTmpfs{folder});
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler; ++i) filler << block;
    return mounted;
  }
  ~FullTmpfs() { test::runCommand("umount " + test::shellQuoted(where)); }
};

// An end asked for while the disk of the recovery copies is full keeps nothing of the
// picture, and the next start says which work was not kept and why; its record, made at
// the start, needs no room at the end. The copies' folder lies on a full tmpfs (mounting
// it needs root).
TEST_F(QuitTest, AnEndThatCannotKeepTheWorkIsToldAtTheNextStart) {
  controller->applicationDidFinishLaunching();
  ODImageDocumentPtr edited = editedCopyOfAPhoto();
  ASSERT_TRUE(edited);
  apptest::editPixels(*edited);
  const std::string where = ODRecoveryCopies::folder();
  ASSERT_FALSE(where.empty());
  const std::unique_ptr<FullTmpfs> full = FullTmpfs::at(where);
  if (!full) GTEST_SKIP() << "a tmpfs cannot be mounted here (root is needed)";
  ODRecoveryCopies& copies = ODRecoveryCopies::shared();
  ODRecoveryCopies::reserveEndRecord();
  EXPECT_EQ(copies.keepWhenEnded(), 0u);
  ASSERT_FALSE(copies.notKept().empty());
  // The record as the next start finds it: of a run that is over.
  const std::string records = getStateSubfolderPath("Ended Runs");
  const std::string mine = records + "/" + std::to_string(long(::getpid())) + ".not-kept";
  ASSERT_TRUE(std::filesystem::exists(mine));
  std::filesystem::rename(mine, records + "/999999999.not-kept");
  user.questions.clear();
  ODRecoveryCopies::tellNotKeptAtEnd();
  ASSERT_EQ(user.questions.size(), 1u) << "the next start said nothing of the work not kept";
  const std::string said = user.questions[0].message + " " + user.questions[0].informative;
  EXPECT_NE(said.find("could not be kept"), std::string::npos) << said;
  EXPECT_NE(said.find(edited->displayName()), std::string::npos) << said;
  EXPECT_NE(said.find("the volume is full"), std::string::npos) << "the reason is not the full disk: " << said;
  EXPECT_FALSE(std::filesystem::exists(records + "/999999999.not-kept")) << "told again at every start";
  ODRecoveryCopies::tellNotKeptAtEnd();
  EXPECT_EQ(user.questions.size(), 1u);
  edited->close();
}

// A disk full from the start: the record of what an end could not keep cannot be made.
// The user hears it at once, naming the full disk; and a record the end made itself with
// nothing written in it (the disk refused its lines) still says at the next start that
// work was not kept, where it said nothing. The records' folder lies on a full tmpfs
// (mounting it needs root).
TEST_F(QuitTest, AnEndRecordThatCannotBeMadeIsToldAtOnceAndAnEmptyOneAtTheNextStart) {
  const std::string records = getStateSubfolderPath("Ended Runs");
  ASSERT_FALSE(records.empty());
  std::filesystem::remove(records + "/" + std::to_string(long(::getpid())) + ".not-kept");
  const std::unique_ptr<FullTmpfs> full = FullTmpfs::at(records);
  if (!full) GTEST_SKIP() << "a tmpfs cannot be mounted here (root is needed)";
  user.notices.clear();
  EXPECT_FALSE(ODRecoveryCopies::reserveEndRecord());
  ASSERT_EQ(user.notices.size(), 1u) << "the start said nothing of the record it could not make";
  const std::string told = user.notices[0].first + " " + user.notices[0].second;
  EXPECT_NE(told.find("could not be kept"), std::string::npos) << told;
  EXPECT_NE(told.find(std::strerror(ENOSPC)), std::string::npos) << told;
  EXPECT_FALSE(std::filesystem::exists(records + "/" + std::to_string(long(::getpid())) + ".not-kept"));
  std::filesystem::remove(records + "/filler");
  // Made whole once there is room, and then nothing is said.
  user.notices.clear();
  EXPECT_TRUE(ODRecoveryCopies::reserveEndRecord());
  EXPECT_TRUE(user.notices.empty());
  ODRecoveryCopies::dropEndRecord();

  // The records of ended runs: one empty (made at the end, nothing written), one blank
  // as the start made it (nothing failed): only the first is told.
  const auto told_at_start = [&](const std::string& body) {
    std::ofstream(records + "/999999998.not-kept", std::ios::binary) << body;
    user.questions.clear();
    ODRecoveryCopies::tellNotKeptAtEnd();
    EXPECT_FALSE(std::filesystem::exists(records + "/999999998.not-kept")) << "told again at every start";
    return user.questions.size();
  };
  EXPECT_EQ(told_at_start(""), 1u) << "an empty record of an ended run was taken for nothing lost";
  if (!user.questions.empty()) {
    const std::string said = user.questions[0].message + " " + user.questions[0].informative;
    EXPECT_NE(said.find("could not be kept"), std::string::npos) << said;
  }
  EXPECT_EQ(told_at_start(std::string(4096, '\n')), 0u);
}

// The note kept beside a picture handed to another program.
std::string handedOverNoteOf(const std::string& path) {
  const std::filesystem::path file(path);
  return (file.parent_path() / ("." + file.filename().string() + ".handed-over")).string();
}

// Makes the note of a handed-over picture name a process that has ended, as a run that
// ended without its Quit leaves it.
void markHandedOverOwnerEnded(const std::string& path) {
  const std::string note = handedOverNoteOf(path);
  std::string rest;
  {
    std::ifstream in(note);
    long owner = 0;
    in >> owner;
    std::getline(in, rest);
  }
  std::ofstream(note, std::ios::trunc) << 999999999L << rest << '\n';
}

// A keep that cannot write a piece (its disk full) answers which, with the writer's own
// words naming the work, never the hidden file written; the writer's report is held for
// the keep, not shown, and the pieces written are kept as ever. A later keep that writes
// everything answers nothing not kept.
TEST_F(QuitTest, AKeepThatCannotWriteAPieceNamesItWithTheWritersWords) {
  controller->applicationDidFinishLaunching();
  ODRecoveryCopies& copies = ODRecoveryCopies::shared();
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  ASSERT_NE(context, nullptr);
  const bool normal = context->messageNormal;
  bool full = true;
  const std::uint64_t pages = copies.addHolder([&] {
    return std::vector<ODRecoveryCopies::Work>{
        {"Scanned Page", "tiff",
         [&](const std::string& path) {
           if (!full) {
             apptest::makePicture(path, 3, 3);
             return true;
           }
           reportFileError(context, -34, std::filesystem::path(path).filename().string(), kReportByAlert);
           return false;
         }},
        {"Written", "tiff", [](const std::string& path) {
           apptest::makePicture(path, 3, 3);
           return true;
         }}};
  });
  EXPECT_EQ(copies.keepUnsavedWork(), 1u);
  ASSERT_EQ(copies.notKept().size(), 1u);
  EXPECT_EQ(copies.notKept()[0].name, "Scanned Page");
  EXPECT_EQ(copies.notKept()[0].reason, "The file Scanned Page can't be saved because the volume is full.");
  EXPECT_EQ(context->messageNormal, normal) << "the context's reports were left held";
  full = false;
  EXPECT_EQ(copies.keepUnsavedWork(), 2u);
  EXPECT_TRUE(copies.notKept().empty());
  copies.letGo();
  copies.removeHolder(pages);
}

// An edit in a picture's alpha-channel window is the picture's: a keep writes one copy,
// the picture's with the edit in its alpha channel, never a second one of the window.
TEST_F(QuitTest, AnAlphaWindowsEditIsKeptInItsPicturesOneCopy) {
  controller->applicationDidFinishLaunching();
  ODRecoveryCopies& copies = ODRecoveryCopies::shared();
  const std::string png = folder.file("alpha.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\nim = Image.new('RGBA', (6, 4), (10, 200, 30, 255))\n"
                              "im.putpixel((0, 0), (0, 0, 0, 0))\nim.save(sys.argv[1])\n",
                              "'" + png + "'"));
  ODError error;
  auto photo = std::dynamic_pointer_cast<ODImageDocument>(controller->openDocumentWithContentsOfURL(png, false, &error));
  ASSERT_TRUE(photo);
  const std::vector<ODImageDocumentPtr> masks = controller->makeDocumentWithAlphaMaskForMasterImage(photo.get());
  ASSERT_EQ(masks.size(), 1u);
  ASSERT_EQ(masks[0]->masterDocument(), photo);
  masks[0]->updateChangeCount(kODChangeDone);
  ASSERT_TRUE(photo->isDocumentEdited());
  EXPECT_EQ(copies.keepUnsavedWork(), 1u);
  std::vector<std::string> kept;
  for (const auto& item : std::filesystem::directory_iterator(ODRecoveryCopies::folder()))
    if (item.path().extension() == ".tiff") kept.push_back(item.path().filename().string());
  ASSERT_EQ(kept.size(), 1u) << ::testing::PrintToString(kept);
  EXPECT_TRUE(kept[0].ends_with(" alpha.png.tiff")) << kept[0];
  copies.letGo();
  masks[0]->close();
  photo->close();
  std::filesystem::remove_all(ODRecoveryCopies::folder());
}

// A picture given back from its copy, kept again before a module runs, has one copy in
// the folder, not two: the new copy takes the old one's place, and stays the picture's
// once the module returned (it goes when the picture is let go). A temporary a failed
// write left under the writer's own name goes with the keep; one a writer holds stays.
TEST_F(QuitTest, APictureGivenBackAndKeptAgainHasOneCopy) {
  controller->applicationDidFinishLaunching();
  ODRecoveryCopies& copies = ODRecoveryCopies::shared();
  const std::string kept = ODRecoveryCopies::folder();
  ASSERT_FALSE(kept.empty());
  const ODImageDocumentPtr edited = editedCopyOfAPhoto();
  ASSERT_TRUE(edited);
  const std::string given = (std::filesystem::path(kept) / "1-1 photo.tiff").string();
  apptest::makePicture(given, 6, 4);
  copies.adoptCopy(edited, given);
  const std::filesystem::path where(kept);
  std::ofstream(where / ".odsave-Ab12Cd") << "partial";
  std::ofstream(where / ".odsave-Held00") << "partial";
  const int held = ::open((where / ".odsave-Held00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const auto pictures = [&] {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(kept))
      if (item.path().extension() == ".tiff") found.push_back(item.path().filename().string());
    return found;
  };
  for (int round = 0; round < 2; ++round) {  // the keep, and the keep again while the module runs
    EXPECT_EQ(copies.keepUnsavedWork(), 1u);
    EXPECT_EQ(pictures().size(), 1u) << "the picture's copies: " << ::testing::PrintToString(pictures());
  }
  EXPECT_FALSE(std::filesystem::exists(where / ".odsave-Ab12Cd")) << "a failed write's temporary stayed";
  EXPECT_TRUE(std::filesystem::exists(where / ".odsave-Held00")) << "a writer's temporary went";
  ::close(held);
  std::filesystem::remove(where / ".odsave-Held00");
  copies.letGo();
  EXPECT_EQ(pictures().size(), 1u) << "the module returned and the unsaved picture has no copy";
  edited->close();
  EXPECT_TRUE(pictures().empty()) << ::testing::PrintToString(pictures());
  std::filesystem::remove_all(kept);
}

// A picture handed to another program: while it is as handed over, the quit asks nothing
// and removes it; changed there, the quit asks, and each answer does what it says (Keep
// leaves the file and its note, so a later Quit or start still knows it; Delete removes
// both; Cancel, Escape's answer, stops the Quit and changes nothing).
TEST_F(QuitTest, AHandedOverPictureIsRemovedOnlyWhileUnchangedAndAskedForOnceChanged) {
  controller->applicationDidFinishLaunching();
  ODHandedOverFiles& handed = ODHandedOverFiles::shared();
  const auto handOver = [&](bool change) {
    const std::string path = handed.freshPath("png");
    EXPECT_FALSE(path.empty());
    apptest::makePicture(path, 5, 5);
    EXPECT_TRUE(handed.noteHandedOver(path));
    if (change) apptest::makePicture(path, 9, 7);  // the other program saves in place
    return path;
  };
  // A copy still noted goes by the question's Delete.
  const auto letGo = [&] {
    user.answers = {kODAlertAlternateReturn};
    EXPECT_TRUE(handed.mayQuit());
    EXPECT_TRUE(handed.paths().empty());
  };
  struct Case {
    const char* what;
    bool changed;
    int answer;
    bool quits, stays, noted;
  };
  const Case cases[] = {{"unchanged", false, kODAlertDefaultReturn, true, false, false},
                        {"changed, Keep", true, kODAlertDefaultReturn, true, true, true},
                        {"changed, Delete", true, kODAlertAlternateReturn, true, false, false},
                        {"changed, Cancel", true, kODAlertOtherReturn, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = handOver(c.changed);
    user.questions.clear();
    user.answers = {c.answer};
    EXPECT_EQ(handed.mayQuit(), c.quits);
    ASSERT_EQ(user.questions.size(), c.changed ? 1u : 0u);
    if (c.changed) {
      EXPECT_EQ(user.questions[0].otherButton, "Cancel");
    }
    if (c.quits) handed.removeUnchanged();
    EXPECT_EQ(std::filesystem::exists(path), c.stays);
    EXPECT_EQ(std::filesystem::exists(handedOverNoteOf(path)), c.noted);
    EXPECT_EQ(handed.paths().size(), c.noted ? 1u : 0u);
    if (c.quits && c.noted) {
      // Kept: the next Quit of this run asks only once the file changed again.
      EXPECT_TRUE(handed.mayQuit());
      EXPECT_EQ(user.questions.size(), 1u);
      apptest::makePicture(path, 11, 3);
    }
    letGo();
  }
  // Through the program's Quit: Cancel stops it, opens nothing and keeps the copy; the
  // next Quit asks again.
  const std::string path = handOver(true);
  user.questions.clear();
  user.answers = {kODAlertOtherReturn, kODAlertDefaultReturn};
  EXPECT_FALSE(controller->terminate());
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_NE(user.questions[0].message.find("was changed there"), std::string::npos) << user.questions[0].message;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(controller->documents().empty());
  EXPECT_TRUE(handed.mayQuit());
  EXPECT_EQ(user.questions.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(handedOverNoteOf(path)));
  apptest::makePicture(path, 11, 3);
  letGo();
}

// Left by a run that ended without its Quit: an unchanged copy goes at the next start, a
// changed one stays and is asked for by this run's Quit.
TEST_F(QuitTest, TheStartSweepsOnlyUnchangedHandedOverPictures) {
  ODHandedOverFiles& handed = ODHandedOverFiles::shared();
  const std::string kept = handed.freshPath("png");
  apptest::makePicture(kept, 5, 5);
  ASSERT_TRUE(handed.noteHandedOver(kept));
  const std::string gone = handed.freshPath("png");
  apptest::makePicture(gone, 5, 5);
  ASSERT_TRUE(handed.noteHandedOver(gone));
  apptest::makePicture(kept, 8, 8);
  markHandedOverOwnerEnded(kept);
  markHandedOverOwnerEnded(gone);
  // A failed hand-over's temporary goes; one a writer holds (locked) stays.
  const std::filesystem::path where = std::filesystem::path(kept).parent_path();
  std::ofstream(where / ".odsave-Ab12Cd") << "partial";
  std::ofstream(where / ".odsave-Held00") << "partial";
  const int held = ::open((where / ".odsave-Held00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(handed.sweepLeftovers(), 1);
  EXPECT_FALSE(std::filesystem::exists(where / ".odsave-Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(where / ".odsave-Held00"));
  ::close(held);
  std::filesystem::remove(where / ".odsave-Held00");
  EXPECT_FALSE(std::filesystem::exists(gone));
  ASSERT_TRUE(std::filesystem::exists(kept));
  EXPECT_TRUE(handed.changedSinceHandedOver(kept));
  user.questions.clear();
  user.answers = {kODAlertAlternateReturn};
  EXPECT_TRUE(handed.mayQuit());
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// A changed copy an ended run left is offered at the next start, as kept work is: Open
// shows it in its window (the Quit still asks for it), Keep leaves it where it is without
// this run's Quit asking (nor a later start, see the test after), Delete removes it and
// its note.
TEST_F(QuitTest, TheStartOffersTheChangedHandedOverPicturesOfAnEndedRun) {
  controller->applicationDidFinishLaunching();
  struct ShownWindow final : ODDocumentWindowController {
    void showWindow() override {}
    void close() override {}
  };
  ODImageDocument::setWindowControllerFactory([](ODImageDocument&) { return std::make_shared<ShownWindow>(); });
  ODHandedOverFiles& handed = ODHandedOverFiles::shared();
  struct Case {
    const char* what;
    int answer;
    bool opened, stays, quitAsks;
  };
  const Case cases[] = {{"Open", kODAlertDefaultReturn, true, true, true},
                        {"Keep", kODAlertOtherReturn, false, true, false},
                        {"Delete", kODAlertAlternateReturn, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = handed.freshPath("png");
    apptest::makePicture(path, 5, 5);
    ASSERT_TRUE(handed.noteHandedOver(path));
    apptest::makePicture(path, 8, 8);  // the editor saved in place, then the run ended
    const std::filesystem::path file(path);
    const std::string note = handedOverNoteOf(path);
    markHandedOverOwnerEnded(path);
    EXPECT_EQ(handed.sweepLeftovers(), 0);
    user.questions.clear();
    user.answers = {c.answer};
    handed.offerTakenOver();
    ASSERT_EQ(user.questions.size(), 1u) << "the changed copy was not offered at the start";
    EXPECT_NE(user.questions[0].message.find(file.filename().string()), std::string::npos)
        << user.questions[0].message;
    EXPECT_EQ(user.questions[0].otherButton, "Keep");
    ASSERT_EQ(controller->documents().size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(controller->documents().front()->fileURL(), path);
    }
    EXPECT_EQ(std::filesystem::exists(path), c.stays);
    EXPECT_EQ(std::filesystem::exists(note), c.stays);
    // Offered once a start.
    handed.offerTakenOver();
    EXPECT_EQ(user.questions.size(), 1u);
    for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(controller->documents())) d->close();
    user.answers = {kODAlertAlternateReturn};
    EXPECT_TRUE(handed.mayQuit());
    EXPECT_EQ(user.questions.size(), c.quitAsks ? 2u : 1u);
    if (c.stays && !c.quitAsks) {
      apptest::makePicture(path, 3, 3);  // changed again: asked
      EXPECT_TRUE(handed.mayQuit());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  ODImageDocument::setWindowControllerFactory(nullptr);
}

// Every way a handed-over copy changes, and what the Quit and the starts after make of
// it. Changed by the other program, it is that program's changes: asked for at the Quit
// (Keep keeps it) or, after a run that ended without a Quit, offered once by the next
// start (Keep keeps it); a copy kept as it is is asked for again by neither a start nor
// a Quit until it changes. Written by this program (each save operation onto the copy),
// it is the user's work: never asked for, offered or removed, whatever happens to it
// after; a write elsewhere (the autosave's own copy) leaves it the other program's.
TEST_F(QuitTest, AHandedOverCopySavedHereIsTheUsersAndAKeptOneIsAskedForOnlyOnceChanged) {
  controller->applicationDidFinishLaunching();
  ODHandedOverFiles& handed = ODHandedOverFiles::shared();
  const auto changedThere = [](const std::string& path) { apptest::makePicture(path, 9, 7); };
  struct Case {
    std::string what;
    std::function<void(const std::string&)> change;
    bool quits;       // the run ends by its Quit, otherwise without one
    bool theOthers;  // still the other program's changes
  };
  std::vector<Case> cases = {{"changed there, Quit", changedThere, true, true},
                             {"changed there, no Quit", changedThere, false, true}};
  for (int op = kODSaveOperation; op <= kODAutosaveAsOperation; ++op) {
    const bool elsewhere = op == kODAutosaveElsewhereOperation;
    const auto saveHere = [this, op, elsewhere, changedThere](const std::string& path) {
      changedThere(path);
      ODError error;
      auto d = controller->openDocumentWithContentsOfURL(path, false, &error);
      ASSERT_TRUE(d) << error.localizedDescription;
      const std::string url = elsewhere ? folder.file("autosaved.png") : path;
      EXPECT_TRUE(d->saveToURL(url, d->fileType(), ODSaveOperationType(op), &error)) << error.localizedDescription;
      d->close();
    };
    for (const bool quits : {true, false})
      cases.push_back({"changed there, saved here by operation " + std::to_string(op) + (quits ? ", Quit" : ", no Quit"),
                       saveHere, quits, elsewhere});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = handed.freshPath("png");
    apptest::makePicture(path, 5, 5);
    ASSERT_TRUE(handed.noteHandedOver(path));
    c.change(path);
    if (c.quits) {
      user.questions.clear();
      user.answers = {kODAlertDefaultReturn};  // Keep
      EXPECT_TRUE(handed.mayQuit());
      EXPECT_EQ(user.questions.size(), c.theOthers ? 1u : 0u);
      if (!user.questions.empty()) {
        EXPECT_NE(user.questions[0].message.find("was changed there"), std::string::npos);
      }
      handed.removeUnchanged();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    for (int start = 0; start < 2; ++start) {
      if (std::filesystem::exists(handedOverNoteOf(path))) markHandedOverOwnerEnded(path);
      EXPECT_EQ(handed.sweepLeftovers(), 0);
      user.questions.clear();
      user.answers = {kODAlertOtherReturn};  // Keep
      handed.offerTakenOver();
      EXPECT_EQ(user.questions.size(), c.theOthers && !c.quits && start == 0 ? 1u : 0u)
          << "start " << start << ": a copy offered again after Keep, or the user's own save offered";
      user.questions.clear();
      user.answers = {kODAlertAlternateReturn};
      EXPECT_TRUE(handed.mayQuit());
      EXPECT_TRUE(user.questions.empty()) << "a kept copy asked for though it did not change";
      ASSERT_TRUE(std::filesystem::exists(path));
    }
    // The other program saves once more: its changes are asked for; the user's copy is
    // the user's file, and Delete is never offered for it.
    apptest::makePicture(path, 11, 3);
    user.questions.clear();
    user.answers = {kODAlertAlternateReturn};  // Delete
    EXPECT_TRUE(handed.mayQuit());
    EXPECT_EQ(user.questions.size(), c.theOthers ? 1u : 0u);
    handed.removeUnchanged();
    EXPECT_EQ(std::filesystem::exists(path), !c.theOthers);
    std::filesystem::remove(path);
    EXPECT_TRUE(handed.paths().empty());
  }
}

// A copy an editor may still hold: its name is never handed over again, not even once the
// copy is gone, and while a program holds it (has it open, or was started on it) neither
// the Quit nor a later start's sweep removes it, unchanged as it is; once that program
// has ended, the sweep does.
TEST_F(QuitTest, AHandedOverPictureAnotherProgramHoldsKeepsItsNameAndOutlivesQuitAndSweep) {
  ODHandedOverFiles& handed = ODHandedOverFiles::shared();
  // A name given out is not given out again, though no file took it.
  std::set<std::string> given = {handed.freshPath("png")};
  struct Case {
    const char* what;
    bool opened;  // the program has the file open; otherwise it was started on its path
  };
  for (const Case c : {Case{"open", true}, Case{"started on it", false}}) {
    SCOPED_TRACE(c.what);
    const std::string path = handed.freshPath("png");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(given.insert(path).second) << path << " was handed over before";
    apptest::makePicture(path, 5, 5);
    ASSERT_TRUE(handed.noteHandedOver(path));
    const std::string note = handedOverNoteOf(path);

    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    if (c.opened) posix_spawn_file_actions_addopen(&actions, 3, path.c_str(), O_RDONLY, 0);
    std::vector<std::string> words = {"sh", "-c", "read x"};
    if (!c.opened) words.insert(words.end(), {"editor", path});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t holder = 0;
    ASSERT_EQ(posix_spawnp(&holder, "sh", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    handed.removeUnchanged();
    EXPECT_TRUE(std::filesystem::exists(path)) << "the Quit removed a copy another program holds";
    EXPECT_TRUE(std::filesystem::exists(note));
    // The run ends; the next start finds the copy still held.
    markHandedOverOwnerEnded(path);
    EXPECT_EQ(handed.sweepLeftovers(), 0);
    EXPECT_TRUE(std::filesystem::exists(path)) << "the sweep removed a copy another program holds";

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(input[1]);
    EXPECT_EQ(handed.sweepLeftovers(), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(note));
  }
}

// A holder's Don't Save holds for one quit only: when anything later in that quit
// cancels it (another holder, a picture's question), the next quit asks the holder again.
// A holder gone by then hears nothing.
TEST_F(QuitTest, ALetGoHolderIsAskedAgainAfterACancelledQuit) {
  controller->applicationDidFinishLaunching();
  const std::string png = folder.file("edited.png");
  apptest::makePicture(png, 6, 6);
  auto document = open(png);
  ASSERT_TRUE(document);
  apptest::editPixels(*document);
  int asked = 0;
  bool letGo = false;
  const std::uint64_t holder = controller->addQuitHolder(
      [&](std::function<void()>) {
        if (!letGo) ++asked;
        letGo = true;  // the user's Don't Save
        return true;
      },
      [&] { letGo = false; });
  bool refuse = false;
  const std::uint64_t later = controller->addQuitHolder([&](std::function<void()>) { return !refuse; });
  struct Case {
    const char* what;
    bool laterHolderRefuses;
    std::deque<int> answers;  // the picture's question
  } cases[] = {
      {"a later holder's Cancel", true, {}},
      {"the picture's Cancel", false, {kODAlertOtherReturn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked = 0;
    refuse = c.laterHolderRefuses;
    user.answers = c.answers;
    EXPECT_FALSE(controller->terminate());
    EXPECT_EQ(asked, 1);
    refuse = false;
    user.answers = {kODAlertOtherReturn};
    EXPECT_FALSE(controller->terminate());
    EXPECT_EQ(asked, 2) << "the Don't Save of a cancelled quit still held at the next";
  }
  controller->removeQuitHolder(holder);
  letGo = true;
  user.answers = {kODAlertOtherReturn};
  EXPECT_FALSE(controller->terminate());
  EXPECT_TRUE(letGo) << "a removed holder heard the quit end";
  controller->removeQuitHolder(later);
  EXPECT_EQ(controller->documents().size(), 1u);
}

// While the windows wait for a plug-in's run, their input is held back, but the Quit is
// heard: its key in a window, and its item in the menu bar's menu, reach the program's
// Quit (here a holder that keeps it from ending anything). Another key does not.
TEST_F(QuitTest, TheQuitKeyAndItemReachTheQuitWhileARunHoldsTheInput) {
  controller->applicationDidFinishLaunching();
  installQtInterface();
  QMainWindow window;
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
  QAction* save = file->addAction(QStringLiteral("Save"));
  save->setShortcut(QKeySequence::Save);
  QAction* quit = file->addAction(QStringLiteral("Quit"));
  quit->setData(QStringLiteral("terminate:"));
  quit->setShortcut(QKeySequence::Quit);
  int saved = 0;
  QObject::connect(save, &QAction::triggered, [&] { ++saved; });
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  int asked = 0;
  const std::uint64_t holder = controller->addQuitHolder([&](std::function<void()>) {
    ++asked;
    return false;
  });
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"the Quit key", [&] { QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier); }},
      {"the menu's Quit", [&] {
         file->popup(window.mapToGlobal(QPoint(0, 0)));
         QApplication::processEvents();
         QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(quit).center());
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.first);
    const std::function<void()>& choose = way.second;
    asked = 0;
    QElapsedTimer waited;
    waited.start();
    QTimer::singleShot(50, [&] {
      QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
      choose();
    });
    hostServices().waitForRun("Run", [] { return 0; }, [&] { return asked > 0 || waited.elapsed() > 10000; }, [] {});
    EXPECT_EQ(asked, 1) << "the Quit was not heard";
    EXPECT_EQ(saved, 0) << "another command's key went through";
    EXPECT_FALSE(QApplication::activePopupWidget());
  }
  controller->removeQuitHolder(holder);
}

}  // namespace
}  // namespace od
