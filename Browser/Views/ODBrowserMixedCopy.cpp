/*
 * Turns the selection into copy sources, asks for the destination, then builds the list of files
 * on the progress listener's worker and starts the copy from its completion handler. Each early
 * return comes before the worker is started, so a cancelled panel or a busy listener leaves
 * nothing begun.
 */
#include "Browser/Views/ODBrowserMixedCopy.h"

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/Controllers/ODBrowserCopyLists.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"

namespace od {

void copySelectionMixedTo(const std::vector<ODItem::Ptr>& selection, const std::string& startFolder, bool interleaved,
                          QWidget* parent) {
  const std::vector<ODCopySource> sources = copySourcesOfItems(selection);
  if (sources.empty()) return;
  const std::optional<std::string> folder = chooseFolderInPanel(
      getLocalizedString(interleaved ? "Copy selected Files interleaved to" : "Copy selected Files mixed to"),
      startFolder, parent);
  if (!folder) return;
  if (tellUserIfProgressListenerIsBusy()) return;
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  const ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  // Read before the worker starts, so the background code gets a plain bool instead of reaching
  // into the preferences; a null bridge counts as off.
  const bool numberSorting = defaults && defaults->useNumberSorting();
  // Shared by both lambdas: the worker fills the vector and the completion handler reads it, after
  // this function has returned.
  auto list = std::make_shared<std::vector<std::string>>();
  // A folder of many thousand files is read off the main thread: the window stays live.
  listener.startSelectorInBackground(
      [sources, interleaved, numberSorting, list] {
        *list = interleaved ? interleavedCopyList(sources, numberSorting) : mixedCopyList(sources);
      },
      nullptr, "", false,
      [list, destination = *folder](bool, const std::shared_ptr<void>&) {
        if (!list->empty())
          ODBrowserActionsController::sharedController()->performAction(
              ODBrowserFileOperationAction::actionCopyFilesMixed(*list, destination));
      },
      list);
}

}  // namespace od
