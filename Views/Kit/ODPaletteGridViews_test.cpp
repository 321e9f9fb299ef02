/*
 * Checks the palette grids in two layers: the layout, hit and margin-text rules as plain
 * functions, then a swap grid widget driven by sent mouse presses and rendered images. In the
 * widget tests a small data source supplies counts and colours and records the clicked indices, so
 * a press can be followed from a point to an entry. The fixture sets up the application first,
 * since a QWidget cannot be built without one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Views/Kit/ODKitTestSupport.h"
#include "Views/Kit/ODPaletteGridViews.h"

namespace od {
namespace {

// Columns come from a whole division and the side is rounded down: 256 / 16 = 16 columns, and 225
// / 16 = 14.06 gives 14. In the last case the height leaves 1 - 2 = -1, and the side expected is
// 0, not a negative number.
TEST(PaletteGrids, SwapGridGeometry) {
  struct Case {
    const char* name;
    int elements, rows;
    double width, height;
    int columns, side;
  };
  const Case cases[] = {
      {"256 in 16 rows of a square view", 256, 16, 225, 225, 16, 14},
      {"16 in one row of a short view: the height minus 2", 16, 1, 400, 12, 16, 10},
      {"16 in one row of a wide view: the width share", 16, 1, 170, 100, 16, 10},
      {"no rows", 16, 0, 200, 200, 0, 0},
      {"fewer elements than rows", 3, 16, 200, 200, 0, 0},
      {"no elements", 0, 16, 200, 200, 0, 0},
      {"a view too low for an element", 16, 1, 400, 1, 16, 0},
  };
  for (const Case& c : cases) {
    const ODSwapGridGeometry g = swapGridGeometry(c.elements, c.rows, c.width, c.height);
    EXPECT_EQ(g.columns, c.columns) << c.name;
    EXPECT_EQ(g.side, c.side) << c.name;
  }
}

TEST(PaletteGrids, HitsOnlyDrawnEntries) {
  // 10 entries in 2 rows of 5, side 10; and a partly filled grid: 7 entries drawn as
  // 2 rows of 3 (the seventh has no row).
  const ODSwapGridGeometry full = swapGridGeometry(10, 2, 50, 50);
  const ODSwapGridGeometry partial = swapGridGeometry(7, 2, 30, 50);
  struct Case {
    const char* name;
    // A reference is enough even for the geometry made inside the table: brace initialisation
    // keeps that temporary alive as long as the array.
    const ODSwapGridGeometry& g;
    int elements;
    double x, y;
    std::optional<int> index;
  };
  // With side 10, (12, 15) is column 1 of row 1, so 1 * 5 + 1 = 6. In the partial grid (5, 25)
  // would give index 6, below the 7 elements, yet it misses because the grid has two rows.
  const Case cases[] = {
      {"first", full, 10, 0, 0, 0},          {"second row", full, 10, 12, 15, 6},
      {"last", full, 10, 49.9, 19.9, 9},     {"below the last row", full, 10, 5, 25, std::nullopt},
      {"past the last column", full, 10, 52, 5, std::nullopt},
      {"left of the grid", full, 10, -1, 5, std::nullopt},
      {"undrawn seventh", partial, 7, 5, 25, std::nullopt},
      {"empty grid", swapGridGeometry(5, 0, 50, 50), 5, 5, 5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(swapGridIndexAt(c.g, c.elements, c.x, c.y), c.index) << c.name;

  // The edit grid: 4 boxes a row over 41 points (side 10), 6 entries.
  EXPECT_EQ(editGridBoxSide(41, 4), 10);
  // Column 1 of row 1 is 1 * 4 + 1 = 5, the last of the 6 entries; one box further right is index
  // 6 and misses.
  EXPECT_EQ(editGridIndexAt(4, 6, 41, 15, 15), 5);
  EXPECT_EQ(editGridIndexAt(4, 6, 41, 25, 15), std::nullopt);  // past the last entry
  EXPECT_EQ(editGridIndexAt(4, 6, 41, 40.5, 0), std::nullopt);  // the spare point right of the boxes
  EXPECT_EQ(editGridIndexAt(0, 6, 41, 1, 1), std::nullopt);
}

TEST(PaletteGrids, RemovedMarginTexts) {
  for (const char* text : {"-10", "0", "0.0 px", "", "none"}) EXPECT_TRUE(marginTextIsRemoved(text)) << text;
  for (const char* text : {"12", "0.5", " 3 px"}) EXPECT_FALSE(marginTextIsRemoved(text)) << text;
}

class Table : public ODSwapColorViewDataSource {
 public:
  int elements = 7, rows = 2;
  bool palette = true;
  std::vector<int> clicks;
  int numberOfElementsInView(ODSwapColorView&) override { return elements; }
  int numberOfRowsInView(ODSwapColorView&) override { return rows; }
  QColor viewObjectAtIndex(ODSwapColorView&, int index) override {
    // Painting must not ask for an entry past the count.
    EXPECT_LT(index, elements);
    return QColor(index * 30, 0, 0);
  }
  void setSelectedIndexInView(ODSwapColorView&, int index) override { clicks.push_back(index); }
  bool isPaletteDisplay(ODSwapColorView&) override { return palette; }
};

class PaletteGridWidgets : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(PaletteGridWidgets, ClicksReachTheDataSourceOnlyForDrawnEntries) {
  // Declared before the view, so that it is destroyed after it: the view keeps a plain pointer.
  Table table;
  ODSwapColorView view;
  view.resize(30, 50);  // 3 columns of side 10
  view.setDataSource(&table);
  for (const QPointF at : {QPointF(15, 5), QPointF(5, 25), QPointF(25, 15), QPointF(29, 45)})
    kittest::sendMouse(&view, QEvent::MouseButtonPress, at, view.mapToGlobal(at));
  EXPECT_EQ(table.clicks, (std::vector<int>{1, 5}));

  // The drawn entries carry their colours; nothing is drawn past them.
  const QImage image = kittest::renderWidget(&view);
  EXPECT_EQ(QColor(image.pixel(15, 15)), QColor(4 * 30, 0, 0));
  EXPECT_EQ(qAlpha(image.pixel(5, 35)), 0);
}

TEST_F(PaletteGridWidgets, GridsWithoutEntriesDrawTheEmptyState) {
  // No rows, fewer elements than rows, and a table that could be laid out (3 columns) but is
  // switched off. In the last case the press at (3, 3) would hit entry 0 if the view looked at the
  // geometry alone.
  for (const auto& [rows, palette] : {std::pair{0, true}, std::pair{16, true}, std::pair{2, false}}) {
    Table table;
    table.rows = rows;
    table.elements = rows == 16 ? 3 : 7;
    table.palette = palette;
    ODSwapColorView view;
    view.resize(200, 60);
    view.setDataSource(&table);
    const QImage image = kittest::renderWidget(&view);  // the text, no division by zero
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) != 0;
    EXPECT_TRUE(drawn) << rows;
    kittest::sendMouse(&view, QEvent::MouseButtonPress, QPointF(3, 3), view.mapToGlobal(QPointF(3, 3)));
    EXPECT_TRUE(table.clicks.empty()) << rows;
  }
}

}  // namespace
}  // namespace od
