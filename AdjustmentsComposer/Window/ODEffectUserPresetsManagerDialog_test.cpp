// The effect presets dialog and the adjustments list's presets menu in Qt: OK stores the
// edited list (a failed store names the file), Cancel leaves the store, rows move, and
// the menu holds the presets and the two commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <filesystem>
#include <fstream>

#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "AdjustmentsComposer/Window/ODEffectUserPresetsManagerDialog.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The presets manager is shared by the whole process, so it is reloaded before and after each test
// to keep one test's list out of the next. The folders member is built before SetUp() and
// destroyed after TearDown(), so both reloads run while it is in place.
class EffectPresetsDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void SetUp() override { ODEffectPresetsManager::sharedManager().reload(); }
  void TearDown() override { ODEffectPresetsManager::sharedManager().reload(); }
  // Reads the names from the table rather than from the edited list, so a forgotten refill would
  // show up.
  std::vector<std::string> rows(ODEffectUserPresetsManagerDialog& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.presetsTableView()->count(); ++i) out.push_back(d.presetsTableView()->item(i)->text().toStdString());
    return out;
  }
  test::OwnUserFolders folders;
};

// Goes through the three ways a dialog can end: dropped without OK, stored, and stored where the
// file cannot be written.
TEST_F(EffectPresetsDialog, OkStoresTheListCancelLeavesItAndFailuresNameTheFile) {
  ODImageEffects effects = ODImageEffects::defaultEffectSet();
  // One changed value makes this the only effect in use, which is why the new preset is later
  // expected to hold a single effect.
  static_cast<ODImageEffectBrightnessContrast*>(effects.fetchEffectOfType(kEffectBrightnessContrast))->saturation = 0;
  {
    // Destroying the dialog at the end of this block without performOk() stands for Cancel. Its
    // edits must leave the store's three presets as they were.
    auto cancelled = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
    cancelled->addNewPresetWithEffects(effects);
    cancelled->resetToFactoryDefaults();
  }
  EXPECT_EQ(ODEffectPresetsManager::sharedManager().userEffectsList().size(), 3u);

  auto dialog = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
  dialog->addNewPresetWithEffects(effects);
  EXPECT_EQ(rows(*dialog), (std::vector<std::string>{"Warm", "Cool", "High Contrast B&W", "Custom Preset"}));
  EXPECT_EQ(dialog->presetEffectsController()->count(), 1) << "only the used effect is kept";
  // Row 3 is the preset just appended; gap 0 is above the first row.
  EXPECT_TRUE(dialog->movePresetsAtIndexes({3}, 0));
  EXPECT_EQ(rows(*dialog).front(), "Custom Preset");
  dialog->performOk();
  EXPECT_TRUE(dialog->lastSaveError().isEmpty()) << dialog->lastSaveError().toStdString();
  const std::string file = ODEffectPresetsManager::userPresetsPath();
  EXPECT_TRUE(fs::exists(file));
  // The reload comes before the check so that the name is read back from what was saved, not from
  // the list still in memory.
  ODEffectPresetsManager::sharedManager().reload();
  EXPECT_EQ(ODEffectPresetsManager::sharedManager().userEffectsList().front()->name(), "Custom Preset");

  // The folder replaced by a file: the save fails and says where.
  const fs::path presets = fs::path(file).parent_path();
  // With a plain file standing where the folder was, nothing can be created beneath that path, so
  // the save must fail.
  fs::remove_all(presets);
  { std::ofstream(presets.string()) << "in the way"; }
  auto failing = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
  // No edit is needed, as OK saves in any case. The alert for the failure does not block, so the
  // test runs on.
  failing->performOk();
  EXPECT_TRUE(failing->lastSaveError().contains(QString::fromStdString(presets.string())))
      << failing->lastSaveError().toStdString();
}

TEST_F(EffectPresetsDialog, DraggedRowsTravelAsAnIndexSetAndForeignDataIsRefused) {
  auto dialog = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
  ODEffectPresetsTableView* table = dialog->presetsTableView();
  ASSERT_EQ(table->count(), 3);
  // The items are passed as 2 and then 0, so the expected {0, 2} shows that the rows are sorted,
  // and that two separate ranges survive the round trip.
  std::unique_ptr<QMimeData> data(table->mimeData({table->item(2), table->item(0)}));
  ASSERT_TRUE(data->hasFormat("ODUserPresetsIndexesPBoardType"));
  EXPECT_EQ(table->draggedRows(data.get()), (std::vector<std::size_t>{0, 2}));
  // These bytes carry the right type name but hold no archive, so the refusal has to come from
  // reading them.
  struct Case {
    QByteArray bytes;
  } hostile[] = {{QByteArray("not an archive")}, {QByteArray()}};
  for (const Case& c : hostile) {
    QMimeData other;
    other.setData("ODUserPresetsIndexesPBoardType", c.bytes);
    EXPECT_FALSE(table->draggedRows(&other));
  }
  // Rows beyond the table, or a length that runs past it, name no rows.
  for (ArchivedIndexSet::Range r : {ArchivedIndexSet::Range{5, 1}, ArchivedIndexSet::Range{1, ~std::uint64_t(0)}}) {
    // Both sets are valid archives: {5, 1} starts beyond the three rows, and {1, 2^64 - 1} starts
    // inside but would wrap if its end were added up.
    ArchivedIndexSet set;
    set.ranges = {r};
    const auto bytes = KeyedArchiver::archivedDataWithRootObject(set);
    QMimeData other;
    other.setData("ODUserPresetsIndexesPBoardType", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    EXPECT_FALSE(table->draggedRows(&other));
  }
}

TEST_F(EffectPresetsDialog, TheListsMenuHoldsThePresetsAndTheCommands) {
  ODAdjustmentsComposerWindowController composer;
  // Builds a new menu at each call, so the second check sees the emptied list. A separator reads
  // as "-" and a disabled command ends in " (off)".
  auto titles = [&] {
    std::unique_ptr<QMenu> menu(composer.buildPresetsMenu(nullptr));
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
      out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    return out;
  };
  EXPECT_EQ(titles(), (std::vector<std::string>{"Warm (off)", "Cool (off)", "High Contrast B&W (off)", "-",
                                                "Save as Preset... (off)", "Edit Presets..."}))
      << "without a picture only the editing is on";
  // With no presets the separator must go as well. The reload in TearDown() undoes this change to
  // the shared list.
  ODEffectPresetsManager::sharedManager().setUserEffectsList({});
  EXPECT_EQ(titles(), (std::vector<std::string>{"Save as Preset... (off)", "Edit Presets..."}));
}

}  // namespace
}  // namespace od
