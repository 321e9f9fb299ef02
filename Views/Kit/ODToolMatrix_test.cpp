/*
 * Sends made-up mouse events to the toolbox widgets and checks what they select, show and report.
 * The matrix tests share a fixture in which an integer stands for the bound value and a vector
 * logs the tags written back, so that a choice can be told from a selection merely shown. A held
 * press needs time to pass, so one test runs the event loop until the sub-tool column opens. The
 * colour switcher is tested through its hit areas and callbacks, the tools panel through static
 * geometry functions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

#include "Views/Kit/ODColorSwitcherView.h"
#include "Views/Kit/ODKitTestSupport.h"
#include "Views/Kit/ODToolMatrix.h"
#include "Views/Kit/ODToolsPanel.h"

namespace od {
namespace {

using kittest::sendMouse;

// Runs the event loop until the condition holds or the time (ms) is up.
bool waitFor(const std::function<bool()>& condition, int ms) {
  // The condition is tested before the clock, so one that already holds returns true without
  // handling an event. Each round handles events for about 20 ms at most, which lets
  // time-dependent work such as a held press go on between two tests.
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

ODToolEntry tool(int tag, const char* image) { return ODToolEntry{tag, image, image, "", {}}; }

// Two columns: move | hand, then the selection group (rectangle shown) | magic pen, then
// a lone shape group; the last place stays empty.
struct MatrixFixture : ::testing::Test {
  void SetUp() override {
    ensureTestApplication();
    matrix = std::make_unique<ODToolMatrix>(3, 2);
    const std::vector<ODToolEntry> entries = {
        tool(0, "Tool_Move"),
        tool(1, "Tool_Hand"),
        ODToolEntry{3, "", "", "", {tool(3, "Tool_RectSelection"), tool(4, "Tool_EllipseSelection"), tool(2, "Tool_Lasso"),
                                    tool(6, "Tool_PolygonLasso"), tool(5, "Tool_MagicPen")}},
        tool(5, "Tool_MagicPen"),
        ODToolEntry{14, "", "", "", {tool(14, "Tool_FilledRect"), tool(15, "Tool_Rect")}},
    };
    // Two cells to a row: index 3 goes to row 1, column 1 and index 4 to row 2, column 0, which
    // leaves row 2, column 1 without a cell.
    for (std::size_t i = 0; i < entries.size(); ++i)
      matrix->putCell(ODToolCell::cellWithEntry(entries[i]), int(i) / 2, int(i) % 2);
    // bound plays the model, read through boundTag and changed through tagWritten. writes keeps
    // the order and number of the changes, which bound alone would not show.
    matrix->boundTag = [this] { return bound; };
    matrix->tagWritten = [this](int t) {
      bound = t;
      writes.push_back(t);
    };
  }
  std::unique_ptr<ODToolMatrix> matrix;
  int bound = 0;
  std::vector<int> writes;
};

TEST_F(MatrixFixture, SelectingByTagReachesSubToolsAndWritesBackOnlyChoices) {
  struct Case {
    int tag;
    bool found;
    int selected;       // the matrix's tag afterwards
    const char* image;  // of the selected cell
  };
  // The cases run in order on one matrix: the failed search for 99 expects the 15 left by the case
  // before it, and it adds no entry to writes.
  const Case cases[] = {
      {1, true, 1, "Tool_Hand"},
      {4, true, 4, "Tool_EllipseSelection"},  // the group shows its sub-tool
      {15, true, 15, "Tool_Rect"},
      {99, false, 15, "Tool_Rect"},  // no cell offers it: the selection stays
      {3, true, 3, "Tool_RectSelection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(matrix->selectCellWithTag(c.tag), c.found);
    EXPECT_EQ(matrix->tag(), c.selected);
    EXPECT_EQ(matrix->selectedCell()->image(), c.image);
  }
  EXPECT_EQ(writes, (std::vector<int>{1, 4, 15, 3}));
  // The binding's way in shows the tool without writing back.
  matrix->setTag(6);
  // Tag 6 is a sub-tool of the selection group, so showing it changes that group's cell, as the
  // tool tip confirms. The count stays at the four writes of the table.
  EXPECT_EQ(matrix->tag(), 6);
  EXPECT_EQ(matrix->selectedCell()->toolTip(), "Polygon Selection (E)");
  EXPECT_EQ(writes.size(), 4u);
}

TEST_F(MatrixFixture, PressesSelectCellsOnlyWhereACellIs) {
  struct Case {
    QPointF at;
    bool cell;
    int row, column;
  };
  // The points fit rows 28 high: y 60 falls in row 2 (56 to 84) and y 90 lies below the third row.
  // Where cell is false, the row and column are fillers that the loop does not compare.
  const Case cases[] = {
      {{5, 5}, true, 0, 0},
      {{20, 60}, true, 2, 0},  // the shape group
      {{40, 70}, false, 0, 0},  // the empty place
      {{60, 10}, false, 0, 0},  // beyond the columns
      {{10, 90}, false, 0, 0},  // beyond the rows
  };
  for (const Case& c : cases) {
    int row = -1, column = -1;
    EXPECT_EQ(matrix->cellPlaceAtPoint(c.at, &row, &column), c.cell) << c.at.x() << ", " << c.at.y();
    if (c.cell) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(column, c.column);
    }
  }
  // The bound value is set by hand to agree with the selected tag and the log is emptied, so an
  // entry found later comes from the presses below.
  bound = 1;
  matrix->selectCellWithTag(1, false);
  writes.clear();
  sendMouse(matrix.get(), QEvent::MouseButtonPress, {40, 70}, matrix->mapToGlobal(QPointF(40, 70)));
  sendMouse(matrix.get(), QEvent::MouseButtonRelease, {40, 70}, matrix->mapToGlobal(QPointF(40, 70)), Qt::NoButton);
  EXPECT_TRUE(writes.empty()) << "a press beside the cells chose a tool";
  EXPECT_EQ(matrix->tag(), 1);
  sendMouse(matrix.get(), QEvent::MouseButtonPress, {10, 10}, matrix->mapToGlobal(QPointF(10, 10)));
  sendMouse(matrix.get(), QEvent::MouseButtonRelease, {10, 10}, matrix->mapToGlobal(QPointF(10, 10)), Qt::NoButton);
  EXPECT_EQ(writes, std::vector<int>{0});
}

// A held press opens the group's column with its current sub-tool selected, one row per
// sub-tool whatever the column had; a choice there selects and writes back and closes it.
TEST_F(MatrixFixture, HeldPressOpensTheSubToolColumn) {
  const QPointF group(10, 38);  // row 1, column 0
  sendMouse(matrix.get(), QEvent::MouseButtonPress, group, matrix->mapToGlobal(group));
  sendMouse(matrix.get(), QEvent::MouseButtonRelease, group, matrix->mapToGlobal(group), Qt::NoButton);
  EXPECT_EQ(matrix->switcherPopup(), nullptr) << "a quick click opened the column";
  EXPECT_EQ(bound, 3);

  sendMouse(matrix.get(), QEvent::MouseButtonPress, group, matrix->mapToGlobal(group));
  // ASSERT ends the test if the column never opens, since its pointer is used below. The 2000 ms
  // are an upper limit, not a fixed delay.
  ASSERT_TRUE(waitFor([&] { return matrix->switcherPopup() != nullptr; }, 2000));
  sendMouse(matrix.get(), QEvent::MouseButtonRelease, group, matrix->mapToGlobal(group), Qt::NoButton);
  ODSwitcherToolPopup* popup = matrix->switcherPopup();
  EXPECT_TRUE(popup->isVisible()) << "the release closed the column";
  EXPECT_EQ(popup->matrix()->numberOfRows(), 5);
  EXPECT_EQ(popup->height(), 5 * 28);
  EXPECT_EQ(popup->matrix()->tag(), 3);

  // In the one-column matrix the first button is fully bordered; the toolbox's halves.
  const auto& subs = popup->matrix()->cells();
  // The column's first cell is tag 3, the bound tool, hence pressed. In the toolbox the picture
  // follows the column: the right half for column 1, the left half for column 0, pressed because
  // the group is selected.
  EXPECT_EQ(popup->matrix()->backgroundImageName(subs[0].get()), "Tools_WholeBordered_Button_Pressed");
  EXPECT_EQ(popup->matrix()->backgroundImageName(subs[1].get()), "Tools_Bordered_Button_Normal");
  EXPECT_EQ(matrix->backgroundImageName(matrix->cellAtRowColumn(0, 1).get()), "Tools_Right_Button_Normal");
  EXPECT_EQ(matrix->backgroundImageName(matrix->cellAtRowColumn(1, 0).get()), "Tools_Left_Button_Pressed");

  const QPointF ellipse(10, 28 + 10);
  sendMouse(popup->matrix(), QEvent::MouseButtonPress, ellipse, popup->matrix()->mapToGlobal(ellipse));
  sendMouse(popup->matrix(), QEvent::MouseButtonRelease, ellipse, popup->matrix()->mapToGlobal(ellipse), Qt::NoButton);
  EXPECT_EQ(bound, 4);
  EXPECT_EQ(matrix->tag(), 4);
  EXPECT_EQ(matrix->cellAtRowColumn(1, 0)->image(), "Tool_EllipseSelection");
  EXPECT_FALSE(popup->isVisible());

  // The shape group's column has two rows.
  matrix->showMenuForCell(matrix->cellAtRowColumn(2, 0));
  EXPECT_EQ(matrix->switcherPopup()->matrix()->numberOfRows(), 2);
  matrix->switcherPopup()->hide();
}

TEST_F(MatrixFixture, OneCellHighlightedAtATime) {
  sendMouse(matrix.get(), QEvent::MouseMove, {10, 10}, matrix->mapToGlobal(QPointF(10, 10)), Qt::NoButton);
  EXPECT_EQ(matrix->highlightedIndex(), 0);
  sendMouse(matrix.get(), QEvent::MouseMove, {40, 40}, matrix->mapToGlobal(QPointF(40, 40)), Qt::NoButton);
  // Places are counted along the rows: (40, 40) is row 1, column 1, so 1 * 2 + 1 = 3.
  EXPECT_EQ(matrix->highlightedIndex(), 3);
  int lit = 0;
  // An empty place may be a null entry, so the pointer is tested first; a highlighted cell adds
  // one.
  for (const auto& c : matrix->cells()) lit += c && c->isHighlighted();
  EXPECT_EQ(lit, 1);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(matrix.get(), &leave);
  EXPECT_EQ(matrix->highlightedIndex(), -1);
}

TEST(ToolCell, ToolTipsBreakLinesAndGroupsKeepTheirTagForUnknownTools) {
  auto pen = ODToolCell::cellWithEntry(tool(9, "Tool_Pen"));
  EXPECT_EQ(pen->toolTip(), "Pen (K)\n(Double click for more options)");
  EXPECT_FALSE(getToolTipForTool(7));
  EXPECT_FALSE(getToolTipForTool(35));
  // The stamp's tip names the key of its source.
  ASSERT_TRUE(getToolTipForTool(22));
  EXPECT_NE(getToolTipForTool(22)->find("Ctrl+click sets the source"), std::string::npos);
  auto group = ODToolCell::cellWithEntry(ODToolEntry{14, "", "", "", {tool(14, "Tool_FilledRect"), tool(15, "Tool_Rect")}});
  group->setTag(20);
  EXPECT_EQ(group->tag(), 14);
  EXPECT_EQ(group->image(), "Tool_FilledRect");
  // A group whose own tag names none of its tools stays without tag and image.
  auto odd = ODToolCell::cellWithEntry(ODToolEntry{3, "", "", "", {tool(14, "Tool_FilledRect")}});
  EXPECT_EQ(odd->tag(), -1);
  EXPECT_EQ(odd->image(), "");
}

TEST(ColorSwitcher, ClicksSwapsAndDefaults) {
  ensureTestApplication();
  using A = ODColorSwitcherView::Area;
  struct Case {
    CGPoint p;
    A area;
  };
  const Case cases[] = {{{30, 30}, A::primary}, {{30, 10}, A::secondary}, {{10, 10}, A::swap},
                        {{48, 50}, A::defaults}, {{56, 50}, A::none}, {{2, 2}, A::none}};
  for (const Case& c : cases) EXPECT_EQ(ODColorSwitcherView::areaAtPoint(c.p), c.area) << c.p.x << ", " << c.p.y;

  ODColorSwitcherView view;
  // No delegate: nothing is asked, yet the current swatch changes.
  view.clickAtPoint(CGPointMake(30, 10));
  // The click hit the secondary swatch, so setCurrentColor below changes the secondary colour and
  // leaves the primary black.
  EXPECT_FALSE(view.changePrimaryColor());
  std::vector<QColor> asked;
  view.showColorPanel = [&](const QColor& c, CGRect) { asked.push_back(c); };
  view.setCurrentColor(QColor(10, 20, 30));
  EXPECT_EQ(view.secondaryColor(), QColor(10, 20, 30));
  EXPECT_EQ(view.primaryColor(), QColor(Qt::black));
  view.clickAtPoint(CGPointMake(30, 30));
  // One entry: the earlier click came before the callback was set. The chooser is asked with the
  // colour of the clicked swatch.
  EXPECT_EQ(asked, std::vector<QColor>{QColor(Qt::black)});
  EXPECT_TRUE(view.changePrimaryColor());

  view.clickAtPoint(CGPointMake(10, 10));  // swap
  EXPECT_EQ(view.primaryColor(), QColor(10, 20, 30));
  view.swapColors();
  EXPECT_EQ(view.primaryColor(), QColor(Qt::black));
  EXPECT_EQ(view.secondaryColor(), QColor(10, 20, 30));
  view.clickAtPoint(CGPointMake(48, 50));
  EXPECT_EQ(view.secondaryColor(), QColor(Qt::white));

  // The colour already held: no redraw, the colour chooser left alone.
  int refreshed = 0;
  bool serves = false;
  view.colorPanelServesDelegate = [&] { return serves; };
  view.refreshColorPanel = [&](const QColor&) { ++refreshed; };
  // Earlier steps may have asked for redraws too, so the counts are compared with this starting
  // value. The primary is black here, which makes setting black the unchanged case.
  const int redraws = view.redrawRequests();
  view.setPrimaryColor(QColor(Qt::black));
  EXPECT_EQ(view.redrawRequests(), redraws);
  view.setPrimaryColor(QColor(Qt::red));
  EXPECT_EQ(view.redrawRequests(), redraws + 1);
  EXPECT_EQ(refreshed, 0) << "the chooser serving another object was changed";
  serves = true;
  view.setPrimaryColor(QColor(Qt::green));
  // Of the three colours set, only green arrives while serves is true, so it alone is passed on.
  EXPECT_EQ(refreshed, 1);
}

TEST(ToolsPanel, TheTitleStripStaysReachable) {
  const CGRect screen = CGRectMake(0, 0, 1440, 877);  // the visible frame
  const double t = 18;
  struct Case {
    const char* name;
    CGRect r, expected;
  };
  // With y upward, a frame's top edge is y + 400. At y = -382 it stands at 18, the title strip's
  // height above the screen's bottom; at y = 477 it stands at 877, the screen's top. A frame wider
  // than the screen is lined up at the right: -160 + 1600 = 1440.
  const Case cases[] = {
      {"inside", {100, 100, 70, 400}, {100, 100, 70, 400}},
      {"left of the screen", {-30, 100, 70, 400}, {0, 100, 70, 400}},
      {"only the title strip left", {100, -382, 70, 400}, {100, -382, 70, 400}},
      {"below that", {100, -600, 70, 400}, {100, -382, 70, 400}},
      {"above the top", {100, 700, 70, 400}, {100, 477, 70, 400}},
      {"wider than the screen", {-10, 100, 1600, 400}, {-160, 100, 1600, 400}},
  };
  for (const Case& c : cases) EXPECT_EQ(ODToolsPanel::constrainFrameRect(c.r, screen, t), c.expected) << c.name;
  EXPECT_EQ(ODToolsPanel::closeButtonFrame(402, CGSizeMake(12, 13)), CGRectMake(4, 386, 12, 13));
}

TEST(ToolsPanel, ATitleStripRedrawMeetsOnlyTheTitlePieces) {
  const double w = 70, h = 402;
  const double title = ODToolsPanel::titleHeight();
  // The rectangle is 4 wide about the middle and keeps 2 points clear of the strip's upper and
  // lower edges, so it touches piece 5 alone.
  EXPECT_EQ(ODToolsContentView::piecesForDirtyRect(CGRectMake(w / 2 - 2, h - title + 2, 4, title - 4), w, h),
            (std::vector<int>{5}));
  EXPECT_EQ(ODToolsContentView::piecesForDirtyRect(CGRectMake(0, h - 4, w, 4), w, h), (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(ODToolsContentView::piecesForDirtyRect(CGRectMake(0, 0, w, h), w, h).size(), 9u);
}

}  // namespace
}  // namespace od
