#include "Controllers/ImageWindow/ODAdjustmentPanelRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Effects/CoreImageFilters/ImageFilters.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using namespace testsupport;
using V = ODAdjustValue;
using C = ODCoreImageValue;
using RGB = std::array<std::uint8_t, 3>;

class AdjustmentPanelRules : public DataBridgeCommands {
 protected:
  void SetUp() override {
    DataBridgeCommands::SetUp();
    installImageFilters();
    // A fresh installation's defaults: the registered ones alone.
    store = std::make_unique<UserDefaults>("adjustment-panels-test");
    std::remove(store->persistentDomainPath().c_str());
    store->reloadPersistentDomain();
    store->registerDefaults(*ODUserDefaults::defaultsToRegister());
  }
  void TearDown() override {
    const std::string path = store->persistentDomainPath();
    store.reset();
    std::remove(path.c_str());
    DataBridgeCommands::TearDown();
  }
  std::unique_ptr<UserDefaults> store;
};

// The setters clamp to their ranges; the fields show and take the values transformed,
// held to the field's range first.
TEST_F(AdjustmentPanelRules, StandardValuesClampAndShowTransformed) {
  struct Case {
    V value;
    double set, stored, shown;
  };
  const Case cases[] = {
      {V::brightness, -5, 0, -100},   {V::brightness, 250, 200, 100}, {V::brightness, 120, 120, 20},
      {V::gamma, 3, 10, 0.1},         {V::gamma, 150, 150, 1.5},      {V::sharpness, 600, 500, 500},
      {V::rotate, 115, 115, 1.5},     {V::shadows, -0.5, -0.3, -0.3}, {V::highlights, 2, 1.6, 1.6},
      {V::levels, 80, 80, -20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(adjustValueRow(k.value).name + std::string(" ") + std::to_string(k.set));
    ODBrightnessContrastValues values;
    values.setValue(k.value, k.set);
    EXPECT_DOUBLE_EQ(values.value(k.value), k.stored);
    EXPECT_DOUBLE_EQ(adjustFieldValue(k.value, values.value(k.value)), k.shown);
  }
  EXPECT_EQ(adjustValueFromField(V::rotate, -12), 0);   // field held to -10 degrees
  EXPECT_EQ(adjustValueFromField(V::gamma, 1.234), 123);
  EXPECT_EQ(adjustValueFromField(V::brightness, 20), 120);
  EXPECT_EQ(adjustValueFromField(V::shadows, NAN), std::nullopt);

  // The tags 100 to 108 name the nine values.
  const auto& tags = propertiesAndSliderTags();
  ASSERT_EQ(tags.size(), 9u);
  EXPECT_EQ(tags.at("adjustBrightness"), 100);
  EXPECT_EQ(tags.at("adjustRotate"), 106);
  EXPECT_EQ(tags.at("adjustHighlights"), 108);
}

// Up is ten steps and Right one: rotation moves by a degree (10) either way, shadows by
// steps × 0.05, the others by the steps; a tag of no value does nothing. The fast panel
// moves by steps × 0.01 (rotation by 10) held to the asking slider's range.
TEST_F(AdjustmentPanelRules, ArrowStepsOfBothPanels) {
  struct Case {
    int tag;
    bool up;
    int steps;
    V value;
    double expected;
  };
  const Case cases[] = {
      {106, true, 10, V::rotate, 110},    {100, true, 10, V::brightness, 110}, {107, true, 10, V::shadows, 0.5},
      {106, true, 1, V::rotate, 110},     {100, true, 1, V::brightness, 101},  {107, true, 1, V::shadows, 0.05},
      {101, false, 10, V::contrast, 90},  {108, false, 1, V::highlights, 0},   {103, true, 10, V::gamma, 110},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    ODBrightnessContrastValues values;
    EXPECT_TRUE(values.sliderAskChange(k.tag, k.up, k.steps));
    EXPECT_DOUBLE_EQ(values.value(k.value), k.expected);
  }
  ODBrightnessContrastValues values;
  EXPECT_FALSE(values.sliderAskChange(109, true, 1));
  EXPECT_FALSE(values.hasChangesToApply());

  ODCoreImageAdjustValues fast;
  EXPECT_TRUE(fast.sliderAskChange(100, true, 10, -1, 1));
  EXPECT_DOUBLE_EQ(fast.adjustBrightness(), 0.1);
  EXPECT_TRUE(fast.sliderAskChange(106, false, 1, 0, 200));
  EXPECT_DOUBLE_EQ(fast.adjustRotate(), 90);
  fast.setValue(C::brightness, 0.995);
  EXPECT_TRUE(fast.sliderAskChange(100, true, 10, -1, 1));
  EXPECT_DOUBLE_EQ(fast.adjustBrightness(), 1.0);
  EXPECT_FALSE(fast.sliderAskChange(100, true, 10, -1, 1));  // at the edge: nothing stored
  EXPECT_FALSE(fast.sliderAskChange(105, true, 1, 0, 200));  // levels are not a fast value
}

// Only gamma and rotation changed: the one "Adjust" step first, then gamma, then the
// turn. Nothing changed: no operation. Both store the nine last values; a fresh
// installation's last values are the neutral ones in both panels.
TEST_F(AdjustmentPanelRules, ApplyStepsAndLastValues) {
  ODBrightnessContrastValues fresh;
  fresh.setValue(V::brightness, 150);
  fresh.lastValues(*store);
  EXPECT_FALSE(fresh.hasChangesToApply()) << "contrast " << fresh.adjustContrast() << ", sharpness "
                                          << fresh.adjustSharpness();
  ODCoreImageAdjustValues fastFresh;
  fastFresh.setValue(C::gamma, 2);
  fastFresh.lastValues(*store);
  EXPECT_FALSE(fastFresh.hasChangesToApply());

  using Step = ODBrightnessContrastValues::Step;
  ODBrightnessContrastValues values;
  EXPECT_TRUE(values.applySteps().empty());
  values.setAdjustGamma(150);
  values.setAdjustRotate(120);
  EXPECT_EQ(values.applySteps(), (std::vector<Step>{{"prepareToAdjust", {}},
                                                    {"adjustColorsByGamma", {150}},
                                                    {"adjustColorsByRotate", {120}}}));
  values.setAdjustBrightness(130);
  values.setAdjustShadows(0.2);
  const std::vector<Step> all = values.applySteps();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1], (Step{"adjustColorsByBrightness", {130, 130, 130, 100, 100, 100, 100, 0, 0, 0}}));
  EXPECT_EQ(all[3], (Step{"adjustColorsByShadows", {0.2, 0}}));

  // A shadows value that is not a number is a change, but never applied.
  ODBrightnessContrastValues odd;
  odd.setAdjustShadows(NAN);
  EXPECT_TRUE(odd.hasChangesToApply());
  EXPECT_TRUE(odd.applySteps().empty());

  ODBrightnessContrastValues nothing;
  EXPECT_TRUE(nothing.applyNow(nullptr, *store));
  EXPECT_EQ(store->integerForKey("ODAdjustGammaLast"), 100);
  ASSERT_TRUE(values.applyNow(nullptr, *store));
  EXPECT_EQ(store->integerForKey("ODAdjustGammaLast"), 150);
  EXPECT_EQ(store->integerForKey("ODAdjustBrightnessLast"), 130);
  EXPECT_DOUBLE_EQ(store->doubleForKey("ODAdjustShadowsLast"), 0.2);
  ODBrightnessContrastValues again;
  again.lastValues(*store);
  EXPECT_EQ(again.adjustRotate(), 120);
  EXPECT_DOUBLE_EQ(again.adjustShadows(), 0.2);

  // A stored value beyond the range comes back clamped; a fast value that is no number
  // is not taken.
  store->setInteger(900, "ODAdjustSharpnessLast");
  store->setObject(PropertyValue("x"), "ODAdjustmentCoreImageBrightness");
  store->setDouble(1.5, "ODAdjustmentCoreImageGamma");
  again.lastValues(*store);
  EXPECT_EQ(again.adjustSharpness(), 500);
  ODCoreImageAdjustValues fast;
  fast.lastValues(*store);
  EXPECT_DOUBLE_EQ(fast.adjustBrightness(), 0);
  EXPECT_DOUBLE_EQ(fast.value(C::gamma), 1.5);
}

