// Every item of the image window's menus, and of the picture's context menu, is enabled
// or says why not: enumerated from the menus as built, in the states a user meets first
// (no picture, a picture, a picture with a selection), and of the layer palette's menu;
// and of the browser's menus (with the metadata menus the program adds) and its context
// menu, with nothing, one and several items selected, and in Convert and Modify.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODBrowserWindowMenus.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODBrowserMetadataMenus.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"
#include "Views/Palettes/ODLayerObjectsPalette.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

class MenuReasons : public apptest::ScriptedImageWindowFixture {
 protected:
  static void expectEveryReason(const char* state, const test::MenuWalk& walk, bool someDisabled = true) {
    std::cout << state << ": " << walk.items << " items, " << walk.disabled << " disabled, "
              << walk.withoutReason.size() << " without a reason\n";
    for (const std::string& item : walk.withoutReason) {
      ADD_FAILURE() << state << ": " << item << " is disabled without a reason";
    }
    if (someDisabled) {
      EXPECT_GT(walk.disabled, 0u) << state;
    }
  }
};

TEST_F(MenuReasons, EveryDisabledItemSaysWhichStateEnablesIt) {
  {
    // Before any picture: the menu bar the program shows with no window in front.
    QMenuBar bar;
    buildMainMenu(&bar, [] { return static_cast<ODDocument*>(nullptr); });
    expectEveryReason("no picture", test::walkMenuBar(&bar));
  }
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  for (const bool selected : {false, true}) {
    const char* state = selected ? "a picture with a selection" : "a picture";
    if (selected) trigger(window, "selectAll:");
    expectEveryReason(state, test::walkMenuBar(window->window()->menuBar()));
    QMenu* context = contextMenuForImageView(*window);
    ASSERT_NE(context, nullptr);
    test::MenuWalk walk;
    test::walkMenu(context, QStringLiteral("context menu"), walk);
    std::cout << "  ";
    expectEveryReason((std::string(state) + ", its context menu").c_str(), walk, false);
  }
  // The layer palette's menu on the one layer of the picture: what needs a second layer
  // says so.
  setLayerPaletteShown(*window, true);
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstanceIfExists();
  ASSERT_NE(palette, nullptr);
  std::unique_ptr<QMenu> layers(palette->contextMenuForRow(0));
  test::MenuWalk layerWalk;
  test::walkMenu(layers.get(), QStringLiteral("layer palette"), layerWalk);
  expectEveryReason("one layer, the layer palette's menu", layerWalk);
  setLayerPaletteShown(*window, false);
  // What the item says follows the state: the selection's commands name the selection
  // until there is one, the whole picture's commands ask for it to go.
  QAction* crop = apptest::menuItem(window->window()->menuBar(), "pictureCanvasSize:");
  ASSERT_NE(crop, nullptr);
  EXPECT_FALSE(crop->isEnabled());
  EXPECT_NE(crop->toolTip().indexOf(QStringLiteral("Deselect")), -1) << crop->toolTip().toStdString();
  trigger(window, "deselectAll:");
  QAction* cut = apptest::menuItem(window->window()->menuBar(), "cut:");
  ASSERT_NE(cut, nullptr);
  EXPECT_FALSE(cut->isEnabled());
  EXPECT_NE(cut->toolTip().indexOf(QStringLiteral("Select an area")), -1) << cut->toolTip().toStdString();
  crop = apptest::menuItem(window->window()->menuBar(), "pictureCanvasSize:");
  EXPECT_TRUE(crop->isEnabled());
  EXPECT_TRUE(crop->statusTip().isEmpty()) << "a reason shown once goes when the item is enabled";
}

TEST_F(MenuReasons, EveryDisabledBrowserItemSaysWhichStateEnablesIt) {
  installBrowserMetadataMenus();
  const std::string photos = folder.file("photos");
  std::filesystem::create_directories(photos + "/Sub");
  for (const char* name : {"a.png", "b.png", "c.png"}) apptest::makePicture(photos + "/" + name, 8, 6);
  ODBrowserWindow window;
  window.controller().setCurrentPath(photos);
  window.show();
  auto* view = dynamic_cast<ODBrowserView*>(window.container().currentView().get());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return view->numberOfItems() == 4;
  }));
  for (const int selected : {0, 1, 3}) {
    const std::string state = "the browser, " + std::to_string(selected) + " selected";
    view->deselectAll();
    for (int i = 0; i < selected; ++i) view->selectItem(view->itemAtIndex(i + 1), true);
    window.menus().validateAll();
    test::MenuWalk walk = test::walkMenuBar(window.menuBar());
    QMenu context;
    window.menus().fillContextMenu(context);
    test::walkMenu(&context, QStringLiteral("context menu"), walk);
    expectEveryReason(state.c_str(), walk);
  }
  // Convert and Modify hides the item view: what acts on it waits for the browser.
  window.controller().switchToConvertAndModifyMode(photos, std::nullopt);
  QApplication::processEvents();
  window.menus().validateAll();
  expectEveryReason("the browser in Convert and Modify", test::walkMenuBar(window.menuBar()));
  window.close();
}

}  // namespace
}  // namespace od
