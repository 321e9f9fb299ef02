// Stepping through a folder, renaming and the context menu in the real image window on
// the offscreen platform: the menus' items triggered as a user does, the files checked
// on disk and by ImageMagick's identify.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"
#include "Controllers/ImageWindow/ODImageWindowFileCommands.h"
#include "Controllers/ImageWindow/ODImageWindowPageCommands.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using apptest::menuItem;

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImageWindowNavigationTest : public apptest::ScriptedImageWindowFixture {
 protected:
  /// The context menu's item of the tag, shown and enabled.
  QAction* contextItem(ODImageDocumentWindowController* window, long long tag) {
    QMenu* menu = contextMenuForImageView(*window);
    for (QAction* item : menu ? menu->actions() : QList<QAction*>())
      if (item->property("tag").toLongLong() == tag && !item->isSeparator() && item->isVisible() && item->isEnabled())
        return item;
    return nullptr;
  }
  void TearDown() override {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) prefs()->setValueForKey(it->second, it->first);
    auto& d = UserDefaults::standardUserDefaults();
    d.removeObjectForKey("ODDeleteAndNextDelete");
    ScriptedImageWindowFixture::TearDown();
  }
  static ODUserDefaultsBridge* prefs() { return ODDialogState::recordDefaults(); }
  void setPref(const char* key, std::int64_t value) {
    saved.emplace_back(key, prefs()->valueForKey(key));
    prefs()->setValueForKey(PropertyValue(value), key);
  }
  std::string picture(const std::string& rel, int w = 24, int h = 16) {
    const std::string path = folder.file(rel);
    apptest::makePicture(path, w, h);
    return path;
  }
  ODImageDocumentWindowController* windowNow() {
    if (controller->documents().empty()) return nullptr;
    auto& windows = controller->documents().front()->windowControllers();
    return windows.empty() ? nullptr : dynamic_cast<ODImageDocumentWindowController*>(windows.front().get());
  }
  std::string shownFile() {
    return controller->documents().empty() ? std::string() : controller->documents().front()->fileURL();
  }
  void trigger(const char* action) {
    ODImageDocumentWindowController* w = windowNow();
    ASSERT_NE(w, nullptr);
    validateWindowActions(w->window());
    QAction* item = menuItem(w->window()->menuBar(), action);
    ASSERT_NE(item, nullptr) << action;
    ASSERT_TRUE(item->isEnabled()) << action;
    item->trigger();
    for (int i = 0; i < 5; ++i) {
      drainMainQueue();
      QApplication::processEvents();
    }
  }
  std::vector<std::pair<std::string, PropertyValue>> saved;
};

// Next on c.png in a, b.txt, c.png, d/ wraps to a.jpg; previous goes back; the window
// keeps its place and shows the new file's name.
TEST_F(ImageWindowNavigationTest, NextWrapsToTheFirstFileAndPreviousComesBack) {
  picture("a.jpg");
  writeText(folder.file("b.txt"), "text");
  fs::create_directory(folder.file("d"));
  ODImageDocumentWindowController* window = launchWith(picture("c.png"));
  ASSERT_NE(window, nullptr);
  trigger("nextImage:");
  EXPECT_EQ(fs::path(shownFile()).filename(), "a.jpg");
  ASSERT_NE(windowNow(), nullptr);
  EXPECT_TRUE(windowNow()->window()->windowTitle().contains("a.jpg")) << windowNow()->window()->windowTitle().toStdString();
  trigger("previousImage:");
  EXPECT_EQ(fs::path(shownFile()).filename(), "c.png");
  EXPECT_TRUE(user.questions.empty() || user.questions.back().message.find("reached") == std::string::npos);
}

// The only file of the folder: the alerts say so and nothing changes.
TEST_F(ImageWindowNavigationTest, TheOnlyFileAlertsAtBothEnds) {
  fs::create_directory(folder.file("d"));
  ASSERT_NE(launchWith(picture("only.png")), nullptr);
  trigger("nextImage:");
  ASSERT_FALSE(user.questions.empty());
  EXPECT_EQ(user.questions.back().message, "You reached the last image in the folder.");
  trigger("previousImage:");
  EXPECT_EQ(user.questions.back().message, "You reached the first image in the folder.");
  EXPECT_EQ(fs::path(shownFile()).filename(), "only.png");
}