// Brightness +20 applied to a picture: the one "Adjust" step, every channel 20 higher
// and held at 255; Undo gives the picture back.
TEST_F(AdjustmentPanelRules, StandardApplyChangesThePixelsAsOneStep) {
  auto bridge = modelOf(rgbContext(6, 4, [](std::size_t x, std::size_t y) {
    return RGB{std::uint8_t(40 * x + 10), std::uint8_t(240 + y * 5), std::uint8_t(3 + x + y)};
  }));
  const std::uint64_t before = documentHash(bridge->docData().get());
  ODBrightnessContrastValues values;
  values.setAdjustBrightness(120);
  ASSERT_TRUE(values.applyNow(bridge.get(), *store));
  CGContextRef image = getCurrentImageContext(bridge->docData().get());
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 6; ++x) {
      const RGB expected{std::uint8_t(std::min<int>(255, int(40 * x + 30))), std::uint8_t(std::min<int>(255, int(260 + y * 5))),
                         std::uint8_t(23 + x + y)};
      EXPECT_EQ(rgbAt(image, x, y), expected) << x << "," << y;
    }
  ASSERT_TRUE(manager->canUndo());
  manager->undo();
  drainMainQueue();
  EXPECT_EQ(documentHash(bridge->docData().get()), before);
}

