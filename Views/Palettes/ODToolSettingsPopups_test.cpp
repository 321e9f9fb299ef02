/*
 * Drives the tool-settings pop-ups through their own widgets, then reads the result back from the
 * store behind them: the parameter record, the standard user defaults or the document data. The
 * toolbox, the preferences and the custom pattern list are shared by the whole process, so the
 * order within a test matters: known values are set first, and several tests put back what they
 * changed. The last tests leave the stores alone and check the plain rules with fixed numbers,
 * such as piece widths, line positions, titles and the toolbox's place on screen.
 */
#include "Views/Palettes/ODToolSettingsPopups.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/Palettes/ODPopUpCells.h"
#include "Views/Palettes/ODShapeToolSettingsPopup.h"
#include "Views/Palettes/ODToolboxPalette.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

// Goes through the shared context at each call, so it is for use once SetUpTestSuite has started
// the core.
ODUserDefaultsBridge* prefs() { return ODImageDocumentDataBridge::sharedContext()->userDefaults(); }

// Starts the application and the core once for the suite, and makes sure that no pop-up stays open
// from one test to the next.
class ToolPopups : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made, so this comes before any
  // pop-up or the toolbox is asked for.
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  // GoogleTest runs this even when a fatal ASSERT ends a test early, so a pop-up left open there
  // does not become the next test's current one.
  void TearDown() override {
    if (auto* open = ODToolSettingsPopup::currentToolSettingsPopup()) open->hide();
  }
  // Tells by the window's object name which pop-up is open, without a cast to each class; a null
  // string means that none is.
  static QString openPopupName() {
    ODToolSettingsPopup* open = ODToolSettingsPopup::currentToolSettingsPopup();
    return open ? open->window()->objectName() : QString();
  }
};

// A double click opens the pop-up of the image's tool beside the button, with the
// document data where the tool's settings need the image; nothing for tools without.
TEST_F(ToolPopups, DoubleClickOpensEachToolsPopup) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  auto data = ODImageDocumentDataBridge::create();
  toolbox->setDocumentData(data);
  toolbox->show();
  // The toolbox goes near the left edge of the screen, which leaves the room on its right where
  // the anchor check below expects the pop-ups.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  toolbox->move(screen.left() + 20, screen.top() + 20);
  struct Case {
    int tool;
    const char* window;  // none: nothing opens
  };
  // Tools 0, 1, 2, 6 and 13 have no case in toolSettingsForTool and get its default choice, so
  // nothing may open for them.
  const Case cases[] = {
      {5, "ODMagicPenToolSettingsPopupWindow"}, {8, "ODEraserToolPopupSettingsWindow"},
      {9, "ODPenToolPopupSettingsWindow"},      {10, "ODEyedropperToolPopupWindow"},
      {11, "ODFillToolPopupSettingsWindow"},    {12, "ODLineToolPopupSettingsWindow"},
      {22, "ODStampToolPopupSettingsWindow"},   {24, "ODSmudgeToolSettingsPopup"},
      {14, "ODShapeToolPopupSettingsWindow"},   {4, "ODEllipseSelectionToolSettingsPopup"},
      {0, nullptr}, {1, nullptr}, {2, nullptr}, {6, nullptr}, {13, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // Without this, the pop-up of the case before would still be current and could pass for this
    // tool's, above all in the rows where nothing should open.
    if (auto* open = ODToolSettingsPopup::currentToolSettingsPopup()) open->hide();
    data->setCurrentTool(c.tool);
    // The same two arguments serve each case, so what opens depends on the document's current tool
    // alone.
    toolbox->showPopupSettings(3, 1);
    EXPECT_EQ(openPopupName(), QString::fromLatin1(c.window ? c.window : ""));
    // With no pop-up open there is no window to ask for its anchor, and the next check would go
    // through a null pointer.
    if (!c.window) continue;
    EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup()->window()->baloonView()->anchorX(), 0)
        << "a right-column tool opens to the right";
  }
  data->setCurrentTool(12);
  toolbox->showPopupSettings(3, 1);
  auto* line = dynamic_cast<ODLineToolSettingsPopup*>(ODToolSettingsPopup::currentToolSettingsPopup());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->documentData(), data);
  data->setCurrentTool(4);
  toolbox->showPopupSettings(3, 1);
  auto* ellipse = dynamic_cast<ODEllipseSelectionToolSettingsPopup*>(ODToolSettingsPopup::currentToolSettingsPopup());
  ASSERT_NE(ellipse, nullptr);
  // The ellipse pop-up holds the data weakly, unlike the line pop-up; the local data still owns
  // the object, so locking gives the same pointer back.
  EXPECT_EQ(ellipse->documentData(), data);
  EXPECT_DOUBLE_EQ(ellipse->arrowProportion(), 0.5);
  // The rectangle tool opens no pop-up: it runs the selection options dialog for the image.
  ODToolSettingsPopup::currentToolSettingsPopup()->hide();
  std::shared_ptr<ODImageDocumentDataBridge> ranFor;
  // Stands in for the dialog, so the test does not wait for a user and can see which document the
  // dialog was asked for.
  ODToolboxPalette::setSelectionOptionsRunner([&ranFor](const auto& d) { ranFor = d; });
  data->setCurrentTool(3);
  toolbox->showPopupSettings(3, 1);
  // The runner is static and refers to the local ranFor, so it must be taken out before this test
  // returns.
  ODToolboxPalette::setSelectionOptionsRunner(nullptr);
  EXPECT_EQ(ranFor, data);
  // The toolbox outlives the test, so it gives up this test's document and is hidden again.
  toolbox->setDocumentData(nullptr);
  toolbox->hidePalette();
}

