#include <gtest/gtest.h>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODKitTestSupport.h"
#include "Views/Kit/ODSplitViews.h"

namespace od {
namespace {

using kittest::sendMouse;

class ODSplitViewWidgets : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }

  // Two panes side by side; the resizer sits in the left pane's bottom-right corner.
  void build(QList<int> sizes) {
    split = std::make_unique<ODSplitView>(Qt::Horizontal);  // a one-point divider
    split->resize(401, 200);
    left = new QWidget;
    right = new QWidget;
    split->addWidget(left);
    split->addWidget(right);
    split->show();
    split->setSizes(sizes);
    resizer = new ODBaseCustomResizer(left);
    resizer->setGeometry(left->width() - 15, left->height() - 15, 15, 15);
  }
  // Press on the resizer's rightmost column (one point left of the divider), drags to the
  // split view's x positions, then release.
  void drag(const std::vector<double>& xs, std::vector<int>* leftWidths = nullptr) {
    const QPointF local(14, 7);
    const QPointF start = resizer->mapToGlobal(local);
    sendMouse(resizer, QEvent::MouseButtonPress, local, start);
    QPointF at = start;
    for (double x : xs) {
      at = QPointF(split->mapToGlobal(QPointF(x, 0)).x(), start.y());
      sendMouse(resizer, QEvent::MouseMove, resizer->mapFromGlobal(at), at);
      if (leftWidths) leftWidths->push_back(split->sizes()[0]);
    }
    sendMouse(resizer, QEvent::MouseButtonRelease, resizer->mapFromGlobal(at), at, Qt::NoButton);
  }
  double resizerX() const { return resizer->mapTo(split.get(), QPointF(14, 7)).x(); }

  std::unique_ptr<QSplitter> split;
  QWidget* left = nullptr;
  QWidget* right = nullptr;
  ODBaseCustomResizer* resizer = nullptr;
};

TEST_F(ODSplitViewWidgets, ResizerFindsItsPaneAndOutsideASplitViewChangesNothing) {
  build({200, 200});
  int index = -1;
  double position = 0;
  EXPECT_EQ(resizer->enclosingSplitViewAndIndex(&index, &position), split.get());
  EXPECT_EQ(index, 0);
  EXPECT_EQ(position, 200);

  // A grip in a stack of panes drags the side-by-side divider around the stack.
  auto* stack = new QSplitter(Qt::Vertical);
  stack->addWidget(new QWidget);
  auto* lower = new QWidget;
  stack->addWidget(lower);
  split->insertWidget(0, stack);
  split->setSizes({120, 140, 140});
  auto* inStack = new ODBaseCustomResizer(lower);
  EXPECT_EQ(inStack->enclosingSplitViewAndIndex(&index, &position), split.get());
  EXPECT_EQ(index, 0);
  EXPECT_EQ(position, stack->geometry().right() + 1);

  QWidget lone;
  lone.resize(100, 100);
  auto* outside = new ODBaseCustomResizer(&lone);
  outside->setGeometry(80, 80, 15, 15);
  lone.show();
  EXPECT_EQ(outside->enclosingSplitViewAndIndex(&index, &position), nullptr);
  sendMouse(outside, QEvent::MouseButtonPress, {5, 5}, outside->mapToGlobal(QPointF(5, 5)));
  sendMouse(outside, QEvent::MouseMove, {-40, 5}, outside->mapToGlobal(QPointF(-40, 5)));
  sendMouse(outside, QEvent::MouseButtonRelease, {-40, 5}, outside->mapToGlobal(QPointF(-40, 5)), Qt::NoButton);
  EXPECT_EQ(outside->geometry(), QRect(80, 80, 15, 15));
}

TEST_F(ODSplitViewWidgets, ZeroRectangleDelegateRefusesTheDrag) {
  struct Refusing : ODSplitViewDelegate {
    std::optional<CGRect> splitViewEffectiveRect(QSplitter*, CGRect proposed, CGRect drawn, int) override {
      EXPECT_EQ(proposed, CGRectMake(0, 0, 10, 10));
      EXPECT_EQ(drawn, CGRectMake(0, 0, 10, 10));
      return CGRectZero;
    }
  } refusing;
  struct Allowing : ODSplitViewDelegate {
    std::optional<CGRect> splitViewEffectiveRect(QSplitter*, CGRect proposed, CGRect, int) override { return proposed; }
  } allowing;
  build({200, 200});
  EXPECT_TRUE(resizer->canDragDividerInSplitView(split.get(), 0));  // no delegate
  setSplitViewDelegate(split.get(), &allowing);
  EXPECT_TRUE(resizer->canDragDividerInSplitView(split.get(), 0));
  ODSplitViewDelegate silent;  // implements nothing
  setSplitViewDelegate(split.get(), &silent);
  EXPECT_TRUE(resizer->canDragDividerInSplitView(split.get(), 0));
  setSplitViewDelegate(split.get(), &refusing);
  EXPECT_FALSE(resizer->canDragDividerInSplitView(split.get(), 0));
  drag({resizerX() - 60});
  EXPECT_EQ(split->sizes()[0], 200);
}