// Save location 2 with Original/photo.jpg taken: the shown photo.jpg moves to
// Original/photo 1.jpg, the saved image takes its place, and the window steps on.
TEST_F(ImageWindowNavigationTest, SaveAndNextKeepsTheOriginalAside) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "imagemagick");
  picture("zebra.jpg");
  fs::create_directory(folder.file("Original"));
  writeText(folder.file("Original/photo.jpg"), "taken");
  const std::string photo = picture("photo.jpg", 30, 20);
  const std::uintmax_t before = fs::file_size(photo);
  ASSERT_NE(launchWith(photo), nullptr);
  setPref("optionsSaveLocations", 2);
  setPref("optionsFileFormat", 0);
  UserDefaults::standardUserDefaults().setBool(true, "ODOperatorKeepOriginalFileFormatIfPossible");
  trigger("saveAndNextImage:");
  UserDefaults::standardUserDefaults().removeObjectForKey("ODOperatorKeepOriginalFileFormatIfPossible");
  EXPECT_EQ(readText(folder.file("Original/photo.jpg")), "taken") << "nothing replaced";
  ASSERT_TRUE(fs::exists(folder.file("Original/photo 1.jpg")));
  EXPECT_EQ(fs::file_size(folder.file("Original/photo 1.jpg")), before) << "the original moved as it was";
  bool ok = false;
  EXPECT_EQ(test::captureCommand("identify -format '%m %wx%h' '" + photo + "'", &ok), "JPEG 30x20");
  EXPECT_TRUE(ok);
  EXPECT_EQ(fs::path(shownFile()).filename(), "zebra.jpg");
}

// Save location 3 writes into the folder the window options keep (a bookmark in the
// folder store); with that folder gone the save stops and the original is left alone.
TEST_F(ImageWindowNavigationTest, SaveAndNextWritesIntoTheChosenFolder) {
  picture("zebra.png");
  const std::string photo = picture("photo.png", 30, 20);
  const std::string original = readText(photo);
  fs::create_directory(folder.file("Chosen"));
  auto& folders = ODFolderAccessController::sharedFolderAccessController();
  folders.setPathForKey(folder.file("Chosen"), "ODOptionsSaveToLocation");
  ASSERT_NE(launchWith(photo), nullptr);
  setPref("optionsSaveLocations", 3);
  setPref("optionsFileFormat", 0);
  UserDefaults::standardUserDefaults().setBool(true, "ODOperatorKeepOriginalFileFormatIfPossible");
  trigger("saveAndNextImage:");
  EXPECT_TRUE(fs::exists(folder.file("Chosen/photo.png")));
  EXPECT_EQ(readText(photo), original) << "the original is not written over";
  EXPECT_EQ(fs::path(shownFile()).filename(), "zebra.png");

  fs::remove_all(folder.file("Chosen"));
  const std::string zebra = readText(folder.file("zebra.png"));
  trigger("saveAndNextImage:");
  UserDefaults::standardUserDefaults().removeObjectForKey("ODOperatorKeepOriginalFileFormatIfPossible");
  folders.removePathForKey("ODOptionsSaveToLocation");
  EXPECT_FALSE(fs::exists(folder.file("Chosen")));
  EXPECT_EQ(readText(folder.file("zebra.png")), zebra);
}

// Save and Next over the shown file that another program changed asks first; Cancel
// keeps the other program's file and the window on it.
TEST_F(ImageWindowNavigationTest, SaveAndNextAsksBeforeWritingOverAChangedFile) {
  picture("zebra.png");
  const std::string photo = picture("photo.png", 30, 20);
  ASSERT_NE(launchWith(photo), nullptr);
  setPref("optionsSaveLocations", 0);
  setPref("optionsFileFormat", 0);
  UserDefaults::standardUserDefaults().setBool(true, "ODOperatorKeepOriginalFileFormatIfPossible");
  apptest::makePicture(photo, 12, 8);  // another program's change
  const std::string theirs = readText(photo);
  user.questions.clear();
  trigger("saveAndNextImage:");  // the default answer: Cancel
  UserDefaults::standardUserDefaults().removeObjectForKey("ODOperatorKeepOriginalFileFormatIfPossible");
  ASSERT_FALSE(user.questions.empty());
  EXPECT_NE(user.questions.front().message.find("changed by another program"), std::string::npos);
  EXPECT_EQ(readText(photo), theirs);
  EXPECT_EQ(fs::path(shownFile()).filename(), "photo.png");
}

