#include "Browser/Views/ODFavouritesTableView.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QPointer>
#include <QTest>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

TEST(FavouritesTable, ADroppedAwayFavouriteFadesOutWhereItWasLetGo) {
  ensureTestApplication();
  QPixmap picture(32, 32);
  picture.fill(Qt::red);
  const QPoint released(400, 300);
  QPointer<QWidget> poof = ODFavouritesTableView::showDisappearingItem(released, picture);
  ASSERT_TRUE(poof);
  EXPECT_TRUE(poof->isVisible());
  // Centred on the point (a 32-point square: its centre pixel is the one before).
  EXPECT_EQ(poof->geometry().topLeft(), released - QPoint(16, 16));
  EXPECT_EQ(poof->size(), QSize(32, 32));
  // Gone once the fade has run (generous: the machine may be loaded).
  EXPECT_TRUE(QTest::qWaitFor([&] { return poof.isNull(); }, 60 * ODFavouritesTableView::kDisappearingMilliseconds));
}

}  // namespace
}  // namespace od
