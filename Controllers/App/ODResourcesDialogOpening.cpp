/*
 * Resolves a path to an FSRef, reads its image resources, and loads the one shared dialog with
 * both and with an opener that calls the document controller.
 */
#include "Controllers/App/ODResourcesDialogOpening.h"

#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODOpenResourcesDialog.h"
#include "Controllers/DocumentModel/ODDocumentController.h"

namespace od {

bool showOpenResourcesDialog(const std::string& path) {
  FSRef file;
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return false;
  std::vector<ResourceListEntry> items = ODLoaderBridge::imageResourcesOfResourceFile(file);
  if (items.empty()) return false;
  ODOpenResourcesDialog& dialog = ODOpenResourcesDialog::sharedOpenResourcesDialog();
  dialog.setResourceOpener([](const ResourceListEntry& item, const FSRef& ref) {
    ODDocumentController* controller = ODDocumentController::sharedDocumentController();
    return controller && controller->newDocumentFromResourceFile(item, ref) != nullptr;
  });
  // The dialog is shared between calls, so the file and the list are replaced together before it
  // is shown.
  dialog.setResourcesRef(file);
  dialog.setResources(std::move(items));
  dialog.showForHostWindow(nullptr);
  return true;
}

}  // namespace od
