/*
 * Drives the rating control with synthetic mouse events and checks two things after them: the
 * rating, and how often the action ran. The cases build a fresh Stars, whose action only counts,
 * and send() delivers its event synchronously, so the expectations can follow at once.
 */
#include "Browser/Metadata/ODMetadataViews.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

void send(QWidget& widget, QEvent::Type type, double x, Qt::MouseButtons held) {
  const QPointF at(x, 8);
  QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

struct Stars {
  Stars() { matrix.action = [this](ODRatingMatrix*) { ++actions; }; }
  void click(double x) {
    send(matrix, QEvent::MouseButtonPress, x, Qt::LeftButton);
    send(matrix, QEvent::MouseButtonRelease, x, Qt::NoButton);
  }
  // The application comes before the widget.
  bool application = (ensureTestApplication(), true);
  ODRatingMatrix matrix;
  int actions = 0;
};

// Five 16-point stars: a click counts the star under it, except on a star's first four
// points, which still belong to the star before.
TEST(RatingMatrix, AClickSetsTheStarUnderItAndItsLeftEdgeTheOneBefore) {
  // 79 lies in cell 4 past its edge zone, which ends at 68, and gives 5; 200 is clamped to the
  // same cell. 20 is the last point of cell 1's edge zone, so it still gives 1.
  const std::pair<double, long> clicks[] = {{35, 2}, {37, 3}, {2, 0}, {79, 5}, {200, 5}, {20, 1}};
  for (const auto& [x, rating] : clicks) {
    Stars s;
    // No expected rating is 4, so a click that did nothing would fail.
    s.matrix.setRating(4);
    s.click(x);
    EXPECT_EQ(s.matrix.rating(), rating) << "x " << x;
    EXPECT_EQ(s.actions, 1) << "x " << x;
  }
}

TEST(RatingMatrix, ADragFollowsThePointerAndActsOnceWhenReleased) {
  Stars s;
  send(s.matrix, QEvent::MouseButtonPress, 70, Qt::LeftButton);
  EXPECT_EQ(s.matrix.rating(), 5);
  send(s.matrix, QEvent::MouseMove, 40, Qt::LeftButton);
  EXPECT_EQ(s.matrix.rating(), 3);
  EXPECT_EQ(s.actions, 0);
  send(s.matrix, QEvent::MouseMove, 2, Qt::LeftButton);
  send(s.matrix, QEvent::MouseButtonRelease, 2, Qt::NoButton);
  EXPECT_EQ(s.matrix.rating(), 0);
  EXPECT_EQ(s.actions, 1);
}

TEST(RatingMatrix, ADisabledMatrixIgnoresTheMouse) {
  Stars s;
  s.matrix.setRating(2);
  s.matrix.setEnabled(false);
  // On an enabled matrix 70 would give 5.
  s.click(70);
  EXPECT_EQ(s.matrix.rating(), 2);
  EXPECT_EQ(s.actions, 0);
}

}  // namespace
}  // namespace od
