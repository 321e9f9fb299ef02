/*
 * Runs the bridge's colour commands on small bitmaps and checks the resulting pixels, the undo
 * steps and the order of change notifications. Each picture gets its own bridge and its own undo
 * manager from modelOf, and the fixture's manager always refers to the model built last, so undo
 * checks must come before the next model is made. The commands read shadow depth, glass block
 * width and swap tolerance when they run, so the tests store these first. Undo and redo are
 * checked by comparing document hashes rather than single pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

class DataBridgeColour : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    // Work still waiting on the main queue would otherwise run in the middle of this test and
    // could add events to its counts.
    drainMainQueue();
  }
  /// A model of the picture, with its own undo manager.
  std::shared_ptr<ODImageDocumentDataBridge> modelOf(ContextPtr picture) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    // The new document knows nothing of the bitmap, so its size and its bits per pixel are copied
    // from the bitmap before the image goes into the front layer; the record and the pixels have
    // to agree.
    setImageDimensions(d, SInt64(CGBitmapContextGetWidth(picture.get())),
                       SInt64(CGBitmapContextGetHeight(picture.get())));
    d->bildPtr()->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(picture.get()));
    getLayerList(d)->front()->setImageContext(picture.get());
    // A fresh manager for each model keeps the steps of an earlier picture out of canUndo and
    // undoActionName.
    manager = std::make_shared<ODUndoManager>();
    bridge->setUndoManager(manager);
    return bridge;
  }
  // Collects the imageContext notifications sent while run executes. A refresh that is only queued
  // would be missed, so a full will/did pair also proves that the refresh was synchronous. The
  // observer writes into a local vector and therefore must be removed before the function returns.
  std::vector<std::string> imageContextEvents(ODImageDocumentDataBridge& bridge, const std::function<void()>& run) {
    std::vector<std::string> events;
    auto token = bridge.addObserver("imageContext", [&](const std::string&, KeyValueChange c) {
      events.push_back(c == KeyValueChange::willChange ? "will" : "did");
    });
    run();
    bridge.removeObserver(token);
    return events;
  }
  // Belongs to the model made last; each call of modelOf replaces it.
  std::shared_ptr<ODUndoManager> manager;
};

// Each row changes the picture, refreshes once, names its step, and undo and redo give
// the picture of before and after.
TEST_F(DataBridgeColour, RowsRefreshAndUndoToBeforeAndRedoToAfter) {
  // One command with the undo action name it must leave behind. Commands that return a bool check
  // it inside run.
  struct Case {
    const char* name;
    std::function<void(ODImageDocumentDataBridge&)> run;
    const char* step;
  };
  const Case cases[] = {
      {"grey into green", [](auto& b) { b.grayscaleToChannel(1, true, 0); }, "Gray to RGB Channel"},
      {"clip to 5 bits", [](auto& b) { b.doClipTo5Bit(); }, "Clip Colors to 5 Bit per Channel"},
      {"colorize", [](auto& b) { b.doColorize(); }, "Colorize"},
      {"swap colours",
       [](auto& b) { b.swapColor(-1, RGBColor{65535, 0, 0}, -1, RGBColor{0, 0, 65535}); }, "Swap Colors"},
      {"negative", [](auto& b) { b.invertColorNegativeWithVariant(2); }, "Invert"},
      {"negative with white correction", [](auto& b) { b.invertColorNegativeWithVariant(3); }, "Invert"},
      {"permutation", [](auto& b) { EXPECT_TRUE(b.applyColorPermutationWithActionID(4)); }, "Color Permutation"},
      {"colour blindness", [](auto& b) { EXPECT_TRUE(b.applyColorBlindnessWithActionID(1)); }, "Color Blindness"},
      {"glass blocks", [](auto& b) { EXPECT_TRUE(b.applyGlassBlock()); }, "Glass Blocks"},
      {"shadow", [](auto& b) { EXPECT_TRUE(b.applyShadow(RGBColor{0, 65535, 0})); }, "Shadow"},
      {"feathering", [](auto& b) { EXPECT_TRUE(b.applyFeatheringWithKind(1, 5, RGBColor{0, 0, 65535})); },
       "Feathering"},
      {"odd field", [](auto& b) { b.channelsFieldLines(true); }, "Half"},
      {"swapped fields", [](auto& b) { b.channelsSwapInterlacedFields(); }, "Swap Fields"},
  };
  // Glass blocks and shadow take no size argument, so their values must be in the parameter record
  // before the loop starts.
  setParamGlassBlockWidth(params, 2);
  setParamShadowDepth(params, 3);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The red first column gives the colour swap something to match. The other pixels differ in
    // their channels and from their neighbours: (1, 0) is 37, 3, 99 and (5, 3) is 157, 153, 99, so
    // no value passes 255.
    auto bridge = modelOf(rgbContext(6, 4, [](std::size_t x, std::size_t y) {
      return x == 0 ? RGB{255, 0, 0} : RGB{std::uint8_t(30 * x + 7), std::uint8_t(50 * y + 3), 99};
    }));
    ODDocumentData* d = bridge->docData().get();
    const std::uint64_t before = documentHash(d);
    EXPECT_EQ(imageContextEvents(*bridge, [&] { k.run(*bridge); }), (std::vector<std::string>{"will", "did"}));
    const std::uint64_t after = documentHash(d);
    // Without a visible change the undo and redo comparisons below would pass for a command that
    // does nothing.
    EXPECT_NE(after, before);
    // The name is read before undoing, while the command's step is still the next one to undo.
    EXPECT_EQ(manager->undoActionName(), k.step);
    while (manager->canUndo()) ASSERT_TRUE(manager->undo());
    // The loop above undoes until nothing is left, so this holds whether the command recorded one
    // step or several.
    EXPECT_EQ(documentHash(d), before);
    while (manager->canRedo()) ASSERT_TRUE(manager->redo());
    EXPECT_EQ(documentHash(d), after);
  }
}

TEST_F(DataBridgeColour, ShadowTakesTheStoredDepthAndFeatheringAnnouncesTheSelection) {
  setParamShadowDepth(params, 7);
  auto shadowed = modelOf(solidContext(20, 10, 1, 2, 3));
  shadowed->applyShadow(RGBColor{65535, 65535, 65535});
  // The picture grows by the stored depth in both directions: 20 + 7 = 27 wide and 10 + 7 = 17
  // high.
  EXPECT_EQ(shadowed->imageWidth(), 27);
  EXPECT_EQ(shadowed->imageHeight(), 17);

  auto feathered = modelOf(solidContext(20, 10, 1, 2, 3));
  // The selection has to exist beforehand; otherwise the check below that it is gone would prove
  // nothing.
  addRectToSelection(context, feathered->docData().get(), CGRectMake(2, 2, 10, 5));
  std::vector<std::string> events;
  std::vector<ODImageDocumentDataBridge::Token> tokens;
  // Both keys write into one list, which makes the order between the two pairs testable and not
  // just their number.
  for (const char* key : {"imageContext", "selectionShape"})
    tokens.push_back(feathered->addObserver(key, [&](const std::string& k, KeyValueChange c) {
      events.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
    }));
  EXPECT_TRUE(feathered->applyFeatheringWithKind(0, 5, RGBColor{}));
  for (auto t : tokens) feathered->removeObserver(t);
  EXPECT_EQ(events, (std::vector<std::string>{"will imageContext", "did imageContext", "will selectionShape",
                                              "did selectionShape"}));
  EXPECT_EQ(feathered->selectedRegion(), nullptr);
  EXPECT_TRUE(feathered->hasAlpha());
}

TEST_F(DataBridgeColour, SwapTakesItsToleranceFromTheDefaults) {
  struct Case {
    std::int64_t tolerance;
    // The expected second pixel. Its distance from red is 5 + 3 + 0 = 8: tolerance 2 allows 6, so
    // it stays as it was, and tolerance 3 allows 9, so it turns blue.
    RGB near;
  };
  // (250, 3, 0) lies 8 from red: within 3 x 3, not within 3 x 2.
  for (const Case k : {Case{2, {250, 3, 0}}, Case{3, {0, 0, 255}}}) {
    defaults->setInteger(k.tolerance, "ODSwapColorsTolerance");
    auto bridge = modelOf(rgbContext(2, 1, [](std::size_t x, std::size_t) {
      return x == 0 ? RGB{0, 0, 255} : RGB{250, 3, 0};
    }));
    bridge->swapColor(-1, RGBColor{65535, 0, 0}, -1, RGBColor{0, 0, 65535});
    CGContextRef image = getCurrentImageContext(bridge->docData().get());
    // The blue pixel becomes red at either tolerance, which shows that the swap works in both
    // directions.
    EXPECT_EQ(rgbAt(image, 0, 0), (RGB{255, 0, 0}));
    EXPECT_EQ(rgbAt(image, 1, 0), k.near) << k.tolerance;
  }
}

TEST_F(DataBridgeColour, GreyIntoAChannelRecordsOnlyWhenNormal) {
  auto quiet = modelOf(grayFilled(3, 3, 0.4));
  quiet->grayscaleToChannel(0, false, 0);
  // With normal false the grey picture is still converted to 32 bits per pixel; only the undo step
  // is left out.
  EXPECT_EQ(quiet->bitsPerPixel(), 32);
  EXPECT_FALSE(manager->canUndo());
  // A channel beyond blue changes nothing and records nothing; the refresh still comes.
  auto refused = modelOf(grayFilled(3, 3, 0.4));
  const std::uint64_t before = documentHash(refused->docData().get());
  // The bridge clamps 7 to 3 before the core sees it. The two events are one will and one did.
  EXPECT_EQ(imageContextEvents(*refused, [&] { refused->grayscaleToChannel(7, true, 0); }).size(), 2u);
  EXPECT_EQ(documentHash(refused->docData().get()), before);
  EXPECT_FALSE(manager->canUndo());
}

}  // namespace
}  // namespace od
