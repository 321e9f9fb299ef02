#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "CollageMaker/Controllers/ODCollageLayoutController.h"
#include "CollageMaker/Controllers/ODCollageLayoutFreestyleController.h"
#include "CollageMaker/Controllers/ODCollageLayoutMosaicController.h"
#include "CollageMaker/Controllers/ODCollageSelection.h"
#include "CollageMaker/Document/ODCollageImageSettings.h"
#include "CollageMaker/Model/ODCollageRandom.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class CollageControllers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
  void SetUp() override { ODCollageRandom::shared().seed(7); }
};

// A surface at one point per page unit, the page's origin at the surface's.
struct PlainSurface : ODCollageControlSurface {
  ODCollageLayoutController* delegate = nullptr;
  int changes = 0;
  void setDelegate(ODCollageLayoutController* c) override { delegate = c; }
  CGPoint surfacePointFromCanvasPoint(CGPoint p) const override { return p; }
  CGPoint canvasPointFromSurfacePoint(CGPoint p) const override { return p; }
  double surfaceScale() const override { return 1; }
  void selectionsChanged() override { ++changes; }
};

// Pictures by name with a given pixel size; elements found by their turned rectangles.
struct FakeWindow : ODCollageLayoutControllerDelegate {
  std::map<std::string, CGSize> sizes;
  std::shared_ptr<ODCollage> collage;
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* flipped) override {
    if (flipped) *flipped = false;
    auto found = sizes.find(path);
    if (found == sizes.end()) return CGPtr<CGImage>();
    CGPtr<CGContext> c(ODQCreateARGBBitmapContext(std::size_t(found->second.width), std::size_t(found->second.height)));
    return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
  }
  ODCollageElementPtr elementAtLocation(CGPoint p) override {
    const auto& stack = collage->elementStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      ODCollageSelection probe(ODCollageSelection::Kind::plain);
      probe.updateWithLocation((*it)->location());
      if (probe.containsPoint(p)) return *it;
    }
    return nullptr;
  }
};

// A controller that selects, as the freestyle one does.
struct SelectingController : ODCollageLayoutController {
  using ODCollageLayoutController::ODCollageLayoutController;
  ODCollageElementPtr selected;
  ODCollageElementPtr selectedElement() const override { return selected; }
  void setSelectedElement(const ODCollageElementPtr& e) override { selected = e; }
};

bool near(double a, double b, double tolerance = 1e-9) { return std::fabs(a - b) <= tolerance; }

// ---- Knobs and hit tests ------------------------------------------------------------------

TEST_F(CollageControllers, KnobHitTestsFollowTheTurnedOutline) {
  // An outline of 100 by 60 at (200, 100); each case a point in outline coordinates,
  // turned with the outline, and what it hits.
  struct Case {
    CGPoint outline;
    bool inside;
    std::int64_t knob;
  };
  const std::vector<Case> cases = {
      {{50, 30}, true, 0},      // the middle
      {{-4.4, 64.4}, true, 1},  // within 4.5 points of the top-left corner on both axes
      {{-4.6, 60}, false, 0},   // just beyond it
      {{104.4, 60}, true, 2},  {{-3, -3}, true, 3}, {{103, -4}, true, 4},
      {{50, 80}, true, 5},      // the rotate knob, 20 points above the top edge
      {{50, 70}, false, 0},     // the stem between them hits nothing
      {{-8.5, 30}, false, 0},   // 1 point outside a knob's square does not touch the probe
  };
  for (double angle : {0.0, 30.0, 90.0}) {
    ODCollageResizeRotateSelection selection;
    selection.updateWithLocation({{{200, 100}, {100, 60}}, angle});
    for (const Case& c : cases) {
      const CGPoint p = selection.viewPointFromOutlinePoint(c.outline);
      EXPECT_EQ(selection.containsPoint(p), c.inside) << angle << " " << c.outline.x << "," << c.outline.y;
      EXPECT_EQ(selection.knobIDUnderPoint(p), c.knob) << angle << " " << c.outline.x << "," << c.outline.y;
    }
  }
  // Turned by 90 degrees, a point inside the turned outline but outside the unturned
  // rectangle is inside.
  ODCollageSelection turned(ODCollageSelection::Kind::plain);
  turned.updateWithLocation({{{200, 100}, {100, 60}}, 90});
  EXPECT_TRUE(turned.containsPoint({250, 170}));
  EXPECT_FALSE(turned.containsPoint({290, 130}));
  // A tiny outline: the knobs overlap and the first in order wins.
  ODCollageSelection tiny(ODCollageSelection::Kind::resizeRotate);
  tiny.updateWithLocation({{{0, 0}, {2, 2}}, 0});
  EXPECT_EQ(tiny.knobIDUnderPoint({1, 1}), 1);
  EXPECT_EQ(ODCollageSelectionKnob::knobSideForKnob(1), 5);
  EXPECT_EQ(ODCollageSelectionKnob::knobSideForKnob(4), 10);
  EXPECT_EQ(ODCollageSelectionKnob::knobSideForKnob(5), 0);
}

