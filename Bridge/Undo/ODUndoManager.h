// The undo manager of a document: a stack of undo groups and a stack of redo groups.
// Each group holds the inverse actions registered while it was open and the name the
// Edit menu shows. Undoing a group runs its actions last first; whatever they
// register meanwhile becomes the redo group (and redoing fills the undo stack again).
// A registration outside an open group opens and closes a group of its own. A new
// registration that is neither part of an undo nor of a redo clears the redo stack; the
// dropped steps are let go on the main queue a moment later (or when a manager goes), so
// that freeing what they hold does not delay the change that dropped them.
// With levelsOfUndo above 0 only that many groups are kept on each stack; the oldest
// go first, and with them whatever their actions hold (an undo step's file).
//
// The levels follow the user default "ODMaximumUndoSteps" while the manager lives (a
// change reaches every manager at once). While the undo preference ("allowsUndo" of
// the preferences) is off, registrations and action names are ignored; the steps
// already kept stay undoable. disableUndo makes canUndo and canRedo answer false for
// a while (text editing, special window modes) without touching the steps.
// A step made of several registrations (a group) is discardable only when every part of
// it is: a command that changes the picture and then moves the selection is a change.
// Its name is the last one given by a part that changes the document.
// An action may be registered for a target (an object its closure keeps alive), and all
// actions of one target can be withdrawn later; a group left empty goes with them.
// The manager tells its change observer of every step that changes the document: a group
// put on the undo stack by a new registration is a change done, undoing it a change
// undone and redoing it a change redone. Discardable steps (a selection) change no
// document and are not told; redo steps that changed the document and go without a
// counted step of their own (dropped by a discardable step, the limit or removeAllActions)
// are told as forgotten. The document counts its unsaved changes from these notices.
// Toolkit-free; used on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"

namespace od {

/// What a step did to the document: the document's change count follows.
enum class ODUndoChange { done, undone, redone, forgotten };

class ODUndoManager : public ODUndoManaging {
 public:
  using ChangeObserver = std::function<void(ODUndoChange)>;

  /// Takes its levels from "ODMaximumUndoSteps" and observes that default.
  ODUndoManager();
  ~ODUndoManager() override;
  ODUndoManager(const ODUndoManager&) = delete;
  ODUndoManager& operator=(const ODUndoManager&) = delete;

  // Registration.
  /// Ignored while registration is disabled or the undo preference is off.
  void registerUndo(std::function<void()> action) override;
  /// The same for an action that belongs to the target (the closure must keep the target
  /// alive, so that its address names it for as long as the entry exists).
  void registerUndoWithTarget(const void* target, std::function<void()> action);
  /// Removes every undo and redo action registered for the target; groups left without
  /// actions go too.
  void removeAllActionsWithTarget(const void* target);
  /// Whether the undo preference ("allowsUndo") gates registrations and names (on by
  /// default; managers of windows without documents turn it off).
  void setFollowsUndoPreference(bool follows) { followsUndoPreference_ = follows; }
  /// Whether the levels follow "ODMaximumUndoSteps"; a manager that does not keeps every
  /// step (a history of places rather than of edits).
  void setFollowsLevelsPreference(bool follows);
  void beginUndoGrouping();
  /// Closes the innermost group; the outermost one goes onto its stack when it holds
  /// actions. Nothing when no group is open.
  void endUndoGrouping() override;
  int groupingLevel() const override { return int(open_.size()); }
  void disableUndoRegistration() { ++disabled_; }
  void enableUndoRegistration() {
    if (disabled_ > 0) --disabled_;
  }
  bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

  // Names and marks of the group being registered (the open one, else the last one).
  /// Ignored while the undo preference is off.
  void setActionName(const std::string& name) override;
  void setActionIsDiscardable(bool discardable) override;
  std::string undoActionName() const;
  /// The first target of the next undo's step (null for none or a step without one).
  const void* undoTarget() const;
  std::string redoActionName() const;
  bool undoActionIsDiscardable() const;

  // Undo and redo.
  /// False while undo is disabled (disableUndo), else whether a step is kept.
  virtual bool canUndo() const { return !_isUndoDisabled && !undoStack_.empty(); }
  virtual bool canRedo() const { return !_isUndoDisabled && !redoStack_.empty(); }
  void disableUndo() { _isUndoDisabled = true; }
  void enableUndo() { _isUndoDisabled = false; }
  /// The undo preference: "allowsUndo" of the shared preferences, read at every call
  /// (on when there are no preferences).
  static bool allowsUndo();
  /// Closes a single open group first; false (and nothing done) when nested groups are
  /// open or there is nothing to undo.
  bool undo();
  bool redo();
  bool isUndoing() const override { return undoing_; }
  bool isRedoing() const override { return redoing_; }

  // History.
  int levelsOfUndo() const override { return levels_; }
  /// 0 keeps every group; a lower limit drops the oldest groups at once.
  void setLevelsOfUndo(int levels) override;
  void removeAllActions() override;
  std::size_t undoCount() const { return undoStack_.size(); }
  /// The undo steps there will be once the open groups close (a command reading its own
  /// step's place while it runs).
  std::size_t undoCountOnceClosed() const;
  std::size_t redoCount() const { return redoStack_.size(); }

  /// The one observer of the steps that change the document (none clears it). It is
  /// called after the stacks are consistent, and may read the manager.
  void setChangeObserver(ChangeObserver observer) { changeObserver_ = std::move(observer); }

  /// A registration function for HostServices::registerUndo that records into this
  /// manager (the manager must outlive the host's use of it).
  std::function<void(std::function<void()>, const std::string&)> hostRegistration();

 private:
  struct Group {
    std::vector<std::function<void()>> actions;
    std::vector<const void*> targets;  // one per action; null for none
    std::vector<bool> discardableParts;  // one per action: marked as changing nothing
    std::string name;
    bool discardable = false;
    // Whether the change observer was told of this step as a change of the document.
    bool counted = false;
  };
  using Stack = std::deque<Group>;

  void push(Stack& stack, Group group);
  void trim(Stack& stack);
  bool replay(Stack& from, bool undoing);
  Group* namedGroup();
  bool registrationAllowed() const;
  void add(std::function<void()> action, const void* target);
  void tell(ODUndoChange change) const;
  /// Tells of redo steps that changed the document and are gone (none: nothing).
  void tellForgotten(bool anyCounted) const;
  static bool anyCounted(const Stack& stack);

  Stack undoStack_;
  Stack redoStack_;
  std::vector<Group> open_;  // nested open groups, outermost first
  int levels_ = 0;
  int disabled_ = 0;
  bool undoing_ = false;
  bool redoing_ = false;
  bool _isUndoDisabled = false;
  bool followsUndoPreference_ = true;
  bool followsLevelsPreference_ = true;
  std::uint64_t levelsObservation_ = 0;
  ChangeObserver changeObserver_;
};

/// Makes everything registered while it lives one step of the manager (one Undo): opens a
/// group and closes it when it goes, unless that group is gone by then (the history was
/// started afresh, or an undo closed it). Keeps the manager alive meanwhile; a null
/// manager makes it do nothing.
class ODUndoGroupScope {
 public:
  explicit ODUndoGroupScope(std::shared_ptr<ODUndoManager> manager);
  ~ODUndoGroupScope();
  ODUndoGroupScope(const ODUndoGroupScope&) = delete;
  ODUndoGroupScope& operator=(const ODUndoGroupScope&) = delete;

 private:
  std::shared_ptr<ODUndoManager> manager_;
  int level_ = 0;
};

}  // namespace od
