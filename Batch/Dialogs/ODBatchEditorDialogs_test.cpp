// The batch editor's dialogs and the run actions' option dialogs offscreen, each run by a
// scripted modal runner that plays the user's part: the add dialog over a fixture
// catalogue, the edit dialog's growth, the save-as question, the presets manager, the
// dispatcher's table with the stored preferences read back by plistutil, and the small
// dialogs' stores and limits.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <fstream>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Batch/Editor/BatchEditorTestSupport.h"
#include "Batch/Dialogs/ODBatchEditorDialogs.h"
#include "Batch/Dialogs/ODConvertAndModifyListDialogs.h"
#include "Batch/Dialogs/ODBatchSettingsViews.h"
#include "Effects/CoreImageFilters/ImageFilters.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODConditionBatchControllers.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Plays a modal session without an event loop: the call runs the script and comes straight back.
// The value -99 means that nobody has ended the session yet. A script that ends it through a
// button decides the result itself; one that leaves the dialog open lets pressOk choose between OK
// and Cancel.
struct ScriptedRunner : ODModalRunner {
  std::function<void(ODWindowController&, QDialog&)> script;
  bool pressOk = true;
  long code = -99;
  std::vector<QString> shown;
  long runModalForWindow(ODWindowController& controller, QDialog& window) override {
    // One runner serves several dialogs in a test, so the last session's code is cleared first;
    // otherwise it would pass for an answer to this one and the fallback click would be skipped.
    code = -99;
    shown.push_back(controller.windowName());
    if (script) script(controller, window);
    // Still -99 after the script: the session needs an end. If the controller refuses this click
    // as well, -99 itself is returned.
    if (code == -99) {
      if (pressOk)
        controller.okClick();
      else
        controller.cancelClick();
    }
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

// Enters text in one step. QLineEdit::setText does not emit editingFinished, so the signal is sent
// by hand to make the dialog take the value over. The assertion leaves only this helper, not the
// calling test.
void type(QLineEdit* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->setText(text);
  emit field->editingFinished();
}


// Installs the scripted runner and the interface services for each test and takes them away
// afterwards. Both are shared by the whole program, so a test that skipped the teardown would
// leave its answers to the next one.
class BatchDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner_ = std::make_shared<ScriptedRunner>();
    // The fixture keeps its own pointer to the installed runner, so a test can change the script
    // or pressOk between two dialogs without installing it again.
    ODWindowController::setModalRunner(runner_);
    ODInterfaceServices services;
    // The services capture the fixture itself and read the answers when they are called, so a test
    // may change an answer at any time before the question comes. They must be reset before the
    // fixture is destroyed.
    services.alert = [this](const ODAlertRequest& r) {
      alerts_.push_back(r.message);
      return alertAnswer_;
    };
    services.openPanel = [this]() { return openAnswer_; };
    installInterfaceServices(services);
    catalogue_ = test::batchEditorCatalogue();
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    resetInterfaceServices();
  }
  std::shared_ptr<ScriptedRunner> runner_;
  std::unique_ptr<ODBatchesCollection> catalogue_;
  std::vector<std::string> alerts_;
  int alertAnswer_ = kODAlertDefaultReturn;
  // Empty stands for a cancelled open panel; a test puts a value here to choose a file.
  std::optional<ODOpenPanelAnswer> openAnswer_;
};

// Searches depth first in column 0 and looks at a row before its children, so of several rows with
// the same name the first from the top is returned. An invalid index means that no row has the
// name.
QModelIndex findRow(QAbstractItemModel* m, const QString& name, const QModelIndex& parent = {}) {
  for (int r = 0; r < m->rowCount(parent); ++r) {
    const QModelIndex i = m->index(r, 0, parent);
    if (i.data().toString() == name) return i;
    if (QModelIndex inner = findRow(m, name, i); inner.isValid()) return inner;
  }
  return {};
}

// Names of the top level only, in their shown order. With the categories shown these are the
// categories; with a search they are the hits themselves.
QStringList topRows(QAbstractItemModel* m) {
  QStringList out;
  for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
  return out;
}

