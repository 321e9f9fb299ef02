/*
 * Runs the layer commands on small documents of 10 x 8 pixels. The first use of getDocLayers
 * creates a background layer, so layers pushed by a test start at index 1. The tests check names,
 * context sizes, positions, sampled alpha and whether an undo step can be taken back; they don't
 * perform the undo.
 */
#include "Backend/Shared/Document/LayerList.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Utils/ODQAlpha.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;

class LayerListTest : public testsupport::CoreFixture {
 protected:
  // The expected sizes in the tests below rest on this default of 10 x 8.
  testsupport::Doc document(std::size_t w = 10, std::size_t h = 8) {
    return newDocument(testsupport::filledContext(w, h, 32, false, 3));
  }
  // The layer gets no alpha context, so the crop test takes the path that cuts the colour image
  // alone.
  std::shared_ptr<ODBitmapLayer> layerNamed(const std::string& name, std::size_t w = 4, std::size_t h = 4) {
    auto layer = std::make_shared<ODBitmapLayer>();
    layer->setName(name);
    layer->setImageContext(testsupport::filledContext(w, h, 32, false, 1).get());
    return layer;
  }
};

TEST_F(LayerListTest, UniqueNamesCountOnFromTheGivenName) {
  struct Case {
    std::vector<std::string> existing;
    std::string expected;
  };
  // In the last case "Layer 1" is taken but the bare "Layer" is free, so no number is added.
  const Case cases[] = {
      {{}, "Layer"},
      {{"Layer"}, "Layer 1"},
      {{"Layer", "Layer 1", "Layer 2"}, "Layer 3"},
      {{"Layer 1"}, "Layer"},
  };
  for (const Case& c : cases) {
    auto d = document();
    for (const auto& n : c.existing) getDocLayers(d.get())->push_back(layerNamed(n));
    EXPECT_EQ(findUniqueLayerName(d.get(), "Layer"), c.expected);
    // Gives the same name as the line before, because neither call adds a layer to the list.
    EXPECT_EQ(createNewBitmapLayer(d.get())->name(), c.expected);
  }
}

TEST_F(LayerListTest, NewLayersAreTransparentOfTheImageSizeAndTheCurrentIndexStaysInRange) {
  auto d = document();
  // Nothing is selected, so createLayerFromSelection falls back to a blank layer of the image
  // size, and both layers must pass the same checks.
  for (auto layer : {createNewBitmapLayer(d.get()), createLayerFromSelection(context, d.get())}) {
    ASSERT_NE(layer->imageContext(), nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(layer->imageContext()), 10u);
    EXPECT_EQ(CGBitmapContextGetHeight(layer->imageContext()), 8u);
    ASSERT_NE(layer->imageAlphaContext(), nullptr);
    const auto* a = static_cast<const std::uint8_t*>(CGBitmapContextGetData(layer->imageAlphaContext()));
    EXPECT_EQ(a[0], 0xFF);  // inverted alpha: fully transparent
  }
  EXPECT_EQ(createLayerFromSelection(context, d.get())->name(), "Layer from Selection");
  // The list now holds two layers, the background and this one: index 1 is the last valid one, and
  // 2, equal to the count, must be refused.
  getDocLayers(d.get())->push_back(createNewBitmapLayer(d.get()));
  setDocCurrentLayerIndex(d.get(), 1);
  EXPECT_EQ(d.rec()->currentLayer, 1u);
  setDocCurrentLayerIndex(d.get(), 2);
  EXPECT_EQ(d.rec()->currentLayer, 1u);
}

TEST_F(LayerListTest, LayerFromSelectionIsOpaqueExactlyWhereSelected) {
  auto d = document();
  // The edges 2, 1, 6, 4 span 6 - 2 = 4 by 4 - 1 = 3 pixels, the size expected of the layer.
  selectLongRectangle(context, d.get(), LongRectangleS{2, 1, 6, 4}, false);
  ASSERT_TRUE(hasSelectionRegion(d.get()));
  auto layer = createLayerFromSelection(context, d.get());
  ASSERT_NE(layer->imageAlphaContext(), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(layer->imageContext()), 4u);
  EXPECT_EQ(CGBitmapContextGetHeight(layer->imageContext()), 3u);
  // A rectangle fills its own bounds, so with inverted alpha every value must be 0, that is
  // opaque.
  EXPECT_TRUE(ODQIsGrayContextAllZero(layer->imageAlphaContext()));
  EXPECT_EQ(layer->position().x, getSelectionBounds(d.get()).origin.x);
}

TEST_F(LayerListTest, CropToCanvasCutsLayersAndRecordsOneStep) {
  struct Case {
    CGPoint position;
    std::size_t width, height;
    std::size_t keptWidth, keptHeight;
    CGPoint keptPosition;
  };
  // The layer at (8, 6) would reach to (12, 10) and keeps 10 - 8 = 2 by 8 - 6 = 2 pixels. The one
  // at (-3, -1) reaches to (1, 3) and keeps 1 x 3.
  const Case cases[] = {
      {{0, 0}, 4, 4, 4, 4, {0, 0}},        // inside: unchanged
      {{8, 6}, 4, 4, 2, 2, {8, 6}},        // over the top right corner
      {{-3, -1}, 4, 4, 1, 3, {0, 0}},      // over the bottom left corner
      {{20, 20}, 4, 4, 1, 1, {-1, -1}},    // wholly outside
  };
  auto d = document();
  for (const Case& c : cases) {
    auto layer = layerNamed("L", c.width, c.height);
    layer->setPosition(c.position);
    getDocLayers(d.get())->push_back(layer);
  }
  cropDocLayersToCanvas(context, d.get());
  EXPECT_TRUE(d.bridge->undo.canUndo());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Index i + 1 skips the background layer.
    const auto& layer = (*getDocLayers(d.get()))[i + 1];
    EXPECT_EQ(CGBitmapContextGetWidth(layer->imageContext()), cases[i].keptWidth) << i;
    EXPECT_EQ(CGBitmapContextGetHeight(layer->imageContext()), cases[i].keptHeight) << i;
    EXPECT_EQ(layer->position().x, cases[i].keptPosition.x) << i;
    EXPECT_EQ(layer->position().y, cases[i].keptPosition.y) << i;
  }
}

TEST_F(LayerListTest, MovesEndAtTheEndPointsAndMergingKeepsTheFirstName) {
  auto d = document();
  auto a = layerNamed("A"), b = layerNamed("B");
  getDocLayers(d.get())->push_back(a);
  getDocLayers(d.get())->push_back(b);
  moveLayersWithUndo(context, d.get(), {a, b}, {{0, 0}, {1, 1}}, {{2, 3}, {4, 5}});
  EXPECT_EQ(a->position().x, 2);
  EXPECT_EQ(b->position().y, 5);
  EXPECT_TRUE(d.bridge->undo.canUndo());

  auto merged = mergeLayersIntoNewLayer(context, d.get(), {a, b});
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->name(), "A");
  // The merged layer has the width of the canvas, not the 4 pixels of its sources.
  EXPECT_EQ(CGBitmapContextGetWidth(merged->imageContext()), 10u);
  EXPECT_EQ(mergeLayersIntoNewLayer(context, d.get(), {}), nullptr);
}

}  // namespace
}  // namespace od
