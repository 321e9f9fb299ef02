/*
 * Checks point conversion between view, image and layer space, and the undo and redo of scaling
 * and turning. The fixture keeps the picture's current layer, which is the one the view converts
 * through, so placing it directly changes the view's answers. The undo test calls the view's
 * methods without a mouse drag, so the layer moves only through them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;

class ImageViewLayers : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    data = picture(40, 30);
    view->setImageData(data);
    layer = data->currentLayer();
    ASSERT_TRUE(layer);
  }
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::shared_ptr<ODBitmapLayer> layer;
};

TEST_F(ImageViewLayers, ConversionsGoThroughTheLayersPlacement) {
  // An unplaced layer: layer and image points are equal.
  for (CGPoint p : {CGPointMake(0, 0), CGPointMake(12.5, 7.25), CGPointMake(39, 29)}) {
    EXPECT_EQ(view->layerPointFromImagePoint(p), p);
    EXPECT_EQ(view->imagePointFromLayerPoint(p), p);
  }
  // Turned by 180 degrees: the rectangle's view form is still positive, and a point
  // goes to the layer and back unchanged.
  layer->setAngle(M_PI);
  // A half turn swaps the rectangle's corners, so a plain corner-to-corner conversion would give
  // negative sizes.
  const CGRect r = view->viewRectFromLayerRect(CGRectMake(2, 3, 10, 5));
  EXPECT_GT(r.size.width, 0);
  EXPECT_GT(r.size.height, 0);
  EXPECT_NEAR(r.size.width, 10, 1e-9);
  const CGPoint back = view->imagePointFromLayerPoint(view->layerPointFromImagePoint(CGPointMake(5, 6)));
  EXPECT_NEAR(back.x, 5, 1e-9);
  EXPECT_NEAR(back.y, 6, 1e-9);
  // The view forms limit and round the image point, not the layer point.
  layer->setAngle(0);
  layer->setPosition(CGPointMake(100, 0));
  // View x 500 lies far beyond the 40 wide picture, so the limited and the free point must differ.
  const CGPoint limited = view->layerPointFromViewPoint(CGPointMake(500, 10.7));
  const CGPoint free = view->layerPointWithoutLimitFromViewPointNotRounded(CGPointMake(500, 10.7));
  EXPECT_EQ(limited, view->layerPointFromImagePoint(view->imagePointFromViewPoint(CGPointMake(500, 10.7))));
  EXPECT_NE(limited, free);
}

TEST_F(ImageViewLayers, ScaleAndRotateUndoWithTheirValuesSwapped) {
  const CGPoint p0 = layer->position();
  const CGSize s0 = layer->scale();
  view->scaleLayer(layer, p0, s0, CGPointMake(4, 5), CGSizeMake(2, 0.5));
  EXPECT_EQ(layer->position(), CGPointMake(4, 5));
  EXPECT_EQ(undo->undoActionName(), "Scale Layer");
  // Undoing runs scaleLayer with its ends swapped, which also registers the redo checked below.
  undo->undo();
  EXPECT_EQ(layer->position(), p0);
  EXPECT_EQ(layer->scale().width, s0.width);
  EXPECT_EQ(layer->scale().height, s0.height);
  ASSERT_TRUE(undo->canRedo());
  EXPECT_EQ(undo->redoActionName(), "Scale Layer");
  undo->redo();
  EXPECT_EQ(layer->position(), CGPointMake(4, 5));
  EXPECT_EQ(layer->scale().width, 2);

  // The starting angle is read from the layer before the call changes it; it is 0 here, the value
  // undo must bring back.
  view->rotateLayer(layer, layer->angle(), 0.5);
  EXPECT_EQ(layer->angle(), 0.5);
  undo->undo();
  EXPECT_EQ(layer->angle(), 0);
  EXPECT_EQ(undo->redoActionName(), "Rotate Layer");
}

}  // namespace
}  // namespace od
