// The watched-folder windows offscreen over the core as the program starts it: the
// manager's new, duplicated and cancelled presets in the saved store, its switch with no
// usable preset, and the editor's refused folders, batch files and double clicks.
#include "Batch/Dialogs/ODAutoConvertDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "Batch/AutoConvert/ODAutoConvertLocationsMonitor.h"
#include "Batch/Editor/ODBatchListLayout.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

struct CountingRunner : ODModalRunner {
  int runs = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    ++runs;
    controller.cancelClick();
    return kODReturnCodeCancel;
  }
  void stopModalWithCode(long) override {}
};

class AutoConvertDialogs : public ::testing::Test {
  friend class AutoConvertFolders;

 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    installAutoConvertInterface();
    runner_ = std::make_shared<CountingRunner>();
    ODWindowController::setModalRunner(runner_);
    ODInterfaceServices services;
    services.alert = [this](const ODAlertRequest& r) {
      alerts_.push_back(r.message);
      return kODAlertDefaultReturn;
    };
    installInterfaceServices(services);
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    resetInterfaceServices();
  }
  static ODAutoConvertPresetEditDialog* openEditor(QWidget& manager) {
    return manager.findChild<ODAutoConvertPresetEditDialog*>(QString(), Qt::FindDirectChildrenOnly);
  }
  static ODAutoConvertPresetList stored() {
    return ODAutoConvertPresetsManager::unarchivePresetsAtPath(ODAutoConvertPresetsManager::userStorePath())
        .value_or(ODAutoConvertPresetList());
  }
  // The store lives as long as the process: its folders are made before the program's
  // first test and removed once every test has run (a run that only lists the tests, as
  // the build does, makes none, so leaves none behind).
  static inline test::OwnUserFolders* folders_ = nullptr;
  std::shared_ptr<CountingRunner> runner_;
  std::vector<std::string> alerts_;
};

class AutoConvertFolders final : public ::testing::Environment {
 public:
  void SetUp() override { AutoConvertDialogs::folders_ = new test::OwnUserFolders; }
  void TearDown() override {
    delete AutoConvertDialogs::folders_;
    AutoConvertDialogs::folders_ = nullptr;
  }
};
const auto* const kAutoConvertFolders = ::testing::AddGlobalTestEnvironment(new AutoConvertFolders);

TEST_F(AutoConvertDialogs, ManagerSavesNewAndDuplicatedPresetsAlsoWhenTheirEditorIsCancelled) {
  ODAutoConvertPresetsManagerDialog& manager = ODAutoConvertPresetsManagerDialog::sharedDialog();
  const std::size_t before = manager.presetList().size();
  manager.addNewPreset();
  ODAutoConvertPresetEditDialog* editor = openEditor(manager);
  ASSERT_NE(editor, nullptr);
  test::ScratchFolder scratch;
  std::filesystem::create_directories(scratch.file("in"));
  std::filesystem::create_directories(scratch.file("out"));
  EXPECT_TRUE(editor->chooseFolder(true, scratch.file("in")));
  EXPECT_TRUE(editor->chooseFolder(false, scratch.file("out")));
  editor->accept();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(manager.presetList().size(), before + 1);
  const std::string name = manager.presetList().back()->name();
  EXPECT_EQ(name.rfind("AutoConvert", 0), 0u) << name;

  // Made active, then duplicated: the copy is inactive, with the same folders.
  auto* table = manager.findChild<QTableWidget*>("ODAutoConvertPresets");
  table->item(int(before), 0)->setCheckState(Qt::Checked);
  ASSERT_TRUE(manager.presetList().back()->active());
  table->selectRow(int(before));
  manager.duplicatePreset();
  ASSERT_NE(openEditor(manager), nullptr);
  openEditor(manager)->reject();  // cancelled: the copy stays
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(manager.presetList().size(), before + 2);
  const ODAutoConvertPreset& copy = *manager.presetList().back();
  EXPECT_EQ(copy.name(), name + " copy");
  EXPECT_FALSE(copy.active());
  EXPECT_EQ(copy.srcFolderUrl(), scratch.file("in"));
  EXPECT_EQ(copy.dstFolderUrl(), scratch.file("out"));

  const ODAutoConvertPresetList saved = stored();
  ASSERT_EQ(saved.size(), before + 2);
  EXPECT_TRUE(saved[before]->active());
  EXPECT_EQ(saved.back()->name(), name + " copy");
  EXPECT_TRUE(manager.lastSaveError().empty());

  // Removing saves too.
  table->selectRow(int(before + 1));
  manager.removePreset();
  EXPECT_EQ(stored().size(), before + 1);
}

