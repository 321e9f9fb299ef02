// The image window's Edit, Image, Adjust and View commands as a user reaches them: the
// real window's menus, dialogs run offscreen with the user's part scripted, the general
// pasteboard of the program, and the picture compared with ImageMagick's and Pillow's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QSpinBox>
#include <QSlider>
#include <QLineEdit>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <thread>

#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Shared/Batch/BatchFiles.h"
#include "tests/ToolSupport.h"
#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/DocumentModel/ODEditorLaunch.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Controllers/DocumentModel/ODHandedOverFiles.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/Dialogs/ODColorProfileDialogs.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Dialogs/ODSwapColorDialog.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"
#include "Controllers/ImageWindow/ODImageWindowClipboard.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"
#include "Views/Palettes/ODLayerObjectsPalette.h"
#include "Views/Palettes/ODLayerSettingsPopup.h"
#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"
#include "Controllers/ImageWindow/ODImageWindowValidation.h"
#include "Effects/Dialogs/Widgets/ODHistogramsView.h"

namespace od {
namespace {

using apptest::menuItem;

ODUserDefaultsBridge* commandPrefs() { return ODDialogState::recordDefaults(); }

class ImageWindowCommandsTest : public apptest::ScriptedImageWindowFixture {
 protected:
  void TearDown() override {
    // The parameter record lives for the whole test program: what a test set goes back.
    for (auto it = savedPrefs.rbegin(); it != savedPrefs.rend(); ++it) commandPrefs()->setValueForKey(it->second, it->first);
    setForwardPerformer(nullptr);
    setMousePasteObserver(nullptr);
    ScriptedImageWindowFixture::TearDown();
  }
  ODImageDocumentWindowController* launchWithPicture(int width, int height, const char* name = "picture.png") {
    source = folder.file(name);
    apptest::makePicture(source, width, height);
    ODImageDocumentWindowController* window = launchWith(source);
    QApplication::processEvents();
    return window;
  }
  ODImageDocumentDataBridge& data() { return *document->documentData(); }
  QMenuBar* bar(ODImageDocumentWindowController* window) { return window->window()->menuBar(); }
  std::vector<std::uint8_t> pixels() { return apptest::documentPixels(&data()); }
  std::vector<std::uint8_t> magick(const std::string& operation) {
    const std::string out = folder.file("magick.png");
    EXPECT_TRUE(test::runCommand("convert '" + source + "' " + operation + " '" + out + "'"));
    return apptest::pillowPixels(out);
  }
  std::shared_ptr<ODText> addText(double x, double y) {
    auto text = ODText::text();
    text->setRect(CGRectMake(x, y, 20, 10));
    auto& texts = windowOf().state().textArray();
    texts.push_back(text);
    return text;
  }
  ODImageDocumentWindowController& windowOf() {
    return *dynamic_cast<ODImageDocumentWindowController*>(document->windowControllers().front().get());
  }
  void setPref(const char* key, PropertyValue value) {
    savedPrefs.emplace_back(key, commandPrefs()->valueForKey(key));
    commandPrefs()->setValueForKey(value, key);
  }
  std::string source;
  std::vector<std::pair<std::string, PropertyValue>> savedPrefs;
};

// Every menu item of a forwarded command reaches its member with the row's arguments,
// and while a special mode runs none is enabled.
TEST_F(ImageWindowCommandsTest, MenuItemsForwardToTheirMembers) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  std::vector<ODForwardCall> calls;
  setForwardPerformer([&calls](ODImageDocumentDataBridge&, const ODForwardCall& call) {
    calls.push_back(call);
    return true;
  });
  std::set<std::string> reached;
  std::function<void(QMenu*)> visit = [&](QMenu* menu) {
    emit menu->aboutToShow();
    for (QAction* item : menu->actions()) {
      if (item->menu()) {
        visit(item->menu());
        continue;
      }
      const std::string action = item->data().toString().toStdString();
      if (!imageForwardRow(action)) continue;
      reached.insert(action);
      // Items the rules turn off for this picture (a 32-bit picture's own depth, alpha
      // or film commands without either) show so and are not triggered.
      const bool allowed =
          validateImageWindowMenuItem(imageValidationFacts(*window), action, item->property("tag").toLongLong()).enabled;
      EXPECT_EQ(item->isEnabled(), allowed) << action;
      if (!allowed) continue;
      calls.clear();
      item->trigger();
      const auto expected = forwardCallForAction(action, item->property("tag").toLongLong());
      ASSERT_TRUE(expected) << action;
      ASSERT_EQ(calls.size(), 1u) << action;
      EXPECT_EQ(calls[0], *expected) << action;
      reached.insert(action);
    }
  };
  for (QAction* top : bar(window)->actions())
    if (top->menu()) visit(top->menu());
  // The picture has no embedded path, so its submenu holds no item.
  for (const ODForwardRow& row : imageForwardRows()) {
    if (std::string_view(row.action) == "createAlphaFromEmbeddedPath:") continue;
    EXPECT_TRUE(reached.count(row.action)) << row.action << " has no menu item";
  }

  // A rotation by a line starts its mode; meanwhile the commands are off, and the View
  // menu leaves the mode.
  trigger(window, "rotateWithLineAndDialog:");
  EXPECT_EQ(data().specialToolKind(), 3);
  EXPECT_TRUE(window->state().isSpecialModeTurnedOn());
  QAction* invert = menuItem(bar(window), "invertImage:");
  ASSERT_NE(invert, nullptr);
  EXPECT_FALSE(invert->isEnabled());
  EXPECT_FALSE(menuItem(bar(window), "rotateLiveWithLine:")->isEnabled()) << "one mode at a time";
  calls.clear();
  invert->trigger();
  EXPECT_TRUE(calls.empty());
  QAction* leave = menuItem(bar(window), "cancelSpecialMode:");
  ASSERT_NE(leave, nullptr);
  EXPECT_TRUE(leave->isEnabled());
  leave->trigger();
  EXPECT_FALSE(window->state().isSpecialModeTurnedOn());
  EXPECT_TRUE(menuItem(bar(window), "invertImage:")->isEnabled());
}

// Pixel commands through the real document data: ImageMagick's result, then undo gives
// the picture back and redo repeats the command.
// A key is matched to the shortcuts after the items took the state they depend on: Undo
// shown disabled when the Edit menu opened with nothing to undo is enabled for Ctrl+Z once
// there is a step, and the zoom keys follow the zoom's limits the same way.
TEST_F(ImageWindowCommandsTest, ItemsTakeTheirStateBeforeAKeyIsMatched) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  QAction* undo = menuItem(bar(window), "undo:");
  QAction* zoomIn = menuItem(bar(window), "zoomIn:");
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(zoomIn, nullptr);
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_TRUE(zoomIn->isEnabled());
  EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
  data().invertImage();
  window->state().zoomByPercents(kODImageScaleGradationMaximum);
  EXPECT_FALSE(undo->isEnabled()) << "nothing validated yet";
  QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
  QApplication::sendEvent(window->window(), &key);
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_FALSE(zoomIn->isEnabled()) << "at the largest zoom";
  undo->trigger();
  EXPECT_FALSE(document->isDocumentEdited());
}

// After a key's command ran, the items take the state it left, with no menu opened: what
// the accessibility bus reads of Cut after Ctrl+A is current (enabled), not the state
// before the key.
TEST_F(ImageWindowCommandsTest, ItemsTakeTheStateAKeysCommandLeft) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  QAction* cut = menuItem(bar(window), "cut:");
  QAction* selectAll = menuItem(bar(window), "selectAll:");
  ASSERT_NE(cut, nullptr);
  ASSERT_NE(selectAll, nullptr);
  EXPECT_FALSE(cut->isEnabled()) << "nothing selected";
  // As the shortcut map serves Ctrl+A: the override first, then the item's command.
  QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(window->window(), &key);
  selectAll->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(cut->isEnabled()) << "Cut read before its menu opens, after Ctrl+A";
}

// A picture over 8,192 pixels a side records no undo step by default: after a change Undo
// says undo is off for such pictures and where it is turned on, not "Nothing to undo".
TEST_F(ImageWindowCommandsTest, UndoSaysItIsOffForALargePicture) {
  ODImageDocumentWindowController* window = launchWithPicture(8193, 2);
  ASSERT_NE(window, nullptr);
  data().invertImage();
  QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
  QApplication::sendEvent(window->window(), &key);
  QAction* undo = menuItem(bar(window), "undo:");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_NE(undo->statusTip().indexOf(QStringLiteral("over 8,192 pixels")), -1) << undo->statusTip().toStdString();
  EXPECT_NE(undo->statusTip().indexOf(QStringLiteral("Preferences > General > Memory")), -1)
      << undo->statusTip().toStdString();
}

TEST_F(ImageWindowCommandsTest, PixelCommandsMatchImageMagickAndUndo) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  ODImageDocumentWindowController* window = launchWithPicture(17, 9);
  ASSERT_NE(window, nullptr);
  const std::vector<std::uint8_t> original = pixels();
  ASSERT_EQ(original, apptest::pillowPixels(source));
  struct Case {
    const char* action;
    const char* magick;
  };
  for (const Case c : {Case{"invertImage:", "-negate"}, Case{"rotateClockwise:", "-rotate 90"}}) {
    trigger(window, c.action);
    const std::vector<std::uint8_t> done = pixels();
    EXPECT_EQ(done, magick(c.magick)) << c.action;
    trigger(window, "undo:");
    EXPECT_EQ(pixels(), original) << c.action;
    trigger(window, "redo:");
    EXPECT_EQ(pixels(), done) << c.action;
    trigger(window, "undo:");
  }
  QAction* undo = menuItem(bar(window), "undo:");
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(undo->isEnabled()) << "both commands undone";
}

