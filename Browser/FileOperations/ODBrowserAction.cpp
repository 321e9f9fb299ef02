#include "Browser/FileOperations/ODBrowserAction.h"

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"

namespace od {

ODBrowserUndoManager::ODBrowserUndoManager() { setFollowsUndoPreference(false); }

// ---- ODBrowserAction ---------------------------------------------------------------

void ODBrowserAction::undoAction() {
  if (auto controller = this->controller()) controller->undoAction(shared_from_this());
}

void ODBrowserAction::redoAction() {
  if (auto controller = this->controller()) controller->redoAction(shared_from_this());
}

void ODBrowserAction::setController(const std::shared_ptr<ODBrowserActionsController>& controller) {
  const auto current = controller_.lock();
  if (current == controller) return;
  if (current) current->undoManager().removeAllActionsWithTarget(this);
  controller_ = controller;
}

void ODBrowserAction::postActionFinished() {
  ODNotificationCenter::defaultCenter().postNotificationName(kODActionFinishedNotification, this);
}

bool ODBrowserAction::registeredForUndo() const {
  const auto controller = controller_.lock();
  return controller && controller->undoEnabled() && canBeUndone_;
}

void ODBrowserAction::removeUndoEntries() {
  if (auto controller = controller_.lock()) controller->undoManager().removeAllActionsWithTarget(this);
}

// ---- ODBrowserActionsController ----------------------------------------------------

ODBrowserActionsController::ODBrowserActionsController() : undoManager_(std::make_unique<ODBrowserUndoManager>()) {
  installFileOperationKinds();
}

ODBrowserActionsController::~ODBrowserActionsController() {
  if (currentActionObserver_) ODNotificationCenter::defaultCenter().removeObserver(currentActionObserver_);
  undoManager_->removeAllActions();
}

ODBrowserActionsController::Ptr ODBrowserActionsController::initPrivate() {
  return Ptr(new ODBrowserActionsController());
}

ODBrowserActionsController::Ptr ODBrowserActionsController::sharedController() {
  // Made once, also under concurrent first calls; it lives until the process ends.
  static const Ptr* shared = new Ptr(initPrivate());
  return *shared;
}

bool ODBrowserActionsController::performAction(const ODBrowserAction::Ptr& action) {
  if (!action) return false;
  action->setController(shared_from_this());
  if (undoEnabled_ && action->canBeUndone()) {
    // The entry keeps the action alive; it is registered before the action starts so
    // that a failed or cancelled run can withdraw it.
    undoManager_->registerUndoWithTarget(action.get(), [action] { action->undoAction(); });
    undoManager_->setActionName(action->name());
    remember(action);
  }
  return action->doAction();
}

void ODBrowserActionsController::remember(const ODBrowserAction::Ptr& action) {
  for (auto it = registered_.begin(); it != registered_.end();)
    it = it->second.expired() ? registered_.erase(it) : std::next(it);
  registered_[action.get()] = action;
}

ODBrowserAction::Ptr ODBrowserActionsController::actionToUndo() const {
  if (!undoManager_->canUndo()) return nullptr;
  const auto it = registered_.find(undoManager_->undoTarget());
  return it == registered_.end() ? nullptr : it->second.lock();
}

void ODBrowserActionsController::undoAction(const ODBrowserAction::Ptr& action) {
  // Registered while the manager undoes, this becomes the matching redo entry.
  undoManager_->registerUndoWithTarget(action.get(), [action] { action->redoAction(); });
  enqueue(action, true);
}

void ODBrowserActionsController::redoAction(const ODBrowserAction::Ptr& action) {
  undoManager_->registerUndoWithTarget(action.get(), [action] { action->undoAction(); });
  enqueue(action, false);
}

void ODBrowserActionsController::enqueue(const ODBrowserAction::Ptr& action, bool revert) {
  actionsQueue_.push_back({action, revert});
  processActionsQueue();
}

void ODBrowserActionsController::processActionsQueue() {
  if (!actionInProgress_) processNextAction();
}

void ODBrowserActionsController::processNextAction() {
  if (actionsQueue_.empty()) return;
  actionInProgress_ = true;
  const QueueEntry entry = actionsQueue_.front();
  // An undo or redo that comes while the action's own run still goes on (the Undo key
  // pressed as a copy ends, before the menus knew it had begun) waits for that run's
  // end: begun now, the revert would find nothing recorded yet and end without a word,
  // and the queue would wait for its finish for good.
  const bool afterRun = entry.action->running();
  // The handler runs from the main queue, never inside the action's own post: an
  // action that finishes at once must not start the next entry from within its call.
  std::weak_ptr<ODBrowserActionsController> weak = weak_from_this();
  currentActionObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODActionFinishedNotification,
      [weak, afterRun](const std::string&, ODNotificationCenter::Sender) {
        auto self = weak.lock();
        if (!self || !self->currentActionObserver_) return;
        // One finish per entry: the observation ends with the first notice.
        ODNotificationCenter::defaultCenter().removeObserver(self->currentActionObserver_);
        self->currentActionObserver_ = 0;
        performOnMainThread([weak, afterRun] {
          auto controller = weak.lock();
          if (!controller) return;
          if (afterRun)
            controller->actionRunEnded();
          else
            controller->actionFinished();
        });
      },
      entry.action.get());
  if (afterRun) return;
  if (entry.revert)
    entry.action->revertAction();
  else
    entry.action->doAction();
}

void ODBrowserActionsController::actionRunEnded() {
  if (!actionInProgress_) return;
  actionInProgress_ = false;
  processNextAction();
}

void ODBrowserActionsController::actionFinished() {
  if (!actionInProgress_) return;
  actionInProgress_ = false;
  if (currentActionObserver_) {
    ODNotificationCenter::defaultCenter().removeObserver(currentActionObserver_);
    currentActionObserver_ = 0;
  }
  if (!actionsQueue_.empty()) actionsQueue_.pop_front();
  processNextAction();
}

}  // namespace od