TEST_F(AutoConvertDialogs, SwitchStaysOnWithoutAUsablePreset) {
  ODAutoConvertPresetsManagerDialog& manager = ODAutoConvertPresetsManagerDialog::sharedDialog();
  manager.resetToPredefinedSet();  // one inactive preset
  auto* toggle = manager.findChild<QCheckBox*>("ODAutoConvertSwitch");
  toggle->click();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("ODAutoConvertEnabled"));
  EXPECT_FALSE(ODAutoConvertLocationsMonitor::locationsMonitor().started());
  toggle->click();
  EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("ODAutoConvertEnabled"));
  EXPECT_FALSE(ODAutoConvertLocationsMonitor::locationsMonitor().started());
}

// The functions' "id" values in list order.
std::vector<std::int64_t> functionIds(const ODAutoConvertPreset& preset) {
  std::vector<std::int64_t> ids;
  for (const ODOrderedDictionary& function : preset.batches()) {
    const PropertyValue* id = function.objectForKey("id");
    ids.push_back(id && id->asInteger() ? *id->asInteger() : -1);
  }
  return ids;
}

std::shared_ptr<ODAutoConvertPreset> presetWithFunctions(int count) {
  auto preset = std::make_shared<ODAutoConvertPreset>();
  std::vector<ODOrderedDictionary> functions;
  for (int i = 0; i < count; ++i) {
    ODOrderedDictionary function;
    function.setObject(PropertyValue(std::int64_t(1)), "action");
    function.setObject(PropertyValue(std::int64_t(i)), "id");
    functions.push_back(function);
  }
  preset->setBatches(functions);
  return preset;
}