TEST_F(ODSplitViewWidgets, CollapsedPaneOpensWithTheDividerFollowingTheMouse) {
  build({400, 0});
  ASSERT_TRUE(splitViewPaneIsClosed(split.get(), 1));
  const double x = resizerX();
  std::vector<int> widths;
  drag({x - 30, x - 80, x - 50}, &widths);
  // The divider (start 400) moves with the mouse for the whole drag: by the mouse's
  // distance while the pane is closed, then, handed to the divider, under the mouse.
  // (Qt's divider takes the press within a grab margin of a point or two.)
  ASSERT_EQ(x, 399);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], 370);
  EXPECT_NEAR(widths[1], 319, 2);
  EXPECT_EQ(widths[2] - widths[1], 30);
  EXPECT_TRUE(resizer->handedOver());
}

TEST_F(ODSplitViewWidgets, WithBothPanesOpenTheDragIsHandedToTheDivider) {
  build({200, 200});
  const double x = resizerX();
  std::vector<int> widths;
  drag({x, x - 20, x - 70}, &widths);  // no horizontal move first: nothing
  // From the first horizontal move the divider tracks the mouse itself.
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], 200);
  EXPECT_NEAR(widths[1], 179, 2);
  EXPECT_EQ(widths[2] - widths[1], -50);
}

QRgb rgbOf(const ODColorRef& c) { return toQColor(*c).rgba(); }

TEST_F(ODSplitViewWidgets, HeaderDividerInBothLooksWithGripAndNoTitle) {
  const QRgb grip = rgbOf(ODColor::colorWithCalibratedWhite(0.298, 1));
  for (bool flat : {true, false}) {
    SCOPED_TRACE(flat);
    ODKitAppearanceOverride look(flat);
    ODHeaderSplitView header;
    EXPECT_EQ(header.dividerThickness(), 20);
    QImage bar(200, 20, QImage::Format_ARGB32_Premultiplied);
    bar.fill(Qt::transparent);
    {
      QPainter painter(&bar);
      header.drawDividerInRect(painter, QRectF(0, 0, 200, 20));
    }
    struct Case {
      int x, y;
      QRgb expected;
    };
    const std::vector<Case> cases =
        flat ? std::vector<Case>{{50, 0, rgbOf(dividerColor())},
                                 {50, 19, rgbOf(dividerColor())},
                                 {50, 10, rgbOf(ODColor::colorWithCalibratedWhite(0.82, 1))},
                                 {190, 8, grip},
                                 {196, 12, grip},
                                 {197, 12, rgbOf(ODColor::colorWithCalibratedWhite(0.82, 1))}}
             : std::vector<Case>{{50, 0, rgbOf(dividerColor())},
                                 {50, 1, rgbOf(grayDividerColor())},
                                 {50, 19, rgbOf(darkGrayDividerColor())},
                                 {187, 8, grip},
                                 {187, 12, grip}};
    for (const Case& c : cases) EXPECT_EQ(bar.pixelColor(c.x, c.y).rgba(), c.expected) << c.x << "," << c.y;
    if (!flat) {
      // The upper half from the top gradient's start colour, the lower from the bottom one.
      EXPECT_NEAR(bar.pixelColor(50, 2).red(), toQColor(*headerSplitTopGradient()->startingColor).red(), 4);
      EXPECT_NEAR(bar.pixelColor(50, 18).red(), toQColor(*headerSplitBottomGradient()->endingColor).red(), 4);
    }
  }
}

TEST_F(ODSplitViewWidgets, CornerBoxAndDividerColour) {
  ODResizerBoxView box;
  box.resize(30, 30);
  const QImage drawn = kittest::renderWidget(&box);
  const QImage image = kitImageNamed("resizeBox_dark").scale1;
  ASSERT_FALSE(image.isNull());
  // At the bottom-left corner, at its own size.
  EXPECT_EQ(drawn.pixelColor(0, 29).rgba(), image.pixelColor(0, image.height() - 1).rgba());
  EXPECT_EQ(drawn.pixelColor(image.width(), 29).alpha(), 0);
  EXPECT_EQ(drawn.pixelColor(0, 29 - image.height()).alpha(), 0);

  // The silver grip shows its one picture scaled into its bounds, active or not; the
  // base grip has none.
  ODSilverResizer silver;
  silver.resize(15, 15);
  const QImage grip = kitImageNamed("SilverScroller_Resizer_Lion").scale1;
  ASSERT_FALSE(grip.isNull());
  EXPECT_EQ(silver.resizerInactiveImage(), silver.resizerImage());
  EXPECT_EQ(kittest::renderWidget(&silver).pixelColor(8, 7).rgba(), grip.pixelColor(8, 7).rgba());
  ODBaseCustomResizer plain;
  plain.resize(15, 15);
  EXPECT_EQ(kittest::renderWidget(&plain).pixelColor(8, 7).alpha(), 0);
  EXPECT_EQ(plain.cursor().shape(), Qt::SizeHorCursor);

  ODSplitView split(Qt::Horizontal);
  split.addWidget(new QWidget);
  split.addWidget(new QWidget);
  split.resize(201, 50);
  split.show();
  EXPECT_EQ(split.dividerColor(), toQColor(*splitDividerColor()));
  const QImage handle = kittest::renderWidget(split.handle(1));
  EXPECT_EQ(handle.pixelColor(0, 25).rgba(), toQColor(*splitDividerColor()).rgba());
}

}  // namespace
}  // namespace od
