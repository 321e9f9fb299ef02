// The canvas, drawing, crop, geometry and tone functions' views offscreen: every class
// gets its view from the editor's one maker, the anchor matrix shows the arrow images
// and a click in it moves the anchor, colour wells store the colour's bytes, the text
// function's information groups select one cell, and the enabling follows the settings.
#include "Batch/BatchFunctionTestSupport.h"
#include "Batch/Views/ODGeometryToneBatchViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

#include "Batch/ODBatchColorKeys.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODCanvasBatchControllers.h"
#include "Batch/ODDrawingBatchControllers.h"
#include "Batch/ODGeometryBatchControllers.h"
#include "Batch/Views/ODBatchBindings.h"
#include "Batch/Views/ODConditionBatchViews.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Both calls run again before each test in the same process, so they have to bear repetition; the
// application object comes first because Qt allows no widget without one.
class GeometryToneViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    installBatchFunctions();
  }
  template <class T>
  static std::unique_ptr<T> make() {
    // The caller owns the controller. The tests declare it ahead of its view, so that at the end
    // of the test the view, whose bindings work on the controller, is destroyed first.
    return test::controllerOfClass<T>();
  }
};

// ASSERT leaves the whole test at the first class that fails, so the names after it go unchecked;
// the streamed name tells which one stopped it.
TEST_F(GeometryToneViews, EveryFunctionOfTheFamiliesHasItsView) {
  for (const char* name :
       {"ODBringToSizeBatchController", "ODCanvasSizeBatchController", "ODScaleToSizeWithCropBatchController",
        "ODScaleToHDWithCropBatchController", "ODScaleToUHDWithCropBatchController", "ODMakeSquareBatchController",
        "ODFillRectangleBatchController", "ODInsertImageBatchController", "ODInsertTextBatchController",
        "ODCropBatchController", "ODCropRegionBatchController", "ODCropToRatioBatchController",
        "ODTrimBatchController", "ODSmartTrimBatchController", "ODCropContentBatchController",
        "ODBordertrimBatchController", "ODRotateBatchController", "ODMirrorBatchController",
        "ODUnskewBatchController", "ODFeatheringBatchController", "ODShadowBatchController",
        "ODGammaBatchController", "ODBrightnessContrastHueBatchController", "ODLevelsBatchController",
        "ODCurveBatchController", "ODHighlightsAndShadowsBatchController", "ODEqualizerBatchController",
        "ODWhitePointBatchController", "ODThresholdBatchController"}) {
    auto controller = ODBatchController::batchControllerNamed(name);
    ASSERT_TRUE(controller) << name;
    std::unique_ptr<QWidget> view(newBatchSettingsView(*controller));
    ASSERT_TRUE(view) << name;
    // The catalogue offers the class under its action.
    const PropertyValue* action = controller->properties().objectForKey("action");
    // The pointer is tested before it is followed: a missing "action" and one that is not an
    // integer both stop here, ahead of the lookup.
    ASSERT_TRUE(action && action->asInteger()) << name;
    auto entry = ODBatchesCollection::sharedCollection().batchWithAction(std::int32_t(*action->asInteger()));
    ASSERT_TRUE(entry) << name;
    // Closes the circle from name to controller to action number to catalogue entry and back to
    // the name. Two listed classes sharing an action number would fail here for at least one of
    // them.
    EXPECT_EQ(entry->controller(), std::optional<std::string>(name));
  }
}