// The window's Save, and Save As onto an existing file, never write while another program
// holds the file's edit lock: the lock is waited for off the main thread, which goes on
// serving its events; a lock let go in time is followed by the write, one held past the
// wait leaves the file as it was, says it is in use, and keeps the window's work unsaved.
TEST_F(ImageWindowNavigationTest, SavesWaitForAnotherProgramsLockOrSayTheFileIsInUse) {
  struct Case {
    const char* road;
    int heldMilliseconds;
    bool saved;
  };
  const Case cases[] = {
      {"save", 700, true},
      {"save", kFileEditLockWaitMilliseconds + 3000, false},
      {"save as", 700, true},
      {"save as", kFileEditLockWaitMilliseconds + 3000, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.road) + ", held " + std::to_string(c.heldMilliseconds) + " ms");
    const std::string photo = picture("locked" + std::to_string(round) + ".png", 30, 20);
    const std::string other = picture("other" + std::to_string(round++) + ".png", 12, 8);
    const std::string target = std::string(c.road) == "save" ? photo : other;
    ODImageDocumentWindowController* window = launchWith(photo);
    ASSERT_NE(window, nullptr);
    auto* document = dynamic_cast<ODImageDocument*>(window->document());
    ASSERT_NE(document, nullptr);
    apptest::editPixels(*document);
    const std::string before = readText(target);
    // Another program: a process of its own holding the lock.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      const int fd = ::open(target.c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      (void)!::write(ready[1], "x", 1);
      const timespec held{c.heldMilliseconds / 1000, long(c.heldMilliseconds % 1000) * 1000000};
      nanosleep(&held, nullptr);
      _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    user.presentedErrors.clear();
    std::optional<bool> answer;
    const auto done = [&answer](ODDocument*, bool saved) { answer = saved; };
    if (std::string(c.road) == "save") {
      document->saveDocument(done);
    } else {
      user.answers = {kODAlertDefaultReturn};  // Replace
      user.saveAnswers.push_back(ODSavePanelAnswer{target, 26, 0});
      document->runModalSavePanelForSaveOperation(kODSaveAsOperation, done);
    }
    EXPECT_FALSE(answer) << "answered before the lock was let go";
    EXPECT_EQ(readText(target), before) << "written while the lock was held";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileEditLockWaitMilliseconds + 4000);
    while (!answer && std::chrono::steady_clock::now() < until) {
      drainMainQueue();
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(answer) << "no answer after the wait";
    EXPECT_EQ(*answer, c.saved);
    EXPECT_EQ(document->isDocumentEdited(), !c.saved);
    if (c.saved) {
      EXPECT_NE(readText(target), before);
      EXPECT_TRUE(user.presentedErrors.empty()) << user.presentedErrors.front().localizedDescription;
    } else {
      EXPECT_EQ(readText(target), before);
      ASSERT_EQ(user.presentedErrors.size(), 1u);
      EXPECT_NE(user.presentedErrors.front().localizedDescription.find("in use by another program"), std::string::npos)
          << user.presentedErrors.front().localizedDescription;
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    document->updateChangeCount(kODChangeCleared);
    document->close();
  }
}

