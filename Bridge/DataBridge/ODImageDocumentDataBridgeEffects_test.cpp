#include <gtest/gtest.h>

#include <chrono>

#include "Backend/Shared/Entries/ImageCommandEntries.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

class DataBridgeEffects : public DataBridgeCommands {
 protected:
  std::shared_ptr<ODImageDocumentDataBridge> picture(std::size_t w = 16, std::size_t h = 12) {
    return modelOf(rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return (x + y) % 5 == 0 ? RGB{250, 250, 250} : RGB{std::uint8_t(13 * x + 7), std::uint8_t(19 * y + 3), 120};
    }));
  }
};

// Every row: its step, its answer and its refresh; undo gives the picture of before, redo
// the picture after.
TEST_F(DataBridgeEffects, RowsRecordTheirStepAnswerAndRefresh) {
  struct Case {
    const char* name;
    std::function<bool(ODImageDocumentDataBridge&)> run;
    const char* step;  // null: none recorded
    bool answer;
    std::size_t refreshes;
  };
  const Case cases[] = {
      {"despeckle 0", [](auto& b) { return b.applyDespeckle(0, 0.5); }, nullptr, false, 0},
      {"despeckle", [](auto& b) { return b.applyDespeckle(2, 0.9); }, "Despeckle", true, 1},
      {"noise", [](auto& b) { return b.applyAddNoise(30); }, "Add Noise", true, 1},
      {"freeze", [](auto& b) { return b.applyFreeze(); }, "Freeze", true, 1},
      {"atmosphere", [](auto& b) { return b.applyAtmosphere(); }, "Atmosphere", true, 1},
      {"thermic", [](auto& b) { return b.applyTermographic(); }, "Thermic", true, 1},
      {"average", [](auto& b) { return b.applyAverage(); }, "Average", true, 1},
      {"gradient", [](auto& b) { return b.applyGradientIntensity(); }, "Gradient Intensity", true, 1},
      {"edges", [](auto& b) { return b.applyEdges(); }, "Edges", true, 1},
      {"temperature", [](auto& b) { return b.applyTemperature(); }, "Color Temperature", true, 1},
      {"grid", [](auto& b) { b.applyOverlayGridWithWidth(5, 1, RGBColor{65535, 0, 0}); return true; },
       "Overlay Grid", true, 1},
      {"rotation", [](auto& b) { b.applyRotationWithAngle(30); return true; }, "Rotate", true, 1},
      {"repeat", [](auto& b) { b.applyEffectsRepeat(); return true; }, "Repeat", true, 1},
      {"remove blue", [](auto& b) { b.applyEffectsRemoveBlueChannel(); return true; }, "Remove Blue", true, 1},
      {"matrix plug-in 0", [](auto& b) { b.performMatrixPluginFilterWithIndex(0); return true; }, nullptr, true, 1},
      {"edge mask", [](auto& b) { b.applyEdgeFromURL("file:///nothing", {}, {}); return true; }, nullptr, true, 0},
  };
  defaults->setInteger(3, "ODEffectsRepeatX");
  defaults->setInteger(2, "ODEffectsRepeatY");
  defaults->setInteger(40, "ODTemperatureAmount");
  defaults->setInteger(60, "ODTemperatureStrength");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto bridge = picture();
    const std::uint64_t before = hashOf(*bridge);
    Recorder recorder(*bridge, {"imageContext"});
    EXPECT_EQ(k.run(*bridge), k.answer);
    EXPECT_EQ(recorder.count("did imageContext"), k.refreshes);
    if (!k.step) {
      EXPECT_FALSE(manager->canUndo());
      EXPECT_EQ(hashOf(*bridge), before);
      continue;
    }
    EXPECT_EQ(manager->undoActionName(), k.step);
    const std::uint64_t after = hashOf(*bridge);
    // The picture has no strong blue and no edge the edge filter keeps.
    if (std::string(k.name) != "remove blue" && std::string(k.name) != "edges") {
      EXPECT_NE(after, before);
    }
    expectUndoRedo(*bridge, before, after);
  }
}