// A check box or a text field changed without a user event (as the accessibility
// interface's toggle and text setting change them) keeps its value: a view made again
// from the same settings shows it. Every registered function with a view is swept.
TEST_F(GeometryToneViews, SettingsChangedWithoutUserEventsAreKept) {
  // The counts prove at the end that the sweep met real controls; with no views at all the list of
  // losses would be empty too. Losses are collected rather than asserted, so one run names them
  // all.
  int boxes = 0, fields = 0;
  std::vector<std::string> lost;
  // Other values a field's text may take: a number one step up or down (with as many
  // decimals as shown: one of them is in range), a text with another last letter.
  auto otherTexts = [](const QString& shown) {
    bool isNumber = false;
    const double n = shown.toDouble(&isNumber);
    // An empty text becomes "k", "Arial" becomes "Ariak" and "Ark" becomes "Arq": the result
    // differs from the shown text in each case.
    if (!isNumber) return QStringList{shown.isEmpty() ? QStringLiteral("k") : shown.chopped(1) + (shown.endsWith('k') ? "q" : "k")};
    const qsizetype point = shown.indexOf(QLatin1Char('.'));
    // For "12.50" the point is at 2 and the size is 5, so there are 2 decimals, the step is 0.01
    // and the candidates are "12.51" and "12.49". A whole number such as "8" gives "9" and "7".
    const int decimals = point < 0 ? 0 : int(shown.size() - point - 1);
    const double step = std::pow(10.0, -decimals);
    return QStringList{QString::number(n + step, 'f', decimals), QString::number(n - step, 'f', decimals)};
  };
  for (const std::string& className : ODBatchFunctionRegistry::classNames()) {
    const std::optional<std::string> name = className;
    auto controller = ODBatchController::batchControllerNamed(*name);
    if (!controller) continue;
    std::unique_ptr<QWidget> view(newBatchSettingsView(*controller));
    // Registered classes without a settings view are passed over, not counted as losses.
    if (!view) continue;
    const QList<QCheckBox*> checks = view->findChildren<QCheckBox*>();
    for (qsizetype i = 0; i < checks.size(); ++i, ++boxes) {
      // setChecked emits toggled but not clicked, so a binding that listens only for clicks loses
      // this change. The box is not turned back: the rest of the sweep runs on the changed
      // settings.
      checks[i]->setChecked(!checks[i]->isChecked());
      std::unique_ptr<QWidget> again(newBatchSettingsView(*controller));
      const QList<QCheckBox*> shown = again->findChildren<QCheckBox*>();
      // The same index must mean the same box in both views, so a different number of boxes counts
      // as a loss; that test also comes first to keep shown[i] within range.
      if (shown.size() != checks.size() || shown[i]->isChecked() != checks[i]->isChecked())
        lost.push_back(*name + " box " + checks[i]->text().toStdString());
    }
    const QList<QLineEdit*> edits = view->findChildren<QLineEdit*>();
    for (qsizetype i = 0; i < edits.size(); ++i, ++fields) {
      bool kept = false;
      QString tried;
      for (const QString& text : otherTexts(edits[i]->text())) {
        // setText emits textChanged but not textEdited, which is the field's counterpart of the
        // unclicked box.
        edits[i]->setText(text);
        std::unique_ptr<QWidget> again(newBatchSettingsView(*controller));
        const QList<QLineEdit*> shown = again->findChildren<QLineEdit*>();
        tried += text + QStringLiteral(" ");
        // The assignment inside the condition is meant: the first candidate that comes back
        // unchanged ends the loop. A field at an upper limit of 100 may refuse "101" and still
        // pass with "99".
        if ((kept = shown.size() == edits.size() && shown[i]->text() == text)) break;
      }
      if (!kept) lost.push_back(*name + " field " + std::to_string(i) + " given " + tried.toStdString());
    }
  }
  EXPECT_GT(boxes, 10);
  EXPECT_GT(fields, 10);
  EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
}