TEST_F(ImageWindowCommandsTest, RedEyeAndComplementaryColour) {
  ODImageDocumentWindowController* window = launchWithPicture(8, 8);
  ASSERT_NE(window, nullptr);
  trigger(window, "autoRedEye:");
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message,
            "Sorry, the automatic detection found no red eyes. So, please use the manual removal functions.");
  EXPECT_EQ(user.questions[0].informative, "");

  // Hue 0.75 (violet) becomes hue 0.25 (yellow-green).
  data().setToolForeColor(RGBColor{32768, 0, 65535});
  trigger(window, "pictureColorComplementaryColor:");
  EXPECT_NEAR(hueOfColor(data().toolForeColor()), 0.25, 1e-3);
  // Blue's complement is yellow, as HTML.
  data().setToolForeColor(RGBColor{0, 0, 65535});
  trigger(window, "pictureColorComplementaryColor:");
  trigger(window, "copyForegroundColorAsHTML:");
  EXPECT_EQ(generalPasteboard()->stringForType(kODPasteboardTypeString), "#ffff00");
}

// An editor that cannot start (its desktop entry's program is not installed, its path is
// gone, a wrapper of its Exec line or a script's interpreter finds nothing to run, or the
// system refuses to start it) is told naming the program; the picture stays as it is in
// the window and nothing is left in the folder of handed-over pictures. The rows that get
// past the first look start for real and are told once the start is seen to fail.
TEST_F(ImageWindowCommandsTest, AnEditorThatCannotStartSaysSoNamingItsProgram) {
  ODImageDocumentWindowController* window = launchWithPicture(16, 8, "photo.png");
  ASSERT_NE(window, nullptr);
  const std::string program = folder.file("editor");
  std::ofstream(program) << "#!/bin/sh\n";
  ::chmod(program.c_str(), 0755);
  const std::string badShebang = folder.file("bad-shebang");
  std::ofstream(badShebang) << "#!/no/such/interpreter\necho hi\n";
  ::chmod(badShebang.c_str(), 0755);
  const auto entry = [&](const std::string& name, const std::string& exec) {
    const std::string file = folder.file(name + ".desktop");
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nMimeType=image/tiff;\nExec=" << exec
                        << "\n";
    return file;
  };
  const std::string ghost = entry("Ghost", "/no/such-editor %f");
  const std::string tried = folder.file("tried.desktop");
  std::ofstream(tried) << "[Desktop Entry]\nName=Tried\nTryExec=no-such-editor-here\nExec=" << program << " %f\n";
  const std::string where = ODHandedOverFiles::folder();
  const auto inFolder = [&] {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(where)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  enum class Start { refusedBefore, real, systemRefuses };
  struct Case {
    std::string editor;
    Start start;
    std::string named;
  };
  const Case cases[] = {
      {ghost, Start::refusedBefore, "\u201C/no/such-editor\u201D"},
      {tried, Start::refusedBefore, "\u201Cno-such-editor-here\u201D"},
      {folder.file("gone-editor"), Start::refusedBefore, "\u201C" + folder.file("gone-editor") + "\u201D"},
      {program, Start::systemRefuses, "\u201C" + program + "\u201D"},
      {entry("Wrapped", "env FOO=1 /no/such-editor %f"), Start::real, "\u201Cenv\u201D"},
      {entry("Shebang", badShebang + " %f"), Start::real, "\u201C/no/such/interpreter\u201D"},
      {entry("ShellWrap", "sh -c '/no/such-editor \"$1\"' sh %f"), Start::real, "\u201Csh\u201D"},
      {badShebang, Start::real, "\u201C/no/such/interpreter\u201D"},
  };
  const std::vector<std::uint8_t> before = pixels();
  const std::vector<std::string> files = inFolder();
  const ODInterfaceServices kept = interfaceServices();
  for (const Case& c : cases) {
    user.questions.clear();
    user.startedPrograms.clear();
    ODInterfaceServices starting = kept;
    if (c.start == Start::systemRefuses)
      starting.startEditor = [](const std::vector<std::string>&, const std::function<void(const std::string&)>& failed) {
        performOnMainThread([failed] { failed("The system refused to start it."); });
      };
    if (c.start == Start::real)
      starting.startEditor = [](const std::vector<std::string>& words, std::function<void(const std::string&)> failed) {
        startEditorProgram(words, std::move(failed));
      };
    installInterfaceServices(starting);
    performImageWindowAction(*window, "editWithExternalEditor:", 0, c.editor);
    // The failure comes back on the main queue, within the seconds the start is watched.
    for (int waited = 0; user.questions.empty() && waited < 400; ++waited) {
      drainMainQueue();
      if (user.questions.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    installInterfaceServices(kept);
    EXPECT_TRUE(user.startedPrograms.empty()) << c.editor;
    std::string said;
    for (const ODAlertRequest& q : user.questions) said += "|" + q.message + " " + q.informative;
    EXPECT_NE(said.find("could not be started"), std::string::npos) << c.editor << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << c.editor << said;
    EXPECT_EQ(inFolder(), files) << c.editor << ": a copy stays as if handed over";
    EXPECT_EQ(pixels(), before);
    EXPECT_FALSE(window->document()->isDocumentEdited()) << c.editor;
  }
}

// A hand-over whose write fails (the file-size limit stands for a full disk) starts no
// program, says so naming the user's picture, never the copy's hidden name, and leaves
// nothing behind in the folder of handed-over pictures.
TEST_F(ImageWindowCommandsTest, AHandOverThatCannotBeWrittenNamesThePictureAndLeavesNothing) {
  ODImageDocumentWindowController* window = launchWithPicture(64, 48, "photo.png");
  ASSERT_NE(window, nullptr);
  const std::string editor = folder.file("editor");
  std::ofstream(editor) << "#!/bin/sh\n";
  ::chmod(editor.c_str(), 0755);
  const std::string where = ODHandedOverFiles::folder();
  const auto inFolder = [&] {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(where)) names.push_back(item.path().filename().string());
    return names;
  };
  const std::vector<std::string> before = inFolder();
  std::string said;
  const FileServices kept = fileServices();
  FileServices services = kept;
  services.reportMessage = [&said](ODBContextManager*, const std::string& message, int) { said += message + "|"; };
  installFileServices(services);
  {
    const test::FileSizeLimit fullDisk(512);
    ASSERT_TRUE(fullDisk.set());
    performImageWindowAction(*window, "editWithExternalEditor:", 0, editor);
  }
  installFileServices(kept);
  EXPECT_TRUE(user.startedPrograms.empty()) << "the editor was started on a copy not written";
  for (const ODAlertRequest& q : user.questions) said += "|" + q.message + " " + q.informative;
  for (const auto& n : user.notices) said += "|" + n.first + " " + n.second;
  for (const ODError& e : user.presentedErrors) said += "|" + e.localizedDescription;
  EXPECT_NE(said.find("photo.png"), std::string::npos) << said;
  EXPECT_EQ(said.find("Tmp"), std::string::npos) << said;
  EXPECT_EQ(inFolder(), before) << "the failed hand-over left files in the folder";
}

// A hand-over whose copy fits on the disk but whose note beside it does not: no editor
// starts, the user hears why (the full disk), no half-made copy stays, and the picture
// stays in the window. The folder lies on a small tmpfs (mounting it needs root).
TEST_F(ImageWindowCommandsTest, AHandOverWhoseNoteDoesNotFitSaysSoAndLeavesNothing) {
  ODImageDocumentWindowController* window = launchWithPicture(8, 8);
  ASSERT_NE(window, nullptr);
  const std::string editor = folder.file("editor");
  std::ofstream(editor) << "#!/bin/sh\n";
  ::chmod(editor.c_str(), 0755);
  const std::string where = ODHandedOverFiles::folder();
  ASSERT_FALSE(where.empty());
  if (!test::runCommand("mount -t tmpfs -o size=256k tmpfs " + test::shellQuoted(where) + " 2>/dev/null"))
    GTEST_SKIP() << "a tmpfs cannot be mounted here (root is needed)";
  struct Unmount {
    std::string at;
    ~Unmount() { test::runCommand("umount " + test::shellQuoted(at)); }
  } unmount{where};
  const auto inFolder = [&] {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(where)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // A first hand-over measures what the copy takes on this disk.
  ASSERT_TRUE(performImageWindowAction(*window, "editWithExternalEditor:", 0, editor));
  ASSERT_EQ(user.startedPrograms.size(), 1u);
  const std::string first = user.startedPrograms[0].second.at(0);
  struct stat copy {};
  ASSERT_EQ(::stat(first.c_str(), &copy), 0);
  const off_t copyBytes = off_t(copy.st_blocks) * 512;
  for (const std::string& name : inFolder()) std::filesystem::remove(where + "/" + name);
  // The disk filled but for the room of one copy.
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(where.c_str(), &disk), 0);
  const off_t left = off_t(disk.f_bavail) * off_t(disk.f_frsize);
  ASSERT_GT(left, copyBytes);
  {
    std::ofstream filler(where + "/filler", std::ios::binary);
    filler << std::string(std::size_t(left - copyBytes), '\0');
  }
  const std::vector<std::uint8_t> before = pixels();
  user.questions.clear();
  user.startedPrograms.clear();
  performImageWindowAction(*window, "editWithExternalEditor:", 0, editor);
  EXPECT_TRUE(user.startedPrograms.empty()) << "the editor was started on a copy without its note";
  std::string said;
  for (const ODAlertRequest& q : user.questions) said += "|" + q.message + " " + q.informative;
  EXPECT_NE(said.find("could not be handed to the editor"), std::string::npos) << said;
  EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
  EXPECT_EQ(inFolder(), std::vector<std::string>{"filler"}) << "the failed hand-over left files";
  EXPECT_EQ(pixels(), before);
}

// The external editor gets the picture as a TIFF in the folder of handed-over pictures, and is
// started only when the menu names an existing program.
TEST_F(ImageWindowCommandsTest, ExternalEditorStartsOnlyAnExistingProgram) {
  ODImageDocumentWindowController* window = launchWithPicture(8, 8);
  ASSERT_NE(window, nullptr);
  const std::string editor = folder.file("editor");
  std::ofstream(editor) << "#!/bin/sh\n";
  ::chmod(editor.c_str(), 0755);
  const std::int64_t format = commandPrefs()->integerForKey("lastSaveFileTypeIndex");
  ASSERT_TRUE(performImageWindowAction(*window, "editWithExternalEditor:", 0, editor));
  ASSERT_EQ(user.startedPrograms.size(), 1u);
  EXPECT_EQ(user.startedPrograms[0].first, editor);
  ASSERT_EQ(user.startedPrograms[0].second.size(), 1u);
  const std::filesystem::path written = user.startedPrograms[0].second[0];
  // Outside the temporary folder, which goes at Quit: the copy is the user's once handed over.
  EXPECT_EQ(written.parent_path(), std::filesystem::path(ODHandedOverFiles::folder()));
  EXPECT_NE(written.string().rfind(temporaryFolder(), 0), 0u) << written;
  const std::vector<std::string> handed = ODHandedOverFiles::shared().paths();
  EXPECT_NE(std::find(handed.begin(), handed.end(), written.string()), handed.end());
  EXPECT_TRUE(std::filesystem::is_regular_file(written));
  EXPECT_EQ(apptest::pillowPixels(written.string()), pixels());
  EXPECT_EQ(commandPrefs()->integerForKey("lastSaveFileTypeIndex"), format);

  for (const std::string& refused : {folder.file("missing"), std::string("/bin/sh -c true"), std::string("sh")})
    performImageWindowAction(*window, "editWithExternalEditor:", 0, refused);
  EXPECT_EQ(user.startedPrograms.size(), 1u);

  // The Image menu lists the desktop's programs for TIFF; one starts by its Exec line.
  const std::string applications = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
  std::filesystem::create_directories(applications);
  std::ofstream(applications + "/testpaint.desktop")
      << "[Desktop Entry]\nName=Test Paint\nMimeType=image/tiff;\nExec=" << editor << " %f\n";
  QAction* submenu = menuItem(bar(window), "editWithExternalEditor:");
  ASSERT_TRUE(submenu && submenu->menu());
  emit submenu->menu()->aboutToShow();
  QAction* item = nullptr;
  for (QAction* e : submenu->menu()->actions())
    if (e->text() == "Test Paint") item = e;
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  std::filesystem::remove(applications + "/testpaint.desktop");
  ASSERT_EQ(user.startedPrograms.size(), 2u);
  EXPECT_EQ(user.startedPrograms[1].first, editor);
  ASSERT_EQ(user.startedPrograms[1].second.size(), 1u);
  EXPECT_NE(user.startedPrograms[1].second[0], user.startedPrograms[0].second[0]) << "a new file name";
}

// Copy declares its types in order; a paste of this image's own selection puts it where
// the mouse is even with "drag into top left" on, which is on again afterwards.
TEST_F(ImageWindowCommandsTest, CopyAndPasteOfTheOwnSelection) {
  ODImageDocumentWindowController* window = launchWithPicture(30, 20);
  ASSERT_NE(window, nullptr);
  trigger(window, "selectAll:");
  EXPECT_EQ(data().currentTool(), 3);
  EXPECT_EQ(data().selectedBounds().size.width, 30);
  trigger(window, "copy:", 0);
  const std::vector<std::string> types = generalPasteboard()->types();
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), kODPasteboardTypeTIFF);
  EXPECT_EQ(types.back(), "ODDocumentDataUniqueID");
  EXPECT_TRUE(generalPasteboard()->hasType(kODRectPasteboardType));
  EXPECT_EQ(generalPasteboard()->stringForType("ODDocumentDataUniqueID"), data().uniqueDataID());

  setPref("dragIntoTopLeft", PropertyValue(true));
  std::vector<ODMousePaste> pastes;
  setMousePasteObserver([&pastes](const ODMousePaste& p) { pastes.push_back(p); });
  trigger(window, "paste:");
  ASSERT_EQ(pastes.size(), 1u);
  EXPECT_FALSE(pastes[0].dragIntoTopLeft);
  EXPECT_TRUE(pastes[0].hasRect);
  EXPECT_EQ(commandPrefs()->integerForKey("dragIntoTopLeft"), 1);

  // Another image's selection keeps the preference during the paste.
  generalPasteboard()->writeItems({{kODPasteboardTypeTIFF, *generalPasteboard()->dataForType(kODPasteboardTypeTIFF)},
                                   {"ODDocumentDataUniqueID", {'x'}}});
  trigger(window, "paste:");
  ASSERT_EQ(pastes.size(), 2u);
  EXPECT_TRUE(pastes[1].dragIntoTopLeft);

  // Nothing to paste: the item is off, and the command itself answers with the alert.
  generalPasteboard()->writeItems({{kODPasteboardTypeString, {'h', 'i'}}});
  validateWindowActions(window->window());
  EXPECT_FALSE(menuItem(bar(window), "paste:")->isEnabled());
  performImageWindowAction(*window, "paste:");
  EXPECT_EQ(pastes.size(), 2u);
  ASSERT_FALSE(user.questions.empty());
  EXPECT_EQ(user.questions.back().message,
            "Sorry, there is no valid image or reference to an image file in the clipboard.");
}

