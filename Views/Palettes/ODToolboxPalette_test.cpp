/*
 * Checks the toolbox and its sibling palettes in three steps: pure functions over tool tables and
 * rectangles, then shared palettes driven through a document bridge, then the state after
 * shut-down. The shared palettes outlive a single test, so a test that binds a document to the
 * toolbox unbinds it before it ends. A typical test sets a value on the bridge and reads the
 * toolbox, then acts on the toolbox and reads the bridge. The shut-down test runs in a process of
 * its own, because no palette can be had afterwards.
 */
#include "Views/Palettes/ODToolboxPalette.h"

#include <gtest/gtest.h>

#include <set>

#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODColorSwitcherView.h"
#include "Views/Palettes/ODIndexColorPalettePopup.h"
#include "Views/Palettes/ODInfoPalette.h"
#include "Views/Palettes/ODShapeToolSettingsPopup.h"
#include "Views/Palettes/ODSoftBrushPalette.h"

namespace od {
namespace {

// Only the number and the key matter to the hot-key test, so the image is the same throughout and
// the list of sub-tools stays empty.
ODToolEntry tool(int tag, const char* key) { return ODToolEntry{tag, "Tool_Pen", "", key, {}}; }

// Sub-tools give their keys (upper-cased), a group's own is never read, and a later
// entry wins over an earlier one of the same key.
TEST(ToolboxHotKeys, FromSubToolsLaterOnesWin) {
  const std::vector<ODToolEntry> table = {
      tool(0, "f"),
      ODToolEntry{3, "", "", "G", {tool(3, "M"), tool(4, "O"), tool(2, "")}},
      tool(9, "K"),
      ODToolEntry{28, "", "", "", {tool(28, "P"), tool(32, "F")}},
  };
  // Tool 0's "f" is stored as "F" and then replaced by tool 32 of the last group. "G" is missing
  // because it belongs to a group, and tool 2's empty key adds nothing, so five keys are left.
  const std::map<std::string, int> expected = {{"F", 32}, {"M", 3}, {"O", 4}, {"K", 9}, {"P", 28}};
  EXPECT_EQ(ODToolboxPalette::hotKeysForToolsFromDictionary(table), expected);
  // The shipped table reads, and its keys name tools.
  ASSERT_TRUE(ODToolboxPalette::dictionaryForToolsMatrix());
  // A group counts as one entry here, so this number changes with the top level of the shipped
  // table and not with the sub-tools inside a group.
  EXPECT_EQ(ODToolboxPalette::dictionaryForToolsMatrix()->size(), 22u);
  EXPECT_EQ(ODToolboxPalette::hotKeysForTools().at("U"), 14);
  EXPECT_EQ(ODToolboxPalette::hotKeysForTools().at("F"), 0);
}

// A damaged table loses only its bad entries, each named.
TEST(ToolboxTable, BadEntriesAreLeftOutAndNamed) {
  // Six problems come out of this table: tool 8 has no image, 9999 is not taken as a tool number,
  // the string is no entry, the sub-tool tag "15" is text instead of an integer, the empty
  // dictionary has no tag, and group 18 goes too because no cell is left in it. Group 14 stays
  // with its one good cell.
  const auto plist = propertyListFromText(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>cells</key><array>
  <dict><key>tag</key><integer>9</integer><key>image</key><string>Tool_Pen</string><key>hotKey</key><string>K</string></dict>
  <dict><key>tag</key><integer>8</integer></dict>
  <dict><key>tag</key><integer>9999</integer><key>image</key><string>Tool_Pen</string></dict>
  <string>not an entry</string>
  <dict><key>tag</key><integer>14</integer><key>cells</key><array>
    <dict><key>tag</key><integer>14</integer><key>image</key><string>Tool_FilledRect</string></dict>
    <dict><key>tag</key><string>15</string><key>image</key><string>Tool_Rect</string></dict>
  </array></dict>
  <dict><key>tag</key><integer>18</integer><key>cells</key><array><dict/></array></dict>
</array></dict></plist>)");
  ASSERT_TRUE(plist);
  std::vector<std::string> problems;
  const auto entries = toolEntriesFromPropertyList(*plist, &problems);
  // A wrong count ends the test here, since the lines below index both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].tag, 9);
  EXPECT_EQ(entries[1].cells.size(), 1u);
  EXPECT_EQ(problems.size(), 6u);
  EXPECT_NE(std::find(problems.begin(), problems.end(), "tool 8 without an image"), problems.end());
  // Reasons are added to the list, so it must be empty before the next call's result is compared
  // as a whole.
  problems.clear();
  EXPECT_TRUE(toolEntriesFromPropertyList(PropertyValue(std::string("x")), &problems).empty());
  EXPECT_EQ(problems, std::vector<std::string>{"no array of cells"});
}

// The rectangle goes onto the screen it overlaps most (the main one when none), moved
// before it is cut.
TEST(PaletteOnScreen, MovedThenCutIntoTheBestScreen) {
  const CGRect main = CGRectMake(0, 0, 1440, 877);
  const CGRect second = CGRectMake(1440, 0, 1920, 1057);
  struct Case {
    const char* name;
    CGRect r;
    std::vector<CGRect> screens;
    CGRect expected;
  };
  // In the first case the frame moves to x 0 and is then cut to 1440; cutting first would leave
  // only the 1240 points right of x 200. Over the top, y becomes 877 - 300 = 577. The frame from
  // 1300 to 1700 has 140 points on the main screen and 260 on the second, so it moves to 1440; the
  // one from 1200 to 1600 has 240 on the main screen and ends at 1440 - 400 = 1040.
  const Case cases[] = {
      {"3000 wide on 1440", {200, 100, 3000, 300}, {main}, {0, 100, 1440, 300}},
      {"over the top", {100, 800, 200, 300}, {main}, {100, 577, 200, 300}},
      {"more on the second screen", {1300, 100, 400, 300}, {main, second}, {1440, 100, 400, 300}},
      {"more on the first", {1200, 100, 400, 300}, {main, second}, {1040, 100, 400, 300}},
      {"on no screen", {5000, 5000, 200, 300}, {main, second}, {1240, 577, 200, 300}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ODPalette::constrainFrameRectToScreensVisibleFrame(c.r, c.screens, main), c.expected) << c.name;
}

class Palettes : public ::testing::Test {
 protected:
  // The application must exist before a palette, as Qt widgets cannot be made without one.
  // Removing the two stored visibilities keeps a palette closed in an earlier test or run from
  // staying hidden by default in this one.
  void SetUp() override {
    ensureTestApplication();
    for (const char* key : {"ODToolboxPaletteVisible", "ODInfoPaletteVisible"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
};

TEST_F(Palettes, SharedInstancesHidingAndDefaults) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  ASSERT_NE(toolbox, nullptr);
  EXPECT_EQ(ODToolboxPalette::sharedInstance(), toolbox);
  EXPECT_EQ(ODToolboxPalette::sharedInstanceIfExists(), toolbox);
  ODInfoPalette* info = ODInfoPalette::sharedInstance();
  // Both classes inherit their shared instance from the same base, so each must get an object of
  // its own. The casts give the two pointers a common type for the comparison.
  EXPECT_NE(static_cast<ODPalette*>(info), static_cast<ODPalette*>(toolbox));
  EXPECT_EQ(ODPaletteHolder::sharedHolder()->paletteForName("ODInfoPalette"), info);

  toolbox->show();
  info->showPalette();
  EXPECT_TRUE(ODPalette::isDefaultPalettesShowen());
  ODPalette::hideAllPalettes();
  EXPECT_FALSE(toolbox->isVisible());
  EXPECT_FALSE(info->isVisible());
  EXPECT_FALSE(ODPalette::isDefaultPalettesShowen());
  // Both palettes come back, which requires that hideAllPalettes leaves their default visibility
  // as it was. The close at the end of the test is the contrast: it changes the default, and the
  // same call no longer shows the toolbox.
  ODPalette::showDefaultPalettes();
  EXPECT_TRUE(toolbox->isVisible());
  EXPECT_TRUE(info->isVisible());

  // A temporary hide keeps the preference; the pair does nothing on a hidden palette.
  toolbox->temporaryHide();
  EXPECT_FALSE(toolbox->isVisible());
  EXPECT_TRUE(toolbox->isPaletteVisibleByDefault());
  toolbox->showAgain();
  EXPECT_TRUE(toolbox->isVisible());
  info->hidePalette();
  info->temporaryHide();
  info->showAgain();
  EXPECT_FALSE(info->isVisible());

  // Closed by its button, a palette stays hidden by default.
  toolbox->close();
  EXPECT_FALSE(toolbox->isPaletteVisibleByDefault());
  ODPalette::showDefaultPalettes();
  EXPECT_FALSE(toolbox->isVisible());
}

// The toolbox shows the image's tool and colours and writes choices back.
TEST_F(Palettes, ToolboxFollowsAndSetsTheImagesToolAndColours) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  auto data = ODImageDocumentDataBridge::create();
  // The tool is set before the binding, so the matrix must pick up the present value when bound
  // and not only later changes.
  data->setCurrentTool(15);
  toolbox->setDocumentData(data);
  EXPECT_EQ(toolbox->toolsMatrix()->tag(), 15);
  EXPECT_TRUE(toolbox->toolsMatrix()->selectCellWithTag(4));
  EXPECT_EQ(data->currentTool(), 4);
  data->setCurrentTool(19);
  EXPECT_EQ(toolbox->toolsMatrix()->tag(), 19);
  // The cell is selected by tag 127, but the image receives tool 27, and the matrix reports 27
  // from then on.
  EXPECT_TRUE(toolbox->toolsMatrix()->selectCellWithTag(127));
  EXPECT_EQ(data->currentTool(), 27);

  // The bridge's colours have 16 bits per component and the switcher's 8, so 0xFFFF arrives as
  // 255.
  data->setToolForeColor(RGBColor{0xFFFF, 0, 0});
  EXPECT_EQ(toolbox->colorSwitcherView()->primaryColor(), QColor(255, 0, 0));
  // Read before the swap, which overwrites the image's background colour with the red foreground.
  const RGBColor back = data->toolBackColor();
  toolbox->colorSwitcherView()->swapColors();
  EXPECT_EQ(data->toolForeColor(), back);
  EXPECT_EQ(data->toolBackColor(), (RGBColor{0xFFFF, 0, 0}));
  // After unbinding, the matrix must keep 27 although the image changes to tool 9.
  toolbox->setDocumentData(nullptr);
  data->setCurrentTool(9);
  EXPECT_EQ(toolbox->toolsMatrix()->tag(), 27) << "an unbound toolbox followed the image";
}

// A swatch's click: an indexed image's colour table, whose entry becomes the swatch's
// colour (an entry past the table chooses nothing), a deeper image's colour panel.
TEST_F(Palettes, SwatchOfAnIndexedImageOpensItsColourTable) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  toolbox->show();
  auto data = ODImageDocumentDataBridge::create();
  data->docData()->bildPtr()->BitsProPixel = 8;
  std::vector<RGBColor> table;
  // The factor 257 spreads 0 to 255 over the full 16 bits (255 * 257 = 65535). Red rises while
  // green falls, so no two entries are equal and a wrong index shows up as a wrong colour.
  for (int i = 0; i < 256; ++i) table.push_back(RGBColor{UInt16(i * 257), UInt16((255 - i) * 257), 0});
  data->setColorPalette(table);
  toolbox->setDocumentData(data);
  ODColorSwitcherView* switcher = toolbox->colorSwitcherView();
  // Swatch rectangles count y upward and Qt counts it downward, hence the flip: in a switcher 60
  // high, a swatch centre at y 20 is clicked at y 40.
  const auto clickSwatch = [switcher](CGRect swatch) {
    const QPoint at(int(swatch.origin.x + swatch.size.width / 2),
                    switcher->height() - int(swatch.origin.y + swatch.size.height / 2));
    QTest::mouseClick(switcher, Qt::LeftButton, {}, at);
  };
  // Looked up afresh on each call because a choice closes the table. The result is null when no
  // pop-up is open and also when the open one is of another kind.
  const auto openTable = [] { return dynamic_cast<ODIndexColorPalettePopup*>(ODToolSettingsPopup::currentToolSettingsPopup()); };

  // Uses the table without a null check, so a table must be open when this is called.
  const auto choose = [&](int index) { openTable()->setSelectedIndexInView(*openTable()->colorTableView(), index); };

  clickSwatch(ODColorSwitcherView::secondaryColorRect());
  ASSERT_NE(openTable(), nullptr);
  EXPECT_EQ(openTable()->colorTableView()->numberOfElements(), 256);
  choose(5);
  EXPECT_EQ(openTable(), nullptr) << "the table stays open after a choice";
  EXPECT_EQ(data->toolBackColor(), table[5]);
  const RGBColor fore = data->toolForeColor();
  clickSwatch(ODColorSwitcherView::primaryColorRect());
  choose(256);  // past the table: nothing chosen, the table stays
  ASSERT_NE(openTable(), nullptr);
  EXPECT_EQ(data->toolForeColor(), fore);
  choose(0);
  EXPECT_EQ(data->toolForeColor(), table[0]);

  // Only the depth changes and the document is not bound again, so the click itself has to read
  // the depth.
  data->docData()->bildPtr()->BitsProPixel = 32;
  clickSwatch(ODColorSwitcherView::primaryColorRect());
  EXPECT_EQ(openTable(), nullptr);
  auto* panel = toolbox->findChild<QColorDialog*>(QStringLiteral("ODColorPanel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // The foreground is entry 0 of the table, chosen above: no red and full green.
  EXPECT_EQ(panel->currentColor(), QColor(0, 255, 0));
  panel->hide();
  toolbox->setDocumentData(nullptr);
  toolbox->hidePalette();
}

// The pattern well shows the image's pattern in its tool colours: the first pattern is
// the plain foreground; none without an image.
TEST_F(Palettes, PatternWellDrawsTheImagesPattern) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  // Holds only while no document is bound, so it depends on earlier tests having unbound theirs.
  EXPECT_TRUE(toolbox->patternButtonImage().isNull());
  auto data = ODImageDocumentDataBridge::create();
  data->setToolForeColor(RGBColor{0xFFFF, 0, 0});
  data->setToolBackColor(RGBColor{0, 0, 0xFFFF});
  toolbox->setDocumentData(data);
  // Collects the distinct colours of the middle half of the picture, so that anything drawn near
  // its edges does not count; in a picture 40 high, rows 10 to 29 are read. RGB32 pixels read as
  // opaque, which makes them comparable with qRgb. A null picture gives an empty set and fails the
  // comparison.
  const auto colours = [toolbox] {
    const QImage image = toolbox->patternButtonImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
      for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) seen.insert(image.pixel(x, y));
    return seen;
  };
  data->setToolPatternIndex(1);
  EXPECT_EQ(colours(), (std::set<QRgb>{qRgb(255, 0, 0)}));
  data->setToolPatternIndex(5);
  EXPECT_EQ(colours(), (std::set<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 255)})) << "a two-coloured pattern";
  toolbox->setDocumentData(nullptr);
}

// A double click opens the settings of the image's tool: the shape pop-up with the fill
// attributes for the filled shapes only; nothing for tools without settings.
TEST_F(Palettes, DoubleClickOpensTheToolsSettings) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  auto data = ODImageDocumentDataBridge::create();
  toolbox->setDocumentData(data);
  toolbox->show();
  // Room on either side of the toolbox for the balloon.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  toolbox->move(screen.center().x(), screen.top() + 20);
  struct Case {
    int tool;
    bool opens, fill;
  };
  // Tools 14 and 18 open the shape pop-up with fill attributes, 15 and 19 open it without them,
  // and the remaining tools must open no shape pop-up.
  const Case cases[] = {{14, true, true}, {18, true, true}, {15, true, false}, {19, true, false},
                        {0, false, false}, {1, false, false}, {2, false, false}, {6, false, false},
                        {13, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // A pop-up left from the previous case would still be the current one and would make a tool
    // without settings look as if it had opened it.
    if (auto* open = ODToolSettingsPopup::currentToolSettingsPopup()) open->hide();
    data->setCurrentTool(c.tool);
    // The cell is the same in each case, so the differing results can only come from the image's
    // current tool. The cell decides the side: column 0 opens to the left.
    toolbox->showPopupSettings(5, 0);
    auto* popup = dynamic_cast<ODShapeToolSettingsPopup*>(ODToolSettingsPopup::currentToolSettingsPopup());
    ASSERT_EQ(popup != nullptr, c.opens);
    if (!popup) continue;
    EXPECT_EQ(popup->enableFillAttributes(), c.fill);
    EXPECT_EQ(popup->fillWithBackgroundBox()->isEnabled(), c.fill);
    EXPECT_EQ(popup->documentData(), data);
    EXPECT_EQ(popup->window()->baloonView()->anchorX(), 1) << "a left-column tool opens to the left";
  }
  if (auto* open = ODToolSettingsPopup::currentToolSettingsPopup()) open->hide();
  toolbox->setDocumentData(nullptr);
  toolbox->hidePalette();
}

// The soft brush's fields keep whole numbers within their ranges, and the palette opens
// from the toolbox's double click on the brush.
TEST_F(Palettes, SoftBrushFieldsAndTheirWayIn) {
  struct Case {
    ODBrushFieldFormat format;
    const char* typed;
    std::optional<double> value;
    const char* shown;
  };
  // Values outside a range go to its nearest end: 0 becomes 1 and 501 becomes 500. "250 %" shows
  // that a space and a percent sign may be typed, 12.6 is rounded to 13, and text without a number
  // gives no value, so nothing is compared with the null in the last column.
  const Case cases[] = {
      {ODSoftBrushPalette::radiusFormatter, "0", 1, "1"},
      {ODSoftBrushPalette::radiusFormatter, "501", 500, "500"},
      {ODSoftBrushPalette::spacingFormatter, "200", 200, "200%"},
      {ODSoftBrushPalette::spacingFormatter, "250 %", 200, "200%"},
      {ODSoftBrushPalette::smoothnessFormatter, "12.6", 13, "13%"},
      {ODSoftBrushPalette::alphaFormatter, "abc", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(c.format.valueForText(c.typed), c.value);
    if (c.value) {
      EXPECT_EQ(c.format.textForValue(*c.value), c.shown);
    }
  }

  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  auto data = ODImageDocumentDataBridge::create();
  toolbox->setDocumentData(data);
  data->setCurrentTool(28);
  toolbox->showPopupSettings(10, 0);
  ODSoftBrushPalette* brush = ODSoftBrushPalette::sharedInstanceIfExists();
  ASSERT_NE(brush, nullptr);
  EXPECT_TRUE(brush->isVisible());
  brush->spacingField()->setText(QStringLiteral("250"));
  // Setting the text from code does not finish an edit in Qt, so the signal is sent by hand to
  // make the palette read the field.
  emit brush->spacingField()->editingFinished();
  // The percentage is stored as a fraction: 250 is limited to 200 and saved as 2.0, and the field
  // is rewritten to match.
  EXPECT_DOUBLE_EQ(UserDefaults::standardUserDefaults().doubleForKey("ODToolBrushSpacing"), 2.0);
  EXPECT_EQ(brush->spacingField()->text(), QStringLiteral("200%"));
  brush->smoothnessField()->setText(QStringLiteral("12.6"));
  emit brush->smoothnessField()->editingFinished();
  // Smoothness is stored as its complement, the hardness: 12.6 rounds to 13 percent, and 1 - 0.13
  // = 0.87. The tolerance allows for floating-point rounding.
  EXPECT_NEAR(UserDefaults::standardUserDefaults().doubleForKey("ODToolBrushHardness"), 0.87, 1e-9);
  brush->hidePalette();
  toolbox->setDocumentData(nullptr);
  // SetUp does not clear these keys, so they are removed here to keep them out of later tests and
  // runs.
  for (const char* key : {"ODToolBrushSpacing", "ODToolBrushHardness", "ODSoftBrushPaletteVisible"})
    UserDefaults::standardUserDefaults().removeObjectForKey(key);
}

// After the shut-down notice no palette is made or found.
TEST_F(Palettes, NoneAfterTermination) {
  // The statement runs in a child process, so the notice does not take the palettes away from
  // other tests. A toolbox is made first so that there is one to lose. The outcome travels back as
  // the exit code, 0 when neither palette nor holder can be had.
  EXPECT_EXIT(
      {
        ODToolboxPalette::sharedInstance();
        ODNotificationCenter::defaultCenter().postNotificationName("ODBridgeWillTerminate", nullptr);
        const bool gone = !ODToolboxPalette::sharedInstance() && !ODToolboxPalette::sharedInstanceIfExists() &&
                          !ODPaletteHolder::sharedHolder();
        std::exit(gone ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace od
