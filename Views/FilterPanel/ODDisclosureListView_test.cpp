/*
 * Checks the heights and open states of the disclosure list inside a scroll area, then the image
 * well's treatment of null images and of drops. A small data source supplies subviews of known
 * height, so the expected list heights are sums of 18 for a title and 120 for an open subview.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>

#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/FilterPanel/ODDisclosureListView.h"

namespace od {
namespace {

// Three items: the second open with a subview 120 high.
struct Source : ODDisclosureListDataSource {
  // The list asks for the count once per rebuild, so this counts rebuilds.
  int asked = 0;
  std::size_t numberOfItemsInDisclosureListView(ODDisclosureListView*) override {
    ++asked;
    return 3;
  }
  QString disclosureListViewTitleForIndex(ODDisclosureListView*, std::size_t i) override { return QString::number(i); }
  QWidget* disclosureListViewSubviewForIndex(ODDisclosureListView*, std::size_t i) override {
    auto* w = new QWidget;
    w->resize(50, 120);
    // Hiding the widget before handing it over is what makes its item start collapsed.
    if (i != 1) w->hide();
    return w;
  }
};

TEST(DisclosureListView, LayoutAndOpening) {
  ensureTestApplication();
  QScrollArea area;
  area.resize(300, 400);
  auto* list = new ODDisclosureListView;
  area.setWidget(list);
  Source source;
  list->setDataSource(&source);
  list->setDataSource(&source);
  EXPECT_EQ(source.asked, 1) << "the same data source builds the items once";
  ASSERT_EQ(list->items().size(), 3u);
  // Collapsed, open, collapsed: 18 + 138 + 18 = 174.
  EXPECT_EQ(list->height(), 18 + (18 + 120) + 18);
  EXPECT_EQ(list->listViewItemAtIndex(3), nullptr);

  ODDisclosureListViewItem* open = list->listViewItemAtIndex(1);
  open->expand();
  EXPECT_FALSE(open->isCollapsed()) << "expand on an open item does nothing";
  ODDisclosureListViewItem* closed = list->listViewItemAtIndex(0);
  ASSERT_TRUE(closed->isCollapsed());
  closed->expand();
  EXPECT_FALSE(closed->isCollapsed());
  EXPECT_FALSE(closed->view()->isHidden());
  EXPECT_TRUE(closed->disclosureButton()->isChecked());
  // Opening the first item adds its 120, from 174 to 294; closing it below must bring back 174.
  EXPECT_EQ(list->height(), (18 + 120) + (18 + 120) + 18);
  closed->toggleState();
  EXPECT_TRUE(closed->view()->isHidden());
  EXPECT_EQ(list->height(), 174);

  list->setDataSource(nullptr);
  // No event loop runs here, so the deleteLater() calls of the rebuild are carried out by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(list->items().empty());
  EXPECT_EQ(list->height(), 0);
}

// The well's drop handler, reached directly (a sent drop needs a drag in progress).
struct DroppedOnWell : ODImageWell {
  using ODImageWell::dropEvent;
};

TEST(ImageWell, KeepsItsImageAndOffersTheFirstDroppedFile) {
  ensureTestApplication();
  DroppedOnWell well;
  well.resize(48, 48);
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(Qt::red);
  well.setImage(image);
  // Must return before the stored image is replaced.
  well.setImage(QImage());
  EXPECT_FALSE(well.image().isNull()) << "a null image leaves the shown one";

  std::vector<std::string> offered;
  well.canChangeFilePath = [&](ODImageWell*, const std::string& path) {
    offered.push_back(path);
    return true;
  };
  // The drop event only points at the mime data, which therefore has to outlive it.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/a.png"), QUrl::fromLocalFile("/b.png")});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  well.dropEvent(&drop);
  EXPECT_EQ(offered, (std::vector<std::string>{"/a.png"}));
  QMimeData text;
  text.setText("not a file");
  QDropEvent other(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Text carries no URLs, so the handler returns before the callback and the count stays at 1.
  well.dropEvent(&other);
  EXPECT_EQ(offered.size(), 1u);
}

}  // namespace
}  // namespace od