// The shape pop-up's boxes write the settings the drawing reads, and show them again in
// a pop-up opened later.
TEST_F(ToolPopups, ShapeBoxesReachTheDrawingsSettings) {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  ODShapeToolSettingsPopup* popup = ODShapeToolSettingsPopup::shapeToolSettingsPopup();
  ASSERT_FALSE(popup->fillWithBackgroundBox()->isChecked());
  // Read, not assumed: the clip setting may start either way, and the checks below are written
  // relative to it.
  const bool clip = popup->clipBox()->isChecked();
  EXPECT_EQ(getParamClipToVisibleArea(context->paramPtr()), clip ? 1 : 0);
  // A click toggles the box as the mouse would, so each setting must now be the opposite of what
  // it was.
  popup->fillWithBackgroundBox()->click();
  popup->clipBox()->click();
  EXPECT_EQ(getParamUseBackColorToFillAndForeColorToFrame(context->paramPtr()), 1);
  EXPECT_EQ(getParamClipToVisibleArea(context->paramPtr()), clip ? 0 : 1);
  popup->hide();
  // Asked for again after closing: the boxes must now show what the parameter record holds.
  ODShapeToolSettingsPopup* again = ODShapeToolSettingsPopup::shapeToolSettingsPopup();
  EXPECT_TRUE(again->fillWithBackgroundBox()->isChecked());
  // A second click on each box brings both settings back to their starting values.
  again->fillWithBackgroundBox()->click();
  again->clipBox()->click();
  EXPECT_EQ(getParamUseBackColorToFillAndForeColorToFrame(context->paramPtr()), 0);
  EXPECT_EQ(getParamClipToVisibleArea(context->paramPtr()), clip ? 1 : 0);
  again->hide();
}

// Each numeric field keeps its value within its range, stores it at once, and shows the
// stored value again for text that is no number.
TEST_F(ToolPopups, NumericFieldsKeepTheirRanges) {
  struct Case {
    const char* label;
    const char* key;
    const char* typed;
    std::int64_t stored;
  };
  // 0 is raised to the minimum 1, 51 is lowered to the maximum 50, and 12.6 is rounded to 13. The
  // width row with 51 must stay the last width row, as the check after the loop expects 50 to be
  // stored.
  const Case cases[] = {
      {"Width:", "eraserToolWidth", "0", 1},   {"Width:", "eraserToolWidth", "51", 50},
      {"Height:", "eraserToolHeight", "12.6", 13},
  };
  ODEraserToolSettingsPopup* eraser = ODEraserToolSettingsPopup::eraserToolPopup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QLineEdit* field = eraser->field(QString::fromLatin1(c.label));
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromLatin1(c.typed));
    // Setting the text from code does not send this signal in Qt, so the test sends it as the end
    // of typing would.
    emit field->editingFinished();
    EXPECT_EQ(prefs()->integerForKey(c.key), c.stored);
    EXPECT_EQ(field->text(), QString::number(c.stored));
  }
  QLineEdit* width = eraser->field(QStringLiteral("Width:"));
  // Text that is no number yields no value, so the 50 stored by the loop stays and the field
  // returns to it.
  width->setText(QStringLiteral("abc"));
  emit width->editingFinished();
  EXPECT_EQ(prefs()->integerForKey("eraserToolWidth"), 50);
  EXPECT_EQ(width->text(), QStringLiteral("50"));

  // Each range is paired with the lowest and highest value it may give.
  const std::pair<ODSettingsRange, std::pair<std::int64_t, std::int64_t>> limits[] = {
      {toleranceFormatter, {0, 255}},          {eyedropperRadiusFormatter, {1, 10}}, {arrowSizeFormatter, {1, 30}},
      {stampRadiusFormatter, {1, 255}},        {stampSmoothnessFormatter, {0, 100}}, {toolSizeFormatter, {1, 100}},
      {ODUserDefinedAspectRatiosPopup::sharedFormatter, {1, 32000}},
  };
  for (const auto& [range, expected] : limits) {
    // -5 lies below every minimum in the table and 1e9 above every maximum, so one pair of texts
    // reaches both ends of each range. An empty result would fail too, as it equals no number.
    EXPECT_EQ(range.valueForText("-5"), expected.first);
    EXPECT_EQ(range.valueForText("1e9"), expected.second);
  }
}

