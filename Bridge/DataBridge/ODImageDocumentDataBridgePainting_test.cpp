#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

class DataBridgePainting : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    drainMainQueue();
  }
  /// A model of a w x h picture, left half black and right half white, with its own
  /// undo manager.
  std::shared_ptr<ODImageDocumentDataBridge> model(std::size_t w = 40, std::size_t h = 30) {
    auto picture = rgbContext(w, h, [w](std::size_t x, std::size_t) { return x < w / 2 ? RGB{0, 0, 0} : RGB{255, 255, 255}; });
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    setImageDimensions(d, SInt64(w), SInt64(h));
    d->bildPtr()->BitsProPixel = 32;
    getLayerList(d)->front()->setImageContext(picture.get());
    manager = std::make_shared<ODUndoManager>();
    bridge->setUndoManager(manager);
    drainMainQueue();
    return bridge;
  }
  /// "will key" / "did key" of the keys while run runs (and what it queued).
  std::vector<std::string> events(ODImageDocumentDataBridge& bridge, std::vector<const char*> keys,
                                  const std::function<void()>& run, bool drainAfter = true) {
    drainMainQueue();  // what the set-up queued
    std::vector<std::string> seen;
    std::vector<ODImageDocumentDataBridge::Token> tokens;
    for (const char* key : keys)
      tokens.push_back(bridge.addObserver(key, [&](const std::string& k, KeyValueChange c) {
        seen.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
      }));
    run();
    if (drainAfter) drainMainQueue();
    for (auto t : tokens) bridge.removeObserver(t);
    return seen;
  }
  static std::uint64_t pixelHash(ODImageDocumentDataBridge& bridge) { return documentHash(bridge.docData().get()); }
  std::shared_ptr<ODUndoManager> manager;
};

// Brush dabs follow the spacing across segments: diameter 10 at spacing 0.25 steps 2.5
// pixels, so 10 pixels from a fresh stroke place four dabs and leave nothing over, and a
// shorter segment places none and carries its length on. The stroke is one undo step,
// which gives back the picture.
TEST_F(DataBridgePainting, BrushStrokeSpacesDabsAndIsOneUndoStep) {
  defaults->setDouble(10, "ODToolBrushDiameter");
  defaults->setDouble(0.25, "ODToolBrushSpacing");
  auto bridge = model();
  bridge->setCurrentTool(28);
  bridge->setToolForeColor(RGBColor{65535, 0, 0});
  const std::uint64_t before = pixelHash(*bridge);
  const std::size_t steps = manager->undoCount();

  bridge->prepareBrushPaintingForPoint(CGPoint{5, 15}, 1.0);
  bool drawn = false;
  EXPECT_FLOAT_EQ(float(bridge->doBrushPaintingForPoint(CGPoint{5, 15}, CGPoint{15, 15}, 0, &drawn, 1.0)), 0.0f);
  EXPECT_TRUE(drawn);
  EXPECT_FLOAT_EQ(float(bridge->doBrushPaintingForPoint(CGPoint{15, 15}, CGPoint{16, 15}, 0.5, &drawn, 1.0)), 1.5f);
  EXPECT_FALSE(drawn);
  const auto seen = events(*bridge, {"filmFrameGWorld"}, [&] { bridge->finishBrushPainting(); });
  EXPECT_EQ(seen, (std::vector<std::string>{"will filmFrameGWorld", "did filmFrameGWorld"}));
  EXPECT_FALSE(getCurrentLayer(bridge->docData().get())->overlay());

  EXPECT_NE(pixelHash(*bridge), before);
  ASSERT_EQ(manager->undoCount(), steps + 1);
  EXPECT_EQ(manager->undoActionName(), "Soft Brush");
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(pixelHash(*bridge), before);
}

