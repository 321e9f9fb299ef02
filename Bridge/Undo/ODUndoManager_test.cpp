#include "Bridge/Undo/ODUndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/CoreContextSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// A value edited through the manager the way documents are: each change registers the
// setter with the old value as its inverse.
struct Edited {
  ODUndoManager* undo;
  int value = 0;
  void set(int v) {
    const int old = value;
    undo->registerUndo([this, old] { set(old); });
    value = v;
  }
};

TEST(UndoManager, UndoRedoRoundTripWithNames) {
  ODUndoManager undo;
  Edited e{&undo};
  e.set(1);
  undo.setActionName("One");
  e.set(2);
  undo.setActionName("Two");
  EXPECT_EQ(undo.undoActionName(), "Two");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(e.value, 1);
  EXPECT_EQ(undo.redoActionName(), "Two");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(e.value, 0);
  EXPECT_FALSE(undo.undo());
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(e.value, 1);
  EXPECT_EQ(undo.undoActionName(), "One");
  // A new change drops what could be redone.
  e.set(5);
  EXPECT_FALSE(undo.canRedo());
  EXPECT_EQ(undo.undoCount(), 2u);
}

TEST(UndoManager, GroupsUndoAsOneLastActionFirst) {
  ODUndoManager undo;
  std::string trace;
  undo.beginUndoGrouping();
  undo.registerUndo([&] { trace += "a"; });
  undo.beginUndoGrouping();
  undo.registerUndo([&] { trace += "b"; });
  undo.endUndoGrouping();
  EXPECT_EQ(undo.groupingLevel(), 1);
  undo.setActionName("Both");
  undo.endUndoGrouping();
  EXPECT_EQ(undo.undoCount(), 1u);
  // An empty group leaves nothing behind.
  undo.beginUndoGrouping();
  undo.endUndoGrouping();
  EXPECT_EQ(undo.undoCount(), 1u);
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(trace, "ba");
}

TEST(UndoManager, LevelsDropTheOldestAndReleaseTheirActions) {
  ODUndoManager undo;
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  undo.registerUndo([held] {});
  held.reset();
  Edited e{&undo};
  e.set(1);
  e.set(2);
  undo.setLevelsOfUndo(2);
  EXPECT_EQ(undo.undoCount(), 2u);
  EXPECT_TRUE(watch.expired());  // the oldest step was let go at once
  e.set(3);
  EXPECT_EQ(undo.undoCount(), 2u);
  ASSERT_TRUE(undo.undo());
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(e.value, 1);
  EXPECT_FALSE(undo.undo());
}

// Redo steps dropped by a new step are let go on the main queue a while later, not
// inside the registration (a step may hold a whole layer), and at once at the next
// Undo or when a manager goes; what stays on the stacks is as before.
TEST(UndoManager, RedoStepsDroppedByANewStepAreReleasedLaterOnTheMainQueue) {
  test::SteppedMainQueueClock clock;
  drainMainQueue();
  const auto droppedRedo = [](ODUndoManager& undo, std::weak_ptr<int>& watch) {
    auto held = std::make_shared<int>(1);
    watch = held;
    undo.registerUndo([&undo, held] { undo.registerUndo([held] {}); });
    held.reset();
    ASSERT_TRUE(undo.undo());  // the redo step now holds `held`
    ASSERT_FALSE(watch.expired());
    undo.registerUndo([] {});  // a new step drops the redo step
    EXPECT_EQ(undo.redoCount(), 0u);
    EXPECT_FALSE(undo.canRedo());
  };
  {
    ODUndoManager undo;
    std::weak_ptr<int> watch;
    droppedRedo(undo, watch);
    EXPECT_FALSE(watch.expired()) << "released inside the registration";
    clock.step(std::chrono::milliseconds(10));
    EXPECT_FALSE(watch.expired()) << "released before the press could be drawn";
    clock.step(std::chrono::seconds(2));
    EXPECT_TRUE(watch.expired()) << "never released";
    EXPECT_EQ(undo.undoCount(), 1u);
  }
  std::weak_ptr<int> watch;
  {
    ODUndoManager undo;
    droppedRedo(undo, watch);
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(watch.expired()) << "kept after the next Undo";
    EXPECT_EQ(undo.redoCount(), 0u);  // the step undone has no redo action of its own
    droppedRedo(undo, watch);
  }
  EXPECT_TRUE(watch.expired()) << "kept after its manager went";
  clock.step(std::chrono::seconds(2));
}

