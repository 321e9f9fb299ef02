/*
 * Renders the bar and the swatch into images and checks single pixels, comparing whole renderings
 * where text is involved, since glyph shapes depend on the font. The attributes record lasts for
 * the whole process, so the first test relies on running before anything else here draws or
 * measures a title. The other two check the swatch's layers and clicks, and the height a wrapped
 * subtitle asks for.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/Kit/ODKitSupport.h"
#include "Views/Kit/ODKitTestSupport.h"
#include "Views/Kit/ODModeTitleView.h"

namespace od {
namespace {

// Widgets need the application object, so it is ensured before each test body runs.
class ODModeTitleWidgets : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

// Whether every row of the image has one colour across its width.
bool rowsAreUniform(const QImage& image) {
  // Text breaks this uniformity, while a vertical gradient and full-width rows keep it, so the
  // result tells whether text was drawn.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 1; x < image.width(); ++x)
      if (image.pixel(x, y) != image.pixel(0, y)) return false;
  return true;
}

TEST_F(ODModeTitleWidgets, ClassicRowsTitleAndAttributesFixedAtTheFirstDrawing) {
  // Must come before the first title is drawn, because the look in force then decides whether the
  // kept attributes have a shadow.
  ODKitAppearanceOverride classic(false);
  ODModeTitleView bar;
  bar.resize(300, 28);
  EXPECT_FALSE(ODModeTitleView::titleAttributesHaveShadow().has_value());
  QImage band = kittest::renderWidget(&bar);
  EXPECT_TRUE(rowsAreUniform(band));  // no title: only the band
  EXPECT_EQ(band.pixel(5, 0), toQColor(*ODColor::colorWithCalibratedRed(0.278, 0.584, 0.898, 1)).rgba());
  EXPECT_EQ(band.pixel(5, 1), toQColor(*ODColor::colorWithCalibratedRed(0.137, 0.439, 0.749, 1)).rgba());
  EXPECT_EQ(band.pixel(5, 27), toQColor(*ODColor::colorWithCalibratedWhite(0.255, 1)).rgba());
  // Row 3 is the first checked below the two solid rows; the gradient has already moved on from
  // its starting colour there, hence the tolerance of 12.
  EXPECT_NEAR(qBlue(band.pixel(5, 3)), toQColor(*specialModeGradient()->startingColor).blue(), 12);
  bar.setSubtitle("Drag the points");  // a subtitle without a title is not drawn
  EXPECT_TRUE(rowsAreUniform(kittest::renderWidget(&bar)));
  // Neither the measuring nor the painting reached the attributes, as both stop at the empty
  // title.
  EXPECT_FALSE(ODModeTitleView::titleAttributesHaveShadow().has_value());

  bar.setTitle("Unskew");
  const QImage titled = kittest::renderWidget(&bar);
  EXPECT_FALSE(rowsAreUniform(titled));
  EXPECT_EQ(ODModeTitleView::titleAttributesHaveShadow(), true);
  // The title starts 10 points in; nothing is drawn to its left.
  for (int y = 2; y < 27; ++y) EXPECT_EQ(titled.pixel(8, y), band.pixel(8, y)) << y;
  // The subtitle follows the title, 15 points after it.
  QImage titleOnly;
  {
    // A bar with the title alone, so that a pixel differing between the two renderings can only
    // belong to the subtitle.
    ODModeTitleView plain;
    plain.resize(300, 28);
    plain.setTitle("Unskew");
    titleOnly = kittest::renderWidget(&plain);
  }
  // Both start at the far end of their search: the last column grows from 0 and the first one
  // shrinks from 300.
  int lastTitleColumn = 0, firstSubtitleColumn = 300;
  for (int x = 0; x < 300; ++x)
    for (int y = 2; y < 27; ++y) {
      if (titleOnly.pixel(x, y) != band.pixel(x, y)) lastTitleColumn = x;
      if (titled.pixel(x, y) != titleOnly.pixel(x, y)) firstSubtitleColumn = std::min(firstSubtitleColumn, x);
    }
  // The gap is 15 between advance widths, but the ink may begin or end slightly off them, so 8 to
  // 22 is accepted.
  EXPECT_GT(firstSubtitleColumn, lastTitleColumn + 8);
  EXPECT_LT(firstSubtitleColumn, lastTitleColumn + 22);

  // The flat look changes the band but not the kept attributes.
  ODKitAppearanceOverride flat(true);
  ODModeTitleView flatBar;
  flatBar.resize(300, 28);
  const QImage flatBand = kittest::renderWidget(&flatBar);
  EXPECT_TRUE(rowsAreUniform(flatBand));
  EXPECT_NEAR(qBlue(flatBand.pixel(5, 0)), toQColor(*specialModeGradientFlatAppearance()->startingColor).blue(), 12);
  flatBar.setTitle("Unskew");
  kittest::renderWidget(&flatBar);
  EXPECT_EQ(ODModeTitleView::titleAttributesHaveShadow(), true);
}

// Selection goes by the view's address, so one source can serve two wells of which only one is
// current.
struct Source : ODColorWellDataSource {
  ODColorWellView* current = nullptr;
  bool isSelectedView(ODColorWellView* view) override { return view == current; }
  QColor fillColorInView(ODColorWellView*) override { return QColor(10, 200, 30); }
};

TEST_F(ODModeTitleWidgets, ColourWellDrawsFromItsDataSourceAndTellsItsDelegate) {
  ODColorWellView a, b;
  a.resize(30, 20);
  b.resize(30, 20);
  // renderWidget() starts from a transparent image and draws no background, so an alpha of 0
  // proves that nothing was painted.
  EXPECT_EQ(qAlpha(kittest::renderWidget(&a).pixel(15, 10)), 0);  // no data source: nothing
  Source source;
  source.current = &a;
  a.setDataSource(&source);
  b.setDataSource(&source);
  const QRgb shadow = ODColorWellView::controlShadowColor().rgba();
  struct Case {
    int x, y;
    QRgb selected, other;
  };
  // Along row 10 the columns cross the outer frame (0), the selection band (2), the inner frame
  // (4) and the swatch (15); the point 29, 19 is the far corner of the outer frame. Only the band
  // differs between the two wells.
  const Case cases[] = {
      {0, 10, shadow, shadow},
      {2, 10, ODColorWellView::headerColor().rgba(), ODColorWellView::controlLightHighlightColor().rgba()},
      {4, 10, shadow, shadow},
      {15, 10, qRgb(10, 200, 30), qRgb(10, 200, 30)},
      {29, 19, shadow, shadow},
  };
  const QImage selected = kittest::renderWidget(&a), other = kittest::renderWidget(&b);
  for (const Case& c : cases) {
    EXPECT_EQ(selected.pixel(c.x, c.y), c.selected) << c.x;
    EXPECT_EQ(other.pixel(c.x, c.y), c.other) << c.x;
  }

  struct Delegate : ODColorWellDelegate {
    std::vector<ODColorWellView*> clicked;
    void mouseDownAction(ODColorWellView* view) override { clicked.push_back(view); }
  } delegate;
  b.setDelegate(&delegate);
  kittest::sendMouse(&b, QEvent::MouseButtonPress, {5, 5}, b.mapToGlobal(QPointF(5, 5)));
  EXPECT_EQ(delegate.clicked, std::vector<ODColorWellView*>{&b});
}

// A subtitle wider than the room left of the bar's buttons wraps there, and the bar grows
// to hold its lines; with room enough it keeps one line and the bar its height.
TEST_F(ODModeTitleWidgets, ASubtitleWrapsLeftOfTheButtons) {
  // The narrow bar can't hold the sentence beside the title and three buttons; the wide one has
  // room for it on one line.
  for (const int width : {420, 2400}) {
    ODModeTitleView bar;
    // The bar owns the buttons and deletes them. They come before the texts because setSubtitle()
    // measures the room at once.
    for (const char* title : {"Reset", "Cancel", "Apply"}) new QPushButton(title, &bar);
    bar.resize(width, 28);
    bar.setTitle("Unskew");
    bar.setSubtitle("Press the alt key to set the points directly in order 1 to 4");
    // The minimum height is read because the refit sets that; the bar is never shown here.
    if (width < 1000) EXPECT_GT(bar.minimumHeight(), 40) << width;
    else EXPECT_EQ(bar.minimumHeight(), 28) << width;
  }
}

}  // namespace
}  // namespace od
