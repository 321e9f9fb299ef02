#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

class DataBridgeAdjust : public DataBridgeCommands {
 protected:
  std::shared_ptr<ODImageDocumentDataBridge> gradient(std::size_t w = 12, std::size_t h = 8) {
    return modelOf(rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return RGB{std::uint8_t(20 * x + 3), std::uint8_t(30 * y + 5), std::uint8_t(90 + x + y)};
    }));
  }
};

// A value set twice tells its observers once; a NaN is never equal and always stored.
TEST_F(DataBridgeAdjust, PendingValuesNotifyOnlyOnChange) {
  struct Case {
    const char* key;
    std::function<void(ODImageDocumentDataBridge&)> set;
    std::function<bool(ODImageDocumentDataBridge&)> stored;
  };
  const Case cases[] = {
      {"adjustBrightness", [](auto& b) { b.setAdjustBrightness(120); }, [](auto& b) { return b.adjustBrightness() == 120; }},
      {"adjustContrast", [](auto& b) { b.setAdjustContrast(80); }, [](auto& b) { return b.adjustContrast() == 80; }},
      {"adjustSaturation", [](auto& b) { b.setAdjustSaturation(0); }, [](auto& b) { return b.adjustSaturation() == 0; }},
      {"adjustGamma", [](auto& b) { b.setAdjustGamma(150); }, [](auto& b) { return b.adjustGamma() == 150; }},
      {"adjustSharpness", [](auto& b) { b.setAdjustSharpness(200); }, [](auto& b) { return b.adjustSharpness() == 200; }},
      {"adjustLevels", [](auto& b) { b.setAdjustLevels(90); }, [](auto& b) { return b.adjustLevels() == 90; }},
      {"adjustRotate", [](auto& b) { b.setAdjustRotate(120); }, [](auto& b) { return b.adjustRotate() == 120; }},
      {"adjustShadows", [](auto& b) { b.setAdjustShadows(0.5); }, [](auto& b) { return b.adjustShadows() == 0.5; }},
      {"adjustHighlights", [](auto& b) { b.setAdjustHighlights(1.2); }, [](auto& b) { return b.adjustHighlights() == 1.2; }},
      {"showGridWhileAdjustRotate", [](auto& b) { b.setShowGridWhileAdjustRotate(true); },
       [](auto& b) { return b.showGridWhileAdjustRotate(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    auto bridge = gradient();
    Recorder recorder(*bridge, {k.key, "imageContext"});
    k.set(*bridge);
    k.set(*bridge);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{std::string("will ") + k.key, std::string("did ") + k.key}));
    EXPECT_TRUE(k.stored(*bridge));
  }
  auto bridge = gradient();
  Recorder recorder(*bridge, {"adjustShadows"});
  bridge->setAdjustShadows(NAN);
  bridge->setAdjustShadows(NAN);
  EXPECT_EQ(recorder.events.size(), 4u);
}

// Neutral values draw the layer itself; a sharpness of 1 makes the view compose a copy.
TEST_F(DataBridgeAdjust, SharpnessOneRebuildsTheReadyToDrawImage) {
  auto bridge = gradient();
  CGContextRef layer = getCurrentImageContext(bridge->docData().get());
  bridge->updateImageReadyToDrawContext();
  EXPECT_EQ(bridge->cachedImageReadyToDrawContext(), layer);
  bridge->setAdjustSharpness(1);
  bridge->updateImageReadyToDrawContext();
  EXPECT_NE(bridge->cachedImageReadyToDrawContext(), layer);
  EXPECT_NE(bridge->cachedImageReadyToDrawContext(), nullptr);
}

// An indexed picture becomes 32-bit RGB, Pillow's 16-bit grey one 64 bits; both
// announce the colour space, and the step is "Adjust".
TEST_F(DataBridgeAdjust, PrepareRaisesTheDepthAndAnnouncesTheColourSpace) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow("g = Image.fromarray((np.arange(24, dtype=np.uint16).reshape(4, 6) * 2500)); g.save(d + '/grey16.png')\n");
  auto indexed = modelOf(grayFilled(6, 4, 0.4));
  T_BildRecS* r = indexed->docData()->bildPtr();
  r->FarbModus = 2;
  for (int i = 0; i < 256; ++i) r->Palette[i] = RGBColor{UInt16(i * 257), UInt16((255 - i) * 257), UInt16(i * 128)};
  auto grey16 = open("grey16.png");
  ASSERT_TRUE(grey16);
  struct Case {
    const char* name;
    ODImageDocumentDataBridge* bridge;
    std::int64_t before, after;
  };
  for (const Case k : {Case{"indexed", indexed.get(), 8, 32}, Case{"16-bit grey", grey16.get(), 16, 64}}) {
    SCOPED_TRACE(k.name);
    attachUndo(*k.bridge);
    EXPECT_EQ(k.bridge->bitsPerPixel(), k.before);
    Recorder recorder(*k.bridge, {"imageColorSpace"});
    k.bridge->prepareToAdjust();
    EXPECT_EQ(k.bridge->bitsPerPixel(), k.after);
    EXPECT_EQ(k.bridge->colorspaceMode(), 4);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"will imageColorSpace", "did imageColorSpace"}));
    EXPECT_EQ(manager->undoActionName(), "Adjust");
  }
}

