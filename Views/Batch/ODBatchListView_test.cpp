// The batch list view offscreen: its panels at the layout's frames (checked on a grab
// with numpy), the centred hint, the drag start's 0.25 s wait on a stepped clock, and
// drops of catalogue entries and of its own panels.
#include "Views/Batch/ODBatchListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// A scripted data source that answers from rows and logs each change it is asked for as text, so a
// test can compare whole call sequences. Moves, copies and new entries are only logged and leave
// rows as they are; several drops in one test therefore all start from the same list.
struct Source : ODBatchListDataSource {
  std::vector<std::pair<QString, QWidget*>> rows;
  std::vector<std::string> calls;
  ODBatchListView* view = nullptr;
  std::size_t numberOfItemsInBatchListView(ODBatchListView&) override { return rows.size(); }
  QString titleForIndex(ODBatchListView&, std::size_t i) override { return rows[i].first; }
  QWidget* subviewForIndex(ODBatchListView&, std::size_t i) override { return rows[i].second; }
  // The one change that is really carried out. The row is erased before the view is told, because
  // the view asks for the new count and titles while it rebuilds. Panel pointers taken from
  // items() earlier must not be used afterwards.
  void removeItemAtIndex(ODBatchListView& v, std::size_t i) override {
    calls.push_back("remove " + std::to_string(i));
    rows.erase(rows.begin() + long(i));
    v.noteNumberOfItemsChanged(kODNoInsertionIndex);
  }
  void dragItemAtIndex(ODBatchListView&, std::size_t f, std::size_t t) override {
    calls.push_back("move " + std::to_string(f) + " " + std::to_string(t));
  }
  void copyItemAtIndex(ODBatchListView&, std::size_t f, std::size_t t) override {
    calls.push_back("copy " + std::to_string(f) + " " + std::to_string(t));
  }
  void makeItem(ODBatchListView&, const ODBatch& entry, std::size_t i) override {
    calls.push_back("make " + entry.name().value_or("") + " " + std::to_string(i));
  }
};

// A stand-alone widget of a fixed height for a row. The hidden flag decides how its panel starts:
// the tests expect a hidden settings view to give a collapsed panel and a shown one an open panel.
QWidget* settingsView(int height, bool hidden) {
  auto* w = new QWidget;
  w->resize(200, height);
  if (hidden) w->hide();
  return w;
}

// Puts the list into a scroll area without frame or scroll bars, so that the viewport is exactly
// 300 by 400. The numbers in the tests rest on this: the empty list is 400 high and its middle
// lies at 150, 200.
class BatchListView : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    area_ = std::make_unique<QScrollArea>();
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->resize(300, 400);
    list_ = new ODBatchListView;
    // The scroll area takes ownership of the list here, which is why list_ is a plain pointer and
    // is not deleted by the fixture.
    area_->setWidget(list_);
    area_->show();
    // Time stands still unless a test adds to now_, so the drag wait does not depend on how fast
    // the machine runs.
    list_->setClock([this] { return now_; });
  }
  // Plays the end of a drag: a move to the point, then the drop there with the same payload and
  // modifiers. Only the drop's answer is kept in accepted_, and each call overwrites the one
  // before.
  void drop(const char* type, const std::vector<std::uint8_t>& bytes, QPoint at,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMimeData mime;
    mime.setData(type, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, modifiers);
    // Straight to the view: the application routes drag events only while a real drag runs.
    static_cast<QObject*>(list_)->event(&move);
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, modifiers);
    static_cast<QObject*>(list_)->event(&event);
    accepted_ = event.isAccepted();
  }
  std::unique_ptr<QScrollArea> area_;
  ODBatchListView* list_;
  Source source_;
  double now_ = 0;
  bool accepted_ = false;
};

