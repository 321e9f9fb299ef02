// The run actions' entry dialogs offscreen, run by a scripted modal runner over the core
// as the program starts it: multiple scaling over the stored slots and settings files,
// multiple copies over their archived list, the lossless crop rectangle in the record
// and its preferences file, and flat copies from the dialog to the copied names.
#include "Batch/Dialogs/ODConvertAndModifyListDialogs.h"
#include "Batch/Dialogs/ODCatalogOptionsDialog.h"
#include "Batch/Dialogs/ODConvertAndModifyRenameDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPNGDialog.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Batch/Editor/ODRunOptionStates.h"
#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Batch/RenameSettingsFiles.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Batch/PictureCatalog.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QComboBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QStandardItemModel>
#include <QPlainTextEdit>
#include <QApplication>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/MultiscaleExport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRecPreferences.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Utils/StringConversions.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

struct EntryDialogRunner : ODModalRunner {
  std::function<void(ODWindowController&)> script;
  bool pressOk = true;
  long code = -99;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    code = -99;
    if (script) script(controller);
    if (code == -99) pressOk ? controller.okClick() : controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

void typeInto(QLineEdit* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->setText(text);
  emit field->editingFinished();
}

PropertyValue entry(std::int64_t width, std::int64_t height, const char* add) {
  auto d = std::make_shared<ODOrderedDictionary>();
  d->setObject(PropertyValue(7), "method");
  d->setObject(PropertyValue(width), "width");
  d->setObject(PropertyValue(height), "height");
  d->setObject(PropertyValue(0), "sharpen");
  d->setObject(PropertyValue(add), "addToName");
  d->setObject(PropertyValue(""), "replace");
  d->setObject(PropertyValue(""), "with");
  return PropertyValue(d);
}

class EntryDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner_ = std::make_shared<EntryDialogRunner>();
    ODWindowController::setModalRunner(runner_);
    ODInterfaceServices services;
    services.alert = [this](const ODAlertRequest& r) {
      alerts_.push_back(r.message);
      return kODAlertDefaultReturn;
    };
    installInterfaceServices(services);
    // The picture catalogue offers the save panel's formats, as in the application.
    ODMenuHelper::installCatalogFormats();
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    resetInterfaceServices();
  }
  ODBContextManager* context() { return ODBContextManager::sharedInstance(); }
  test::OwnUserFolders folders_;
  std::shared_ptr<EntryDialogRunner> runner_;
  std::vector<std::string> alerts_;
};