// The clipboard's types are kept between the menus' validations, and follow every change
// of the clipboard: this program's own writes, and a change made past the pasteboard (as
// another program's copy arrives through Qt).
TEST_F(ImageWindowCommandsTest, PasteFollowsEveryChangeOfTheClipboard) {
  ODImageDocumentWindowController* window = launchWithPicture(30, 20);
  ASSERT_NE(window, nullptr);
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_NE(clipboard, nullptr);
  const auto pasteShown = [&] {
    validateWindowActions(window->window());
    return menuItem(bar(window), "paste:")->isEnabled();
  };
  clipboard->setText("words");
  EXPECT_FALSE(generalPasteboard()->hasType(kODPasteboardTypePNG));
  EXPECT_FALSE(pasteShown());
  QImage bitmap(4, 3, QImage::Format_RGB32);
  bitmap.fill(Qt::red);
  clipboard->setImage(bitmap);
  EXPECT_TRUE(generalPasteboard()->hasType(kODPasteboardTypePNG));
  EXPECT_TRUE(pasteShown());
  generalPasteboard()->writeItems({{kODPasteboardTypeString, {'h', 'i'}}});
  EXPECT_FALSE(generalPasteboard()->hasType(kODPasteboardTypePNG));
  EXPECT_FALSE(pasteShown());
  clipboard->setImage(bitmap);
  EXPECT_TRUE(pasteShown());
  clipboard->clear();
  EXPECT_TRUE(generalPasteboard()->types().empty());
  EXPECT_FALSE(pasteShown());
}

// Cut copies and clears; the placed pastes put the copy where their names say; the
// channel pastes take the copy into the alpha channel.
TEST_F(ImageWindowCommandsTest, CutAndPlacedPastes) {
  ODImageDocumentWindowController* window = launchWithPicture(30, 20);
  ASSERT_NE(window, nullptr);
  const std::vector<std::uint8_t> original = pixels();
  data().setCurrentTool(3);
  data().makeSelectionWithRect(CGRectMake(10, 5, 8, 6), 0, false);
  trigger(window, "cut:");
  EXPECT_TRUE(generalPasteboard()->hasType(kODPasteboardTypeTIFF));
  EXPECT_NE(pixels(), original);
  struct Case {
    const char* action;
    double x, y;
  };
  for (const Case c : {Case{"pasteTopLeft:", 0, 14}, Case{"pasteBottomRight:", 22, 0}, Case{"pasteCentered:", 11, 7}}) {
    trigger(window, c.action);
    const CGRect placed = data().selectedBounds();
    EXPECT_EQ(placed.size.width, 8) << c.action;
    EXPECT_EQ(placed.size.height, 6) << c.action;
    EXPECT_EQ(placed.origin.x, c.x) << c.action;
    EXPECT_EQ(placed.origin.y, c.y) << c.action;
  }
  trigger(window, "deselectAll:");
  EXPECT_EQ(data().selectedBounds().size.width, 0);
  trigger(window, "pasteIntoOpacifier:");
  EXPECT_TRUE(data().hasAlpha());
}

// A pasteboard naming an image file is rewritten as TIFF and pasted; one naming another
// file gets the alert.
TEST_F(ImageWindowCommandsTest, PasteOfAFileReference) {
  ODImageDocumentWindowController* window = launchWithPicture(30, 20);
  ASSERT_NE(window, nullptr);
  const std::string other = folder.file("other.png");
  apptest::makePicture(other, 7, 5);
  const auto reference = [](const std::string& path) {
    const std::string uri = "file://" + path + "\r\n";
    generalPasteboard()->writeItems({{"text/uri-list", ODPasteboardData(uri.begin(), uri.end())}});
  };
  std::vector<ODMousePaste> pastes;
  setMousePasteObserver([&pastes](const ODMousePaste& p) { pastes.push_back(p); });
  reference(other);
  trigger(window, "paste:");
  ASSERT_EQ(pastes.size(), 1u);
  EXPECT_TRUE(generalPasteboard()->hasType(kODPasteboardTypeTIFF));
  EXPECT_TRUE(user.questions.empty());

  const std::string notes = folder.file("notes.txt");
  std::ofstream(notes) << "not a picture";
  reference(notes);
  trigger(window, "paste:");
  EXPECT_EQ(pastes.size(), 1u);
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "Sorry, there is no valid image or reference to an image file in the clipboard.");
}

