#include <gtest/gtest.h>

#include <QColorDialog>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "Extensions/Foundation/ODColorPanel.h"
#include "Views/Kit/Drawn/ODDrawnSwitches.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

class ODDrawnSwitches : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

void clickAt(QWidget* widget, QPointF press, QPointF release) {
  kittest::sendMouse(widget, QEvent::MouseButtonPress, press, widget->mapToGlobal(press));
  kittest::sendMouse(widget, QEvent::MouseButtonRelease, release, widget->mapToGlobal(release), Qt::NoButton);
}

std::string shownSwitchPicture(const ODAnimatedSwitch& s) {
  for (int k = 1; k <= 5; ++k)
    if (&s.currentImage() == &drawnImage("switch_pos" + std::to_string(k))) return "switch_pos" + std::to_string(k);
  return "none";
}

TEST_F(ODDrawnSwitches, SwitchShowsOnlyItsTwoPositions) {
  const ODSwitchButtonCell cell;
  for (bool enabled : {true, false})
    for (bool pressed : {false, true})
      for (int value : {1, 0, -1}) {
        ODButtonState s;
        s.enabled = enabled;
        s.highlighted = pressed;
        s.state = value;
        EXPECT_EQ(cell.boxImageName(s), value == 1 ? "switch_pos1" : "switch_pos5") << enabled << pressed << value;
      }
  for (double ratio : {1.0, 2.0}) {
    ODSwitch on;
    on.resize(on.sizeHint());
    on.setCheckState(Qt::Checked);
    const QSize size = on.size();
    drawntest::ExpectedPicture expected(size, ratio);
    expected.place("switch_pos1", QRect(0, 0, 30, 16), QRect(0, (size.height() - 16) / 2, 30, 16));
    drawntest::expectDrawnAs(kittest::renderWidget(&on, ratio), expected);
  }
}

// The animation stepped through its clock: the state stays until the end, the pictures
// walk toward the other position, and the last one stays after the end.
TEST_F(ODDrawnSwitches, AnimatedSwitchStepsThenTurns) {
  struct Case {
    bool from;
    const char* at100;  // 0.33 of the way: the first mark passed
    const char* at250;  // every mark passed
  } cases[] = {{true, "switch_pos2", "switch_pos5"}, {false, "switch_pos4", "switch_pos1"}};
  for (const Case& c : cases) {
    ODAnimatedSwitch s;
    s.resize(30, 16);
    s.setChecked(c.from);
    QSignalSpy toggled(&s, &QAbstractButton::toggled);
    clickAt(&s, {10, 8}, {12, 8});
    ASSERT_NE(s.animation(), nullptr);
    EXPECT_EQ(s.isChecked(), c.from);
    EXPECT_EQ(shownSwitchPicture(s), c.from ? "switch_pos1" : "switch_pos5");
    s.animation()->setCurrentTime(100);
    EXPECT_EQ(shownSwitchPicture(s), c.at100);
    clickAt(&s, {10, 8}, {12, 8});  // refused while it slides
    s.animation()->setCurrentTime(250);
    EXPECT_EQ(shownSwitchPicture(s), c.at250);
    EXPECT_EQ(s.isChecked(), c.from);
    s.animation()->setCurrentTime(300);
    EXPECT_EQ(s.animation(), nullptr);
    EXPECT_EQ(s.isChecked(), !c.from);
    EXPECT_EQ(toggled.count(), 1);
    // Set from code, the state changes but the picture stays until the next click.
    s.setChecked(c.from);
    EXPECT_EQ(shownSwitchPicture(s), c.at250);
  }
}

TEST_F(ODDrawnSwitches, AnimatedSwitchTurnsAfterAboutAThirdOfASecond) {
  ODAnimatedSwitch s;
  s.resize(30, 16);
  s.setChecked(true);
  QElapsedTimer clock;
  clock.start();
  clickAt(&s, {10, 8}, {10, 8});
  EXPECT_TRUE(s.isChecked());
  QTRY_VERIFY_WITH_TIMEOUT(!s.isChecked(), 3000);
  EXPECT_GE(clock.elapsed(), 280);
  EXPECT_EQ(shownSwitchPicture(s), "switch_pos5");

  // A press released outside changes nothing and starts nothing.
  clickAt(&s, {10, 8}, {60, 8});
  EXPECT_EQ(s.animation(), nullptr);
  EXPECT_FALSE(s.isChecked());
}

TEST_F(ODDrawnSwitches, ColorWellShowsItsSwatchAndOpensThePanelForItself) {
  ODColorWell well, other;
  well.resize(22, 22);
  other.resize(22, 22);
  well.setColor(QColor(200, 30, 40));
  const QImage swatch = kittest::renderWidget(well.colorButton());
  EXPECT_EQ(swatch.pixelColor(11, 11), QColor(200, 30, 40));
  EXPECT_EQ(qAlpha(swatch.pixel(0, 0)), 0);  // round: the corner stays clear
  EXPECT_EQ(well.colorButton()->ovalRect(), QRectF(0.5, 0.5, 21, 21));

  other.colorButton()->click();
  well.colorButton()->click();
  QColorDialog* panel = sharedColorPanelIfExists();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->currentColor(), QColor(200, 30, 40));
  EXPECT_TRUE(well.isActive());
  EXPECT_TRUE(other.isActive());  // opening it for one well leaves the other bound
  QSignalSpy changed(&well, &ODColorWell::colorChanged);
  panel->setCurrentColor(QColor(10, 120, 250));
  EXPECT_EQ(well.color(), QColor(10, 120, 250));
  EXPECT_EQ(well.colorButton()->color(), QColor(10, 120, 250));
  EXPECT_EQ(changed.count(), 1);

  // A replaced swatch button no longer opens the panel; closing the panel unbinds.
  panel->reject();
  EXPECT_FALSE(well.isActive());
  ODColorWellButton* old = well.colorButton();
  auto* replacement = new ODColorWellButton(&well);
  well.setColorButton(replacement);
  old->click();
  EXPECT_FALSE(well.isActive());
  replacement->click();
  EXPECT_TRUE(well.isActive());
  panel->reject();
}

}  // namespace
}  // namespace od