TEST_F(AutoConvertDialogs, DraggedFunctionsMoveAsOneBlockToTheGapTheyAreDroppedOn) {
  struct Case {
    std::vector<long> dragged;
    int gap;
    std::vector<std::int64_t> order;
  };
  const Case cases[] = {
      {{1}, 1, {0, 1, 2, 3}},     // onto its own upper gap
      {{1}, 2, {0, 1, 2, 3}},     // onto its own lower gap
      {{0}, 3, {1, 2, 0, 3}},     // down: the rows above the gap close up
      {{3}, 0, {3, 0, 1, 2}},     // up to the top
      {{0, 2}, 4, {1, 3, 0, 2}},  // two rows apart, to the end, keeping their order
      {{1, 3}, 0, {1, 3, 0, 2}},
      {{5}, 0, {0, 1, 2, 3}},     // a row the list lacks
  };
  for (const Case& c : cases) {
    auto preset = presetWithFunctions(4);
    ODAutoConvertPresetEditDialog editor(preset, nullptr);
    editor.moveBatchFunctions(batchRowsPayload(c.dragged), c.gap);
    EXPECT_EQ(functionIds(*preset), c.order) << "gap " << c.gap;
    EXPECT_EQ(editor.batchesTableView()->rowCount(), 4);
  }
  auto preset = presetWithFunctions(3);
  ODAutoConvertPresetEditDialog editor(preset, nullptr);
  editor.moveBatchFunctions({'j', 'u', 'n', 'k'}, 0);
  EXPECT_EQ(functionIds(*preset), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(AutoConvertDialogs, RowsDroppedOnTheTableMoveAndStaySelected) {
  auto preset = presetWithFunctions(3);
  ODAutoConvertPresetEditDialog editor(preset, nullptr);
  editor.show();
  QTableWidget* table = editor.batchesTableView();
  QApplication::processEvents();
  table->selectRow(0);
  std::unique_ptr<QMimeData> mime(table->model()->mimeData(table->selectionModel()->selectedIndexes()));
  ASSERT_TRUE(mime && mime->hasFormat(QString::fromLatin1(kODBatchIndexesPBoardType)));

  // The lower half of the last row is the gap after it.
  const QRect last = table->visualRect(table->model()->index(2, 1));
  ASSERT_TRUE(last.isValid());
  const QPoint point(last.center().x(), last.bottom() - 1);
  // The drag enters first: only the widget that took its entry gets the drop.
  QDragEnterEvent enter(point, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(table->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(point, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(table->viewport(), &drop);
  EXPECT_EQ(functionIds(*preset), (std::vector<std::int64_t>{1, 2, 0}));
  // Answered as no move, so the view itself removes nothing: the move is the editor's.
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  EXPECT_EQ(table->rowCount(), 3);
  const QModelIndexList selected = table->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), 2);
  editor.hide();
}

TEST_F(AutoConvertDialogs, EditorRefusesUnusableFoldersAndUnreadableBatchFiles) {
  test::ScratchFolder scratch;
  std::filesystem::create_directories(scratch.file("in/inner"));
  auto preset = std::make_shared<ODAutoConvertPreset>();
  ODOrderedDictionary scale;
  scale.setObject(PropertyValue(std::int64_t(1)), "action");
  scale.setObject(PropertyValue(std::int64_t(1)), "active");
  preset->setBatches({scale});
  ODAutoConvertPresetEditDialog editor(preset, nullptr);

  ASSERT_TRUE(editor.chooseFolder(true, scratch.file("in")));
  for (const std::string& inside : {scratch.file("in"), scratch.file("in/inner")}) {
    alerts_.clear();
    EXPECT_FALSE(editor.chooseFolder(false, inside)) << inside;
    EXPECT_EQ(alerts_, std::vector<std::string>{"The destination must not lie inside the watched folder."});
  }
  alerts_.clear();
  EXPECT_FALSE(editor.chooseFolder(false, scratch.file("missing")));
  EXPECT_EQ(alerts_, std::vector<std::string>{"The folder cannot be used because you don't have write permission."});
  EXPECT_EQ(preset->dstFolderUrl(), "");

  // A file that is no batch leaves the list alone, even when it was to replace it.
  const std::string junk = scratch.file("junk.odaction");
  std::ofstream(junk) << "no batch";
  alerts_.clear();
  EXPECT_FALSE(editor.openBatchFunctions(junk, true));
  EXPECT_EQ(preset->batches().size(), 1u);
  EXPECT_EQ(alerts_, std::vector<std::string>{"The batch file " + junk + " could not be read."});
  const std::string two = scratch.file("two.odaction");
  ODConvertAndModifyBridge::saveBatchesToFile({scale, scale}, &two);
  ASSERT_TRUE(editor.openBatchFunctions(two, false));
  EXPECT_EQ(preset->batches().size(), 3u);
  ASSERT_TRUE(editor.openBatchFunctions(two, true));
  EXPECT_EQ(preset->batches().size(), 2u);

  // A double click edits the function, except in the first column (its on/off box).
  emit editor.batchesTableView()->cellDoubleClicked(0, 0);
  EXPECT_EQ(runner_->runs, 0);
  emit editor.batchesTableView()->cellDoubleClicked(0, 1);
  EXPECT_EQ(runner_->runs, 1);
}

}  // namespace
}  // namespace od
