/*
 * Checks the rules and the windows of two dialogs, the selection rectangle's and the image
 * window's options. The rule tests give numbers straight to a state object; the window tests open
 * a dialog, and a script works its controls while it is modal, before the runner ends it with OK
 * or Cancel. What was kept is then read back from the user defaults, the dialog record, the
 * document's selection or a folder store held by the test. A second dialog in the same test starts
 * from what the first one stored, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/DialogTestSupport.h"
#include "Controllers/Dialogs/ODOptionsDialog.h"
#include "Controllers/Dialogs/ODSelectionOptionsDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

using Field = ODSelectionOptionsState::Field;

// ---- The selection rectangle's rules --------------------------------------------------

TEST(SelectionOptionsRules, UnitsConvertByEachAxisResolutionAndTruncate) {
  // The two resolutions differ, so taking the wrong axis would show: 100 pixels are 100 / 72 *
  // 25.4 = 35.2778 mm across but 100 / 144 * 25.4 = 17.6389 mm down.
  test::startCoreAsInstalled();
  ODSelectionOptionsState s(400, 300, 72, 144, std::nullopt);
  // Unit 0 is pixels, 1 millimetres and 2 inches. Typed values are cut, not rounded: 35.9 pixels
  // store 35, and 35.28 mm are 100.006 pixels and store 100.
  struct Case {
    std::int64_t unit;
    double shownX, shownY;  // 100 pixels in the unit
    double typed;           // typed for the width, in the unit
    std::int64_t storedPixels;
  } cases[] = {{0, 100, 100, 35.9, 35},
               {1, 35.2778, 17.6389, 35.28, 100},
               {2, 100.0 / 72, 100.0 / 144, 1.5, 108}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    s.setSelectionUnit(c.unit);
    EXPECT_NEAR(s.pixelXToInput(100), c.shownX, 1e-4);
    EXPECT_NEAR(s.pixelYToInput(100), c.shownY, 1e-4);
    s.setWidth(c.typed);
    EXPECT_EQ(s.widthPixels(), c.storedPixels);
    // The unit changes how the pixels read, never the pixels.
    EXPECT_EQ(s.inputXToPixel(s.width()), c.storedPixels);
  }
  s.setSelectionUnit(0);
  EXPECT_EQ(s.widthHeightFormatter().maximum, 16000);
  s.setSelectionUnit(1);
  EXPECT_DOUBLE_EQ(s.widthHeightFormatter().minimum, 0.1);
  EXPECT_EQ(s.widthHeightFormatter().fractionDigits, 2);
}

TEST(SelectionOptionsRules, SnapsToTheJPEGGrid) {
  // A value goes to the nearest multiple of 8 and a tie goes down, so 13 gives 16 but 12 gives 8.
  // The result may not pass max: 1005 is nearest to 1008, which fits a max of 1008, but with 1007
  // it falls back to 1000.
  const struct {
    std::int64_t value, max, snapped;
  } cases[] = {{13, 100, 16}, {12, 100, 8}, {8, 100, 8}, {0, 100, 0}, {1005, 1007, 1000}, {1005, 1008, 1008}};
  for (const auto& c : cases)
    EXPECT_EQ(ODSelectionOptionsState::loslessValueFromValue(c.value, c.max), c.snapped) << c.value << " " << c.max;

  test::startCoreAsInstalled();
  // Turning the flag on snaps the stored pixels, also when millimetres are shown.
  ODSelectionOptionsState s(1007, 500, 300, 300, CGRectMake(13, 500 - 12 - 101, 1005 - 13, 101));
  // The rectangle starts with left 13, top 12, width 992 and height 101; its y counts from the
  // bottom, hence 500 - 12 - 101.
  s.setSelectionUnit(1);
  s.setUseJPEGCropping(true);
  EXPECT_EQ(s.leftPixels(), 16);
  EXPECT_EQ(s.topPixels(), 8);
  EXPECT_EQ(s.rightPixels(), 1000);  // 1008 would pass the image
  // The height itself goes to the grid, from 101 to 104.
  EXPECT_EQ(s.heightPixels(), 104);
  // An ended edit snaps too.
  s.setSelectionUnit(0);
  // The flag is still on, so 21 becomes 24, which is 3 away, and not 16, which is 5 away.
  s.endEdit(Field::left, 21);
  EXPECT_EQ(s.leftPixels(), 24);
}

TEST(SelectionOptionsRules, TheAppliedRectangleAndTheSummary) {
  test::startCoreAsInstalled();
  // A selection's bounds (origin at the bottom left) read as edges from the top left.
  ODSelectionOptionsState s(100, 80, 300, 300, CGRectMake(10, 50, 20, 25));
  // The selection reaches from 50 to 75 above the bottom of an 80 pixel image, so its top edge is
  // 80 - 75 = 5 and its bottom edge 80 - 50 = 30.
  EXPECT_EQ(s.topPixels(), 5);
  EXPECT_EQ(s.bottomPixels(), 30);
  EXPECT_EQ(s.selectionSummary(), "Left: 10, top: 5, width: 20, height: 25 (pixel) at 300.0 ppi");
  // Edge mode: left 10, right 4 select x 4, width 6.
  s.setTypeMode(1);
  // Crossed edges are stored as typed, as the summary below shows; appliedRect puts them in order.
  s.setLeft(10);
  s.setRight(4);
  CGRect r = s.appliedRect();
  EXPECT_EQ(r.origin.x, 4);
  EXPECT_EQ(r.size.width, 6);
  EXPECT_EQ(r.origin.y, 80 - 30);
  EXPECT_EQ(s.selectionSummary(), "Left: 10, top: 5, right: 4, bottom: 30 (pixel) at 300.0 ppi");
  // Back to sizes: width and height follow the edges; past the edge the rectangle is cut.
  s.setTypeMode(0);
  // The crossed edges are still there, so the width reads 4 - 10 = -6 until a new one is typed.
  EXPECT_EQ(s.widthPixels(), -6);
  s.setLeft(90);
  s.setWidth(50);
  s.setTop(70);
  s.setHeight(40);
  r = s.appliedRect();
  // Left 90 plus width 50 would end at 140 of 100, which leaves 10 columns; top 70 plus height 40
  // would end at 110 of 80, which leaves 10 rows.
  EXPECT_EQ(r.size.width, 10);
  EXPECT_EQ(r.size.height, 10);
  EXPECT_EQ(r.origin.y, 0);

  // Without a selection the summary describes the whole image, and unequal resolutions are written
  // as a pair.
  const ODSelectionOptionsState unequal(100, 80, 300, 150, std::nullopt);
  EXPECT_EQ(unequal.selectionSummary(), "Left: 0, top: 0, width: 100, height: 80 (pixel) at 300.0x150.0 ppi");
}

// ---- The dialogs' windows ---------------------------------------------------------------

class OptionsDialogWindows : public ScriptedDialogTest {
 protected:
  static ODUserDefaultsStore& defaults() { return *ODDialogState::standardDefaults(); }
};

// Makes a document with a picture of one flat colour, so no image file is needed. The same size
// goes to the document and to the picture, and dpi goes to both axes, so millimetres convert alike
// across and down.
std::shared_ptr<ODImageDocumentDataBridge> pictureOf(int w, int h, double dpi) {
  auto doc = ODImageDocumentDataBridge::create();
  ODDocumentData* d = doc->docData().get();
  auto picture = testsupport::rgbContext(std::size_t(w), std::size_t(h), [](std::size_t, std::size_t) {
    return std::array<std::uint8_t, 3>{90, 120, 150};
  });
  setImageDimensions(d, w, h);
  d->bildPtr()->BitsProPixel = 32;
  d->bildPtr()->FarbModus = 4;
  d->bildPtr()->Xdpi = d->bildPtr()->Ydpi = dpi;
  getLayerList(d)->front()->setImageContext(picture.get());
  return doc;
}

// Finds a pop-up by its accessible name, so renaming a control in the dialog breaks the tests that
// use it. The result is null when no box has the name.
QComboBox* namedPopUp(QDialog& w, const char* name) {
  for (auto* box : w.findChildren<QComboBox*>())
    if (box->accessibleName() == name) return box;
  return nullptr;
}

QDoubleSpinBox* rectangleField(QDialog& w, const char* name) {
  for (auto* box : w.findChildren<QDoubleSpinBox*>())
    if (box->accessibleName() == name) return box;
  return nullptr;
}

// Millimetres with lossless cropping: the typed rectangle is selected on the 8-pixel grid;
// OK keeps the settings, Cancel keeps none.
TEST_F(OptionsDialogWindows, SelectionOptionsSelectTheTypedRectangle) {
  auto doc = pictureOf(400, 300, 72);
  auto dialog = ODSelectionOptionsDialog::selectionOptionsDialogWithDocumentData(doc);
  // The script runs inside runModalForHostWindow, so nothing in it has happened before that call,
  // and dialog, captured by reference, must still exist then.
  runner_->script = [&dialog](ODWindowController&, QDialog& w) {
    EXPECT_TRUE(dialog->selectionTabViewIsActive());
    EXPECT_EQ(w.findChild<QLabel*>("selectionSummary")->text(),
              "Left: 0, top: 0, width: 400, height: 300 (pixel) at 72.0 ppi");
    namedPopUp(w, "Unit")->setCurrentIndex(1);  // millimetres
    // QDoubleSpinBox does not emit editingFinished for setValue, so the signal is sent by hand to
    // end the edit. A failed ASSERT leaves this lambda only, not the test.
    const auto type = [&w](const char* name, double v) {
      QDoubleSpinBox* box = rectangleField(w, name);
      ASSERT_NE(box, nullptr) << name;
      box->setValue(v);
      emit box->editingFinished();
    };
    type("Left", 7.5);    // 21 px
    type("Top", 4.6);     // 13 px
    type("Width", 36.0);  // 102 px
    type("Height", 21.6);  // 61 px
    // Read before lossless cropping is switched on, while the typed width still counts: 36.0 /
    // 25.4 * 72 = 102.05, cut to 102.
    EXPECT_EQ(dialog->state()->widthPixels(), 102);
    for (auto* box : w.findChildren<QCheckBox*>())
      if (box->text().startsWith("Lossless")) box->setChecked(true);
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  const CGRect bounds = doc->selectedBounds();
  // On the grid left 21 becomes 24, width 102 becomes 104, top 13 becomes 16 and height 61 becomes
  // 64. The bounds count from the bottom, which gives y = 220.
  EXPECT_EQ(bounds.origin.x, 24);
  EXPECT_EQ(bounds.size.width, 104);
  EXPECT_EQ(bounds.size.height, 64);
  EXPECT_EQ(bounds.origin.y, 300 - 16 - 64);
  EXPECT_EQ(defaults().integerForKey("ODSelectionUnit"), 1);
  EXPECT_TRUE(defaults().boolForKey("ODUseLosslessCroppingIfPossible"));

  // Opening again reads the selection back, in the stored unit; Cancel stores nothing.
  auto again = ODSelectionOptionsDialog::selectionOptionsDialogWithDocumentData(doc);
  runner_->pressOk = false;
  runner_->script = [&again](ODWindowController&, QDialog& w) {
    EXPECT_EQ(again->state()->leftPixels(), 24);
    // The snapped width is read back, not the 36.0 typed before: 104 / 72 * 25.4 = 36.69 mm.
    EXPECT_NEAR(rectangleField(w, "Width")->value(), 36.69, 0.01);
    // The unit and the edge mode set from here on are what the checks after Cancel must not find
    // stored.
    namedPopUp(w, "Unit")->setCurrentIndex(2);
    for (auto* box : w.findChildren<QRadioButton*>())
      if (box->text() == "Right and bottom") box->setChecked(true);
    EXPECT_EQ(again->widthOrRightTabView()->currentWidget()->objectName(), "RightBottomTab");
    EXPECT_EQ(again->state()->rightPixels(), 24 + 104);
  };
  EXPECT_FALSE(again->runModalForHostWindow(nullptr));
  EXPECT_EQ(defaults().integerForKey("ODSelectionUnit"), 1);
  EXPECT_EQ(ODDialogState::recordInteger("selectionWidthAndHeight"), 0);
  EXPECT_EQ(doc->selectedBounds().size.width, 104);
}

// The tool's settings: read with their defaults and written at OK; the tab and the
// overlay colour as they change.
TEST_F(OptionsDialogWindows, SelectionToolSettingsAreKept) {
  auto doc = pictureOf(50, 40, 300);
  auto dialog = ODSelectionOptionsDialog::selectionOptionsDialogWithDocumentData(doc);
  runner_->script = [&dialog](ODWindowController&, QDialog&) {
    ODSelectionOptionsState& s = *dialog->state();
    EXPECT_EQ(s.predefinedWidth(), 300);
    EXPECT_EQ(s.predefinedHeight(), 200);
    EXPECT_EQ(s.cropWidth(), 768);
    EXPECT_EQ(s.cropHeight(), 512);
    EXPECT_EQ(s.cropResolution(), 72);
    // The tab in front also decides what OK does: with tab 2 the settings are stored, but the
    // document gets no selection.
    dialog->tabView()->setCurrentIndex(2);
    EXPECT_FALSE(dialog->selectionTabViewIsActive());
    s.setGoldenRatio(3);
    s.setDrawFromCenter(true);
    s.setTransparentCopy(true);
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  EXPECT_EQ(defaults().integerForKey("ODSelectionOptionsTab"), 2);
  EXPECT_EQ(defaults().integerForKey("ODCropGoldenRatio"), 3);
  EXPECT_TRUE(defaults().boolForKey("ODDrawFromCenter"));
  EXPECT_EQ(ODDialogState::recordInteger("useTransparentCopy"), 1);
  EXPECT_EQ(defaults().integerForKey("ODPrefdefinedWidth"), 300);
  // Not on the selection tab, OK selects nothing.
  EXPECT_FALSE(doc->selectedRegion());
}

// ---- The window options ----------------------------------------------------------------

struct FolderHolder {
  std::optional<std::string> stored;
  // Counts writes of an empty value too, which tells a removed folder from one that was never
  // written.
  int writes = 0;
  // Both functions capture this, so the holder has to outlive the state or dialog that is given
  // the store.
  ODWindowOptionsState::FolderStore store() {
    return {[this] { return stored; },
            [this](const std::optional<std::string>& p) {
              stored = p;
              ++writes;
            }};
  }
};

TEST_F(OptionsDialogWindows, WindowOptionsDefaultsAndTheirStores) {
  FolderHolder folder;
  ODWindowOptionsState s(folder.store());
  s.load();
  EXPECT_EQ(s.saveLocations(), 2);
  EXPECT_EQ(s.fileFormat(), 3);
  EXPECT_FALSE(s.isNextAndPreviousSaveFile());
  EXPECT_TRUE(s.keepOriginalFileFormatIfPossible());
  EXPECT_FALSE(s.isChangeFileLabel());
  EXPECT_EQ(s.fileLabel(), 1);
  EXPECT_FALSE(s.deleteAndNextDelete());
  EXPECT_TRUE(s.applyDefaultDisplayBehaviour());
  EXPECT_TRUE(s.isShowGrid());
  EXPECT_TRUE(s.isCropWhiteAreas());
  EXPECT_TRUE(s.isKeepProportions());
  EXPECT_EQ(ODSaveTypesCollection::sharedCollection().formatNameForFormatType(3).substr(0, 4), "TIFF");

  s.setSaveLocations(1);
  s.setFileLabel(5);
  s.setDeleteAndNextDelete(true);
  s.setKeepProportions(false);
  // The settings are spread over three places: the record, where a flag is kept as 0 or 1, the
  // user defaults for delete-and-next, and the folder store.
  s.store();
  EXPECT_EQ(ODDialogState::recordInteger("optionsSaveLocations"), 1);
  EXPECT_EQ(ODDialogState::recordInteger("optionsFileLabel"), 5);
  EXPECT_EQ(ODDialogState::recordInteger("isOptionsKeepProportions"), 0);
  EXPECT_TRUE(defaults().boolForKey("ODDeleteAndNextDelete"));
  // The folder is written even when none is chosen, because writing the empty value is what
  // removes an earlier one.
  EXPECT_EQ(folder.writes, 1);
  EXPECT_EQ(folder.stored, std::nullopt);
}

// Location 3 needs a folder; a stored format missing from the short menu gives way; the
// options button follows the format; a cleared folder is removed at OK.
TEST_F(OptionsDialogWindows, WindowOptionsDialogRules) {
  const auto shortList = ODWindowOptionsState::formatMenuItems(false);
  const auto all = ODWindowOptionsState::formatMenuItems(true);
  ASSERT_GE(shortList.size(), 3u);
  EXPECT_EQ(shortList.back().tag, ODWindowOptionsState::kShowAllFormatsTag);
  EXPECT_EQ(shortList.back().title, "Show All");
  // 0 stands for none found. The loop keeps the last format that the short menu lacks.
  int inactive = 0;
  for (const auto& item : all) {
    bool listed = false;
    for (const auto& s : shortList) listed |= s.tag == item.tag;
    if (!listed) inactive = item.tag;
  }
  ASSERT_NE(inactive, 0) << "some format is off in the save preferences";
  // Stored before the dialog is made, so that opening it meets a format its short menu does not
  // list.
  ODDialogState::setRecordValue("optionsFileFormat", PropertyValue(std::int64_t(inactive)));

  FolderHolder folder;
  // OK is expected to be enabled with this path further down, so the rule asks for a chosen folder
  // and not for an existing one.
  folder.stored = "/nonexistent-but-kept";
  auto dialog = ODOptionsDialog::optionsDialog(folder.store());
  runner_->script = [&dialog, &shortList, inactive](ODWindowController&, QDialog& w) {
    ODWindowOptionsState& s = dialog->state();
    EXPECT_EQ(s.fileFormat(), shortList.front().tag) << "the inactive format gives way";
    QComboBox* formats = dialog->formatPopUp();
    // Show All lists the inactive format again, and it can be chosen.
    formats->setCurrentIndex(formats->findData(ODWindowOptionsState::kShowAllFormatsTag));
    dialog->formatDidChanged();
    formats->setCurrentIndex(formats->findData(inactive));
    // findData gives -1 for a tag that is not listed, and setCurrentIndex(-1) clears the choice,
    // so this catches a format missing from the full list.
    ASSERT_GE(formats->currentIndex(), 0);
    dialog->formatDidChanged();
    EXPECT_EQ(s.fileFormat(), inactive);
    for (int i = 0; i < formats->count(); ++i) {
      // An entry whose data is no number reads as 0 and is passed over.
      const int tag = formats->itemData(i).toInt();
      if (tag == 0) continue;
      formats->setCurrentIndex(i);
      dialog->formatDidChanged();
      EXPECT_EQ(dialog->optionsButton()->isEnabled(), ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormat(tag))
          << tag;
    }
    // The loop ends on another entry, so the inactive format is chosen again for OK to store.
    formats->setCurrentIndex(formats->findData(inactive));
    dialog->formatDidChanged();
    // The chosen folder: OK only with a folder.
    QComboBox* location = namedPopUp(w, "Save to");
    location->setCurrentIndex(3);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    // Clearing the path disables OK at once, as location 3 is still chosen.
    dialog->saveToPopUp()->popupCell()->setPathAndNotify(std::nullopt);
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->okButton()->accessibleDescription(), "Choose a folder first");
    // The walk has to come while OK is disabled, so that there is a reason to be found.
    test::MenuWalk walk;
    test::walkControls(&w, QStringLiteral("Options"), walk);
    test::expectEveryReason("options without a folder", walk);
    // Location 0 needs no folder, so OK is enabled again with the path still empty, and the runner
    // can confirm the dialog.
    location->setCurrentIndex(0);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  EXPECT_EQ(ODDialogState::recordInteger("optionsFileFormat"), inactive);
  EXPECT_EQ(ODDialogState::recordInteger("optionsSaveLocations"), 0);
  EXPECT_EQ(folder.stored, std::nullopt) << "the cleared folder is removed";

  // Cancel writes nothing.
  folder.writes = 0;
  // The first dialog left location 0 in the record, so a 1 found there afterwards would come from
  // the cancelled one.
  auto cancelled = ODOptionsDialog::optionsDialog(folder.store());
  runner_->pressOk = false;
  runner_->script = [&cancelled](ODWindowController&, QDialog&) { cancelled->state().setSaveLocations(1); };
  EXPECT_FALSE(cancelled->runModalForHostWindow(nullptr));
  EXPECT_EQ(ODDialogState::recordInteger("optionsSaveLocations"), 0);
  EXPECT_EQ(folder.writes, 0);
}

}  // namespace
}  // namespace od
