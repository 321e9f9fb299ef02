#include "Controllers/AppCore/ODBridge.h"

#include <algorithm>

#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Shared/Core/CoreStart.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

void ODBridge::ODBackendInitialize() {
  initializeBackendCore();
  // The wiring both modes of the program share with the tests: registered defaults,
  // lookups, readers and writers, profile locations, the core's own services.
  startCore();
  (void)quickTimeMovieFileTypes();  // cached for the whole run
  // The core asks for alerts through the host's services; from now on they pass the
  // alerts manager, which remembers their answers for the loaders and writes.
  ODBAlertsManager::routeCoreAlerts();
  ODNotificationCenter::defaultCenter().postNotificationName(kODBridgeDidInitializeNotification);
}

void ODBridge::ODBackendTerminate() {
  ODNotificationCenter::defaultCenter().postNotificationName(kODBridgeWillTerminateNotification);
  terminateBackendCore();
  ODBAlertsManager::stopRoutingCoreAlerts();
}

void ODDocumentControllerBridge::addDocument(const ODImageDocumentDataBridge* documentData) {
  auto* list = coreOpenDocuments();
  if (!list || !documentData || !documentData->docData()) return;
  list->push_back(documentData->docData());
  // The core's walks over every open document (undo disk guard, tool colours) read
  // its own weak list; it follows this one.
  addOpenDocument(documentData->docData());
}

void ODDocumentControllerBridge::removeDocument(const ODImageDocumentDataBridge* documentData) {
  auto* list = coreOpenDocuments();
  if (!list || !documentData || !documentData->docData()) return;
  std::erase(*list, documentData->docData());
  removeOpenDocument(documentData->docData().get());
}

}  // namespace od
