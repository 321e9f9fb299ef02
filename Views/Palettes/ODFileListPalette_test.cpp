/*
 * Checks the file list palette through its public methods and through simulated clicks. The first
 * test covers the context-row arithmetic without any widget, the second the rows, the selection
 * and the jump callback, and the third the palette's own frame and close button. The widget tests
 * set up the test application first and wait until the window is exposed before they click or
 * compare the table's geometry.
 */
#include "Views/Palettes/ODFileListPalette.h"

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

std::vector<std::string> slides(int count) {
  std::vector<std::string> files;
  // Each path has folders in front of its name, so a row showing the whole path would fail the
  // name checks.
  for (int i = 0; i < count; ++i) files.push_back("/photos/trip/IMG_" + std::to_string(i) + ".jpg");
  return files;
}

TEST(FileListPalette, KeepsThreeRowsOfContextAroundTheSelection) {
  struct Case {
    long selected, count, below, above;
  };
  // A row with room on both sides, one near the top where 1 - 3 is raised to 0, the last row where
  // 39 + 3 is cut to 39, and a list of a single row.
  for (const Case& c : {Case{10, 40, 13, 7}, Case{1, 40, 4, 0}, Case{39, 40, 39, 36}, Case{0, 1, 0, 0}})
    EXPECT_EQ(ODFileListPalette::rowsAroundSelection(c.selected, c.count), std::make_pair(c.below, c.above))
        << c.selected << " of " << c.count;
}

// One "filename" column of names; a click tells the show, the show's own selection does
// not; rows that are not the files' change nothing.
TEST(FileListPalette, ListsTheNamesAndAClickJumpsTheShow) {
  ensureTestApplication();
  ODFileListPalette palette;
  EXPECT_EQ(palette.autosaveFrameName(), "ODFileListPalette");
  // Records each jump, so the checks see unwanted calls as well as wrong rows.
  std::vector<std::size_t> jumps;
  palette.showSlideWithIndex = [&jumps](std::size_t row) { jumps.push_back(row); };
  palette.setFiles(slides(40));
  ASSERT_EQ(palette.tableView()->rowCount(), 40);
  EXPECT_EQ(palette.tableView()->item(30, 0)->text().toStdString(), "IMG_30.jpg");
  EXPECT_EQ(palette.objectValue("filename", 30), "IMG_30.jpg");
  EXPECT_EQ(palette.objectValue("date", 30), std::nullopt);

  palette.selectRow(10);
  EXPECT_EQ(palette.selectedRow(), 10);
  // The nearest rows outside the list on either side; the selection has to stay at 10.
  for (long row : {-1L, 40L}) {
    palette.selectRow(row);
    EXPECT_EQ(palette.selectedRow(), 10) << row;
  }
  // Three selectRow calls have been made by now, and none may have reached the show.
  EXPECT_TRUE(jumps.empty());

  palette.resize(260, 200);
  palette.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
  QTableWidget& table = *palette.tableView();
  // Row 5 is reached from the top of the list, so its rectangle lies in view for the click.
  table.scrollToItem(table.item(0, 0));
  const QRect row5 = table.visualItemRect(table.item(5, 0));
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // table.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row5.center());
  EXPECT_EQ(jumps, std::vector<std::size_t>{5});

  palette.selectRow(39);
  palette.scrollSelectedRowToVisible();
  // For the last of 40 rows the context is rows 39 and 36, and both must show after the two
  // scrolls.
  EXPECT_TRUE(table.viewport()->rect().intersects(table.visualItemRect(table.item(39, 0))));
  EXPECT_TRUE(table.viewport()->rect().intersects(table.visualItemRect(table.item(36, 0))));

  palette.setFiles(std::nullopt);
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_EQ(palette.selectedRow(), -1);
}

// The palette draws its own frame: the nine "FileList" pieces round the table, the
// knob, and a close widget at the top left that hides the palette as a user's close.
TEST(FileListPalette, DrawsItsOwnFrameWithACloseWidget) {
  ensureTestApplication();
  // In the order of the enumerators' numeric values, since the loop casts its counter to a piece.
  // The right column runs middle, top, bottom, unlike the other two.
  const std::vector<std::string> names = {"FileListBottomLeft", "FileListLeftMiddle", "FileListTopLeft",
                                          "FileListBottomMiddle", "FileListCenter", "FileListTopMiddle",
                                          "FileListRightMiddle", "FileListTopRight", "FileListBottomRight"};
  for (int i = 0; i < kODPanelPieceCount; ++i)
    EXPECT_EQ(ODFileListContentView::pieceImageName(static_cast<ODPanelPiece>(i)), names[std::size_t(i)]);

  ODFileListPalette palette;
  EXPECT_TRUE(palette.windowFlags() & Qt::FramelessWindowHint);
  ODFileListContentView& frame = *palette.contentView();
  for (const ODPanelPiece piece : {ODPanelPiece::leftTop, ODPanelPiece::middleMiddle, ODPanelPiece::rightBottom}) {
    const ODKitImage* image = frame.pieceImage(piece);
    // Stops here on an empty picture, because the width comparison below could then pass with zero
    // on both sides.
    ASSERT_FALSE(image->isNull()) << ODFileListContentView::pieceImageName(piece);
    EXPECT_EQ(frame.pieceRect(piece).size.width, image->size.width());
  }
  EXPECT_GT(frame.resizeKnobRect().size.width, 0);

  palette.setFiles(slides(3));
  palette.resize(260, 200);
  palette.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
  // The table inside the side pieces, below the title band and above the bottom band.
  const QRect table = palette.tableView()->geometry();
  EXPECT_EQ(table.left(), int(frame.leftMiddleRect().size.width));
  EXPECT_EQ(table.top(), int(frame.leftTopRect().size.height));
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1 when measuring the
  // space below.
  EXPECT_EQ(frame.height() - table.bottom() - 1, int(frame.leftBottomRect().size.height));

  // The button may be null, so this has to stop the test before it is dereferenced.
  ASSERT_NE(palette.closeButton(), nullptr);
  EXPECT_EQ(palette.closeButton()->geometry().topLeft(), QPoint(4, 3));
  QTest::mouseClick(palette.closeButton(), Qt::LeftButton);
  EXPECT_FALSE(palette.isVisible());
  // Asked with a default of true, the palette still answers false: closing it by hand outweighs
  // the default.
  EXPECT_FALSE(palette.isPaletteVisibleByDefault(true));
}

}  // namespace
}  // namespace od