// One apply of two values is one "Adjust" step that restores the pixels as they were.
TEST_F(DataBridgeAdjust, AnApplyIsOneAdjustStep) {
  auto bridge = gradient();
  const std::uint64_t before = hashOf(*bridge);
  Recorder recorder(*bridge, {"imageContext"});
  bridge->prepareToAdjust();
  EXPECT_TRUE(bridge->adjustColorsByBrightness(120, 120, 120, 100, 100, 100, 100, 0, 0, 0));
  EXPECT_TRUE(bridge->adjustColorsByGamma(150));
  EXPECT_EQ(recorder.count("did imageContext"), 2u);
  const std::uint64_t after = hashOf(*bridge);
  EXPECT_NE(after, before);
  EXPECT_EQ(manager->undoCount(), 1u);
  EXPECT_EQ(manager->undoActionName(), "Adjust");
  expectUndoRedo(*bridge, before, after);
}

// The rotation and the automatic crop by their options.
TEST_F(DataBridgeAdjust, RotationAndAutoCropFollowTheOptions) {
  auto layered = gradient(20, 10);
  layered->makeImageLayered();
  EXPECT_TRUE(layered->adjustColorsByRotate(100));
  EXPECT_EQ(layered->imageWidth(), 20);
  EXPECT_EQ(layered->imageHeight(), 10);

  setParamOptionsCropWhiteAreas(params, 0);
  auto plain = gradient(20, 10);
  Recorder recorder(*plain, {"imageContext"});
  EXPECT_FALSE(plain->adjustColorsDoAutoCrop(150));
  EXPECT_TRUE(recorder.events.empty());
  setParamOptionsCropWhiteAreas(params, 1);
  EXPECT_TRUE(plain->adjustColorsDoAutoCrop(150));
  EXPECT_EQ(recorder.count("did imageContext"), 1u);
  EXPECT_LT(plain->imageWidth(), 20);
}

// A NaN or an infinite amount has no tone curve: refused, the pixels untouched, and the
// preview leaves the step out.
TEST_F(DataBridgeAdjust, NonFiniteShadowsAndHighlightsAreRefused) {
  for (const auto& [shadows, highlights] :
       {std::pair{double(NAN), 0.0}, std::pair{0.0, double(INFINITY)}, std::pair{-double(INFINITY), 0.2}}) {
    auto bridge = gradient();
    const std::uint64_t before = hashOf(*bridge);
    EXPECT_FALSE(bridge->adjustColorsByShadows(shadows, highlights));
    EXPECT_EQ(hashOf(*bridge), before);
    bridge->setAdjustShadows(shadows);
    bridge->setAdjustHighlights(highlights);
    bridge->updateImageReadyToDrawContext();
    EXPECT_EQ(hashOf(*bridge), before);
  }
  auto bridge = gradient();
  const std::uint64_t before = hashOf(*bridge);
  EXPECT_TRUE(bridge->adjustColorsByShadows(0.6, 0.3));
  EXPECT_NE(hashOf(*bridge), before);
}

// The median runs on a worker: its own "Median" step, the refresh queued for the main
// thread, and while it runs the bridge is busy and refuses other changes.
TEST_F(DataBridgeAdjust, TheMedianMakesTheBridgeBusyAndQueuesItsRefresh) {
  auto bridge = gradient(64, 48);
  const std::uint64_t before = hashOf(*bridge);
  struct Probe {
    ODImageDocumentDataBridge* bridge;
    std::atomic<bool> sawBusy{false}, refused{false};
  } probe{bridge.get()};
  // The progress callback runs on the worker while the record is in use: another thread
  // (standing for the main thread) sees the bridge busy and its edit refused.
  ProgressCallback callback = [](SInt16 code, void* context, const std::string*, UInt8*) {
    auto* p = static_cast<Probe*>(context);
    if (code == 255 || p->sawBusy) return;
    std::thread other([p] {
      p->sawBusy = p->bridge->isBusy();
      const std::uint64_t hash = documentHash(p->bridge->docData().get());
      p->bridge->invertImage();
      p->refused = p->sawBusy && documentHash(p->bridge->docData().get()) == hash;
    });
    other.join();
  };
  Recorder recorder(*bridge, {"imageContext"});
  bool answer = false;
  std::thread worker([&] { answer = bridge->adjustColorsByMedian(3, callback, &probe); });
  worker.join();
  EXPECT_TRUE(answer);
  EXPECT_TRUE(probe.sawBusy);
  EXPECT_TRUE(probe.refused);
  EXPECT_FALSE(bridge->isBusy());
  EXPECT_EQ(manager->undoActionName(), "Median");
  EXPECT_EQ(manager->undoCount(), 1u);
  EXPECT_EQ(recorder.count("did imageContext"), 0u) << "the refresh waits for the main thread";
  drainMainQueue();
  EXPECT_GE(recorder.count("did imageContext"), 1u);
  expectUndoRedo(*bridge, before, hashOf(*bridge));
}

}  // namespace
}  // namespace od
