#include <gtest/gtest.h>

#include <optional>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/HostServices.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::FakeImageViewHost;
using testsupport::ImageViewFixture;

/// Records the colours the view reports (none: the shown colour cleared).
struct ColourDelegate : ODImageViewDelegate {
  std::vector<std::optional<RGBColor>> colours;
  bool respondsTo(ODImageViewAbility a) const override { return a == ODImageViewAbility::updateColorWithColor; }
  void updateColorInImageView(ODImageView*, const CGFloat* rgba) override {
    if (!rgba) return colours.push_back(std::nullopt);
    colours.push_back(RGBColor{std::uint16_t(rgba[0] * 65535 + 0.5), std::uint16_t(rgba[1] * 65535 + 0.5),
                               std::uint16_t(rgba[2] * 65535 + 0.5)});
  }
};

struct ScrollableHost : FakeImageViewHost {
  bool vertical = true;
  bool hasVerticalScroller() const override { return vertical; }
};

class ImageViewEyedropperHand : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    host = scrollable = std::make_shared<ScrollableHost>();
    host->scrollView = true;
    view = std::make_unique<ODImageView>(host);
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return 0;
    };
    installHostServices(std::move(s));
  }
  /// A one-colour grey (90) picture.
  void show(std::size_t w, std::size_t h) {
    data = solidPicture(w, h, 90, 90, 90);
    view->setImageData(data);
    delegate = std::make_shared<ColourDelegate>();
    view->setDelegate(delegate);
    data->setCurrentTool(10);
    data->setToolForeColor(RGBColor{65535, 0, 0});
    data->setToolBackColor(RGBColor{0, 0, 65535});
    drainMainQueue();
    host->scrolls.clear();
  }
  static ODImageViewEvent at(double x, double y, bool command = false, bool option = false, bool shift = false) {
    ODImageViewEvent e;
    e.locationInWindow = CGPointMake(x, y);
    e.command = command;
    e.option = option;
    e.shift = shift;
    return e;
  }
  static bool same(RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
  std::shared_ptr<ScrollableHost> scrollable;
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::shared_ptr<ColourDelegate> delegate;
  std::vector<std::string> alerts;
};

// Option and Shift count the clicked colour instead of picking it.
TEST_F(ImageViewEyedropperHand, OptionShiftCountsTheColour) {
  show(10, 10);
  view->mouseDown(at(4.5, 4.5, false, true, true));
  EXPECT_EQ(alerts,
            std::vector<std::string>{"Clicked color is used by 100 pixel. That is in 100.0 percent of the image."});
  EXPECT_TRUE(same(data->toolForeColor(), RGBColor{65535, 0, 0}));
  EXPECT_TRUE(delegate->colours.empty());
  EXPECT_EQ(view->activeTracker(), ODImageViewTracker::none);
}

// Each event picks into the tool colour and shows the foreground colour, or the
// background one while Command is held in that event; the release picks once more and
// clears the shown colour.
TEST_F(ImageViewEyedropperHand, PicksWhileDraggingAndClearsAtTheRelease) {
  show(40, 30);
  view->mouseDown(at(5.5, 5.5, true));
  ASSERT_EQ(delegate->colours.size(), 1u);
  EXPECT_TRUE(same(*delegate->colours[0], data->toolBackColor()));
  const RGBColor picked = data->toolForeColor();
  EXPECT_TRUE(same(picked, RGBColor{90 * 257, 90 * 257, 90 * 257}));  // the picture's colour came in
  view->mouseDragged(at(8.5, 5.5, true));
  view->mouseDragged(at(9.5, 6.5, false));
  view->mouseUp(at(9.5, 6.5, false));
  ASSERT_EQ(delegate->colours.size(), 4u);
  EXPECT_TRUE(same(*delegate->colours[1], data->toolBackColor()));
  EXPECT_TRUE(same(*delegate->colours[2], picked));
  EXPECT_FALSE(delegate->colours[3].has_value());
}

// The hand keeps the grabbed point under the pointer; an image that fits the window
// has nothing to scroll.
TEST_F(ImageViewEyedropperHand, HandDragsTheImageWhereItCanScroll) {
  for (bool scrolls : {true, false}) {
    SCOPED_TRACE(scrolls ? "scrolls" : "fits the window");
    scrollable->vertical = scrolls;
    host->scrolls.clear();
    show(100, 80);
    data->setCurrentTool(1);
    view->mouseDown(at(50, 50));
    view->mouseDragged(at(40, 30));
    view->mouseUp(at(40, 30));
    if (scrolls)
      EXPECT_EQ(host->scrolls, std::vector<CGPoint>{CGPointMake(10, 20)});
    else
      EXPECT_TRUE(host->scrolls.empty());
  }
}

}  // namespace
}  // namespace od
