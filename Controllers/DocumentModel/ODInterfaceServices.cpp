/*
 * Holds the one table of callbacks through which the document model reaches the user and the
 * desktop, in a static that starts out with quiet defaults. Readers get a const reference to it;
 * installing or resetting assigns over the same object, so a reference taken earlier sees the new
 * callbacks. A table being installed is first completed from a fresh set of defaults, then stored.
 */
#include "Controllers/DocumentModel/ODInterfaceServices.h"

#include "Controllers/DocumentModel/ODEditorLaunch.h"

#include <cstdio>

namespace od {
namespace {

ODInterfaceServices quietDefaults() {
  ODInterfaceServices s;
  // Answers 1 at once, whatever the buttons say, and leaves the request's check box state and
  // closedAnswer unread.
  s.alert = [](const ODAlertRequest&) { return kODAlertDefaultReturn; };
  // An empty optional is what a cancelled panel gives, so callers need no separate headless case.
  s.savePanel = [](const ODSavePanelRequest&) { return std::optional<ODSavePanelAnswer>(); };
  s.openPanel = [] { return std::optional<ODOpenPanelAnswer>(); };
  s.presentError = [](const ODError& e) {
    // The cast matches %lld, since std::int64_t is plain long on some platforms.
    std::fprintf(stderr, "[OD] %s (%s %lld)\n", e.localizedDescription.c_str(), e.domain.c_str(),
                 static_cast<long long>(e.code));
  };
  s.hasModalWindow = [] { return false; };
  s.openWithDefaultApplication = [](const std::string& path) {
    std::fprintf(stderr, "[OD] Not opened with its program: %s\n", path.c_str());
  };
  s.startProgram = [](const std::string&, const std::vector<std::string>&) { return false; };
  s.standardFolder = [](ODStandardFolder) { return std::string(); };
  s.startWatchedProgram = [](const std::string& program, const std::vector<std::string>& arguments,
                             ODInterfaceServices::ProgramFinished) {
    // Looks the table up when called, not when built: with startProgram installed and this member
    // left empty, the installed one runs. The finished callback is dropped, so only the returned
    // bool tells how the start went.
    return interfaceServices().startProgram(program, arguments);
  };
  s.startEditor = [](const std::vector<std::string>& words, std::function<void(const std::string&)> failed) {
    startEditorProgram(words, std::move(failed));
  };
  s.alignImages = [](const std::shared_ptr<ODDocumentWindowController>&,
                     const std::shared_ptr<ODDocumentWindowController>&) {};
  s.showResourcesDialog = [](const std::string&) { return false; };
  s.runRemoveMetadataDialog = [] { return false; };
  s.activateApplication = [] {};
  s.runFirstStepsDialog = [] {};
  s.runLaunchHelpDialog = [] {};
  s.showPhotoServicesAccountsManager = [] {};
  s.showInBrowser = [](const std::string&, const std::string&) {};
  s.showNotice = [](const std::string& title, const std::string& message) {
    std::fprintf(stderr, "[OD] %s: %s\n", title.c_str(), message.c_str());
  };
  return s;
}

ODInterfaceServices& installed() {
  // Built on first use, so a call during another file's static initialization still finds the
  // defaults in place.
  static ODInterfaceServices services = quietDefaults();
  return services;
}

}  // namespace

const ODInterfaceServices& interfaceServices() { return installed(); }

void installInterfaceServices(ODInterfaceServices services) {
  // The gaps are filled from the defaults, not from the table installed before: a second install
  // that leaves alert empty brings back the quiet answer, not the earlier alert.
  const ODInterfaceServices defaults = quietDefaults();
  if (!services.alert) services.alert = defaults.alert;
  if (!services.savePanel) services.savePanel = defaults.savePanel;
  if (!services.openPanel) services.openPanel = defaults.openPanel;
  if (!services.presentError) services.presentError = defaults.presentError;
  if (!services.hasModalWindow) services.hasModalWindow = defaults.hasModalWindow;
  if (!services.openWithDefaultApplication) services.openWithDefaultApplication = defaults.openWithDefaultApplication;
  if (!services.startProgram) services.startProgram = defaults.startProgram;
  if (!services.standardFolder) services.standardFolder = defaults.standardFolder;
  if (!services.startWatchedProgram) services.startWatchedProgram = defaults.startWatchedProgram;
  if (!services.startEditor) services.startEditor = defaults.startEditor;
  if (!services.alignImages) services.alignImages = defaults.alignImages;
  if (!services.showResourcesDialog) services.showResourcesDialog = defaults.showResourcesDialog;
  if (!services.runRemoveMetadataDialog) services.runRemoveMetadataDialog = defaults.runRemoveMetadataDialog;
  if (!services.activateApplication) services.activateApplication = defaults.activateApplication;
  if (!services.runFirstStepsDialog) services.runFirstStepsDialog = defaults.runFirstStepsDialog;
  if (!services.runLaunchHelpDialog) services.runLaunchHelpDialog = defaults.runLaunchHelpDialog;
  if (!services.showNotice) services.showNotice = defaults.showNotice;
  installed() = std::move(services);
}

// Drops the installed callbacks together with whatever they captured.
void resetInterfaceServices() { installed() = quietDefaults(); }

}  // namespace od