// The line pop-up draws its dash pictures as antialiasing draws them, again as soon as
// its antialias box changes.
TEST_F(ToolPopups, LineStylesRedrawWithAntialiasing) {
  // Comparing two images compares their pixels: the first check shows that antialiasing changes a
  // style's picture, the second that two styles differ.
  EXPECT_NE(ODLineToolSettingsPopup::imageForLineStyle(1, true), ODLineToolSettingsPopup::imageForLineStyle(1, false));
  EXPECT_NE(ODLineToolSettingsPopup::imageForLineStyle(0, false), ODLineToolSettingsPopup::imageForLineStyle(3, false));
  ODLineToolSettingsPopup* line = ODLineToolSettingsPopup::lineToolSettingsPopup();
  ASSERT_EQ(line->lineStylePopup()->count(), ODLineToolSettingsPopup::kDashStyles);
  QCheckBox* antialias = line->box(QStringLiteral("Antialias"));
  ASSERT_NE(antialias, nullptr);
  // Fetches the item's icon anew at each call, because an image kept from before would not show a
  // redraw.
  const auto iconImage = [line] { return line->lineStylePopup()->itemIcon(2).pixmap(QSize(82, 16), 2.0).toImage(); };
  // Fixes the starting state whatever the preferences held, so that unchecking the box below is a
  // real change and must bring a new picture.
  antialias->setChecked(true);
  const QImage smooth = iconImage();
  antialias->setChecked(false);
  EXPECT_NE(iconImage(), smooth);
  // The stored type and the shown item must both follow the setter; an item's position in the list
  // equals its dash type, counted from 0.
  line->setLineDashType(5);
  EXPECT_EQ(line->lineDashType(), 5);
  EXPECT_EQ(line->lineStylePopup()->currentIndex(), 5);
}

// The pattern pop-up stores the chosen cell's number (from 1) or a custom pattern's
// (from 1000) and closes; a custom number selects no matrix cell.
TEST_F(ToolPopups, PatternChoicesAndNumbers) {
  auto& customs = ODBCustomResourcesManager::sharedInstance().customPatterns();
  // A copy, since customs refers to the manager's own list, which the last line of the test puts
  // back from here.
  const auto kept = customs;
  // Six entries make sure that index 5, chosen below as number 1005, exists even when the list was
  // empty.
  for (int i = 0; i < 6; ++i) customs.push_back(std::make_shared<ODCustomPatternImage>("missing.tiff"));
  auto data = ODImageDocumentDataBridge::create();
  ODPatternSettingsPopup* popup = ODPatternSettingsPopup::patternSettingsPopup();
  popup->setDocumentData(data);
  // With 19 columns in a row, the first cell of the second row has matrix index 19, and the
  // document stores that plus 1.
  popup->patternCell(1, 0)->click();
  EXPECT_EQ(data->toolPatternIndex(), 20);
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), nullptr) << "the choice closes the pop-up";

  // The choice closed the pop-up, so it is asked for again and given the document anew.
  popup = ODPatternSettingsPopup::patternSettingsPopup();
  popup->setDocumentData(data);
  EXPECT_TRUE(popup->patternCell(1, 0)->isChecked());
  // The test's entries follow those already there; the third of them has index kept.size() + 2,
  // hence 1000 more as its number.
  popup->customPatternCell(kept.size() + 2)->click();
  EXPECT_EQ(data->toolPatternIndex(), std::int64_t(1002 + kept.size()));

  data->setToolPatternIndex(1005);
  popup = ODPatternSettingsPopup::patternSettingsPopup();
  popup->setDocumentData(data);
  EXPECT_EQ(popup->customPatternSelectionIndexes(), 5);
  // The matrix index is the document's number less 1 even for a custom pattern: 1004 lies beyond
  // the 38 cells, so none of them is checked.
  EXPECT_EQ(popup->toolPatternIndex(), 1004);
  for (int r = 0; r < ODPatternIndexes::kRows; ++r)
    for (int c = 0; c < ODPatternIndexes::kColumns; ++c) EXPECT_FALSE(popup->patternCell(r, c)->isChecked());
  EXPECT_FALSE(ODPatternIndexes::cellForIndex(1004));
  popup->setCustomPatternSelectionIndexes(std::nullopt);
  EXPECT_EQ(data->toolPatternIndex(), 1005) << "an empty choice stores nothing";
  customs = kept;
}