// Delete follows the tool: the selection tool clears the selected pixels, the text tool
// without a selected text changes nothing.
TEST_F(ImageWindowCommandsTest, DeleteByTool) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  const std::vector<std::uint8_t> original = pixels();
  // The text tool with no text selected has nothing to delete: the item is off.
  data().setCurrentTool(20);
  validateWindowActions(window->window());
  EXPECT_FALSE(menuItem(bar(window), "delete:")->isEnabled());
  performImageWindowAction(*window, "delete:");
  EXPECT_EQ(pixels(), original);
  data().setCurrentTool(3);
  data().makeSelectionWithRect(CGRectMake(2, 2, 5, 5), 0, false);
  trigger(window, "delete:");
  EXPECT_NE(pixels(), original);
}

TEST_F(ImageWindowCommandsTest, HTMLAndPathCopies) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30, "a&b.png");
  ASSERT_NE(window, nullptr);
  setPref("htmlCopyBorderAktiv", PropertyValue(std::int64_t(1)));
  setPref("htmlCopyBorderValue", PropertyValue(std::int64_t(0)));
  setPref("htmlCopyALIGN", PropertyValue(std::int64_t(2)));
  trigger(window, "copyAsHTML:");
  EXPECT_EQ(generalPasteboard()->stringForType(kODPasteboardTypeString),
            "<img src=\"a&amp;b.png\" width=\"40\" height=\"30\" border=\"0\" />");
  trigger(window, "copyPath:", 0);
  EXPECT_EQ(generalPasteboard()->stringForType(kODPasteboardTypeString), source);
  performImageWindowAction(*window, "copyPath:", 3);
  EXPECT_FALSE(generalPasteboard()->stringForType(kODPasteboardTypeString));
}

// The text copies put one string; EXIF and IPTC copies follow their records; the IPTC
// copied from one picture pastes into another through the program's IPTC type.
TEST_F(ImageWindowCommandsTest, TextAndIPTCCopies) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  const auto text = [] { return generalPasteboard()->stringForType(kODPasteboardTypeString).value_or(""); };
  for (const auto& [action, head] : {std::pair{"copyAsURIPNG:", "data:image/png;base64,"},
                                     {"copyAsURIJPEG:", "data:image/jpeg;base64,"},
                                     {"copyAsURIGIF:", "data:image/gif;base64,"}}) {
    trigger(window, action);
    EXPECT_EQ(text().rfind(head, 0), 0u) << action << ": " << text().substr(0, 40);
  }
  if (test::haveTool("uncompface")) {
    trigger(window, "copyAsXFace:");
    EXPECT_GT(text().size(), 20u);
    EXPECT_EQ(text().front(), ' ');
  }
  // The picture has neither EXIF nor IPTC: their copies are off.
  validateWindowActions(window->window());
  EXPECT_FALSE(menuItem(bar(window), "copyEXIFAsText:")->isEnabled());
  EXPECT_FALSE(menuItem(bar(window), "copyIPTC:")->isEnabled());
  EXPECT_FALSE(menuItem(bar(window), "pasteIPTC:")->isEnabled());

  data().setIPTCPtrCaptionUTF8("Harbour at dawn");
  data().setIPTCPtrKeywords("sea; sun");
  validateWindowActions(window->window());
  trigger(window, "copyIPTC:");
  const std::optional<ODPasteboardData> iim = IPTCData(*generalPasteboard());
  ASSERT_TRUE(iim);
  EXPECT_NE(std::string(iim->begin(), iim->end()).find("Harbour at dawn"), std::string::npos);

  data().disposeBildIPTCPtr();
  ASSERT_EQ(data().iptcPtr(), nullptr);
  validateWindowActions(window->window());
  ASSERT_FALSE(window->document()->isDocumentEdited());
  trigger(window, "pasteIPTC:");
  EXPECT_EQ(data().getIPTCPtrCaptionUTF8(), "Harbour at dawn");
  EXPECT_EQ(data().getIPTCPtrKeywords(), "sea; sun");
  // Closing now asks to save the pasted caption.
  EXPECT_TRUE(window->document()->isDocumentEdited());
}

// The position dialog of a one-pixel image offers offsets from 0 to 0, not a range that
// ends below its start.
TEST_F(ImageWindowCommandsTest, PasteAtPositionOnATinyImage) {
  ODImageDocumentWindowController* window = launchWithPicture(1, 1);
  ASSERT_NE(window, nullptr);
  trigger(window, "selectAll:");
  trigger(window, "copy:");
  runner->script = [](QDialog& w) { apptest::type(w, "Horizontal position:", "5"); };
  trigger(window, "pasteAtPosition:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(commandPrefs()->integerForKey("pasteXOrgPosition"), 0);
  EXPECT_EQ(commandPrefs()->integerForKey("pasteYOrgPosition"), 0);
}

// The border of a layered image without selection: each margin grows by half the size,
// a "Border Layer" goes on top as an undoable step, and the texts follow the picture.
TEST_F(ImageWindowCommandsTest, AddBorderToALayeredImage) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  data().makeImageLayered();
  data().insertLayersAtIndexes({data().newBitmapLayer()}, {0});
  ASSERT_EQ(data().countOfLayers(), 2u);
  const std::shared_ptr<ODText> text = addText(10, 10);
  setPref("borderKind", PropertyValue(std::int64_t(2)));
  setPref("borderSize", PropertyValue(std::int64_t(5)));
  trigger(window, "addBorder:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(data().imageWidth(), 44);
  EXPECT_EQ(data().imageHeight(), 34);
  ASSERT_EQ(data().countOfLayers(), 3u);
  EXPECT_EQ(data().objectInLayersAtIndex(0)->name(), "Border Layer");
  EXPECT_EQ(text->rect().origin.x, 12);
  EXPECT_EQ(text->rect().origin.y, 12);

  // Cancel changes nothing.
  runner->cancels = true;
  trigger(window, "addBorder:");
  EXPECT_EQ(data().countOfLayers(), 3u);
  EXPECT_EQ(data().imageWidth(), 44);
}

// Every control of the layers palette and its opacity pop-over that changes the picture,
// found by walking the palette (its columns, buttons, context menu, drag) and the
// pop-over (its slider and field): used as the user uses it, each is one edit (the
// document is marked, Close asks), Undo gives back the layers as they were and marks
// nothing, Redo makes the change again. A control without a row here fails.
TEST_F(ImageWindowCommandsTest, EveryLayerPaletteControlIsAnUndoableEdit) {
  ODImageDocumentWindowController* window = launchWithPicture(24, 16);
  ASSERT_NE(window, nullptr);
  data().makeImageLayered();
  data().objectInLayersAtIndex(0)->setName("Bottom");
  for (const char* name : {"Middle", "Top"}) {
    auto layer = data().newBitmapLayer();
    layer->setName(name);
    data().insertLayersAtIndexes({layer}, {0});
  }
  ODUndoManager* undo = document->undoManager();
  undo->removeAllActions();
  document->updateChangeCount(kODChangeCleared);
  ASSERT_FALSE(document->isDocumentEdited());
  setLayerPaletteShown(*window, true);
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstanceIfExists();
  ASSERT_TRUE(palette && palette->isVisible());
  ODLayerArrayController* layers = layerArrayControllerOf(*window);
  ASSERT_EQ(palette->layerArrayController(), layers);
  QTableView* table = palette->tableView();

  // What the user sees of the layers: each one's object, name, visibility, opacity and mode.
  auto look = [this] {
    std::vector<std::tuple<const void*, std::string, bool, long, int>> rows;
    for (std::size_t i = 0; i < std::size_t(data().countOfLayers()); ++i) {
      auto l = data().objectInLayersAtIndex(i);
      rows.emplace_back(l.get(), l->name(), l->visible(), std::lround(l->opacity() * 100), l->blendMode());
    }
    return rows;
  };
  auto cell = [&](int row, int column) { return table->visualRect(layers->index(row, column)).center(); };
  // The opacity pop-over of the middle row, opened by its icon.
  auto openOpacity = [&]() -> ODLayerOpacitySettingsPopup* {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell(1, ODLayerArrayController::opacityColumn));
    QApplication::processEvents();
    return dynamic_cast<ODLayerOpacitySettingsPopup*>(ODLayerSettingsPopup::currentLayerSettingsPopup());
  };
  auto selectMiddle = [&] { layers->setSelectionIndexes({1}); };

  using Act = std::function<void()>;
  std::map<std::string, Act> acts;
  // The table's columns: the eye, the opacity icon (its pop-over's controls have rows of
  // their own), the name edited in place, the thumbnail (shows only).
  acts["column visible"] = [&] {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell(1, ODLayerArrayController::visibleColumn));
  };
  acts["column opacity"] = nullptr;
  acts["column image"] = nullptr;
  acts["column string"] = [&] {
    // A double click: its first click selects the row, its second opens the name's field.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell(1, ODLayerArrayController::stringColumn));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell(1, ODLayerArrayController::stringColumn));
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Sky");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  };
  acts["drag"] = [&] {
    selectMiddle();
    std::unique_ptr<QMimeData> drag(layers->mimeDataForRows({1}));
    ASSERT_TRUE(layers->acceptDrop(drag.get(), 3));
  };
  acts["popover Opacity"] = [&] {
    ODLayerOpacitySettingsPopup* popup = openOpacity();
    ASSERT_NE(popup, nullptr);
    popup->slider()->setFocus();
    QTest::keyClick(popup->slider(), Qt::Key_PageDown);
    ODLayerSettingsPopup::hide();
  };
  acts["popover Opacity Value"] = [&] {
    ODLayerOpacitySettingsPopup* popup = openOpacity();
    ASSERT_NE(popup, nullptr);
    popup->field()->selectAll();
    QTest::keyClicks(popup->field(), "40");
    QTest::keyClick(popup->field(), Qt::Key_Return);
    ODLayerSettingsPopup::hide();
  };
  for (QToolButton* button : palette->findChildren<QToolButton*>()) {
    const std::string name = button->accessibleName().toStdString();
    acts["button " + name] = [&, button] {
      selectMiddle();
      button->click();
    };
  }
  // The context menu's items act on the clicked row.
  auto menuItem = [&](const std::string& action) {
    std::unique_ptr<QMenu> menu(palette->contextMenuForRow(1));
    for (QAction* item : menu->actions())
      if (item->data().toString().toStdString() == action) {
        ASSERT_TRUE(item->isEnabled()) << action;
        item->trigger();
      }
  };
  for (const char* action : {"insertNewLayer:", "duplicateLayers:", "deleteLayers:", "hideShowLayers:",
                             "bringLayersToFront:", "bringLayersForward:", "sendLayersBackward:", "sendLayersToBack:",
                             "mergeLayers:", "mergeVisibleLayers:", "mergeAllLayers:"})
    acts[std::string("menu ") + action] = [&, action] { menuItem(action); };
  // Writes the layers into files of their own; the picture is not changed.
  acts["menu exportAllLayersAsPNGs:"] = nullptr;

  // The controls as the palette and the pop-over have them.
  std::vector<std::string> controls;
  for (int c = 0; c < layers->columnCount(); ++c) {
    static const char* const names[] = {"visible", "opacity", "string", "image"};
    ASSERT_LT(c, int(std::size(names))) << "a column without a name here";
    controls.push_back(std::string("column ") + names[c]);
  }
  if (table->dragEnabled()) controls.push_back("drag");
  for (QToolButton* button : palette->findChildren<QToolButton*>())
    controls.push_back("button " + button->accessibleName().toStdString());
  {
    std::unique_ptr<QMenu> menu(palette->contextMenuForRow(1));
    for (QAction* item : menu->actions())
      if (!item->isSeparator()) controls.push_back("menu " + item->data().toString().toStdString());
  }
  {
    ODLayerOpacitySettingsPopup* popup = openOpacity();
    ASSERT_NE(popup, nullptr);
    for (QWidget* control : popup->findChildren<QWidget*>())
      if (qobject_cast<QAbstractSlider*>(control) || qobject_cast<QAbstractSpinBox*>(control))
        controls.push_back("popover " + control->accessibleName().toStdString());
    ODLayerSettingsPopup::hide();
    QApplication::processEvents();
  }

  for (const std::string& control : controls) {
    SCOPED_TRACE(control);
    const auto row = acts.find(control);
    if (row == acts.end()) {
      ADD_FAILURE() << "no row for the control";
      continue;
    }
    if (!row->second) continue;
    const auto before = look();
    ASSERT_FALSE(document->isDocumentEdited());
    row->second();
    QApplication::processEvents();
    const auto after = look();
    EXPECT_NE(after, before) << "nothing changed";
    EXPECT_TRUE(document->isDocumentEdited());
    user.questions.clear();
    user.answers = {kODAlertOtherReturn};  // Cancel
    document->performClose();
    EXPECT_EQ(user.questions.size(), 1u) << "Close did not ask";
    ASSERT_FALSE(document->isClosed());
    // One step: one undo gives the layers back and leaves nothing to save.
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(look(), before);
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(look(), after);
    EXPECT_TRUE(document->isDocumentEdited());
    undo->undo();
    ASSERT_EQ(look(), before);
    ASSERT_FALSE(document->isDocumentEdited());
  }
  setLayerPaletteShown(*window, false);
}