TEST_F(BatchListView, EmptyListTakesAnEntryAtZeroAndRefusesOthers) {
  list_->setDataSource(&source_);
  EXPECT_EQ(list_->height(), 400);
  auto entry = ODBatch::componentWithName("Blur");
  entry->setController(std::string("ODScaleBatchController"));
  // Checks that the payload can be read back before it is dropped, so that a failure further down
  // points to the view and not to the encoding.
  ASSERT_TRUE(entryFromBatchEntryPayload(batchEntryPayload(*entry)));
  drop(kODBatchPropertiesPBoardType, batchEntryPayload(*entry), {150, 200});
  EXPECT_TRUE(accepted_);
  EXPECT_EQ(source_.calls, (std::vector<std::string>{"make Blur 0"}));
  EXPECT_EQ(list_->currentInsertionIndex(), kODNoInsertionIndex);
  // A damaged entry, a foreign type, and an index payload from no list of ours.
  drop(kODBatchPropertiesPBoardType, {1, 2, 3}, {150, 200});
  EXPECT_FALSE(accepted_);
  drop("text/plain", {'a'}, {150, 200});
  EXPECT_FALSE(accepted_);
  drop(kODBatchIndexPBoardType, batchIndexPayload(0), {150, 200});  // no drag of this list runs
  EXPECT_FALSE(accepted_);
  // Still only the call from the first drop: a refused payload must not reach the data source at
  // all.
  EXPECT_EQ(source_.calls.size(), 1u);
}

TEST_F(BatchListView, PanelsSitAtTheirFramesOnAGrab) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::havePillow(), "Debian's python3-numpy and python3-pil");
  source_.rows = {{"Scale", settingsView(100, false)}, {"End If", settingsView(40, true)}};
  list_->setDataSource(&source_);
  ASSERT_EQ(list_->items().size(), 2u);
  EXPECT_FALSE(list_->items()[0]->isCollapsed());
  EXPECT_TRUE(list_->items()[1]->isCollapsed());
  // The expected frames are computed anew from the panels' own sizes at the same 300 by 400, with
  // no insertion gap, and are then compared with what was really painted.
  const auto frames = ODBatchListLayout::layout({list_->items()[0]->panel(), list_->items()[1]->panel()}, 0, 0, 300,
                                                400.0, kODNoInsertionIndex)
                          .panelFrames;
  EXPECT_EQ(list_->items()[1]->geometry(), QRect(10, 158, 280, 38));
  test::ScratchFolder folder;
  QImage grab = list_->grab().toImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_TRUE(grab.save(QString::fromStdString(folder.file("list.png"))));
  // Boxes of clearly non-background pixels, one per run of rows.
  const char* script = R"PY(
import sys, numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)
bg = a[2, 2]
mask = np.abs(a - bg).sum(axis=2) > 60
rows = np.where(mask.any(axis=1))[0]
runs, start = [], rows[0]
for p, q in zip(rows, rows[1:]):
    if q != p + 1:
        runs.append((start, p)); start = q
runs.append((start, rows[-1]))
with open(sys.argv[2], 'w') as f:
    for y0, y1 in runs:
        cols = np.where(mask[y0:y1 + 1].any(axis=0))[0]
        f.write('%d %d %d %d\n' % (cols[0], y0, cols[-1] - cols[0] + 1, y1 - y0 + 1))
)PY";
  ASSERT_TRUE(test::runPython(folder.path(), script, folder.file("list.png") + " " + folder.file("boxes.txt")));
  // The painted box lies inside the frame, 1 point in at the left and right and 5 at the top and
  // bottom. A frame at 10, 158 of 280 by 38 is expected as the line "11 163 278 28".
  std::string expected;
  for (const auto& f : frames)
    expected += std::to_string(int(f.x + 1)) + " " + std::to_string(int(f.y + 5)) + " " +
                std::to_string(int(f.width - 2)) + " " + std::to_string(int(f.height - 10)) + "\n";
  const auto bytes = test::readFileBytes(folder.file("boxes.txt"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

  // Collapsing the first panel moves the second up to 43.
  list_->items()[0]->toggleState();
  EXPECT_EQ(list_->items()[1]->y(), 43);
}

TEST_F(BatchListView, EmptyHintIsCentred) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::havePillow(), "Debian's python3-numpy and python3-pil");
  list_->setDataSource(&source_);
  test::ScratchFolder folder;
  ASSERT_TRUE(list_->grab().toImage().save(QString::fromStdString(folder.file("empty.png"))));
  // Takes the outermost inked columns and rows and writes their middle. The added 1 counts the
  // last pixel's full width: ink from column 100 to 199 gives (100 + 199 + 1) / 2 = 150.0, the
  // exact middle of 300.
  const char* script = R"PY(
