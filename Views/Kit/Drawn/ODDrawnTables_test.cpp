/*
 * Drives the table and outline views with synthetic keys and clicks, then reads back the model,
 * the selection and the signals. A delete key travels from the view to the owner's callback and
 * returns as a reload signal; a check box press travels from the viewport through the delegate to
 * the model and then out as the delegate's action. Cell layout is checked first as plain rectangle
 * arithmetic, and painting afterwards by pixels in an off-screen image. Each test builds its own
 * model, and the two that show a window wait until it is active before they go on.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include "Views/Kit/Drawn/ODDrawnTables.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

class ODDrawnTables : public ::testing::Test {
 protected:
  // Qt widgets can't be constructed before the application object exists. The tests make theirs in
  // their bodies, which run after SetUp.
  void SetUp() override { ensureTestApplication(); }
};

// Five rows "Alpha" … "Echo" with rows 1 and 3 selected.
struct TableFixture {
  // The model is declared before the table so that the table is destroyed first and never outlives
  // the model it shows.
  QStandardItemModel model;
  ODTableView table;
  TableFixture() {
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}) {
      auto* item = new QStandardItem(QString::fromLatin1(name));
      // With an editable item a typed letter could open an editor instead of reaching the view's
      // search by first letters, which a later test relies on.
      item->setEditable(false);
      model.appendRow(item);
    }
    table.setModel(&model);
    table.selectRow(1);
    // Select without Clear adds row 3 to the row 1 already selected; ClearAndSelect would leave
    // row 3 alone.
    table.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void press(int key, const QString& text = QString()) {
    // The event is sent straight to the table, so the key tests need neither a shown window nor
    // keyboard focus.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&table, &event);
  }
};

TEST_F(ODDrawnTables, DeleteKeysGoThroughTheOwner) {
  // The delete key is tried both with the character 127 and with no text at all, so recognising it
  // can't depend on the text alone.
  struct Key {
    int key;
    QString text;
  } deleting[] = {{Qt::Key_Backspace, "\b"}, {Qt::Key_Delete, QString(QChar(127))}, {Qt::Key_Delete, QString()}};
  for (const Key& k : deleting) {
    // No owner's removal: nothing happens.
    TableFixture f;
    // One spy watches all three presses below, so its count adds up: 0 without an owner, still 0
    // after a refusal, 1 after a real removal.
    QSignalSpy reloaded(&f.table, &ODTableView::dataReloaded);
    f.press(k.key, k.text);
    EXPECT_EQ(f.model.rowCount(), 5);
    EXPECT_EQ(reloaded.count(), 0);
    // An owner that removes nothing: no reload.
    std::vector<int> asked;
    f.table.removeRowsWithIndexes = [&](ODTableView*, const std::vector<int>& rows) {
      asked = rows;
      return false;
    };
    f.press(k.key, k.text);
    EXPECT_EQ(asked, (std::vector<int>{1, 3}));
    EXPECT_EQ(reloaded.count(), 0);
    // One that removes them: the table reloads once.
    f.table.removeRowsWithIndexes = [&](ODTableView*, const std::vector<int>& rows) {
      // Rows go from the bottom up because each removal renumbers the rows below it. Taking row 1
      // first would move "Delta" from 3 to 2, and removing row 3 would then take "Echo".
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) f.model.removeRow(*row);
      return true;
    };
    f.press(k.key, k.text);
    EXPECT_EQ(f.model.rowCount(), 3);
    EXPECT_EQ(reloaded.count(), 1);
  }
}

TEST_F(ODDrawnTables, OtherKeysReachTheTableAndLeavingClearsTheSelection) {
  TableFixture f;
  int removals = 0;
  // The comma expression counts the call and still answers true, so any key wrongly taken for a
  // delete key shows up in removals.
  f.table.removeRowsWithIndexes = [&](ODTableView*, const std::vector<int>&) { return ++removals, true; };
  f.table.setCurrentIndex(f.model.index(0, 0));
  f.press(Qt::Key_Down);
  EXPECT_EQ(f.table.currentIndex().row(), 1);
  f.press(Qt::Key_E, "e");  // the table's own search by the first letters
  EXPECT_EQ(f.table.currentIndex().row(), 4);
  f.press(Qt::Key_Shift);  // no characters
  EXPECT_EQ(removals, 0);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  TableFixture g;
  g.table.setParent(&window);
  layout->addWidget(&g.table);
  auto* field = new QLineEdit(&window);
  layout->addWidget(field);
  window.show();
  window.activateWindow();
  // Focus moves between the table and the field only produce focus events in an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  g.table.setFocus();
  g.table.selectionModel()->select(g.model.index(2, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_EQ(g.table.selectedRowIndexes(), std::vector<int>{2});
  field->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(g.table.selectedRowIndexes().empty());
  // The table is a member of g and not a heap child, so it leaves the window before either is
  // destroyed.
  g.table.setParent(nullptr);
}

// Three keywords: "one" off, "two" mixed, "three" on but its box disabled; "three" is
// the selected row.
TEST_F(ODDrawnTables, CheckboxPressesToggleThroughTheModelAndTitlesEdit) {
  QStandardItemModel model;
  const std::pair<const char*, Qt::CheckState> rows[] = {
      {"one", Qt::Unchecked}, {"two", Qt::PartiallyChecked}, {"three", Qt::Checked}};
  for (auto [title, state] : rows) {
    auto* item = new QStandardItem(QString::fromLatin1(title));
    // "three" keeps a check state without being user-checkable, so its box has a state to show but
    // a press must not change it.
    item->setCheckable(std::string(title) != "three");
    item->setCheckState(state);
    model.appendRow(item);
  }
  ODGrayTransparentOutlineView outline;
  ODGrayEditableCheckboxCell cell;
  outline.setModel(&model);
  outline.setItemDelegate(&cell);
  // A single click can't open an editor under this trigger, so the editedRow() check after the
  // clicks holds; edit() further down opens one explicitly.
  outline.setEditTriggers(QAbstractItemView::DoubleClicked);
  outline.resize(300, 200);
  outline.show();
  outline.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&outline));
  outline.setCurrentIndex(model.index(2, 0));
  std::vector<std::pair<int, Qt::CheckState>> actions;
  QObject::connect(&cell, &ODGrayEditableCheckboxCell::checkAction, [&](const QModelIndex& index, Qt::CheckState s) {
    EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), int(s));  // the state has changed already
    actions.emplace_back(index.row(), s);
  });
  // Gives a point 5 points in from the cell's left edge at mid height, inside the box. visualRect
  // answers in viewport coordinates, which is why the clicks go to viewport().
  auto boxOf = [&](int row) {
    const QRect r = outline.visualRect(model.index(row, 0));
    return QPoint(r.x() + 5, r.center().y());
  };
  QTest::mouseClick(outline.viewport(), Qt::LeftButton, Qt::NoModifier, boxOf(0));
  QTest::mouseClick(outline.viewport(), Qt::LeftButton, Qt::NoModifier, boxOf(1));  // mixed turns on
  QTest::mouseClick(outline.viewport(), Qt::LeftButton, Qt::NoModifier, boxOf(2));  // disabled: nothing
  EXPECT_EQ(actions, (std::vector<std::pair<int, Qt::CheckState>>{{0, Qt::Checked}, {1, Qt::Checked}}));
  EXPECT_EQ(model.item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(outline.currentIndex().row(), 2);  // no press on a box changed the selection
  EXPECT_EQ(outline.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(outline.editedRow(), -1);

  // 18 points in from the cell's left edge a press is the view's own (it selects the
  // row); the title's editor covers the title part only.
  const QRect cellRect = outline.visualRect(model.index(0, 0));
  QTest::mouseClick(outline.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cellRect.x() + 18, cellRect.center().y()));
  EXPECT_EQ(outline.currentIndex().row(), 0);
  outline.edit(outline.currentIndex());
  EXPECT_EQ(outline.editedRow(), 0);
  auto* editor = outline.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // The editor sits one point above the title rectangle; the move comes before the rounding to
  // whole points.
  EXPECT_EQ(editor->geometry(), ODGrayEditableCheckboxCell::titleRectForBounds(QRectF(cellRect)).translated(0, -1).toRect());
  // grab() renders the editor by itself, so full alpha has to come from its own background and not
  // from the row beneath.
  const QImage shown = editor->grab().toImage();
  EXPECT_EQ(qAlpha(shown.pixel(shown.width() - 2, shown.height() / 2)), 255);  // opaque
  EXPECT_EQ(model.item(0)->checkState(), Qt::Checked);
}

TEST_F(ODDrawnTables, ImageAndOutlineCellGeometry) {
  const ODImageCell image;
  const ODOutlineViewCell outline;
  const QRectF frame(10, 20, 100, 80);
  const QRectF title = image.rectForTitle(16, frame, true);
  // 4 points in from each side gives x = 10 + 4 and width 100 − 8; the title ends at the frame's
  // bottom, so y = 20 + 80 − 16 = 84.
  EXPECT_EQ(title, QRectF(14, 84, 92, 16));
  // The space above the title is 100 × 64. The picture is scaled by the smaller of 100/200 and
  // 64/100, giving 100 × 50, and is centred at y = 20 + (64 − 50) / 2 = 27.
  EXPECT_EQ(image.imageRectInFrame(frame, title, QSizeF(200, 100)), QRectF(10, 27, 100, 50));
  // A tall picture takes the full height above the title, centred across.
  EXPECT_EQ(image.imageRectInFrame(frame, title, QSizeF(50, 100)), QRectF(44, 20, 32, 64));
  EXPECT_TRUE(image.imageRectInFrame(frame, title, QSizeF()).isEmpty());

  const QRectF row(10, 20, 200, 20);
  // The title starts one row height plus 4 points in, 10 + 20 + 4 = 34, and is centred at y = 20 +
  // (20 − 16) / 2 = 22.
  EXPECT_EQ(outline.rectForTitle(16, row, true), QRectF(34, 22, 180, 16));
  EXPECT_EQ(outline.rectForTitle(16, row, false), QRectF(14, 22, 180, 16));  // still w − h wide
  // The picture fits a 19 × 19 square at (12, 20): 40 × 20 becomes 19 × 9.5, centred at y = 20 +
  // 4.75. These places follow from the row alone, so an empty title rectangle is passed.
  EXPECT_EQ(outline.imageRectInFrame(row, QRectF(), QSizeF(40, 20)), QRectF(12, 24.75, 19, 9.5));
  EXPECT_EQ(outline.imageRectInFrame(row, QRectF(), QSizeF(10, 20)), QRectF(16.75, 20, 9.5, 19));

  // The colour label's oval only beside a title wider than 18 points.
  struct Case {
    double titleWidth;
    bool oval;
    double widthAfter;
  } cases[] = {{18, false, 18}, {18.5, true, 0.5}, {92, true, 74}};
  for (const Case& c : cases) {
    QRectF t(14, 84, c.titleWidth, 16);
    // labelOvalRect narrows t in place, so the width is checked after the call. Exactly 18 is the
    // limit that still gets no oval and keeps its width.
    const QRectF oval = ODImageCell::labelOvalRect(frame, t);
    EXPECT_EQ(!oval.isEmpty(), c.oval) << c.titleWidth;
    EXPECT_EQ(t.width(), c.widthAfter);
    if (c.oval) {
      // The oval depends on the frame and not on the title's width: it ends 2 points before the
      // frame's right edge at 110 and is centred on its middle, y = 60.
      EXPECT_EQ(oval, QRectF(98, 55, 10, 10));
    }
  }
}

// A 200 × 100 red picture in a 100 × 80 cell with a title: the red covers exactly
// (0, 7, 100, 50) when the title is 16 high.
TEST_F(ODDrawnTables, ImageCellDrawsThePictureAboveTheTitle) {
  QStandardItemModel model;
  auto* item = new QStandardItem(QStringLiteral("Title"));
  QImage red(200, 100, QImage::Format_ARGB32);
  red.fill(Qt::red);
  item->setData(red, Qt::DecorationRole);
  item->setData(QColor(Qt::green), ODImageCell::ColorLabelRole);
  model.appendRow(item);
  ODImageCell cell;
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 100, 80);
  QFont font;
  font.setPixelSize(12);
  option.font = font;
  // The title's height depends on the installed font, so the expected rectangle is computed from
  // the measured height instead of a fixed 16.
  const double t = QFontMetricsF(font).height();
  const QRectF expected = cell.imageRectInFrame(QRectF(option.rect), cell.rectForTitle(t, QRectF(option.rect), true),
                                                QSizeF(200, 100));
  QImage drawn(100, 80, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  cell.paint(&painter, option, model.index(0, 0));
  painter.end();
  auto isRed = [&](int x, int y) { return drawn.pixelColor(x, y) == QColor(Qt::red); };
  // Only rows the picture covers completely are used. A title 16 high gives 7 to 57, so rows 7 to
  // 56; one 15 high gives 7.5 to 57.5, so rows 8 to 56.
  const int top = int(std::ceil(expected.top())), bottom = int(std::floor(expected.bottom())) - 1;
  EXPECT_TRUE(isRed(0, top) && isRed(99, top) && isRed(50, bottom));
  EXPECT_FALSE(isRed(50, top - 1));
  EXPECT_FALSE(isRed(50, bottom + 1));

  // Without a picture the label's oval shows, centred at the cell's right end.
  item->setData(QVariant(), Qt::DecorationRole);
  drawn.fill(Qt::transparent);
  painter.begin(&drawn);
  cell.paint(&painter, option, model.index(0, 0));
  painter.end();
  // For this frame at the origin the oval is (88, 35, 10, 10), so (93, 40) is its centre and (93,
  // 30) lies above its top edge.
  EXPECT_EQ(drawn.pixelColor(93, 40), QColor(Qt::green));
  EXPECT_EQ(qAlpha(drawn.pixel(93, 30)), 0);
}

}  // namespace
}  // namespace od
