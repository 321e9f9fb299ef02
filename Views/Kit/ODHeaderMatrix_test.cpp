/*
 * Checks how a header matrix shares its width among cells, turns clicks into a selection and an
 * action, explains disabled cells and draws in both appearances. FixedMatrix makes FixedCell
 * objects, whose size depends on the title's length and not on a font, so the tests can state
 * exact widths and pixel positions. The free functions are tested without a widget; the other
 * tests build a matrix, send it Qt events or render it to an image, and read back its state.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/Kit/ODHeaderMatrix.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using kittest::sendMouse;

// The gap between the given width and the natural total is split evenly, whether positive or
// negative. 40 + 50 + 60 make 150: at 300 each cell gains 150 / 3 = 50, at 120 each loses 30 / 3 =
// 10.
TEST(ODHeaderRules, WidthsShareTheWholeWidthAndHitsFollowThem) {
  struct Case {
    double width;
    std::vector<double> expected;
  };
  const Case cases[] = {{300, {90, 100, 110}}, {120, {30, 40, 50}}, {150, {40, 50, 60}}};
  for (const Case& c : cases) EXPECT_EQ(headerCellWidths({40, 50, 60}, c.width), c.expected) << c.width;
  EXPECT_TRUE(headerCellWidths({}, 300).empty());

  const std::vector<double> widths{90, 100, 110};
  // A cell owns its left edge but not its right one: with edges at 0, 90, 190 and 300, x = 90
  // belongs to cell 1, and 300 is past the last cell.
  const std::pair<double, int> hits[] = {{0, 0}, {89.9, 0}, {90, 1}, {189, 1}, {190, 2}, {299.5, 2}, {300, -1}};
  for (const auto& [x, index] : hits) EXPECT_EQ(headerCellIndexAt(widths, x), index) << x;
  EXPECT_EQ(headerCellIndexAt({}, 0), -1);
}

// Cells of fixed natural widths, so the matrix's widths are known.
class FixedCell : public ODHeaderButtonCell {
 public:
  using ODHeaderButtonCell::ODHeaderButtonCell;
  // The height grows with the title too, so the longest title makes the tallest cell: "abcdef" is
  // 60 by 16.
  QSizeF cellSize() const override { return {double(title().size() * 10), double(10 + title().size())}; }
};
class FixedMatrix : public ODHeaderMatrix {
 public:
  using ODHeaderMatrix::ODHeaderMatrix;

 protected:
  std::unique_ptr<ODHeaderButtonCell> headerItemCellClass(const QString& text) const override {
    return std::make_unique<FixedCell>(text);
  }
};

class ODHeaderWidgets : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
  static void click(QWidget* w, QPointF down, QPointF up) {
    sendMouse(w, QEvent::MouseButtonPress, down, w->mapToGlobal(down));
    sendMouse(w, QEvent::MouseMove, up, w->mapToGlobal(up));
    sendMouse(w, QEvent::MouseButtonRelease, up, w->mapToGlobal(up), Qt::NoButton);
  }
};

TEST_F(ODHeaderWidgets, ClicksSelectEnabledCellsReleasedOverTheMatrix) {
  FixedMatrix matrix;
  matrix.resize(300, 24);
  matrix.show();  // shown, a new frame recalculates the widths at once
  EXPECT_EQ(matrix.fittingHeight(), 4);
  int actions = 0;
  matrix.setAction([&actions, &matrix](QObject*, ODHeaderMatrix* sender) {
    EXPECT_EQ(sender, &matrix);
    ++actions;
  });
  click(&matrix, {10, 10}, {10, 10});  // no cells: nothing
  EXPECT_EQ(actions, 0);

  matrix.addCellWithText("abcd", 7);    // 40
  matrix.addCellWithText("abcde", 8);   // 50
  matrix.addCellWithText("abcdef", 9);  // 60
  EXPECT_EQ(matrix.cachedCellsWidth(), (std::vector<double>{90, 100, 110}));
  // The tallest cell, 16 for six characters, plus the 4 that an empty matrix reports.
  EXPECT_EQ(matrix.fittingHeight(), 20);
  matrix.resize(120, 24);
  EXPECT_EQ(matrix.cachedCellsWidth(), (std::vector<double>{30, 40, 50}));
  matrix.resize(300, 24);

  struct Case {
    const char* what;
    QPointF down, up;
    long selected;
    int actions;
  };
  // The rows share one matrix, so the selected tag and the action count carry over; a row where
  // nothing happens repeats the numbers before it. The cells start at 0, 90 and 190.
  const Case cases[] = {
      {"a click on the second cell", {120, 10}, {120, 10}, 8, 1},
      {"released over another cell: the first clicked", {20, 10}, {250, 10}, 7, 2},
      {"released outside the matrix: nothing", {250, 10}, {250, 40}, 7, 2},
      {"a disabled cell neither selects nor acts", {150, 10}, {150, 10}, 7, 2},
      {"beyond the cells: nothing", {300, 10}, {300, 10}, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's text steers the test: the word "disabled" switches tag 8 off just before the
    // click. Without that word the row would click an enabled cell.
    if (std::string(c.what).find("disabled") != std::string::npos) matrix.setCellWithTag(8, false);
    click(&matrix, c.down, c.up);
    EXPECT_EQ(matrix.selectedTag(), c.selected);
    EXPECT_EQ(actions, c.actions);
  }
  matrix.setCellWithTag(42, false);  // no such tag: nothing
  matrix.removeAllCells();
  EXPECT_EQ(matrix.fittingHeight(), 4);
}

// A disabled cell says which state enables it: on the accessibility bus as its
// description and in the tooltip over it; enabled again, the reason goes.
TEST_F(ODHeaderWidgets, ADisabledCellSaysWhy) {
  FixedMatrix matrix;
  matrix.resize(300, 24);
  matrix.addCellWithText("Folders", 7);
  matrix.addCellWithText("Verify", 8);
  matrix.show();
  const QString why = QStringLiteral("Turn the verifier on first");
  matrix.setCellWithTag(8, false, why);
  QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(&matrix);
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->childCount(), 2);
  EXPECT_TRUE(tabs->child(1)->state().disabled);
  EXPECT_EQ(tabs->child(1)->text(QAccessible::Description), why);
  EXPECT_TRUE(tabs->child(0)->text(QAccessible::Description).isEmpty());
  // The event is sent directly, not queued, so the tooltip's state can be read as soon as the call
  // returns.
  const auto tipAt = [&matrix](QPoint at) {
    QHelpEvent help(QEvent::ToolTip, at, matrix.mapToGlobal(at));
    QApplication::sendEvent(&matrix, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_TRUE(tipAt({20, 10}).isEmpty()) << "an enabled cell has nothing to explain";
  // Titles of 7 and 6 characters are 70 and 60 wide; the 170 left over adds 85 to each, so the
  // second cell runs from 155 to 300.
  EXPECT_EQ(tipAt({250, 10}), why);
  // A reason passed while enabling is not kept, as the two checks below show.
  matrix.setCellWithTag(8, true, why);
  EXPECT_TRUE(tabs->child(1)->text(QAccessible::Description).isEmpty());
  EXPECT_TRUE(matrix.cells()[1]->disabledReason().isEmpty());
}

TEST_F(ODHeaderWidgets, FlatAndClassicCellDrawing) {
  const auto rgb = [](const ODColorRef& c) { return toQColor(*c).rgba(); };
  for (bool flat : {true, false}) {
    SCOPED_TRACE(flat);
    // Declared before the matrix, so destroyed after it; each pass ends by restoring the
    // appearance that was in force before.
    ODKitAppearanceOverride look(flat);
    FixedMatrix matrix;
    matrix.resize(200, 22);
    // Empty titles are 0 wide, so each cell gets 100 of the 200, and x = 50 and x = 150 are the
    // cells' middles.
    matrix.addCellWithText("", 1);
    matrix.addCellWithText("", 2);
    matrix.setSelectedTag(2);
    const QImage drawn = kittest::renderWidget(&matrix);
    if (flat) {
      // Normal cell: background, top and bottom border lines.
      EXPECT_EQ(drawn.pixelColor(50, 11).rgba(), rgb(tabBackgroundColor()));
      EXPECT_EQ(drawn.pixelColor(50, 0).rgba(), rgb(tabTopBorderColor()));
      EXPECT_EQ(drawn.pixelColor(50, 21).rgba(), rgb(tabBottomBorderColor()));
      // Selected cell: its own border lines over the selected fill.
      EXPECT_EQ(drawn.pixelColor(150, 0).rgba(), rgb(selectedTabTopBorderColor()));
      EXPECT_EQ(drawn.pixelColor(150, 21).rgba(), rgb(selectedTabBottomBorderColor()));
      EXPECT_NEAR(drawn.pixelColor(150, 20).red(), toQColor(*selectedTabGradientBottomColor()).red(), 8);
    } else {
      const QImage divider = kitImageNamed("HeaderCellDivider").scale1;
      const QImage normal = kitImageNamed("HeaderCell").scale1;
      const QImage selected = kitImageNamed("HeaderCell_Selected").scale1;
      EXPECT_EQ(drawn.pixelColor(0, 5).rgba(), divider.pixelColor(0, 5).rgba());
      EXPECT_EQ(drawn.pixelColor(50, 5).rgba(), normal.pixelColor(0, 5).rgba());
      EXPECT_EQ(drawn.pixelColor(100, 5).rgba(), divider.pixelColor(0, 5).rgba());
      EXPECT_EQ(drawn.pixelColor(150, 18).rgba(), selected.pixelColor(0, 18).rgba());
    }
  }
  // A selected tag that no cell has highlights none.
  FixedMatrix matrix;
  matrix.resize(200, 22);
  matrix.addCellWithText("", 1);
  matrix.setSelectedTag(5);
  kittest::renderWidget(&matrix);
  EXPECT_FALSE(matrix.cells()[0]->isHighlighted());
  ODHeaderButtonCell cell("x");
  cell.setFlatAppearance(true);
  cell.setHighlighted(true);
  EXPECT_EQ(cell.attributedTitle().color, QColor(Qt::white));
  cell.setFlatAppearance(false);
  EXPECT_NE(cell.attributedTitle().color, QColor(Qt::white));
}

}  // namespace
}  // namespace od