TEST_F(ImageWindowCommandsTest, TrimsAndCrops) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  trigger(window, "smartTrim:");
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "Ordalith wasn't able to detect any margins.");
  EXPECT_EQ(user.questions[0].informative, "Nothing was trimmed.");
  EXPECT_EQ(data().imageWidth(), 40);

  const std::shared_ptr<ODText> text = addText(20, 20);
  data().makeSelectionWithRect(CGRectMake(5, 4, 20, 10), 0, false);
  trigger(window, "trimSelection:");
  EXPECT_EQ(data().imageWidth(), 20);
  EXPECT_EQ(data().imageHeight(), 10);
  EXPECT_EQ(document->undoManager()->undoActionName(), "Crop Selection");
  EXPECT_EQ(text->rect().origin.x, 15);

  // A guarded command asks to flatten the texts first; Cancel leaves the picture.
  user.answers.push_back(kODAlertAlternateReturn);
  trigger(window, "pictureSizeCrop1x1:");
  EXPECT_EQ(data().imageWidth(), 20);
  trigger(window, "pictureSizeCrop1x1:");
  EXPECT_EQ(data().imageWidth(), 10);
  EXPECT_EQ(data().imageHeight(), 10);
  EXPECT_TRUE(windowOf().state().textArray().empty()) << "flattened";
}

TEST_F(ImageWindowCommandsTest, ScaleWithTheLastValues) {
  ODImageDocumentWindowController* window = launchWithPicture(400, 200);
  ASSERT_NE(window, nullptr);
  ODUserDefaultsStore* d = ODDialogState::standardDefaults();
  d->setInteger(1, "ODScaleLastEditedItem");
  d->setDouble(50, "ODScaleLastWidthPercent");
  d->setDouble(25, "ODScaleLastHeightPercent");
  setPref("scaleProportional", PropertyValue(std::int64_t(0)));
  double w = 0, h = 0;
  getScaleWithLastValuesDimensions(*window, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 50);
  trigger(window, "pictureSizeScaleWithLastValues:");
  EXPECT_EQ(data().imageWidth(), 200);
  EXPECT_EQ(data().imageHeight(), 50);
  trigger(window, "pictureSizeScale640x480:");
  EXPECT_EQ(data().imageWidth(), 640);
  EXPECT_EQ(data().imageHeight(), 480);
  EXPECT_DOUBLE_EQ(data().imageXDpi(), 72);
}

// The swap-colours dialog stays beside the window, whose menus take no input meanwhile and
// whose picture picks colours for the dialog's current well (the other input is held
// back); one at a time; OK swaps and closes it, Cancel only closes.
TEST_F(ImageWindowCommandsTest, SwapColoursDialogIsModeless) {
  ODImageDocumentWindowController* window = launchWithPicture(8, 8);
  ASSERT_NE(window, nullptr);
  QMainWindow* host = window->window();
  for (const bool ok : {false, true}) {
    trigger(window, "pictureColorsSwapColors:");
    ODWindowController* dialog = swapColorsDialog(*window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->window()->isVisible());
    EXPECT_FALSE(host->menuBar()->isEnabled());
    // A press on the picture's pixel (5, 2) picks its colour into well 1.
    ODCentralScrollView* scroll = window->scrollView();
    ASSERT_TRUE(scroll && scroll->imageView());
    const CGPoint v = scroll->imageView()->viewPointFromImagePoint(CGPointMake(5.5, 2.5));
    const QPointF at = scroll->viewportRectFromViewRect(CGRectMake(v.x, v.y, 0, 0)).topLeft();
    std::int64_t index = -1;
    const auto expected = data().getColorAndIndexAtPoint(CGPointMake(5.5, 2.5), &index);
    ASSERT_TRUE(expected);
    QMouseEvent press(QEvent::MouseButtonPress, at, scroll->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scroll->viewport(), &press);
    auto* wells = static_cast<ODSwapColorDialog*>(dialog);
    EXPECT_EQ(wells->swapColor1().red, RGBColorOf(*expected).red);
    EXPECT_EQ(wells->swapColor1().green, RGBColorOf(*expected).green);
    EXPECT_EQ(wells->swapColor1().blue, RGBColorOf(*expected).blue);
    performImageWindowAction(*window, "pictureColorsSwapColors:");
    EXPECT_EQ(swapColorsDialog(*window), dialog) << "one at a time";
    if (ok)
      dialog->okClick();
    else
      dialog->cancelClick();
    QApplication::processEvents();
    EXPECT_EQ(swapColorsDialog(*window), nullptr);
    EXPECT_TRUE(host->centralWidget()->isEnabled());
    EXPECT_TRUE(host->menuBar()->isEnabled());
  }
  EXPECT_EQ(runner->runs, 0);
}

