// The swatch strip: 55 squares to a row, at most five rows, the gaps and an empty source
// in the window's background.
#include "Views/Kit/ODChangeDepthDynamicView.h"

#include <gtest/gtest.h>

#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

// The red channel carries the index, so a pixel tells which swatch was drawn there.
struct CountingColours : ODChangeDepthDynamicViewDataSource {
  int count = 0;
  int numberOfElementsInView(ODChangeDepthDynamicView&) override { return count; }
  QColor viewObjectAtIndex(ODChangeDepthDynamicView&, int index) override { return QColor(index % 256, 0, 200); }
};

TEST(ODChangeDepthDynamicView, SwatchesFillRowsOfFiftyFiveUpToFiveRows) {
  ensureTestApplication();
  ODChangeDepthDynamicView view;
  view.resize(view.sizeHint());
  CountingColours colours;
  view.setDataSource(&colours);
  const QColor background = view.palette().color(QPalette::Window);
  struct Case {
    int count;
    QPoint at;
    int expectedIndex;  // -1: background
  };
  colours.count = 256;
  // Squares start every 10 pixels, so (354, 44) is row 4, column 35: 4 * 55 + 35 = 255. The next
  // square would be index 256, past the count, and x 9 falls in the gap after the first square.
  // With 300 colours the last one drawn is 274, whose red is 18.
  for (const Case& c : {Case{256, {4, 4}, 0}, Case{256, {544, 4}, 54}, Case{256, {4, 14}, 55},
                        Case{256, {354, 44}, 255}, Case{256, {364, 44}, -1}, Case{256, {9, 4}, -1},
                        Case{300, {544, 44}, 274}, Case{0, {4, 4}, -1}}) {
    // The view asks for the count at each paint, so changing it needs no new setDataSource call.
    colours.count = c.count;
    const QImage image = kittest::renderWidget(&view);
    SCOPED_TRACE(testing::Message() << c.count << " at " << c.at.x() << "," << c.at.y());
    const QColor got = image.pixelColor(c.at);
    EXPECT_EQ(got.rgb(), c.expectedIndex < 0 ? background.rgb() : QColor(c.expectedIndex % 256, 0, 200).rgb());
  }
  EXPECT_EQ(swatchStripSquares(100000).size(), 275u);
  EXPECT_TRUE(swatchStripSquares(-4).empty());
}

}  // namespace
}  // namespace od