// A pen stroke on a layer that covers the image is one "Draw" step; one that starts on a
// layer smaller than the image first grows the layer ("Expand Layer", with the image
// refreshed before the stroke begins). Undoing every step gives back the picture.
TEST_F(DataBridgePainting, PenStrokesGrowTheLayerFirstAndUndoToThePicture) {
  struct Case {
    const char* name;
    bool smallLayer;
    std::vector<std::string> steps;  // newest first
  };
  const Case cases[] = {
      {"layer covers the image", false, {"Draw"}},
      {"layer smaller than the image", true, {"Draw", "Expand Layer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bridge = model();
    ODBitmapLayer* layer = getCurrentLayer(bridge->docData().get());
    if (c.smallLayer) layer->setImageContext(solidContext(10, 8, 90, 90, 90).get());
    bridge->setCurrentTool(9);
    bridge->setToolForeColor(RGBColor{65535, 0, 0});
    const std::uint64_t before = pixelHash(*bridge);
    const std::size_t undoBefore = manager->undoCount();

    const auto prepared =
        events(*bridge, {"imageContext"}, [&] { bridge->preparePaintingForPoint(CGPoint{30, 20}, false, 1.0); }, false);
    // The grown layer is shown at once (the synchronous refresh), not later.
    EXPECT_EQ(prepared.size(), c.smallLayer ? 2u : 0u);
    bridge->doPaintingForPoint(CGPoint{30, 20}, CGPoint{35, 20}, false, 1.0);
    const auto finished = events(*bridge, {"filmFrameGWorld"}, [&] { bridge->finishPainting(); });
    EXPECT_EQ(finished.size(), 2u);
    EXPECT_EQ(CGBitmapContextGetWidth(getCurrentLayer(bridge->docData().get())->imageContext()), 40u);

    ASSERT_EQ(manager->undoCount(), undoBefore + c.steps.size());
    for (const std::string& step : c.steps) {
      EXPECT_EQ(manager->undoActionName(), step);
      ASSERT_TRUE(manager->undo());
    }
    EXPECT_EQ(pixelHash(*bridge), before);
  }
}

// A filled rectangle in the tool colours: the foreground alone, or with the shape
// settings' background fill the background inside a frame of the foreground.
TEST_F(DataBridgePainting, FilledRectangleTakesTheBackgroundFillSetting) {
  for (const bool twoColours : {false, true}) {
    SCOPED_TRACE(twoColours);
    setParamUseBackColorToFillAndForeColorToFrame(params, twoColours ? 1 : 0);
    auto bridge = model();
    bridge->setCurrentTool(14);
    bridge->setToolSize(2);
    bridge->setToolForeColor(RGBColor{65535, 0, 0});
    bridge->setToolBackColor(RGBColor{0, 0, 65535});
    bridge->preparePaintingForPoint(CGPoint{4, 4}, false, 1.0);
    bridge->doPaintingForPoint(CGPoint{4, 4}, CGPoint{34, 24}, false, 1.0);
    bridge->finishPainting();
    drainMainQueue();
    CGContextRef image = getCurrentLayer(bridge->docData().get())->imageContext();
    const RGB red{255, 0, 0}, blue{0, 0, 255};
    EXPECT_EQ(rgbAt(image, 20, 14), twoColours ? blue : red);
    EXPECT_EQ(rgbAt(image, 4, 14), red);
    EXPECT_EQ(rgbAt(image, 5, 14), red);
    EXPECT_EQ(rgbAt(image, 6, 14), twoColours ? blue : red);
    EXPECT_EQ(rgbAt(image, 2, 14), (RGB{0, 0, 0}));
  }
  setParamUseBackColorToFillAndForeColorToFrame(params, 0);
}

// The transparency tool makes the clicked colour transparent (into the alpha channel,
// as the preferences have it by default), refreshing later; in a mask document it does
// nothing.
TEST_F(DataBridgePainting, TransparencyToolActsOutsideMaskDocumentsOnly) {
  for (bool mask : {false, true}) {
    SCOPED_TRACE(mask);
    auto bridge = model();
    auto master = model();
    if (mask) bridge->setMasterDocumentData(master);
    bridge->setCurrentTool(21);
    bridge->preparePaintingForPoint(CGPoint{30, 10}, false, 1.0);
    const auto seen = events(*bridge, {"imageContext"}, [&] { bridge->finishPainting(); });
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(bridge->hasAlpha(), !mask);
    // The alpha-context value is inverted: 255 where the white was made transparent.
    const std::string white = bridge->getColorStringAtPoint(CGPoint{30, 10});
    const std::string black = bridge->getColorStringAtPoint(CGPoint{3, 10});
    if (mask) {
      EXPECT_EQ(white, "rgb:255,255,255");
      EXPECT_EQ(black, "rgb:0,0,0");
    } else {
      EXPECT_TRUE(white.starts_with("rgba:") && white.ends_with(",255")) << white;
      EXPECT_EQ(black, "rgba:0,0,0,0");
    }
  }
}

// The colours under the pointer come from the picture as shown: components, strings and
// counts; measurement slots alternate, and black against white differs by 255 in
// brightness and 765 in colour.
TEST_F(DataBridgePainting, PickingReadsTheShownColours) {
  auto bridge = model();
  double rgb[3];
  ASSERT_TRUE(bridge->getColorAtPoint(CGPoint{30, 10})->calibratedRGBComponents(rgb));
  EXPECT_EQ(rgb[0], 1.0);
  EXPECT_EQ(bridge->getColorAtPoint(CGPoint{30, 10})->alphaComponent(), 1.0);
  EXPECT_EQ(bridge->getColorStringAtPoint(CGPoint{30, 10}), "rgb:255,255,255");
  EXPECT_EQ(bridge->getColorStringAtPoint(CGPoint{3, 10}), "rgb:0,0,0");

  std::int64_t pixels = 0;
  double percent = 0;
  bridge->countColorUsageForPoint(CGPoint{3, 3}, &pixels, &percent);
  EXPECT_EQ(pixels, 600);
  EXPECT_DOUBLE_EQ(percent, 50.0);
  std::uint8_t used[256];
  std::fill(std::begin(used), std::end(used), 7);
  bridge->getUsedColorArray(used);
  EXPECT_EQ(std::count(std::begin(used), std::end(used), 0), 256);  // not an 8-bit picture

  std::vector<std::int64_t> slots;
  for (CGPoint p : {CGPoint{5, 5}, CGPoint{35, 5}, CGPoint{5, 5}}) {
    std::int64_t slot = -1;
    RGBColor colour{};
    bridge->pickColorForColorMeasurement(p, &slot, &colour);
    slots.push_back(slot);
    if (slots.size() == 2) {
      double brightness = 0, difference = 0;
      bridge->measureTwoColors(&brightness, &difference);
      EXPECT_DOUBLE_EQ(brightness, 255.0);
      EXPECT_DOUBLE_EQ(difference, 765.0);
    }
  }
  EXPECT_EQ(slots, (std::vector<std::int64_t>{0, 1, 0}));
}

// The eyedropper fills the foreground colour, or the background colour with the Command
// key (Ctrl here) held, inside the two colours' pairs.
TEST_F(DataBridgePainting, EyedropperPicksForeOrBackColourByTheModifier) {
  for (bool command : {false, true}) {
    SCOPED_TRACE(command);
    HostServices host;
    host.modifierFlags = [command] { return command ? 1u << 8 : 0u; };
    installHostServices(host);
    auto bridge = model();
    bridge->setToolForeColor(RGBColor{0, 0, 0});
    bridge->setToolBackColor(RGBColor{0, 0, 0});
    const auto seen = events(*bridge, {"toolForeColor", "toolBackColor"}, [&] { bridge->pickColorForPoint(CGPoint{30, 10}); });
    EXPECT_EQ(seen, (std::vector<std::string>{"will toolBackColor", "will toolForeColor", "did toolForeColor",
                                              "did toolBackColor"}));
    EXPECT_EQ((command ? bridge->toolBackColor() : bridge->toolForeColor()).green, 65535);
    EXPECT_EQ((command ? bridge->toolForeColor() : bridge->toolBackColor()).green, 0);
  }
}

}  // namespace
}  // namespace od
