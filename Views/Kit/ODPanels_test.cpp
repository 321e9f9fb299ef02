/*
 * Checks the panels and their content views at two levels. The ODPanelRules tests call the
 * geometry functions with plain numbers, in coordinates that count y upward from the bottom, and
 * build no widgets. The ODPanelWidgets tests give a panel a content view, then send mouse or wheel
 * events or render the view to an image, and look at the frame, the state or the pixels that
 * result. They rely on the fixture to set up an application first and to turn upward screen points
 * into Qt's downward ones. The nine-image look is compared with a picture that a Python script
 * composes on its own.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>
#include <functional>

#include "Views/Kit/ODKitTestSupport.h"
#include "Views/Kit/ODPanels.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using kittest::sendMouse;

// Every piece a different size, so a swapped width or height shows.
ODPanelPieceSizes distinctSizes() {
  ODPanelPieceSizes s;
  s[int(ODPanelPiece::leftBottom)] = {8, 7};
  s[int(ODPanelPiece::leftMiddle)] = {9, 1};
  s[int(ODPanelPiece::leftTop)] = {12, 22};
  s[int(ODPanelPiece::middleBottom)] = {1, 6};
  s[int(ODPanelPiece::middleMiddle)] = {1, 1};
  s[int(ODPanelPiece::middleTop)] = {1, 21};
  s[int(ODPanelPiece::rightMiddle)] = {10, 1};
  s[int(ODPanelPiece::rightTop)] = {13, 20};
  s[int(ODPanelPiece::rightBottom)] = {11, 5};
  return s;
}

TEST(ODPanelRules, NinePiecesInOrderWithTheirDestinationsAndFractions) {
  // An edge or centre piece fills the gap between its own neighbours, not a cell of a common grid.
  // The centre starts at x = 10 + 9 = 19 and is 300 - 9 - 10 = 281 wide, while the bottom middle
  // starts at 10 + 8 = 18. Pieces can therefore overlap by a few points, which is why their order
  // matters.
  const auto drawings = panelPieceDrawings(CGRectMake(10, 20, 300, 200), distinctSizes());
  struct Case {
    ODPanelPiece piece;
    CGRect destination;
    bool top;
  };
  // Right and top pieces are counted back from the far edges, x = 310 and y = 220: the right top,
  // 13 x 20, lands at 297, 200. The rows stand in drawing order, because the loop compares them
  // index by index.
  const Case cases[] = {
      {ODPanelPiece::leftBottom, CGRectMake(10, 20, 8, 7), false},
      {ODPanelPiece::leftMiddle, CGRectMake(10, 27, 9, 200 - 7 - 22), false},
      {ODPanelPiece::leftTop, CGRectMake(10, 198, 12, 22), true},
      {ODPanelPiece::middleBottom, CGRectMake(18, 20, 300 - 8 - 11, 6), false},
      {ODPanelPiece::middleMiddle, CGRectMake(19, 26, 300 - 9 - 10, 200 - 6 - 21), false},
      {ODPanelPiece::middleTop, CGRectMake(22, 199, 300 - 12 - 13, 21), true},
      {ODPanelPiece::rightMiddle, CGRectMake(300, 25, 10, 200 - 5 - 20), false},
      {ODPanelPiece::rightTop, CGRectMake(297, 200, 13, 20), true},
      {ODPanelPiece::rightBottom, CGRectMake(299, 20, 11, 5), false},
  };
  for (int i = 0; i < kODPanelPieceCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawings[i].piece, cases[i].piece);
    EXPECT_EQ(drawings[i].destination, cases[i].destination);
    // The comparison is exact, and the lower value is 0.9 rounded to single precision. A fraction
    // held as the double 0.9 would fail here.
    EXPECT_EQ(drawings[i].fraction, cases[i].top ? 1.0 : 0.8999999761581421);
  }
  // The title keeps 36 points free on both sides: x = 10 + 36 = 46 and width = 300 - 72 = 228. Its
  // lower edge is that of the 22 high title bar, 220 - 22 = 198.
  EXPECT_EQ(panelTitleRect(CGRectMake(10, 20, 300, 200), {12, 22}), CGRectMake(46, 198, 228, 16));
  // A 12 x 12 knob answers to an area one point larger both ways. It ends at the right edge, 287 +
  // 13 = 300, and starts one point above the bottom.
  EXPECT_EQ(panelKnobArea(CGRectMake(0, 0, 300, 200), {12, 12}), CGRectMake(287, 1, 13, 13));
}

TEST(ODPanelRules, ResizeKeepsTheTopEdgeAndTheLimitsMoveKeepsBelowTheVisibleTop) {
  const CGRect start = CGRectMake(100, 300, 200, 150);  // top at 450
  struct Case {
    double dx, dy;
    CGSize min, max;
    CGRect expected;
  };
  // A positive dy makes the panel taller, and the origin drops by the same amount because y counts
  // upward: 150 + 20 = 170, and 450 - 170 = 280. Limits apply to the size before the origin is
  // worked out. In the second row 200 - 180 = 20 and 150 - 140 = 10 are raised to 100 x 80, so the
  // origin is 450 - 80 = 370.
  const Case resizes[] = {
      {30, 20, {}, {}, CGRectMake(100, 280, 230, 170)},                    // larger, bottom follows
      {-180, -140, {100, 80}, {}, CGRectMake(100, 370, 100, 80)},         // clamped to the minimum
      {300, 400, {}, {350, 250}, CGRectMake(100, 200, 350, 250)},         // clamped to the maximum
      {-250, -200, {0, 0}, {0, 0}, CGRectMake(100, 500, -50, -50)},       // 0 means no limit
  };
  for (const Case& c : resizes) {
    const CGRect f = panelResizedFrame(start, c.dx, c.dy, c.min, c.max);
    EXPECT_EQ(f, c.expected);
    // Holds even for the row without limits, whose height turns negative: 500 + (-50) = 450.
    EXPECT_EQ(f.origin.y + f.size.height, 450);
  }
  const CGRect visible = CGRectMake(0, 0, 800, 500);
  // A negative dy moves the panel up here, from 300 to 320. In the next check 300 + 200 = 500
  // would put the top at 650, above the visible 500, so y is held at 500 - 150 = 350 while x still
  // takes its full 40.
  EXPECT_EQ(panelMovedFrame(start, 10, -20, visible), CGRectMake(110, 320, 200, 150));
  // Upward past the visible top: stops there, still moves sideways.
  EXPECT_EQ(panelMovedFrame(start, 40, -200, visible), CGRectMake(140, 350, 200, 150));
}

class ODPanelWidgets : public ::testing::Test {
 protected:
  // Widgets can't be created before an application object exists, so this must run ahead of the
  // test bodies.
  void SetUp() override { ensureTestApplication(); }
  // Flips a point counted upward from the screen's bottom into Qt's global coordinates, which run
  // downward: on a screen 600 high, y = 100 becomes 500. The tests pair it with
  // screenPointFromGlobal, which they use for the way in.
  static QPointF global(CGPoint screenUp) {
    return QPointF(screenUp.x, QGuiApplication::primaryScreen()->geometry().height() - screenUp.y);
  }
};

TEST_F(ODPanelWidgets, KnobResizesOnlyResizablePanelsAndOtherDragsMoveUpToTheVisibleTop) {
  for (bool resizable : {false, true}) {
    SCOPED_TRACE(resizable);
    ODGrayPanel panel(CGRectMake(100, 100, 300, 200), resizable);
    auto* view = new ODGrayContentView;
    panel.setContentView(view);
    const CGRect before = panel.windowFrame();
    // The knob's area at the bottom right of the view.
    const QPointF knob(view->width() - 3, view->height() - 3);
    // Taken once, before the press. The later positions are offsets from this point, so they don't
    // depend on where the view has gone in the meantime.
    const CGPoint down = ODNotBecomeKeyPanel::screenPointFromGlobal(view->mapToGlobal(knob));
    sendMouse(view, QEvent::MouseButtonPress, knob, global(down));
    EXPECT_EQ(view->mouseState(),
              resizable ? ODBaseContentView::MouseState::resizing : ODBaseContentView::MouseState::idle);
    // The local position stays at the knob and just the global one changes, so the new size has to
    // come from the global position. Going 40 right and 30 down turns 300 x 200 into 340 x 230 and
    // lowers the origin from 100 to 70.
    sendMouse(view, QEvent::MouseMove, knob, global({down.x + 40, down.y - 30}));
    sendMouse(view, QEvent::MouseButtonRelease, knob, global({down.x + 40, down.y - 30}), Qt::NoButton);
    EXPECT_EQ(view->mouseState(), ODBaseContentView::MouseState::idle);
    // On a panel that can't be resized, a press in the knob's area starts no move either: the
    // state stays idle and the frame is unchanged.
    EXPECT_EQ(panel.windowFrame(), resizable ? CGRectMake(100, 70, 340, 230) : before);
  }

  ODGrayPanel panel(CGRectMake(100, 100, 300, 200), true);
  panel.setMinSize({250, 180});
  auto* view = new ODGrayContentView;
  panel.setContentView(view);
  const QPointF knob(view->width() - 3, view->height() - 3);
  const CGPoint down = ODNotBecomeKeyPanel::screenPointFromGlobal(view->mapToGlobal(knob));
  sendMouse(view, QEvent::MouseButtonPress, knob, global(down));
  // Asks for 300 - 100 = 200 by 200 - 100 = 100, below the minimum in both directions. The result
  // is 250 x 180, with its origin at 300 - 180 = 120.
  sendMouse(view, QEvent::MouseMove, knob, global({down.x - 100, down.y + 100}));
  sendMouse(view, QEvent::MouseButtonRelease, knob, global({down.x - 100, down.y + 100}), Qt::NoButton);
  EXPECT_EQ(panel.windowFrame(), CGRectMake(100, 120, 250, 180));  // top stays at 300

  // A drag in the middle moves the panel; far upward it stops at the visible top.
  const CGRect visible = ODNotBecomeKeyPanel::mainScreenVisibleFrame();
  const QPointF middle(100, 100);
  const CGPoint start = ODNotBecomeKeyPanel::screenPointFromGlobal(view->mapToGlobal(middle));
  // Built by hand instead of through sendMouse, so that the event is still there to be asked
  // whether it was accepted.
  QMouseEvent press(QEvent::MouseButtonPress, middle, global(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  EXPECT_TRUE(press.isAccepted());  // the view keeps the mouse for the drag
  EXPECT_EQ(view->mouseState(), ODBaseContentView::MouseState::dragging);
  // 5000 points upward is meant to lie far beyond the top of the screen, so the clamp has to act.
  // The 25 points sideways must come through in full, giving x = 100 + 25.
  sendMouse(view, QEvent::MouseMove, middle, global({start.x + 25, start.y + 5000}));
  sendMouse(view, QEvent::MouseButtonRelease, middle, global({start.x + 25, start.y + 5000}), Qt::NoButton);
  const CGRect moved = panel.windowFrame();
  EXPECT_EQ(moved.origin.x, 125);
  EXPECT_EQ(moved.origin.y + moved.size.height, visible.origin.y + visible.size.height);
}

TEST_F(ODPanelWidgets, CloseButtonStaysFirstAndNeverKeyPanelsRefuseKey) {
  ODGrayPanel panel(CGRectMake(0, 0, 300, 200), false);
  ASSERT_NE(panel.closeButton(), nullptr);
  auto* view = new ODGrayContentView;
  panel.setContentView(view);
  EXPECT_EQ(panel.closeButton()->parentWidget(), view);
  EXPECT_EQ(panel.closeButton()->geometry(), QRect(4, 3, 14, 14));
  auto* a = new QWidget;
  auto* b = new QWidget;
  // The list passed in doesn't name the close button, yet the view must keep it and put it ahead
  // of the others. Replacing the list below drops a but again not the button.
  view->setSubviews({a, b});
  EXPECT_EQ(view->subviews(), (std::vector<QWidget*>{panel.closeButton(), a, b}));
  view->setSubviews({b});
  EXPECT_EQ(view->subviews(), (std::vector<QWidget*>{panel.closeButton(), b}));
  // A new content view takes the button along.
  auto* other = new ODDarkGrayContentView;
  panel.setContentView(other);
  EXPECT_EQ(panel.closeButton()->parentWidget(), other);

  // The base panel has no close image; the base view no pieces and a 1 x 1 knob area.
  ODBasePanel base(CGRectMake(0, 0, 120, 80), true);
  EXPECT_EQ(base.closeButton(), nullptr);
  ODBaseContentView plain;
  plain.resize(120, 80);
  EXPECT_EQ(panelKnobArea(CGRectMake(0, 0, 120, 80), plain.resizeKnobSize()), CGRectMake(119, 1, 1, 1));
  // An alpha of 0 in the middle shows that the base view paints nothing of its own there.
  EXPECT_TRUE(kittest::renderWidget(&plain).pixelColor(60, 40).alpha() == 0);

  EXPECT_TRUE(panel.canBecomeKeyWindow());
  ODNeverBecomeKeyGrayPanel grayNever(CGRectMake(0, 0, 100, 100), false);
  ODNeverBecomeKeyPanel never;
  // The two panels have different types, so both pointers are cast to the base class they share
  // before they can stand in one list.
  for (ODNotBecomeKeyPanel* p : {static_cast<ODNotBecomeKeyPanel*>(&grayNever), static_cast<ODNotBecomeKeyPanel*>(&never)}) {
    EXPECT_FALSE(p->canBecomeKeyWindow());
    EXPECT_TRUE(p->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(p->windowFlags() & Qt::Tool);
  }
  // Refusing key status doesn't cost the gray panel its close button.
  EXPECT_NE(grayNever.closeButton(), nullptr);
}

TEST_F(ODPanelWidgets, TitleIsDrawnInTheBarAndCutWithinTheWidthLess72) {
  ODGrayPanel panel(CGRectMake(0, 0, 300, 200), false);
  auto* view = new ODGrayContentView;
  panel.setContentView(view);
  // Rendered before the title is set, so that the pixels differing later belong to the title
  // alone.
  const QImage untitled = kittest::renderWidget(view);
  panel.setWindowTitle(QString(200, QChar(u'W')));
  const QImage titled = kittest::renderWidget(view);
  // The bounds start inside out. If no pixel differs, maxX is still -1 and the assertion after the
  // loop stops the test, where the range checks alone would pass on an empty result.
  int minX = 300, maxX = -1, maxY = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if (titled.pixel(x, y) != untitled.pixel(x, y)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  // The 72 points are split evenly, 36 on either side, so a title pixel may lie in columns 36 to
  // 263.
  EXPECT_GE(minX, 36);
  EXPECT_LT(maxX, 300 - 36);
  EXPECT_LT(maxY, 22);  // within the title bar
}

// Each look's pixels against its nine named images placed by Pillow at the pieces'
// destinations, worked out there from the images' sizes: the six lower ones at 0.9 and
// the top three at 1.0, each replacing what lies below.
TEST_F(ODPanelWidgets, PanelLooksMatchTheNineImagesPlacedByPillow) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // Pillow's rows run downward: the bottom pieces at y = 200 − height.
  const std::string script = R"(import sys
from PIL import Image
res, out = sys.argv[1], sys.argv[2]
lb, lm, lt, mb, mm, mt, rm, rt, rb = sys.argv[3].split(',')
im = {n: Image.open(res + '/Images/' + n + '.png').convert('RGBA') for n in (lb, lm, lt, mb, mm, mt, rm, rt, rb)}
W, H = 300, 200
S = {n: im[n].size for n in im}
pieces = [
    (lb, 0, H - S[lb][1], S[lb][0], S[lb][1], 0.9),
    (lm, 0, S[lt][1], S[lm][0], H - S[lb][1] - S[lt][1], 0.9),
    (lt, 0, 0, S[lt][0], S[lt][1], 1.0),
    (mb, S[lb][0], H - S[mb][1], W - S[lb][0] - S[rb][0], S[mb][1], 0.9),
    (mm, S[lm][0], S[mt][1], W - S[lm][0] - S[rm][0], H - S[mb][1] - S[mt][1], 0.9),
    (mt, S[lt][0], 0, W - S[lt][0] - S[rt][0], S[mt][1], 1.0),
    (rm, W - S[rm][0], S[rt][1], S[rm][0], H - S[rb][1] - S[rt][1], 0.9),
    (rt, W - S[rt][0], 0, S[rt][0], S[rt][1], 1.0),
    (rb, W - S[rb][0], H - S[rb][1], S[rb][0], S[rb][1], 0.9),
]
canvas = Image.new('RGBA', (W, H), (0, 0, 0, 0))
for name, x, y, w, h, f in pieces:
    piece = im[name].resize((w, h), Image.NEAREST)
    piece.putalpha(piece.getchannel('A').point(lambda v: round(v * f)))
    canvas.paste(piece, (x, y))
canvas.save(out)
)";
  // The names must keep the order in which the script unpacks them: left bottom, middle, top, then
  // middle bottom, middle, top, then right middle, top, bottom. Two names exchanged would put an
  // image in the wrong place in the expected picture.
  struct Case {
    const char* look;
    std::function<ODBaseContentView*()> make;
    const char* names;
  };
  const Case cases[] = {
      {"gray", [] { return new ODGrayContentView; },
       "W_Bottom_Left,W_Left_Middle,Tools_Title_Left,W_Bottom_Middle,W_Center,Tools_Title_Center,W_Right_Middle,"
       "Tools_Title_Right,W_Bottom_Right"},
      {"dark gray", [] { return new ODDarkGrayContentView; },
       "H_Baloon_Bottom_Left,H_Baloon_Left_Center,Tools_Title_Left,H_Baloon_Bottom_Center,H_Baloon_Fill,"
       "Tools_Title_Center,H_Baloon_Right_Center,Tools_Title_Right,H_Baloon_Bottom_Right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    ODGrayPanel panel(CGRectMake(0, 0, 300, 200), false);
    ODBaseContentView* view = c.make();
    panel.setContentView(view);
    // The script composes a canvas of fixed size, 300 x 200, so the view has to have taken on the
    // panel's full size.
    ASSERT_EQ(view->size(), QSize(300, 200));
    const QImage ours = kittest::renderWidget(view).convertToFormat(QImage::Format_RGBA8888);

    test::ScratchFolder folder;
    // The script reads three arguments: the resource folder, to which it adds /Images/, the file
    // to write and the comma-separated names.
    ASSERT_TRUE(test::runPython(folder.path(), script,
                                std::string(OD_SOURCE_DIR) + "/Resources " + folder.file("expected.png") + " " +
                                    c.names));
    const QImage expected =
        QImage(QString::fromStdString(folder.file("expected.png"))).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(expected.size(), ours.size());
    int worst = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 300; ++x) {
        const QColor e = expected.pixelColor(x, y), o = ours.pixelColor(x, y);
        int d = std::abs(e.alpha() - o.alpha());
        // Colour is compared just where the expected pixel has some alpha. In a fully transparent
        // pixel the colour channels carry no visible meaning and may differ freely.
        if (e.alpha() > 0)
          d = std::max({d, std::abs(e.red() - o.red()), std::abs(e.green() - o.green()),
                        std::abs(e.blue() - o.blue())});
        worst = std::max(worst, d);
      }
    }
    // One step of difference is left for rounding: an alpha of 255 at 0.9 is 229.5, which can end
    // up as 229 or 230.
    EXPECT_LE(worst, 1);
    // The title bar is opaque, the body at 0.9 of its images' alpha.
    EXPECT_EQ(ours.pixelColor(150, 10).alpha(), 255);
    EXPECT_LT(ours.pixelColor(150, 100).alpha(), 255);
  }
}

// On a display of two pixels per point the pieces come from their "@2x" pictures.
TEST_F(ODPanelWidgets, TwiceTheResolutionDrawsTheTwoTimesPictures) {
  ODGrayPanel panel(CGRectMake(0, 0, 300, 200), false);
  auto* view = new ODGrayContentView;
  panel.setContentView(view);
  const QImage drawn = kittest::renderWidget(view, 2.0).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(drawn.size(), QSize(600, 400));
  const QImage corner = kitImageNamed("Tools_Title_Left").scale2.convertToFormat(QImage::Format_ARGB32);
  // Twice the 12 x 22 points of the left title piece.
  ASSERT_EQ(corner.size(), QSize(24, 44));
  // This corner can be compared pixel for pixel because the top pieces are drawn at 1.0. Its place
  // is 0, 0, as image rows run downward.
  for (int y = 0; y < corner.height(); ++y)
    for (int x = 0; x < corner.width(); ++x) ASSERT_EQ(drawn.pixel(x, y), corner.pixel(x, y)) << x << "," << y;
}

// A wheel event over the panel goes to the view under the pointer once, even when that
// view hands it back.
TEST_F(ODPanelWidgets, WheelEventsGoToTheViewUnderThePointerOnce) {
  // Qt offers an ignored wheel event to the parent widget, here the content view that has just
  // forwarded it. A view that forwarded it again would raise the count above 1.
  struct Ignoring : QWidget {
    int wheels = 0;
    void wheelEvent(QWheelEvent* e) override {
      ++wheels;
      e->ignore();  // back to the content view
    }
  };
  ODGrayPanel panel(CGRectMake(0, 0, 200, 100), false);
  auto* view = new ODGrayContentView;
  panel.setContentView(view);
  auto* child = new Ignoring;
  view->setSubviews({child});
  // Covers x from 50 to 109 and y from 30 to 69, so 70, 50 hits the child and 10, 90 misses it.
  child->setGeometry(50, 30, 60, 40);
  panel.show();
  const QPointF local(70, 50);
  QWheelEvent wheel(local, view->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // Sent to the content view and not to the child, so the child can count it only if the view
  // passes it on.
  QCoreApplication::sendEvent(view, &wheel);
  EXPECT_EQ(child->wheels, 1);
  // Outside the child nothing receives it.
  QWheelEvent outside(QPointF(10, 90), view->mapToGlobal(QPointF(10, 90)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view, &outside);
  EXPECT_EQ(child->wheels, 1);
}

}  // namespace
}  // namespace od
