#include <gtest/gtest.h>

#include "Views/ImageViews/ODImageViewSupport.h"
#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

using testsupport::SelectionToolFixture;
using Key = ODImageView::KeyEvent;

class ImageViewKeys : public SelectionToolFixture {
 protected:
  void SetUp() override {
    SelectionToolFixture::SetUp();
    selectionHost->scrollView = true;
    selectionHost->content = CGSizeMake(80, 40);
    selectionHost->visible = CGRectMake(10, 20, 40, 20);
  }
  void select(CGRect r) {
    data->makeSelectionWithRect(r, 0, false);
    ASSERT_TRUE(view->hasSelectionShape());
  }
  bool press(std::uint32_t c, bool shift = false, bool option = false, bool command = false) {
    return view->keyDown(Key{c, shift, option, command});
  }
};

// Which keys the view acts on, and what each does, by tool and state.
TEST_F(ImageViewKeys, ArrowsByToolAndSelection) {
  struct Case {
    const char* name;
    std::int32_t tool;
    bool selection, natural;
    std::uint32_t key;
    bool command, option;
    // A scroll's new origin, or the selection's bounds after the key.
    std::optional<CGPoint> scrolledTo;
    std::optional<CGRect> selected;
  };
  const CGRect sel = CGRectMake(20, 20, 10, 10);
  const Case cases[] = {
      {"magic pen: Command+Left scrolls", 5, true, false, ODImageView::kLeftArrowKey, true, false, CGPoint{0, 20}, sel},
      {"rectangle: Command+Left moves the left edge", 3, true, false, ODImageView::kLeftArrowKey, true, false,
       std::nullopt, CGRectMake(19, 20, 11, 10)},
      {"rectangle: Option+Up moves the upper edge", 3, true, false, ODImageView::kUpArrowKey, false, true,
       std::nullopt, CGRectMake(20, 20, 10, 11)},
      {"rectangle: Right moves the content", 3, true, false, ODImageView::kRightArrowKey, false, false,
       std::nullopt, CGRectMake(21, 20, 10, 10)},
      {"natural, no selection: Up scrolls the content up", 9, false, true, ODImageView::kUpArrowKey, false, false,
       CGPoint{10, 15}, std::nullopt},
      {"plain, no selection: Up scrolls up", 9, false, false, ODImageView::kUpArrowKey, false, false, CGPoint{10, 25},
       std::nullopt},
      {"natural, a selection: Up moves it up", 3, true, true, ODImageView::kUpArrowKey, false, false, std::nullopt,
       CGRectMake(20, 21, 10, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data->setCurrentTool(c.tool);
    data->removeSelection();
    if (c.selection) select(sel);
    defaults->setBool(c.natural, "com.apple.swipescrolldirection");
    selectionHost->scrolls.clear();
    EXPECT_TRUE(press(c.key, false, c.option, c.command));
    if (c.scrolledTo) {
      ASSERT_EQ(selectionHost->scrolls.size(), 1u);
      EXPECT_EQ(selectionHost->scrolls[0], *c.scrolledTo);
    } else {
      EXPECT_TRUE(selectionHost->scrolls.empty());
    }
    if (c.selected) {
      expectRect(data->selectedBounds(), c.selected->origin.x, c.selected->origin.y, c.selected->size.width,
                 c.selected->size.height);
    }
  }
  defaults->removeObjectForKey("com.apple.swipescrolldirection");
}

// 'o' steps the crop guide through its eight forms; Return and Escape pass on what they
// do not act on; Space holds the hand until a key goes up.
TEST_F(ImageViewKeys, CropGuideReturnEscapeAndSpace) {
  data->setCurrentTool(3);
  select(CGRectMake(20, 20, 10, 10));
  defaults->setInteger(9, "ODCropGoldenRatio");
  EXPECT_TRUE(press('o'));
  EXPECT_EQ(defaults->integerForKey("ODCropGoldenRatio"), 0);
  for (int i = 0; i < 8; ++i) press('o');
  EXPECT_EQ(defaults->integerForKey("ODCropGoldenRatio"), 0);
  EXPECT_TRUE(press(13));
  EXPECT_EQ(selectionHost->actions, std::vector<std::string>{"trimSelection:"});

  // Escape drops the selection and still reaches the window; without one it only passes.
  EXPECT_FALSE(press(27));
  EXPECT_FALSE(view->hasSelectionShape());
  EXPECT_FALSE(press(27));
  EXPECT_FALSE(press(13)) << "Return without a selection passes on";

  // A polygon of two points does not close on Return; of three it becomes the selection.
  data->setCurrentTool(6);
  for (CGPoint p : {CGPoint{10.5, 10.5}, CGPoint{40.5, 10.5}}) {
    view->mouseDown(at(p));
    view->mouseUp(at(p));
  }
  EXPECT_FALSE(press(13));
  EXPECT_TRUE(press(127)) << "Delete removes the last corner";
  EXPECT_EQ(imageViewPolygonPoints(view->selectionPath()).size(), 1u);
  for (CGPoint p : {CGPoint{40.5, 10.5}, CGPoint{40.5, 40.5}}) {
    view->mouseDown(at(p));
    view->mouseUp(at(p));
  }
  EXPECT_TRUE(press(13));
  EXPECT_TRUE(view->hasSelectionShape());
  EXPECT_FALSE(view->selectionPath());

  EXPECT_TRUE(press(32));
  EXPECT_TRUE(view->isHandTool());
  view->keyUp();
  EXPECT_FALSE(view->isHandTool());
}

// Option's temporary tools: zoom-out with the zoom, the stamp's source with the stamp,
// the eyedropper only without Shift and Command (so Shift+Option+click fills).
TEST_F(ImageViewKeys, OptionTemporaryTools) {
  struct Case {
    std::int32_t tool;
    bool shift, command;
    bool handled, eyedropper, zoomOut, stampSource;
  };
  const Case cases[] = {
      {13, false, false, true, false, true, false}, {22, false, false, false, false, false, true},
      {11, false, false, true, true, false, false}, {11, true, false, false, false, false, false},
      {11, false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    data->setCurrentTool(c.tool);
    EXPECT_EQ(view->modifierFlagsChanged(true, c.shift, c.command), c.handled);
    EXPECT_EQ(view->isEyedropperTool(), c.eyedropper);
    EXPECT_EQ(view->isZoomOutTool(), c.zoomOut);
    EXPECT_EQ(view->isSettingStampSourcePoint(), c.stampSource);
    view->modifierFlagsChanged(false, false, false);
    EXPECT_FALSE(view->isEyedropperTool() || view->isZoomOutTool() || view->isSettingStampSourcePoint());
  }
}

// The page scrolls stop at the image's edges and say whether they moved.
TEST_F(ImageViewKeys, PageScrollsAnswerWhetherTheyMoved) {
  struct MovingHost : testsupport::SelectionHost {
    void scrollPoint(CGPoint p) override {
      visible.origin = p;
      scrolls.push_back(p);
    }
  };
  auto host = std::make_shared<MovingHost>();
  host->scrollView = true;
  host->frame = CGRectMake(0, 0, 100, 80);
  view = std::make_unique<testsupport::SelectionTestView>(host);
  view->setImageData(data);
  host->visible = CGRectMake(0, 0, 50, 40);
  ASSERT_GE(view->bounds().size.height, 80);
  EXPECT_FALSE(view->scrollPageDown()) << "at the bottom";
  EXPECT_TRUE(view->scrollPageUp());
  EXPECT_EQ(host->visible.origin.y, 20);
  EXPECT_FALSE(view->scrollUp(0));
  view->scrollToTop();
  EXPECT_EQ(host->visible.origin.y, view->bounds().size.height);
}

}  // namespace
}  // namespace od
