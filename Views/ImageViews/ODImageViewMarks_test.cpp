#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;

// A solid grey (90) 60 x 50 picture at 100 %, drawn at a backing scale of 2.
class ImageViewMarks : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    defaults->setBool(false, "ODDarkenUnselectedArea");
    defaults->setBool(false, "ODSelectionShowRotationOption");
    data = solidPicture(60, 50, 90, 90, 90);
    view->setImageData(data);
    drainMainQueue();
  }
  /// The drawn view at twice its size: a pixel's (red, green, blue), x and y in device
  /// pixels from the bottom-left corner.
  std::function<std::array<int, 3>(int, int)> drawn() {
    const CGRect b = view->bounds();
    const std::size_t w = std::size_t(b.size.width * 2), h = std::size_t(b.size.height * 2);
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(w * h * 4);
    view->drawIntoBuffer(pixels->data(), w, h, w * 4, 2, b, b);
    return [pixels, w, h](int x, int y) {
      const std::uint8_t* p = pixels->data() + ((h - 1 - std::size_t(y)) * w + std::size_t(x)) * 4;
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
  }
  static std::shared_ptr<ODText> text(CGRect r, const std::string& s, ODRGBAColor colour) {
    auto t = ODText::text();
    t->setRect(r);
    ODTextAttributes a;
    a.font = ODFontDescription{"DejaVu Sans", 30, kODFontBoldTrait};
    a.foregroundColor = colour;
    t->setAttributedString(std::make_shared<AttributedString>(s, std::make_shared<ODTextAttributes>(a)));
    return t;
  }
  std::shared_ptr<ODImageDocumentDataBridge> data;
};

// The marching ants: each tick of the selection timer moves the dash of the outline by
// 2.5 points, from 0 up to 50 and then back to 0. Along the bottom edge of the selection
// (its inner point, device rows 20 and 21) a device pixel is black where the dash
// {5, 5} at that phase covers it and white elsewhere.
TEST_F(ImageViewMarks, SelectionOutlineDashAdvancesWithTheTimer) {
  CGPtr<CGPath> rect(CGPathCreateMutable());
  CGPathAddRect(rect.get(), nullptr, CGRectMake(10, 10, 30, 20));
  view->setSelectionShape(rect.get());
  ASSERT_TRUE(view->hasSelectionShape());
  for (int i = 0; i < 30 && ODImageView::selectionDashPhase() != 0; ++i) view->selectionTimerDidFire();
  ASSERT_EQ(ODImageView::selectionDashPhase(), 0);
  std::vector<double> phases;
  for (int tick = 0; tick <= 21; ++tick) {
    const double phase = 5 * ODImageView::selectionDashPhase();
    phases.push_back(phase);
    if (tick < 5) {
      SCOPED_TRACE(phase);
      const auto at = drawn();
      for (int x = 22; x < 78; ++x) {
        const double t = (x + 0.5) / 2 - 10;  // along the path from its start (10, 10)
        const int expected = std::fmod(t + phase, 10.0) < 5 ? 0 : 255;
        EXPECT_EQ(at(x, 20)[0], expected) << x;
        EXPECT_EQ(at(x, 21)[0], expected) << x;
      }
      EXPECT_EQ(at(40, 19)[0], 90);  // outside: the picture
    }
    view->selectionTimerDidFire();
  }
  std::vector<double> expected;
  for (int i = 0; i <= 20; ++i) expected.push_back(2.5 * i);
  expected.push_back(0);
  EXPECT_EQ(phases, expected);
}

// Texts are drawn from the last to the first, so that the first lies on top; a hidden
// text is not drawn; the selected one gets a light grey frame under the text tool.
TEST_F(ImageViewMarks, TextsAreDrawnBackToFrontWithTheSelectedFrame) {
  const ODRGBAColor red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  auto front = text(CGRectMake(5, 5, 50, 40), "WW", blue);
  auto back = text(CGRectMake(5, 5, 50, 40), "WW", red);
  data->setCurrentTool(8);  // no frame
  view->insertTextAtIndex(back, 0);
  const auto onlyBack = drawn();
  view->insertTextAtIndex(front, 0);
  back->setVisible(false);
  const auto onlyFront = drawn();
  back->setVisible(true);
  const auto both = drawn();
  int inked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) {
      if (onlyFront(x, y) == std::array<int, 3>{0, 0, 255}) {
        ++inked;
        EXPECT_EQ(both(x, y), (std::array<int, 3>{0, 0, 255})) << x << ", " << y;
      }
      if (onlyFront(x, y) == std::array<int, 3>{90, 90, 90}) {
        EXPECT_EQ(both(x, y), onlyBack(x, y)) << x << ", " << y;
      }
    }
  EXPECT_GT(inked, 50);

  // The frame: the text's rectangle one point down and left, light grey.
  data->setCurrentTool(20);
  view->setSelectedText(front);
  EXPECT_EQ(drawn()(60, 8), (std::array<int, 3>{170, 170, 170}));  // bottom edge, y = 4 points
  front->setVisible(false);
  EXPECT_EQ(drawn()(60, 8), (std::array<int, 3>{90, 90, 90}));
}

// The label of an unskew corner: x, the row counted from the top, the corner's number.
TEST_F(ImageViewMarks, UnskewLabelCountsRowsFromTheTop) {
  EXPECT_EQ(ODImageView::unskewPointLabel(CGPointMake(0, 0), 0, 80), "0, 79 (1)");
  EXPECT_EQ(ODImageView::unskewPointLabel(CGPointMake(99.7, 79), 3, 80), "99, 0 (4)");
}

}  // namespace
}  // namespace od