TEST_F(BatchDialogs, AddDialogOutlineSearchAddingAndDrops) {
  ODAddBatchFunctionDialog dialog(catalogue_.get());
  auto* outline = dialog.outlineModel();
  // OK follows the number of functions in the model: off at none, on from the first one.
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  const QModelIndex size = findRow(outline, "Size");
  EXPECT_FALSE(outline->flags(size) & Qt::ItemIsSelectable);
  EXPECT_EQ(outline->mimeData({size}), nullptr);  // a category is not dragged
  // Adding a category's row does nothing, and the count stays 0.
  dialog.addBatchFromList(size);
  EXPECT_EQ(dialog.model().count(), 0u);
  const QModelIndex scale = findRow(outline, "Scale");
  EXPECT_FALSE(scale.data(Qt::DecorationRole).value<QImage>().isNull());
  // The signal is emitted directly because the window is never shown here; the dialog answers it
  // as it would a real double click.
  emit dialog.outlineView()->doubleClicked(scale);
  ASSERT_EQ(dialog.batchView()->items().size(), 1u);
  EXPECT_EQ(dialog.batchView()->items()[0]->title(), "Scale");
  EXPECT_NE(dialog.batchView()->items()[0]->view(), nullptr);  // the scale function's settings
  EXPECT_TRUE(dialog.okButton()->isEnabled());

  dialog.searchField()->setText("blur");
  EXPECT_TRUE(dialog.sortingType()->isHidden());
  EXPECT_EQ(dialog.tableLabel()->text(), "Search results:");
  // The search looks inside the names and ignores case, and its hits are listed without their
  // categories: "blur" finds both "Blur" and "Motion Blur".
  EXPECT_EQ(topRows(outline), (QStringList{"Blur", "Motion Blur"}));
  // The image filter is told from the program's own functions in the results.
  dialog.searchField()->setText("sepia");
  // An accent does not count either: "sepia" typed plainly finds the name written with an accented
  // e.
  EXPECT_EQ(topRows(outline), (QStringList{"S\u00e9pia (Filter)"}));
  dialog.searchField()->clear();
  EXPECT_FALSE(dialog.sortingType()->isHidden());
  EXPECT_EQ(topRows(outline), (QStringList{"Size", "Conditions", "Core Image Filters"}));

  // A function dragged from the outline and dropped above the first panel.
  std::unique_ptr<QMimeData> mime(outline->mimeData({findRow(outline, "End If")}));
  // The caller owns the data from mimeData, and the drop event only points to it, so it has to
  // outlive the event.
  ASSERT_TRUE(mime);
  // A height of 5 falls into the upper part of the first panel, which puts the new function at
  // index 0 and moves Scale to index 1.
  QDropEvent drop(QPointF(20, 5), Qt::CopyAction, mime.get(), Qt::NoButton, {});
  // QWidget declares event as protected while QObject has it public, hence the cast; the call is
  // virtual and still reaches the view.
  static_cast<QObject*>(dialog.batchView())->event(&drop);
  ASSERT_EQ(dialog.model().count(), 2u);
  EXPECT_EQ(dialog.model().titleAt(0), "End If");
  EXPECT_EQ(dialog.batchView()->items()[0]->view(), nullptr);  // no settings: a header only

  dialog.setOKButtonTitle("Save As...");
  EXPECT_EQ(dialog.okButton()->text(), "Save As...");
  // The first close removes "End If" and leaves Scale, so OK stays on. The second empties the list
  // and turns it off. Events are processed after each click so that anything the click posts is
  // done before the checks.
  dialog.batchView()->items()[0]->closeButton()->click();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.okButton()->isEnabled());
  dialog.batchView()->items()[0]->closeButton()->click();
  QApplication::processEvents();
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  EXPECT_TRUE(dialog.batchView()->items().empty());
}

// A function whose view the test can size freely. It declares settings, so the edit dialog shows a
// view and a Cancel button, and its description ignores the properties, which makes the text easy
// to recognise.
struct TallController : ODBatchController {
  static constexpr const char* kClassName = "ODTallTestBatchController";
  static constexpr bool kHasProperties = true;
  static ODOrderedDictionary defaultBatchProperties() {
    ODOrderedDictionary d;
    d.setObject(PropertyValue(7777), "action");
    return d;
  }
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary&) { return "tall"; }
};