// The list's selection rules, shared by both entry dialogs.
TEST(EntryList, AddingStopsAtTwentyAndRemovalMovesTheSelection) {
  ensureTestApplication();
  auto make = [] { return std::make_shared<ODOrderedDictionary>(); };
  struct Case {
    std::size_t entries, selected;
    std::optional<std::size_t> after;
  } cases[] = {{1, 0, std::nullopt}, {3, 2, 1}, {3, 1, 1}, {3, 0, 0}, {2, 1, 0}};
  for (const Case& c : cases) {
    ODEntryList list;
    for (std::size_t i = 0; i < c.entries; ++i) ASSERT_TRUE(list.addItem(make()));
    list.selectRow(c.selected);
    ASSERT_TRUE(list.removeSelectedItem());
    EXPECT_EQ(list.selectedRow(), c.after) << c.entries << " entries, row " << c.selected;
    EXPECT_EQ(list.itemsAvailable(), c.entries > 1);
  }
  ODEntryList full;
  for (std::size_t i = 0; i < ODEntryList::kLimit; ++i) ASSERT_TRUE(full.addItem(make()));
  EXPECT_FALSE(full.canAddItemNewItem());
  EXPECT_FALSE(full.addItem(make()));
  EXPECT_EQ(full.entries().size(), 20u);
  full.selectRow(std::nullopt);
  EXPECT_FALSE(full.removeSelectedItem()) << "nothing selected";

  const QKeyEvent plain(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  const QKeyEvent command(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
  const QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  EXPECT_TRUE(isEntryRemovalKey(plain));
  EXPECT_FALSE(isEntryRemovalKey(command));
  EXPECT_FALSE(isEntryRemovalKey(backspace));
}

// Slots 2 and 5 show as two entries and are stored back as slots 0 and 1; a new entry
// reads "512x512 with crop"; forward delete with Command keeps it.
TEST_F(EntryDialogs, MultiscaleReadsActiveSlotsAndStoresThemFirst) {
  for (int i = 0; i < kMultiscaleItemCount; ++i) setConvertAndModifyMultiscaleItemActive(context(), false, i);
  setConvertAndModifyMultiscaleDictionary(context(), entry(400, 400, "_a"), 2);
  setConvertAndModifyMultiscaleItemActive(context(), true, 2);
  setConvertAndModifyMultiscaleDictionary(context(), entry(300, 200, "_b"), 5);
  setConvertAndModifyMultiscaleItemActive(context(), true, 5);
  setConvertAndModifyMultiscaleInsertChar(context(), '-');

  auto dialog = ODConvertAndModifyMultiscaleDialog::convertAndModifyMultiscaleDialog();
  runner_->script = [&](ODWindowController&) {
    ASSERT_EQ(dialog->items().size(), 2u);
    EXPECT_EQ(dialog->cellText(1, "size"), "300x200 with fit");
    EXPECT_EQ(dialog->cellText(0, "addToName"), "_a");
    EXPECT_EQ(dialog->appendCharacter(), "-");
    dialog->addItem();
    EXPECT_EQ(dialog->cellText(2, "size"), "512x512 with crop");
    EXPECT_EQ(dialog->tableView()->model()->rowCount(), 3);
    const QKeyEvent command(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(dialog->handleKey(command));
    EXPECT_EQ(dialog->items().size(), 3u);
    // The bound fields edit the selected entry, and the table shows it.
    typeInto(dialog->window()->findChild<QLineEdit*>(), "640");
    EXPECT_EQ(dialog->cellText(2, "size"), "640x512 with crop");
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  for (int i = 0; i < kMultiscaleItemCount; ++i)
    EXPECT_EQ(convertAndModifyMultiscaleIsActiveItemWithIndex(context(), i), i < 3) << i;
  const PropertyValue first = convertAndModifyMultiscaleDictionaryWithIndex(context(), 0);
  ASSERT_TRUE(first.asDictionary());
  EXPECT_EQ(*first.asDictionary()->objectForKey("addToName"), PropertyValue("_a"));
  EXPECT_EQ(*convertAndModifyMultiscaleDictionaryWithIndex(context(), 2).asDictionary()->objectForKey("width"),
            PropertyValue(640));

  // Cancel leaves the slots as they were.
  runner_->script = [&](ODWindowController&) { dialog->removeItem(); };
  runner_->pressOk = false;
  auto again = ODConvertAndModifyMultiscaleDialog::convertAndModifyMultiscaleDialog();
  dialog = std::move(again);
  EXPECT_FALSE(dialog->runModalForHostWindow(nullptr));
  EXPECT_TRUE(convertAndModifyMultiscaleIsActiveItemWithIndex(context(), 2));
}

// A settings file of 25 entries shows all of them; OK stores the first 20. Saving creates
// the settings folder and writes a property list that reads back the same; a file that
// is no array changes nothing; a write that fails says so with the file's name.
TEST_F(EntryDialogs, MultiscaleSettingsFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "Debian's libplist-utils");
  PropertyValue::Array many;
  for (int i = 0; i < 25; ++i) many.push_back(entry(100 + i, 100, "_m"));
  const std::string file = folders_.root.at("many.multiscale");
  {
    const auto bytes = dataFromPropertyList(PropertyValue(many), PropertyListFormat::binary);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::ofstream(folders_.root.at("not.multiscale")) << "<plist><dict/></plist>";

  auto dialog = ODConvertAndModifyMultiscaleDialog::convertAndModifyMultiscaleDialog();
  runner_->script = [&](ODWindowController&) {
    ASSERT_TRUE(dialog->openSettingsFile(file));
    EXPECT_EQ(dialog->items().size(), 25u);
    EXPECT_EQ(dialog->list().selectedRow(), std::nullopt);
    EXPECT_FALSE(dialog->list().canAddItemNewItem());
    EXPECT_FALSE(dialog->openSettingsFile(folders_.root.at("not.multiscale")));
    EXPECT_EQ(dialog->items().size(), 25u);

    EXPECT_FALSE(fs::exists(folders_.data() + "/Ordalith/Multiscale"));
    const std::string folder = dialog->settingsFolder();
    EXPECT_EQ(folder, folders_.data() + "/Ordalith/Multiscale");
    ASSERT_TRUE(dialog->saveSettingsFile(folder + "/Saved.multiscale"));
    const std::string xml = test::captureCommand("plistutil -i '" + folder + "/Saved.multiscale' -f xml -o -");
    EXPECT_NE(xml.find("<integer>124</integer>"), std::string::npos) << xml;
    EXPECT_FALSE(dialog->saveSettingsFile(folder + "/missing/Other.multiscale"));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "The settings file Other.multiscale could not be written.");
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  for (int i = 0; i < kMultiscaleItemCount; ++i) EXPECT_TRUE(convertAndModifyMultiscaleIsActiveItemWithIndex(context(), i));
  EXPECT_EQ(*convertAndModifyMultiscaleDictionaryWithIndex(context(), 19).asDictionary()->objectForKey("width"),
            PropertyValue(119));
}

// Multiple copies: a first use is empty; a new destination is (0,0),(512,512) in
// "folder"; removing the middle one selects the one that moved up; OK archives the
// list, even an empty one; Cancel leaves the stored list alone.
TEST_F(EntryDialogs, MulticopyDestinations) {
  ODUserDefaultsStore& defaults = *context()->stdUserDefaults();
  defaults.removeObjectForKey("ODMulticopySettings");
  auto dialog = ODConvertAndModifyMulticopyDialog::convertAndModifyMulticopyDialog();
  runner_->script = [&](ODWindowController&) {
    EXPECT_FALSE(dialog->list().itemsAvailable());
    for (int i = 0; i < 3; ++i) dialog->addItem();
    EXPECT_EQ(dialog->cellText(0, "position"), "(0,0),(512,512)");
    EXPECT_EQ(dialog->cellText(0, "folderName"), "folder");
    dialog->list().selectRow(1);
    dialog->setSelectedValue("folderName", PropertyValue("middle"));
    dialog->list().selectRow(2);
    dialog->setSelectedValue("folderName", PropertyValue("last"));
    dialog->list().selectRow(1);
    dialog->removeItem();
    EXPECT_EQ(dialog->list().selectedRow(), 1u);
    EXPECT_EQ(dialog->cellText(1, "folderName"), "last");
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  const auto stored = [&] {
    const PropertyValue v = defaults.objectForKey("ODMulticopySettings");
    EXPECT_TRUE(v.asData());
    return v.asData() ? KeyedUnarchiver::unarchiveValueWithData(*v.asData()) : std::nullopt;
  };
  std::optional<PropertyValue> list = stored();
  ASSERT_TRUE(list && list->asArray());
  ASSERT_EQ(list->asArray()->size(), 2u);
  EXPECT_EQ(*(*list->asArray())[1].asDictionary()->objectForKey("folderName"), PropertyValue("last"));

  dialog = ODConvertAndModifyMulticopyDialog::convertAndModifyMulticopyDialog();
  runner_->script = [&](ODWindowController&) {
    EXPECT_EQ(dialog->items().size(), 2u);
    dialog->list().selectRow(0);
    dialog->removeItem();
  };
  runner_->pressOk = false;
  EXPECT_FALSE(dialog->runModalForHostWindow(nullptr));
  EXPECT_EQ(stored()->asArray()->size(), 2u);

  dialog = ODConvertAndModifyMulticopyDialog::convertAndModifyMulticopyDialog();
  runner_->script = [&](ODWindowController&) {
    while (dialog->list().itemsAvailable()) {
      dialog->list().selectRow(0);
      dialog->removeItem();
    }
  };
  runner_->pressOk = true;
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  list = stored();
  ASSERT_TRUE(list && list->asArray());
  EXPECT_TRUE(list->asArray()->empty());
}

// Multiple crop and collage, reached through the dispatcher of actions 66 and 73: the
// format is stored at once (it outlives Cancel), the regions only by OK; a name holding
// "/" is refused; a region file saved, opened and saved again is the same file; files
// with unusable regions are refused with their reason and leave the list alone.
TEST_F(EntryDialogs, MulticropAndMulticollageRegions) {
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "Debian's libplist-utils");
  ODUserDefaultsStore& defaults = *context()->stdUserDefaults();
  defaults.removeObjectForKey("ODMulticropSettings");
  defaults.setInteger(0, "ODMulticropExportAs");
  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    auto* dialog = dynamic_cast<ODConvertAndModifyMulticropDialog*>(&controller);
    ASSERT_NE(dialog, nullptr);
    dialog->addItem();
    EXPECT_EQ(dialog->cellText(0, "position"), "(0,0),(512,512)");
    EXPECT_EQ(dialog->cellText(0, "addToName"), "_part");
    dialog->setExportAsFormat(1);
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 66, {}, 0));
  EXPECT_EQ(defaults.integerForKey("ODMulticropExportAs"), 1);
  EXPECT_TRUE(defaults.objectForKey("ODMulticropSettings").isNull());

  const std::string folder = folders_.root.at("regions");
  fs::create_directories(folder);
  runner_->pressOk = true;
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyMulticropDialog&>(controller);
    dialog.addItem();
    dialog.setSelectedValue("left", PropertyValue(100));
    dialog.setSelectedValue("right", PropertyValue(300));
    EXPECT_EQ(dialog.cellText(0, "position"), "(100,0),(300,512)");
    EXPECT_FALSE(dialog.setSelectedName("../x"));
    EXPECT_TRUE(dialog.setSelectedName("_left"));
    dialog.addItem();
    ASSERT_TRUE(dialog.saveSettingsFile(folder + "/a.multicrop"));
    ASSERT_TRUE(dialog.openSettingsFile(folder + "/a.multicrop"));
    ASSERT_TRUE(dialog.saveSettingsFile(folder + "/b.multicrop"));
    const auto region = [](const char* l, const char* r, const char* name) {
      return std::string("<dict><key>left</key>") + l + "<key>top</key><integer>0</integer><key>right</key>" + r +
             "<key>bottom</key><integer>10</integer><key>addToName</key><string>" + name + "</string></dict>";
    };
    const std::pair<const char*, std::string> hostile[] = {
        {"right.multicrop", "<array>" + region("<integer>50</integer>", "<integer>10</integer>", "_a") + "</array>"},
        {"huge.multicrop", "<array>" + region("<integer>0</integer>", "<integer>40000</integer>", "_a") + "</array>"},
        {"escape.multicrop", "<array>" + region("<integer>0</integer>", "<integer>10</integer>", "../x") + "</array>"},
        {"text.multicrop", "<array>" + region("<string>a</string>", "<integer>10</integer>", "_a") + "</array>"},
    };
    for (const auto& [name, body] : hostile) {
      std::ofstream(folder + "/" + name) << "<plist version=\"1.0\">" << body << "</plist>";
      EXPECT_FALSE(dialog.openSettingsFile(folder + "/" + name)) << name;
    }
    std::ofstream(folder + "/dict.multicrop") << "<plist version=\"1.0\"><dict/></plist>";
    EXPECT_FALSE(dialog.openSettingsFile(folder + "/dict.multicrop"));
    EXPECT_EQ(dialog.items().size(), 2u);
  };
  ASSERT_TRUE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 66, {}, 0));
  EXPECT_EQ(test::captureCommand("cmp '" + folder + "/a.multicrop' '" + folder + "/b.multicrop' && echo same"), "same\n");
  EXPECT_NE(test::captureCommand("plistutil -i '" + folder + "/a.multicrop' -f xml -o -").find("<string>_left</string>"),
            std::string::npos);
  ASSERT_EQ(alerts_.size(), 5u);  // the name and the four files with unusable regions
  EXPECT_EQ(alerts_[1], "The settings file right.multicrop cannot be used.");
  const PropertyValue stored = defaults.objectForKey("ODMulticropSettings");
  ASSERT_TRUE(stored.asData());
  const std::optional<PropertyValue> list = KeyedUnarchiver::unarchiveValueWithData(*stored.asData());
  ASSERT_TRUE(list && list->asArray() && list->asArray()->size() == 2);
  EXPECT_EQ(*(*list->asArray())[0].asDictionary()->objectForKey("addToName"), PropertyValue("_left"));

  defaults.removeObjectForKey("ODMulticollageOverlay");
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyMulticollageDialog&>(controller);
    EXPECT_EQ(dialog.overlayFilename(), "overlay.png");
    dialog.setOverlayFilename("frame.png");
    dialog.addItem();
    EXPECT_EQ(dialog.cellText(0, "suffix"), "_part");
  };
  runner_->pressOk = false;
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 73, {}, 0));
  EXPECT_EQ(defaults.stringForKey("ODMulticollageOverlay"), "frame.png");
  EXPECT_TRUE(defaults.objectForKey("ODMulticollageSettings").isNull());
}

