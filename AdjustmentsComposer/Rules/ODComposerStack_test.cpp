/*
 * Exercises the adjustment stack against a real undo manager and the default effect set, with
 * hooks that only count calls and a flag standing for a loaded image. Tests change values through
 * a controller or call a stack command, then check effect values, order, step counts and action
 * names before and after undo and redo. Order is compared by effect type, while the pairing of
 * controllers with effects is compared by pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerStack.h"
#include "Bridge/Undo/ODUndoManager.h"

namespace od {
namespace {

// The composer's stack over the default set, with an "image loaded" switch.
struct StackFixture {
  // Sorted before the stack is built, so the controllers are created in the order the tests
  // expect.
  ODImageEffects effects = [] {
    ODImageEffects e = ODImageEffects::defaultEffectSet();
    e.sortInDefaultOrder();
    return e;
  }();
  ODUndoManager undo;
  // Read by the hook at each call, so a test can switch recording on or off midway.
  bool loaded = true;
  int listNotes = 0, refreshes = 0;
  std::size_t lastListIndex = 0;
  // Declared last because members are initialised in order: the stack takes references to effects
  // and undo, and its hooks use the flag and counters above. It is also destroyed first.
  ODComposerAdjustmentStack stack{effects, undo, [this] {
                                    ODComposerAdjustmentStack::Hooks h;
                                    h.imageLoaded = [this] { return loaded; };
                                    h.listChanged = [this](std::size_t i) {
                                      ++listNotes;
                                      lastListIndex = i;
                                    };
                                    h.controllerNeedsRefresh = [this](const auto&, bool) { ++refreshes; };
                                    return h;
                                  }()};
  StackFixture() { stack.addControllersForImageAdjustments(); }

  // Searches by controller class, so it works wherever a move has put the controller. The tests
  // use the result unchecked and rely on the default set containing it.
  std::shared_ptr<ODHighlightsShadowsImageAdjustmentController> highlights() {
    for (const auto& c : stack.effectControllers())
      if (auto hs = std::dynamic_pointer_cast<ODHighlightsShadowsImageAdjustmentController>(c)) return hs;
    return nullptr;
  }
  ODImageEffectHighlightsShadows* hsEffect() {
    // The static cast is valid because the lookup is by the type number belonging to that class.
    return static_cast<ODImageEffectHighlightsShadows*>(effects.fetchEffectOfType(kEffectHighlightsShadows));
  }
  std::vector<unsigned> order() const {
    std::vector<unsigned> types;
    for (const auto& e : effects.effects()) types.push_back(e->effectType());
    return types;
  }
  bool controllersMatchStack() const {
    const auto& controllers = stack.effectControllers();
    if (controllers.size() != effects.effects().size()) return false;
    for (std::size_t i = 0; i < controllers.size(); ++i)
      if (controllers[i]->imageAdjustment() != effects.effects()[i]) return false;
    return true;
  }
};

TEST(ComposerStack, ControllersFollowTheStackOneForEachEffect) {
  StackFixture f;
  EXPECT_EQ(f.stack.effectControllers().size(), 9u);
  EXPECT_TRUE(f.controllersMatchStack());
  // The default order does not follow the type numbers: 9 and 5 come ahead of 1. The expected
  // orders in the move test are built from this list.
  EXPECT_EQ(f.order(), (std::vector<unsigned>{9, 5, 1, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(f.stack.fetchEffectOfType(kEffectCurves)->effectType(), 6u);
}

TEST(ComposerStack, ValueChangesAreStepsOnlyWithAnImage) {
  StackFixture f;
  f.loaded = false;
  // Leaves no step but still moves the snapshot from the default to 0.4, which is where the second
  // undo below has to land.
  f.highlights()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.4);
  EXPECT_EQ(f.undo.undoCount(), 0u);

  f.loaded = true;
  f.highlights()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.6);
  f.highlights()->setValue(ODHighlightsShadowsImageAdjustmentController::kHighlightsTag, 1.2);
  ASSERT_EQ(f.undo.undoCount(), 2u);
  EXPECT_EQ(f.undo.undoActionName(), "");
  // Steps come back newest first: this one returns highlights from 1.2 to 1.0 and leaves shadows
  // at 0.6, since each step holds the whole effect as it was before that change.
  ASSERT_TRUE(f.undo.undo());
  EXPECT_DOUBLE_EQ(f.hsEffect()->highlights, 1.0);
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.6);
  ASSERT_TRUE(f.undo.undo());
  // Back to the value of the change made without an image: it was the state undo starts from.
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.4);
  // Each undo refreshes the controller whose effect it restored, so two undos give at least two
  // calls.
  EXPECT_GE(f.refreshes, 2);
  ASSERT_TRUE(f.undo.redo());
  ASSERT_TRUE(f.undo.redo());
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.6);
  EXPECT_DOUBLE_EQ(f.hsEffect()->highlights, 1.2);
}

TEST(ComposerStack, ResetOneAdjustmentUndoesInOneStep) {
  StackFixture f;
  f.highlights()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.5);
  f.highlights()->setValue(ODHighlightsShadowsImageAdjustmentController::kHighlightsTag, 1.5);
  const std::size_t index = f.effects.indexOfEffectByType(kEffectHighlightsShadows);
  // Counted here so that the two value changes above do not matter; the reset itself has to add
  // exactly one.
  const std::size_t before = f.undo.undoCount();
  f.stack.resetAdjustmentAtIndex(index);
  EXPECT_EQ(f.undo.undoCount(), before + 1);
  EXPECT_EQ(f.undo.undoActionName(), "Reset Adjustment");
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.0);
  ASSERT_TRUE(f.undo.undo());
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.5);
  // Both values return together, as the step stores a full copy of the effect and not a single
  // key.
  EXPECT_DOUBLE_EQ(f.hsEffect()->highlights, 1.5);
  EXPECT_EQ(f.undo.redoActionName(), "Reset Adjustment");
}

TEST(ComposerStack, MovesAndTheirUndoKeepControllersWithTheirEffects) {
  // Targets are positions in the list after the item is taken out. For 0 to 3, type 9 leaves 5, 1,
  // 2, 3 and so on, and index 3 puts it between 2 and 3.
  struct Case {
    std::size_t from, to;
    std::vector<unsigned> after;
  } cases[] = {
      {2, 100, {9, 5, 2, 3, 4, 6, 7, 8, 1}},  // beyond the end appends
      {0, 3, {5, 1, 2, 9, 3, 4, 6, 7, 8}},
      {8, 0, {8, 9, 5, 1, 2, 3, 4, 6, 7}},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case keeps the order and undo history of one move out of the next.
    StackFixture f;
    const auto original = f.order();
    f.stack.moveAdjustmentAtIndex(c.from, c.to);
    EXPECT_EQ(f.order(), c.after) << c.from << " to " << c.to;
    EXPECT_TRUE(f.controllersMatchStack());
    EXPECT_EQ(f.undo.undoActionName(), "Move Adjustment");
    ASSERT_TRUE(f.undo.undo());
    EXPECT_EQ(f.order(), original) << "undo of " << c.from << " to " << c.to;
    EXPECT_TRUE(f.controllersMatchStack());
    // Undo is itself a move and registers its own inverse, so redo must give the same order again.
    ASSERT_TRUE(f.undo.redo());
    EXPECT_EQ(f.order(), c.after);
  }
  StackFixture same;
  same.stack.moveAdjustmentAtIndex(3, 3);
  // Index 42 is beyond the nine controllers and 3 to 3 changes nothing; neither may leave a step.
  same.stack.moveAdjustmentAtIndex(42, 0);
  EXPECT_EQ(same.undo.undoCount(), 0u);
}

TEST(ComposerStack, RemoveAndInsertAreUndoneByEachOther) {
  StackFixture f;
  const auto original = f.order();
  // Index 4 holds type 3 in the default order.
  f.stack.removeAdjustmentAtIndex(4);
  EXPECT_EQ(f.undo.undoActionName(), "Remove Adjustment");
  EXPECT_EQ(f.lastListIndex, ODComposerAdjustmentStack::kNotFound);
  EXPECT_EQ(f.order().size(), 8u);
  EXPECT_TRUE(f.controllersMatchStack());
  ASSERT_TRUE(f.undo.undo());
  EXPECT_EQ(f.order(), original);
  EXPECT_TRUE(f.controllersMatchStack());
  // Undoing a removal runs an insertion, which sets its own name while registering the inverse, so
  // redo carries the insertion's name.
  EXPECT_EQ(f.undo.redoActionName(), "Add Adjustment");
  // The effect that came back is still followed for undo.
  f.highlights()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.2);
  EXPECT_EQ(f.undo.undoCount(), 1u);
  // Out of range, so it returns early and the count stays at the one value change.
  f.stack.removeAdjustmentAtIndex(99);
  EXPECT_EQ(f.undo.undoCount(), 1u);
}

TEST(ComposerStack, ResetAllRevertAndPresetsAreSingleSteps) {
  StackFixture f;
  f.highlights()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.5);
  // Kept across the reset, revert and preset below, which write into the existing effect objects,
  // so the pointer still shows the stack's values.
  auto* levels = static_cast<ODImageEffectLevels*>(f.effects.fetchEffectOfType(kEffectLevels));
  bool toolReset = false;
  f.stack.resetAll();
  EXPECT_EQ(f.undo.undoActionName(), "Reset All");
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.0);
  ASSERT_TRUE(f.undo.undo());
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.5);

  // Revert reads the saved state; undo returns to the settings before it.
  f.stack.revertToSaved([&] {
    f.effects.reset();
    levels->low = 20;
    // Set inside the reading callback, so the check below proves that revertToSaved called it.
    toolReset = true;
  });
  EXPECT_TRUE(toolReset);
  EXPECT_EQ(f.undo.undoActionName(), "Revert to Saved");
  EXPECT_EQ(levels->low, 20);
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.0);
  ASSERT_TRUE(f.undo.undo());
  // The callback's reset and its write of 20 are undone together, back to the snapshot taken
  // before the revert.
  EXPECT_EQ(levels->low, 0);
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.5);

  // A preset with levels only leaves the other effects as they were.
  ODImageEffects preset;
  auto presetLevels = ODImageEffects::effectOfType(kEffectLevels);
  static_cast<ODImageEffectLevels&>(*presetLevels).high = 200;
  preset.addEffect(presetLevels);
  // With reset false only the levels are overwritten: high goes from 255 to 200, and shadows stay
  // at 0.5.
  f.stack.updateAdjustements(preset, false);
  EXPECT_EQ(levels->high, 200);
  EXPECT_DOUBLE_EQ(f.hsEffect()->shadows, 0.5);
  ASSERT_TRUE(f.undo.undo());
  EXPECT_EQ(levels->high, 255);
}

}  // namespace
}  // namespace od
