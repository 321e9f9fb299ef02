/*
 * Exercises the selection members of the image document bridge from outside: the bounds that an
 * outline change leaves, the key notices it sends, its undo steps and the pixels it writes. Each
 * test builds a bridge over a small picture through model(), runs one or more members on it and
 * compares bounds, recorded notices or a pixel hash with what is expected. Notices are gathered by
 * events(), which observes the bridge just for the length of one call, so the setup must come
 * before that call to stay out of the list. Undo is checked through the manager that model() hands
 * to the bridge.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"

namespace od {
namespace {

using namespace testsupport;

// Compares exactly, with no tolerance. That suits these tests because the expected coordinates are
// whole numbers, which a CGFloat holds without rounding, so a result left at 12.9 instead of 12
// fails.
bool selectionSameRect(CGRect a, CGRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

// Text for failure messages. std::to_string gives six decimals, so a fraction that was not cut off
// shows up, while a smaller difference would print as equal.
std::string selectionRectText(CGRect r) {
  return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
         ", " + std::to_string(r.size.height) + ")";
}

class DataBridgeSelection : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    // Runs what is still waiting on the main queue, so that earlier work does not land in the
    // middle of this test.
    drainMainQueue();
  }
  /// A model of a w x h picture of distinct pixels, with its own undo manager.
  std::shared_ptr<ODImageDocumentDataBridge> model(std::size_t w = 30, std::size_t h = 30) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    // Red depends on the column alone and green on the row alone. In row 29 green is 11 * 29 + 2 =
    // 321, which wraps to 65 in a byte; as 7 and 11 are odd, values repeat only after 256 columns
    // or rows. Larger models would lose the distinct pixels that the hash comparisons rely on.
    auto picture = rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(7 * x + 1), std::uint8_t(11 * y + 2), 90};
    });
    setImageDimensions(d, SInt64(w), SInt64(h));
    d->bildPtr()->BitsProPixel = 32;
    getLayerList(d)->front()->setImageContext(picture.get());
    manager = std::make_shared<ODUndoManager>();
    bridge->setUndoManager(manager);
    return bridge;
  }
  /// "will key" / "did key" of the watched keys while run runs.
  static std::vector<std::string> events(ODImageDocumentDataBridge& bridge, std::initializer_list<const char*> keys,
                                         const std::function<void()>& run) {
    std::vector<std::string> seen;
    std::vector<ODImageDocumentDataBridge::Token> tokens;
    // One observer per key, all appending to the same list, so the result shows the order between
    // different keys as well as within one.
    for (const char* key : keys)
      tokens.push_back(bridge.addObserver(key, [&](const std::string& k, KeyValueChange c) {
        seen.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
      }));
    run();
    // The observers hold a reference to the local list, so they have to be gone before this
    // function returns.
    for (auto t : tokens) bridge.removeObserver(t);
    return seen;
  }
  /// The layers and the floating pixels.
  static std::uint64_t pixelHash(ODImageDocumentDataBridge& bridge) {
    ODDocumentData* d = bridge.docData().get();
    std::uint64_t h = documentHash(d);
    // Folded into the same running hash, so that content lifted off its layer still counts in the
    // comparison.
    hashContext(&h, d->bildPtr()->selectionContext);
    return h;
  }
  // Belongs to the latest model() call, which replaces it; it is null before the first. A test
  // with two models sees the manager of the second here.
  std::shared_ptr<ODUndoManager> manager;
};

// Each row makes a selection (or none) from a starting one and names the bounds left.
TEST_F(DataBridgeSelection, OutlineChangesLeaveTheBoundsOfTheCore) {
  struct Case {
    const char* name;
    CGRect start;  // the zero rectangle: no selection first
    std::function<void(ODImageDocumentDataBridge&)> change;
    CGRect expected;  // the zero rectangle: no selection after
  };
  const CGRect none = CGRectZero;
  // The image is 30 x 30. In the move row the offset is cut before it is added: -2.9 becomes -2
  // and y ends at 8, whereas cutting the sum 7.1 would give 7. In the enlarge row x is already 0,
  // so the width gains one pixel (11) and the height two (12). Contracting a side of 6 by 5 at
  // both ends leaves nothing, which counts as no selection.
  const Case cases[] = {
      {"rectangle outside the image", none, [](auto& b) { b.makeSelectionWithRect({{40, 40}, {5, 5}}, 0, false); },
       none},
      {"rectangle outside, extending, keeps the old", {{2, 3}, {4, 5}},
       [](auto& b) { b.makeSelectionWithRect({{40, 40}, {5, 5}}, 1, false); }, {{2, 3}, {4, 5}}},
      {"move truncates toward zero", {{10, 10}, {5, 5}}, [](auto& b) { b.moveSelectionWithOffset({2.9, -2.9}); },
       {{12, 8}, {5, 5}}},
      {"enlarge at the left edge grows right, top and bottom", {{0, 10}, {10, 10}},
       [](auto& b) { b.enlargeSelection(); }, {{0, 9}, {11, 12}}},
      {"invert of the whole image", {{0, 0}, {30, 30}}, [](auto& b) { b.invertSelection(); }, none},
      {"contracting a 6 x 6 by 5", {{4, 4}, {6, 6}}, [](auto& b) { b.expandContractSelectionWithOffsetX(-5, -5); },
       none},
      {"expanding by 2", {{4, 4}, {6, 6}}, [](auto& b) { b.expandContractSelectionWithOffsetX(2, 2); },
       {{2, 2}, {10, 10}}},
      {"remove", {{4, 4}, {6, 6}}, [](auto& b) { b.removeSelection(); }, none},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto bridge = model();
    if (!CGRectIsEmpty(k.start)) bridge->makeSelectionWithRect(k.start, 0, false);
    k.change(*bridge);
    // No selection means a null region, not a region with empty bounds, so the two outcomes need
    // different checks.
    if (CGRectIsEmpty(k.expected)) {
      EXPECT_EQ(bridge->selectedRegion(), nullptr) << selectionRectText(bridge->selectedBounds());
    } else {
      ASSERT_NE(bridge->selectedRegion(), nullptr);
      EXPECT_TRUE(selectionSameRect(bridge->selectedBounds(), k.expected)) << selectionRectText(bridge->selectedBounds());
    }
  }
}

// The lasso passes its points up to the first close: a close element is no vertex. A
// path of two points selects nothing and says nothing.
TEST_F(DataBridgeSelection, LassoEndsAtItsCloseAndNeedsThreePoints) {
  auto bridge = model();
  ODBezierPath twoPoints;
  twoPoints.moveToPoint({5, 5});
  twoPoints.lineToPoint({20, 20});
  twoPoints.closePath();
  EXPECT_TRUE(events(*bridge, {"selectionShape"}, [&] { bridge->makeLassoSelectionWithPath(twoPoints, false); })
                  .empty());
  EXPECT_EQ(bridge->selectedRegion(), nullptr);

  ODBezierPath triangle;
  triangle.moveToPoint({10, 10});
  triangle.lineToPoint({20, 10});
  triangle.lineToPoint({15, 20});
  triangle.closePath();
  EXPECT_EQ(events(*bridge, {"selectionShape"}, [&] { bridge->makeLassoSelectionWithPath(triangle, false); }),
            (std::vector<std::string>{"will selectionShape", "did selectionShape"}));
  ASSERT_NE(bridge->selectedRegion(), nullptr);
  const CGRect bounds = bridge->selectedBounds();
  // The triangle spans 10 to 20 on both axes, and one pixel of slack on each side allows for
  // rounding to whole pixels. A stray vertex at (0, 0) would pull the origin below 9 and fail
  // here.
  EXPECT_GE(bounds.origin.x, 9) << selectionRectText(bounds);
  EXPECT_GE(bounds.origin.y, 9) << selectionRectText(bounds);
  EXPECT_LE(CGRectGetMaxX(bounds), 21) << selectionRectText(bounds);
  EXPECT_LE(CGRectGetMaxY(bounds), 21) << selectionRectText(bounds);
}

// The members that change pixels refresh in the order the view relies on.
TEST_F(DataBridgeSelection, NoticesComeInTheirOrder) {
  using Events = std::vector<std::string>;
  const Events shape{"will selectionShape", "did selectionShape"};
  const Events refresh{"will imageContext", "did imageContext"};
  const Events shapeThenRefresh{"will selectionShape", "did selectionShape", "will imageContext", "did imageContext"};
  const Events refreshThenShape{"will imageContext", "did imageContext", "will selectionShape", "did selectionShape"};
  struct Case {
    const char* name;
    std::function<void(ODImageDocumentDataBridge&)> run;
    Events expected;
  };
  // Filling leaves the outline alone and inverting leaves the pixels alone, so each sends one
  // pair. The other rows send both pairs and differ in which comes first; swapping the two calls
  // inside a member breaks its row.
  const Case cases[] = {
      {"fill", [](auto& b) { EXPECT_TRUE(b.fillSelectionWithForeColor()); }, refresh},
      {"frame", [](auto& b) { EXPECT_TRUE(b.frameSelectionWithForeColor()); }, shapeThenRefresh},
      {"highlight", [](auto& b) { EXPECT_TRUE(b.highlightSelection()); }, shapeThenRefresh},
      {"rotate", [](auto& b) { b.rotateSelectionByAngle(30); }, shapeThenRefresh},
      {"transparent", [](auto& b) { b.makeSelectionTransparent(); }, refreshThenShape},
      {"clear", [](auto& b) { EXPECT_TRUE(b.clearSelectionContent()); }, refreshThenShape},
      {"resize", [](auto& b) { b.finalizeResizeSelectionContentToRect({{1, 1}, {8, 8}}); }, refreshThenShape},
      {"invert", [](auto& b) { b.invertSelection(); }, shape},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto bridge = model();
    // Made outside events(), so the notices of this first selection are not in the compared list.
    bridge->makeSelectionWithRect({{4, 4}, {6, 6}}, 0, false);
    EXPECT_EQ(events(*bridge, {"selectionShape", "imageContext"}, [&] { k.run(*bridge); }), k.expected);
  }
  // Without a selection these say nothing (and clearing answers NO).
  auto bare = model();
  EXPECT_TRUE(events(*bare, {"selectionShape", "imageContext"}, [&] {
                bare->rotateSelectionByAngle(30);
                bare->removeSelection();
                EXPECT_FALSE(bare->clearSelectionContent());
              }).empty());
}

TEST_F(DataBridgeSelection, RemovalForThePreviousToolRestoresTheToolSilently) {
  auto bridge = model();
  bridge->setCurrentTool(7);
  bridge->makeSelectionWithRect({{4, 4}, {6, 6}}, 0, false);
  // The current tool is 7 and the argument is 3. The tool reads 7 at the end, so a switch there
  // and back could be noticed only through its events, which is why currentTool is watched too.
  const auto seen = events(*bridge, {"currentTool", "selectionShape"},
                           [&] { bridge->removeSelectionForPreviousTool(3); });
  EXPECT_EQ(seen, (std::vector<std::string>{"will selectionShape", "did selectionShape"}));
  EXPECT_EQ(bridge->currentTool(), 7);
  EXPECT_EQ(bridge->selectedRegion(), nullptr);
}

TEST_F(DataBridgeSelection, AspectRatiosOnlyForTheRectangleTool) {
  HostServices host;
  host.screenSize = [](double* w, double* h) {
    *w = 1440;
    *h = 900;
  };
  installHostServices(host);
  // Image, selection and screen get different sizes, so a kind that answered with the wrong one of
  // them would be caught.
  auto bridge = model(30, 20);
  bridge->makeSelectionWithRect({{2, 2}, {12, 5}}, 0, false);
  struct Case {
    std::int64_t kind;
    CGSize expected;
  };
  // Kinds 11 to 14 are 6 to 9 with the sides swapped: 7 gives 18 x 13 and 12 gives 13 x 18. Kinds
  // 16, 17 and 18 answer with the screen, the selection and the image. The rows expecting 0 x 0
  // are kinds without a ratio.
  const Case cases[] = {{3, {1, 1}},   {5, {16, 9}},    {6, {15, 10}}, {7, {18, 13}},   {8, {4, 3}},
                        {9, {10, 8}},  {11, {10, 15}},  {12, {13, 18}}, {13, {3, 4}},   {14, {8, 10}},
                        {16, {1440, 900}}, {17, {12, 5}}, {18, {30, 20}}, {0, {0, 0}}, {4, {0, 0}},
                        {10, {0, 0}},  {19, {0, 0}},    {24, {0, 0}}};
  bridge->setCurrentTool(3);
  for (const Case& k : cases) {
    const CGSize got = bridge->aspectRationForSelectionFormatKind(k.kind);
    EXPECT_EQ(got.width, k.expected.width) << "kind " << k.kind;
    EXPECT_EQ(got.height, k.expected.height) << "kind " << k.kind;
  }
  bridge->setCurrentTool(2);
  EXPECT_EQ(bridge->aspectRationForSelectionFormatKind(5).width, 0);
}

TEST_F(DataBridgeSelection, SelectionUndoFollowsThePreferenceAndAutoSave) {
  auto bridge = model();
  setParamUseUndoForSelection(params, 1);
  // Auto save overrules the preference: with both on, selections are not recorded.
  defaults->setBool(true, "ODSupportAutoSave");
  EXPECT_FALSE(bridge->useUndoForSelection());
  bridge->makeSelectionWithRect({{4, 4}, {6, 6}}, 0, false);
  EXPECT_FALSE(manager->canUndo());
  defaults->setBool(false, "ODSupportAutoSave");
  EXPECT_TRUE(bridge->useUndoForSelection());
  bridge->makeSelectionWithRect({{1, 1}, {3, 3}}, 0, false);
  EXPECT_TRUE(manager->canUndo());
  setParamUseUndoForSelection(params, 0);
  EXPECT_FALSE(bridge->useUndoForSelection());
}

TEST_F(DataBridgeSelection, UndoingAFillRestoresThePixels) {
  auto bridge = model();
  bridge->makeSelectionWithRect({{4, 4}, {6, 6}}, 0, false);
  const std::uint64_t before = pixelHash(*bridge);
  // Each pixel of the model has blue 90, so none is pure red already and the fill must change the
  // hash.
  bridge->setToolForeColor(RGBColor{65535, 0, 0});
  ASSERT_TRUE(bridge->fillSelectionWithForeColor());
  EXPECT_NE(pixelHash(*bridge), before);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(pixelHash(*bridge), before);
}

// A content drag records one step, at its start; the moves of the drag record none.
TEST_F(DataBridgeSelection, ContentDragRecordsOnlyItsStart) {
  // With selection undo off, making the selection records nothing, so a step found later can come
  // only from the drag.
  setParamUseUndoForSelection(params, 0);
  auto bridge = model();
  bridge->makeSelectionWithRect({{4, 4}, {6, 6}}, 0, false);
  ASSERT_FALSE(manager->canUndo());
  bridge->startSelectionContentMoving();
  const auto seen = events(*bridge, {"selectionShape"}, [&] {
    EXPECT_TRUE(bridge->moveSelectionContentToPoint({9.7, 12.2}, false, false));
    EXPECT_TRUE(bridge->moveSelectionContentToPoint({10.2, 13.9}, false, false));
  });
  EXPECT_EQ(seen.size(), 4u);
  // The second point (10.2, 13.9) is cut to (10, 13), not rounded to 14. It is a position for the
  // origin, not an offset added to the first move.
  EXPECT_TRUE(selectionSameRect(bridge->selectedBounds(), {{10, 13}, {6, 6}})) << selectionRectText(bridge->selectedBounds());
  // One undo goes back past both moves to (4, 4), and nothing is left to undo after it.
  ASSERT_TRUE(manager->undo());
  EXPECT_FALSE(manager->canUndo());
  EXPECT_TRUE(selectionSameRect(bridge->selectedBounds(), {{4, 4}, {6, 6}})) << selectionRectText(bridge->selectedBounds());
}

// An outline moved by the arrow keys is what Crop and Clear act on: each gives the same
// pixels as an outline made at the new place.
TEST_F(DataBridgeSelection, AMovedOutlineIsWhatCropAndClearActOn) {
  const std::vector<std::pair<const char*, std::function<void(ODImageDocumentDataBridge&)>>> steps = {
      {"crop", [](auto& b) { b.trimSelectionResultingRect(nullptr); }},
      {"clear", [](auto& b) { b.clearSelectionContent(); }},
  };
  for (const auto& [name, step] : steps) {
    auto moved = model(), made = model();
    moved->makeSelectionWithRect(CGRectMake(10, 10, 5, 5), 0, false);
    moved->moveSelectionWithOffset(CGSizeMake(3, 2));
    made->makeSelectionWithRect(CGRectMake(13, 12, 5, 5), 0, false);
    // (10, 10) moved by (3, 2) is (13, 12). Checking the bounds first separates a wrong move from
    // a step that acts on the old outline, which the hashes below would show.
    EXPECT_TRUE(selectionSameRect(moved->selectedBounds(), made->selectedBounds()))
        << name << ": " << selectionRectText(moved->selectedBounds());
    step(*moved);
    step(*made);
    EXPECT_EQ(pixelHash(*moved), pixelHash(*made)) << name;
  }
}

}  // namespace
}  // namespace od
