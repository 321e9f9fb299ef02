/*
 * Runs the versions command on real files in a test home folder and checks both outcomes, the
 * alert and the dialog. The fixture records alerts instead of showing them, and a timer drives the
 * dialog because the command blocks while it is open.
 */
#include "Browser/Views/ODBrowserVersionsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/FileVersions.h"
#include "Backend/Utils/HostServices.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class BrowserVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    // Starts from the installed services and replaces the alert alone, so the other services keep
    // working.
    HostServices services = hostServices();
    services.alert = [this](const HostAlert& alert) {
      alerts.push_back(alert.message);
      return 0;
    };
    installHostServices(services);
  }
  void TearDown() override {
    // The noted versions are not part of the fixture, so they are taken out by hand to keep them
    // from later tests.
    for (const std::string& copy : copies) forgetFileVersion(copy);
    resetHostServices();
  }
  std::string put(const std::string& name) {
    const std::string path = users.home() + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is written before
    // the path is used.
    std::ofstream(path) << name;
    return path;
  }
  test::OwnUserFolders users;
  std::vector<std::string> alerts, copies;
};

// A file without versions says so; one with two lists both, oldest first, and the
// chosen one is opened.
TEST_F(BrowserVersions, ListsTheKeptVersionsOrSaysThereAreNone) {
  const std::string photo = put("photo.jpg");
  showVersionsOfSelection({ODItem::itemWithPath(photo, nullptr)}, nullptr);
  EXPECT_EQ(alerts, (std::vector<std::string>{"Selected document has no versions yet."}));

  copies = {put("v1.jpg"), put("v2.jpg")};
  for (const std::string& copy : copies) noteFileVersion(photo, copy);
  std::vector<std::string> opened;
  ODBrowserContainerServices services = browserContainerServices();
  services.openFiles = [&opened](const std::vector<std::string>& paths) { opened = paths; };
  installBrowserContainerServices(services);
  int rows = 0;
  // Queued before the blocking call below, so it runs inside the dialog's own event loop.
  QTimer::singleShot(0, [&rows] {
    auto* dialog = qobject_cast<ODBrowserVersionsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    rows = dialog->versionsList()->count();
    EXPECT_TRUE(dialog->versionsList()->item(0)->text().endsWith(QStringLiteral("v1.jpg")));
    // The dialog starts on the last row. Choosing the first one shows that the chosen version is
    // opened and not just the preset one.
    dialog->versionsList()->setCurrentRow(0);
    dialog->openChosen();
  });
  showVersionsOfSelection({ODItem::itemWithPath(photo, nullptr)}, nullptr);
  // The installed service holds a reference to the local opened, so it must be gone before this
  // test returns.
  installBrowserContainerServices({});
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(opened, (std::vector<std::string>{copies[0]}));
  // Still the one alert from the first call: the file with versions raised none.
  EXPECT_EQ(alerts.size(), 1u);
}

}  // namespace
}  // namespace od