// The format's options sheet may stay up for long: no lock of the file is held while it is
// up, and what another program did to the file meanwhile (took its lock, wrote into it) is
// looked at again once it is answered, right before the write: the file is left as the
// other program has it, the user is told why, and the window keeps its work unsaved. So on
// every road of a save onto the window's own JPEG: Save As onto it, Save (which first sees
// whether the metadata alone can be written), and Save of a file another program held for
// a moment as it began (the save waited for it off the main thread).
TEST_F(ImageWindowNavigationTest, SaveLooksAtTheFileAgainAfterTheOptionsSheet) {
  enum class During { nothing, otherLocks, otherWrites };
  enum class Road { saveAs, save, saveAfterAWait };
  struct Case {
    Road road;
    During during;
    const char* said;  // in the error, nullptr when saved
  };
  const Case cases[] = {
      {Road::saveAs, During::nothing, nullptr},
      {Road::saveAs, During::otherLocks, "in use by another program"},
      {Road::saveAs, During::otherWrites, "changed by another program"},
      {Road::save, During::nothing, nullptr},
      {Road::save, During::otherLocks, "in use by another program"},
      {Road::save, During::otherWrites, "changed by another program"},
      {Road::saveAfterAWait, During::nothing, nullptr},
      {Road::saveAfterAWait, During::otherLocks, "in use by another program"},
  };
  UserDefaults::standardUserDefaults().setBool(true, "ODJPEGAskBeforeSavingStandard");
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round);
    const std::string photo = picture("sheet" + std::to_string(round++) + ".jpg", 30, 20);
    ODImageDocumentWindowController* window = launchWith(photo);
    ASSERT_NE(window, nullptr);
    auto* document = dynamic_cast<ODImageDocument*>(window->document());
    ASSERT_NE(document, nullptr);
    apptest::editPixels(*document);
    // Edited pixels are no longer those the file's JPEG stream holds (as after Invert): the
    // metadata alone cannot be written.
    document->documentData()->docData()->bildPtr()->LossLessSaveMoeglich = 0;
    // The sheet, standing in for the window's own (registered as the window opened).
    test::ScopedDialogImplementer dialogs(kODBExternalDialogExportId);
    pid_t holder = -1;
    bool sheetShown = false, lockedDuringSheet = false;
    dialogs->showFormatOptionDialog = [&](const std::shared_ptr<ODImageDocumentData>&, SInt32, bool, bool) {
      sheetShown = true;
      if (c.during == During::otherWrites) writeText(photo, "theirs");
      if (c.during != During::otherLocks) return true;
      int ready[2];
      if (pipe(ready) != 0) return true;
      holder = fork();
      if (holder == 0) {
        const int fd = ::open(photo.c_str(), O_RDONLY);
        const char got = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        (void)!::write(ready[1], &got, 1);
        pause();
        _exit(0);
      }
      char got = 0;
      lockedDuringSheet = holder > 0 && ::read(ready[0], &got, 1) == 1 && got == '1';
      ::close(ready[0]);
      ::close(ready[1]);
      return true;
    };
    const std::string before = c.during == During::otherWrites ? std::string("theirs") : readText(photo);
    user.presentedErrors.clear();
    std::optional<bool> answer;
    const auto done = [&answer](ODDocument*, bool saved) { answer = saved; };
    pid_t first = -1;  // the other program holding the file as the save begins
    if (c.road == Road::saveAfterAWait) {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      first = fork();
      ASSERT_GE(first, 0);
      if (first == 0) {
        const int fd = ::open(photo.c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        (void)!::write(ready[1], "x", 1);
        const timespec held{0, 500 * 1000000L};
        nanosleep(&held, nullptr);
        _exit(0);
      }
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::close(ready[0]);
      ::close(ready[1]);
    }
    if (c.road == Road::saveAs) {
      // Save As onto the window's own file: the whole picture is written, after the sheet.
      user.answers = {kODAlertDefaultReturn};  // Replace
      user.saveAnswers.push_back(ODSavePanelAnswer{photo, 11, 0});  // JPEG
      document->runModalSavePanelForSaveOperation(kODSaveAsOperation, done);
    } else {
      document->saveDocument(done);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileEditLockWaitMilliseconds + 4000);
    while (!answer && std::chrono::steady_clock::now() < until) {
      drainMainQueue();
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (first > 0) waitpid(first, nullptr, 0);
    if (holder > 0) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
    EXPECT_TRUE(sheetShown);
    EXPECT_EQ(lockedDuringSheet, c.during == During::otherLocks) << "the file stayed locked under the sheet";
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.said == nullptr);
    EXPECT_EQ(document->isDocumentEdited(), c.said != nullptr);
    if (c.said) {
      EXPECT_EQ(readText(photo), before) << "written over";
      ASSERT_EQ(user.presentedErrors.size(), 1u);
      EXPECT_NE(user.presentedErrors.front().localizedDescription.find(c.said), std::string::npos)
          << user.presentedErrors.front().localizedDescription;
    } else {
      EXPECT_NE(readText(photo), before);
      EXPECT_TRUE(user.presentedErrors.empty());
    }
    document->updateChangeCount(kODChangeCleared);
    document->close();
  }
  UserDefaults::standardUserDefaults().removeObjectForKey("ODJPEGAskBeforeSavingStandard");
}

// Remove-and-next on the only file removes it and closes the window.
TEST_F(ImageWindowNavigationTest, RemovingTheOnlyFileClosesTheWindow) {
  UserDefaults::standardUserDefaults().setBool(true, "ODDeleteAndNextDelete");
  const std::string only = picture("only.png");
  ASSERT_NE(launchWith(only), nullptr);
  trigger("removeAndNextImage:");
  EXPECT_FALSE(fs::exists(only));
  EXPECT_TRUE(controller->documents().empty());
}