// The rename dialog over two photos: no option on leaves OK off, a new name for both
// shows the clash in red in both rows, a counter parts them; the metadata pop-up appends
// its placeholder each time it is chosen; a name with "/" is told as no valid name; and
// Cancel keeps what was changed.
TEST_F(EntryDialogs, RenamePreviewAndOKRule) {
  const std::string folder = folders_.root.at("photos");
  fs::create_directories(folder);
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(folder + "/" + name) << "x";
  uncheckAllRenameOptions(context());
  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyRenameDialog&>(controller);
    QDialog* window = dialog.window();
    QDialogButtonBox* buttons = window->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QAbstractButton* ok = buttons->buttons().value(0);
    auto* table = window->findChild<QTableWidget*>("_renamePreview");
    ASSERT_TRUE(ok && table);
    EXPECT_FALSE(ok->isEnabled());
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 1)->text(), "b.jpg");
    // Sub-folders: on while never set; switched off it is stored, and Uncheck All keeps it.
    auto* sub = window->findChild<QCheckBox*>("_renameSubFolders");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isChecked());
    sub->setChecked(false);
    ASSERT_FALSE(context()->stdUserDefaults()->objectForKey("ODRenameSubFolders").isNull());
    EXPECT_FALSE(context()->stdUserDefaults()->boolForKey("ODRenameSubFolders"));
    dialog.uncheckAll();
    EXPECT_FALSE(sub->isChecked());

    window->findChild<QLineEdit*>("_renameNewName")->setText("trip");
    EXPECT_TRUE(ok->isEnabled());
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(table->item(row, 1)->text(), "trip.jpg");
      EXPECT_EQ(table->item(row, 1)->foreground().color(), QColor(Qt::red));
      EXPECT_EQ(table->item(row, 0)->foreground().color(), QColor(Qt::black));
    }
    window->findChild<QCheckBox*>("_renameAddNumber")->setChecked(true);
    window->findChild<QLineEdit*>("_renameDigits")->setText("3");
    EXPECT_EQ(table->item(0, 1)->text(), "001trip.jpg");
    EXPECT_EQ(table->item(1, 1)->text(), "002trip.jpg");
    EXPECT_EQ(table->item(1, 1)->foreground().color(), QColor(Qt::black));
    // The step is held in 0 to 100,000: a typed negative one counts as 0.
    window->findChild<QLineEdit*>("_renameStep")->setText("-3");
    EXPECT_EQ(readRenameSettings(context()).indexStep, 0);
    window->findChild<QLineEdit*>("_renameStep")->setText("1");

    auto* templ = window->findChild<QLineEdit*>("_renameTemplate");
    templ->clear();
    dialog.appendMetadata(0);
    dialog.appendMetadata(0);
    EXPECT_EQ(templ->text(), "&name&name");

    dialog.uncheckAll();
    EXPECT_FALSE(ok->isEnabled());
    // Inserting at a position; an emptied position field means the first.
    window->findChild<QCheckBox*>("_renameInsertAt")->setChecked(true);
    window->findChild<QLineEdit*>("_renameInsertText")->setText("-");
    window->findChild<QLineEdit*>("_renameInsertPosition")->setText("2");
    EXPECT_EQ(table->item(0, 1)->text(), "a-.jpg");
    window->findChild<QLineEdit*>("_renameInsertPosition")->clear();
    EXPECT_EQ(table->item(0, 1)->text(), "-a.jpg");
    EXPECT_TRUE(ok->isEnabled());
    dialog.uncheckAll();
    EXPECT_EQ(templ->text(), "&name.&extension");
    window->findChild<QLineEdit*>("_renameBefore")->setText("x/");
    EXPECT_EQ(table->item(0, 1)->text(), "The new name x/a.jpg is not a valid file name.");
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(
      nullptr, 36, {folder + "/a.jpg", folder + "/b.jpg"}, 0));
  const RenameSettings kept = readRenameSettings(context());
  EXPECT_EQ(kept.addBeforeName, 1);
  EXPECT_EQ(kept.before, "x/");
}

