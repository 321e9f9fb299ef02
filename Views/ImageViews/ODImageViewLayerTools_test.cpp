#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::FakeImageViewHost;
using testsupport::ImageViewFixture;

struct ReadoutHost : FakeImageViewHost {
  std::vector<std::string> readouts;
  bool readoutShown = false;
  void showAngleReadout(const std::string& text, CGPoint) override {
    readouts.push_back(text);
    readoutShown = true;
  }
  void hideAngleReadout() override { readoutShown = false; }
};

// A 20 x 20 layer centred on a 100 x 100 picture at 100 %, in the layer-transform mode.
class ImageViewLayerTools : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    host = readoutHost = std::make_shared<ReadoutHost>();
    view = std::make_unique<ODImageView>(host);
    data = picture(100, 100);
    view->setImageData(data);
    layer = data->currentLayer();
    ASSERT_TRUE(layer);
    layer->setImageContext(testsupport::solidContext(20, 20, 200, 10, 10).get());
    layer->setAnchorPoint(CGPointMake(0.5, 0.5));
    layer->setPosition(CGPointMake(50, 50));
    data->setSpecialToolKind(11);
    drainMainQueue();
  }
  std::shared_ptr<ReadoutHost> readoutHost;
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::shared_ptr<ODBitmapLayer> layer;
};

// A move released where it started changes nothing and registers nothing; a real move
// is one "Move Layer" step, which undo takes back.
TEST_F(ImageViewLayerTools, MoveRegistersAStepOnlyWhenTheLayerMoved) {
  struct Case {
    const char* name;
    std::vector<CGPoint> path;
    CGPoint moved;
  };
  const Case cases[] = {
      {"back to the start", {{47, 45}, {55, 49}, {47, 45}}, {0, 0}},
      {"moved by (6, 4)", {{47, 45}, {50, 47}, {53, 49}}, {6, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t steps = undo->undoCount();
    view->mouseDown(at(c.path.front()));
    EXPECT_TRUE(view->isMovingCurrentLayer());
    for (std::size_t i = 1; i < c.path.size(); ++i) view->mouseDragged(at(c.path[i]));
    view->mouseUp(at(c.path.back()));
    EXPECT_FALSE(view->isMovingCurrentLayer());
    EXPECT_EQ(layer->position(), CGPointMake(50 + c.moved.x, 50 + c.moved.y));
    const bool moved = c.moved.x != 0 || c.moved.y != 0;
    ASSERT_EQ(undo->undoCount(), steps + (moved ? 1 : 0));
    if (!moved) continue;
    EXPECT_EQ(undo->undoActionName(), "Move Layer");
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(layer->position(), CGPointMake(50, 50));
  }
}

// Command on a knob turns the layer about its position: a quarter turn of the pointer
// is 90 degrees with the read-out "90.0 °"; turning back to the start registers nothing.
TEST_F(ImageViewLayerTools, RotationFollowsThePointerAroundThePosition) {
  const CGPoint corner = layer->convertPointFromLayerSpace(CGPointMake(20, 20));
  ASSERT_EQ(corner, CGPointMake(60, 60));
  const std::size_t steps = undo->undoCount();
  drag({corner, {52, 64}, {40, 60}}, true);
  EXPECT_NEAR(layer->angle(), M_PI / 2, 1e-12);
  ASSERT_FALSE(readoutHost->readouts.empty());
  EXPECT_EQ(readoutHost->readouts.back(), "90.0 \u00b0");
  EXPECT_FALSE(readoutHost->readoutShown);
  ASSERT_EQ(undo->undoCount(), steps + 1);
  EXPECT_EQ(undo->undoActionName(), "Rotate Layer");
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(layer->angle(), 0);

  drag({corner, {40, 60}, corner}, true);
  EXPECT_EQ(layer->angle(), 0);
  EXPECT_EQ(undo->undoCount(), steps);
}

// The right edge's knob dragged past the left edge mirrors the layer; onto the left
// edge the scale keeps a floor of 0.000001 and never reaches 0.
TEST_F(ImageViewLayerTools, ScalingThroughTheEdgeMirrors) {
  const CGPoint edge = layer->convertPointFromLayerSpace(CGPointMake(20, 10));
  ASSERT_EQ(edge, CGPointMake(60, 50));
  struct Case {
    double toX;
    double scaleX;
  };
  for (const Case& c : {Case{70, 1.5}, Case{30, -0.5}, Case{40, 0.000001}}) {
    SCOPED_TRACE(c.toX);
    const std::size_t steps = undo->undoCount();
    drag({edge, {c.toX, 50}});
    EXPECT_NEAR(layer->scale().width, c.scaleX, 1e-12);
    EXPECT_EQ(layer->scale().height, 1);
    ASSERT_EQ(undo->undoCount(), steps + 1);
    EXPECT_EQ(undo->undoActionName(), "Scale Layer");
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(layer->scale().width, 1);
    EXPECT_EQ(layer->position(), CGPointMake(50, 50));
  }
}

TEST_F(ImageViewLayerTools, AngleReadoutShowsTenthsOfADegreeInAFullTurn) {
  struct Case {
    double degrees;
    const char* text;
  };
  for (const Case& c : {Case{90, "90.0 \u00b0"}, Case{-30, "330.0 \u00b0"}, Case{359.99, "0.0 \u00b0"},
                        Case{12.345, "12.3 \u00b0"}}) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(ODImageView::angleReadoutText(c.degrees * M_PI / 180), c.text);
  }
}

}  // namespace
}  // namespace od
