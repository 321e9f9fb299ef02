#include "Browser/Views/ODListCellGeometry.h"

#include <gtest/gtest.h>

#include <numeric>

#include "Backend/Shared/Core/StartCore.h"
#include "Browser/Views/ODListCell.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

namespace L = ODListCellGeometry;

std::vector<int> lines(int from, int to) {
  std::vector<int> v(std::size_t(to - from + 1));
  std::iota(v.begin(), v.end(), from);
  return v;
}

// The columns a row holds come from the width beside the image, one per 264 points.
TEST(ListCellGeometry, ColumnsFollowTheWidthBesideTheImage) {
  struct Case {
    QRectF frame;
    double imageRight;
    std::size_t columns;
  } cases[] = {
      {{0, 0, 1000, 129}, 121, 3},  // 879 / 264 = 3.3
      {{0, 0, 517, 129}, 121, 2},   // 396 / 264 = 1.5, rounded to the nearest
      {{0, 0, 300, 129}, 121, 1},   // less than one column still gets one
      {{0, 0, 60, 129}, 121, 1},    // narrower than the image
  };
  for (const Case& c : cases) {
    const QRectF image = L::imageRect(c.frame);
    EXPECT_EQ(image.x() + image.width(), c.imageRight);
    EXPECT_EQ(L::columnCount(c.frame), c.columns) << c.frame.width();
  }
}

// Lines are dealt in order; the first line that overflows a column sets how many every
// later column takes; a column that gets nothing ends the balancing.
TEST(ListCellGeometry, BalancingDealsLinesIntoColumnsThatFit) {
  const double title = 16, stars = 16;
  auto fourteenEach = [](const std::vector<int>& column) { return 14.0 * double(column.size()); };
  // Line 9 takes two lines' height (a text with a line break of its own).
  auto tallNine = [](const std::vector<int>& column) {
    double h = 0;
    for (int line : column) h += line == 9 ? 28 : 14;
    return h;
  };
  struct Case {
    const char* name;
    QRectF frame;
    std::function<double(const std::vector<int>&)> height;
    L::ListColumns expected;
  } cases[] = {
      // Two columns of at most nine; six lines fit: the second starts at the seventh.
      {"six fit", {0, 0, 644, 124}, fourteenEach, {lines(0, 5), lines(6, 11)}},
      // Three columns of six lines each, all fitting: every line is shown.
      {"all fit", {0, 0, 1000, 200}, fourteenEach, {lines(0, 5), lines(6, 11), lines(12, 16)}},
      // Too low for one line: no columns at all.
      {"too low", {0, 0, 1000, 53}, fourteenEach, {}},
      // The second column holds fewer lines than the first: no line is shown twice.
      {"fewer later", {0, 0, 1000, 124}, tallNine, {lines(0, 5), lines(6, 10), lines(11, 15)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(L::balanceLines(c.frame, 17, title, stars, c.height), c.expected) << c.name;
  }
}

TEST(ListCellGeometry, RectanglesOfTheRow) {
  const QRectF frame(0, 0, 1000, 129);
  // Title, stars and 30 points of information centred together on the image box.
  const QRectF title = L::titleRect(frame, QSizeF(80, 16), 30, 16);
  EXPECT_EQ(title, QRectF(141, 8 + std::ceil((113 - 16 - 30 - 16) / 2.0), 80, 16));
  const QRectF stars = L::starsRect(frame, title, 3, 16);
  EXPECT_EQ(stars, QRectF(141, title.bottom(), 40, 16));
  // Columns stand 264 points apart; a column whose text needs more pushes the next one
  // on, 8 points past its text, so a long date is whole.
  EXPECT_EQ(L::columnLefts(stars, {200, 300, 100}), (std::vector<double>{141, 141 + 264, 141 + 264 + 308}));
  EXPECT_EQ(L::columnLefts(stars, {263.2, 256}), (std::vector<double>{141, 141 + 272}));
  // A column is as wide as its text (its fraction of a point not cut), up to 8 points
  // before the row's end; one starting there or beyond is the zero rectangle.
  EXPECT_EQ(L::infoRect(frame, stars, 141 + 264, QSizeF(400, 30)), QRectF(141 + 264, stars.bottom(), 400, 30));
  EXPECT_EQ(L::infoRect(frame, stars, 141 + 264, QSizeF(900, 30)).right(), 1000 - 8);
  EXPECT_EQ(L::infoRect(frame, stars, 141, QSizeF(100.4, 30)).width(), 101);
  EXPECT_EQ(L::infoRect(frame, stars, 990, QSizeF(400, 30)), QRectF());
  // A picture is fitted into a rectangle in proportion.
  EXPECT_EQ(L::fittedImageRectFromRect(QRectF(8, 8, 112, 112), QSizeF(200, 100)), QRectF(8, 36, 112, 56));
  EXPECT_EQ(L::fittedImageRectFromRect(QRectF(8, 8, 112, 112), QSizeF(100, 200)), QRectF(36, 8, 56, 112));
  EXPECT_EQ(L::fittedImageRectFromRect(QRectF(8.5, 8.5, 112.5, 112), QSizeF()), QRectF(9, 9, 112, 112));
}

class ListCellText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    startCore();
  }
  static QString line(ODListCell& cell, int n, const QString& substitute = {}) {
    QString s;
    cell.addLine(n, s, substitute);
    return s;
  }
};

// Before balancing and after a balancing that left nothing the cell has no information
// height; lines missing their value are left out of the text but kept in the height.
TEST_F(ListCellText, LinesAndHeights) {
  ODListCell cell;
  EXPECT_EQ(cell.infoHeight(), 0);
  cell.balanceLinesInFrame(QRectF(0, 0, 1000, 20));
  EXPECT_EQ(cell.columnCount(), 0u);
  EXPECT_EQ(cell.infoHeight(), 0);
  cell.balanceLinesInFrame(QRectF(0, 0, 1000, 400));
  ASSERT_GT(cell.columnCount(), 0u);
  EXPECT_GT(cell.infoHeight(), 0);

  auto file = std::make_shared<ODPreviewImage>();
  file->setFileSize(2048);
  ODPreviewInformation info;
  info[kODPreviewImagePropertyExifMakerKey] = PropertyValue(std::string("Canon"));
  info[kODPreviewImagePropertyExifModelKey] = PropertyValue(std::string());
  file->setFileInfo(info);
  cell.setPreviewImage(file);
  EXPECT_EQ(line(cell, 2), "\nFile Size: " + QString::fromStdString(file->fileSize()));
  EXPECT_EQ(line(cell, 7), "\nMaker: Canon");
  EXPECT_EQ(line(cell, 8), "");  // an empty model: no line
  EXPECT_EQ(line(cell, 8, "\nW"), "\nW");
  EXPECT_EQ(cell.infoHeightForLines({7}), cell.infoHeightForLines({8}));

  // A folder has no size: its count of items stands alone.
  auto folder = std::make_shared<ODPreviewImage>();
  folder->setFilesCount(3);
  cell.setPreviewImage(folder);
  EXPECT_EQ(line(cell, 2), "\n" + QString::fromStdString(folder->filesCountText()));
  EXPECT_EQ(folder->filesCountText(), "3 items");
}

}  // namespace
}  // namespace od