// The ratios pop-up edits one coordinate of an entry within 1 to 32000, announces the
// change, and the toolbox retitles that entry's format item at once.
TEST_F(ToolPopups, UserDefinedRatiosAndTheirTitles) {
  const std::pair<double, double> fresh[] = {{4, 3}, {3, 4}, {1, 2}, {2, 1}};
  // Written before the pop-up is asked for, so its fields start from known ratios.
  for (int i = 0; i < 4; ++i) prefs()->setUserDefinedAspectRation(fresh[i].first, fresh[i].second, i);
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  ODUserDefinedAspectRatiosPopup* popup = ODUserDefinedAspectRatiosPopup::userDefinedAspectRatiosPopup();
  EXPECT_EQ(popup->ratioField(0, true)->text(), QStringLiteral("4"));
  EXPECT_EQ(popup->ratioField(3, false)->text(), QStringLiteral("1"));
  int announced = 0;
  // Counts only the call after a change, so that one edit counts once whatever other notices come
  // with it.
  const auto token = prefs()->addObserver("userDefinedAspectRation", [&](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) ++announced;
  });
  struct Case {
    int entry;
    bool x;
    const char* typed;
    std::int64_t w, h;
  };
  // Only the edited side may change: 3:4 with width 16 becomes 16:4, 4:3 with height 0 becomes
  // 4:1, and 1:2 with width 32001 becomes 32000:2.
  const Case cases[] = {{1, true, "16", 16, 4}, {0, false, "0", 4, 1}, {2, true, "32001", 32000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    popup->ratioField(c.entry, c.x)->setText(QString::fromLatin1(c.typed));
    emit popup->ratioField(c.entry, c.x)->editingFinished();
    double w, h;
    prefs()->userDefinedAspectRationForIndex(c.entry, &w, &h);
    EXPECT_EQ(w, double(c.w));
    EXPECT_EQ(h, double(c.h));
  }
  EXPECT_EQ(announced, 3);
  popup->setAspectX3(4);
  popup->setAspectY3(5);
  ODPopUpSelectionModeCell* formats = toolbox->popUpSelectionMode();
  // The accessors count the ratios from 1: X3 and Y3 are entry 2, whose format item has the number
  // 22.
  EXPECT_EQ(formats->itemText(formats->findData(22)), QString::fromUtf8("User-defined (4 \u00D7 5)"));
  // The observer refers to the local counter, so it must go before the test returns; removed here,
  // it also misses the resets below.
  prefs()->removeObserver(token);
  for (int i = 0; i < 4; ++i) prefs()->setUserDefinedAspectRation(fresh[i].first, fresh[i].second, i);
}

// The edit item opens the ratios pop-up and keeps the stored kind; other kinds are stored.
TEST_F(ToolPopups, SelectionFormatEditItemIsNeverStored) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  toolbox->setSelectionFormatKind(3);
  EXPECT_EQ(toolbox->selectionFormatKind(), 3);
  EXPECT_EQ(toolbox->popUpSelectionMode()->titleToDraw(), QStringLiteral("Square"));
  toolbox->setSelectionFormatKind(kEditAspectRatiosFormatKind);
  EXPECT_EQ(toolbox->selectionFormatKind(), 3);
  EXPECT_EQ(openPopupName(), QStringLiteral("ODUserDefinedAspectRatiosPopup"));
  // Lets pending events run first, so the check sees the item the box settles on.
  QCoreApplication::processEvents();
  EXPECT_EQ(toolbox->popUpSelectionMode()->currentData().toInt(), 3);
  toolbox->setSelectionFormatKind(1);
}