// Each control of the rename dialog's further tabs reaches the engine: the preview of
// three files follows the option as it is set, the label options alone leave OK off,
// and the tab shown last comes back on the next showing after Cancel.
TEST_F(EntryDialogs, RenameControlsPreviewThroughTheEngine) {
  const std::string folder = folders_.root.at("names");
  fs::create_directories(folder);
  const std::vector<std::string> files = {folder + "/abcdef.jpg", folder + "/photo1.jpg", folder + "/my photo.JPG"};
  for (const std::string& file : files) std::ofstream(file) << "x";
  uncheckAllRenameOptions(context());
  context()->stdUserDefaults()->setInteger(0, "RenameTabIndex");
  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyRenameDialog&>(controller);
    QDialog* window = dialog.window();
    const auto box = [window](const char* name) { return window->findChild<QCheckBox*>(name); };
    const auto spin = [window](const char* name) { return window->findChild<QSpinBox*>(name); };
    const auto field = [window](const char* name) { return window->findChild<QLineEdit*>(name); };
    const auto combo = [window](const char* name) { return window->findChild<QComboBox*>(name); };
    struct Case {
      const char* what;
      std::function<void()> set;
      int row;
      const char* expected;
    };
    const Case cases[] = {
        {"remove 2..4 from the beginning",
         [&] {
           box("_renameRemoveBegin")->setChecked(true);
           spin("_renameBegin1")->setValue(2);
           spin("_renameBegin2")->setValue(4);
         },
         0, "aef.jpg"},
        {"remove 3..2 from the beginning",
         [&] {
           box("_renameRemoveBegin")->setChecked(true);
           spin("_renameBegin1")->setValue(3);
           spin("_renameBegin2")->setValue(2);
         },
         0, "abcdef.jpg"},
        {"remove 1..1 from the end", [&] { box("_renameRemoveEnd")->setChecked(true); }, 1, "photo.jpg"},
        {"remove a text",
         [&] {
           box("_renameRemoveText")->setChecked(true);
           field("_renameRemoveString")->setText("cd");
         },
         0, "abef.jpg"},
        {"replace a range",
         [&] {
           box("_renameReplaceRange")->setChecked(true);
           field("_renameReplaceWith")->setText("X");
         },
         0, "Xcdef.jpg"},
        {"a regular expression with groups",
         [&] {
           box("_renameRegularExpression")->setChecked(true);
           field("_renameRegexPattern")->setText("^(ab)(c)");
           field("_renameRegexWith")->setText("$2$1");
         },
         0, "cabdef.jpg"},
        {"a counter joined by a separator",
         [&] {
           window->findChild<QCheckBox*>("_renameAddNumber")->setChecked(true);
           box("_renameInsertSeparator")->setChecked(true);
           field("_renameSeparator")->setText("_");
         },
         1, "2_photo1.jpg"},
        {"the global index goes on",
         [&] {
           window->findChild<QCheckBox*>("_renameAddNumber")->setChecked(true);
           box("_renameUseGlobalIndex")->setChecked(true);
           spin("_renameGlobalIndex")->setValue(41);
         },
         0, "42abcdef.jpg"},
        {"the counter subtracted from the start",
         [&] {
           window->findChild<QCheckBox*>("_renameAddNumber")->setChecked(true);
           box("_renameSubtractIndex")->setChecked(true);
           field("_renameStart")->setText("10");
         },
         1, "8photo1.jpg"},
        {"the extension changed to .png",
         [&] {
           box("_renameChangeExtension")->setChecked(true);
           field("_renameExtension")->setText(".png");
         },
         0, "abcdef.png"},
        {"the extension changed to png",
         [&] {
           box("_renameChangeExtension")->setChecked(true);
           field("_renameExtension")->setText("png");
         },
         0, "abcdef.png"},
        {"the extension in upper case",
         [&] {
           box("_renameChangeExtension")->setChecked(true);
           combo("_renameExtensionKind")->setCurrentIndex(1);
         },
         0, "abcdef.JPG"},
        {"sentence case", [&] { box("_renameSentenceCase")->setChecked(true); }, 2, "My photo.Jpg"},
        {"title case", [&] { box("_renameTitleCase")->setChecked(true); }, 2, "My Photo.Jpg"},
        {"word case", [&] { box("_renameWordCase")->setChecked(true); }, 2, "My Photo.JPG"},
        {"upper case", [&] { box("_renameUppercase")->setChecked(true); }, 2, "MY PHOTO.JPG"},
        {"first character upper case", [&] { box("_renameFirstCharUppercase")->setChecked(true); }, 0, "Abcdef.jpg"},
        {"web safe", [&] { box("_renameWebSafe")->setChecked(true); }, 2, "my_photo.jpg"},
        {"web safe, case kept", [&] { box("_renameWebSafeCase")->setChecked(true); }, 2, "my_photo.JPG"},
        {"colons",
         [&] {
           box("_renameColons")->setChecked(true);
           field("_renameBefore")->setText("a:");
         },
         0, "a-abcdef.jpg"},
        {"slashes",
         [&] {
           box("_renameSlashes")->setChecked(true);
           field("_renameBefore")->setText("a/");
         },
         0, "a-abcdef.jpg"},
    };
    auto* table = window->findChild<QTableWidget*>("_renamePreview");
    ASSERT_NE(table, nullptr);
    for (const Case& c : cases) {
      dialog.uncheckAll();
      c.set();
      ASSERT_EQ(table->rowCount(), 3) << c.what;
      EXPECT_EQ(table->item(c.row, 1)->text().toStdString(), c.expected) << c.what;
      EXPECT_TRUE(dialog.enabledOKButton()) << c.what;
    }

    // The label options change no name: OK stays off, and they are stored all the same.
    dialog.uncheckAll();
    box("_renameLabel")->setChecked(true);
    field("_renameExtension1")->setText("JPG");
    combo("_renameLabel1")->setCurrentIndex(2);
    EXPECT_FALSE(dialog.enabledOKButton());
    const RenameSettings labelled = readRenameSettings(context());
    EXPECT_EQ(labelled.label, 1);
    EXPECT_EQ(labelled.labelKinds[0], 2);
    EXPECT_EQ(labelled.labelExtensions[0], "JPG");
    // Fields of a switched-off option are disabled.
    EXPECT_FALSE(spin("_renameBegin1")->isEnabled());
    box("_renameRemoveBegin")->setChecked(true);
    EXPECT_TRUE(spin("_renameBegin1")->isEnabled());

    window->findChild<QTabWidget*>("_renameTabs")->setCurrentIndex(2);
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 36, files, 0));
  EXPECT_EQ(context()->stdUserDefaults()->integerForKey("RenameTabIndex"), 2);
  runner_->script = [&](ODWindowController& controller) {
    EXPECT_EQ(controller.window()->findChild<QTabWidget*>("_renameTabs")->currentIndex(), 2);
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 36, files, 0));
}