TEST_F(BatchDialogs, EditDialogGrowsWithItsViewAndHidesCancelWithoutSettings) {
  registerBatchFunctionClass<TallController>();
  ODEditBatchFunctionDialog dialog;
  // Taken while the dialog has no function yet. The view made below has the same width and is 120
  // higher, so the window must grow by exactly 120 in height and by nothing in width.
  const QSize placeholder = dialog.batchView()->size();
  // The maker takes the size by value because nothing here unregisters it, and it may outlast this
  // test's locals.
  ODBatchSettingsViews::registerViewMaker(TallController::kClassName, [placeholder](ODBatchController&) {
    auto w = std::make_unique<QWidget>();
    w->setFixedSize(placeholder + QSize(0, 120));
    return w;
  });
  const QSize before = dialog.window()->size();
  ODOrderedDictionary tall;
  tall.setObject("Tall", "name");
  tall.setObject(TallController::kClassName, "controller");
  dialog.setBatchProperties(tall);
  EXPECT_EQ(dialog.window()->windowTitle(), "Tall");
  EXPECT_EQ(dialog.window()->size(), before + QSize(0, 120));
  EXPECT_FALSE(dialog.cancelButtonHidden());
  EXPECT_EQ(*dialog.batchDescription(), "tall");

  ODEditBatchFunctionDialog endIf;
  ODOrderedDictionary e;
  // No name is given, so the window title stays empty. The function has no settings to discard,
  // which is why the dialog hides Cancel.
  e.setObject(ODEndIfBatchController::kClassName, "controller");
  endIf.setBatchProperties(e);
  EXPECT_TRUE(endIf.cancelButtonHidden());
  EXPECT_TRUE(endIf.cancelButton()->isHidden());
  EXPECT_EQ(endIf.window()->windowTitle(), "");
}

