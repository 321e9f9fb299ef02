// The convert-and-modify window in the program: reached from the browser window's menu,
// its run through the progress listener and the engine on Pillow's pictures, checked
// with ImageMagick's identify and a look at the destination folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QTableView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Batch/ConvertModifyWindow/ODConvertModifyContainer.h"
#include "Batch/Dialogs/ODConvertAndModifyListDialogs.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserDropArea.h"
#include "Browser/Views/ODDropView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODListView.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] auto* const gFolders = ::testing::AddGlobalTestEnvironment(new apptest::OwnFolders);

std::int32_t formatNamed(const std::string& name) {
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  for (std::int32_t f : table.formatTypes())
    if (table.formatNameForFormatType(f) == name) return f;
  return 0;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string sizeOf(const std::string& path) {
  bool ok = false;
  const std::string size = test::captureCommand("identify -format '%wx%h' '" + path + "'", &ok);
  return ok ? size : "unreadable";
}

/// Chooses the item of the popup whose label reads label, as the user picks it.
void chooseIn(QDialog& dialog, const QString& label, int index) {
  for (QLabel* l : dialog.findChildren<QLabel*>())
    if (l->text() == label)
      if (auto* popUp = qobject_cast<QComboBox*>(l->buddy())) {
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
        return;
      }
  ADD_FAILURE() << "no popup " << label.toStdString();
}

/// Where the user clicks an item's picture, in the view's viewport.
QPoint pictureOf(ODIconView& view, int index) {
  return (view.imageRectForItemWithIndex(index).center() - view.framePoint(QPointF())).toPoint();
}

/// Clicks the items' pictures in turn, Ctrl held after the first.
void clickItems(ODIconView& view, std::initializer_list<int> indexes) {
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  for (int index : indexes) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, pictureOf(view, index));
    modifiers = Qt::ControlModifier;
  }
}

class ConvertModifyProgram : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    installQtInterface();
    user.install();
    ODConvertModifyState::resetHelpOffered();
    // The folders outlive a test: each starts on the icon views at zoom 1.
    for (const char* key : {"ODConvertAndModifyCurrentTab", "ODConvertAndModifyZoom"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    runner = std::make_shared<apptest::ScriptedDialogRunner>();
    ODWindowController::setModalRunner(runner);
    // The browsers reach folders through the home folder.
    source = users.home() + "/Pictures";
    destination = users.home() + "/Converted";
    fs::create_directories(source);
    fs::create_directories(destination);
    for (int i = 0; i < 5; ++i) apptest::makePicture(source + "/p" + std::to_string(i) + ".png", 40, 30);
    registerScaleBatchFunctions();
    auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
    scale->setValueForKeyPath(PropertyValue(50.0), "properties.width");
    ODConvertAndModifyBridge::setBatches({*scale->batchProperties()});
  }
  void TearDown() override {
    ::chmod(destination.c_str(), 0755);
    ODConvertAndModifyBridge::setBatches({});
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<ODBrowserWindow*>(w)) b->close();
    QApplication::processEvents();
    ODWindowController::setModalRunner(nullptr);
    AppFixture::TearDown();
  }
  /// The browser window on the source folder, switched to convert and modify by its menu.
  ODConvertModifyContainer* openWindow() {
    if (!controller->addNewBrowser(false, source)) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<ODBrowserWindow*>(w)) window = b;
    if (!window) return nullptr;
    QAction* item = apptest::menuItem(window->menuBar(), "convertAndModify");
    if (!item) return nullptr;
    item->trigger();
    auto* container = window->findChild<ODConvertModifyContainer*>();
    if (!container) return nullptr;
    container->setLeftCurrentPath(source);
    container->setRightCurrentPath(destination);
    // The folder's items arrive from the browser's threads.
    const long pictures = long(filesIn(source).size());
    QElapsedTimer clock;
    clock.start();
    while (container->leftIconView()->numberOfItems() != pictures && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      drainMainQueue();
    }
    return container;
  }
  void convert(ODConvertModifyContainer& container) {
    container.convertButton()->click();
    QElapsedTimer clock;
    clock.start();
    while (container.state().isRunning() && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
  }
  bool waitForListed(ODConvertModifyContainer& container, long count) {
    QElapsedTimer clock;
    clock.start();
    while (container.state().rightDataSource()->numberOfItemsInBrowserView() != count && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      drainMainQueue();
    }
    return container.state().rightDataSource()->numberOfItemsInBrowserView() == count;
  }
  /// A double click on the item's picture (the first click selects, the second opens)
  /// opens it as the one document.
  void expectDoubleClickOpens(ODIconView& view, int index) {
    clickItems(view, {index});
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, pictureOf(view, index));
    ASSERT_EQ(view.selectedItems().size(), 1u);
    const std::string opened = view.selectedItems().at(0)->resolvedPath();
    drainMainQueue();
    QApplication::processEvents();
    std::vector<std::string> documents;
    for (const auto& d : controller->documents()) documents.push_back(d->fileURL());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_NE(documents[0].find(fs::path(opened).filename().string()), std::string::npos) << documents[0];
  }
  std::string source, destination;
  ODBrowserWindow* window = nullptr;
  std::shared_ptr<apptest::ScriptedDialogRunner> runner;
  test::OwnUserFolders users;
};

