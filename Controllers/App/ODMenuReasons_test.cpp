// Every item of the image window's menus, and of the picture's context menu, is enabled
// or says why not: enumerated from the menus as built, in the states a user meets first
// (no picture, a picture, a picture with a selection), and of the layer palette's menu;
// and of the browser's menus (with the metadata menus the program adds) and its context
// menu, with nothing, one and several items selected, and in Convert and Modify (with
// its pop-ups' entries).
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/Views/ODBrowserConvertPullDown.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODBrowserWindowMenus.h"
#include "Controllers/App/BrowserTestSupport.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODBrowserMetadataMenus.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"
#include "AdjustmentsComposer/Export/ODAdjustmentsExportDialog.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageDialog.h"
#include "Views/Palettes/ODLayerObjectsPalette.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

class MenuReasons : public apptest::ScriptedImageWindowFixture {
 protected:
  static void expectEveryReason(const std::string& state, const test::MenuWalk& walk, bool someDisabled = true) {
    test::expectEveryReason(state, walk, someDisabled);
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
    // The window's toolbar, its controls and their menus (Share, Rating).
    test::MenuWalk toolbarWalk;
    for (QToolBar* bar : window->window()->findChildren<QToolBar*>()) {
      test::walkToolbar(bar, QStringLiteral("toolbar"), toolbarWalk);
      for (QAction* item : bar->actions())
        if (item->menu()) test::walkMenu(item->menu(), QStringLiteral("toolbar > ") + item->text(), toolbarWalk);
    }
    std::cout << "  ";
    expectEveryReason(std::string(state) + ", its toolbar and its menus", toolbarWalk, false);
    QMenu* context = contextMenuForImageView(*window);
    ASSERT_NE(context, nullptr);
    test::MenuWalk walk;
    test::walkMenu(context, QStringLiteral("context menu"), walk);
    std::cout << "  ";
    expectEveryReason(std::string(state) + ", its context menu", walk, false);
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
  const std::string photos = folder.file("photos");
  ODBrowserWindow window;
  ODBrowserView* view = nullptr;
  ASSERT_NO_FATAL_FAILURE(apptest::showPhotosBrowser(photos, window, &view));
  for (const int selected : {0, 1, 3}) {
    const std::string state = "the browser, " + std::to_string(selected) + " selected";
    view->deselectAll();
    for (int i = 0; i < selected; ++i) view->selectItem(view->itemAtIndex(i + 1), true);
    window.menus().validateAll();
    test::MenuWalk walk = test::walkMenuBar(window.menuBar());
    QMenu context;
    window.menus().fillContextMenu(context);
    test::walkMenu(&context, QStringLiteral("context menu"), walk);
    // The folder tree's menu on the shown folder, the drop area's and the toolbar's
    // convert menu.
    QMenu tree, dropArea;
    window.menus().fillFolderTreeContextMenu(tree, window.controller().currentItem());
    test::walkMenu(&tree, QStringLiteral("folder tree menu"), walk);
    window.menus().fillDropAreaContextMenu(dropArea);
    test::walkMenu(&dropArea, QStringLiteral("drop area menu"), walk);
    test::walkMenu(window.menus().convertPullDown().menu(), QStringLiteral("convert menu"), walk);
    expectEveryReason(state, walk);
  }
  // Convert and Modify hides the item view: what acts on it waits for the browser.
  window.controller().switchToConvertAndModifyMode(photos, std::nullopt);
  QApplication::processEvents();
  window.menus().validateAll();
  test::MenuWalk convertWalk = test::walkMenuBar(window.menuBar());
  // The batch's pop-up menu (Open, Append, Save) with no function in the batch.
  for (QToolButton* button : window.findChildren<QToolButton*>())
    if (button->menu() && button->text() == QStringLiteral("Batch"))
      test::walkMenu(button->menu(), QStringLiteral("Batch"), convertWalk);
  // The pop-ups of the batch's settings (their entries that wait for a state say which).
  std::size_t popUps = 0;
  for (QComboBox* popUp : window.findChildren<QComboBox*>())
    if (popUp->isVisibleTo(&window) && popUp->count() > 0) {
      ++popUps;
      test::walkComboBox(popUp,
                         QStringLiteral("pop-up ") +
                             (popUp->accessibleName().isEmpty() ? popUp->currentText() : popUp->accessibleName()),
                         convertWalk);
    }
  EXPECT_GT(popUps, 0u) << "Convert and Modify shows its pop-ups";
  expectEveryReason("the browser in Convert and Modify", convertWalk);
  window.close();
}

// The export dialog's preset menu with no preset chosen: Edit Preset says what enables it.
TEST_F(MenuReasons, TheExportPresetMenuSaysWhyEditWaits) {
  std::unique_ptr<ODAdjustmentsExportDialog> dialog = ODAdjustmentsExportDialog::adjustmentsExportDialog(folder.file(""));
  ASSERT_NE(dialog, nullptr);
  QMenu* presets = dialog->window() ? dialog->window()->findChild<QMenu*>(QStringLiteral("presetMenu")) : nullptr;
  ASSERT_NE(presets, nullptr);
  test::MenuWalk walk;
  test::walkMenu(presets, QStringLiteral("preset menu"), walk);
  expectEveryReason("the export dialog's preset menu", walk);
}

// The picture package's page menu, made on a right click: on each zone holding the
// picture, outside the zones, and on each zone once the page is cleared, where Clear
// Image waits for a picture and says so.
TEST_F(MenuReasons, ThePicturePackagePageMenuSaysWhyClearImageWaits) {
  ASSERT_NE(launchWithPicture(20, 10), nullptr);
  ODPicturePackageDialog& dialog = ODPicturePackageDialog::picturePackageDialog();
  dialog.showWithPaths({folder.file("picture.png")});
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return !dialog.fillingList();
  }));
  auto* page = dialog.findChild<ODPicturePackageComposeView*>();
  ASSERT_NE(page, nullptr);
  const ODPicturePackageLayoutPtr layout = page->shownLayout();
  ASSERT_TRUE(layout && !layout->zoneList().empty());
  const auto walkPage = [&](const std::string& state, bool someDisabled) {
    test::MenuWalk walk;
    for (const ODPicturePackageZonePtr& zone : layout->zoneList()) {
      std::unique_ptr<QMenu> menu = page->contextMenuAt(page->zoneRect(*zone).center());
      ASSERT_NE(menu, nullptr) << state;
      test::walkMenu(menu.get(), QStringLiteral("zone"), walk);
    }
    std::unique_ptr<QMenu> outside = page->contextMenuAt(QPointF(1, 1));
    ASSERT_NE(outside, nullptr) << state;
    test::walkMenu(outside.get(), QStringLiteral("page"), walk);
    expectEveryReason(state, walk, someDisabled);
  };
  walkPage("the picture package, filled", false);
  std::unique_ptr<QMenu> menu = page->contextMenuAt(QPointF(1, 1));
  for (QAction* item : menu->actions())
    if (item->text() == QStringLiteral("Clear All Images")) item->trigger();
  walkPage("the picture package, cleared", true);
  dialog.hide();
}