import sys, numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert('L')).astype(int)
m = np.abs(a - a[0, 0]) > 40
ys, xs = np.where(m)
open(sys.argv[2], 'w').write('%.1f %.1f' % ((xs.min() + xs.max() + 1) / 2, (ys.min() + ys.max() + 1) / 2))
)PY";
  ASSERT_TRUE(test::runPython(folder.path(), script, folder.file("empty.png") + " " + folder.file("c.txt")));
  const auto bytes = test::readFileBytes(folder.file("c.txt"));
  double cx = 0, cy = 0;
  ASSERT_EQ(std::sscanf(std::string(bytes.begin(), bytes.end()).c_str(), "%lf %lf", &cx, &cy), 2);
  EXPECT_NEAR(cx, 150, 1.0);
  // The text's ink sits within its line box: centred to within a few points of the middle.
  EXPECT_NEAR(cy, 200, 4.0);
}

TEST_F(BatchListView, DragsStartOnlyWithinAQuarterSecondAndDropsMoveOrCopy) {
  // Rows without a settings view give panels of header height only, which puts the second header
  // within reach at y 53.
  source_.rows = {{"A", nullptr}, {"B", nullptr}, {"C", nullptr}};
  list_->setDataSource(&source_);
  int drags = 0;
  std::vector<std::uint8_t> dragged;
  list_->setDragStarter([&](QMimeData* mime, const QPixmap&, QPoint) {
    ++drags;
    const QByteArray a = mime->data(kODBatchIndexPBoardType);
    // The bytes are copied out before the payload is deleted; the starter owns the payload it is
    // handed.
    dragged.assign(a.begin(), a.end());
    delete mime;
  });
  const QPoint header(100, 20);  // panel 0's header
  QTest::mousePress(list_, Qt::LeftButton, {}, header);
  // 0.3 s lies past the 0.25 s wait, so the move that follows must not start a drag even though
  // the button is still held. The next press waits only 0.1 s and does.
  now_ += 0.3;
  QMouseEvent late(QEvent::MouseMove, QPointF(110, 22), QPointF(110, 22), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(list_, &late);
  QTest::mouseRelease(list_, Qt::LeftButton, {}, header);
  EXPECT_EQ(drags, 0);

  QTest::mousePress(list_, Qt::LeftButton, {}, QPoint(100, 53));  // panel 1's header
  now_ += 0.1;
  QMouseEvent soon(QEvent::MouseMove, QPointF(110, 60), QPointF(110, 60), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(list_, &soon);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(positionFromBatchIndexPayload(dragged, 3), 1u);

  // Drops while the list's own drag runs: the first of three to the end moves to 2, with
  // Alt a copy goes to 3; over its own position the order stays.
  list_->setDragStarter([&](QMimeData* mime, const QPixmap&, QPoint) {
    const QByteArray a = mime->data(kODBatchIndexPBoardType);
    // The drops are made inside the starter because the list accepts an index payload only while
    // its own drag runs, and that ends when the starter returns.
    drop(kODBatchIndexPBoardType, {a.begin(), a.end()}, {100, 390});
    EXPECT_TRUE(accepted_);
    drop(kODBatchIndexPBoardType, {a.begin(), a.end()}, {100, 390}, Qt::AltModifier);
    drop(kODBatchIndexPBoardType, {a.begin(), a.end()}, {100, 12});
    delete mime;
  });
  QTest::mousePress(list_, Qt::LeftButton, {}, header);
  QApplication::sendEvent(list_, &soon);
  // A point below all three panels means insertion index 3. For a move the target counts positions
  // after the removal, so it becomes 3 - 1 = 2; a copy removes nothing and keeps 3.
  EXPECT_EQ(source_.calls, (std::vector<std::string>{"move 0 2", "copy 0 3", "move 0 0"}));

  // The close button removes its panel (after the click has ended).
  list_->items()[2]->closeButton()->click();
  // Lets the removal run, since it is put off until the click is over; without this the call would
  // not be logged yet.
  QApplication::processEvents();
  EXPECT_EQ(source_.calls.back(), "remove 2");
  EXPECT_EQ(list_->items().size(), 2u);
}

}  // namespace
}  // namespace od