// ---- Removing and inserting ---------------------------------------------------------------

TEST_F(CollageControllers, DeleteSelectsTheNextAndUndoRestoresAtTheIndex) {
  auto collage = ODCollage::makeCollage();
  PlainSurface surface;
  SelectingController controller(&surface, collage);
  controller.activate();
  EXPECT_EQ(surface.delegate, &controller);
  const ODCollageElementStack original = collage->elementStack();
  ASSERT_EQ(original.size(), 6u);

  // The last one: the new last is selected.
  controller.setSelectedElement(original[5]);
  controller.deleteSelectedElement();
  EXPECT_EQ(collage->elementStack().size(), 5u);
  EXPECT_EQ(collage->layout()->count(), 5u);
  EXPECT_EQ(controller.selected, original[4]);
  EXPECT_EQ(collage->undoManager()->undoActionName(), "Remove");
  // One in the middle: the one after it takes its place.
  controller.setSelectedElement(original[2]);
  controller.deleteSelectedElement();
  EXPECT_EQ(controller.selected, original[3]);
  ASSERT_TRUE(collage->undoManager()->undo());
  EXPECT_EQ(collage->elementStack()[2], original[2]);
  EXPECT_EQ(controller.selected, original[2]);
  ASSERT_TRUE(collage->undoManager()->undo());
  EXPECT_EQ(collage->elementStack(), original);
  EXPECT_EQ(collage->layout()->count(), 6u);
  ASSERT_TRUE(collage->undoManager()->redo());
  EXPECT_EQ(collage->elementStack().size(), 5u);

  // The only element: nothing is selected afterwards; without a selection nothing happens.
  collage->setLayoutFreestyleCount(1);
  controller.setSelectedElement(collage->elementStack()[0]);
  controller.deleteSelectedElement();
  EXPECT_TRUE(collage->elementStack().empty());
  EXPECT_EQ(controller.selected, nullptr);
  const std::size_t steps = collage->undoManager()->undoCount();
  controller.deleteSelectedElement();
  EXPECT_EQ(collage->undoManager()->undoCount(), steps);
}

// ---- Crop-define mode ---------------------------------------------------------------------

struct CropFixture {
  std::shared_ptr<ODCollage> collage = ODCollage::makeCollage();
  PlainSurface surface;
  FakeWindow window;
  ODCollageLayoutController controller{&surface, collage};
  ODCollageSlidePtr slide;

  CropFixture(double angle, CGSize pictureSize) {
    window.collage = collage;
    window.sizes["wide.jpg"] = pictureSize;
    controller.setDelegate(&window);
    collage->setLayoutFreestyleCount(1);
    collage->undoManager()->removeAllActions();
    slide = std::dynamic_pointer_cast<ODCollageSlide>(collage->elementStack()[0]);
    // A 400 by 300 slide; the picture twice as wide as high.
    slide->setLocation({{{500, 600}, {400, 300}}, angle});
    slide->setImageRL(ODCollageResourceLocation::locationWithURL("wide.jpg"));
  }
  CGPoint centre() const { return {700, 750}; }
  void doubleClick(CGPoint p) { controller.handleMouseDown({p, 2}); }
  void drag(CGPoint from, CGPoint to) {
    controller.handleMouseDown({from, 1});
    controller.handleMouseDragged({to, 1});
    controller.handleMouseUp({to, 1});
  }
};