// The named settings' pop-up over its folder: with none, Save and Delete are off and a
// cancelled Save As leaves the topmost fixed entry chosen; Save As lists the name on top
// and chooses it, once also when the name was taken; Save writes the changed options
// over the chosen one; choosing one loads it but leaves the labels and the DICOM option;
// Delete removes the chosen one and switches Save and Delete off; a name the folder
// cannot hold is refused in the name dialog, and files of another kind are not listed.
TEST_F(EntryDialogs, RenameNamedSettingsPopUp) {
  const std::string folder = folders_.root.at("named");
  fs::create_directories(folder);
  const std::string file = folder + "/a.jpg";
  std::ofstream(file) << "x";
  uncheckAllRenameOptions(context());
  std::optional<QString> saveAsName;  // none: the name dialog is cancelled
  bool refused = false;               // the name dialog said why its OK is off
  runner_->script = [&](ODWindowController& controller) {
    if (auto* ask = dynamic_cast<ODSimpleSaveSettingsAsDialog*>(&controller)) {
      if (saveAsName) ask->nameField()->setText(*saveAsName);
      refused = !ask->window()->findChild<QLabel*>("_refusedName")->isHidden();
      saveAsName && ask->okButton()->isEnabled() ? controller.okClick() : controller.cancelClick();
      return;
    }
    auto& dialog = dynamic_cast<ODConvertAndModifyRenameDialog&>(controller);
    QDialog* window = dialog.window();
    QComboBox* popUp = dialog.settingsPopUp();
    ASSERT_NE(popUp, nullptr);
    const auto titles = [popUp] {
      QStringList list;
      for (int i = 0; i < popUp->count(); ++i) list << popUp->itemText(i);
      return list;
    };
    const auto choose = [popUp](const QString& title) {
      const int index = popUp->findText(title);
      ASSERT_GE(index, 0) << title.toStdString();
      emit popUp->activated(index);
    };
    const auto enabled = [popUp](const QString& title) {
      auto* model = qobject_cast<QStandardItemModel*>(popUp->model());
      return model && model->item(popUp->findText(title))->isEnabled();
    };
    const QStringList fixed = {"No Named Setting", "Save As…", "Save", "Delete"};
    auto* before = window->findChild<QLineEdit*>("_renameBefore");
    auto* number = window->findChild<QCheckBox*>("_renameAddNumber");
    auto* table = window->findChild<QTableWidget*>("_renamePreview");
    ASSERT_TRUE(before && number && table);

    EXPECT_EQ(titles(), fixed);
    EXPECT_FALSE(enabled("Save"));
    EXPECT_FALSE(enabled("Delete"));
    choose("Save As…");
    EXPECT_EQ(dialog.settingsMenuItem(), 0);
    EXPECT_EQ(popUp->currentText(), "No Named Setting");

    before->setText("trip_");
    saveAsName = "trip";
    choose("Save As…");
    EXPECT_EQ(titles(), QStringList{"trip"} + fixed);
    EXPECT_EQ(popUp->currentText(), "trip");
    EXPECT_EQ(dialog.settingsMenuItem(), 1);
    EXPECT_TRUE(enabled("Save"));
    EXPECT_TRUE(enabled("Delete"));

    before->setText("work_");
    saveAsName = "work";
    choose("Save As…");
    EXPECT_EQ(titles().size(), 6);
    EXPECT_EQ(popUp->currentText(), "work");
    // A changed option keeps the chosen entry; Save writes it over that setting.
    number->setChecked(true);
    EXPECT_EQ(popUp->currentText(), "work");
    choose("Save");
    EXPECT_EQ(dialog.currentSettingsMenuItem(), dialog.settingsMenuItem());

    // Choosing loads every option the setting holds, not the labels nor DICOM.
    window->findChild<QCheckBox*>("_renameLabel")->setChecked(true);
    window->findChild<QCheckBox*>("_renameDICOM")->setChecked(true);
    choose("trip");
    EXPECT_EQ(before->text(), "trip_");
    EXPECT_FALSE(number->isChecked());
    // The preview follows the loaded options (the DICOM option, kept on, adds its "_"s).
    EXPECT_EQ(table->item(0, 1)->text(), "trip_a__.jpg");
    RenameSettings loaded = readRenameSettings(context());
    EXPECT_EQ(loaded.label, 1);
    EXPECT_EQ(loaded.addDICOM, 1);
    choose("work");
    EXPECT_EQ(before->text(), "work_");
    EXPECT_TRUE(number->isChecked());

    // The same name again replaces its file and is listed once.
    before->setText("again_");
    saveAsName = "trip";
    choose("Save As…");
    EXPECT_EQ(titles().count("trip"), 1);
    EXPECT_EQ(titles().size(), 6);
    EXPECT_EQ(popUp->currentText(), "trip");
    EXPECT_EQ(before->text(), "again_");

    // A name the folder cannot hold leaves the name dialog's OK off and says why.
    for (const char* bad : {".hidden", "a/b", "../up"}) {
      saveAsName = QString::fromLatin1(bad);
      choose("Save As…");
      EXPECT_TRUE(refused) << bad;
      EXPECT_EQ(titles().size(), 6) << bad;
    }
    EXPECT_TRUE(alerts_.empty());
    EXPECT_FALSE(fs::exists(renameSettingsFolder() + "/.hidden"));
    std::ofstream(renameSettingsFolder() + "/notes.txt") << "plain text";
    dialog.rebuildSettingsMenu();
    EXPECT_EQ(titles().size(), 6);

    choose("work");
    choose("Delete");
    EXPECT_FALSE(titles().contains("work"));
    EXPECT_EQ(titles().size(), 5);
    EXPECT_EQ(dialog.settingsMenuItem(), 0);
    EXPECT_EQ(popUp->currentText(), "No Named Setting");
    EXPECT_FALSE(enabled("Save"));
    EXPECT_FALSE(enabled("Delete"));
    EXPECT_FALSE(fs::exists(renameSettingsFolder() + "/work"));
    // With a named setting listed, a cancelled Save As chooses it, as it stands topmost.
    saveAsName.reset();
    choose("Save As…");
    EXPECT_EQ(popUp->currentText(), "trip");
    controller.cancelClick();
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 36, {file}, 0));
  EXPECT_EQ(listRenameSettingsFiles().value_or(std::vector<std::string>()), std::vector<std::string>{"trip"});
}

// The picture catalogue's options: the page shows how many thumbnails it holds and the
// count follows the caption lines; a settings file asking for a 10^9-pixel page, or with
// text where numbers belong, is held in the dialog's ranges; Cancel keeps the dialog's
// own changes out of the settings.
TEST_F(EntryDialogs, PictureCatalogGridAndHostileSettings) {
  T_ParameterRec* p = context()->paramPtr();
  setParamKatalogWidth(p, 640);
  setParamKatalogHeight(p, 480);
  setParamKatalogThumbWidth(p, 64);
  setParamKatalogThumbHeight(p, 52);
  setParamKatalogFontSize(p, 9);
  setParamKatalogDisplayName(p, 1);
  for (auto* off : {setParamKatalogDisplayIPTCCaption, setParamKatalogDisplayDimension, setParamKatalogDisplayFileSize,
                    setParamKatalogDisplayCreationDate, setParamKatalogDisplayModificationDate})
    off(p, 0);
  const std::string file = folders_.root.at("hostile.plist");
  std::ofstream(file) << "<plist version=\"1.0\"><dict><key>width</key><integer>1000000000</integer>"
                         "<key>height</key><integer>1000000000</integer><key>thumbnailWidth</key>"
                         "<integer>1000000000</integer><key>thumbnailHeight</key><string>huge</string></dict></plist>";
  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyCatalogPictureDialog&>(controller);
    const ODCatalogGrid nameOnly = dialog.grid();
    EXPECT_EQ(nameOnly.columns, 9);
    // What the dialog says is what the pages get.
    const auto pages = [&] { return pictureCatalogGrid(context(), PictureCatalogFont(context()).lineHeight()); };
    EXPECT_EQ(nameOnly.rows, pages().rows);
    auto* iptc = dialog.window()->findChild<QLabel*>("_catalogGrid");
    ASSERT_NE(iptc, nullptr);
    EXPECT_EQ(iptc->text(), QString("9 columns, %1 rows").arg(nameOnly.rows));
    for (QCheckBox* box : dialog.window()->findChildren<QCheckBox*>())
      if (box->text() == "Show the IPTC caption") box->setChecked(true);
    EXPECT_LT(dialog.grid().rows, nameOnly.rows);
    EXPECT_EQ(iptc->text(), QString("9 columns, %1 rows").arg(dialog.grid().rows));
    setParamKatalogDisplayIPTCCaption(p, 1);
    EXPECT_EQ(dialog.grid().rows, pages().rows);
    setParamKatalogDisplayIPTCCaption(p, 0);

    ASSERT_TRUE(dialog.loadSettings(file));
    EXPECT_EQ(getParamKatalogWidth(p), 16000);
    EXPECT_EQ(getParamKatalogThumbWidth(p), 15998);
    EXPECT_EQ(getParamKatalogThumbHeight(p), 52);  // text for a number leaves it
    EXPECT_EQ(dialog.grid().columns, 1);  // a thumbnail as wide as the page fits once
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 6, {}, 0));
  EXPECT_EQ(getParamKatalogDisplayIPTCCaption(p), 0);  // Cancel kept the check box to itself
}

