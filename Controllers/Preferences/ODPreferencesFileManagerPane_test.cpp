/*
 * Drives the file manager pane inside the real preferences dialog and checks both its lists and
 * what OK writes to the FileManagerIntegration settings. The fixture's run selects the pane, hands
 * it to the test's script and then moves to another page, since the pane writes its lists only
 * when it is taken out of the window. Folders and batch files used by the tests are created on
 * disk first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/ODPreferencesFileManagerPane.h"
#include "Controllers/Preferences/ODPreferencesTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace file_manager_pane {
namespace {

using Pane = ODPreferencesFinderSyncGeneralContainer;

// Keeps one dialog for the whole test, so a second run shows that the pane reads its values back
// after the window was closed.
class FileManagerPane : public test::PreferencesWindowTest {
 protected:
  bool run(bool ok, std::function<void(ODPreferencesDialog&, Pane&)> script) {
    return runDialog(dialog_, ok, [script](ODPreferencesDialog& d) {
      // These assertions return from the script only, and the dialog session still ends with its
      // OK or Cancel.
      ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesFinderSyncGeneralContainer"));
      auto* pane = dynamic_cast<Pane*>(d.currentContainer());
      ASSERT_NE(pane, nullptr);
      script(d, *pane);
      // Leaving the page makes the pane store its lists before the session ends. The pane
      // reference given to the script is not to be used after this point.
      ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesOpenFormatBMPContainer"));
    });
  }
  // Opens the settings by name for each call, so the tests read what was saved there and not the
  // pane's own lists.
  static PropertyValue shared(const char* key) { return UserDefaults("FileManagerIntegration").objectForKey(key); }
  // Makes the folder below the test's home folder and gives its full path, the form in which the
  // pane stores it.
  std::string folder(const char* name) {
    const std::filesystem::path p = std::filesystem::path(folders_->home()) / name;
    std::filesystem::create_directories(p);
    return p.string();
  }

  ODPreferencesDialog dialog_;
};

TEST_F(FileManagerPane, FoldersAndCommandsReachTheFileManagersSettingsOnOk) {
  const std::string photos = folder("Photos"), scans = folder("Scans");
  ASSERT_TRUE(run(true, [&](ODPreferencesDialog&, Pane& pane) {
    // Takes the place of the folder panel, so the click on Add… below returns at once with this
    // path.
    pane.folderChooser = [&] { return std::optional<std::string>(photos); };
    for (QPushButton* b : pane.view()->findChildren<QPushButton*>())
      if (b->text() == "Add…") b->click();
    EXPECT_FALSE(pane.addFolder(photos));  // already listed
    EXPECT_TRUE(pane.addFolder(scans));
    // Ticked 5 and then 1: kept in the order of the list.
    for (QCheckBox* box : pane.view()->findChildren<QCheckBox*>())
      if (box->text() == "quarterturn depending on EXIF") box->setChecked(true);
    for (QCheckBox* box : pane.view()->findChildren<QCheckBox*>())
      if (box->text() == "Open") box->setChecked(true);
  }));
  // Folders keep the order in which they were added; they are not sorted as the batches are.
  EXPECT_EQ(shared("ODFinderSyncFolderList"), PropertyValue(PropertyValue::Array{PropertyValue(photos), PropertyValue(scans)}));
  EXPECT_EQ(shared("ODFinderSyncCommands"),
            PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(1)), PropertyValue(std::int64_t(5))}));

  // Shown again, the pane reads them back; all six commands leave every box usable.
  run(false, [&](ODPreferencesDialog&, Pane& pane) {
    EXPECT_EQ(pane.folders(), (std::vector<std::string>{photos, scans}));
    // Index 0 is command 1 and index 4 is command 5, the two that were ticked; command 2 stands
    // for those left off.
    EXPECT_TRUE(pane.commands()[0].active && pane.commands()[4].active && !pane.commands()[1].active);
    // Six active commands are still below the limit of ten, so another could be added and no box
    // is disabled.
    for (std::uint64_t id = 1; id <= 6; ++id) pane.setCommandActive(id, true);
    EXPECT_TRUE(pane.enableAddCommandControl());
    for (QCheckBox* box : pane.view()->findChildren<QCheckBox*>()) EXPECT_TRUE(box->isEnabled()) << box->text().toStdString();
  });

  // The factory values empty the three lists.
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d, Pane&) { d.restoreToDefaults(); }));
  // Empty arrays are expected rather than missing keys, because the pane writes its lists even
  // when nothing is active.
  EXPECT_EQ(shared("ODFinderSyncFolderList"), PropertyValue(PropertyValue::Array{}));
  EXPECT_EQ(shared("ODFinderSyncCommands"), PropertyValue(PropertyValue::Array{}));
  EXPECT_EQ(shared("ODFinderSyncBatches"), PropertyValue(PropertyValue::Array{}));
}

TEST_F(FileManagerPane, AtMostTenBatchesAreActiveAndSubfoldersAreListed) {
  const std::string batches = Pane::batchFolder();
  ASSERT_FALSE(batches.empty());
  // Makes b10.odbatch to b21.odbatch. With two digits in each name, the order by text is also the
  // order by number.
  for (int i = 0; i < 12; ++i) std::ofstream(batches + "/b" + std::to_string(10 + i) + ".odbatch") << "x";
  std::filesystem::create_directories(batches + "/Sub folder");
  std::ofstream(batches + "/.hidden.odbatch") << "x";
  ASSERT_TRUE(run(true, [](ODPreferencesDialog&, Pane& pane) {
    // Twelve files and one subfolder make 13 rows; the name with a leading dot is left out.
    ASSERT_EQ(pane.batches().size(), 13u);
    EXPECT_EQ(pane.batches().back().displayName, "b21.odbatch");
    EXPECT_EQ(pane.batches().front().displayName, "Sub folder");
    // Rows 0 to 10 are tried, eleven in all. The first ten are accepted, which uses up the limit.
    for (std::size_t i = 0; i < 11; ++i) pane.setBatchActive(i, true);
    EXPECT_FALSE(pane.enableAddBatchControl());
    EXPECT_FALSE(pane.batches()[10].active);  // the eleventh is refused
    // Turning off row 3 leaves nine active rows, so there is room for one more.
    pane.setBatchActive(3, false);
    EXPECT_TRUE(pane.enableAddBatchControl());
  }));
  const PropertyValue stored = shared("ODFinderSyncBatches");
  ASSERT_NE(stored.asArray(), nullptr);
  // Ten rows were accepted and one was turned off again, which leaves nine names. Row 0 is still
  // active, so the subfolder comes first, stored by its name without the path.
  EXPECT_EQ(stored.asArray()->size(), 9u);
  EXPECT_EQ(stored.asArray()->front(), PropertyValue("Sub folder"));
}

}  // namespace
}  // namespace file_manager_pane
}  // namespace od