// The browser window itself: a double click on a picture in its icon view opens it.
TEST_F(ConvertModifyProgram, TheBrowserWindowOpensADoubleClickedPicture) {
  ASSERT_TRUE(controller->addNewBrowser(false, source));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<ODBrowserWindow*>(w)) window = b;
  ASSERT_TRUE(window);
  // The item views declare no meta-object of their own, so findChildren cannot ask for
  // them (it would answer every scroll area as one): the icon view is found among the
  // widgets by its class (the drop area's icon view is not the folder's).
  ODIconView* icons = nullptr;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    auto* view = dynamic_cast<ODIconView*>(widget);
    if (!icons && view && !dynamic_cast<ODListView*>(widget) && view != window->dropArea().view()) icons = view;
  }
  ASSERT_TRUE(icons);
  QElapsedTimer clock;
  clock.start();
  while (icons->numberOfItems() != 5 && clock.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    drainMainQueue();
  }
  ASSERT_EQ(icons->numberOfItems(), 5);
  window->resize(1000, 700);
  QApplication::processEvents();
  expectDoubleClickOpens(*icons, 2);
}

TEST_F(ConvertModifyProgram, TheMenuShowsTheWindowAndConvertWritesTheSelectedPicturesScaled) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  EXPECT_TRUE(container->isVisibleTo(window));
  EXPECT_EQ(window->controller().convertModifyContainer().get(), container);
  // The list came from the engine; Convert is on, remove off without a selection.
  ASSERT_EQ(container->state().batchArray().size(), 1u);
  EXPECT_TRUE(container->convertButton()->isEnabled());
  EXPECT_FALSE(container->removeButton()->isEnabled());
  EXPECT_GE(container->splitView()->widget(0)->minimumHeight(), 250);
  // The description cell is drawn in the batch label's grey.
  const QModelIndex description = container->batchTable()->model()->index(0, 2);
  EXPECT_EQ(description.data(Qt::ForegroundRole).value<QColor>(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_FALSE(description.data(Qt::DisplayRole).toString().isEmpty());

  container->state().setConvertAndModifyAction(1);
  container->useBatchBox()->setChecked(true);
  const std::int32_t jpeg = formatNamed("JPEG");
  ASSERT_NE(jpeg, 0);
  container->state().setConvertAndModifyFormat(jpeg);
  ODIconView* view = container->leftIconView();
  ASSERT_EQ(view->numberOfItems(), 5);
  clickItems(*view, {0, 2, 4});
  EXPECT_EQ(container->captionLabel()->text().toStdString().substr(0, 12), "3 of 5 items");
  convert(*container);

  const std::vector<std::string> written = filesIn(destination);
  ASSERT_EQ(written, (std::vector<std::string>{"p0.jpg", "p2.jpg", "p4.jpg"}));
  for (const std::string& name : written) EXPECT_EQ(sizeOf(destination + "/" + name), "20x15") << name;
  // The destination browser lists what the run wrote once the folder's change arrives.
  EXPECT_TRUE(waitForListed(*container, 3));

  // One sample: one more output beside the others.
  fs::remove_all(destination);
  fs::create_directories(destination);
  ODFileSystemListener::sharedListener().noteFolderChanged(destination);
  EXPECT_TRUE(waitForListed(*container, 0));
  clickItems(*view, {1});
  convert(*container);
  EXPECT_EQ(filesIn(destination), std::vector<std::string>{"p1.jpg"});
  EXPECT_TRUE(waitForListed(*container, 1));

  // Convert was clicked: leaving the mode offers no help.
  const int dialogs = runner->runs;
  window->controller().browser();
  EXPECT_EQ(runner->runs, dialogs);
}

// Multiple scaling: the Settings button shows the action's own dialog, where the user
// makes two entries; Convert shows it again before the run (Cancel runs nothing) and
// writes each selected picture once per entry, sized and named by it. A result opens
// with a double click in the destination browser.
TEST_F(ConvertModifyProgram, MultipleScalingWritesOnePicturePerEntryOfItsDialog) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  container->useBatchBox()->setChecked(false);
  QComboBox* actions = container->actionPopUp();
  const int multiscale = actions->findData(30);
  ASSERT_GE(multiscale, 0);
  auto* items = qobject_cast<QStandardItemModel*>(actions->model());
  ASSERT_TRUE(items);
  // The popup follows the dispatcher: an action whose dialog no window offers yet is off.
  EXPECT_TRUE(items->item(multiscale)->isEnabled());
  const int catalogue = actions->findData(5);
  ASSERT_GE(catalogue, 0);
  EXPECT_EQ(items->item(catalogue)->isEnabled(), ODConvertAndModifyOptionsDialogsHelper::isActionAvailable(5, 0));
  actions->setCurrentIndex(multiscale);
  emit actions->activated(multiscale);
  ASSERT_EQ(container->state().storedAction(), 30);

  runner->controllerScript = [](ODWindowController& controller, QDialog& dialog) {
    auto* entries = dynamic_cast<ODConvertAndModifyMultiscaleDialog*>(&controller);
    ASSERT_TRUE(entries);
    while (entries->list().itemsAvailable()) {
      entries->list().selectRow(0);
      entries->removeItem();
    }
    struct Entry {
      int method;
      const char *width, *height, *addToName;
    } made[] = {{1, "400", "", "_w400"}, {3, "300", "200", "_300x200"}};
    for (const Entry& e : made) {
      entries->addItem();
      chooseIn(dialog, QStringLiteral("Method:"), e.method);
      apptest::typeInto(dialog, QStringLiteral("Width:"), QString::fromLatin1(e.width));
      if (*e.height) apptest::typeInto(dialog, QStringLiteral("Height:"), QString::fromLatin1(e.height));
      apptest::typeInto(dialog, QStringLiteral("Add to name:"), QString::fromLatin1(e.addToName));
    }
  };
  container->actionOptionsButton()->click();
  ASSERT_EQ(runner->runs, 1);

  ODIconView* sources = container->leftIconView();
  ASSERT_EQ(sources->numberOfItems(), 5);
  clickItems(*sources, {1, 3});
  // Before the run the dialog shows what the Settings button stored; Cancel ends there.
  std::size_t shown = 0;
  runner->controllerScript = [&shown](ODWindowController& controller, QDialog&) {
    if (auto* entries = dynamic_cast<ODConvertAndModifyMultiscaleDialog*>(&controller)) shown = entries->items().size();
  };
  runner->cancels = true;
  convert(*container);
  EXPECT_EQ(runner->runs, 2);
  EXPECT_EQ(shown, 2u);
  EXPECT_TRUE(filesIn(destination).empty());

  runner->cancels = false;
  convert(*container);
  ASSERT_EQ(filesIn(destination), (std::vector<std::string>{"p1_300x200.jpg", "p1_w400.jpg", "p3_300x200.jpg",
                                                           "p3_w400.jpg"}));
  for (const char* name : {"p1_w400.jpg", "p3_w400.jpg"}) EXPECT_EQ(sizeOf(destination + "/" + name), "400x300");
  for (const char* name : {"p1_300x200.jpg", "p3_300x200.jpg"}) EXPECT_EQ(sizeOf(destination + "/" + name), "300x200");

  ASSERT_TRUE(waitForListed(*container, 4));
  ODIconView* results = container->rightIconView();
  ASSERT_EQ(results->numberOfItems(), 4);
  expectDoubleClickOpens(*results, 0);
}