TEST(UndoManager, DisabledRegistrationAndStates) {
  ODUndoManager undo;
  undo.disableUndoRegistration();
  undo.registerUndo([] {});
  EXPECT_FALSE(undo.canUndo());
  undo.enableUndoRegistration();
  bool sawUndoing = false;
  undo.registerUndo([&] { sawUndoing = undo.isUndoing() && !undo.isRedoing(); });
  undo.setActionIsDiscardable(true);
  EXPECT_TRUE(undo.undoActionIsDiscardable());
  // Nested open groups block undo.
  undo.beginUndoGrouping();
  undo.beginUndoGrouping();
  EXPECT_FALSE(undo.undo());
  undo.endUndoGrouping();
  undo.endUndoGrouping();
  ASSERT_TRUE(undo.undo());
  EXPECT_TRUE(sawUndoing);
  EXPECT_FALSE(undo.isUndoing());
  undo.removeAllActions();
  EXPECT_FALSE(undo.canUndo() || undo.canRedo());
}

TEST(UndoManager, ServesTheHostRegistrationHook) {
  ODUndoManager undo;
  HostServices host;
  host.registerUndo = undo.hostRegistration();
  installHostServices(host);
  int undone = 0;
  hostServices().registerUndo([&] { ++undone; }, "Rotate");
  resetHostServices();
  EXPECT_EQ(undo.undoActionName(), "Rotate");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(undone, 1);
}

// The undo preference is read at each registration: switching it off records nothing
// new while the kept steps stay undoable.
TEST(UndoManager, UndoPreferenceOffRecordsNothingNew) {
  ASSERT_TRUE(test::startCoreAsInstalled());
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  ODUndoManager undo;
  Edited e{&undo};
  e.set(1);
  undo.setActionName("Kept");
  ASSERT_TRUE(prefs->setValueForKey(PropertyValue(false), "allowsUndo"));
  e.set(2);
  undo.setActionName("Lost");
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Kept");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(e.value, 0);
  EXPECT_FALSE(undo.canUndo());
  ASSERT_TRUE(prefs->setValueForKey(PropertyValue(true), "allowsUndo"));
}

TEST(UndoManager, DisabledUndoHidesTheStepsWithoutLosingThem) {
  ODUndoManager undo;
  Edited e{&undo};
  e.set(1);
  e.set(2);
  ASSERT_TRUE(undo.undo());
  undo.disableUndo();
  EXPECT_FALSE(undo.canUndo());
  EXPECT_FALSE(undo.canRedo());
  undo.enableUndo();
  EXPECT_TRUE(undo.canUndo());
  EXPECT_TRUE(undo.canRedo());
  EXPECT_EQ(undo.undoCount(), 1u);
}

TEST(UndoManager, LevelsFollowTheMaximumUndoStepsDefaultInEveryManager) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const PropertyValue kept = defaults.persistentObjectForKey("ODMaximumUndoSteps");
  defaults.setInteger(4, "ODMaximumUndoSteps");
  ODUndoManager first;
  auto second = std::make_unique<ODUndoManager>();
  EXPECT_EQ(first.levelsOfUndo(), 4);
  Edited e{&first};
  for (int v = 1; v <= 4; ++v) e.set(v);
  defaults.setInteger(2, "ODMaximumUndoSteps");
  EXPECT_EQ(first.levelsOfUndo(), 2);
  EXPECT_EQ(second->levelsOfUndo(), 2);
  EXPECT_EQ(first.undoCount(), 2u);  // the oldest steps went at once
  second.reset();                    // a manager that went no longer listens
  defaults.setInteger(0, "ODMaximumUndoSteps");
  EXPECT_EQ(first.levelsOfUndo(), 0);
  defaults.setObject(kept, "ODMaximumUndoSteps");
}

TEST(UndoManager, ActionsOfATargetAreWithdrawnAndGroupsLeftEmptyGo) {
  ODUndoManager undo;
  int a = 0, b = 0;
  auto counted = std::make_shared<int>(0);
  undo.beginUndoGrouping();
  undo.registerUndoWithTarget(&a, [&a] { ++a; });
  undo.registerUndoWithTarget(&b, [&b] { ++b; });
  undo.endUndoGrouping();
  undo.setActionName("Both");
  undo.registerUndoWithTarget(&a, [&a, counted] { ++a; });
  EXPECT_EQ(counted.use_count(), 2);
  undo.removeAllActionsWithTarget(&a);
  EXPECT_EQ(counted.use_count(), 1);  // the withdrawn action and what it held are gone
  EXPECT_EQ(undo.undoCount(), 1u);    // the step of a alone went with its action
  EXPECT_EQ(undo.undoActionName(), "Both");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  undo.removeAllActionsWithTarget(nullptr);  // untargeted actions are never matched
}