// Every source that makes a menu (a menu bar's, a context menu, a pop-up button's) is named
// here with the test that walks it in its states, or with why its items need no walk: a
// new menu with no row fails, so that it is walked before it ships.
TEST(MenuSurfaces, EveryMenuOfTheProgramIsWalkedOrSaysWhyNot) {
  static const std::map<std::string, const char*> kSurfaces = {
      // The image window: MenuReasons walks its menu bar (no picture, a picture, a
      // selection), its toolbar's menus, the picture's context menu and the layer palette's.
      {"Controllers/App/ODImageDocumentWindow.cpp", "MenuReasons"},
      {"Controllers/App/ODImageWindowMetadataMenus.cpp", "MenuReasons"},
      {"Controllers/App/ODMenuHelper.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageDocumentWindowController.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowContextMenu.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowEffectCommands.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowForwards.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowNewImages.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowPalettes.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowSizeCommands.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowToolbar.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODImageWindowTools.cpp", "MenuReasons"},
      {"Controllers/ImageWindow/ODWindowArrangementCommands.cpp", "MenuReasons"},
      {"Views/Palettes/ODLayerObjectsPalette.cpp", "MenuReasons"},
      // The browser: its menu bar, context menu, folder tree's and drop area's menus and
      // the convert menu with nothing, one and three selected, and Convert and Modify's
      // batch menu (MenuReasons, BrowserWindowMenus).
      {"Browser/Views/ODBrowserWindowMenus.cpp", "MenuReasons"},
      {"Browser/Views/ODBrowserWindow.cpp", "MenuReasons"},
      {"Browser/Views/ODBrowserView.cpp", "MenuReasons"},
      {"Browser/Views/ODBrowserConvertPullDown.cpp", "MenuReasons"},
      {"Browser/FileCommandDialogs/ODExportCommands.cpp", "MenuReasons"},
      {"Controllers/App/ODBrowserMetadataMenus.cpp", "MenuReasons"},
      {"Batch/ConvertModifyWindow/ODConvertModifyContainer.cpp", "MenuReasons"},
      {"AdjustmentsComposer/Export/ODAdjustmentsExportDialog.cpp", "MenuReasons"},
      {"Controllers/App/ODHelpDialog.cpp", "HelpItems"},
      {"AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.cpp", "ComposerBrowsing"},
      {"AdjustmentsComposer/Window/ODAdjustmentsComposerWindowControllerTools.cpp", "ComposerBrowsing"},
      {"AdjustmentsComposer/Window/ODAdjustmentsComposerPresets.cpp", "ComposerBrowsing"},
      {"CollageMaker/Views/ODCollageWindow.cpp", "CollageViews"},
      {"CollageMaker/Views/ODCollageCanvasView.cpp", "CollageViews"},
      {"Controllers/App/ODMovieDocumentWindow.cpp", "MovieWindow"},
      // Menus made on a click: the preview's tab menu (BrowserMetadata) and the
      // favourites' menu (BrowserWindowMenus) are opened and walked where they wait; the
      // picture package's page menu is made as a right click makes it, filled and cleared
      // (MenuReasons).
      {"Browser/Metadata/ODBrowserPreviewController.cpp", "BrowserMetadata"},
      {"Browser/Views/ODFavouritesTableView.cpp", "BrowserWindowMenus"},
      {"CollageMaker/PicturePackage/Window/ODPicturePackageDialog.cpp", "MenuReasons"},
      // Menus of choices, each always enabled.
      {"AdjustmentsComposer/Export/ODAdjustmentsExportPresetEditorViewController.cpp", "the formats"},
      {"AdjustmentsComposer/Window/ODAdjustmentsBrowserFilterController.cpp", "the strip's filters"},
      {"Browser/Views/ODBrowserFilterController.cpp", "the browser's filters"},
      {"Batch/Dialogs/ODAutoConvertDialogs.cpp", "Open, Append and Save of a batch file"},
      {"Batch/Views/ODGeometryToneBatchViews.cpp", "its addMenu makes a combo box"},
      {"Browser/Metadata/ODKeywordsPalette.cpp", "Import, Save, Export as Text, Sort"},
      {"Views/ImageWidgets/ODCentralScrollView.cpp", "the rulers' units"},
      {"Views/Kit/ODSmartResizeView.cpp", "a narrowed bar's pop-ups and sliders as submenus"},
      // The browser toolbar's overflow menu repeats the hidden controls, each enabled as
      // its control is and saying why as it does: walked with the toolbar with nothing,
      // one and three selected, in Convert and Modify and while customising.
      {"Browser/Views/ODToolbarControls.cpp", "BrowserWindowMenus"},
  };
  const std::regex makesMenu(R"(new QMenu\b|make_unique<QMenu>|\bQMenu [A-Za-z_]\w*[({;]|addMenu\()");
  std::set<std::string> found;
  const std::filesystem::path root(OD_SOURCE_DIR);
  test::forEachProgramSource(root, ".cpp", [&](const std::string& relative, const std::string& source) {
    if (source.find("QMenu") == std::string::npos && source.find("addMenu(") == std::string::npos) return;
    if (std::regex_search(source, makesMenu)) found.insert(relative);
  });
  EXPECT_FALSE(found.empty()) << "no source read under " << root;
  for (const std::string& file : found)
    EXPECT_TRUE(kSurfaces.count(file)) << file << " makes a menu that no test walks: walk it or say why it needs none";
  for (const auto& [file, walker] : kSurfaces)
    EXPECT_TRUE(found.count(file)) << file << " (" << walker << ") makes no menu any more: its row goes";
}

}  // namespace
}  // namespace od