// The window as the user sees it with three pictures and a two-function batch: every
// description cell is drawn in the batch label's grey; Convert is on and remove off
// while no function is selected.
TEST_F(ConvertModifyProgram, TheBatchDescriptionsAreDrawnInTheLabelGrey) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "python3-numpy");
  for (const char* name : {"p3.png", "p4.png"}) fs::remove(source + "/" + name);
  auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
  std::vector<ODOrderedDictionary> two;
  for (double width : {50.0, 25.0}) {
    scale->setValueForKeyPath(PropertyValue(width), "properties.width");
    two.push_back(*scale->batchProperties());
  }
  ODConvertAndModifyBridge::setBatches(two);
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  container->state().setConvertAndModifyAction(1);
  window->resize(1200, 900);
  QApplication::processEvents();
  ASSERT_EQ(container->leftIconView()->numberOfItems(), 3);
  QTableView* table = container->batchTable();
  ASSERT_EQ(table->model()->rowCount(), 2);
  EXPECT_TRUE(container->convertButton()->isEnabled());
  EXPECT_FALSE(container->removeButton()->isEnabled());

  const std::string shot = folder.file("window.png");
  ASSERT_TRUE(container->grab().save(QString::fromStdString(shot)));
  std::string cells;
  for (int row = 0; row < 2; ++row) {
    const QRect r = table->visualRect(table->model()->index(row, 2)).adjusted(2, 2, -2, -2);
    ASSERT_FALSE(r.isEmpty());
    const QPoint origin = table->viewport()->mapTo(container, r.topLeft());
    cells += " " + std::to_string(origin.x()) + "," + std::to_string(origin.y()) + "," + std::to_string(r.width()) +
             "," + std::to_string(r.height());
  }
  // The darkest ink of each cell is the grey itself and neutral: no black text, no colour.
  const char* const script = R"(
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)
for cell in sys.argv[2:]:
    x, y, w, h = map(int, cell.split(','))
    c = a[y:y + h, x:x + w]
    ink = c[c.max(axis=2) < 235]
    if len(ink) < 10:
        sys.exit('no text in ' + cell)
    darkest = ink[ink.sum(axis=1).argmin()]
    if abs(int(darkest.mean()) - 128) > 16 or darkest.max() - darkest.min() > 8:
        sys.exit('cell %s ink %s' % (cell, darkest))
)";
  EXPECT_TRUE(test::runPython(folder.path(), script, "'" + shot + "'" + cells));
}