// The picture catalogue's file name follows the chosen format (my.catalog.jpg shows as
// my.jpg and becomes my.png with PNG); a batch no longer saved shows as "No Batch",
// stored as no batch; the creator is taken from an application's package; OK stores
// the name, the caption font, the page number offset, the creator code and the caption
// and thumbnail switches. A stored depth of 2 shows as grey, written back as 4, and a
// palette beyond 2 as 2.
TEST_F(EntryDialogs, PictureCatalogNameFontAndSwitches) {
  T_ParameterRec* p = context()->paramPtr();
  p->katalogColorDepth = 2;  // written back as the record reports it: 4
  p->katalogColorPalette = 7;
  ODUserDefaultsStore& defaults = *context()->stdUserDefaults();
  defaults.setObject(PropertyValue(std::string("a batch since deleted")), "ODCatalogBatch");
  const std::string application = folders_.root.at("Viewer.app");
  fs::create_directories(application + "/Contents");
  std::ofstream(application + "/Contents/PkgInfo") << "APPLABCD";
  defaults.setObject(PropertyValue(std::string("my.catalog.jpg")), "ODKatalogDestFormatNameStr");
  defaults.setInteger(11, "ODKatalogFileFormatIndex");
  setParamKatalogThumbSharpen(p, 1);
  setParamKatalogDisplayNameWithPath(p, 0);
  QString family;
  runner_->script = [&](ODWindowController& controller) {
    QDialog* window = controller.window();
    auto* name = window->findChild<QLineEdit*>("_catalogName");
    auto* font = window->findChild<QComboBox*>("_catalogFont");
    ASSERT_TRUE(name && font);
    EXPECT_EQ(name->text(), "my.jpg");
    EXPECT_EQ(p->katalogColorDepth, 4);
    EXPECT_EQ(p->katalogColorPalette, 2);
    for (QComboBox* popup : window->findChildren<QComboBox*>())
      if (popup->findText("Grey") >= 0) {
        EXPECT_EQ(popup->currentText(), "Grey");
      }
    QComboBox* format = nullptr;
    for (QComboBox* popup : window->findChildren<QComboBox*>())
      if (popup->findText("PNG") >= 0) format = popup;
    ASSERT_NE(format, nullptr);
    format->setCurrentIndex(format->findText("PNG"));
    emit format->activated(format->currentIndex());
    EXPECT_EQ(name->text(), "my.png");
    ASSERT_GT(font->count(), 0);
    font->setCurrentIndex(font->count() - 1);
    family = font->currentText();
    for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
      if (box->text() == "Sharpen the thumbnails") box->setChecked(false);
      if (box->text() == "Show the name with its path") box->setChecked(true);
    }
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
      if (field->accessibleName() == "Page number offset:") typeInto(field, "7");

    auto* batch = window->findChild<QComboBox*>("_catalogBatch");
    auto* creator = window->findChild<QLineEdit*>("_catalogCreator");
    ASSERT_TRUE(batch && creator);
    EXPECT_EQ(batch->currentText(), "No Batch");
    EXPECT_EQ(creator->text(), "?");  // the first value, 63
    auto& dialog = dynamic_cast<ODConvertAndModifyCatalogPictureDialog&>(controller);
    EXPECT_FALSE(dialog.takeCreatorFromApplication(folders_.root.at("photos")));
    EXPECT_EQ(creator->text(), "?");
    EXPECT_TRUE(dialog.takeCreatorFromApplication(application));
    EXPECT_EQ(creator->text(), "ABCD");
    EXPECT_EQ(ODConvertAndModifyCatalogHTMLDialog::catalogSettingsFolder(), folders_.data() + "/Ordalith/HTML");
  };
  EXPECT_TRUE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 6, {}, 0));
  EXPECT_EQ(defaults.stringForKey("ODKatalogDestFormatNameStr"), "my.png");
  EXPECT_EQ(defaults.integerForKey("ODKatalogFileFormatIndex"), 26);
  EXPECT_EQ(defaults.stringForKey("ODCatalogFontName"), family.toStdString());
  EXPECT_EQ(getParamKatalogThumbSharpen(p), 0);
  EXPECT_EQ(getParamKatalogDisplayNameWithPath(p), 1);
  EXPECT_EQ(getParamKatalogIndexOffset(p), 7);
  EXPECT_EQ(defaults.stringForKey("ODCatalogBatch"), "");
  EXPECT_EQ(getParamKatalogCreatorDestFormat(p), 0x41424344u);
}

// The picture catalogue's page format: the save panel's active formats and the stored
// one, then "Show All", which lists every format with the chosen one kept; an inactive
// format chosen there is stored and names the pages.
TEST_F(EntryDialogs, PictureCatalogFormatsShowAll) {
  ODUserDefaultsStore& defaults = *context()->stdUserDefaults();
  defaults.setObject(PropertyValue(std::string("pages.jpg")), "ODKatalogDestFormatNameStr");
  defaults.setInteger(11, "ODKatalogFileFormatIndex");
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  const auto all = ODMenuHelper::saveFileFormats(0);
  const auto inactive = std::find_if(all.begin(), all.end(), [&](const ODFormatMenuItem& item) {
    return !table.isSaveFileTypeActive(item.tag) && getSaveFormatExtension(item.tag).has_value();
  });
  ASSERT_NE(inactive, all.end());
  runner_->script = [&](ODWindowController& controller) {
    auto* format = controller.window()->findChild<QComboBox*>("_catalogFormat");
    auto* name = controller.window()->findChild<QLineEdit*>("_catalogName");
    ASSERT_TRUE(format && name);
    // The active formats, a separator and "Show All"; the inactive one is not there yet.
    EXPECT_EQ(format->count(), int(ODMenuHelper::editorSaveFileFormats(0, false, 11).size()) + 1);
    EXPECT_EQ(format->itemText(format->count() - 1), "Show All");
    EXPECT_EQ(format->currentData().toLongLong(), 11);
    EXPECT_LT(format->findData(QVariant::fromValue(std::int64_t(inactive->tag))), 0);
    format->setCurrentIndex(format->count() - 1);
    emit format->activated(format->currentIndex());
    EXPECT_EQ(format->count(), int(all.size()));
    EXPECT_LT(format->findText("Show All"), 0);
    EXPECT_EQ(format->currentData().toLongLong(), 11);  // the chosen format stays chosen
    EXPECT_EQ(name->text(), "pages.jpg");
    format->setCurrentIndex(format->findData(QVariant::fromValue(std::int64_t(inactive->tag))));
    emit format->activated(format->currentIndex());
    EXPECT_EQ(name->text().toStdString(), "pages." + *getSaveFormatExtension(inactive->tag));
  };
  EXPECT_TRUE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 6, {}, 0));
  EXPECT_EQ(defaults.integerForKey("ODKatalogFileFormatIndex"), inactive->tag);
}