// A rename changes the file and the title; a name with a path, "." or ".." is refused and
// nothing leaves the folder; an existing name is replaced only after the user agrees.
TEST_F(ImageWindowNavigationTest, RenameTakesPlainNamesAndAsksBeforeReplacing) {
  const std::string source = picture("old.png");
  ODImageDocumentWindowController* window = launchWith(source);
  ASSERT_NE(window, nullptr);
  for (const char* refused : {"../x.png", "a/b.png", "..", "."}) {
    EXPECT_FALSE(renameImageWindowFile(*window, refused)) << refused;
    EXPECT_TRUE(fs::exists(source)) << refused;
  }
  EXPECT_FALSE(fs::exists(fs::path(folder.path()).parent_path() / "x.png"));
  ASSERT_TRUE(renameImageWindowFile(*window, "new.png"));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_TRUE(fs::exists(folder.file("new.png")));
  EXPECT_EQ(shownFile(), folder.file("new.png"));
  EXPECT_TRUE(window->window()->windowTitle().contains("new.png")) << window->window()->windowTitle().toStdString();

  writeText(folder.file("taken.png"), "keep");
  user.answers = {kODAlertDefaultReturn};  // Cancel
  EXPECT_FALSE(renameImageWindowFile(*window, "taken.png"));
  EXPECT_EQ(readText(folder.file("taken.png")), "keep");
  EXPECT_TRUE(fs::exists(folder.file("new.png")));
  user.answers = {kODAlertAlternateReturn};  // Replace
  EXPECT_TRUE(renameImageWindowFile(*window, "taken.png"));
  EXPECT_NE(readText(folder.file("taken.png")), "keep");
  EXPECT_FALSE(fs::exists(folder.file("new.png")));

  // Through the context menu's Rename…: the dialog shows the present name; what the
  // user types becomes the file's name.
  QString preset;
  runner->script = [&preset](QDialog& d) {
    preset = apptest::fieldText(d, "New name:");
    apptest::type(d, "New name:", "menu.png");
  };
  QAction* rename = contextItem(window, 121);
  ASSERT_NE(rename, nullptr);
  rename->trigger();
  drainMainQueue();
  runner->script = nullptr;
  EXPECT_EQ(preset, "taken.png");
  EXPECT_TRUE(fs::exists(folder.file("menu.png")));
  EXPECT_TRUE(window->window()->windowTitle().contains("menu.png")) << window->window()->windowTitle().toStdString();
}

std::set<long long> visibleTags(QMenu* menu) {
  std::set<long long> tags;
  for (QAction* item : menu->actions())
    if (item->isVisible()) tags.insert(item->property("tag").toLongLong());
  return tags;
}

// The menu's items show by the image's state; a special mode shows none.
TEST_F(ImageWindowNavigationTest, TheContextMenuShowsItsItemsByState) {
  ODImageDocumentWindowController* window = launchWith(picture("menu.png"));
  ASSERT_NE(window, nullptr);
  QMenu* menu = contextMenuForImageView(*window);
  ASSERT_NE(menu, nullptr);
  std::set<long long> shown = visibleTags(menu);
  for (long long tag : {117, 118, 119, 121, 142}) EXPECT_TRUE(shown.count(tag)) << tag;
  for (long long tag : {100, 101, 106, 109, 132, 141}) EXPECT_FALSE(shown.count(tag)) << tag;

  auto data = window->state().imageDocumentData();
  data->setCurrentTool(25);
  shown = visibleTags(contextMenuForImageView(*window));
  for (long long tag : {106, 107, 108, 110}) EXPECT_TRUE(shown.count(tag)) << tag;
  for (long long tag : {109, 111, 112}) EXPECT_FALSE(shown.count(tag)) << tag;
  data->setCurrentTool(0);

  window->state().setSpecialToolKind(5);
  EXPECT_EQ(contextMenuForImageView(*window), nullptr);
  window->state().setSpecialToolKind(0);
}


/// A picture of several pages made by Pillow: TIFF or PDF by the extension.
void makePages(const std::string& path, int pages) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  test::ScratchFolder work;
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "pages = [Image.new('RGB', (40 + 4 * i, 30), (40 * i, 90, 200 - 30 * i)) for i in range(int(sys.argv[2]))]\n"
      "pages[0].save(sys.argv[1], save_all=True, append_images=pages[1:], resolution=72)\n";
  ASSERT_TRUE(test::runPython(work.path(), script, "'" + path + "' " + std::to_string(pages)));
}

