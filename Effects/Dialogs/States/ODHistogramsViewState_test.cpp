#include "Effects/Dialogs/States/ODHistogramsViewState.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Effects/CurvesStore.h"
#include "Effects/ODCurvesBridge.h"

namespace od {
namespace {

using Points = std::vector<CGPoint>;

class HistogramsViewTest : public testsupport::DataBridgeCommands {
 protected:
  // The view over a document, as the histograms dialog wires it.
  static void wire(ODHistogramsViewState& v, const std::shared_ptr<ODImageDocumentDataBridge>& doc) {
    v.histogramSource = [doc](auto& l, auto& r, auto& g, auto& b) {
      doc->calculateFullHistogramLV(l.data(), r.data(), g.data(), b.data());
    };
    v.pixelsSource = [doc] { return doc->imageWidth() * doc->imageHeight(); };
    v.isGrayImage = [] { return false; };
    v.updateValues();
  }
};

TEST_F(HistogramsViewTest, TableEqualsNumpyBincountAndRangesCount) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow("rng = np.random.default_rng(5)\n"
         "px = rng.integers(0, 256, (24, 31, 3), dtype=np.uint8)\n"
         "px[:, :, 0] = 255\n"
         "Image.fromarray(px, 'RGB').save(d + '/picture.png')\n"
         "r, g, b = (px[:, :, i].astype(np.int64) for i in range(3))\n"
         "lum = (30 * r + 59 * g + 11 * b + 50) // 100\n"
         "counts = [np.bincount(c.flatten(), minlength=256) for c in (lum, r, g, b)]\n"
         "open(d + '/table.txt', 'w').write(''.join(str(i) + ''.join('\\t' + str(c[i]) for c in counts) + '\\n'"
         " for i in range(256)))\n"
         "open(d + '/range.txt', 'w').write(str(int(((g >= 50) & (g <= 200)).sum())))\n");
  auto doc = open("picture.png");
  ASSERT_TRUE(doc);
  ODHistogramsViewState v;
  wire(v, doc);
  EXPECT_EQ(v.tableText(), folder.read("table.txt"));
  EXPECT_DOUBLE_EQ(v.red(), 1.0);  // red 255 everywhere

  v.setCurrentCurveIndex(2);
  v.mouseDown(200.7);
  v.mouseDragged(120);
  v.mouseUp(50);
  EXPECT_EQ(v.startLevel(), 50);
  EXPECT_EQ(v.endLevel(), 200);
  EXPECT_EQ(v.count(), std::int64_t(numbers("range.txt").at(0)));
  EXPECT_EQ(v.pixels(), 24 * 31);
  v.mouseMoved(10);  // a range is marked: moves leave it
  EXPECT_EQ(v.startLevel(), 50);
  v.mouseDown(300);
  EXPECT_EQ(v.endLevel(), 255);
  v.mouseUp(-5);
  EXPECT_EQ(v.startLevel(), 0);
}

TEST(ODHistogramsViewState, ClippedPeaksCutTheSpikeAndRaiseTheRest) {
  ODHistogramsViewState v;
  v.histogramSource = [](auto& l, auto&, auto&, auto&) {
    l.fill(10);
    l[77] = 100000;
  };
  const auto plain = v.histograms(false)[0];
  const auto clipped = v.histograms(true)[0];
  ASSERT_EQ(plain.size(), 256u);
  EXPECT_EQ(clipped[77].to.y, 256);
  EXPECT_GT(clipped[3].to.y, plain[3].to.y);
  EXPECT_TRUE(v.histograms(true)[1].empty());  // an all-zero channel draws no bars
  EXPECT_EQ(v.red(), 0);                       // no pixels: the plain sum
}

TEST(ODCenterBrightnessCurveViewState, PickAddLiveCommitAndTheHundredthPoint) {
  ODCurvesBridge::setSingleCurve({{0, 0}, {128, 60}, {255, 50}});
  ODCenterBrightnessCurveViewState v;
  int updates = 0;
  v.didUpdate = [&] { ++updates; };
  // Within 4.5 in x of the middle point, far in y: it is still the one picked.
  ASSERT_TRUE(v.mouseDown({128 + 4.5 + 3, 200}));
  EXPECT_EQ(v.selectedPointIndex(), 1);
  v.mouseDragged({100 + 4.5, 90 + 4.5}, 0, false);
  EXPECT_EQ(ODCurvesBridge::singleCurvePoints(), (Points{{0, 0}, {100, 90}, {255, 50}}));  // live
  EXPECT_EQ(updates, 2);
  v.mouseUp();
  // Three points: drawn from the first point's x to the last's only.
  EXPECT_EQ(v.splinePath().front().x, 0);
  EXPECT_EQ(v.splinePath().back().x, 255);

  // A click away from every point adds it.
  ASSERT_TRUE(v.mouseDown({40 + 4.5, 10 + 4.5}));
  EXPECT_EQ(v.points().size(), 4u);
  EXPECT_EQ(v.selectedPointIndex(), 1);
  v.mouseUp();

  // With 100 points a new click adds nothing but still drags the selected point.
  Points full;
  for (int i = 0; i < 100; ++i) full.push_back({double(i * 2), double(i)});
  ODCurvesBridge::setSingleCurve(full);
  ODCenterBrightnessCurveViewState f;
  f.mouseDown({250 + 4.5, 200 + 4.5});
  EXPECT_EQ(f.points().size(), 100u);
  EXPECT_EQ(f.points()[0], (CGPoint{1, 200}));  // x held one below the next point
  f.mouseUp();

  f.reset();
  EXPECT_EQ(ODCurvesBridge::singleCurvePoints(), (Points{{0, 0}, {255, 50}}));
  resetSingleCurveToDefault();
}

}  // namespace
}  // namespace od