// The creator taken from an application chosen by its desktop entry: the program its
// Exec line names (by path, or by name in the search path) gives its creator; a program
// without one, or an entry without a program, keeps the field as it was.
TEST_F(EntryDialogs, CatalogCreatorFromDesktopEntry) {
  const std::string bin = folders_.root.at("bin");
  fs::create_directories(bin);
  const std::string program = bin + "/viewer", plain = bin + "/plain";
  for (const std::string& path : {program, plain}) {
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  }
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(program, &ref), noErr);
  ASSERT_EQ(changeFileTypeAndCreator(&ref, FOUR_CHAR_CODE("WXYZ"), FOUR_CHAR_CODE("APPL")), noErr);
  const auto entry = [&](const std::string& name, const std::string& exec) {
    const std::string path = folders_.root.at("applications") + "/" + name + ".desktop";
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    return path;
  };
  const std::string byPath = entry("viewer", program + " %F"), byName = entry("named", "viewer %U"),
                    none = entry("plain", plain), missing = entry("missing", "no-such-program-here %f");
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);
  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyCatalogPictureDialog&>(controller);
    auto* creator = controller.window()->findChild<QLineEdit*>("_catalogCreator");
    ASSERT_NE(creator, nullptr);
    creator->setText("KEEP");
    for (const std::string& kept : {none, missing, plain}) {
      EXPECT_FALSE(dialog.takeCreatorFromApplication(kept)) << kept;
      EXPECT_EQ(creator->text(), "KEEP") << kept;
    }
    EXPECT_TRUE(dialog.takeCreatorFromApplication(byPath));
    EXPECT_EQ(creator->text(), "WXYZ");
    creator->setText("KEEP");
    EXPECT_TRUE(dialog.takeCreatorFromApplication(byName));
    EXPECT_EQ(creator->text(), "WXYZ");
  };
  ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 6, {}, 0);
  qputenv("PATH", oldPath);
}

// The catalogue colours: the wells show the stored colours and OK stores the chosen
// ones, the text and page colours then kept apart (black text on a black page: the page
// turns white); Cancel stores no chosen colour, the HTML catalogue's Store and Cancel
// stores it and still ends as cancelled.
TEST_F(EntryDialogs, CatalogColoursStoredOnOKOnly) {
  T_ParameterRec* p = context()->paramPtr();
  const RGBColor black{0, 0, 0}, red{65535, 0, 0}, green{0, 65535, 0};
  setParamKatalogColorPicture(p, black);
  setParamKatalogThumbColor(p, black);
  setParamKatalogSquareColor(p, black);
  const auto same = [](RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyCatalogHTMLDialog&>(controller);
    auto* page = controller.window()->findChild<QPushButton*>("_catalogPageColor");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->toolTip(), "#000000");
    dialog.setShownColor(2, red);
    EXPECT_EQ(controller.window()->findChild<QPushButton*>("_catalogSquareColor")->toolTip(), "#ff0000");
  };
  EXPECT_TRUE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 6, {}, 0));
  EXPECT_TRUE(same(getParamKatalogSquareColor(p), red));
  EXPECT_TRUE(same(getParamKatalogThumbColor(p), black));
  EXPECT_TRUE(same(getParamKatalogColorPicture(p), RGBColor{65535, 65535, 65535}));

  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    dynamic_cast<ODConvertAndModifyCatalogHTMLDialog&>(controller).setShownColor(2, green);
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 6, {}, 0));
  EXPECT_TRUE(same(getParamKatalogSquareColor(p), red));
  runner_->script = [&](ODWindowController& controller) {
    dynamic_cast<ODConvertAndModifyCatalogHTMLDialog&>(controller).setShownColor(2, green);
    controller.window()->findChild<QPushButton*>("_catalogStoreAndCancel")->click();
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 5, {}, 0));
  EXPECT_TRUE(same(getParamKatalogSquareColor(p), green));
}

// The HTML catalogue's further settings: a stored text size of 40 shows as 30 and a
// thumbnail format of 7 as PNG, Cancel leaving both stored as they were and OK writing
// the shown ones; Return in a field of the page source makes a new line and does not
// end the dialog; a character set typed by name is kept; the texts, choices and
// switches are stored on OK; the JPEG and PNG buttons run the global save options.
TEST_F(EntryDialogs, HTMLCatalogTabsShowHeldValuesAndStoreOnOK) {
  T_ParameterRec* p = context()->paramPtr();
  ODUserDefaultsStore& defaults = *context()->stdUserDefaults();
  setParamKatalogFontSize(p, 40);
  setParamHtmlKatalogThumbnailformat(p, 7);
  EXPECT_EQ(catalogCharsetOfTag(10), "iso-8859-15");
  EXPECT_EQ(catalogCharsetOfTag(13), "");
  const auto field = [](QDialog* window, const QString& name) -> QWidget* {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (w->accessibleName() == name) return w;
    return nullptr;
  };
  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    QDialog* window = controller.window();
    auto* size = qobject_cast<QLineEdit*>(field(window, "Text size:"));
    auto* format = qobject_cast<QComboBox*>(field(window, "Thumbnail format:"));
    ASSERT_TRUE(size && format);
    EXPECT_EQ(size->text(), "30");
    EXPECT_EQ(format->currentText(), "PNG");
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 5, {}, 0));
  EXPECT_EQ(getParamKatalogFontSize(p), 40);
  EXPECT_EQ(getParamHtmlKatalogThumbnailformat(p), 7);

  runner_->pressOk = true;
  std::vector<std::string> saveOptionsShown;
  runner_->script = [&](ODWindowController& controller) {
    if (dynamic_cast<ODSaveOptionsJPEGDialog*>(&controller) || dynamic_cast<ODSaveOptionsPNGDialog*>(&controller)) {
      saveOptionsShown.push_back(dynamic_cast<ODSaveOptionsJPEGDialog*>(&controller) ? "JPEG" : "PNG");
      controller.cancelClick();
      return;
    }
    QDialog* window = controller.window();
    auto* head = qobject_cast<QPlainTextEdit*>(field(window, "In the head:"));
    ASSERT_NE(head, nullptr);
    head->setPlainText("<meta a>");
    head->moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(head, &press);
    head->insertPlainText("<meta b>");
    EXPECT_EQ(head->toPlainText(), "<meta a>\n<meta b>");
    EXPECT_TRUE(window->result() == 0 && runner_->code == -99);  // still open
    window->findChild<QComboBox*>("_catalogCharset")->setEditText("koi8-r");
    qobject_cast<QLineEdit*>(field(window, "Title:"))->setText("Harbour");
    auto* opens = qobject_cast<QComboBox*>(field(window, "A thumbnail opens:"));
    opens->setCurrentIndex(opens->findText("A new window"));
    for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
      if (box->text() == "Let robots index the pages") box->setChecked(true);
      if (box->text() == "Every page of a multi-page file") box->setChecked(false);
    }
    window->findChild<QPushButton*>("_catalogJPEGOptions")->click();
    window->findChild<QPushButton*>("_catalogPNGOptions")->click();
    controller.okClick();
  };
  EXPECT_TRUE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 5, {}, 0));
  EXPECT_EQ(getParamKatalogFontSize(p), 30);
  EXPECT_EQ(getParamHtmlKatalogThumbnailformat(p), 2);
  EXPECT_EQ(defaults.stringForKey("ODHTMLHead"), "<meta a>\n<meta b>");
  EXPECT_EQ(defaults.stringForKey("ODCatalogCharset"), "koi8-r");
  EXPECT_EQ(defaults.stringForKey("ODCatalogTitle"), "Harbour");
  EXPECT_EQ(getParamHtmlImagesOpenKind(p), 2);
  EXPECT_EQ(getParamHtmlRobots(p), 1);
  EXPECT_FALSE(defaults.boolForKey("ODHTMLCatalogAddAllPages"));
  EXPECT_EQ(saveOptionsShown, (std::vector<std::string>{"JPEG", "PNG"}));
}