TEST_F(GeometryToneViews, AnchorMatrixDrawsArrowsAndTakesClicks) {
  auto bring = make<ODBringToSizeBatchController>();
  std::unique_ptr<QWidget> view(newGeometryToneBatchView(*bring));
  auto* matrix = view->findChild<ODPositionMatrixView*>();
  ASSERT_TRUE(matrix);
  std::vector<std::string> expected(9);
  // Cells are numbered row by row from 0 at the top left. The anchor starts in cell 8, so only its
  // neighbours carry arrows, each pointing away from it: 4 lies to its top left, 5 above it and 7
  // to its left.
  expected[4] = "CanvasArrow_Top_Left";
  expected[5] = "CanvasArrow_Top";
  expected[7] = "CanvasArrow_Left";
  EXPECT_EQ(matrix->cellImages(), expected);
  EXPECT_FALSE(matrix->cells()->button(4)->icon().isNull());
  EXPECT_TRUE(matrix->cells()->button(0)->icon().isNull());
  QTest::mouseClick(matrix->cells()->button(2), Qt::LeftButton);
  // Cell 2 is row 0, column 2, and the stored pair is x = 0, y = 2: xPosition holds the row and
  // yPosition the column, the reverse of the usual reading.
  EXPECT_EQ(bring->valueForKeyPath("properties.xPosition"), PropertyValue(0));
  EXPECT_EQ(bring->valueForKeyPath("properties.yPosition"), PropertyValue(2));
  EXPECT_EQ(matrix->cellImages()[1], "CanvasArrow_Left");
  EXPECT_EQ(matrix->cellImages()[5], "CanvasArrow_Bottom");

  auto canvas = make<ODCanvasSizeBatchController>();
  std::unique_ptr<QWidget> canvasView(newGeometryToneBatchView(*canvas));
  auto* cells = canvasView->findChild<ODPositionMatrixView*>();
  ASSERT_TRUE(cells);
  QTest::mouseClick(cells->cells()->button(8), Qt::LeftButton);
  // This function keeps one number, the cell index itself, where the one above keeps a pair.
  EXPECT_EQ(canvas->valueForKeyPath("properties.position"), PropertyValue(8));
  EXPECT_EQ(cells->cellImages()[4], "CanvasArrow_Top_Left");
}

TEST_F(GeometryToneViews, ColourWellsStoreTheColourBytes) {
  auto shadow = make<ODShadowBatchController>();
  // The cast is unchecked and holds only while the maker builds an ODFormBatchView for this class.
  // The owner on the next line deletes the view; this pointer only borrows it.
  auto* view = static_cast<ODFormBatchView*>(newGeometryToneBatchView(*shadow));
  std::unique_ptr<QWidget> owner(view);
  auto* well = qobject_cast<QPushButton*>(view->controlForKeyPath("properties.color"));
  ASSERT_TRUE(well);
  EXPECT_EQ(well->accessibleDescription(), "#FFFFFF");
  view->bindings().chooseColor("properties.color", 1.0, 0.5, 0.0);
  // Two bytes per channel, low byte first: 1.0 gives FF FF, and 0.5 gives 32767.5, cut to 7FFF and
  // stored as FF 7F. Rounding up would give 00 80 instead. The text forms below show 7F for the
  // same channel.
  EXPECT_EQ(*shadow->properties().objectForKey("color")->asData(), (PropertyValue::Data{0xFF, 0xFF, 0xFF, 0x7F, 0, 0}));
  EXPECT_EQ(well->accessibleDescription(), "#FF7F00");
  EXPECT_EQ(shadow->batchDescription()->text(), "{\u2194 : 10} {\uFFED : #FF7F00}");
}

