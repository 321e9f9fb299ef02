/*
 * Checks how the background widgets size themselves, which pixels they and their separators and
 * overlays draw, and the order in which a toolbar calls its delegate. The sizing rule is tested
 * first as a plain function and then through a real scroll area. The drawing tests render a widget
 * to an image and look at single pixels, mostly on both sides of an edge, so a shift of one pixel
 * shows. The widget tests share a fixture that provides the application object.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODBackgroundViews.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

TEST(ODBackgroundRules, FrameSizeKeepsTheVisibleHeight) {
  struct Case {
    const char* what;
    bool minimal;
    double minimum;
    std::optional<CGSize> content;
    CGSize expected;
  };
  // The requested size is 120 by 80 in each case. With visible content of 400 by 300, the width
  // becomes 400 and the height the larger of 300 and the minimum, so a minimum of 500 gives 400 by
  // 500.
  const Case cases[] = {
      {"minimal: the minimum height, the requested width", true, 50, CGSize{400, 300}, {120, 50}},
      {"in a scroll area, shorter content fills the visible area", false, 50, CGSize{400, 300}, {400, 300}},
      {"in a scroll area, a larger minimum is taller than the visible area", false, 500, CGSize{400, 300},
       {400, 500}},
      {"outside a scroll area the requested size", false, 500, std::nullopt, {120, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(backgroundFrameSize({120, 80}, c.minimal, c.minimum, c.content), c.expected);
  }
}

class ODBackgroundWidgets : public ::testing::Test {
 protected:
  // Qt needs an application object before the first QWidget is constructed.
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(ODBackgroundWidgets, ScrollAreaContentKeepsAtLeastTheVisibleHeight) {
  QScrollArea area;
  // With no frame and no horizontal scroll bar the viewport is as high as the area, so the test
  // can name 200 and 260 outright.
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.resize(300, 200);
  auto* view = new ODGrayBackgroundView;
  view->resize(300, 40);
  // The scroll area takes ownership of the view and deletes it.
  area.setWidget(view);
  area.show();
  view->setFrameSize({300, 40});
  // The requested height of 40 grows to the visible 200. The width is read from the viewport
  // because a vertical scroll bar may take part of the 300.
  EXPECT_EQ(view->size(), QSize(area.viewport()->width(), 200));
  view->setMinimumHeight(700);  // taller than the visible area: it scrolls
  EXPECT_EQ(view->height(), 700);
  EXPECT_GT(area.verticalScrollBar()->maximum(), 0);
  // A larger visible area is filled again.
  view->setMinimumHeight(0);
  // Only the area is resized here; the view has to follow without another setFrameSize call.
  area.resize(300, 260);
  EXPECT_EQ(view->height(), 260);

  view->setUseMinimalHeight(true);
  view->setMinimumHeight(90);
  // Minimal mode leaves the visible area out: the width of 77 is kept and the height of 500 gives
  // way to the minimum of 90.
  view->setFrameSize({77, 500});
  EXPECT_EQ(view->size(), QSize(77, 90));

  // The flipped background re-applies only a different minimum; setMinimalHeight only stores.
  ODFlippedBackgroundView flipped;
  flipped.resize(50, 20);
  flipped.setMinimalHeight(60);
  EXPECT_EQ(flipped.height(), 20);
  flipped.setUseMinimalHeight(true);
  // 60 is already stored, so the height stays 20 even in minimal mode; 70 differs and is applied,
  // with the width of 50 kept.
  flipped.setMinimumHeight(60);
  EXPECT_EQ(flipped.height(), 20);
  flipped.setMinimumHeight(70);
  EXPECT_EQ(flipped.size(), QSize(50, 70));
}

TEST_F(ODBackgroundWidgets, WhatEachViewDraws) {
  // Renders afresh on each call, so it sees the widget's present state, and compares alpha along
  // with the colour.
  const auto colourAt = [](QWidget& w, int x, int y) { return kittest::renderWidget(&w).pixelColor(x, y).rgba(); };
  const QRgb clear = qRgba(0, 0, 0, 0);

  ODFlippedView flipped;
  ODGrayBackgroundView gray;
  ODBackgroundView background;
  for (QWidget* w : {static_cast<QWidget*>(&flipped), static_cast<QWidget*>(&gray), static_cast<QWidget*>(&background)}) {
    w->resize(20, 20);
    EXPECT_EQ(colourAt(*w, 10, 10), clear);  // no colour or the clear default: nothing
  }
  gray.awakeFromNib();
  EXPECT_EQ(colourAt(gray, 10, 10), toQColor(*grayBackgroundColor()).rgba());
  flipped.setBackgroundColor(ODColor::colorWithCalibratedRed(1, 0, 0, 1));
  EXPECT_EQ(colourAt(flipped, 3, 3), qRgba(255, 0, 0, 255));

  // A translucent colour tints what lies below; turned off nothing is drawn.
  background.setBackgroundColor(ODColor::colorWithCalibratedWhite(0, 0.5));
  QImage under(20, 20, QImage::Format_ARGB32_Premultiplied);
  under.fill(Qt::white);
  // The empty flags leave out Qt's own window background, which would otherwise be painted over
  // the white before the view draws.
  background.render(&under, QPoint(), QRegion(), QWidget::RenderFlags());
  // Black at half opacity over white 255 leaves about 127.5, so one step of rounding is allowed.
  EXPECT_NEAR(under.pixelColor(5, 5).red(), 128, 1);
  background.setDrawsBackground(false);
  EXPECT_EQ(colourAt(background, 5, 5), clear);

  ODHighlightView highlight;
  highlight.resize(20, 10);
  ODDebugView debug;
  debug.resize(20, 10);
  ODGraySeparator separator;
  separator.resize(20, 10);
  ODDarkGraySeparator darkSeparator;
  darkSeparator.resize(20, 10);
  ODGrayScrollViewSeparator scrollSeparator;
  scrollSeparator.resize(20, 1);
  struct Case {
    const char* what;
    QWidget* view;
    int x, y;
    QRgb expected;
  };
  // Neighbouring points pin the edges: the highlight is red in column 0 and clear in column 1, the
  // debug frame is green in column 2 and its fill begins in column 3.
  const Case cases[] = {
      {"highlight edge", &highlight, 0, 5, qRgba(255, 0, 0, 255)},
      {"highlight inside", &highlight, 1, 5, clear},
      {"debug frame", &debug, 2, 5, qRgba(0, 255, 0, 255)},
      {"debug fill", &debug, 3, 5, qRgba(255, 255, 0, 255)},
      {"separator line", &separator, 10, 5, qRgba(255, 255, 255, 255)},
      {"separator above", &separator, 10, 2, clear},
      {"dark separator line", &darkSeparator, 10, 5, toQColor(*ODColor::colorWithCalibratedWhite(0.3333, 1)).rgba()},
      {"scroll separator", &scrollSeparator, 10, 0, toQColor(*grayScrollViewSeparatorColor()).rgba()},
  };
  for (const Case& c : cases) EXPECT_EQ(colourAt(*c.view, c.x, c.y), c.expected) << c.what;
  EXPECT_EQ(scrollSeparator.intrinsicContentSize(), QSizeF(-1, 1));
}

TEST_F(ODBackgroundWidgets, OverlayFadesToClearAtHalfTheShorterSide) {
  ODGradientOverlayView overlay;
  overlay.resize(200, 100);
  const QImage drawn = kittest::renderWidget(&overlay);
  EXPECT_NEAR(drawn.pixelColor(100, 50).alphaF(), 0.7, 0.01);
  EXPECT_NEAR(drawn.pixelColor(100, 50).red(), 255, 1);
  // The shorter side is 100, so the fade runs 50 pixels from the centre at (100, 50). 25 pixels
  // out, half of 0.7 is left; at x 150 nothing is.
  EXPECT_NEAR(drawn.pixelColor(125, 50).alphaF(), 0.35, 0.02);
  EXPECT_EQ(drawn.pixelColor(150, 50).alpha(), 0);
  EXPECT_LE(drawn.pixelColor(100, 0).alpha(), 2);  // the rim, half a pixel inside
  EXPECT_EQ(drawn.pixelColor(5, 50).alpha(), 0);
}

TEST_F(ODBackgroundWidgets, ToolbarTellsItsDelegateAroundTheCustomisation) {
  ODToolbar toolbar;
  std::vector<std::string> calls;
  // Both hooks and the delegate write to one list, so their order relative to each other can be
  // compared.
  toolbar.openCustomization = [&calls] { calls.push_back("open"); };
  toolbar.endCustomization = [&calls](long code, void* context) {
    calls.push_back("end " + std::to_string(code) + (context ? " with context" : ""));
  };
  int context = 0;
  // A delegate that implements neither method: the customisation works as usual.
  toolbar.runCustomizationPanel();
  toolbar.configSheetDidEnd(1, &context);
  ODToolbar::Delegate delegate;
  delegate.toolbarWillRunCustomizationPalette = [&calls, &toolbar](ODToolbar* t) {
    EXPECT_EQ(t, &toolbar);
    calls.push_back("will");
  };
  delegate.toolbarDidFinishCustomizationPalette = [&calls](ODToolbar*) { calls.push_back("did"); };
  toolbar.setDelegate(delegate);
  toolbar.runCustomizationPanel();
  toolbar.configSheetDidEnd(0, &context);
  // The first two entries come from the calls made before a delegate was set. After that, "will"
  // must precede the opening and "did" must precede the end hook.
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "end 1 with context", "will", "open", "did",
                                             "end 0 with context"}));
}

}  // namespace
}  // namespace od