// Every function of the installed catalogue, added in the add dialog and opened in the
// edit dialog: each with settings shows its view in both, and a value changed in that
// view reaches the function's settings; those without settings show a header only. The
// remove button stays clear of the title.
TEST_F(BatchDialogs, EveryCatalogueFunctionCanBeSetInTheAddAndEditDialogs) {
  struct Case {
    const char* name;
    const char* key;         // null: the function has no settings
    const char* typed;       // typed into the view's first field; null: its first switch is clicked
    PropertyValue expected;  // the value stored under the key
  };
  // The type of the expected value matters as much as its number: typed figures are stored as
  // floating-point numbers, name texts as strings and the switch as a boolean.
  const Case cases[] = {
      {"Scale", "width", "50", PropertyValue(50.0)},
      {"Scale Long Edge", "longEdge", "1280", PropertyValue(1280.0)},
      {"Print Size of Long Edge", "longEdge", "5.5", PropertyValue(5.5)},
      {"Scale to Pixel Count", "pixelCount", "2000000", PropertyValue(2000000.0)},
      {"Maximum Size", "maxWidth", "800", PropertyValue(800.0)},
      {"Resolution", "horizontalResolution", "150", PropertyValue(150.0)},
      {"If", "depthActive", nullptr, PropertyValue(true)},
      {"Do Not Export If Name", "text", "raw", PropertyValue("raw")},
      {"Do Export If Name", "text", "keep", PropertyValue("keep")},
      {"Else", nullptr, nullptr, {}},
      {"EndIf", nullptr, nullptr, {}},
      {"Stop", nullptr, nullptr, {}},
      {"Do Not Export", nullptr, nullptr, {}},
      {"Ignore Even Pages", nullptr, nullptr, {}},
  };
  // Changes the first control of its kind in the view, so each row's key must belong to that
  // control. A failed assertion ends only this lambda; the checks after the call still run.
  const auto change = [](QWidget* view, const Case& c) {
    if (c.typed) {
      const QList<QLineEdit*> fields = view->findChildren<QLineEdit*>();
      ASSERT_FALSE(fields.isEmpty());
      // Typed as a user types: the field stores what is typed, then the entry ends.
      fields.first()->selectAll();
      // Key events are sent rather than setText so that the field also emits its signals for user
      // edits. Selecting everything first makes the first key replace the old value.
      QTest::keyClicks(fields.first(), c.typed);
      QTest::keyClick(fields.first(), Qt::Key_Return);
    } else {
      const QList<QCheckBox*> boxes = view->findChildren<QCheckBox*>();
      ASSERT_FALSE(boxes.isEmpty());
      boxes.first()->click();
    }
  };
  ODAddBatchFunctionDialog add;
  add.window()->show();  // laid out as the user sees it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QModelIndex row = findRow(add.outlineModel(), c.name);
    ASSERT_TRUE(row.isValid());
    // A double click appends, so the count before it is the index of the new function: with 0
    // functions before, the new one is at index 0.
    const std::size_t before = add.model().count();
    emit add.outlineView()->doubleClicked(row);
    // The new panel has to be laid out before the position of its remove button can be measured.
    QApplication::processEvents();
    ASSERT_EQ(add.model().count(), before + 1);
    ODBatchListViewItem* item = add.batchView()->items().back();
    EXPECT_EQ(item->title(), c.name);
    // The title is drawn from x 20 in the header's font; the remove button lies right of it.
    QFont font = item->font();
    font.setPixelSize(13);
    EXPECT_GE(item->closeButton()->x(), 20 + QFontMetrics(font).horizontalAdvance(c.name)) << "over the title";
    if (!c.key) {
      EXPECT_EQ(item->view(), nullptr);
    } else {
      ASSERT_NE(item->view(), nullptr);
      change(item->view(), c);
      const PropertyValue* stored = add.model().controllerAt(before)->properties().objectForKey(c.key);
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(*stored, c.expected);
    }

    ODEditBatchFunctionDialog edit;
    ODBatchController* function = add.model().controllerAt(before);
    // The edit dialog gets the function as the add dialog left it, with the typed value inside.
    // The name is added because the dialog takes its window title from that key.
    ODOrderedDictionary properties = *function->batchProperties();
    properties.setObject(c.name, "name");
    edit.setBatchProperties(properties);
    EXPECT_EQ(edit.window()->windowTitle(), c.name);
    EXPECT_EQ(edit.cancelButtonHidden(), c.key == nullptr);
    // Only direct children are counted, so the fields inside the settings view do not add to the
    // number: one child is the view, none means there are no settings.
    const QList<QWidget*> views = edit.batchView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (!c.key) {
      EXPECT_TRUE(views.isEmpty());
      continue;
    }
    ASSERT_EQ(views.size(), 1);
    if (c.typed) {
      // The value 1100 appears nowhere in the table, so finding it afterwards proves that the edit
      // dialog's view wrote it and that it is not left from the add dialog.
      change(views.first(), {c.name, c.key, "1100", PropertyValue(1100.0)});
      // The dictionary is held in a local because objectForKey returns a pointer to a value inside
      // it, which must stay alive for the comparison.
      const std::shared_ptr<ODOrderedDictionary> edited = edit.batchProperties();
      const PropertyValue* stored = edited->objectForKey(c.key);
      ASSERT_NE(stored, nullptr);
      // The same keys give different types: a name function keeps the string "1100", a size
      // function the number 1100.
      EXPECT_EQ(*stored, c.expected.asString() ? PropertyValue("1100") : PropertyValue(1100.0));
    } else {
      change(views.first(), c);  // the stored switch is on: a click turns it off
      const std::shared_ptr<ODOrderedDictionary> edited = edit.batchProperties();
      EXPECT_EQ(*edited->objectForKey(c.key), PropertyValue(false));
    }
  }
}

