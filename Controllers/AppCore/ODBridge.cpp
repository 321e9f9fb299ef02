#include "Controllers/AppCore/ODBridge.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Shared/Batch/HTMLCatalog.h"
#include "Backend/Shared/Core/CoreStart.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/AppCore/ODFolderAccessController.h"

namespace od {

namespace {

/// The profiles the user chose (the folder-access controller keeps them with the other
/// stored locations) become the core's default profiles: the RGB working profile, the
/// CMYK, sRGB and uncalibrated profiles. The validated ones are put back from the
/// program's resources when the stored file is gone; one that cannot be answered at all
/// leaves the started core's built-in profile in its place, and the profiles folder
/// stays the core's.
void installChosenProfiles() {
  ODFolderAccessController& access = ODFolderAccessController::sharedFolderAccessController();
  ProfileLocations locations = profileLocations();
  auto chosenOr = [](std::function<std::optional<std::string>()> chosen, std::function<std::string()> builtIn) {
    return [chosen = std::move(chosen), builtIn = std::move(builtIn)] {
      const std::optional<std::string> path = chosen();
      return path && !path->empty() ? *path : builtIn();
    };
  };
  locations.RGBProfileURL = [&access] { return access.RGBProfileURL(); };
  locations.CMYKProfileURL = chosenOr([&access] { return access.CMYKProfileURL(); }, locations.CMYKProfileURL);
  locations.sRGBProfileURL = chosenOr([&access] { return access.sRGBProfileURL(); }, locations.sRGBProfileURL);
  locations.uncalibratedProfileURL =
      chosenOr([&access] { return access.uncalibratedProfileURL(); }, locations.uncalibratedProfileURL);
  installProfileLocations(std::move(locations));
}

}  // namespace

void ODBridge::ODBackendInitialize() {
  initializeBackendCore();
  // The wiring both modes of the program share with the tests: registered defaults,
  // lookups, readers and writers, profile locations, the core's own services.
  startCore();
  installChosenProfiles();
  installCatalogBackgroundImageLookup(
      [] { return ODFolderAccessController::sharedFolderAccessController().backgroundImageForHTMLUrl(); });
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