// The zoom reaches the icon and list views of both sides, within its limits, and the
// tab shows the list views.
TEST_F(ConvertModifyProgram, TheZoomAndTheTabReachTheItemViews) {
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  for (const auto& [given, kept] : {std::pair{0.2, 0.5}, {2.5, 2.5}, {6.0, 4.0}}) {
    container->state().setZoom(given);
    for (ODIconView* view : {container->leftIconView(), container->rightIconView()}) EXPECT_EQ(view->zoom(), kept);
    for (ODListView* view : {container->leftListView(), container->rightListView()}) EXPECT_EQ(view->zoom(), kept);
  }
  container->setCurrentTab(1);
  EXPECT_TRUE(container->leftListView()->isVisibleTo(window));
  EXPECT_TRUE(container->rightListView()->isVisibleTo(window));
  EXPECT_FALSE(container->leftIconView()->isVisibleTo(window));
  EXPECT_EQ(container->leftListView()->numberOfItems(), 5);
}

TEST_F(ConvertModifyProgram, ALockedDestinationGetsThePermissionSheetAndNothingIsWritten) {
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  container->state().setConvertAndModifyAction(1);
  // The batch list as it is, so that Convert asks nothing about leaving it out.
  container->state().setConvertAndModifyUseBatch(true);
  ASSERT_EQ(container->leftIconView()->numberOfItems(), 5);
  clickItems(*container->leftIconView(), {0});
  std::vector<QString> shown;
  runner->script = [&shown](QDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>()) shown.push_back(label->text());
  };
  ::chmod(destination.c_str(), 0555);
  convert(*container);
  ::chmod(destination.c_str(), 0755);
  QApplication::processEvents();
  EXPECT_TRUE(filesIn(destination).empty());
  EXPECT_NE(std::find(shown.begin(), shown.end(), QStringLiteral("Cannot complete operation")), shown.end());
}