// The drawn buttons: the state's picture set per piece, the pieces' widths, the line's
// width and height by tag, the selection format's title with the item's own as fallback.
TEST_F(ToolPopups, DrawnButtonsStatesPiecesLinesAndTitles) {
  // Being disabled outweighs being highlighted: the last case gives Over, not Pressed.
  EXPECT_STREQ(popUpCellImageState(true, false), "Normal");
  EXPECT_STREQ(popUpCellImageState(true, true), "Pressed");
  EXPECT_STREQ(popUpCellImageState(false, true), "Over");
  ODPopUpModeCell mode;
  mode.setEnabled(false);
  EXPECT_EQ(mode.pieceImageName("Left"), QStringLiteral("Popup_Left_Over"));
  ODPopUpLineCell line;
  EXPECT_EQ(line.pieceImageName("Right"), QStringLiteral("PopupLine_Right_Normal"));

  // From a width of 60, 8 and 12 go to the ends and 40 remain; the centre starts at 2 + 8 = 10 and
  // the right piece at 50.
  const ODPopUpCellPieces pieces = popUpCellPieces(CGRectMake(2, 1, 60, 18), 8, 12);
  EXPECT_EQ(pieces.left, CGRectMake(2, 1, 8, 18));
  EXPECT_EQ(pieces.center, CGRectMake(10, 1, 40, 18));
  EXPECT_EQ(pieces.right, CGRectMake(50, 1, 12, 18));

  struct LineCase {
    std::int64_t tag;
    double width, y;
  };
  // The frame's middle is at 9. Tag 12 is held to width 8, which is even and moves up to 8.5; 3
  // stays at 9; 0 and -4 become width 1. The end is 60 - 10 - 12 = 38 for each tag.
  const LineCase lines[] = {{12, 8, 8.5}, {3, 3, 9}, {2, 2, 8.5}, {0, 1, 9}, {-4, 1, 9}};
  for (const LineCase& c : lines) {
    const ODPopUpLine l = popUpLineForTag(c.tag, CGRectMake(0, 0, 60, 18), 12);
    EXPECT_EQ(l.width, c.width) << c.tag;
    EXPECT_EQ(l.y, c.y) << c.tag;
    EXPECT_EQ(l.x1, 38) << c.tag;
  }

  // Kind 3 has a title of its own that wins over the item's text, while 25 has none and falls back
  // to it.
  ODPopUpSelectionModeCell formats;
  formats.addItem(QStringLiteral("own square"), 3);
  formats.addItem(QStringLiteral("Edit"), 25);
  EXPECT_EQ(formats.titleToDraw(), QStringLiteral("Square"));
  formats.setCurrentIndex(1);
  EXPECT_EQ(formats.titleToDraw(), QStringLiteral("Edit"));
  for (std::int64_t tag : {0, 2, 4, 10, 15, 19, 24, -1}) EXPECT_TRUE(selectionModeTitleForTag(tag).empty()) << tag;
}

// Following the main window: the requested corner, or 2 points inside the screens'
// right edge at the requested height.
TEST(ToolboxFollowing, StaysInsideTheRightEdge) {
  const CGRect screens = CGRectMake(0, 0, 1920, 1080);
  // With a width of 68, 800 reaches 868 and stays. 1880 would reach 1948, past 1920, and becomes
  // 1920 - 68 - 2 = 1850. In the third case the height fails, as 5 - 10 is below 0, so x moves to
  // 1850 although it would have fitted.
  EXPECT_EQ(toolboxTopLeftForPoint(CGPointMake(800, 900), 68, screens), CGPointMake(800, 900));
  EXPECT_EQ(toolboxTopLeftForPoint(CGPointMake(1880, 900), 68, screens), CGPointMake(1850, 900));
  EXPECT_EQ(toolboxTopLeftForPoint(CGPointMake(800, 5), 68, screens), CGPointMake(1850, 5));
}

}  // namespace
}  // namespace od