int tiffPages(const std::string& path) {
  bool ok = false;
  const std::string out = test::captureCommand("tiffinfo '" + path + "' | grep -c 'TIFF Directory'", &ok);
  return ok ? std::atoi(out.c_str()) : -1;
}

// A 3-page TIFF splits into three single-page TIFFs beside the chosen name; a second
// split asks before it replaces them, and Cancel keeps them.
TEST_F(ImageWindowNavigationTest, SplitWritesEveryPageAndAsksBeforeReplacing) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  const std::string scan = folder.file("scan.tif");
  makePages(scan, 3);
  ODImageDocumentWindowController* window = launchWith(scan);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->state().imageDocumentData()->isMultipageFile());
  const std::string chosen = folder.file("part.tif");
  user.saveAnswers.push_back(ODSavePanelAnswer{chosen});
  // Through the context menu's Split into Files.
  QMenu* menu = contextMenuForImageView(*window);
  ASSERT_NE(menu, nullptr);
  QAction* split = nullptr;
  for (QAction* item : menu->actions())
    if (item->property("tag").toLongLong() == 134) split = item;
  ASSERT_TRUE(split && split->isVisible() && split->isEnabled());
  split->trigger();
  drainMainQueue();
  const std::vector<std::string> pages = splitTargets(chosen, "tif", 3);
  ASSERT_EQ(pages.size(), 3u);
  for (const std::string& page : pages) EXPECT_EQ(tiffPages(page), 1) << page;

  writeText(pages[1], "keep");
  user.answers = {kODAlertDefaultReturn};  // Cancel
  EXPECT_FALSE(splitMultipageFile(*window, chosen, "tif"));
  EXPECT_EQ(readText(pages[1]), "keep");
  user.answers = {kODAlertAlternateReturn};  // Replace
  EXPECT_TRUE(splitMultipageFile(*window, chosen, "tif"));
  EXPECT_EQ(tiffPages(pages[1]), 1);
}

// Pages 2-3 of a 4-page PDF make a PDF of two pages; a range past the last page is
// refused and writes nothing.
TEST_F(ImageWindowNavigationTest, PageRangesExportOnlyPagesOfTheFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo"), "poppler-utils");
  const std::string pdf = folder.file("four.pdf");
  makePages(pdf, 4);
  ASSERT_NE(launchWith(picture("first.png")), nullptr);
  ODError error;
  ODImageDocumentPtr opened = open(pdf, &error);
  ASSERT_NE(opened, nullptr) << error.localizedDescription;
  QApplication::processEvents();
  ASSERT_FALSE(opened->windowControllers().empty());
  auto* window = dynamic_cast<ODImageDocumentWindowController*>(opened->windowControllers().front().get());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->state().imageDocumentData()->pageCount(), 4);
  const std::string out = folder.file("two.pdf");
  ASSERT_TRUE(exportPDFPageRange(*window, "2-3", out));
  bool ok = false;
  const std::string info = test::captureCommand("pdfinfo '" + out + "' | sed -n 's/^Pages: *//p'", &ok);
  EXPECT_EQ(info, "2\n");
  EXPECT_TRUE(ok);
  // Through the context menu's Export Page Range…: the range typed, then the file chosen.
  QString preset;
  runner->script = [&preset](QDialog& d) {
    preset = apptest::fieldText(d, "Pages:");
    apptest::type(d, "Pages:", "1, 3-4");
  };
  const std::string three = folder.file("three.pdf");
  user.saveAnswers.push_back(ODSavePanelAnswer{three});
  QAction* exportRange = contextItem(window, 141);
  ASSERT_NE(exportRange, nullptr);
  exportRange->trigger();
  drainMainQueue();
  runner->script = nullptr;
  EXPECT_EQ(preset, "1-4");
  EXPECT_EQ(test::captureCommand("pdfinfo '" + three + "' | sed -n 's/^Pages: *//p'", &ok), "3\n");
  const std::string beyond = folder.file("beyond.pdf");
  EXPECT_FALSE(exportPDFPageRange(*window, "5-6", beyond));
  EXPECT_FALSE(fs::exists(beyond));
  ASSERT_FALSE(user.questions.empty());
  EXPECT_EQ(user.questions.back().message, "The range names no page of the file.");
}

}  // namespace
}  // namespace od