TEST_F(DataBridgeEffects, RepeatTilesTheCounts) {
  defaults->setInteger(3, "ODEffectsRepeatX");
  defaults->setInteger(2, "ODEffectsRepeatY");
  auto bridge = picture(100, 50);
  bridge->applyEffectsRepeat();
  EXPECT_EQ(bridge->imageWidth(), 300);
  EXPECT_EQ(bridge->imageHeight(), 100);
  CGContextRef image = getCurrentImageContext(bridge->docData().get());
  for (std::size_t i : {0u, 1u, 2u})
    for (std::size_t j : {0u, 1u}) EXPECT_EQ(rgbAt(image, 100 * i + 7, 50 * j + 9), rgbAt(image, 7, 9));
}

// After the user filter the history holds exactly its own step.
TEST_F(DataBridgeEffects, TheUserFilterLeavesOneFilterStep) {
  auto bridge = picture();
  bridge->applyFreeze();
  bridge->applyEdges();
  ASSERT_EQ(manager->undoCount(), 2u);
  const std::int64_t sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  EXPECT_TRUE(bridge->applyUserDefinedFilterForMatrix(sharpen));
  EXPECT_EQ(manager->undoCount(), 1u);
  EXPECT_EQ(manager->undoActionName(), "Filter");
}

// Spacing 10 on 25 x 25: lines through columns and rows 0, 10 and 20, nothing between.
TEST_F(DataBridgeEffects, TheOverlayGridStepsFromZero) {
  auto bridge = modelOf(solidContext(25, 25, 255, 255, 255));
  bridge->applyOverlayGridWithWidth(10, 1, RGBColor{0, 0, 65535});
  CGContextRef image = getCurrentImageContext(bridge->docData().get());
  auto columnIsLine = [&](std::size_t x) {
    for (std::size_t y = 0; y < 25; ++y)
      if (rgbAt(image, x, y) != RGB{0, 0, 255}) return false;
    return true;
  };
  auto rowIsLine = [&](std::size_t y) {  // y from the bottom, as the image counts
    for (std::size_t x = 0; x < 25; ++x)
      if (rgbAt(image, x, 24 - y) != RGB{0, 0, 255}) return false;
    return true;
  };
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(columnIsLine(i), i % 10 == 0) << "column " << i;
    EXPECT_EQ(rowIsLine(i), i % 10 == 0) << "row " << i;
  }
}

