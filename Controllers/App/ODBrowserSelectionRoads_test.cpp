// Every item of the browser's menus, context menus and toolbar, as the window builds them
// with files selected, has a row of the selection-roads table saying how it reads the
// selection: an export or command added to a menu fails here until it has one.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QToolBar>
#include <QToolButton>

#include "Bridge/BrowserBridge/BrowserSelectionRoadsTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/Views/ODBrowserConvertPullDown.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODBrowserWindowMenus.h"
#include "Controllers/App/BrowserTestSupport.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODBrowserMetadataMenus.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

class BrowserSelectionRoads : public apptest::ScriptedImageWindowFixture {};

TEST_F(BrowserSelectionRoads, EveryItemAsBuiltHasARow) {
  // The program launched as a user starts it, with a picture open.
  ASSERT_NE(launchWithPicture(20, 10), nullptr);
  const std::string photos = folder.file("photos");
  ODBrowserWindow window;
  ODBrowserView* view = nullptr;
  ASSERT_NO_FATAL_FAILURE(apptest::showPhotosBrowser(photos, window, &view));
  // With one and with several files selected, so that every submenu opens.
  test::MenuWalk walk;
  for (const int selected : {1, 3}) {
    view->deselectAll();
    for (int i = 0; i < selected; ++i) view->selectItem(view->itemAtIndex(i + 1), true);
    window.menus().validateAll();
    for (QAction* top : window.menuBar()->actions())
      if (QMenu* menu = top->menu()) test::walkMenu(menu, menu->title().remove(QLatin1Char('&')), walk);
    QMenu context, tree, dropArea;
    window.menus().fillContextMenu(context);
    test::walkMenu(&context, QStringLiteral("Thumbnail Menu"), walk);
    window.menus().fillFolderTreeContextMenu(tree, window.controller().currentItem());
    test::walkMenu(&tree, QStringLiteral("Folder Tree Menu"), walk);
    window.menus().fillDropAreaContextMenu(dropArea);
    test::walkMenu(&dropArea, QStringLiteral("Drop Area Menu"), walk);
    test::walkMenu(window.menus().convertPullDown().menu(), QStringLiteral("Convert Menu"), walk);
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
      const std::size_t before = walk.labels.size();
      test::walkToolbar(bar, QStringLiteral("Toolbar"), walk);
      for (QAction* item : bar->actions())
        if (item->menu()) test::walkMenu(item->menu(), QStringLiteral("Toolbar > ") + item->text(), walk);
      // The pop-up buttons' menus: the convert pull-down's is the Convert Menu walked
      // above (its button is named by its current choice), the share button's is the
      // File menu's Share menu, and the action button's a menu of its own.
      for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        QMenu* menu = button->menu();
        if (!menu) continue;
        if (menu == window.menus().convertPullDown().menu()) {
          for (std::size_t i = before; i < walk.labels.size(); ++i)
            if (walk.labels[i] == "Toolbar > " + button->text().toStdString()) walk.labels[i] = "Toolbar > Convert";
        } else {
          test::walkMenu(menu,
                         button->objectName() == QStringLiteral("ODShareToolbarItem")
                             ? QStringLiteral("File > Share")
                             : QStringLiteral("Toolbar ") + button->text() + QStringLiteral(" Menu"),
                         walk);
        }
      }
    }
  }
  ASSERT_FALSE(walk.labels.empty());
  // A submenu's row is that of its items, each walked.
  const std::set<std::string> labels(walk.labels.begin(), walk.labels.end());
  const auto isSubmenu = [&labels](const std::string& item) {
    const auto next = labels.lower_bound(item + " > ");
    return next != labels.end() && next->rfind(item + " > ", 0) == 0;
  };
  std::set<std::string> missing;
  for (const std::string& item : labels)
    if (!test::roadOf(item) && !isSubmenu(item)) missing.insert(item);
  for (const std::string& item : missing) ADD_FAILURE() << item << ": no row says how it reads the selection";
  window.close();
}

}  // namespace
}  // namespace od
