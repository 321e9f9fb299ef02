#include "Bridge/Undo/ODUndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
}  // namespace od