// Unskew: no points is nothing at all; more than the record holds keeps ten; a point
// beyond 16 bits is refused before any step.
TEST_F(DataBridgeEffects, UnskewKeepsTenPointsAndRefusesWideCoordinates) {
  auto none = picture(40, 40);
  drainMainQueue();
  Recorder recorder(*none, {"imageContext"});
  const auto start = std::chrono::steady_clock::now();
  none->applyUnskewWithPoints(nullptr, 0, nullptr, nullptr);
  const CGPoint one[1] = {{1, 1}};
  none->applyUnskewWithPoints(one, 0, nullptr, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  drainMainQueue();
  EXPECT_TRUE(recorder.events.empty()) << testing::PrintToString(recorder.events);
  EXPECT_FALSE(manager->canUndo());

  std::vector<CGPoint> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(CGPointMake(2 + i, 3 + 2 * i));
  auto many = picture(40, 40);
  many->applyUnskewWithPoints(twelve.data(), 12, nullptr, nullptr);
  const T_BildRecS* r = many->docData()->bildPtr();
  EXPECT_EQ(r->SonderPktAnz, 10);
  EXPECT_EQ(r->SonderArr[9].h, 11);
  EXPECT_EQ(r->SonderArr[9].v, 21);

  auto wide = picture(40, 40);
  const std::uint64_t before = hashOf(*wide);
  const CGPoint far[4] = {{0, 0}, {70000, 0}, {0, 10}, {10, 10}};
  wide->applyUnskewWithPoints(far, 4, nullptr, nullptr);
  EXPECT_EQ(wide->docData()->bildPtr()->SonderPktAnz, 0);
  EXPECT_EQ(hashOf(*wide), before);
  EXPECT_FALSE(manager->canUndo());
}

// Red eye with pupil: equal points change nothing but answer YES and announce the
// selection; a selection touching the eye rectangle gives message 195; a red pupil
// inside is removed and the eye area shrunk towards its centre.
TEST_F(DataBridgeEffects, RedEyeWithPupil) {
  auto bridge = modelOf(rgbContext(60, 50, [](std::size_t x, std::size_t y) {
    const bool pupil = x >= 25 && x < 35 && y >= 20 && y < 30;
    return pupil ? RGB{230, 20, 20} : RGB{std::uint8_t(100 + x), 90, std::uint8_t(60 + y)};
  }));
  ODDocumentData* d = bridge->docData().get();
  {
    const std::uint64_t before = hashOf(*bridge);
    Recorder recorder(*bridge, {"selectionShape"});
    EXPECT_TRUE(bridge->applyRedEyeProWithStartPoint(CGPointMake(5, 5), CGPointMake(5, 5)));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"will selectionShape", "did selectionShape"}));
    EXPECT_EQ(hashOf(*bridge), before);
  }
  // The selection (20..40 x 15..35 from the bottom) touches the rectangle's left side.
  bridge->makeSelectionWithRect(CGRectMake(20, 15, 20, 20), 0, false);
  const std::uint64_t before = hashOf(*bridge);
  alerts.clear();
  bridge->applyRedEyeProWithStartPoint(CGPointMake(20, 10), CGPointMake(50, 40));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].message.find("Remove Red Eye Pro requires"), std::string::npos) << alerts[0].message;
  EXPECT_EQ(hashOf(*bridge), before);

  setParamRedEyeReduceLevelForPro(params, 20);
  // The removal floats the selection before its step: undo comes back to the floated
  // selection, so that is the state to compare with.
  ASSERT_TRUE(bridge->hasSelectedContext());
  const std::uint64_t floated = hashOf(*bridge);
  bridge->applyRedEyeProWithStartPoint(CGPointMake(10, 5), CGPointMake(50, 45));
  EXPECT_EQ(manager->undoActionName(), "Red Eye");
  CGContextRef image = getCurrentImageContext(d);
  const RGB centre = rgbAt(image, 30, 49 - 25);
  EXPECT_LT(centre[0], 120) << "the pupil is no longer red";
  expectUndoRedo(*bridge, floated, hashOf(*bridge));
}

TEST_F(DataBridgeEffects, ThePupilIsShrunkByTheReduceLevel) {
  struct Case {
    CGRect eye;
    SInt32 level;
    CGRect pupil;
  };
  const Case cases[] = {
      {CGRectMake(10, 20, 40, 30), 20, CGRectMake(14, 23, 32, 24)},
      {CGRectMake(0, 0, 12, 12), 20, CGRectMake(0, 0, 0, 0)},  // 9 is not above 10
      {CGRectMake(50, 50, -40, -30), 50, CGRectMake(20, 27, 20, 15)},
  };
  for (const Case& k : cases) {
    const CGRect got = redEyePupilRect(k.eye, k.level);
    EXPECT_EQ(got.origin.x, k.pupil.origin.x);
    EXPECT_EQ(got.origin.y, k.pupil.origin.y);
    EXPECT_EQ(got.size.width, k.pupil.size.width);
    EXPECT_EQ(got.size.height, k.pupil.size.height);
  }
}

// A picture drawn by a filter outside the core comes back as one "Plug-in" step, and the
// input drawn as background shows where the output is transparent.
TEST_F(DataBridgeEffects, FilterResultsComeBackAsPlugInSteps) {
  auto bridge = picture(8, 8);
  const std::uint64_t before = hashOf(*bridge);
  ContextPtr red = solidContext(8, 8, 255, 0, 0);
  CGPtr<CGImage> image(CGBitmapContextCreateImage(red.get()));
  bridge->applyCoreImageFilterWithCGImage(image.get(), true);
  EXPECT_EQ(manager->undoActionName(), "Plug-in");
  EXPECT_EQ(rgbAt(getCurrentImageContext(bridge->docData().get()), 3, 3), (RGB{255, 0, 0}));
  expectUndoRedo(*bridge, before, hashOf(*bridge));
}

}  // namespace
}  // namespace od