TEST_F(BatchDialogs, SaveAsAsksBeforeReplacingAndKeepsNamesInsideTheFolder) {
  test::ScratchFolder folder;
  std::ofstream(folder.file("Monthly")) << "batch";
  std::filesystem::create_directory(folder.file("Sub"));
  // Without a folder there is nowhere to save, and no dialog is made.
  EXPECT_EQ(ODSaveBatchAsDialog::saveBatchAsDialogInFolder(QString()), nullptr);
  auto dialog = ODSaveBatchAsDialog::saveBatchAsDialogInFolder(QString::fromStdString(folder.path()));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->okButton()->isEnabled());
  // A name with a slash or one that means a folder itself would lead out of the chosen folder, so
  // OK stays off for it.
  for (const char* bad : {"a/b", ".", "..", "/etc"}) {
    dialog->nameField()->setText(bad);
    EXPECT_FALSE(dialog->okButton()->isEnabled()) << bad;
  }

  // Replace question answered Cancel: the dialog stays, the name too; then Cancel.
  alertAnswer_ = kODAlertAlternateReturn;
  // The clicks on OK happen inside the session. A code still at -99 shows that a click was refused
  // and the dialog stayed open with the typed name.
  runner_->script = [&](ODWindowController&, QDialog&) {
    dialog->nameField()->setText("Monthly");
    dialog->okButton()->click();
    EXPECT_EQ(runner_->code, -99);
    EXPECT_EQ(dialog->fileName(), "Monthly");
    // A folder of the name is never replaced by a file: said, and the dialog stays.
    dialog->nameField()->setText("Sub");
    dialog->okButton()->click();
    EXPECT_EQ(runner_->code, -99);
  };
  // The script leaves the dialog unanswered, so the runner presses Cancel and the call returns
  // false.
  runner_->pressOk = false;
  EXPECT_FALSE(dialog->runModalForHostWindow(nullptr));
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_EQ(alerts_[0], "\"Monthly\" batch already exists. Do you want to replace it?");
  EXPECT_NE(alerts_[1].find("\"Sub\" is a folder"), std::string::npos);

  // No file named "Weekly" exists, so OK ends the session without a question. The runner's Cancel
  // is not used although pressOk is still false, and the number of alerts stays at 2.
  runner_->script = [&](ODWindowController&, QDialog&) {
    dialog->nameField()->setText("Weekly");
    dialog->okButton()->click();
  };
  EXPECT_TRUE(dialog->runModalForHostWindow(nullptr));
  EXPECT_EQ(dialog->filePath(), QString::fromStdString(folder.path()) + "/Weekly");
  EXPECT_EQ(alerts_.size(), 2u);
}

TEST_F(BatchDialogs, PresetsManagerAddsNamedCopiesOfTheTemplate) {
  auto dialog = ODExportPresetsManagerDialog::presetsManagerDialog();
  auto t = std::make_shared<ODAdjustmentsExportPreset>();
  // A mark to tell a copy of the template from a preset with default values.
  t->dstFormatType = 3;
  dialog->setTemplatePreset(t);
  dialog->setPresets({});
  // The button and the direct call take the same path, giving two presets. The first gets the
  // plain name; the second finds it taken and gets the number 1. The newest row becomes the
  // current one.
  dialog->window()->findChild<QPushButton*>("addButton")->click();
  dialog->addNewPreset();
  ASSERT_EQ(dialog->presetsController()->count(), 2);
  EXPECT_EQ(dialog->presetsController()->item(1)->text(), "New Export Preset 1");
  EXPECT_EQ(dialog->presetsController()->currentRow(), 1);
  EXPECT_EQ(dialog->presetNamed("New Export Preset")->dstFormatType, 3);
}

TEST_F(BatchDialogs, FilterPanelStoresItsValues) {
  installImageFilters();
  // The same record for a filter of the catalogue (the filter panel's controls) and for
  // one the filter interface lacks (plain fields).
  for (const char* name : {"CIColorMonochrome", "ODStoredElsewhere"}) {
    SCOPED_TRACE(name);
    // The factory gives the same inputs for whatever name it is asked, so the two passes differ
    // only in whether the filter interface knows the name. The image input has no default value.
    setFilterFactory([](const std::string& n) -> std::optional<ODFilterRecord> {
      ODFilterRecord f;
      f.className = n;
      f.inputs = {{"inputImage", "Image", std::nullopt},
                  {"inputColor", "Color", ODFilterValue::color(0, 0, 0, 0.5)},
                  {"inputIntensity", "Intensity", ODFilterValue::number(1)}};
      return f;
    });
    auto entry = ODBatch::componentWithName("Mono");
    entry->addPropertiesFromDictionary([name] {
      ODOrderedDictionary d;
      d.setObject(name, "filterName");
      return d;
    }());
    auto controller = ODBatchController::batchControllerWithBatch(ODCIFilterBatchController::kClassName, *entry);
    auto view = ODBatchSettingsViews::viewForController(*controller);
    auto* panel = dynamic_cast<ODCIFilterBatchView*>(view.get());
    ASSERT_TRUE(panel);
    if (panel->filterPanel()) {
      // The control's object name joins the value's class and the input's key.
      auto* intensity = view->findChild<QDoubleSpinBox*>("NSNumber#inputIntensity");
      ASSERT_TRUE(intensity);
      EXPECT_EQ(intensity->value(), 1);
      intensity->setValue(0.25);
    } else {
      type(panel->fieldsForKey("inputIntensity").at(0), "0.25");
    }
    EXPECT_EQ(panel->filterPanel() != nullptr, std::string(name) == "CIColorMonochrome");
    panel->chooseColor("inputColor", QColor(255, 0, 0));
    // Each set input is written as its label and value in braces with a space after it, in the
    // order of the record. The image input is left out, and the colour shows as hexadecimal
    // without its opacity.
    EXPECT_EQ(*controller->batchDescription(), "{Color:\uFFED#ff0000} {Intensity:0.25} ");
    setFilterFactory(nullptr);
  }
}