TEST_F(GeometryToneViews, TextInformationGroupsAndEnabling) {
  auto text = make<ODInsertTextBatchController>();
  auto* view = static_cast<ODFormBatchView*>(newGeometryToneBatchView(*text));
  std::unique_ptr<QWidget> owner(view);
  // Showing the view runs its layout, which gives the buttons the real heights that the click
  // points below are computed from.
  view->show();
  const std::vector<QAbstractButton*> cells = insertTextInformationButtons(view);
  for (QAbstractButton* cell : cells) ASSERT_TRUE(cell);
  EXPECT_TRUE(cells[0]->isChecked());
  QWidget* field = view->controlForKeyPath("properties.text");
  QWidget* withTime = view->controlForKeyPath("properties.dateWithTime");
  ASSERT_TRUE(field && withTime);
  // Each control follows its own choice: the text field is enabled for information 0 and the time
  // switch for 5, so moving from 0 to 5 swaps the two.
  EXPECT_TRUE(field->isEnabled());
  EXPECT_FALSE(withTime->isEnabled());
  QTest::mouseClick(cells[5], Qt::LeftButton, {}, QPoint(6, cells[5]->height() / 2));
  EXPECT_EQ(text->valueForKeyPath("properties.insertInfo"), PropertyValue(5));
  EXPECT_FALSE(cells[0]->isChecked());
  EXPECT_TRUE(cells[5]->isChecked());
  EXPECT_TRUE(withTime->isEnabled());
  EXPECT_FALSE(field->isEnabled());
  // A radio button takes clicks on its circle and label, at its left.
  QTest::mouseClick(cells[3], Qt::LeftButton, {}, QPoint(6, cells[3]->height() / 2));
  EXPECT_FALSE(cells[5]->isChecked());
  EXPECT_FALSE(withTime->isEnabled());
  EXPECT_EQ(text->batchDescription()->text(), "<filename> \u25F0 {\u21920 : \u21930} ");
  // The alignment matrix: a click on the bottom right cell stores code 3; the middle
  // cells of the left and right columns have no code.
  auto* alignment = view->findChild<QWidget*>(QStringLiteral("alignmentMatrix"));
  ASSERT_TRUE(alignment);
  // The indices serve as cell numbers, row by row, so the test depends on the order in which the
  // matrix holds its buttons.
  const QList<QToolButton*> places = alignment->findChildren<QToolButton*>();
  ASSERT_EQ(places.size(), 9);
  EXPECT_FALSE(places[3]->isEnabled());
  EXPECT_FALSE(places[5]->isEnabled());
  QTest::mouseClick(places[8], Qt::LeftButton);
  EXPECT_EQ(text->valueForKeyPath("properties.alignment"), PropertyValue(3));
  EXPECT_TRUE(places[8]->isChecked());
  EXPECT_FALSE(places[0]->isChecked());
  EXPECT_EQ(text->batchDescription()->text(), "<filename> \u25F2 {\u21900 : \u21910} ");
  // The font menu lists the toolkit's families and stores the one chosen.
  auto* font = view->findChild<QComboBox*>(QStringLiteral("font"));
  ASSERT_TRUE(font);
  ASSERT_GT(font->count(), 0);
  font->setCurrentIndex(font->count() - 1);
  // A combo box emits activated only for a user's choice, not for setCurrentIndex, so the test
  // sends the signal itself.
  emit font->activated(font->count() - 1);
  EXPECT_EQ(text->valueForKeyPath("properties.fontName"),
            PropertyValue(font->itemText(font->count() - 1).toStdString()));
}

TEST_F(GeometryToneViews, RotateFieldsFollowTheAngle) {
  auto rotate = make<ODRotateBatchController>();
  auto* view = static_cast<ODFormBatchView*>(newGeometryToneBatchView(*rotate));
  std::unique_ptr<QWidget> owner(view);
  view->show();
  auto* angle = qobject_cast<QLineEdit*>(view->controlForKeyPath("properties.otherAngle"));
  ASSERT_TRUE(angle);
  EXPECT_FALSE(angle->isEnabled());
  auto* menu = qobject_cast<QComboBox*>(view->controlForKeyPath("properties.angle"));
  ASSERT_TRUE(menu);
  // findData looks for the code 3 kept with the item, not for row 3. The current row stays as it
  // was, so the binding has to take the code from the row the signal carries.
  emit menu->activated(menu->findData(QVariant::fromValue<qlonglong>(3)));
  EXPECT_TRUE(angle->isEnabled());
  angle->clear();
  QTest::keyClicks(angle, "400");
  // Typing goes through 4 and 40 to 400, and the value kept is the upper limit 359.9.
  EXPECT_EQ(rotate->valueForKeyPath("properties.otherAngle"), PropertyValue(359.9));
}

}  // namespace
}  // namespace od