// Options dialogs and toggles: the virtual-lines options leave the switch as it was (its
// observers hear it change twice), the toggles invert theirs; the desktop picture of a
// layered image leaves its layers and current layer as they were.
TEST_F(ImageWindowCommandsTest, OptionsTogglesAndDesktopPicture) {
  ODImageDocumentWindowController* window = launchWithPicture(8, 8);
  ASSERT_NE(window, nullptr);
  ODUserDefaultsStore* d = ODDialogState::standardDefaults();
  d->setBool(true, "ODVirtualEnabled");
  trigger(window, "virtualLinesOptions:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_TRUE(d->boolForKey("ODVirtualEnabled"));
  trigger(window, "activateVirtualLines:");
  EXPECT_FALSE(d->boolForKey("ODVirtualEnabled"));
  const std::int64_t grid = commandPrefs()->integerForKey("isGridActive");
  savedPrefs.emplace_back("isGridActive", commandPrefs()->valueForKey("isGridActive"));
  trigger(window, "activateGrid:");
  EXPECT_EQ(commandPrefs()->integerForKey("isGridActive"), grid == 0 ? 1 : 0);

  data().makeImageLayered();
  data().insertLayersAtIndexes({data().newBitmapLayer()}, {0});
  data().setCurrentLayerIndex(1);
  const auto top = data().objectInLayersAtIndex(0);
  trigger(window, "pictureToDesktopImage:");
  EXPECT_EQ(data().countOfLayers(), 2u);
  EXPECT_EQ(data().currentLayerIndex(), 1u);
  EXPECT_EQ(data().objectInLayersAtIndex(0), top);
}

// Colour images show four histograms, grey ones only the luminance; each counts every pixel.
TEST_F(ImageWindowCommandsTest, HistogramsByDepth) {
  ODImageDocumentWindowController* window = launchWithPicture(12, 10);
  ASSERT_NE(window, nullptr);
  struct Seen {
    bool channelMenu = false;
    std::int64_t counted = 0;
    QString facts;
  } seen;
  runner->script = [&seen](QDialog& w) {
    seen.channelMenu = w.findChild<QComboBox*>() != nullptr;
    for (QLabel* label : w.findChildren<QLabel*>())
      if (label->text().contains(QStringLiteral("Mean"))) seen.facts = label->text();
    ODHistogramsView* view = w.findChild<ODHistogramsView*>();
    ASSERT_NE(view, nullptr);
    seen.counted = 0;
    for (std::int32_t n : view->state().values()[0]) seen.counted += n;
  };
  // The means on the picture's own scale (0 to 255), with one decimal.
  const std::vector<std::uint8_t> rgb = pixels();
  double sums[3] = {};
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c) sums[c] += rgb[i + std::size_t(c)];
  const double n = double(rgb.size() / 3);
  trigger(window, "showHistogramsDialog:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_TRUE(seen.channelMenu);
  EXPECT_EQ(seen.counted, 120);
  EXPECT_TRUE(seen.facts.contains(QStringLiteral("Mean red %1, green %2, blue %3")
                                      .arg(sums[0] / n, 0, 'f', 1)
                                      .arg(sums[1] / n, 0, 'f', 1)
                                      .arg(sums[2] / n, 0, 'f', 1)))
      << seen.facts.toStdString();
  trigger(window, "pictureColorsChangeTo8BitGray:");
  ASSERT_EQ(data().bitsPerPixel(), 8);
  trigger(window, "showHistogramsDialog:");
  EXPECT_FALSE(seen.channelMenu);
  EXPECT_EQ(seen.counted, 120);
}

// Find and replace: OK replaces the dialog's colour and keeps the pair as the image's swap
// colours; the picture's black corner turns white.
TEST_F(ImageWindowCommandsTest, FindAndReplaceColours) {
  ODImageDocumentWindowController* window = launchWithPicture(6, 4);
  ASSERT_NE(window, nullptr);
  const std::vector<std::uint8_t> before = pixels();
  ASSERT_GE(before.size(), 3u);
  ASSERT_EQ(std::vector<std::uint8_t>(before.begin(), before.begin() + 3), (std::vector<std::uint8_t>{0, 0, 0}));
  // The dialog proposes the colours of the last use.
  auto colour = [](std::int64_t v) {
    return PropertyValue(PropertyValue::Array{PropertyValue(v), PropertyValue(v), PropertyValue(v)});
  };
  setPref("colorRGBFrom", colour(0));
  setPref("colorRGBTo", colour(65535));
  setPref("findAndReplaceTolerance", PropertyValue(std::int64_t(0)));
  trigger(window, "findReplaceColors:");
  ODWindowController* dialog = findAndReplaceColorsDialog(*window);
  ASSERT_NE(dialog, nullptr);
  dialog->okClick();
  QApplication::processEvents();
  EXPECT_EQ(findAndReplaceColorsDialog(*window), nullptr);
  const std::vector<std::uint8_t> after = pixels();
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.begin() + 3), (std::vector<std::uint8_t>{255, 255, 255}));
  EXPECT_EQ(data().swapColor2().red, 65535);
}

