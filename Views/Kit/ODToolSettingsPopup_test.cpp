#include "Views/Kit/ODToolSettingsPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

// Beside the rectangle, its arrow level with the rectangle's middle, flipped once to the
// other side when the balloon would leave the screen.
TEST(PopupPlacement, BesideTheRectangleFlippedAtTheScreenEdge) {
  const CGRect screen = CGRectMake(0, 0, 1440, 877);
  const CGSize size = CGSizeMake(200, 120);
  struct Case {
    const char* name;
    CGRect r;
    bool atLeft;
    CGPoint origin;
    double anchorX;
  };
  const Case cases[] = {
      {"right of a button", {300, 400, 28, 28}, false, {328, 334}, 0},
      {"left of a button", {300, 400, 28, 28}, true, {100, 334}, 1},
      {"near the right edge: to the left", {1400, 400, 28, 28}, false, {1200, 334}, 1},
      {"near the left edge: to the right", {100, 400, 28, 28}, true, {128, 334}, 0},
      // The margin may stand off the screen: 9 points of a balloon at x = -9 are margin.
      {"the margin may leave the screen", {191, 400, 28, 28}, true, {-9, 334}, 1},
  };
  for (const Case& c : cases) {
    const ODPopupPlacement p = popupPlacementNearRect(c.r, c.atLeft, size, 2.0 / 3.0, 9, screen);
    EXPECT_EQ(p.origin, c.origin) << c.name;
    EXPECT_EQ(p.anchorX, c.anchorX) << c.name;
    // The arrow's tip, two thirds up the window, meets the rectangle's middle.
    EXPECT_DOUBLE_EQ(p.origin.y + size.height * 2.0 / 3.0, c.r.origin.y + c.r.size.height / 2) << c.name;
  }
}

class SettingsPopup : public ODToolSettingsPopup {
 public:
  SettingsPopup() {
    field = new QLineEdit(contentView());
    field->setFixedSize(120, 24);
    fitToContent();
  }
  QLineEdit* field;
};

void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(ToolSettingsPopup, OneAtATimeClosedByKeysAndTheMargin) {
  ensureTestApplication();
  auto* first = ODToolSettingsPopup::createInstance<SettingsPopup>();
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), first);
  first->showNearRect(CGRectMake(300, 400, 28, 28), false);
  auto* second = ODToolSettingsPopup::createInstance<SettingsPopup>();
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), second);
  drain();  // the first is freed

  second->showNearRect(CGRectMake(300, 400, 28, 28), false);
  ASSERT_TRUE(second->window()->isVisible());
  // Keys other than Return and Escape reach the field; Escape in the field closes.
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(second->field, &letter);
  EXPECT_EQ(second->field->text(), QStringLiteral("a"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(second->field, &escape);
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), nullptr);
  drain();

  auto* third = ODToolSettingsPopup::createInstance<SettingsPopup>();
  third->showNearRect(CGRectMake(300, 400, 28, 28), true);
  ODBaloonView* balloon = third->window()->baloonView();
  EXPECT_EQ(balloon->anchorX(), 1);
  // A click on a control inside the balloon keeps it; one in the margin closes it.
  kittest::sendMouse(balloon, QEvent::MouseButtonPress, QPointF(20, 20), balloon->mapToGlobal(QPointF(20, 20)));
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), third);
  kittest::sendMouse(balloon, QEvent::MouseButtonPress, QPointF(3, 20), balloon->mapToGlobal(QPointF(3, 20)));
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), nullptr);
  drain();

  auto* fourth = ODToolSettingsPopup::createInstance<SettingsPopup>();
  fourth->showNearRect(CGRectMake(300, 400, 28, 28), true);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(fourth->window(), &enter);
  EXPECT_EQ(ODToolSettingsPopup::currentToolSettingsPopup(), nullptr);
  drain();
}

}  // namespace
}  // namespace od