TEST(UndoManager, AManagerOutsideTheUndoPreferenceRegistersWhileItIsOff) {
  test::startCoreAsInstalled();
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(false), "allowsUndo");
  ODUndoManager document, browser;
  browser.setFollowsUndoPreference(false);
  for (ODUndoManager* m : {&document, &browser}) {
    m->registerUndo([] {});
    m->setActionName("Step");
  }
  EXPECT_EQ(document.undoCount(), 0u);
  EXPECT_EQ(browser.undoCount(), 1u);
  EXPECT_EQ(browser.undoActionName(), "Step");
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(true), "allowsUndo");
}

// The document's change count is the sum of what the manager tells: each kept step is a
// change, its undo takes it back, its redo makes it again; a discardable step (marked
// after its registration, as the core marks a selection) is no change at all.
TEST(UndoManager, TellsTheStepsThatChangeTheDocument) {
  ODUndoManager undo;
  int count = 0, forgotten = 0;
  undo.setChangeObserver([&](ODUndoChange c) {
    if (c == ODUndoChange::forgotten) ++forgotten;
    else count += c == ODUndoChange::undone ? -1 : 1;
  });
  Edited e{&undo};
  e.set(1);
  EXPECT_EQ(count, 1);
  undo.beginUndoGrouping();
  e.set(2);
  e.set(3);
  EXPECT_EQ(count, 1) << "an open group is not a step yet";
  undo.endUndoGrouping();
  EXPECT_EQ(count, 2) << "a group is one change";
  e.set(4);
  undo.setActionIsDiscardable(true);
  EXPECT_EQ(count, 2) << "a discardable step changes nothing";
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(count, 2) << "nor does its undo";
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(undo.undo());
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(e.value, 0);
  ASSERT_TRUE(undo.redo());
  ASSERT_TRUE(undo.redo());
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(count, 2) << "the discardable step's redo is still no change";
  EXPECT_EQ(e.value, 4);

  // An ignored registration does not mark the step before it discardable.
  undo.disableUndoRegistration();
  e.set(5);
  undo.setActionIsDiscardable(true);
  undo.enableUndoRegistration();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(forgotten, 0);

  // Redo steps that changed the document and go with a step that changes nothing (a
  // selection marked in its group), or with everything, are told as forgotten: the
  // document may have been saved where they lead.
  ASSERT_TRUE(undo.undo());
  ASSERT_TRUE(undo.undo());
  undo.beginUndoGrouping();
  e.set(7);
  undo.setActionIsDiscardable(true);
  undo.endUndoGrouping();
  EXPECT_EQ(forgotten, 1);
  ASSERT_TRUE(undo.undo());
  ASSERT_TRUE(undo.undo());
  undo.removeAllActions();
  EXPECT_EQ(forgotten, 2);
  undo.removeAllActions();
  EXPECT_EQ(forgotten, 2) << "nothing left to forget";
  EXPECT_EQ(count, 0);
  undo.setChangeObserver(nullptr);
  e.set(6);
  EXPECT_EQ(count, 0);
}

// A command's scope makes one step of whatever it registers: a change followed by a
// selection's end (a part that changes nothing) is a change, under the change's name; a
// step of selections alone is none. A scope whose group went on the way (the history
// started afresh inside it) closes nothing of its caller's.
TEST(UndoManager, AScopeIsOneStepThatCountsWhenAnyPartChanges) {
  auto undo = std::make_shared<ODUndoManager>();
  int count = 0;
  undo->setChangeObserver([&](ODUndoChange c) { count += c == ODUndoChange::undone ? -1 : c == ODUndoChange::forgotten ? 0 : 1; });
  Edited e{undo.get()};
  {
    const ODUndoGroupScope command(undo);
    e.set(1);
    undo->setActionName("Cut");
    e.set(2);
    undo->setActionIsDiscardable(true);
    undo->setActionName("Selection");
  }
  EXPECT_EQ(undo->undoCount(), 1u);
  EXPECT_EQ(count, 1) << "a step with a change in it is a change";
  EXPECT_EQ(undo->undoActionName(), "Cut");
  {
    const ODUndoGroupScope command(undo);
    e.set(3);
    undo->setActionIsDiscardable(true);
    e.set(4);
    undo->setActionIsDiscardable(true);
  }
  EXPECT_EQ(undo->undoCount(), 2u);
  EXPECT_EQ(count, 1) << "selections alone change nothing";
  ASSERT_TRUE(undo->undo());
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(e.value, 0) << "one Undo per command";
  EXPECT_EQ(count, 0);

  undo->beginUndoGrouping();
  {
    const ODUndoGroupScope command(undo);
    e.set(5);
    undo->removeAllActions();
    e.set(6);
  }
  EXPECT_EQ(undo->groupingLevel(), 0) << "cleared with the history";
  EXPECT_EQ(undo->undoCount(), 1u) << "the change after the fresh start is a step of its own";
  const ODUndoGroupScope none(nullptr);
}

}  // namespace
}  // namespace od