TEST_F(CollageControllers, CropModeMovesAndScalesThePictureInsideTheSlide) {
  CropFixture f(0, {2000, 1000});
  f.controller.handleMouseDown({f.centre(), 1});
  EXPECT_FALSE(f.controller.cropDefineMode()) << "a single click does nothing";
  f.doubleClick(f.centre());
  ASSERT_TRUE(f.controller.cropDefineMode());
  ASSERT_TRUE(f.controller.cropDefineSelection());
  EXPECT_TRUE(f.controller.cropDefineSelection()->blackKnobs());
  // The whole picture (2:1) around the 4:3 slide, centred: 600 by 300.
  const ODElementLocation full = f.controller.fullImageLocationInCanvasWithCropLocation(f.slide->cropLocation());
  EXPECT_TRUE(near(full.bounds.size.width, 600) && near(full.bounds.size.height, 300));
  EXPECT_TRUE(near(full.bounds.origin.x, 400) && near(full.bounds.origin.y, 600));

  // A press and release without a drag records nothing.
  f.controller.handleMouseDown({f.centre(), 1});
  f.controller.handleMouseUp({f.centre(), 1});
  EXPECT_EQ(f.collage->undoManager()->undoCount(), 0u);

  // A zero-length drag shows the same window, with exactly the slide's ratio.
  f.drag(f.centre(), f.centre());
  const CGRect zero = f.slide->cropLocation().bounds;
  EXPECT_TRUE(near(zero.size.width * 2000 / (zero.size.height * 1000), 400.0 / 300, 1e-9));
  // Dragging right by 50 moves the picture right: the window goes left, not beyond it.
  f.collage->undoManager()->removeAllActions();
  const ODElementLocation before = f.slide->cropLocation();
  f.drag(f.centre(), {f.centre().x + 50, f.centre().y});
  EXPECT_TRUE(near(f.slide->cropLocation().bounds.origin.x, 50.0 / 600)) << f.slide->cropLocation().bounds.origin.x;
  EXPECT_EQ(f.collage->undoManager()->undoActionName(), "Crop Move");
  f.drag(f.centre(), {f.centre().x + 5000, f.centre().y});
  EXPECT_TRUE(near(f.slide->cropLocation().bounds.origin.x, 0)) << "the picture's left edge stops at the slide's";
  f.drag(f.centre(), {f.centre().x - 5000, f.centre().y - 5000});
  const CGRect farLeft = f.slide->cropLocation().bounds;
  EXPECT_TRUE(near(farLeft.origin.x + farLeft.size.width, 1)) << "nor its right edge beyond the slide's";
  EXPECT_TRUE(near(farLeft.origin.y + farLeft.size.height, 1));
  while (f.collage->undoManager()->canUndo()) f.collage->undoManager()->undo();
  EXPECT_EQ(f.slide->cropLocation(), before);

  // Scaling from the top-right knob: the picture grows, keeps 2:1 and its lower-left
  // corner; shrinking stops when it just covers the slide.
  const CGPoint knob2 = {full.bounds.origin.x + 600, full.bounds.origin.y + 300};
  f.drag(knob2, {knob2.x + 150, knob2.y});
  const ODElementLocation grown = f.controller.fullImageLocationWithCropLocation(f.slide->cropLocation());
  EXPECT_TRUE(near(grown.bounds.size.width, 750, 1e-6) && near(grown.bounds.size.height, 375, 1e-6));
  EXPECT_TRUE(near(grown.bounds.origin.x, 400, 1e-6) && near(grown.bounds.origin.y, 600, 1e-6));
  EXPECT_EQ(f.collage->undoManager()->undoActionName(), "Crop Resize");
  const CGPoint knob2now = {400 + 750, 600 + 375};
  f.drag(knob2now, {knob2now.x - 5000, knob2now.y - 5000});
  const ODElementLocation smallest = f.controller.fullImageLocationWithCropLocation(f.slide->cropLocation());
  EXPECT_GE(smallest.bounds.origin.x + smallest.bounds.size.width, 900 - 1e-6);
  EXPECT_GE(smallest.bounds.origin.y + smallest.bounds.size.height, 900 - 1e-6);
  EXPECT_TRUE(near(smallest.bounds.size.width / smallest.bounds.size.height, 2, 1e-9));

  // A click outside the outline and its knobs ends the mode and keeps the crop.
  const ODElementLocation kept = f.slide->cropLocation();
  f.controller.handleMouseDown({{10, 10}, 1});
  EXPECT_FALSE(f.controller.cropDefineMode());
  EXPECT_EQ(f.slide->cropLocation(), kept);
}

