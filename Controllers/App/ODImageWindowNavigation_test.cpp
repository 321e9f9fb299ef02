// Stepping through a folder, renaming and the context menu in the real image window on
// the offscreen platform: the menus' items triggered as a user does, the files checked
// on disk and by ImageMagick's identify.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <fstream>
#include <set>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"
#include "Controllers/ImageWindow/ODImageWindowFileCommands.h"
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

}  // namespace
}  // namespace od