// Canvas 100 x 100 to 151 x 101 anchored in the centre moves the texts by (25, 0).
TEST_F(ImageWindowCommandsTest, CanvasChangeMovesTheTexts) {
  ODImageDocumentWindowController* window = launchWithPicture(100, 100);
  ASSERT_NE(window, nullptr);
  const std::shared_ptr<ODText> text = addText(10, 10);
  runner->script = [](QDialog& w) {
    apptest::type(w, "Width:", "151");
    apptest::type(w, "Height:", "101");
  };
  trigger(window, "pictureCanvasSize:");
  EXPECT_EQ(data().imageWidth(), 151);
  EXPECT_EQ(text->rect().origin.x, 35);
  EXPECT_EQ(text->rect().origin.y, 10);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Change Colour Profile: OK stays greyed for the picture's own profile; another one
// converts the pixels in one undoable step and the picture carries the new profile.
TEST_F(ImageWindowCommandsTest, ChangeColourProfileConvertsWithUndo) {
  const std::string srgb = "/usr/share/color/icc/sRGB.icc", wide = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  OD_REQUIRE_INSTALLED(std::filesystem::exists(srgb) && std::filesystem::exists(wide), "icc-profiles-free");
  ODImageDocumentWindowController* window = launchWithPicture(16, 12);
  ASSERT_NE(window, nullptr);
  data().setColorProfileUrl(srgb);
  ASSERT_TRUE(data().isProfileValid());
  const auto before = pixels();
  bool wasEnabled = true;
  runner->controllerScript = [&](ODWindowController& controller, QDialog&) {
    auto& change = dynamic_cast<ODChangeColorProfileDialog&>(controller);
    wasEnabled = change.state().okEnabled();
    for (std::size_t i = 0; i < change.state().items().size(); ++i)
      if (change.state().items()[i].url == wide) change.colorProfilePopUp()->setCurrentIndex(int(i));
  };
  trigger(window, "changeColorProfile:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_FALSE(wasEnabled);
  EXPECT_EQ(data().profileURL(), wide);
  EXPECT_NE(pixels(), before);
  ASSERT_TRUE(document->undoManager()->canUndo());
  document->undoManager()->undo();
  EXPECT_EQ(pixels(), before);
}

// A saved batch of the Scripts menu runs on the front picture as one undo step; with no
// picture in front it is enabled only while a browser's selection gives it files.
TEST_F(ImageWindowCommandsTest, ScriptsMenuRunsASavedBatchOnThePicture) {
  const std::string actions = getSupportFolderURL(1) + "/Actions";
  std::filesystem::create_directories(actions);
  const std::string path = actions + "/Invert.batch";
  ODOrderedDictionary invert;
  invert.setObject(PropertyValue(5), "action");
  invert.setObject(PropertyValue(1), "active");
  ASSERT_TRUE(saveBatchFile({invert}, path));
  FSRef ref{};
  FileInfo info{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  info.fileType = FOUR_CHAR_CODE("AKTI");
  ASSERT_EQ(setFSRefFinderInfo(&ref, &info), noErr);

  QMenuBar alone;
  QMenu* scripts = ODMenuHelper::addScriptsMenu(&alone, [] { return static_cast<ODImageDocumentWindowController*>(nullptr); });
  QAction* orphan = apptest::menuItem(scripts, "performBatch:");
  ASSERT_NE(orphan, nullptr);
  EXPECT_FALSE(orphan->isEnabled());
  std::vector<std::string> selected;
  QMenuBar browser;
  QMenu* browserScripts = ODMenuHelper::addScriptsMenu(&browser, nullptr, [&selected] {
    return ODMenuHelper::BatchFiles{selected, "/pictures"};
  });
  EXPECT_FALSE(apptest::menuItem(browserScripts, "performBatch:")->isEnabled());
  selected = {"/pictures/a.png", "/pictures/b.png"};
  EXPECT_TRUE(apptest::menuItem(browserScripts, "performBatch:")->isEnabled());

  ODImageDocumentWindowController* window = launchWithPicture(12, 8);
  ASSERT_NE(window, nullptr);
  // The batch as the program saves it (type and action record), and as another program
  // writes it: the function's settings alone, in a file without a type (copied by cp, an
  // archiver or a FAT stick). Both are listed by their content and invert the picture.
  auto recordless = ODOldFashionedBatch::create();
  recordless->setAction(5);
  recordless->ODBatch::setActive(true);
  ASSERT_EQ(recordless->actionData(), nullptr);
  const std::vector<std::uint8_t> bytes = archiveBatchList({recordless});
  for (const bool untyped : {false, true}) {
    SCOPED_TRACE(untyped ? "settings only, no type" : "saved by the program");
    if (untyped) {
      std::filesystem::remove(path);
      ASSERT_TRUE(test::writeFileBytes(actions + "/Invert copy.batch", bytes));
    }
    const std::vector<std::uint8_t> before = pixels();
    trigger(window, "performBatch:");
    const std::vector<std::uint8_t> after = pixels();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_EQ(std::uint8_t(after[1] + before[1]), 255);  // red of the first pixel, inverted
    ASSERT_TRUE(document->undoManager()->canUndo());
    document->undoManager()->undo();
    EXPECT_EQ(pixels(), before);
  }
  std::filesystem::remove_all(actions);
}

}  // namespace
}  // namespace od
namespace od {
namespace {

// Every command of the image window's menus, chosen as the user chooses it on a small
// picture with alpha (its dialogs answered with OK), counts until it is saved: the change
// makes the picture edited; saved it is clean; undone past the save edited, redone back
// clean; undone past the save and changed anew it stays edited, even undone again; it is
// one undo step, and one Undo gives back its pixels, its layers and whether it is layered. An item that is off on the bare picture is tried
// again with a selection and a copy on the clipboard, then with a second layer. An item
// that makes no undo step here, or stays off, needs its reason below; so does every row
// of the forwarding table the menus show no item of.
TEST_F(ImageWindowCommandsTest, EveryUndoableCommandCountsUntilSaved) {
  source = folder.file("commands.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\nim = Image.new('RGBA', (40, 30))\n"
                              "im.putdata([(x * 15 % 256, y * 20 % 256, (x * y * 7) % 256, 255 if x else 0)"
                              " for y in range(30) for x in range(40)])\nim.save(sys.argv[1])\n",
                              "'" + source + "'"));
  ODImageDocumentWindowController* window = launchWith(source);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  const std::string noStep = "makes no change of the picture";
  const std::string off = "off on this picture: ";
  std::map<std::string, std::string> reasons = {
      // Needs a state the picture does not have.
      {"createAlphaFromEmbeddedPath:", off + "it has no embedded path (the items are its paths)"},
      {"createAlphaFromTransparency:", off + "needs a transparent colour"},
      {"newDocumentFromSelection:", "makes a new document"},
      {"invertOrderOfFrames:", off + "needs a film of frames"},
      {"pasteFrame:", off + "needs a film of frames"},
      {"channelsMoveAllFrameIntoNewWindow:", off + "needs a film of frames"},
      {"pictureColorsGrayscaleR:", off + "needs a grey picture"},
      {"pictureColorsGrayscaleG:", off + "needs a grey picture"},
      {"pictureColorsGrayscaleB:", off + "needs a grey picture"},
      {"pictureColorsChangeTo32Bit:", off + "it is 32-bit already"},
      {"changeColorProfile:", off + "needs an embedded colour profile"},
      {"pictureSizeBurnIn:", off + "needs a display scale other than 1:1"},
      {"pictureSizeScaleWithLastValuesDialog:", off + "needs a scale typed before"},
      {"comparePictures:", off + "needs a second picture open"},
      {"imageCalculator:", off + "needs a second picture open"},
      {"showDRIMakerDialog:", off + "needs several exposures open"},
      {"mergeScannedPages:", off + "needs scanned pages"},
      {"bringLayersToFront:", off + "its current layer is at the front already"},
      {"bringLayersForward:", off + "its current layer is at the front already"},
      {"findQRCode:", noStep + " without a QR code in it"},
      {"autoRedEye:", noStep + " without red eyes in it (it says so instead)"},
      {"redEye:", noStep + " without a red pupil selected (it says so instead)"},
      {"redEyePro:", "starts a mode whose click on the picture is the step"},
      // Opens another window or document, or acts outside the picture.
      {"showOpacifierInNewWindow:", "the alpha channel's window is a document of its own (its edits are the master's)"},
      {"duplicate:", "makes a new document"},
      {"showEXIFThumbnailInNewWindow:", "makes a new document"},
      {"showFLIRDataInNewWindow:", "makes a new document"},
      {"duplicateByAtkinson:", "makes a new document"},
      {"duplicateByFloydSteinberg:", "makes a new document"},
      {"dither:", "makes a new document"},
      {"orderDither2x2:", "makes a new document"},
      {"orderDither4x4:", "makes a new document"},
      {"orderDither6x6:", "makes a new document"},
      {"concatOpenImages:", "makes a new document"},
      {"channelsSplitIntoNewWindow:", "makes new documents"},
      {"newImageWithSelection:", "makes a new document"},
      {"exportAllLayersAsPNGs:", "writes files into a folder chosen in a panel"},
      {"saveMP3DataToFile:", "writes a file chosen in a save panel"},
      {"saveGIFDataToFile:", "writes a file chosen in a save panel"},
      {"openSlices:", "opens files chosen in a panel"},
      {"saveSlicesAs:", "writes files chosen in a save panel"},
      {"copySlicesAsHTML:", "writes the pasteboard only"},
      {"createFullSlicedImage:", "makes the slices, not the picture"},
      {"pictureToDesktopImage:", "sets the desktop's picture"},
      {"setImageAsFolderIcon:", "sets a folder's icon"},
      {"attachToEMail:", "starts the mail program"},
      {"editWithExternalEditor:", "starts another program"},
      {"saveForWeb:", "writes a file chosen in its dialog"},
      {"showPixmapInformationDialog:", noStep + ": it shows facts"},
      {"showHistogramsDialog:", noStep + ": it shows the histograms"},
      {"showOptionsDialog:", noStep + ": the window's options"},
      {"trimOptions:", noStep + ": the trim's options"},
      {"rotateLiveOptions:", noStep + ": the live rotation's options"},
      {"insertDateTimeOptions:", noStep + ": the date stamp's options"},
      {"rotateAllFramesOAnimations:", noStep + ": a check mark of the rotations' options"},
      {"pictureColorComplementaryColor:", noStep + ": the tool colour changes"},
      {"showAdjustPalette:", "starts the Adjust mode, whose Apply is the step"},
      {"rotateWithLine:", "starts a mode whose line, drawn with the mouse, is the step"},
      {"rotateWithLineAndDialog:", "starts a mode whose line, drawn with the mouse, is the step"},
      {"rotateLiveWithLine:", "starts a mode whose line, drawn with the mouse, is the step"},
      {"rotateLiveWithLineAndDialog:", "starts a mode whose line, drawn with the mouse, is the step"},
      {"unskew:", "starts a mode whose line, drawn with the mouse, is the step"},
      {"whiteCorrection:", "starts a mode whose click on the picture is the step"},
      {"transformLayer:", "starts a mode whose drag on the picture is the step"},
      {"editFileInfo:", "the file's texts: a change without an undo step, counted as the File Info dialog's"},
      // Nothing to change on this picture, or with the dialog's own values.
      {"colorspaceMode:#4", noStep + ": it is RGB already"},
      {"pictureSizeCrop4x3:", noStep + ": it is 4 : 3 already"},
      {"smartTrim:", noStep + ": it has no border of one colour to trim"},
      {"insertDateTime:", noStep + ": it has no capture date to stamp"},
      {"autoEnhancement:", noStep + ": the enhancement finds nothing to change in it"},
      {"adaptiveHistogramEquilization:", noStep + ": the equalisation finds nothing to change in it"},
      {"pictureColorsSwapColors:", "its dialog is modeless: the swap is made by the dialog's own button"},
      {"bordertrimize:", noStep + " with the dialog's margins as it opens (none)"},
      {"findReplaceColors:", noStep + " with the dialog's colours as it opens (not in the picture)"},
      {"editColorProfile:", noStep + " with the dialog as it opens (no profile chosen)"},
      {"gammaCorrection:", noStep + " with the dialog's gamma as it opens (1)"},
      {"userDefinedFilter:", noStep + " with the dialog's matrix as it opens (the identity)"},
      {"sharpenEdges:", noStep + " with the dialog's strength as it opens (none)"},
  };
  // The other menus' items that make no undo step of this picture, by why.
  const std::vector<std::pair<std::string, std::vector<const char*>>> groups = {
      {"makes, opens or imports another document", {"newDocument:", "newDocumentFromClipboard:", "newQRCodeDocument:",
        "openDocument:", "newDocumentFromURL:", "acquireTWAIN:", "scanImage:", "importFromDigitalCamera:", "videoGrab:",
        "duplicateDocument:", "alignTwoImages:", "0", "1", "2", "3", "4", "5", "channelsJoin:",
        "effectsConvert2ImagesToSideBySide:", "previousImage:", "nextImage:"}},
      {"closes, saves, reverts or prints the document", {"performClose:", "saveDocument:", "saveDocumentAs:",
        "revertDocumentToSaved:", "exportPageRangeAsPDF:", "saveAllDocuments:", "forseSaveAllDocuments:",
        "forceSaveAllDocumentsTo:", "closeAllDocuments:", "runPageLayout:", "printPreview:", "printDocument:",
        "printFolder:", "printForCatalog:", "terminate:", "saveAndNextImage:", "removeAndNextImage:"}},
      {"opens a window or a panel of its own, or shows a folder", {"selectTWAINDataSource:",
        "downloadImagesFromConnectedCamera:", "slideShowForFolder:", "continueSlideShow:", "showAutoConvert:",
        "picturePackage:", "showPreferencesDialog:", "copyAsHTMLOptions:", "gridOptions:", "virtualLinesOptions:",
        "startFullScreenMode:", "toggleInfoPalette:", "showToolboxPalette:", "toggleLayerObjectsPalette:",
        "showBrushPalette:", "showGIFAnimationPalette:", "showTextObjectsPalette:", "showPhotoServiceActivity:",
        "showPhotoServicesAccountsManager:", "openScriptFolder:", "showPathToReduceToPalettes:", "redEyeSettings:",
        "storeToolSettings:", "coreImageFilters:", "exifEditor:", "openGPXFile:", "showGPXData:"}},
      {"the view, the windows' places or the help, not the picture", {"zoomByPercents:", "zoomIn:", "zoomOut:",
        "zoomAtWindowSize:", "zoomAtActualSize:", "zoomAtProportional:", "zoomAtNonProportional:",
        "cancelSpecialMode:", "activateGrid:", "activateVirtualLines:", "setPin:", "arrangeCascade:", "arrangeTiled:",
        "arrangeHorisontal:", "arrangeVertical:", "cycleTroughWindows:", "cycleBackTroughWindows:", "openMainManual:",
        "openFRManual:", "openVarnelManual:", "openSlideshowShortcuts:", "openPerformanceOptimizationManual:",
        "openTroubleshootingManual:", "introductionVideo:", "videoWorkshops:", "showVersionHistory:", "showFAQs:",
        "contactSupportByEMail:", "gotoOrdalithWebsite:", "gotoOrdalithSupportFolder:", "gotoOrdalithPluginsFolder:",
        "gotoPreferencesFolder:", "showMoreHelp:", "orderFrontStandardAboutPanel:", "showInGoogleMaps:",
        "showInOpenStreetMap:", "showInOpenStreetBrowser:", "showInAppleMaps:", "showInGoogleEarth:"}},
      {"records the mouse's clicks on the picture, not a change", {"recordMouseClicksStart:", "recordMouseClicksStop:",
        "recordMouseClicksClear:", "recordMouseClicksCopy:"}},
      {"writes the clipboard only", {"copy:", "copyAsHTML:", "copyForegroundColorAsHTML:", "copyBackgroundColorAsHTML:",
        "copyPath:", "copyEXIFAsText:", "copyExifToolDataAsText:", "copyAsXFace:", "copyAsURIJPEG:",
        "copyAsURIPNG:", "copyAsURIGIF:", "copyIPTC:", "useAsCustomPattern:"}},
      {"a setting of the command, not a change", {"copyBehaviour:", "reduceToPaletteToggleDither:",
        "effectsSwapLeftAndRightUponConversion:"}},
      {"chooses the tool, whose stroke or click on the picture is the step", {"selectTool:"}},
      {"writes a file beside the picture, the picture unchanged", {"createKMLFile:", "createGPXFile:"}},
      {"the selection, not the picture: it is no change to save", {"selectAll:", "selectPictureContent:",
        "lastSelection:", "selectUnappliedXMPCrop:", "invertSelection:", "enlargeSelection:", "deselectAll:",
        "expandContractSelection:"}},
      {"nothing to undo or redo: the steps themselves are what the table goes through", {"undo:", "redo:"}},
      {"off on this picture: it has no text", {"deleteText:", "flattenText:", "flattenTextObjects:"}},
      {"off on this picture: it has no IPTC record on the clipboard", {"pasteIPTC:"}},
      {"off on this picture: it has no GPS position or track", {"removeGPSPosition:", "reverseGeotag:", "applyGPXData:",
        "applyGPXDataWithoutInterpolation:"}},
      {"off: no plug-in modules are installed for the test", {"performPluginFilter:", "performPluginExport:"}},
      {"marks the picture as a stereo pair for the conversions, a mark the file does not keep", {"effectsMarkAs3D:"}},
      {"makes no change of the picture with the dialog's position as it opens (none)", {"addOrEditGPSPosition:"}},
      {"needs a film of frames, or a 3D pair", {"effectsConvertAnimationToFilmstrip:", "effectsConvertAnimationToRGB:",
        "effectsSwapLeftAndRightImage:", "effectsSwapLeftAndRightFlag:"}},
  };
  std::map<std::string, std::string> moreReasons;
  for (const auto& [why, actions] : groups)
    for (const char* action : actions) EXPECT_TRUE(moreReasons.emplace(action, why).second) << action << " twice";
  for (const auto& [key, why] : moreReasons) EXPECT_FALSE(reasons.count(key)) << key << " has two reasons";
  const auto reasonFor = [&](const std::string& action, long long tag) {
    for (const auto* table : {&reasons, &moreReasons}) {
      auto found = table->find(action + "#" + std::to_string(tag));
      if (found == table->end()) found = table->find(action);
      if (found != table->end()) return &found->second;
    }
    return static_cast<const std::string*>(nullptr);
  };
  // The items of the menus that change the picture, each once by action and tag.
  struct Item {
    std::string action;
    long long tag;
  };
  std::vector<Item> items;
  std::set<std::pair<std::string, long long>> seen;
  std::function<void(QMenu*)> visit = [&](QMenu* menu) {
    emit menu->aboutToShow();
    for (QAction* item : menu->actions()) {
      if (item->menu()) {
        visit(item->menu());
        continue;
      }
      const std::string action = item->data().toString().toStdString();
      if (item->isSeparator() || action.empty()) continue;
      if (seen.insert({action, item->property("tag").toLongLong()}).second)
        items.push_back({action, item->property("tag").toLongLong()});
    }
  };
  // The menus of the picture's size and layers last, as the one-layer picture is what
  // the other menus' commands are made for.
  const auto lateMenu = [](QMenu* menu) {
    return menu->title() == QObject::tr("Image") || menu->title() == QObject::tr("Adjust") ||
           menu->title() == QObject::tr("Layer");
  };
  for (const bool late : {false, true})
    for (QAction* top : bar(window)->actions())
      if (top->menu() && lateMenu(top->menu()) == late) visit(top->menu());
  ASSERT_FALSE(items.empty());
  for (const ODForwardRow& row : imageForwardRows())
    if (std::none_of(items.begin(), items.end(), [&](const Item& i) { return i.action == row.action; })) {
      EXPECT_TRUE(reasonFor(row.action, 0)) << row.action << " has no menu item here and no reason";
    }

  ODUndoManager* undo = document->undoManager();
  // The selections made for the items are steps too: every step is kept, so that each
  // item's step shows in the count.
  undo->setLevelsOfUndo(0);
  ODError error;
  ASSERT_TRUE(document->saveToURL(source, "png", kODSaveOperation, &error));
  // One item through the steps; false when it is off.
  const auto tryItem = [&](const Item& item, const std::function<void()>& prepare) {
    prepare();
    QAction* menu = menuItem(bar(window), item.action.c_str(), item.tag);
    if (!menu) {
      ADD_FAILURE() << "gone from the menus";
      return true;
    }
    if (!menu->isEnabled()) return false;
    const std::vector<std::uint8_t> before = pixels();
    const std::size_t layers = data().countOfLayers();
    const bool layered = data().useLayers();
    // The command is one step: one Undo takes all of it back.
    const auto change = [&] {
      const std::size_t before = undo->undoCount();
      trigger(window, item.action.c_str(), item.tag);
      EXPECT_LE(undo->undoCount(), before + 1) << "made " << undo->undoCount() - before << " undo steps, not one";
      return undo->undoCount() > before;
    };
    if (!change()) {
      // A change without a step could be lost without a question: worse than a reason.
      EXPECT_EQ(pixels(), before) << "changed the picture without an undo step";
      ADD_FAILURE() << "made no undo step on the picture, and no reason says why";
      if (document->isDocumentEdited()) {
        EXPECT_TRUE(document->saveToURL(source, "png", kODSaveOperation, &error));
      }
      return true;
    }
    EXPECT_TRUE(document->isDocumentEdited()) << "changed";
    EXPECT_TRUE(document->saveToURL(source, "png", kODSaveOperation, &error)) << error.localizedDescription;
    EXPECT_FALSE(document->isDocumentEdited()) << "saved";
    EXPECT_TRUE(undo->undo());
    EXPECT_TRUE(document->isDocumentEdited()) << "undone past the save";
    EXPECT_TRUE(undo->redo());
    EXPECT_FALSE(document->isDocumentEdited()) << "redone back to the save";
    EXPECT_TRUE(undo->undo());
    prepare();
    EXPECT_TRUE(change()) << "the second time";
    EXPECT_TRUE(document->isDocumentEdited()) << "undone past the save, then changed anew";
    EXPECT_TRUE(undo->undo());
    EXPECT_TRUE(document->isDocumentEdited()) << "the saved state's steps are gone";
    EXPECT_EQ(data().countOfLayers(), layers) << "undone";
    EXPECT_EQ(data().useLayers(), layered) << "undone: layered as it was";
    EXPECT_EQ(pixels(), before) << "undone";
    // The picture is as it was before the command: saved, the next one starts clean.
    EXPECT_TRUE(document->saveToURL(source, "png", kODSaveOperation, &error));
    return true;
  };
  // A conversion to a new picture of a stereo pair's size starts the picture's undo
  // history afresh: it makes no step, but the picture is edited until it is saved. They
  // come last, on the picture's layers merged, as each leaves its new picture.
  const std::set<std::string> replacing = {"effectsConvertTo1080pFramePacking:", "effectsConvertToInterleaved:",
                                           "effectsConvertTo1080pInterleaved:", "effectsConvertToHSBS:"};
  std::vector<Item> offOnTheBarePicture;
  for (const bool last : {false, true}) {
    if (last) {
      // The items that need a selection or a picture on the clipboard, each with both: a
      // rectangle selected and copied.
      std::vector<Item> offWithASelection;
      for (const Item& item : offOnTheBarePicture) {
        SCOPED_TRACE(item.action + " " + std::to_string(item.tag) + " with a selection and a copy");
        ASSERT_FALSE(document->isDocumentEdited());
        const auto selectAndCopy = [&] {
          data().setCurrentTool(3);
          data().makeSelectionWithRect(CGRectMake(3, 2, 6, 5), 0, false);
          trigger(window, "copy:");
        };
        if (!tryItem(item, selectAndCopy)) offWithASelection.push_back(item);
        performImageWindowAction(*window, "deselectAll:", 0);
      }
      // The items that need a second layer.
      for (const Item& item : offWithASelection) {
        SCOPED_TRACE(item.action + " " + std::to_string(item.tag) + " with two layers");
        ASSERT_FALSE(document->isDocumentEdited());
        const auto secondLayer = [&] {
          if (data().countOfLayers() < 2) trigger(window, "insertNewLayer:");
        };
        if (!tryItem(item, secondLayer)) ADD_FAILURE() << "off on the picture, and no reason says why";
        ASSERT_TRUE(document->saveToURL(source, "png", kODSaveOperation, &error));
      }
    }
    if (last && data().countOfLayers() > 1) {
      trigger(window, "mergeAllLayers:");
      ASSERT_TRUE(document->saveToURL(source, "png", kODSaveOperation, &error));
    }
    for (const Item& item : items) {
      if (replacing.count(item.action) != std::size_t(last) || reasonFor(item.action, item.tag)) continue;
      SCOPED_TRACE(item.action + " " + std::to_string(item.tag));
      ASSERT_FALSE(document->isDocumentEdited());
      if (!last) {
        if (!tryItem(item, [] {})) offOnTheBarePicture.push_back(item);
        continue;
      }
      trigger(window, item.action.c_str(), item.tag);
      EXPECT_TRUE(document->isDocumentEdited()) << "changed";
      EXPECT_FALSE(undo->canUndo()) << "the history starts afresh";
      EXPECT_TRUE(document->saveToURL(source, "png", kODSaveOperation, &error)) << error.localizedDescription;
      EXPECT_FALSE(document->isDocumentEdited()) << "saved";
    }
  }
  // A reason stands for a command the menus or the forwarding table still have.
  for (const auto& [key, why] : moreReasons) reasons.emplace(key, why);
  for (const auto& [key, why] : reasons) {
    const std::string action = key.substr(0, key.find('#'));
    EXPECT_TRUE(imageForwardRow(action) ||
                std::any_of(items.begin(), items.end(), [&](const Item& i) { return i.action == action; }))
        << key << ": no such command";
  }
}

}  // namespace
}  // namespace od