TEST_F(CollageControllers, CropDragOnATurnedSlideFollowsTheScreen) {
  CropFixture f(90, {2000, 1000});
  f.doubleClick(f.centre());
  ASSERT_TRUE(f.controller.cropDefineMode());
  const ODElementLocation start = f.controller.fullImageLocationInCanvasWithCropLocation(f.slide->cropLocation());
  // The slide is turned a quarter: the picture's width runs up the screen, so a drag up
  // the screen moves the picture up on it.
  f.drag(f.centre(), {f.centre().x, f.centre().y + 40});
  const ODElementLocation moved = f.controller.fullImageLocationInCanvasWithCropLocation(f.slide->cropLocation());
  EXPECT_TRUE(near(moved.bounds.origin.y - start.bounds.origin.y, 40, 1e-6)) << moved.bounds.origin.y - start.bounds.origin.y;
  EXPECT_TRUE(near(moved.bounds.origin.x, start.bounds.origin.x, 1e-6));
}

TEST_F(CollageControllers, CropModeNeedsAPictureOfKnownSize) {
  // No picture size (the file is not there), a slide without an image: no crop mode.
  CropFixture unknown(0, {2000, 1000});
  unknown.window.sizes.clear();
  unknown.doubleClick(unknown.centre());
  EXPECT_FALSE(unknown.controller.cropDefineMode());
  CropFixture empty(0, {2000, 1000});
  empty.slide->setImageRL(nullptr);
  empty.doubleClick(empty.centre());
  EXPECT_FALSE(empty.controller.cropDefineMode());
}

TEST_F(CollageControllers, AdjustingTheFullPictureKeepsTheOppositeCorner) {
  const CGRect cover{{100, 100}, {400, 300}};
  const CGRect full{{0, 100}, {600, 300}};
  struct Case {
    std::int64_t knob;
    CGPoint delta;
    CGRect expected;
  };
  const std::vector<Case> cases = {
      {4, {60, -30}, {{0, 70}, {660, 330}}},     // bottom-right out: top-left stays
      {1, {-60, 30}, {{-60, 100}, {660, 330}}},  // top-left out: bottom-right stays
      {4, {-500, 0}, {{0, 100}, {600, 300}}},    // inward stops where it just covers
  };
  for (const Case& c : cases) {
    const CGRect r = ODCollageLayoutController::adjustFullImageBounds(full, c.delta,
                                                                      ODCollageSelectionKnob::knobSideForKnob(c.knob), cover);
    EXPECT_TRUE(near(r.origin.x, c.expected.origin.x) && near(r.origin.y, c.expected.origin.y) &&
                near(r.size.width, c.expected.size.width) && near(r.size.height, c.expected.size.height))
        << c.knob << ": " << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
  }
}

// ---- Image settings -----------------------------------------------------------------------

TEST_F(CollageControllers, ImageSettingsUnitsPresetsAndTheSmallestPage) {
  ODCollageImageSettings s;
  s.setResolution(300);
  s.setPresetKind(2);
  EXPECT_EQ(s.documentWidth(), 2480);
  EXPECT_EQ(s.documentHeight(), 3507);
  EXPECT_EQ(s.presetKind(), 2);
  s.setDocumentWidthUnit(kUnitMillimetre);
  EXPECT_EQ(s.presetKind(), 1) << "mixed units match no preset";
  s.setPresetKind(1);
  EXPECT_EQ(s.documentWidthUnit(), kUnitMillimetre);

  ODCollageImageSettings p;
  p.setResolution(300);
  p.setDocumentWidth(2480);
  p.setDocumentWidthUnit(kUnitCentimetre);
  EXPECT_NEAR(p.documentWidthInUnits(), 21.0, 0.005);
  p.setDocumentWidthUnit(kUnitPixel);
  EXPECT_NEAR(p.documentWidthInUnits(), 2480, 1e-6);
  // Whole pixels stored in another unit read back whole (the page does not lose a pixel
  // each time the settings are confirmed unchanged).
  for (std::int32_t unit : {kUnitMillimetre, kUnitCentimetre, kUnitInch, kUnitPoint, kUnitPica})
    for (auto [pixels, ppi] : {std::pair<std::int64_t, std::int64_t>{1200, 150}, {1753, 150}, {999, 72}, {3508, 300}}) {
      ODCollageImageSettings r;
      r.setResolution(ppi);
      r.setDocumentWidthUnit(unit);
      r.setDocumentHeightUnit(unit);
      r.setDocumentWidth(pixels);
      r.setDocumentHeight(pixels);
      EXPECT_EQ(r.documentWidth(), pixels) << unit << " " << ppi;
      EXPECT_EQ(r.documentHeight(), pixels) << unit << " " << ppi;
    }

  ODCollageImageSettings small;
  small.setResolution(72);
  EXPECT_NEAR(small.validatedLengthInUnits(0.5, kUnitCentimetre), 3.53, 0.005);
  EXPECT_NEAR(small.validatedLengthInUnits(5000, kUnitPixel), 5000, 1e-9);
  EXPECT_EQ(ODCollageImageSettings::fractionDigitsForUnit(kUnitPixel), 0);
  EXPECT_EQ(ODCollageImageSettings::fractionDigitsForUnit(kUnitCentimetre), 2);
  EXPECT_EQ(ODCollageImageSettings::fractionDigitsForUnit(kUnitInch), 1);
  EXPECT_EQ(ODCollageImageSettings::fractionDigitsForUnit(9), -1);
}