// The destination's folder button asks the program's folder panel, opened at the shown
// folder: a chosen folder is shown, a cancelled panel changes nothing.
TEST_F(ConvertModifyProgram, TheFolderButtonAsksTheFolderPanelAtTheShownFolder) {
  const std::string other = users.home() + "/Other";
  fs::create_directories(other);
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  std::vector<std::string> titles, starts;
  bool choose = false;
  ODBrowserViewFileCommandServices services;
  services.runFolderPanel = [&](QFileDialog& panel) {
    titles.push_back(panel.windowTitle().toStdString());
    starts.push_back(fs::canonical(panel.directory().absolutePath().toStdString()).string());
    EXPECT_EQ(panel.fileMode(), QFileDialog::Directory);
    panel.setDirectory(QString::fromStdString(other));
    return choose;
  };
  installBrowserViewFileCommandServices(services);
  QPushButton* to = nullptr;
  for (QPushButton* b : container->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("To\u2026")) to = b;
  ASSERT_TRUE(to);
  to->click();
  EXPECT_EQ(container->rightCurrentPath(), destination);
  choose = true;
  to->click();
  // The destination's browser goes there once it has read the folder.
  QElapsedTimer clock;
  clock.start();
  while (container->rightCurrentPath() == destination && clock.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    drainMainQueue();
  }
  EXPECT_EQ(fs::canonical(container->rightCurrentPath().value_or("")), fs::canonical(other));
  installBrowserViewFileCommandServices({});
  const std::string shown = fs::canonical(destination).string();
  EXPECT_EQ(titles, (std::vector<std::string>{"Choose a Folder", "Choose a Folder"}));
  EXPECT_EQ(starts, (std::vector<std::string>{shown, shown}));
}

// The window is named "Convert and Modify" when it shows, then after the folder either
// browser goes to; back in the browser it is named after the browser's folder again.
TEST_F(ConvertModifyProgram, TheWindowIsNamedAfterTheFolderGoneTo) {
  const std::string other = users.home() + "/Other";
  fs::create_directories(other);
  ASSERT_TRUE(controller->addNewBrowser(false, source));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<ODBrowserWindow*>(w)) window = b;
  ASSERT_TRUE(window);
  const auto waitForTitle = [this](const char* title) {
    QElapsedTimer clock;
    clock.start();
    while (window->windowTitle() != QString::fromUtf8(title) && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      drainMainQueue();
    }
    return window->windowTitle().toStdString();
  };
  EXPECT_EQ(waitForTitle("Pictures"), "Pictures");
  QAction* convertMode = apptest::menuItem(window->menuBar(), "convertAndModify");
  ASSERT_TRUE(convertMode);
  convertMode->trigger();
  EXPECT_EQ(window->windowTitle().toStdString(), "Convert and Modify");
  auto* container = window->findChild<ODConvertModifyContainer*>();
  ASSERT_TRUE(container);
  container->setLeftCurrentPath(other);
  EXPECT_EQ(waitForTitle("Other"), "Other");
  EXPECT_EQ(fs::canonical(window->windowFilePath().toStdString()), fs::canonical(other));
  container->setRightCurrentPath(destination);
  EXPECT_EQ(waitForTitle("Converted"), "Converted");
  QAction* browserMode = apptest::menuItem(window->menuBar(), "browser");
  ASSERT_TRUE(browserMode);
  browserMode->trigger();
  EXPECT_EQ(waitForTitle("Pictures"), "Pictures");
}

