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
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Batch/ConvertModifyWindow/ODConvertModifyContainer.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"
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

class ConvertModifyProgram : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    installQtInterface();
    user.install();
    ODConvertModifyState::resetHelpOffered();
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
  std::string source, destination;
  ODBrowserWindow* window = nullptr;
  std::shared_ptr<apptest::ScriptedDialogRunner> runner;
  test::OwnUserFolders users;
};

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
  ODBrowserView* view = container->leftIconView();
  ASSERT_EQ(view->numberOfItems(), 5);
  for (int i : {0, 2, 4}) view->selectItemAtIndex(i, true, false);
  EXPECT_EQ(container->captionLabel()->text().toStdString().substr(0, 12), "3 of 5 items");
  convert(*container);

  const std::vector<std::string> written = filesIn(destination);
  ASSERT_EQ(written, (std::vector<std::string>{"p0.jpg", "p2.jpg", "p4.jpg"}));
  for (const std::string& name : written) {
    bool ok = false;
    const std::string size = test::captureCommand("identify -format '%wx%h' '" + destination + "/" + name + "'", &ok);
    ASSERT_TRUE(ok) << name;
    EXPECT_EQ(size, "20x15") << name;
  }
  // The destination browser lists what the run wrote once the folder's change arrives.
  EXPECT_TRUE(waitForListed(*container, 3));

  // One sample: one more output beside the others.
  fs::remove_all(destination);
  fs::create_directories(destination);
  ODFileSystemListener::sharedListener().noteFolderChanged(destination);
  EXPECT_TRUE(waitForListed(*container, 0));
  view->selectItemAtIndex(1, false, false);
  convert(*container);
  EXPECT_EQ(filesIn(destination), std::vector<std::string>{"p1.jpg"});
  EXPECT_TRUE(waitForListed(*container, 1));

  // Convert was clicked: leaving the mode offers no help.
  const int dialogs = runner->runs;
  window->controller().browser();
  EXPECT_EQ(runner->runs, dialogs);
}

TEST_F(ConvertModifyProgram, ALockedDestinationGetsThePermissionSheetAndNothingIsWritten) {
  ODConvertModifyContainer* container = openWindow();
  ASSERT_TRUE(container);
  container->state().setConvertAndModifyAction(1);
  ASSERT_EQ(container->leftIconView()->numberOfItems(), 5);
  container->leftIconView()->selectItemAtIndex(0, false, false);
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
    container->leftIconView()->selectItemAtIndex(3, false, false);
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