// ---- Freestyle and mosaic controllers on a collage ------------------------------------------

// A collage of three unturned slides side by side, 100 x 100 each, 50 apart, on a
// 500 x 300 page, the last one on top.
std::shared_ptr<ODCollage> threeSlides() {
  auto collage = ODCollage::makeCollage();
  collage->setPageSize({500, 300});
  collage->setLayoutFreestyleCount(3);
  for (std::size_t i = 0; i < 3; ++i)
    collage->elementStack()[i]->setLocation({{{50 + 150 * double(i), 100}, {100, 100}}, 0});
  collage->undoManager()->removeAllActions();
  return collage;
}

ODCollageMouseEvent at(double x, double y, int clicks = 1, bool shift = false) { return {{x, y}, clicks, shift}; }

// A controller of the kind on the collage, with the plain surface and the fake window.
template <class Controller>
struct OnCollage {
  explicit OnCollage(std::shared_ptr<ODCollage> c) : controller(&surface, c) {
    window.collage = std::move(c);
    controller.setDelegate(&window);
  }
  PlainSurface surface;
  FakeWindow window;
  Controller controller;
};

TEST_F(CollageControllers, FreestyleDragsAreOneStepEachFromTheMouseDownLocation) {
  auto collage = threeSlides();
  OnCollage<ODCollageLayoutFreestyleController> on(collage);
  ODCollageLayoutFreestyleController& controller = on.controller;
  ODUndoManager& undo = *collage->undoManager();
  const ODCollageElementPtr first = collage->elementStack()[0];
  const ODElementLocation start = first->location();

  // A click selects and records nothing; a click on the page deselects.
  controller.handleMouseDown(at(100, 150));
  controller.handleMouseUp(at(100, 150));
  EXPECT_EQ(controller.selectedElement(), first);
  EXPECT_FALSE(undo.canUndo());
  controller.handleMouseDown(at(10, 10));
  EXPECT_EQ(controller.selectedElement(), nullptr);

  struct Case {
    const char* what;
    CGPoint down, to;
    bool shift;
    std::string step;
    ODElementLocation expected;
  };
  const std::vector<Case> cases = {
      {"move", {100, 150}, {130, 110}, false, "Move", {{{80, 60}, {100, 100}}, 0}},
      // The top-right knob (2) out by (20, 40): the bottom-left corner stays.
      {"resize", {150, 200}, {170, 240}, false, "Resize", {{{50, 100}, {120, 140}}, 0}},
      // With Shift the mouse-down ratio (1:1) is kept: the largest square inside.
      {"resize keeping the ratio", {150, 200}, {170, 240}, true, "Resize", {{{50, 100}, {120, 120}}, 0}},
      // Past the opposite corner the slide stays at least 10 x 10, it does not flip.
      {"resize to the minimum", {150, 200}, {0, 0}, false, "Resize", {{{50, 100}, {10, 10}}, 0}},
      // The rotate knob (20 points above the top edge's middle) dragged to the right of
      // the centre: -90 degrees.
      {"rotate", {100, 220}, {300, 150}, false, "Rotate", {{{50, 100}, {100, 100}}, -90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller.handleMouseDown(at(c.down.x, c.down.y));
    for (int step = 1; step <= 4; ++step) {
      const double t = step / 4.0;
      controller.handleMouseDragged(at(c.down.x + (c.to.x - c.down.x) * t, c.down.y + (c.to.y - c.down.y) * t, 1, c.shift));
    }
    controller.handleMouseUp(at(c.to.x, c.to.y));
    const ODElementLocation got = first->location();
    EXPECT_TRUE(near(got.bounds.origin.x, c.expected.bounds.origin.x, 1e-6) &&
                near(got.bounds.origin.y, c.expected.bounds.origin.y, 1e-6) &&
                near(got.bounds.size.width, c.expected.bounds.size.width, 1e-6) &&
                near(got.bounds.size.height, c.expected.bounds.size.height, 1e-6) && near(got.angle, c.expected.angle, 1e-6))
        << got.bounds.origin.x << ", " << got.bounds.origin.y << " " << got.bounds.size.width << " x "
        << got.bounds.size.height << " at " << got.angle;
    EXPECT_EQ(undo.undoActionName(), c.step);
    undo.undo();
    EXPECT_EQ(first->location(), start);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(controller.selectedElement(), first);
  }
}

TEST_F(CollageControllers, FreestyleArrangeMenuFollowsTheStackPlace) {
  auto collage = threeSlides();
  OnCollage<ODCollageLayoutFreestyleController> on(collage);
  ODCollageLayoutFreestyleController& controller = on.controller;
  // Titles and enabling for the bottom, middle and top slide.
  const std::vector<std::vector<bool>> enabled = {{true, false, true, false}, {true, true, true, true}, {false, true, false, true}};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<ODCollageMenuEntry> menu = controller.arrangeMenuForIndex(i);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[2].title, "Bring To Top");
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(menu[k].enabled, enabled[i][k]) << i << " " << menu[k].title;
  }
  const ODCollageElementStack before = collage->elementStack();
  controller.arrangeMenuForIndex(0)[2].action();  // Bring To Top
  EXPECT_EQ(collage->elementStack().back(), before[0]);
  EXPECT_EQ(collage->undoManager()->undoActionName(), "Bring to Top");
  collage->undoManager()->undo();
  EXPECT_EQ(collage->elementStack(), before);
}

