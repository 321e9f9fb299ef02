/*
 * Runs an action's change as one file operation at a time and turns the end of that operation into
 * the action's state. Do and redo enter through doAction, undo through revertAction, and both meet
 * in doActionWithParameters, which observes the operation, stores it and then starts it.
 * fileOperationDidFinish closes the run: it keeps or drops the revert parameters, sets done and
 * posts the notice on which the controller's queue moves on. A non-null fileOperation_ marks a run
 * under way and bars a second one.
 */
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"

#include "Browser/FileOperations/ODFileOperationsPalette.h"

#include <algorithm>

#include "Browser/FileSystemModel/FileOperationTexts.h"

namespace od {

ODBrowserFileOperationAction::Ptr ODBrowserFileOperationAction::actionWithType(long type,
                                                                               const std::vector<std::string>& files,
                                                                               const std::string& directory,
                                                                               bool rename) {
  ODFileOperationParameters parameters;
  parameters.type = type;
  parameters.files = files;
  parameters.directory = directory;
  parameters.shouldRename = rename;
  return actionWithFileOperationParameters(parameters);
}

ODBrowserFileOperationAction::Ptr ODBrowserFileOperationAction::actionWithFileOperationParameters(
    const ODFileOperationParameters& parameters) {
  return std::make_shared<ODBrowserFileOperationAction>(parameters);
}

ODBrowserFileOperationAction::ODBrowserFileOperationAction(ODFileOperationParameters parameters)
    : parameters_(std::move(parameters)) {
  // The name is read from parameters_, since the argument has been moved from; parameters without
  // a name give an empty one.
  setName(ODFileOperation::fileOperationNameFromParameters(parameters_).value_or(std::string()));
  // A type 8 command is undoable only when it brings its own revertAction; otherwise performAction
  // registers no undo entry for it.
  if (parameters_.type == 8) setCanBeUndone(parameters_.revertAction != nullptr);
}

namespace {

// The camera transfers that run now (main thread only).
std::vector<const ODBrowserFileOperationAction*>& cameraTransfers() {
  // The pointers own nothing, so an action has to leave the list before it dies; the destructor
  // sees to that.
  static std::vector<const ODBrowserFileOperationAction*> running;
  return running;
}

}  // namespace

ODBrowserFileOperationAction::~ODBrowserFileOperationAction() {
  std::erase(cameraTransfers(), this);
  if (finishObserver_) ODNotificationCenter::defaultCenter().removeObserver(finishObserver_);
}

std::vector<ODFileOperation::Ptr> ODBrowserFileOperationAction::runningCameraTransfers() {
  std::vector<ODFileOperation::Ptr> operations;
  // The answer holds shared pointers, so the operations outlive this list even if an action
  // finishes meanwhile.
  for (const ODBrowserFileOperationAction* action : cameraTransfers())
    if (action->fileOperation_) operations.push_back(action->fileOperation_);
  return operations;
}

#define OD_MAKE_FACTORY(NAME, TYPE)                                                                 \
  ODBrowserFileOperationAction::Ptr ODBrowserFileOperationAction::NAME(                            \
      const std::vector<std::string>& files, const std::string& directory, bool rename) {          \
    return actionWithType(TYPE, files, directory, rename);                                         \
  }
OD_MAKE_FACTORY(actionMoveFiles, 3)
OD_MAKE_FACTORY(actionMoveFilesWithXMP, 2)
OD_MAKE_FACTORY(actionCopyFiles, 4)
OD_MAKE_FACTORY(actionCopyFilesWithXMP, 5)
OD_MAKE_FACTORY(actionCopyFilesWithIndex, 6)
OD_MAKE_FACTORY(actionMakeAliasesForFiles, 7)
#undef OD_MAKE_FACTORY

ODBrowserFileOperationAction::Ptr ODBrowserFileOperationAction::actionCopyFilesMixed(
    const std::vector<std::string>& files, const std::string& directory) {
  return actionWithType(9, files, directory, false);
}

bool ODBrowserFileOperationAction::doAction() {
  // A refused call posts no finish notice. Redo passes this check because the finished revert has
  // cleared done.
  if (done() || fileOperation_) return false;
  return doActionWithParameters(parameters_, false);
}

std::vector<std::string> ODBrowserFileOperationAction::folders() const {
  if (!parameters_.directory.empty()) return {parameters_.directory};
  std::vector<std::string> folders;
  // Each parent folder is listed once, in the order first met: /x/a, /x/b and /y/c give /x, then
  // /y.
  for (const std::string& file : parameters_.files)
    if (std::find(folders.begin(), folders.end(), parentPath(file)) == folders.end()) folders.push_back(parentPath(file));
  return folders;
}

void ODBrowserFileOperationAction::revertAction() {
  if (!done() || fileOperation_) return;
  if (revertParameters_) {
    doActionWithParameters(*revertParameters_, true);
    return;
  }
  // The forward run recorded nothing to put back.
  setDone(false);
  // The controller drops its queue entry on this notice; done is cleared first, so that a redo can
  // pass the check in doAction.
  postActionFinished();
}

bool ODBrowserFileOperationAction::doActionWithParameters(const ODFileOperationParameters& parameters, bool revert) {
  ODFileOperation::Ptr operation = ODFileOperation::fileOperationWithParameters(parameters);
  if (!operation) {
    // Nothing can run these parameters: the run ends at once, as a failed one does.
    revertFlag_ = revert;
    // performAction registered the undo entry before the run, so a forward run that cannot start
    // has to withdraw it.
    if (!revert) removeUndoEntries();
    setDone(!revert);
    postActionFinished();
    return true;
  }
  if (!revert) ODFileOperationsPalette::sharedInstance().addFileOperation(operation);
  // The handler holds the action weakly, so the observation does not keep it alive; it hears this
  // operation alone.
  std::weak_ptr<ODBrowserAction> weak = weak_from_this();
  finishObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODFileOperationDidFinish,
      [weak](const std::string&, ODNotificationCenter::Sender) {
        if (auto self = weak.lock()) static_cast<ODBrowserFileOperationAction&>(*self).fileOperationDidFinish();
      },
      operation.get());
  fileOperation_ = operation;
  revertFlag_ = revert;
  if (!revert && parameters.type == 10) cameraTransfers().push_back(this);
  // The answer is kept in counted_, so the finish takes back exactly what was added here even if
  // undo is switched off during the run.
  counted_ = registeredForUndo();
  if (counted_)
    if (auto controller = this->controller()) controller->undoManager().incrementActiveActionCount();
  // Start comes last because the finish handler relies on all the fields set above. parameters may
  // refer to revertParameters_, which that handler resets, so it is not read after this call.
  operation->start();
  return true;
}

void ODBrowserFileOperationAction::fileOperationDidFinish() {
  // The action stays alive to the end of this step, whoever lets it go on the way.
  const auto keep = shared_from_this();
  if (finishObserver_) {
    ODNotificationCenter::defaultCenter().removeObserver(finishObserver_);
    finishObserver_ = 0;
  }
  std::erase(cameraTransfers(), this);
  // Emptied before the notice goes out, so running() already answers false to those who hear it.
  const ODFileOperation::Ptr operation = std::move(fileOperation_);
  fileOperation_.reset();
  if (revertFlag_)
    revertParameters_.reset();
  else
    revertParameters_ = operation->revertOperationParameters();
  const bool canceled = operation->canceled();
  // done follows the direction of the run, not its success: a cancelled copy counts as done too.
  setDone(!revertFlag_);
  // The undo count is still raised while this notice is delivered; the controller begins its next
  // entry later, from the main queue, when the count is down again.
  postActionFinished();
  if (counted_) {
    counted_ = false;
    if (auto controller = this->controller()) controller->undoManager().decrementActiveActionCount();
  }
  // A cancelled revert withdraws the entries as well, so neither undo nor redo of this action
  // remains.
  if (canceled && registeredForUndo()) removeUndoEntries();
}

}  // namespace od