TEST_F(ConvertModifyProgram, LeavingWithoutConvertingOffersTheHelpOnce) {
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  UserDefaults::standardUserDefaults().setBool(true, "ODShowHelpDialog");
  window->controller().browser();
  window->controller().switchToConvertAndModifyMode(source, destination);
  window->controller().browser();
  EXPECT_EQ(runner->runs, 1);
}

// The end notice on a session bus of its own with a small notification service: the
// test starts itself again inside dbus-run-session, beside dbus-monitor.
const char* const kNotificationService = R"(
from gi.repository import Gio, GLib
xml = ('<node><interface name="org.freedesktop.Notifications"><method name="Notify">'
       '<arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>'
       '<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>'
       '<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>'
       '</method></interface></node>')
node = Gio.DBusNodeInfo.new_for_xml(xml)
def call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant('(u)', (1,)))
def acquired(connection, name):
    connection.register_object('/org/freedesktop/Notifications', node.interfaces[0], call, None, None)
Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.Notifications', Gio.BusNameOwnerFlags.NONE, acquired, None, None)
GLib.MainLoop().run()
)";

TEST_F(ConvertModifyProgram, TheEndNoticeGoesToTheDesktop) {
  if (const char* child = std::getenv("OD_CONVERT_NOTICE_CHILD"); child && *child) {
    ODConvertModifyContainer* container = openWindow();
    ASSERT_TRUE(container);
    container->state().setConvertAndModifyAction(1);
    container->useBatchBox()->setChecked(true);
    ASSERT_EQ(container->leftIconView()->numberOfItems(), 5);
    clickItems(*container->leftIconView(), {3});
    convert(*container);
    ASSERT_EQ(filesIn(destination).size(), 1u);
    return;
  }
  OD_REQUIRE_INSTALLED(test::haveTool("dbus-run-session") && test::haveTool("dbus-monitor"), "dbus");
  OD_REQUIRE_INSTALLED(test::runCommand("/usr/bin/python3 -c 'from gi.repository import Gio'"), "python3-gi");
  const std::string service = folder.file("service.py"), script = folder.file("run.sh"),
                    monitor = folder.file("monitor.txt");
  std::ofstream(service) << kNotificationService;
  std::ofstream(script) << "/usr/bin/python3 '" << service << "' &\n"
                        << "sleep 1\n"
                        << "dbus-monitor \"interface='org.freedesktop.Notifications'\" > '" << monitor << "' &\n"
                        << "m=$!\n"
                        << "sleep 0.5\n"
                        // QtDBus keeps its connection's buffers until the process ends.
                        << "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                        << "OD_CONVERT_NOTICE_CHILD=1 '"
                        << fs::read_symlink("/proc/self/exe").string()
                        << "' --gtest_filter=ConvertModifyProgram.TheEndNoticeGoesToTheDesktop\n"
                        << "r=$?\n"
                        << "sleep 1\n"
                        << "kill $m\n"
                        << "exit $r\n";
  const bool ran = test::runCommand("timeout 120 dbus-run-session -- sh '" + script + "'", folder.file("run.log"));
  std::ifstream logFile(folder.file("run.log"));
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(ran) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  std::ifstream in(monitor);
  const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t notifies = 0;
  for (std::size_t at = 0; (at = seen.find("member=Notify", at)) != std::string::npos; ++at) ++notifies;
  EXPECT_EQ(notifies, 1u) << seen;
  EXPECT_NE(seen.find("string \"Conversion\""), std::string::npos) << seen;
  // The text names the source folder (the child's own home folder's Pictures).
  const std::size_t text = seen.find("Selected files in ");
  ASSERT_NE(text, std::string::npos) << seen;
  EXPECT_NE(seen.find("/Pictures", text), std::string::npos) << seen;
  EXPECT_NE(seen.find("have been converted", text), std::string::npos) << seen;
}

}  // namespace
}  // namespace od