TEST_F(CollageControllers, MosaicDividerDragsAndCellMenu) {
  auto collage = ODCollage::makeCollage();
  collage->setPageSize({400, 200});
  collage->setSelectedLayoutType(kODCollageLayoutMosaic);
  collage->setLayoutMosaicCount(2);
  collage->undoManager()->removeAllActions();
  OnCollage<ODCollageLayoutMosaicController> on(collage);
  ODCollageLayoutMosaicController& controller = on.controller;
  ODUndoManager& undo = *collage->undoManager();
  ODMosaicSplitZone* root = collage->layoutMosaic()->layoutDataMosaic()->rootZone().get();
  ASSERT_TRUE(root);
  const bool vertical = root->verticalLayout;
  const double position = root->dividerPosition;
  // A point of the divider's line, found across the page's middle.
  CGPoint line{};
  for (double t = 0; t < 400; t += 0.5) {
    const CGPoint p = vertical ? CGPoint{200, t / 2} : CGPoint{t, 100};
    if (mosaicDividerAtPoint(*collage->layoutMosaic(), collage->pageSize(), p)) {
      line = p;
      break;
    }
  }
  controller.handleMouseMoved(at(line.x, line.y));
  EXPECT_EQ(controller.trackingZone(), root);
  // A click records nothing; a drag far past the page's edge stops at 95 %.
  controller.handleMouseDown(at(line.x, line.y));
  controller.handleMouseUp(at(line.x, line.y));
  EXPECT_FALSE(undo.canUndo());
  controller.handleMouseDown(at(line.x, line.y));
  controller.handleMouseDragged(at(line.x + 1000, line.y + 1000));
  controller.handleMouseUp(at(line.x + 1000, line.y + 1000));
  EXPECT_NEAR(root->dividerPosition, 0.95, 1e-9);
  EXPECT_EQ(undo.undoActionName(), "Divider Position");
  undo.undo();
  EXPECT_NEAR(root->dividerPosition, position, 1e-9);

  // The cell menu: divide keeps the picture in cell 0 and adds an empty slide after it.
  const std::vector<ODCollageMenuEntry> menu = controller.cellMenuForIndex(0);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].title, "Divide Vertically");
  const ODCollageElementStack before = collage->elementStack();
  menu[0].action();
  ASSERT_EQ(collage->elementStack().size(), 3u);
  EXPECT_EQ(collage->elementStack()[0], before[0]);
  EXPECT_EQ(undo.undoActionName(), "Divide Vertically");
  undo.undo();
  EXPECT_EQ(collage->elementStack(), before);
  controller.cellMenuForIndex(1)[2].action();  // Remove
  EXPECT_EQ(collage->elementStack().size(), 1u);
  undo.undo();
  EXPECT_EQ(collage->elementStack(), before);
}

}  // namespace
}  // namespace od