// A copy-flat or multiple-PDF dialog as those windows will register it: it shows what
// the dispatcher gives it and the script may change it.
TEST_F(BatchDialogs, DispatcherTable) {
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "Debian's libplist-utils");
  using H = ODConvertAndModifyOptionsDialogsHelper;
  test::ScratchFolder folder;
  // Set before the store is made so that the preferences go to the scratch folder and not to the
  // user's own; it is unset at the end.
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  UserDefaults store("org.test.dispatcher");
  store.registerDefaults(*ODUserDefaults::defaultsToRegister());
  // The shared context now refers to a store that lives on this function's stack, so it must be
  // released before the function returns.
  ODBContextManager::sharedInstance()->setStandardUserDefaults(std::make_shared<ODStandardUserDefaults>(&store));

  runner_->pressOk = false;
  // Format 17 makes action 1 ask for options. The same action with format 11, below, asks for
  // nothing and returns true even though the runner would cancel, and the list of shown windows
  // stays at one.
  EXPECT_FALSE(H::runOptionDialogIfNeedForWindow(nullptr, 1, {}, 17));
  EXPECT_EQ(runner_->shown, (std::vector<QString>{"ODConvertAndModifyPICSDialog"}));
  for (auto [action, format] : std::vector<std::pair<int, int>>{{1, 11}, {60, 0}, {9, 0}, {11, 0}, {33, 0}})
    EXPECT_TRUE(H::runOptionDialogIfNeedForWindow(nullptr, action, {}, format)) << action;
  EXPECT_EQ(runner_->shown.size(), 1u);

  // The master-file panel cancelled: false, the master kept.
  FSRef before{};
  // The first byte serves as a mark: 42 must survive the cancelled panel and be gone once a file
  // is chosen.
  before.hidden[0] = 42;
  setParamConvertAndModifyRepairTIFFMaster(ODUserDefaultsBridge::sharedUserDefaults()->paramPtr(), &before);
  EXPECT_FALSE(H::runOptionDialogIfNeedForWindow(nullptr, 15, {}, 0));
  FSRef after{};
  getParamConvertAndModifyRepairTIFFMaster(ODUserDefaultsBridge::sharedUserDefaults()->paramPtr(), &after);
  EXPECT_EQ(after.hidden[0], 42);
  // A chosen file becomes the master.
  std::ofstream(folder.file("master.tif")) << "II*";
  openAnswer_ = ODOpenPanelAnswer{{folder.file("master.tif")}, 1};
  EXPECT_TRUE(H::runOptionDialogIfNeedForWindow(nullptr, 15, {}, 0));
  getParamConvertAndModifyRepairTIFFMaster(ODUserDefaultsBridge::sharedUserDefaults()->paramPtr(), &after);
  EXPECT_NE(after.hidden[0], 42);

  // Rename, multiple crop and multiple collage have their dialogs.
  for (const int action : {36, 66, 73}) EXPECT_TRUE(H::isActionAvailable(action, 0)) << action;

  EXPECT_TRUE(H::isActionAvailable(58, 0));
  store.setObject(PropertyValue("_flat"), "ODConvertAndModifyCopyFlatAddToName");
  store.setObject(PropertyValue(4), "ODConvertAndModifyCopyFlatDigits");
  // plistutil reads the file and not the store, so the values have to be written out before each
  // reading.
  ASSERT_TRUE(store.synchronize());
  const std::string file = UserDefaults::preferencesFolder() + "/org.test.dispatcher.plist";
  auto read = [&] { return test::captureCommand("plistutil -i " + file + " -f xml -o -"); };
  const std::string stored = read();
  // Makes sure the reading worked; two failed readings would be equal too, and the comparison
  // after Cancel would prove nothing.
  ASSERT_NE(stored.find("<string>_flat</string>"), std::string::npos) << stored;
  // The copy-flat dialog shows the stored values; Cancel stores nothing.
  QString shownText, shownDigits;
  // Used for both dialogs below. It notes what is shown before typing 9, so the noted digits are
  // the stored ones. The cast to a reference throws if another kind of dialog comes up.
  runner_->script = [&](ODWindowController& controller, QDialog& window) {
    auto* digits = dynamic_cast<ODConvertAndModifyDigitsDialog&>(controller).digitsField();
    auto* text = dynamic_cast<ODConvertAndModifyDigitsDialog&>(controller).addToNameField();
    // A dialog without a text field returns null here, noted as "none".
    shownText = text ? text->text() : QString("none");
    shownDigits = digits->text();
    type(digits, "9");
    (void)window;
  };
  runner_->pressOk = false;
  EXPECT_FALSE(H::runOptionDialogIfNeedForWindow(nullptr, 58, {}, 0));
  EXPECT_EQ(shownText, "_flat");
  EXPECT_EQ(shownDigits, "4");
  ASSERT_TRUE(store.synchronize());
  // The whole output is compared, so a change to any key would be noticed, not only one to the
  // digits.
  EXPECT_EQ(read(), stored);

  runner_->pressOk = true;
  // The same script with OK: 6 is shown first, then the typed 9 is stored under the PDF dialog's
  // own key.
  EXPECT_TRUE(H::runOptionDialogIfNeedForWindow(nullptr, 61, {}, 0));
  EXPECT_EQ(shownText, "none") << "the PDF dialog has no text";
  EXPECT_EQ(shownDigits, "6");  // the registered default
  runner_->script = nullptr;
  ASSERT_TRUE(store.synchronize());
  EXPECT_NE(read().find("<key>ODConvertAndModifyMergePDFDigits</key>\n\t<integer>9</integer>"), std::string::npos)
      << read();
  // Done while the local store still exists, since the context must not keep a pointer to it.
  ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(BatchDialogs, SmallDialogsStoresAndLimits) {
  ODUserDefaultsBridge* record = ODUserDefaultsBridge::sharedUserDefaults();
  // Creator: stored "ab" shows normalised; typing keeps four characters and the caret.
  setParamConvertAndModifyChangeCreator(record->paramPtr(), "ab  ");  // stored in lower case
  auto creator = ODConvertAndModifyChangeCreatorDialog::convertAndModifyChangeCreatorDialog();
  runner_->script = [&](ODWindowController&, QDialog&) {
    QLineEdit* f = creator->creatorField();
    EXPECT_EQ(f->text(), "AB  ");
    f->setCursorPosition(1);
    // The letter goes in after the A, is turned to upper case, and pushes one trailing space out:
    // "AB  " becomes "AXB ". The caret moves from 1 to 2 although the text is rewritten.
    QTest::keyClicks(f, "x");
    EXPECT_EQ(f->text(), "AXB ");
    EXPECT_EQ(f->cursorPosition(), 2);
    f->setCursorPosition(4);
    QTest::keyClicks(f, "yz");
    EXPECT_EQ(f->text(), "AXB ");  // a fifth character is dropped
    EXPECT_LE(f->cursorPosition(), 4);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
    // The text is always filled up to four characters, so deleting everything leaves four spaces;
    // typing "od" then gives "OD  ".
    EXPECT_EQ(f->text(), "    ");
    QTest::keyClicks(f, "od");
  };
  ASSERT_TRUE(creator->runModalForHostWindow(nullptr));
  EXPECT_EQ(getParamConvertAndModifyChangeCreator(record->paramPtr()), "OD  ");

  // Concatenation kind 2: only the vertical button.
  record->setValueForKey(PropertyValue(std::int64_t(2)), "convertAndModifyConcatKind");
  auto concat = ODConvertAndModifyConcatDialog::convertAndModifyConcatDialog();
  runner_->script = [&](ODWindowController&, QDialog&) {
    EXPECT_FALSE(concat->kindButton(0)->isChecked());
    EXPECT_FALSE(concat->kindButton(1)->isChecked());
    EXPECT_TRUE(concat->kindButton(2)->isChecked());
    EXPECT_FALSE(concat->isHorizontalAndVerticalKind());
    // The limit is applied when the entry ends, so the field shows 200 before OK is pressed, and
    // OK stores the same number.
    type(concat->columnsField(), "500");
    EXPECT_EQ(concat->columnsField()->text(), "200");
  };
  ASSERT_TRUE(concat->runModalForHostWindow(nullptr));
  EXPECT_EQ(record->integerForKey("convertAndModifyConcatImagesPerColumn"), 200);

  // Metadata removal: OK switches IPTC verification off, Cancel changes nothing.
  record->setValueForKey(PropertyValue(std::int64_t(1)), "convertAndModifyVerifyIPTC");
  runner_->script = nullptr;
  runner_->pressOk = false;
  EXPECT_FALSE(ODConvertAndModifyRemoveMetadataDialog::convertAndModifyRemoveMetadataDialog()->runModalForHostWindow(nullptr));
  EXPECT_EQ(record->integerForKey("convertAndModifyVerifyIPTC"), 1);
  runner_->pressOk = true;
  auto metadata = ODConvertAndModifyRemoveMetadataDialog::convertAndModifyRemoveMetadataDialog();
  // The box at index 1 is the one stored as the XMP removal flag, as the last check shows.
  runner_->script = [&](ODWindowController&, QDialog&) { metadata->flagBox(1)->setChecked(true); };
  EXPECT_TRUE(metadata->runModalForHostWindow(nullptr));
  EXPECT_EQ(record->integerForKey("convertAndModifyVerifyIPTC"), 0);
  EXPECT_EQ(record->integerForKey("convertAndModifyRemoveXMP"), 1);

  // The clamped numbers.
  struct Case { std::function<std::unique_ptr<ODConvertAndModifyNumberDialog>()> make; const char* key; const char* typed; std::int64_t kept; } cases[] = {
      {ODConvertAndModifyMergeFilesDialog::convertAndModifyMergeFilesDialog, "convertAndModifyMergeCount", "0", 1},
      {ODConvertAndModifyMergeFilesDialog::convertAndModifyMergeFilesDialog, "convertAndModifyMergeCount", "101", 100},
      {ODConvertAndModifyChangeTIFFOffsetDialog::convertAndModifyChangeTIFFOffsetDialog, "convertAndModifyChangeTIFFOffset", "0", 0},
      {ODConvertAndModifyChangeTIFFOffsetDialog::convertAndModifyChangeTIFFOffsetDialog, "convertAndModifyChangeTIFFOffset", "32001", 32000},
  };
  // The merge count is kept from 1 to 100, so 0 becomes 1 and 101 becomes 100. The offset is kept
  // from 0 to 32000, so 0 stays and 32001 becomes 32000. Field and record must agree.
  for (const Case& c : cases) {
    auto dialog = c.make();
    runner_->script = [&](ODWindowController&, QDialog&) { type(dialog->field(), c.typed); };
    ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
    EXPECT_EQ(dialog->field()->text().toLongLong(), c.kept) << c.typed;
    EXPECT_EQ(record->integerForKey(c.key), c.kept) << c.typed;
  }

  // Save settings as: OK stays off until a name is typed.
  auto save = ODSimpleSaveSettingsAsDialog::simpleSaveSettingsAsDialog();
  EXPECT_FALSE(save->okButton()->isEnabled());
  save->nameField()->setText("Holiday");
  EXPECT_TRUE(save->okButton()->isEnabled());
  EXPECT_EQ(save->fileName(), QString("Holiday"));
  // The button follows each change of the text, so clearing the name turns OK off again.
  save->nameField()->clear();
  EXPECT_FALSE(save->okButton()->isEnabled());
  // A name that cannot name a file of the settings folder leaves it off as well.
  for (const char* bad : {"a/b", ".hidden", "..", "../up"}) {
    save->nameField()->setText(bad);
    EXPECT_FALSE(save->okButton()->isEnabled()) << bad;
  }
}

}  // namespace
}  // namespace od
