// The browser's undoable changes to files. Each change is an action (a subclass of
// ODBrowserAction) that knows how to make its change and how to revert it; the one
// shared ODBrowserActionsController registers an action with its undo manager and
// starts it. Undo and redo requests are queued: one runs at a time, and the next starts
// only when the running action has posted "ODActionFinishedNotification". While an
// undoable file operation of the browser runs, the undo manager answers that nothing can
// be undone or redone.
//
// Actions live in std::shared_ptr: the undo entries, the queue and their callers share
// them. Everything here is used on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Bridge/Undo/ODUndoManager.h"

namespace od {

/// Posted on the main thread by an action (object: the action) each time a do or a
/// revert that it began is complete, whether or not it succeeded.
inline constexpr const char* kODActionFinishedNotification = "ODActionFinishedNotification";

class ODBrowserActionsController;

/// The undo manager of the browser windows: its levels follow "ODMaximumUndoSteps"
/// (0 keeps every step), and it answers NO to canUndo and canRedo while an undoable file
/// operation runs. The document switch "allowsUndo" does not apply to it.
class ODBrowserUndoManager : public ODUndoManager {
 public:
  ODBrowserUndoManager();
  bool canUndo() const override { return !actionInProgress() && ODUndoManager::canUndo(); }
  bool canRedo() const override { return !actionInProgress() && ODUndoManager::canRedo(); }
  bool actionInProgress() const { return actionsCount_ != 0; }
  std::int64_t actionsCount() const { return actionsCount_; }
  void incrementActiveActionCount() { ++actionsCount_; }
  void decrementActiveActionCount() { --actionsCount_; }

 private:
  std::int64_t actionsCount_ = 0;
};

class ODBrowserAction : public std::enable_shared_from_this<ODBrowserAction> {
 public:
  using Ptr = std::shared_ptr<ODBrowserAction>;
  ODBrowserAction() = default;
  virtual ~ODBrowserAction() = default;
  ODBrowserAction(const ODBrowserAction&) = delete;
  ODBrowserAction& operator=(const ODBrowserAction&) = delete;

  /// Makes the change (at once, or by starting an operation); when it is complete sets
  /// done and posts the finished notice. The base does nothing and answers YES.
  virtual bool doAction() { return true; }
  /// Reverts the change; when that is complete clears done and posts the notice.
  virtual void revertAction() {}

  /// The selectors the controller registers: they forward to the controller.
  void undoAction();
  void redoAction();

  /// A new controller first takes this action's entries out of the old one's manager.
  void setController(const std::shared_ptr<ODBrowserActionsController>& controller);
  /// The controller that performed the action (it is kept weakly: the controller's undo
  /// entries keep their actions, and a strong way back would keep both forever).
  std::shared_ptr<ODBrowserActionsController> controller() const { return controller_.lock(); }

  bool done() const { return done_; }
  void setDone(bool done) { done_ = done; }
  /// Whether a run the action began (its do or a revert) still goes on; the base's runs
  /// end inside their call.
  virtual bool running() const { return false; }
  bool canBeUndone() const { return canBeUndone_; }
  void setCanBeUndone(bool value) { canBeUndone_ = value; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  /// The folders whose items the action changes (none when it cannot tell): the Edit
  /// menu of a window that shows none of them names the place the undo would act on.
  virtual std::vector<std::string> folders() const { return {}; }

 protected:
  /// Posts kODActionFinishedNotification with this action as object.
  void postActionFinished();
  /// Whether this action counts for undo: the controller's undo is on and the action
  /// may be undone.
  bool registeredForUndo() const;
  /// Removes every undo and redo entry targeting this action from its controller's
  /// undo manager.
  void removeUndoEntries();

 private:
  std::weak_ptr<ODBrowserActionsController> controller_;
  bool done_ = false;
  bool canBeUndone_ = true;
  std::string name_;
};

class ODBrowserActionsController : public std::enable_shared_from_this<ODBrowserActionsController> {
 public:
  using Ptr = std::shared_ptr<ODBrowserActionsController>;
  /// The shared controller, made once on first use.
  static Ptr sharedController();
  /// A new controller with its own undo manager (the shared one is made by it too).
  static Ptr initPrivate();
  ~ODBrowserActionsController();
  ODBrowserActionsController(const ODBrowserActionsController&) = delete;
  ODBrowserActionsController& operator=(const ODBrowserActionsController&) = delete;

  ODBrowserUndoManager& undoManager() { return *undoManager_; }
  /// The action the undo manager's next undo acts on (none when nothing is to undo).
  ODBrowserAction::Ptr actionToUndo() const;

  /// Registers the action's undo under its name (when undo is on and the action may be
  /// undone) and answers its doAction.
  bool performAction(const ODBrowserAction::Ptr& action);
  /// Reached through the action when the undo manager undoes or redoes its entry.
  void undoAction(const ODBrowserAction::Ptr& action);
  void redoAction(const ODBrowserAction::Ptr& action);

  void processActionsQueue();
  void processNextAction();
  void actionFinished();
  /// The front entry's action ended the run it was still in when the entry came up: the
  /// entry starts now.
  void actionRunEnded();

  bool undoEnabled() const { return undoEnabled_; }
  void setUndoEnabled(bool value) { undoEnabled_ = value; }
  bool actionInProgress() const { return actionInProgress_; }
  void setActionInProgress(bool value) { actionInProgress_ = value; }
  std::size_t queuedActions() const { return actionsQueue_.size(); }

 private:
  ODBrowserActionsController();
  void enqueue(const ODBrowserAction::Ptr& action, bool revert);

  struct QueueEntry {
    ODBrowserAction::Ptr action;
    bool revert;
  };
  void remember(const ODBrowserAction::Ptr& action);

  std::unique_ptr<ODBrowserUndoManager> undoManager_;
  // The actions behind the undo entries' targets, to name what an undo acts on.
  std::map<const void*, std::weak_ptr<ODBrowserAction>> registered_;
  bool undoEnabled_ = true;
  std::deque<QueueEntry> actionsQueue_;
  bool actionInProgress_ = false;
  ODNotificationCenter::Token currentActionObserver_ = 0;
};

}  // namespace od