// While bound, every value set reaches the document data (the core's preview); the
// document data goes back to neutral on its own.
TEST_F(AdjustmentPanelRules, BoundValuesReachTheDocumentData) {
  auto bridge = picture();
  ODBrightnessContrastValues values;
  values.setAdjustContrast(90);
  values.updateAdjustSettingsForDocumentData(*bridge);
  values.bindDocumentData(bridge);
  EXPECT_EQ(bridge->adjustContrast(), 90);
  values.setAdjustBrightness(250);
  values.setAdjustHighlights(0.4);
  EXPECT_EQ(bridge->adjustBrightness(), 200);
  EXPECT_DOUBLE_EQ(bridge->adjustHighlights(), 0.4);
  values.unbindDocumentData();
  values.setAdjustBrightness(10);
  EXPECT_EQ(bridge->adjustBrightness(), 200);
  ODBrightnessContrastValues::resetDocumentData(*bridge);
  EXPECT_EQ(bridge->adjustBrightness(), 100);
  EXPECT_EQ(bridge->adjustContrast(), 100);
  EXPECT_DOUBLE_EQ(bridge->adjustHighlights(), 0);
}

// The gamma slider runs against the filter's power: above the identity the power falls
// towards the slider's minimum, below it rises towards its maximum.
TEST_F(AdjustmentPanelRules, GammaMapping) {
  struct Case {
    double v, power;
  };
  for (const Case& k : {Case{4, 0.25}, Case{0.25, 4}, Case{2.5, 0.625}, Case{1, 1}, Case{0.625, 2.5}}) {
    SCOPED_TRACE(k.v);
    EXPECT_DOUBLE_EQ(coreImageGammaPower(k.v, 1, 0.25, 4), k.power);
  }
  // The filters' own identities and slider ranges.
  ODCoreImageAdjustValues fast;
  EXPECT_DOUBLE_EQ(fast.identity(C::gamma), 1);
  EXPECT_DOUBLE_EQ(fast.minimum(C::gamma), 0.25);
  EXPECT_DOUBLE_EQ(fast.maximum(C::gamma), 4);
  EXPECT_DOUBLE_EQ(fast.identity(C::brightness), 0);
  EXPECT_DOUBLE_EQ(fast.brightnessMin(), -1);
  EXPECT_DOUBLE_EQ(fast.identity(C::contrast), 1);
  EXPECT_DOUBLE_EQ(fast.identity(C::sharpness), 0);
  EXPECT_DOUBLE_EQ(fast.sharpenMax(), 2);
  EXPECT_FALSE(fast.brightnessToolTip().empty());
  EXPECT_DOUBLE_EQ(fast.identity(C::rotate), 100);
  EXPECT_FALSE(fast.hasChangesToApply());
}

// The chain: at neutral values the result has the input's pixels; brightness +0.2 lifts
// every component by 51 levels; a turn of 10 degrees (value 200) is about the centre,
// whose colour stays.
TEST_F(AdjustmentPanelRules, FastChainOnAPicture) {
  ContextPtr source = rgbContext(9, 9, [](std::size_t x, std::size_t y) {
    return RGB{std::uint8_t(20 * x), std::uint8_t(20 * y), std::uint8_t(100)};
  });
  CGPtr<CGImage> image(CGBitmapContextCreateImage(source.get()));
  CIImageRef input = CIImage::imageWithCGImage(image.get());
  ODCoreImageAdjustValues fast;
  fast.setInputImage(input);

  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> port(CGBitmapContextCreate(nullptr, 1, 1, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  auto ci = CIContext::contextWithCGContext(port.get());
  const auto pixel = [&](const CIImageRef& out, int x, int y) {
    CGPtr<CGImage> made(ci->createCGImage(out.get(), CGRectMake(0, 0, 9, 9)));
    ContextPtr c(ODQCreateBitmapContextForColorModel(9, 9, 32, kODQModelRGB, false));
    CGContextDrawImage(c.get(), CGRectMake(0, 0, 9, 9), made.get());
    return rgbAt(c.get(), std::size_t(x), std::size_t(y));
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pixel(fast.resultImage(), i, 8 - i), rgbAt(source.get(), i, 8 - i)) << i;
  fast.setValue(C::brightness, 0.2);
  EXPECT_TRUE(fast.hasChangesToApply());
  const RGB lifted = pixel(fast.resultImage(), 2, 3);
  const RGB was = rgbAt(source.get(), 2, 3);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(lifted[c], was[c] + 51, 1) << c;

  fast.reset();
  fast.setValue(C::rotate, 200);
  const RGB centre = pixel(fast.resultImage(), 4, 4);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], rgbAt(source.get(), 4, 4)[c], 2) << c;
}

}  // namespace
}  // namespace od
