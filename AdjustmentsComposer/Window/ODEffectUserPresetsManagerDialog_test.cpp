// The effect presets dialog and the adjustments list's presets menu in Qt: OK stores the
// edited list (a failed store names the file), Cancel leaves the store, rows move, and
// the menu holds the presets and the two commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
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

class EffectPresetsDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void SetUp() override { ODEffectPresetsManager::sharedManager().reload(); }
  void TearDown() override { ODEffectPresetsManager::sharedManager().reload(); }
  std::vector<std::string> rows(ODEffectUserPresetsManagerDialog& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.presetsTableView()->count(); ++i) out.push_back(d.presetsTableView()->item(i)->text().toStdString());
    return out;
  }
  test::OwnUserFolders folders;
};

TEST_F(EffectPresetsDialog, OkStoresTheListCancelLeavesItAndFailuresNameTheFile) {
  ODImageEffects effects = ODImageEffects::defaultEffectSet();
  static_cast<ODImageEffectBrightnessContrast*>(effects.fetchEffectOfType(kEffectBrightnessContrast))->saturation = 0;
  {
    auto cancelled = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
    cancelled->addNewPresetWithEffects(effects);
    cancelled->resetToFactoryDefaults();
  }
  EXPECT_EQ(ODEffectPresetsManager::sharedManager().userEffectsList().size(), 3u);

  auto dialog = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
  dialog->addNewPresetWithEffects(effects);
  EXPECT_EQ(rows(*dialog), (std::vector<std::string>{"Warm", "Cool", "High Contrast B&W", "Custom Preset"}));
  EXPECT_EQ(dialog->presetEffectsList()->count(), 1) << "only the used effect is kept";
  EXPECT_TRUE(dialog->movePresetsAtIndexes({3}, 0));
  EXPECT_EQ(rows(*dialog).front(), "Custom Preset");
  dialog->performOk();
  EXPECT_TRUE(dialog->lastSaveError().isEmpty()) << dialog->lastSaveError().toStdString();
  const std::string file = ODEffectPresetsManager::userPresetsPath();
  EXPECT_TRUE(fs::exists(file));
  ODEffectPresetsManager::sharedManager().reload();
  EXPECT_EQ(ODEffectPresetsManager::sharedManager().userEffectsList().front()->name(), "Custom Preset");

  // The folder replaced by a file: the save fails and says where.
  const fs::path presets = fs::path(file).parent_path();
  fs::remove_all(presets);
  { std::ofstream(presets.string()) << "in the way"; }
  auto failing = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
  failing->performOk();
  EXPECT_TRUE(failing->lastSaveError().contains(QString::fromStdString(presets.string())))
      << failing->lastSaveError().toStdString();
}

TEST_F(EffectPresetsDialog, TheListsMenuHoldsThePresetsAndTheCommands) {
  ODAdjustmentsComposerWindowController composer;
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
  ODEffectPresetsManager::sharedManager().setUserEffectsList({});
  EXPECT_EQ(titles(), (std::vector<std::string>{"Save as Preset... (off)", "Edit Presets..."}));
}

}  // namespace
}  // namespace od
