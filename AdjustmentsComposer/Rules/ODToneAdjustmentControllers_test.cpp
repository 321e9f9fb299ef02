/*
 * Checks that the tone controllers, their effects and their views stay in step in both directions.
 * Apart from the pure conversion test, a test builds a fixture that ties an effect set, an undo
 * manager and a controller stack together, fetches a controller by class and its effect by type,
 * then edits one side and reads the other. Levels turn a grey knob's position into a medium value,
 * curves keep a combined curve beside three channels, and colour balance routes three values
 * through a facet index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerStack.h"
#include "AdjustmentsComposer/Rules/ODToneAdjustmentControllers.h"
#include "Bridge/Undo/ODUndoManager.h"

namespace od {
namespace {

// The stack is built from the effects and the undo manager, so both must stay declared ahead of
// it. Tests read and write the effects held here to see what the controllers did.
struct ToneFixture {
  ODImageEffects effects = [] {
    ODImageEffects e = ODImageEffects::defaultEffectSet();
    e.sortInDefaultOrder();
    return e;
  }();
  ODUndoManager undo;
  ODComposerAdjustmentStack stack{effects, undo, [] {
                                    ODComposerAdjustmentStack::Hooks h;
                                    // Answers that an image is loaded, so the controllers can be
                                    // driven without a picture file.
                                    h.imageLoaded = [] { return true; };
                                    return h;
                                  }()};
  ToneFixture() { stack.addControllersForImageAdjustments(); }
  template <class C>
  std::shared_ptr<C> controller() {
    // The first controller that casts to C wins; null when the stack holds none.
    for (const auto& c : stack.effectControllers())
      if (auto t = std::dynamic_pointer_cast<C>(c)) return t;
    return nullptr;
  }
  template <class E>
  E* effect(unsigned type) {
    // The cast is unchecked: E has to be the class that belongs to the type number.
    return static_cast<E*>(effects.fetchEffectOfType(type));
  }
};

TEST(ComposerLevels, GreyPointAndMediumConvertBothWays) {
  // The medium is twice the grey's distance from the high end, divided by the range: grey 63.5
  // between 0 and 254 gives 2 * 190.5 / 254 = 1.5. So it falls from 2 at the low end to 0 at the
  // high end.
  struct Case {
    double low, grey, high, medium;
  } cases[] = {
      {0, 127, 254, 1.0},
      {0, 63.5, 254, 1.5},
      {0, 0, 255, 2.0},
      {0, 255, 255, 0.0},
      {20, 120, 220, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ODLevelsImageAdjustmentController::mediumForGrey(c.low, c.grey, c.high), c.medium) << c.grey;
  // Back, the knob stays strictly between the black and the white knob.
  EXPECT_DOUBLE_EQ(ODLevelsImageAdjustmentController::greyForMedium(0, 0, 255), 254);
  // A medium of 2 would put the grey on the black knob at 10, so it is held one level above it, at
  // 11.
  EXPECT_DOUBLE_EQ(ODLevelsImageAdjustmentController::greyForMedium(2, 10, 255), 11);
  EXPECT_DOUBLE_EQ(ODLevelsImageAdjustmentController::greyForMedium(1.5, 0, 254), 63.5);
}

TEST(ComposerLevels, ViewsAndEffectFollowEachOtherWithWholeLevels) {
  ToneFixture f;
  auto levels = f.controller<ODLevelsImageAdjustmentController>();
  ASSERT_TRUE(levels);
  ODLevelsViewState input(9, 9);
  ODOutLevelsViewState output(9, 9);
  levels->setLevelsViews(&input, &output);
  auto* e = f.effect<ODImageEffectLevels>(kEffectLevels);

  input.setLow(10.7);
  EXPECT_EQ(e->low, 10);
  EXPECT_DOUBLE_EQ(input.low(), 10);  // the knob settles on the lower whole level
  EXPECT_NEAR(e->medium, 1.0, 1e-9);  // the grey knob kept its relative place
  output.setOuthigh(200.9);
  EXPECT_EQ(e->outHigh, 200);

  // The effect's values reach the views (undo, a load).
  const std::size_t steps = f.undo.undoCount();
  EXPECT_GE(steps, 2u);
  ASSERT_TRUE(f.undo.undo());
  EXPECT_EQ(e->outHigh, 255);
  EXPECT_DOUBLE_EQ(output.outhigh(), 255);
  e->medium = 0;
  e->high = 200;
  // The fields above were written directly, so this call makes the controller carry them to the
  // views.
  levels->effectSettingsChanged();
  EXPECT_DOUBLE_EQ(input.high(), 200);
  // The view's medium is a knob position, not the effect's ratio: a ratio of 0 would land on the
  // white knob at 200 and is held to 199.
  EXPECT_DOUBLE_EQ(input.medium(), 199);
  // The views are locals that end before the fixture does, so the controller lets go of them
  // first.
  levels->setLevelsViews(nullptr, nullptr);
}

TEST(ComposerCurves, AllChannelsEditsAreOneStepAndTheCombinedCurveFollows) {
  ToneFixture f;
  auto curves = f.controller<ODCurvesImageAdjustmentController>();
  ASSERT_TRUE(curves);
  ODCurvesViewState view(ODCurvesViewLook{}, ODCurvesPointSource::delegate);
  curves->setCurvesView(&view);
  auto* e = f.effect<ODImageEffectCurves>(kEffectCurves);
  const std::vector<CGPoint> bent = {{0, 0}, {100, 150}, {255, 255}};

  // A red edit alone leaves the combined curve at the identity.
  view.setCurrentCurveIndex(1);
  view.setPoints(bent);
  curves->curvesViewDidUpdate();
  EXPECT_EQ(e->redCurve, bent);
  EXPECT_EQ(curves->allPoints(), ODImageEffectCurves::identityCurve());
  EXPECT_EQ(e->greenCurve, ODImageEffectCurves::identityCurve());

  // Index 0 sets all three in one step.
  view.setCurrentCurveIndex(0);
  const std::vector<CGPoint> lifted = {{0, 20}, {255, 255}};
  view.setPoints(lifted);
  const std::size_t before = f.undo.undoCount();
  curves->curvesViewDidUpdate();
  EXPECT_EQ(f.undo.undoCount(), before + 1);
  EXPECT_EQ(e->redCurve, lifted);
  EXPECT_EQ(e->blueCurve, lifted);
  EXPECT_EQ(curves->allPoints(), lifted);
  // A reload finds the common curve again.
  curves->setImageAdjustment(curves->imageAdjustment());
  curves->invalidateDataPresentation();
  EXPECT_EQ(curves->allPoints(), lifted);

  // One undo takes all three channels back together. Red returns to its bent curve, not to the
  // identity, because the red edit was a step of its own.
  ASSERT_TRUE(f.undo.undo());
  EXPECT_EQ(e->redCurve, bent);
  EXPECT_EQ(e->greenCurve, ODImageEffectCurves::identityCurve());
  EXPECT_EQ(curves->allPoints(), ODImageEffectCurves::identityCurve());

  // The view shows the curve of its index.
  view.setCurrentCurveIndex(1);
  EXPECT_EQ(view.points(), bent);
  view.setCurrentCurveIndex(0);
  EXPECT_EQ(view.points(), ODImageEffectCurves::identityCurve());
  curves->setCurvesView(nullptr);
}

TEST(ComposerCurves, CurveFilesNeedFourCurves) {
  ToneFixture f;
  auto curves = f.controller<ODCurvesImageAdjustmentController>();
  auto* e = f.effect<ODImageEffectCurves>(kEffectCurves);
  const std::vector<CGPoint> c1 = {{0, 10}, {255, 255}}, c2 = {{0, 0}, {128, 100}, {255, 255}};
  // Two curves are refused as a whole, and the effect keeps its identity curves.
  EXPECT_FALSE(curves->takeCurvesFromFile({c1, c2}));
  EXPECT_EQ(e->redCurve, ODImageEffectCurves::identityCurve());
  // The order is combined, red, green, blue. The combined curve is taken as given, even though the
  // channels differ from each other.
  EXPECT_TRUE(curves->takeCurvesFromFile({c1, c2, c1, c2}));
  EXPECT_EQ(curves->allPoints(), c1);
  EXPECT_EQ(e->redCurve, c2);
  EXPECT_EQ(e->greenCurve, c1);
  EXPECT_EQ(curves->curvesForFile(), (std::vector<std::vector<CGPoint>>{c1, c2, c1, c2}));
}

TEST(ComposerColorBalance, FacetsRouteValuesAndAnnouncements) {
  ToneFixture f;
  auto balance = f.controller<ODColorBalanceImageAdjustmentController>();
  ASSERT_TRUE(balance);
  auto* e = f.effect<ODImageEffectColorBalance>(kEffectColorBalance);
  std::vector<std::string> heard;
  balance->setValueAnnounced([&](const std::string& name) { heard.push_back(name); });

  balance->setCurrentFacetIndex(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"valueCyanRed", "valueMagentaGreen", "valueYellowBlue"}));
  heard.clear();
  // With facet 2 current the value lands in the midtones field and the other three magenta-green
  // fields stay at zero.
  balance->setValue(ODColorBalanceImageAdjustmentController::magentaGreen, 0.25);
  EXPECT_DOUBLE_EQ(e->midtonesMagentaGreen, 0.25);
  EXPECT_DOUBLE_EQ(e->allMagentaGreen + e->shadowsMagentaGreen + e->highlightsMagentaGreen, 0);
  EXPECT_FALSE(heard.empty());

  // Another facet's key announces nothing; the current facet's does.
  balance->setCurrentFacetIndex(1);
  heard.clear();
  balance->effectValueChanged("highlightsYellowBlue");
  EXPECT_TRUE(heard.empty());
  balance->effectValueChanged("shadowsCyanRed");
  // A single key of the current facet announces all three values, not just the one that changed.
  EXPECT_EQ(heard.size(), 3u);

  balance->setCurrentFacetIndex(7);
  EXPECT_DOUBLE_EQ(balance->valueCyanRed(), 0);
  // An index without a facet reads as 0 and drops what is written to it.
  balance->setValue(ODColorBalanceImageAdjustmentController::cyanRed, 0.3);
  EXPECT_DOUBLE_EQ(e->allCyanRed + e->shadowsCyanRed + e->midtonesCyanRed + e->highlightsCyanRed, 0);

  // Facet values add to the all-tones value, held to 0.5.
  e->allCyanRed = 0.4;
  e->shadowsCyanRed = 0.3;
  // 0.4 for all tones plus 0.3 for the shadows would make 0.7, which is held to 0.5.
  EXPECT_DOUBLE_EQ(e->effectiveShifts()[0], 0.5);
  // Setting the effect brings the panel back to all tones.
  balance->setImageAdjustment(balance->imageAdjustment());
  EXPECT_EQ(balance->currentFacetIndex(), 0);
  EXPECT_DOUBLE_EQ(balance->valueCyanRed(), 0.4);
}

}  // namespace
}  // namespace od
