/*
 * Checks the freestyle geometry, the arranging steps and the mosaic editing against a small
 * in-memory host. The geometry functions are pure and run through tables of cases, with y growing
 * upwards. The arranger and the mosaic editor read the host's stack, store a changed one and
 * register their steps with its undo manager, so a test acts, undoes, redoes and compares.
 * Freestyle order is compared by element identity, and mosaic state mostly by archived bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "CollageMaker/Composition/ODCollageFreestyleRules.h"
#include "CollageMaker/Composition/ODCollageMosaicRules.h"
#include "CollageMaker/Model/ODCollageArchive.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class CollageEditing : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so all its tests share the started core.
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
};

// A collage as the rules see it: a stack, a page and an undo manager.
struct EditingHost : ODCollageEditingHost {
  // The arranger removes its actions from this manager when it is destroyed, so a test declares
  // the host before the arranger.
  ODUndoManager undo;
  ODCollageElementStack stack;
  CGSize page{1000, 800};
  ODUndoManager* undoManager() override { return &undo; }
  // Hands out a copy: a rule that changes it must store it again through setElementStack to have
  // an effect.
  ODCollageElementStack elementStack() const override { return stack; }
  void setElementStack(const ODCollageElementStack& s) override { stack = s; }
  CGSize pageSize() const override { return page; }
};

// Each call makes a new object. Stacks hold shared pointers, so two slides with the same path
// still compare unequal.
ODCollageSlidePtr slideNamed(const std::string& path, CGRect bounds) {
  auto slide = ODCollageSlide::collageSlideWithBounds(bounds);
  slide->setImageRL(ODCollageResourceLocation::locationWithURL(path));
  return slide;
}

// Bounds are kept unturned, so the corner is turned about their centre to find where it is on the
// page. The top is the larger y. For {200, 200, 120 x 80} at 90 degrees, the top-left corner (200,
// 280) lands at (220, 180).
CGPoint pageCorner(const ODElementLocation& l, bool right, bool top) {
  const CGPoint c{l.bounds.origin.x + l.bounds.size.width / 2, l.bounds.origin.y + l.bounds.size.height / 2};
  const CGPoint corner{right ? l.bounds.origin.x + l.bounds.size.width : l.bounds.origin.x,
                       top ? l.bounds.origin.y + l.bounds.size.height : l.bounds.origin.y};
  return collageTurnPoint(corner, c, l.angle);
}

// ---- Freestyle ----------------------------------------------------------------------------

TEST_F(CollageEditing, RotationFollowsTheMouseDirectionFromTheCentre) {
  // Begins at 17, an angle no direction in the table gives, so a result of 17 can only mean that
  // the angle was left alone.
  const ODElementLocation square{{{0, 0}, {100, 100}}, 17};
  const double r20 = 20 * std::numbers::pi / 180, r30 = 30 * std::numbers::pi / 180;
  // Angles count from straight up and are negative to the right. They are not brought into one
  // turn: 30 degrees left of straight down is 210 clockwise, snaps to 225 and comes back as -225.
  struct Case {
    CGPoint point;
    bool shift;
    double angle;
  } cases[] = {
      {{50, 100}, false, 0},        // above
      {{50, 0}, false, -180},       // below
      {{100, 50}, false, -90},      // right
      {{0, 50}, false, 90},         // left
      {{50 + 40 * std::sin(r30), 50 + 40 * std::cos(r30)}, false, -30},
      {{50 + 40 * std::sin(r30), 50 + 40 * std::cos(r30)}, true, -45},
      {{50 + 40 * std::sin(r20), 50 + 40 * std::cos(r20)}, true, 0},
      {{50 - 40 * std::sin(r30), 50 - 40 * std::cos(r30)}, true, -225},  // below left
      {{50, 50}, false, 17},        // on the centre: no direction, the angle stays
      {{50, 50}, true, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y << " shift " << c.shift);
    EXPECT_NEAR(collageRotationAngleForPoint(square, c.point, c.shift), c.angle, 1e-9);
  }
}

TEST_F(CollageEditing, ResizeClampsToTheMinimumAndTheRatioAndHoldsTheOppositeEdge) {
  // Spans x 100 to 300 and y 100 to 200. These are the edges that must stay put when the opposite
  // one is dragged.
  const CGRect o{{100, 100}, {200, 100}};
  struct Case {
    CGRect proposed;
    // Names the edges that move. A top edge changes only the height, while a bottom edge moves
    // origin.y too, as y grows upwards.
    unsigned side;
    bool keep;
    // In the fourth row 250 wide allows 125 high at 2:1, which fits into the proposed 200. In the
    // last row 5 x 5 becomes 20 x 10, and y is 200 - 10 = 190 because the top is held.
    CGRect expected;
  } cases[] = {
      // Dragging the left edge past the right one stops at 10 wide, the right edge held.
      {{{400, 100}, {-100, 100}}, kODResizeSideLeft | kODResizeSideTop, false, {{290, 100}, {10, 100}}},
      // The bottom edge past the top: 10 high, the top edge held.
      {{{100, 250}, {200, -50}}, kODResizeSideRight | kODResizeSideBottom, false, {{100, 190}, {200, 10}}},
      // Right and top grow freely.
      {{{100, 100}, {260, 150}}, kODResizeSideRight | kODResizeSideTop, false, {{100, 100}, {260, 150}}},
      // Keeping the 2:1 ratio: the largest 2:1 rectangle inside, left edge moving.
      {{{50, 100}, {250, 200}}, kODResizeSideLeft | kODResizeSideTop, true, {{50, 100}, {250, 125}}},
      {{{100, 100}, {300, 100}}, kODResizeSideRight | kODResizeSideTop, true, {{100, 100}, {200, 100}}},
      // Keeping the ratio below the minimum: the minimum raised to 2:1 (20 x 10).
      {{{100, 100}, {5, 5}}, kODResizeSideRight | kODResizeSideBottom, true, {{100, 190}, {20, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " keep " << c.keep);
    const CGRect r = collageValidateResizeSlideBounds(c.proposed, c.side, o, {10, 10}, c.keep);
    EXPECT_DOUBLE_EQ(r.origin.x, c.expected.origin.x);
    EXPECT_DOUBLE_EQ(r.origin.y, c.expected.origin.y);
    EXPECT_DOUBLE_EQ(r.size.width, c.expected.size.width);
    EXPECT_DOUBLE_EQ(r.size.height, c.expected.size.height);
  }
}

TEST_F(CollageEditing, ResizeOfATurnedElementKeepsTheOppositeCornerOnThePage) {
  for (double angle : {0.0, 30.0, 90.0, -135.0}) {
    SCOPED_TRACE(angle);
    const ODElementLocation o{{{200, 200}, {120, 80}}, angle};
    // The bottom-right knob (4) dragged: the top-left corner stays.
    const CGPoint grab = pageCorner(o, true, false);
    // The start is already in the element's unturned frame, while the target below stays in page
    // coordinates; collageResizedLocation turns that one itself.
    const CGPoint start = collageResizeTrackStart(o, grab);
    // The second travel pulls the knob far past the held corner at 0 degrees: 120 - 500 is
    // negative, so the minimum size comes into play.
    for (CGPoint travel : {CGPoint{40, -30}, CGPoint{-500, 500}}) {
      const CGPoint to{grab.x + travel.x, grab.y + travel.y};
      for (bool shift : {false, true}) {
        const ODElementLocation r = collageResizedLocation(o, 4, start, to, shift);
        EXPECT_DOUBLE_EQ(r.angle, angle);
        // The corner is compared on the page, after turning. The unturned bounds may shift,
        // because the centre they turn about has moved.
        const CGPoint held = pageCorner(r, false, true), before = pageCorner(o, false, true);
        EXPECT_NEAR(held.x, before.x, 1e-9);
        EXPECT_NEAR(held.y, before.y, 1e-9);
        EXPECT_GE(r.bounds.size.width, 10 - 1e-9);
        EXPECT_GE(r.bounds.size.height, 10 - 1e-9);
        if (shift) {
          // 120 / 80 is 1.5, and the ratio must hold at the minimum too, where the element is 15 x
          // 10.
          EXPECT_NEAR(r.bounds.size.width / r.bounds.size.height, 1.5, 1e-9);
        }
      }
    }
  }
  // A move shifts by the mouse's travel only.
  const ODElementLocation moved = collageMovedLocation({{{10, 20}, {30, 40}}, 12}, {100, 100}, {90, 130});
  // The travel is (-10, 30), so the origin goes from (10, 20) to (0, 50); the angle of 12 does not
  // bend it.
  EXPECT_EQ(moved, (ODElementLocation{{{0, 50}, {30, 40}}, 12}));
}

TEST_F(CollageEditing, ArrangeEnablingByPlaceInTheStack) {
  // The last index is the top of the stack: of three elements, number 2 can only go down and
  // number 0 only up. No index, or one past the end, enables nothing.
  struct Case {
    std::optional<std::size_t> index;
    std::size_t count;
    bool up, down;
  } cases[] = {{2, 3, false, true}, {0, 3, true, false}, {1, 3, true, true},
               {0, 1, false, false}, {std::nullopt, 3, false, false}, {5, 3, false, false}};
  for (const Case& c : cases) {
    const ODCollageArrangeEnabling e = collageArrangeEnabling(c.index, c.count);
    EXPECT_EQ(e.moveUp, c.up);
    EXPECT_EQ(e.bringToTop, c.up);
    EXPECT_EQ(e.moveDown, c.down);
    EXPECT_EQ(e.bringToBottom, c.down);
  }
}

TEST_F(CollageEditing, ArrangeStepsUndoToTheFormerOrder) {
  EditingHost host;
  std::vector<ODCollageElementPtr> e;
  for (int i = 0; i < 4; ++i) e.push_back(slideNamed("/p" + std::to_string(i), {{double(i), 0}, {10, 10}}));
  host.stack = e;
  ODCollageFreestyleArranger arranger(host);
  const ODCollageElementStack before = host.stack;

  ASSERT_TRUE(arranger.bringSlideToTop(1));
  EXPECT_EQ(host.stack, (ODCollageElementStack{e[0], e[2], e[3], e[1]}));
  EXPECT_EQ(collageZOrderIndex(host.stack, e[1]), 3);
  // An element that is not in the stack gets the largest value, so it cannot be mistaken for a
  // real place.
  EXPECT_EQ(collageZOrderIndex(host.stack, slideNamed("/elsewhere", {})), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(host.undo.undoActionName(), "Bring to Top");
  host.undo.undo();
  EXPECT_EQ(host.stack, before);
  // Redo registers the inverse once more, which is why the next undo brings the first order back.
  host.undo.redo();
  EXPECT_EQ(host.stack, (ODCollageElementStack{e[0], e[2], e[3], e[1]}));
  host.undo.undo();

  ASSERT_TRUE(arranger.bringSlideToBottom(2));
  // Index 2 goes to the front and the ones below it move up by one, keeping their order.
  EXPECT_EQ(host.stack, (ODCollageElementStack{e[2], e[0], e[1], e[3]}));
  EXPECT_EQ(host.undo.undoActionName(), "Bring to Bottom");
  host.undo.undo();
  EXPECT_EQ(host.stack, before);

  ASSERT_TRUE(arranger.moveSlideUp(0));
  EXPECT_EQ(host.stack, (ODCollageElementStack{e[1], e[0], e[2], e[3]}));
  EXPECT_EQ(host.undo.undoActionName(), "Move Up");
  // Index 3 counts in the stack as the first move left it. The two moves are separate steps and
  // take two undos.
  ASSERT_TRUE(arranger.moveSlideDown(3));
  EXPECT_EQ(host.stack, (ODCollageElementStack{e[1], e[0], e[3], e[2]}));
  host.undo.undo();
  host.undo.undo();
  EXPECT_EQ(host.stack, before);

  // Outside the bounds nothing happens and nothing is registered.
  EXPECT_FALSE(arranger.moveSlideUp(3));
  EXPECT_FALSE(arranger.bringSlideToTop(3));
  EXPECT_FALSE(arranger.moveSlideDown(0));
  EXPECT_FALSE(arranger.bringSlideToBottom(9));
  EXPECT_EQ(host.stack, before);
  // The earlier steps are all undone, so an action found here could only come from one of the
  // refused calls.
  EXPECT_FALSE(host.undo.canUndo());
}

// ---- Mosaic -------------------------------------------------------------------------------

std::shared_ptr<ODCollageLayoutMosaic> twoCellMosaic(bool verticalLayout) {
  // The same ratio as the host's page of 1000 x 800.
  auto layout = std::make_shared<ODCollageLayoutMosaic>(1000.0 / 800.0);
  auto root = std::make_shared<ODMosaicSplitZone>();
  root->verticalLayout = verticalLayout;
  // A root zone without further zones splits once, so the cell count given with it is 2.
  layout->setLayoutData(std::make_shared<ODCollageLayoutMosaicData>(root, 2));
  return layout;
}

// Joins the archive of the layout and those of the elements in stack order, so a changed tree,
// slide or order shows. Object identity does not show, so tests check that by pointer.
std::vector<std::uint8_t> stateBytes(const EditingHost& host, const ODCollageLayout& layout) {
  std::vector<std::uint8_t> bytes = KeyedArchiver::archivedDataWithRootObject(layout);
  for (const ODCollageElementPtr& e : host.stack) {
    const std::vector<std::uint8_t> one = KeyedArchiver::archivedDataWithRootObject(*e);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

TEST_F(CollageEditing, DividerIsFoundOnItsLineAndDraggedWithinItsZone) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    EditingHost host;
    auto layout = twoCellMosaic(vertical);
    CGRect zone{};
    bool stop = false;
    // The tree has one split zone, so the callback leaves exactly its bounds in zone.
    layout->enumerateSplitZonesWithPageSize(host.page, stop, [&](ODMosaicSplitZone&, CGRect b, bool&) { zone = b; });
    const CGPoint line = vertical ? CGPoint{zone.origin.x + 100, zone.origin.y + zone.size.height / 2}
                                  : CGPoint{zone.origin.x + zone.size.width / 2, zone.origin.y + 100};
    // Steps off the divider at right angles to it: along y when the cells are stacked, along x
    // when they are side by side.
    const auto at = [&](double off) {
      return vertical ? CGPoint{line.x, line.y + off} : CGPoint{line.x + off, line.y};
    };
    const auto hit = mosaicDividerAtPoint(*layout, host.page, at(2.5));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->zone, layout->layoutDataMosaic()->rootZone().get());
    // The bar is 2 thick, 1 on either side of the line. A hit at 2.5 and a miss at 3.5 show that
    // it can be grabbed a little outside the bar.
    EXPECT_DOUBLE_EQ(vertical ? hit->bar.size.height : hit->bar.size.width, 2);
    EXPECT_FALSE(mosaicDividerAtPoint(*layout, host.page, at(3.5)));
    EXPECT_FALSE(mosaicDividerAtPoint(*layout, host.page, at(-3.5)));

    // However far the mouse goes, the divider keeps 5 % of its zone on either side.
    for (double travel : {-1e6, -50.0, 0.0, 50.0, 1e6}) {
      const double p = mosaicDraggedDividerPosition(vertical, hit->zoneBounds, 0.5, at(0), at(travel));
      const double extent = vertical ? zone.size.height : zone.size.width;
      // The travel counts as a share of the zone's extent, added to the starting 0.5. A travel of
      // 1e6 ends at 0.95 and -1e6 at 0.05.
      EXPECT_NEAR(p, std::clamp(0.5 + travel / extent, 0.05, 0.95), 1e-12);
    }
  }
  // A single cell has no divider.
  EditingHost host;
  // A null root zone with a count of 1 is the undivided page.
  auto single = std::make_shared<ODCollageLayoutMosaic>(1.25);
  single->setLayoutData(std::make_shared<ODCollageLayoutMosaicData>(nullptr, 1));
  EXPECT_FALSE(mosaicDividerAtPoint(*single, host.page, {500, 400}));
}

TEST_F(CollageEditing, DividerDragIsOneStepThatUndoesToTheMouseDownPosition) {
  EditingHost host;
  auto layout = twoCellMosaic(false);
  ODCollageMosaicEditor editor(host, layout);
  ODMosaicSplitZone& zone = *layout->layoutDataMosaic()->rootZone();
  int changes = 0;
  layout->addObserver("changed", [&](const std::string&, KeyValueChange c) {
    // Only didChange counts, so a notice sent before the change is not counted as a second one.
    if (c == KeyValueChange::didChange) ++changes;
  });
  // Live positions during the drag, then the step at mouse-up.
  editor.setDividerPosition(zone, 0.6);
  editor.setDividerPosition(zone, 0.7);
  // Live positions change the layout without registering anything; otherwise each mouse move would
  // become an undo step.
  EXPECT_FALSE(host.undo.canUndo());
  // The zone already stands at 0.7 here, so the position at mouse-down has to be passed in for
  // undo to return to 0.5.
  editor.moveDividerOfZone(zone, 0.5, 0.7);
  EXPECT_EQ(host.undo.undoActionName(), "Divider Position");
  // Two live positions and the final step, which notifies although 0.7 was already set.
  EXPECT_EQ(changes, 3);
  host.undo.undo();
  // Read through the layout again, so the check looks at the tree it holds now.
  EXPECT_DOUBLE_EQ(layout->layoutDataMosaic()->rootZone()->dividerPosition, 0.5);
  EXPECT_FALSE(host.undo.canUndo());
  host.undo.redo();
  EXPECT_DOUBLE_EQ(layout->layoutDataMosaic()->rootZone()->dividerPosition, 0.7);
}

TEST_F(CollageEditing, DivideAndRemoveUndoToTheSameBytes) {
  EditingHost host;
  auto layout = twoCellMosaic(false);
  const auto a = slideNamed("/pictures/a.jpg", {{0, 0}, {10, 10}});
  const auto b = slideNamed("/pictures/b.jpg", {{0, 0}, {10, 10}});
  host.stack = {a, b};
  ODCollageMosaicEditor editor(host, layout);
  const std::vector<std::uint8_t> start = stateBytes(host, *layout);

  // "Divide Vertically": cell 1 side by side; its picture stays cell 1, an empty slide is 2.
  ASSERT_TRUE(editor.splitSlideHorizontally(1));
  // The names cross over on purpose: a horizontal split puts cells side by side, and the line
  // between them is vertical.
  EXPECT_EQ(host.undo.undoActionName(), "Divide Vertically");
  ASSERT_EQ(host.stack.size(), 3u);
  // The place in the stack is the cell number, so b must stay at 1 and the new slide must come
  // right after it.
  EXPECT_EQ(host.stack[1], b);
  auto added = std::dynamic_pointer_cast<ODCollageSlide>(host.stack[2]);
  ASSERT_TRUE(added);
  EXPECT_FALSE(added->imageRL());
  EXPECT_EQ(layout->layoutData()->cellCount(), 3u);
  const std::vector<std::uint8_t> divided = stateBytes(host, *layout);
  host.undo.undo();
  EXPECT_EQ(stateBytes(host, *layout), start);
  host.undo.redo();
  // Redo must give the same bytes as the first split, the added empty slide included.
  EXPECT_EQ(stateBytes(host, *layout), divided);
  host.undo.undo();

  ASSERT_TRUE(editor.splitSlideVertically(0));
  EXPECT_EQ(host.undo.undoActionName(), "Divide Horizontally");
  host.undo.undo();

  // "Remove" and its undo bring back the same element object and the former tree.
  ASSERT_TRUE(editor.removeSlide(0));
  EXPECT_EQ(host.undo.undoActionName(), "Remove");
  EXPECT_EQ(host.stack, (ODCollageElementStack{b}));
  EXPECT_EQ(layout->layoutData()->cellCount(), 1u);
  host.undo.undo();
  // Compares pointers: a slide with equal contents would satisfy the bytes but not this.
  EXPECT_EQ(host.stack[0], a);
  EXPECT_EQ(stateBytes(host, *layout), start);

  // A divider step made before a cell step still undoes after the cell step's undo, on
  // the tree that is current then.
  editor.moveDividerOfZone(*layout->layoutDataMosaic()->rootZone(), 0.5, 0.8);
  ASSERT_TRUE(editor.splitSlideHorizontally(0));
  // The first undo takes back the split and its tree, the second the divider step that was
  // registered before it.
  host.undo.undo();
  host.undo.undo();
  EXPECT_DOUBLE_EQ(layout->layoutDataMosaic()->rootZone()->dividerPosition, 0.5);

  // Two cells are left, so 7 and 2 both lie past the end and are refused.
  EXPECT_FALSE(editor.removeSlide(7));
  EXPECT_FALSE(editor.splitSlideVertically(2));

  // The cell under a point, none outside the cells.
  EXPECT_EQ(mosaicCellIndexAtPoint(*layout, host.page, {100, 400}), std::optional<std::size_t>(0));
  // The divider is back at 0.5, so x = 100 and x = 900 fall on either side of the middle; (1, 1)
  // lies outside the cells, at the page's edge.
  EXPECT_EQ(mosaicCellIndexAtPoint(*layout, host.page, {900, 400}), std::optional<std::size_t>(1));
  EXPECT_FALSE(mosaicCellIndexAtPoint(*layout, host.page, {1, 1}));
}

}  // namespace
}  // namespace od