// A settings file saved from the picture catalogue's dialog stores its values at once
// (Cancel afterwards keeps them) and, loaded into the HTML catalogue's dialog, sets
// what the file holds, also the HTML settings the picture dialog had stored.
TEST_F(EntryDialogs, CatalogSettingsFileFromOneDialogIntoTheOther) {
  T_ParameterRec* p = context()->paramPtr();
  setParamKatalogXAnz(p, 5);
  const std::string file = ODConvertAndModifyCatalogHTMLDialog::catalogSettingsFolder() + "/picture catalog.plist";
  const auto field = [](QDialog* window, const QString& name) {
    for (QLineEdit* w : window->findChildren<QLineEdit*>())
      if (w->accessibleName() == name) return w;
    return static_cast<QLineEdit*>(nullptr);
  };
  runner_->pressOk = false;
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyCatalogHTMLDialog&>(controller);
    QLineEdit* width = field(controller.window(), "Thumbnail width:");
    ASSERT_NE(width, nullptr);
    typeInto(width, "90");
    dialog.saveSettings(file);
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 6, {}, 0));
  EXPECT_EQ(getParamKatalogThumbWidth(p), 90);
  ASSERT_TRUE(fs::exists(file));

  setParamKatalogThumbWidth(p, 64);
  setParamKatalogXAnz(p, 3);
  runner_->script = [&](ODWindowController& controller) {
    auto& dialog = dynamic_cast<ODConvertAndModifyCatalogHTMLDialog&>(controller);
    ASSERT_TRUE(dialog.loadSettings(file));
    EXPECT_EQ(field(controller.window(), "Thumbnail width:")->text(), "90");
    EXPECT_EQ(field(controller.window(), "Columns:")->text(), "5");
  };
  EXPECT_FALSE(ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, 5, {}, 0));
  EXPECT_EQ(getParamKatalogXAnz(p), 5);
}

// The crop rectangle: typed values are held to 0-32000, OK stores them in the record and
// its preferences file keeps them over a restart; Cancel keeps the old values.
TEST_F(EntryDialogs, LosslessCropRectangle) {
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "Debian's libplist-utils");
  auto dialog = ODConvertAndModifyLosslessJPEGCroppingDialog::convertAndModifyLosslessJPEGCroppingDialog();
  runner_->script = [&](ODWindowController&) {
    typeInto(dialog->field(0), "16");
    typeInto(dialog->field(1), "8");
    typeInto(dialog->field(2), "40000");
    typeInto(dialog->field(3), "-5");
    EXPECT_EQ(dialog->field(2)->text(), "32000");
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  T_ParameterRec* record = ODUserDefaultsBridge::sharedUserDefaults()->paramPtr();
  EXPECT_EQ(getParamConvertAndModifyLosslessJPEGCroppingWidth(record), 32000);
  EXPECT_EQ(getParamConvertAndModifyLosslessJPEGCroppingHeight(record), 0);

  ODUserDefaultsBridge::sharedUserDefaults()->saveUserDefaults();
  const std::string preferences = test::captureCommand("cat " + UserDefaults::preferencesFolder() + "/*.plist | plistutil -i - -f xml -o -");
  EXPECT_NE(preferences.find("<key>lossless crop w</key>\n\t<integer>32000</integer>"), std::string::npos)
      << preferences;
  setParamConvertAndModifyLosslessJPEGCroppingWidth(record, 1);
  loadParameterRecord();  // as at the next start
  EXPECT_EQ(getParamConvertAndModifyLosslessJPEGCroppingWidth(record), 32000);

  dialog = ODConvertAndModifyLosslessJPEGCroppingDialog::convertAndModifyLosslessJPEGCroppingDialog();
  runner_->script = [&](ODWindowController&) {
    EXPECT_EQ(dialog->left(), 16u);
    EXPECT_EQ(dialog->field(1)->text(), "8");
    typeInto(dialog->field(0), "99");
  };
  runner_->pressOk = false;
  EXPECT_FALSE(dialog->runModalForHostWindow(nullptr));
  EXPECT_EQ(getParamConvertAndModifyLosslessJPEGCroppingLeft(record), 16);
}

// Flat copies as the user sets them up: the dialog's text and digits name the copies
// ("Trip 12/a.jpg" with 4 digits and "_x" becomes "0012_xa.jpg").
TEST_F(EntryDialogs, CopyFlatNamesFollowTheDialog) {
  auto dialog = ODConvertAndModifyDigitsDialog::convertAndModifyCopyFlatDialog();
  runner_->script = [&](ODWindowController&) {
    typeInto(dialog->addToNameField(), "_x");
    typeInto(dialog->digitsField(), "4");
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  context()->stdUserDefaults()->setObject(PropertyValue(dialog->addToName()), "ODConvertAndModifyCopyFlatAddToName");
  context()->stdUserDefaults()->setInteger(dialog->digits(), "ODConvertAndModifyCopyFlatDigits");

  const std::string root = folders_.root.at("Root"), out = folders_.root.at("Out");
  fs::create_directories(root + "/Trip 12");
  fs::create_directories(out);
  std::ofstream(root + "/Trip 12/a.jpg") << "aaa";
  FSRef rootRef{}, outRef{}, tripRef{}, copy{};
  ASSERT_EQ(FSRefFromPOSIXPath(root, &rootRef), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(out, &outRef), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(root + "/Trip 12", &tripRef), noErr);
  ODBatchFileEntry listed{};
  listed.volume = getFSRefVolumeRefNum(&tripRef);
  getFolderDirID(&tripRef, &listed.directoryID);
  listed.name[0] = 5;
  std::memcpy(listed.name + 1, "a.jpg", 5);
  listed.dataSize = 3;
  ASSERT_TRUE(copyListedFileFlat(context(), &listed, &copy, false, false, &rootRef, &outRef));
  EXPECT_TRUE(fs::exists(out + "/0012_xa.jpg"));
}

}  // namespace
}  // namespace od
