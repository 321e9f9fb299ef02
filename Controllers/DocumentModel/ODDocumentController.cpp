#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Platform/CarbonCore/UserFileInput.h"
#include "Controllers/DocumentModel/ODHandedOverFiles.h"
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Acquisition/Cameras/ODCaptureDeviceListener.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Backend/Shared/Batch/BatchFiles.h"
#include "Batch/AutoConvert/ODAutoConvertLocationsMonitor.h"
#include "Batch/AutoConvert/ODAutoConvertPreset.h"
#include "AdjustmentsComposer/Effects/ODAdjustmentsComposerEntry.h"

#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODLocationsMonitor.h"
#include "Browser/ImageVerifier/ODVerifyController.h"
#include "Effects/PluginHost/PluginHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Browser/Metadata/Keywords/ODKeywords.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Backend/BrowserCommands/IconSets.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Effects/Dialogs/States/ODAlignImagesRules.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Controllers/AppCore/ODBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODSaveFormats.h"
#include "Backend/Utils/SaveFormatTypes.h"
#include "Bridge/DataBridge/ODDataBridgeStandIns.h"
#include "Extensions/FoundationCore/ODValueTransformers.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// The standard user defaults the controller follows while the application runs.
const std::vector<std::string>& keyPathsForStandardUserDefaults() {
  static const std::vector<std::string> keys = {
      "ODGradientTo",        "ODGradientFrom",         "ODEnableCursorForNextPrev", "ODEnableDeleteForDeleteAndNext",
      "ODTWAINCommandTUsage", "ODBrowserImageVerifier", "ODBrowserVerifyMinDelay",   "ODBrowserVerifyLoadFactor"};
  return keys;
}

// ---- Stand-ins for the parts the application does not have yet --------------------------
// Each keeps its place in the launch and quit order and does nothing until its part exists.

void buildFilterMenusStandIn() {}
void updateMenuBarIconsStandIn() {}
void buildPalettesMenuStandIn() {}
void registerDialogKeysStandIn() {}
void unregisterDialogKeysStandIn() {}
void observeScanNotificationsStandIn() {}
/// The launch question about a connected camera: whether the user chose to browse it.
/// From now on a camera that is connected is asked about too.
bool checkForConnectedCameraAtLaunch() {
  ODCaptureDeviceListener& listener = ODCaptureDeviceListener::sharedListener();
  listener.setCheckForConnectedCamera(true);
  return listener.checkForConnectedCameraIfNeeded();
}
void offerCrashReportStandIn() {}
// The image verifier: the stored root locations are scanned again, then the checker's
// steps begin. Switching it off (and quitting) ends the steps and the watching.
void startImageVerifier() {
  const std::vector<std::string> paths =
      ODFolderAccessController::sharedFolderAccessController().imageVerifierFolders().value_or(ODPathList{});
  ODLocationsMonitor::locationsMonitor().restoreLocationsAndRefresh(
      paths, [](const ODChangeRecord&) { ODImageVerifierDriver::shared().arm(0); });
}
void stopImageVerifier() {
  ODImageVerifierDriver::shared().cancel();
  ODVerifyController::verifyController().finishProcessing();
  ODLocationsMonitor::locationsMonitor().finishProcessing();
}
void stopBackgroundServicesStandIn() {}
// The preview workers finish the thumbnails they are making, then the store commits
// them and waits: the next start shows them from the store.
void saveBrowserCaches() {
  ODItem::stopThreads();
  ODDatabaseManager::saveSharedChanges(true);
}

bool isFilePackageAtPath(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".app" || extension == ".bundle" || extension == ".odimgd";
}

// Only a regular file the user may run is started as the browser's program.
bool isExecutableFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

ODDocumentController* ODDocumentController::sharedDocumentController() {
  return dynamic_cast<ODDocumentController*>(ODBaseDocumentController::sharedDocumentController());
}

ODDocumentController::ODDocumentController() {
  // A plug-in run under way is stopped by the Quit, which waits until it is over (an
  // import's pictures open by then) and then asks for them with the other documents.
  addQuitHolder(holdQuitForPluginRun);
  // A transfer from a camera under way stops only when the user says so.
  addQuitHolder([](std::function<void()>) {
    const std::vector<ODFileOperation::Ptr> transfers = ODBrowserFileOperationAction::runningCameraTransfers();
    if (transfers.empty()) return true;
    ODAlertRequest question;
    question.message = "Pictures are still being imported from the camera.";
    question.informative =
        "Stop Import and Quit stops after the picture being copied: the pictures imported so far stay in their "
        "folder, the others stay on the camera.";
    question.defaultButton = "Cancel";
    question.alternateButton = "Stop Import and Quit";
    if (interfaceServices().alert(question) != kODAlertAlternateReturn) return false;
    for (const ODFileOperation::Ptr& transfer : transfers) transfer->cancel();
    return true;
  });
  // Pictures handed to another program and changed there are the user's to keep.
  addQuitHolder([](std::function<void()>) { return ODHandedOverFiles::shared().mayQuit(); });
  // So is a picture package layout edited and not saved as a preset.
  addQuitHolder([](std::function<void()>) {
    const ODPicturePackageEntry& package = picturePackageEntry();
    const std::string layout = package.unsavedLayout ? package.unsavedLayout() : std::string();
    if (layout.empty()) return true;
    ODAlertRequest question;
    question.message = "The picture package layout \u201C" + layout + "\u201D is not saved as a preset.";
    question.informative =
        "Save as Preset keeps it among your layouts. Don't Save throws the layout away. Cancel does not quit.";
    question.defaultButton = "Save as Preset";
    question.alternateButton = "Don't Save";
    question.otherButton = "Cancel";
    switch (interfaceServices().alert(question)) {
      case kODAlertDefaultReturn: return package.saveUnsavedLayout && package.saveUnsavedLayout();
      case kODAlertAlternateReturn: return true;
      default: return false;  // Cancel, Escape, the window closed: the layout stays
    }
  });
}

ODDocumentController::~ODDocumentController() {
  unregisterObservers();
  removeUserDefaultsObserver(autoSaveToken_);
}

// ---- Launch ---------------------------------------------------------------------------

void ODDocumentController::applicationWillFinishLaunching() {
  // The core with its wiring: the registered defaults, the readers and writers, the
  // lookups and the profile locations (the same start as the command line's).
  ODBridge::ODBackendInitialize();
  // The keyword catalogue (the core start may have converted an older stored form).
  ODKeywords::sharedInstance().loadFromDefaults();
  // The custom fill patterns: their change notice reaches the interface's observers.
  ODBCustomResourcesManager& patterns = ODBCustomResourcesManager::sharedInstance();
  patterns.setObserver([](ODBCustomResourcesManager::Event event, const std::string& name) {
    if (event == ODBCustomResourcesManager::Event::posted) ODNotificationCenter::defaultCenter().postNotificationName(name);
  });
  patterns.restore();
  buildFilterMenusStandIn();
  registerApplicationValueTransformers();
  auto& folders = ODFolderAccessController::sharedFolderAccessController();
  const std::pair<const char*, ODStandardFolder> locations[] = {
      {"ODOptionsSaveToLocation", ODStandardFolder::desktop},
      {"ODImageCaptureDownloadToPath", ODStandardFolder::pictures}};
  for (const auto& [key, location] : locations) {
    if (folders.pathForKey(key, std::nullopt)) continue;
    const std::string folder = interfaceServices().standardFolder(location);
    if (!folder.empty()) folders.setPathForKey(folder, key);
  }
  // A change of the auto-save preference takes effect at the next launch.
  defaults().setBool(defaults().boolForKey("ODWillSupportAutoSave"), "ODSupportAutoSave");
  if (!autoSaveToken_)
    autoSaveToken_ = addUserDefaultsObserver(defaults(), "ODSupportAutoSave",
                                             [this](const std::string& key) { standardUserDefaultDidChange(key); });
  updateMenuBarIconsStandIn();
  buildPalettesMenuStandIn();
}

void ODDocumentController::applicationDidFinishLaunching() {
  ODUserDefaults::validateUserDefaults();
  (void)temporaryFolder();
  registerObservers();
  registerDialogKeysStandIn();
  observeScanNotificationsStandIn();
  if (ODUserDefaults::sharedUserDefaults()->integerForKey("openBrowserUponLaunch") != 0) {
    const std::string path = ODFolderAccessController::sharedFolderAccessController().openBrowserUponLaunchPath();
    addNewBrowser(false, path.empty() ? std::nullopt : std::optional<std::string>(path));
  }
  if (!checkForConnectedCameraAtLaunch()) {
    // A launch that names a folder to browse or a slide show is not greeted either: the
    // user asked for something already.
    const bool launchAsks = defaults().stringForKey("browser") || defaults().stringForKey("slideshow");
    const bool noWindow = documents().empty() && browsers_.empty() && !interfaceServices().hasModalWindow() && !launchAsks;
    if (defaults().boolForKey("ODShowFirstStepsDialog") && noWindow && !skipsFirstStepsDialog_)
      interfaceServices().runFirstStepsDialog();
    const std::int64_t counter = defaults().integerForKey("ODHelpCounter");
    if (defaults().boolForKey("ODShowHelpDialog") && noWindow && !skipsFirstStepsDialog_ && counter > 1 &&
        counter % 3 == 0)
      interfaceServices().runLaunchHelpDialog();
    defaults().setInteger(counter + 1, "ODHelpCounter");
  }
  offerCrashReportStandIn();
  updateFileSubmenu();
  if (defaults().boolForKey("ODBrowserImageVerifier")) startImageVerifier();
  // Watched-folder conversion, when the user switched it on.
  if (defaults().boolForKey("ODAutoConvertEnabled"))
    ODAutoConvertLocationsMonitor::locationsMonitor().updateWithPresets(
        ODAutoConvertPresetsManager::sharedManager().presetList());
  std::error_code ec;
  if (auto slideShow = defaults().stringForKey("slideshow")) {
    if (std::filesystem::exists(*slideShow, ec))
      ODSlideShowController::startSharedSlideShowForPaths({*slideShow}, false, std::nullopt, false);
    else
      tellMissingLaunchPath("slideshow", *slideShow);
  }
  if (auto browser = defaults().stringForKey("browser")) {
    if (launchBrowserPath())
      addNewBrowser(false, *browser);
    else
      tellMissingLaunchPath("browser", *browser);
  }
}

void ODDocumentController::tellMissingLaunchPath(const std::string& what, const std::string& path) {
  std::string title = "File Not Found", message;
  if (what == "browser") {
    title = "Folder Not Found";
    message = "The folder \u201C" + path + "\u201D given to -browser does not exist: no browser was opened for it.";
  } else if (what == "slideshow") {
    message = "The folder or file \u201C" + path + "\u201D given to -slideshow does not exist: no slide show was started.";
  } else {
    message = "The file \u201C" + path + "\u201D named on the command line does not exist.";
  }
  std::fprintf(stderr, "[OD] %s\n", message.c_str());
  interfaceServices().showNotice(title, message);
}

std::optional<std::string> ODDocumentController::launchBrowserPath() {
  std::error_code error;
  const auto browser = defaults().stringForKey("browser");
  return browser && std::filesystem::exists(*browser, error) ? browser : std::nullopt;
}

bool ODDocumentController::applicationOpenFile(const std::string&) {
  skipsFirstStepsDialog_ = true;
  return false;
}

void ODDocumentController::finishLaunching(const std::vector<std::string>& files) {
  applicationWillFinishLaunching();
  // A file that is not there opens nothing and the open says nothing (as for a file
  // gone from a list): the launch named it, so the user is told.
  std::error_code ec;
  for (const std::string& file : files)
    if (!std::filesystem::exists(std::filesystem::absolute(file, ec), ec)) tellMissingLaunchPath("file", file);
  openLaunchFiles(files);
  applicationDidFinishLaunching();
}

void ODDocumentController::openLaunchFiles(const std::vector<std::string>& files) {
  std::error_code ec;
  for (const std::string& file : files) {
    if (applicationOpenFile(file)) continue;
    const std::string path = std::filesystem::absolute(file, ec).lexically_normal().string();
    ODError error;
    if (!openDocumentWithContentsOfURL(path, true, &error) && !isCancellation(error))
      interfaceServices().presentError(error);
  }
}

// ---- Preference changes ---------------------------------------------------------------

void ODDocumentController::registerObservers() {
  if (!preferenceTokens_.empty() || !defaultsTokens_.empty()) return;
  if (auto* prefs = ODUserDefaults::sharedUserDefaults()) {
    preferenceTokens_.push_back(prefs->addObserver("allowsUndo", [this](const std::string&, KeyValueChange c) {
      if (c == KeyValueChange::didChange) allowsUndoDidChange();
    }));
    // The script menu follows "shouldShowScriptMenu" once the application has one.
    preferenceTokens_.push_back(prefs->addObserver("shouldShowScriptMenu", [](const std::string&, KeyValueChange) {}));
  }
  for (const std::string& key : keyPathsForStandardUserDefaults())
    defaultsTokens_.push_back(
        addUserDefaultsObserver(defaults(), key, [this](const std::string& k) { standardUserDefaultDidChange(k); }));
}

void ODDocumentController::unregisterObservers() {
  if (!preferenceTokens_.empty()) {
    if (auto* prefs = ODUserDefaults::sharedUserDefaults())
      for (auto token : preferenceTokens_) prefs->removeObserver(token);
  }
  preferenceTokens_.clear();
  for (auto token : defaultsTokens_) removeUserDefaultsObserver(token);
  defaultsTokens_.clear();
}

void ODDocumentController::allowsUndoDidChange() {
  if (ODUserDefaults::sharedUserDefaults()->integerForKey("allowsUndo") != 0) return;
  // Every open document loses its undo steps; one without an undo manager is passed
  // over rather than ending the walk.
  for (const ODDocumentPtr& document : documents())
    if (ODUndoManager* manager = document->undoManager()) manager->removeAllActions();
}

void ODDocumentController::standardUserDefaultDidChange(const std::string& key) {
  if (key == "ODSupportAutoSave") updateFileSubmenu();
  if (key == "ODBrowserImageVerifier") {
    if (defaults().boolForKey(key)) startImageVerifier();
    else stopImageVerifier();
  }
  // A new pace takes effect at once.
  if ((key == "ODBrowserVerifyMinDelay" || key == "ODBrowserVerifyLoadFactor") &&
      defaults().boolForKey("ODBrowserImageVerifier"))
    ODImageVerifierDriver::shared().arm(0);
  // The other keys drive menu items and the scroll gradient, which arrive with their parts.
}

void ODDocumentController::updateFileSubmenu() {
  showsSaveAllCommands_ = !defaults().boolForKey("ODSupportAutoSave");
  noteMenuChange();
}

void ODDocumentController::noteMenuChange() {
  if (menuChanged_) menuChanged_();
}

// ---- Termination ----------------------------------------------------------------------

void ODDocumentController::shouldTerminateWithDelegate(std::function<void(bool)> delegate) {
  isTerminating_ = true;
  terminateDelegate_ = std::move(delegate);
  shouldTerminate([this](bool answer) { docControllerShouldTerminate(answer); });
}

void ODDocumentController::docControllerShouldTerminate(bool answer) {
  // Changes in the composer to a file that cannot be written are not lost without a word.
  if (answer && adjustmentsComposerEntry().mayTerminate && !adjustmentsComposerEntry().mayTerminate()) answer = false;
  if (terminateDelegate_) terminateDelegate_(answer);
  isTerminating_ = answer;
}

std::uint64_t ODDocumentController::addQuitHolder(QuitHolder holder, std::function<void()> quitEnded) {
  quitHolders_.emplace_back(++nextQuitHolder_, std::move(holder));
  if (quitEnded) quitEndedListeners_.emplace_back(nextQuitHolder_, std::move(quitEnded));
  return nextQuitHolder_;
}

void ODDocumentController::removeQuitHolder(std::uint64_t token) {
  std::erase_if(quitHolders_, [token](const auto& entry) { return entry.first == token; });
  std::erase_if(quitEndedListeners_, [token](const auto& entry) { return entry.first == token; });
}

bool ODDocumentController::terminate() {
  if (askTerminate()) return true;
  // The quit ends here without quitting: what a holder let go for it counts no more, and
  // the next quit asks again. A copy, as a holder may go meanwhile.
  const auto listeners = quitEndedListeners_;
  for (const auto& [token, quitEnded] : listeners)
    if (quitEnded) quitEnded();
  return false;
}

bool ODDocumentController::askTerminate() {
  const bool wasTerminating = std::exchange(terminating_, true);
  struct Reset {
    bool& flag;
    bool value;
    ~Reset() { flag = value; }
  } reset{terminating_, wasTerminating};
  // Every holder is asked before anything ends; a copy, as a holder may go meanwhile.
  const auto holders = quitHolders_;
  for (const auto& [token, holder] : holders)
    if (holder && !holder([this] {
          if (quitCommand_) quitCommand_();
        }))
      return false;
  // The composer's changes to a file it cannot write are asked for before any document
  // closes: its Cancel ends nothing.
  if (adjustmentsComposerEntry().mayTerminate && !adjustmentsComposerEntry().mayTerminate()) return false;
  bool mayQuit = false;
  shouldTerminateWithDelegate([&mayQuit](bool answer) { mayQuit = answer; });
  terminateDelegate_ = nullptr;
  if (mayQuit) applicationWillTerminate();
  return mayQuit;
}

void ODDocumentController::applicationWillTerminate() {
  if (defaults().boolForKey("ODClearUponQuitting")) {
    clearRecentBrowsers();
    clearRecentDocuments();
  }
  stopBackgroundServicesStandIn();
  // The verifier's step in progress ends, then its store is written out.
  if (defaults().boolForKey("ODBrowserImageVerifier")) {
    stopImageVerifier();
    if (ODImageVerifierDBManager* store = ODImageVerifierDBManager::sharedManager()) store->saveChanges();
  }
  // Watching stops; runs already started finish their file.
  if (defaults().boolForKey("ODAutoConvertEnabled")) ODAutoConvertLocationsMonitor::locationsMonitor().finishProcessing();
  // The composer saves what the user changed and finishes its loads and writes.
  if (adjustmentsComposerEntry().finishProcessing) adjustmentsComposerEntry().finishProcessing();
  // The larger previews' load, the browser's preview workers and the folder listings in
  // progress finish before the core goes: a preview being made reads the core's settings.
  stopItemPreviewWorkers();
  stopBackgroundWork();
  unregisterObservers();
  unregisterDialogKeysStandIn();
  ODKeywords::sharedInstance().storeToDefaults();
  ODBCustomResourcesManager::sharedInstance().save();
  ODBridge::ODBackendTerminate();
  // Open browsers would be noted as recent here.
  saveBrowserCaches();
  // The pictures handed to another program that it left as they were go; changed ones
  // were asked for.
  ODHandedOverFiles::shared().removeUnchanged();
  // A quit asked for every piece of work: nothing for the next start to tell.
  ODRecoveryCopies::dropEndRecord();
  // Only the private temporary folder this process made goes, never a folder some
  // setting names (the core end has usually removed it already).
  (void)deleteAppTempFolder();
}

// ---- Opening --------------------------------------------------------------------------

ODDocumentPtr ODDocumentController::makeDocument() { return std::make_shared<ODImageDocument>(); }

ODDocumentPtr ODDocumentController::openODDocumentWithContentsOfURL(const std::string& url, bool display,
                                                                    bool skipDialogs, ODError* error) {
  if (interfaceServices().hasModalWindow()) {
    if (error) *error = makeCocoaError(kNSUserCancelledError, "The document was not opened.");
    return nullptr;
  }
  ODDocumentPtr document;
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(url, ec);
  if (ec || !std::filesystem::exists(resolved, ec)) {
    if (error) *error = makeCocoaError(kNSUserCancelledError, "The document was not opened.");
  } else if (std::filesystem::is_directory(resolved, ec) && !documentKindForPath(resolved.string())) {
    if (!isFilePackageAtPath(resolved)) {
      ODFolderAccessController::sharedFolderAccessController().saveBrowserCurrentPath(resolved.string());
      addNewBrowser(true, std::nullopt);
    }
    if (error) *error = makeCocoaError(kNSUserCancelledError, "The document was not opened.");
  } else if (const auto kindOf = std::filesystem::status(resolved, ec).type();
             kindOf != std::filesystem::file_type::regular && kindOf != std::filesystem::file_type::directory) {
    // A pipe, a device or a socket holds no picture, and is never opened: said as what it
    // is. A folder goes on: a collage package is one.
    struct stat st {};
    const std::string kind =
        ::stat(resolved.c_str(), &st) == 0 ? fileKindProblem(st.st_mode) : std::string("it is not a regular file");
    if (error) *error = makeCocoaError(kNSFileReadUnknownError, inputFileProblemText(url, kind));
  } else if (!skipDialogs && display && std::filesystem::file_size(resolved, ec) == 0 && !ec &&
             !documentForURL(url) && fileHasResourceImages(resolved.string()) &&
             interfaceServices().showResourcesDialog(resolved.string())) {
    // A picture kept only in the resource fork: the user picks the resources to open.
    if (error) *error = makeCocoaError(kNSUserCancelledError, "The document was not opened.");
  } else {
    const bool kept = skipsOpenDialogs_;
    skipsOpenDialogs_ = skipDialogs;
    document = ODBaseDocumentController::openDocumentWithContentsOfURL(url, display, error);
    skipsOpenDialogs_ = kept;
    // A data fork that cannot be read may come with pictures in the resource fork.
    ODError unused;
    ODError& failure = error ? *error : unused;
    if (!document && !skipDialogs && display && failure.code != kNSUserCancelledError &&
        fileHasResourceImages(resolved.string()) && interfaceServices().showResourcesDialog(resolved.string()))
      failure = makeCocoaError(kNSUserCancelledError, "The document was not opened.");
  }
  openFormatType_ = 1;
  return document;
}

ODDocumentPtr ODDocumentController::openDocumentWithContentsOfURL(const std::string& url, bool display,
                                                                  ODError* error) {
  return openODDocumentWithContentsOfURL(url, display, false, error);
}

std::optional<ODOpenPanelAnswer> ODDocumentController::runModalOpenPanel() {
  std::optional<ODOpenPanelAnswer> answer = ODBaseDocumentController::runModalOpenPanel();
  if (answer) openFormatType_ = answer->formatIndex;
  return answer;
}

void ODDocumentController::openFiles(const std::vector<std::string>& paths) {
  openFiles(paths, defaults().integerForKey("ODBrowserRedirectDoubleClickMode"));
}

void ODDocumentController::openFiles(const std::vector<std::string>& paths, std::int64_t redirectMode) {
  auto openHere = [&] {
    for (const std::string& path : paths) {
      ODError error;
      std::error_code ec;
      const std::string resolved = std::filesystem::absolute(path, ec).lexically_normal().string();
      if (openDocumentWithContentsOfURL(resolved, true, &error) || isCancellation(error)) continue;
      logBrowserDebugMessage("Error while openning file: %s [%s]", resolved.c_str(), error.localizedDescription.c_str());
      // The log alone left a double click doing nothing visible: the open failure is
      // shown as File > Open shows it.
      interfaceServices().presentError(error);
    }
  };
  switch (redirectMode) {
    case 0:
      openHere();
      break;
    case 1:
      for (const std::string& path : paths) interfaceServices().openWithDefaultApplication(path);
      break;
    case 2: {
      // The program comes from the preferences: only an existing executable file is
      // started, directly with the file as its one argument, never through a shell.
      const std::string program = ODFolderAccessController::sharedFolderAccessController().browserOpenWithApplicationPath();
      if (!isExecutableFile(program)) {
        openHere();
        break;
      }
      for (const std::string& path : paths) interfaceServices().startProgram(program, {path});
      break;
    }
    case 3:
      if (!paths.empty() && adjustmentsComposerEntry().openUrl) adjustmentsComposerEntry().openUrl(paths.front());
      break;
    case 4:
      ODSlideShowController::startSharedSlideShowForPaths(paths, false, std::nullopt, true);
      break;
    default:
      break;
  }
}

void ODDocumentController::openPathInBrowser(const std::string& path) { addNewBrowser(true, path); }

// ---- Documents ------------------------------------------------------------------------

void ODDocumentController::addDocument(const ODDocumentPtr& document) {
  if (auto* image = dynamic_cast<ODImageDocument*>(document.get()))
    ODDocumentControllerBridge::addDocument(image->documentData().get());
  ODBaseDocumentController::addDocument(document);
  noteMenuChange();
}

void ODDocumentController::removeDocument(ODDocument* document) {
  // A document given back from a kept copy was saved or discarded: the copy goes.
  ODRecoveryCopies::shared().documentLetGo(document);
  if (auto* image = dynamic_cast<ODImageDocument*>(document))
    ODDocumentControllerBridge::removeDocument(image->documentData().get());
  ODBaseDocumentController::removeDocument(document);
  noteMenuChange();
}

bool ODDocumentController::replaceDocument(ODImageDocument* document, const std::string& url) {
  if (!document) return false;
  ODError error;
  const std::string type = typeForContentsOfURL(url, &error);
  ODDocumentPtr replacement = type.empty() ? nullptr : makeDocumentWithContentsOfURL(url, type, &error);
  if (!replacement) {
    document->presentError(error);
    return false;
  }
  auto keep = documentFor(document);
  addDocument(replacement);
  for (const ODWindowControllerPtr& window : std::vector<ODWindowControllerPtr>(document->windowControllers())) {
    replacement->addWindowController(window);
    window->updateDocumentData();
  }
  document->close();
  replacement->showWindows();
  return true;
}

void ODDocumentController::duplicateDocument(ODImageDocument* document, const std::string& name) {
  if (document) (void)document->duplicateWithName(name);
}

ODImageDocumentPtr ODDocumentController::makeDocumentCopy(ODImageDocument* document, const std::string& name) {
  if (!document) return nullptr;
  return addNewImageDocument(ODLoaderBridge::duplicateDocumentData(document->documentData().get(), name), name,
                             ODNewDocumentOrigin::copy);
}

ODImageDocumentPtr ODDocumentController::newDocumentFromClipboard() {
  const auto pasteboard = generalPasteboard();
  if (!pasteboard || !pastableImageData(*pasteboard)) return nullptr;
  return addNewImageDocument(ODLoaderBridge::documentDataFromClipboard(),
                             availableDocumentNameForBaseName(localizedText("From Clipboard")), ODNewDocumentOrigin::clipboard);
}

bool ODDocumentController::fileHasResourceImages(const std::string& path) {
  FSRef file;
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return false;
  return !ODLoaderBridge::imageResourcesOfResourceFile(file).empty();
}

ODImageDocumentPtr ODDocumentController::newDocumentFromResourceFile(const ResourceListEntry& item,
                                                                   const FSRef& file) {
  const std::string path = POSIXPathOfFSRef(&file);
  const std::string fileName = path.substr(path.find_last_of('/') + 1);
  ODDataBridgePtr data = ODLoaderBridge::documentDataFromResourceFile(item, file);
  if (!data) {
    ODError error = makeCocoaError(kNSFileReadUnknownError, "The resource could not be read.");
    error.recoverySuggestion = fileName;
    interfaceServices().presentError(error);
    return nullptr;
  }
  std::string type;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((item.type >> shift) & 0xFF);
    type += c >= 0x20 && c <= 0x7E ? c : '?';
  }
  return addNewImageDocument(std::move(data), fileName + " " + type + "_" + std::to_string(item.id),
                             ODNewDocumentOrigin::resourceImage);
}

ODImageDocumentPtr ODDocumentController::addNewImageDocument(ODDataBridgePtr data, const std::string& name,
                                                           ODNewDocumentOrigin origin) {
  if (!data) return nullptr;
  auto document = std::make_shared<ODImageDocument>();
  document->setDocumentData(data);
  if (!name.empty()) {
    document->setDisplayName(name);
    data->setImageFileName(document->displayName());
  }
  addNewDocument(document, {}, origin);
  return document;
}

void ODDocumentController::addNewDocument(const ODDocumentPtr& document, const std::string& name,
                                          ODNewDocumentOrigin origin) {
  if (!document) return;
  if (!name.empty()) document->setDisplayName(name);
  // Marked before the window shows, so that its first title already carries the mark.
  if (isMadeWithoutFile(origin)) document->markMadeWithoutFile();
  addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
}

namespace {

std::vector<ODImageDocumentPtr> listOf(ODImageDocumentPtr document) {
  std::vector<ODImageDocumentPtr> made;
  if (document) made.push_back(std::move(document));
  return made;
}

ODImageDocumentDataBridge* dataOf(ODImageDocument* document) {
  return document ? document->documentData().get() : nullptr;
}

}  // namespace

std::vector<ODImageDocumentPtr> ODDocumentController::doNewDocumentByEXIFThumbnail(ODImageDocument* source) {
  if (!dataOf(source)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::doNewDocumentDataByEXIFThumbnail(dataOf(source)), {},
                                    ODNewDocumentOrigin::exifThumbnail));
}

std::vector<ODImageDocumentPtr> ODDocumentController::doNewDocumentByFLIRData(ODImageDocument* source) {
  if (!dataOf(source)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::doNewDocumentDataByFLIRData(dataOf(source)), {},
                                    ODNewDocumentOrigin::flirData));
}

std::vector<ODImageDocumentPtr> ODDocumentController::makeDocumentFromSelection(ODImageDocument* source,
                                                                                const std::string& name) {
  if (!dataOf(source)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::makeDocumentDataFromSelection(dataOf(source), name),
                                    availableDocumentNameForBaseName(name), ODNewDocumentOrigin::selection));
}

std::vector<ODImageDocumentPtr> ODDocumentController::makeDocumentWithAlphaMaskForMasterImage(ODImageDocument* source) {
  if (!dataOf(source)) return {};
  ODImageDocumentPtr mask =
      addNewImageDocument(ODLoaderBridge::documentDataWithAlphaMaskForMasterImage(source->documentData()),
                          source->displayName(), ODNewDocumentOrigin::alphaMask);
  return listOf(std::move(mask));
}

std::vector<ODImageDocumentPtr> ODDocumentController::duplicateDocumentByFloydSteinberg(
    ODImageDocument* source, bool isFloydSteinbergAlgorithm) {
  if (!dataOf(source)) return {};
  const std::string name =
      source->displayName() + localizedText(isFloydSteinbergAlgorithm ? " (Floyd-Steinberg)" : " (Atkinson)");
  return listOf(addNewImageDocument(
      ODLoaderBridge::duplicateDocumentDataByFloydSteinberg(dataOf(source), isFloydSteinbergAlgorithm), name,
      ODNewDocumentOrigin::floydSteinberg));
}

std::vector<ODImageDocumentPtr> ODDocumentController::duplicateDocumentByDither(ODImageDocument* source,
                                                                                std::int64_t ditherMatrixIndex) {
  if (!dataOf(source)) return {};
  std::string name = source->displayName();
  if (ditherMatrixIndex >= 1 && ditherMatrixIndex <= 7) {
    const std::string side = std::to_string(ditherMatrixIndex + 1);
    name += localizedText(" (" + side + "x" + side + " Dither)");
  }
  return listOf(
      addNewImageDocument(ODLoaderBridge::duplicateDocumentDataByDither(dataOf(source), ditherMatrixIndex), name,
                                        ODNewDocumentOrigin::dither));
}

std::vector<ODImageDocumentPtr> ODDocumentController::duplicateDocumentByOrderedDither(ODImageDocument* source,
                                                                                       std::int64_t kind) {
  if (!dataOf(source)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::duplicateDocumentDataByOrderedDither(dataOf(source), kind),
                                    source->displayName() + localizedText(" (Ordered-Dither)"), ODNewDocumentOrigin::orderedDither));
}

std::vector<ODImageDocumentPtr> ODDocumentController::newDocumentsByConcatForDocument(ODImageDocument* source,
                                                                                      std::int64_t orientation) {
  ODImageDocumentDataBridge* data = dataOf(source);
  if (!data) return {};
  std::vector<ODImageDocumentDataBridge*> images;
  for (const ODDocumentPtr& document : documents())
    if (auto* image = dynamic_cast<ODImageDocument*>(document.get()))
      if (ODImageDocumentDataBridge* d = dataOf(image)) images.push_back(d);
  auto joined = ODLoaderBridge::makeDocumentDataFromImages(images, data->imageWidth(), data->imageHeight(), orientation);
  if (!joined) return {};
  const std::string name = joined->imageFileName();
  return listOf(addNewImageDocument(std::move(joined), name, ODNewDocumentOrigin::concatenation));
}

std::vector<ODImageDocumentPtr> ODDocumentController::newDocumentsByImageCalculator(ODImageDocument* first,
                                                                                    ODImageDocument* second,
                                                                                    const std::string& name) {
  if (!dataOf(first) || !dataOf(second)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::documentDataByImageCalculator(dataOf(first), dataOf(second)), name,
                                    ODNewDocumentOrigin::imageCalculator));
}

std::vector<ODImageDocumentPtr> ODDocumentController::newDocumentsByChannelsSplitForDocument(ODImageDocument* source) {
  ODImageDocumentDataBridge* data = dataOf(source);
  if (!data) return {};
  const std::vector<ODDataBridgePtr> parts = ODLoaderBridge::documentDatasByChannelsSplit(data);
  if (parts.empty()) return {};
  static const char* const rgb[] = {"Red", "Green", "Blue"};
  static const char* const cmyk[] = {"Cyan", "Magenta", "Yellow", "Black"};
  const std::int32_t mode = data->colorspaceMode();
  const std::string base = source->displayName();
  std::vector<ODImageDocumentPtr> made;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const char* channel = nullptr;
    if (mode == 4 && i < 3) channel = rgb[i];
    if (mode == 5 && i < 4) channel = cmyk[i];
    const std::string name = channel ? base + " - " + localizedText(channel) : std::string();
    if (ODImageDocumentPtr document = addNewImageDocument(parts[i], name, ODNewDocumentOrigin::channelSplit)) made.push_back(std::move(document));
  }
  return made;
}

std::vector<ODImageDocumentPtr> ODDocumentController::newDocumentByChannelsJoinForDocument(ODImageDocument* source) {
  if (!dataOf(source)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::documentDataByChannelsJoin(dataOf(source)), source->displayName(),
                                    ODNewDocumentOrigin::channelJoin));
}

std::vector<ODImageDocumentPtr> ODDocumentController::newDocumentForComparePicture(const ODDataBridgePtr& first,
                                                                                 const ODDataBridgePtr& second) {
  if (!first || !second) return {};
  auto compared = ODLoaderBridge::documentDataForComparePicture(first.get(), second.get());
  if (!compared) return {};
  const std::string name = compared->imageFileName();
  return listOf(addNewImageDocument(std::move(compared), name, ODNewDocumentOrigin::comparison));
}

std::vector<ODImageDocumentPtr> ODDocumentController::newDocumentByMoveAllFrameForDocument(ODImageDocument* source) {
  if (!dataOf(source)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::documentDataByMoveAllFrame(dataOf(source)),
                                    source->displayName() + localizedText(" - Frames"), ODNewDocumentOrigin::framesInOnePicture));
}

std::vector<ODImageDocumentPtr> ODDocumentController::makeDocumentFromMovie(ODImageDocument* source) {
  if (!dataOf(source)) return {};
  return listOf(addNewImageDocument(ODLoaderBridge::makeDocumentDataFromMovie(dataOf(source)),
                                    source->displayName() + localizedText(" (Animation)"), ODNewDocumentOrigin::movieAnimation));
}

ODImageDocumentPtr ODDocumentController::newDocumentWithImageData(std::shared_ptr<ODImageDocumentDataBridge> data,
                                                                 const std::string& name,
                                                                 ODNewDocumentOrigin origin) {
  if (!data) return nullptr;
  return addNewImageDocument(std::move(data), availableDocumentNameForBaseName(name), origin);
}

std::vector<ODImageDocumentPtr> ODDocumentController::newDocumentWithContext(CGContextRef context,
                                                                             const std::string& name,
                                                                             std::int64_t xDpi, std::int64_t yDpi) {
  if (!context) return {};
  const std::string unique = availableDocumentNameForBaseName(name);
  return listOf(addNewImageDocument(ODLoaderBridge::documentDataWithContext(context, unique, xDpi, yDpi), unique,
                                    ODNewDocumentOrigin::bitmap));
}

void ODDocumentController::autosaveEditedDocuments() {
  if (!defaults().boolForKey("ODSupportAutoSave")) return;
  for (const ODDocumentPtr& document : std::vector<ODDocumentPtr>(documents())) {
    if (!document->isDocumentEdited() || document->fileURL().empty()) continue;
    ODError error;
    if (document->autosaveDocument(&error) || isCancellation(error)) continue;
    auto* image = dynamic_cast<ODImageDocument*>(document.get());
    if (image && error.domain == "ODCustomErrorDomain") {
      ODAlertRequest question;
      question.message = error.localizedDescription;
      question.informative = error.recoverySuggestion;
      question.defaultButton = error.recoveryOptions.size() > 0 ? error.recoveryOptions[0] : "OK";
      question.alternateButton = error.recoveryOptions.size() > 1 ? error.recoveryOptions[1] : "";
      question.hostWindow = image->hostWindow();
      const int answer = interfaceServices().alert(question);
      image->attemptRecoveryFromError(error, answer == kODAlertDefaultReturn ? 0 : 1);
      // The change that cannot be saved is taken back.
      if (ODUndoManager* undo = image->undoManager(); undo && undo->canUndo()) undo->undo();
    } else {
      document->presentError(error);
    }
  }
}

// ---- Browsers -------------------------------------------------------------------------

namespace {
ODBrowserWindowFactory& browserWindowFactory() {
  static auto* factory = new ODBrowserWindowFactory;
  return *factory;
}
}  // namespace

void ODDocumentController::setBrowserWindowFactory(ODBrowserWindowFactory factory) {
  browserWindowFactory() = std::move(factory);
}

bool ODDocumentController::addNewBrowser(bool, const std::optional<std::string>& path) {
  if (path) ODFolderAccessController::sharedFolderAccessController().saveBrowserCurrentPath(*path);
  std::shared_ptr<ODBrowserWindowHandle> browser = browserWindowFactory() ? browserWindowFactory()() : nullptr;
  if (!browser) {
    ODAlertRequest note;
    note.message = "The file browser is not available yet.";
    note.informative = "Folders open in the browser once the application has one.";
    interfaceServices().alert(note);
    return false;
  }
  if (path) browser->setCurrentPath(*path);
  browser->showWindow();
  browsers_.push_back(std::move(browser));
  noteMenuChange();
  return true;
}

void ODDocumentController::browserOpenedByUser() {
  // Asked once the browser is up and the user's action has run to its end.
  if (askedForPhotoServiceAccounts_ || !defaults().boolForKey("ODShowBrowserPhotoServiceNote")) return;
  hostServices().postToMain([this] { askForPhotoServiceAccounts(); });
}

void ODDocumentController::askForPhotoServiceAccounts() {
  // Asked once a start, however many browsers the user opens.
  if (askedForPhotoServiceAccounts_ || !defaults().boolForKey("ODShowBrowserPhotoServiceNote")) return;
  askedForPhotoServiceAccounts_ = true;
  ODAlertRequest question;
  question.message = getLocalizedString(
      "Do you want to enter your account details to access photo services like Google+, Flickr, Locr and DPHOTO "
      "within the browser?");
  question.informative = getLocalizedString("You can configure the accounts later from the menu Window/Accounts…");
  question.defaultButton = getLocalizedString("Later");
  question.alternateButton = getLocalizedString("Show Accounts Manager");
  question.checkboxTitle = getLocalizedString("Do not show this message again");
  bool suppress = false;
  question.checked = &suppress;
  // Closed without a button, the question is put off, as "Later" puts it off.
  question.closedAnswer = kODAlertDefaultReturn;
  const int answer = interfaceServices().alert(question);
  if (suppress) defaults().setBool(false, "ODShowBrowserPhotoServiceNote");
  if (answer == kODAlertAlternateReturn) interfaceServices().showPhotoServicesAccountsManager();
}

bool ODDocumentController::showBrowser() {
  if (!defaults().boolForKey("ODBrowserAutomaticVolumesDiscovery") &&
      ODFolderAccessController::sharedFolderAccessController().browserCurrentPath().empty())
    return false;
  return addNewBrowser(true, std::nullopt);
}

bool ODDocumentController::addNewFlatBrowser(const std::string& folder) {
  if (!addNewBrowser(false, folder)) return false;
  browsers_.back()->enableFlatView();
  return true;
}

void ODDocumentController::browserWindowWillClose(ODBrowserWindowHandle* browser) {
  auto it = std::find_if(browsers_.begin(), browsers_.end(), [&](const auto& b) { return b.get() == browser; });
  if (it == browsers_.end()) return;
  const std::shared_ptr<ODBrowserWindowHandle> closing = *it;
  browsers_.erase(it);
  noteMenuChange();
  if (std::optional<std::string> path = closing->currentPath(); path && !path->empty()) noteNewRecentBrowserAtPath(*path);
}

std::vector<std::string> ODDocumentController::recentBrowsersPaths() const {
  return ODFolderAccessController::sharedFolderAccessController().recentBrowsersPaths().value_or(ODPathList{});
}

void ODDocumentController::noteNewRecentBrowserAtPath(const std::string& path) {
  std::vector<std::string> list = recentBrowsersPaths();
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > std::size_t(maximumRecentBrowsersCount())) list.resize(std::size_t(maximumRecentBrowsersCount()));
  ODFolderAccessController::sharedFolderAccessController().saveRecentBrowsersList(list);
  noteMenuChange();
}

void ODDocumentController::clearRecentBrowsers() {
  ODFolderAccessController::sharedFolderAccessController().clearRecentBrowsersList();
  noteMenuChange();
}

// ---- Web addresses ----------------------------------------------------------------------

bool ODDocumentController::isWebUrl(const std::string& text) {
  if (text.size() < 10) return false;
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7F) return false;
  const std::size_t colon = text.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = text.substr(0, colon);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
  // The authority: optional user information, then the host and an optional port.
  const std::size_t start = colon + 3;
  const std::size_t end = text.find_first_of("/?#", start);
  std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host = authority;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string::npos || close == 1) return false;
    for (char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    host = host.substr(close + 1);
    if (!host.empty() && host.front() != ':') return false;
    return host.find_first_not_of("0123456789", 1) == std::string::npos;
  }
  if (const std::size_t port = host.find(':'); port != std::string::npos) {
    if (host.find_first_not_of("0123456789", port + 1) != std::string::npos) return false;
    host = host.substr(0, port);
  }
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (unsigned char c : host)
    if (!(std::isalnum(c) || c == '-' || c == '.' || c >= 0x80)) return false;
  return true;
}

std::optional<std::string> ODDocumentController::escapedWebUrl(const std::string& text) {
  if (!isWebUrl(text)) return std::nullopt;
  return percentEncode(text, "-._~:/?#[]@!$&'()*+,;=", true);
}

// ---- Commands on all documents -----------------------------------------------------------

namespace {

// The JPEG and JPEG 2000 option dialogs stay off while a save-all run saves; the two
// settings hold their earlier values again when the last holder goes, that is when the
// run's last save has ended (also after a cancelled save panel).
class JPEGAskKeysOff {
 public:
  JPEGAskKeysOff()
      : standard_(defaults().boolForKey("ODJPEGAskBeforeSavingStandard")),
        jpeg2000_(defaults().boolForKey("ODJPEG2000AskBeforeSaving")) {
    defaults().setBool(false, "ODJPEGAskBeforeSavingStandard");
    defaults().setBool(false, "ODJPEG2000AskBeforeSaving");
  }
  ~JPEGAskKeysOff() {
    defaults().setBool(standard_, "ODJPEGAskBeforeSavingStandard");
    defaults().setBool(jpeg2000_, "ODJPEG2000AskBeforeSaving");
  }
  JPEGAskKeysOff(const JPEGAskKeysOff&) = delete;
  JPEGAskKeysOff& operator=(const JPEGAskKeysOff&) = delete;

 private:
  bool standard_;
  bool jpeg2000_;
};

// Saves the document with the keys held off until its save ends.
void saveHoldingKeysOff(const ODDocumentPtr& document, const std::shared_ptr<JPEGAskKeysOff>& keys) {
  document->saveDocument([keys](ODDocument* saved, bool) {
    if (auto* image = dynamic_cast<ODImageDocument*>(saved)) image->setForceSave(false);
  });
}

}  // namespace

void ODDocumentController::saveAllDocuments() {
  auto keys = std::make_shared<JPEGAskKeysOff>();
  const std::vector<ODDocumentPtr> list = documents();  // the list as it stood at the start
  for (const ODDocumentPtr& document : list)
    if (document->isDocumentEdited() && !document->isClosed()) saveHoldingKeysOff(document, keys);
}

void ODDocumentController::forceSaveAllDocuments() {
  auto keys = std::make_shared<JPEGAskKeysOff>();
  const std::vector<ODDocumentPtr> list = documents();
  ODDocumentPtr first;
  for (const ODDocumentPtr& document : list)
    if (document->fileURL().empty() && document->isDocumentEdited()) {
      first = document;
      break;
    }
  if (!first) {
    keys.reset();
    saveAllDocuments();
    return;
  }
  first->saveDocument([this, keys](ODDocument* firstDocument, bool saved) {
    ODDocumentPtr first = documentFor(firstDocument);
    if (auto* image = dynamic_cast<ODImageDocument*>(firstDocument)) image->setForceSave(false);
    // Cancelled: the first document still has no file and the run ends here.
    if (!saved || !first || first->fileURL().empty()) return;
    const std::filesystem::path chosen(first->fileURL());
    currentDirectory_ = chosen.parent_path().string();
    const std::string extension = chosen.has_extension() ? chosen.extension().string() : std::string();
    const std::vector<ODDocumentPtr> rest = documents();
    // Two documents of the same name get two files: the later one the first free "name_n.ext".
    std::set<std::string> taken{chosen.filename().string()};
    for (const ODDocumentPtr& document : rest) {
      if (document == first) continue;
      if (!document->fileURL().empty()) {
        if (document->isDocumentEdited()) saveHoldingKeysOff(document, keys);
        continue;
      }
      // Named beside the first, in the format its extension names, written without a panel.
      std::string name = safeFileNameForDisplayName(document->displayName()) + extension;
      if (taken.count(name))
        name = makeUniqueFileNameInFolderPath(name, currentDirectory_,
                                              [&taken](const std::string& n) { return taken.count(n) > 0; });
      taken.insert(name);
      const std::string url = (std::filesystem::path(currentDirectory_) / name).string();
      auto* image = dynamic_cast<ODImageDocument*>(document.get());
      if (image && image->documentData())
        if (auto format = saveFormatForFileName(name))
          if (auto type = fileTypeOfSaveFormat(format->index)) image->documentData()->setFileFormat(*type);
      if (image) image->setForceSave(true);
      ODError error;
      const std::string type = extension.empty() ? std::string("document") : extension.substr(1);
      if (!document->saveToURL(url, type, kODSaveAsOperation, &error)) document->presentError(error);
      if (image) image->setForceSave(false);
    }
  });
}

std::string ODDocumentController::safeFileNameForDisplayName(const std::string& displayName) {
  std::string name;
  name.reserve(displayName.size());
  for (char c : displayName) name += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  name = withoutHiddenNameMarks(name);
  return name.empty() ? std::string("Untitled") : name;
}

std::vector<std::string> ODDocumentController::forceSaveAllDocumentsTo(const std::string& folder) {
  std::vector<std::string> failed;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  if (ec || !std::filesystem::is_directory(base, ec)) return failed;
  const std::vector<ODDocumentPtr> list = documents();
  // A document whose own file is in the folder keeps that name; every other one that
  // comes to a name this run already gave out gets the first free "name_n.ext" instead
  // of writing over the other document's file.
  const auto ownFileThere = [](const ODDocumentPtr& document, const std::string& target) {
    std::error_code same;
    return !document->fileURL().empty() &&
           (document->fileURL() == target || std::filesystem::equivalent(document->fileURL(), target, same));
  };
  std::set<std::string> taken;
  for (const ODDocumentPtr& document : list) {
    const std::string name = safeFileNameForDisplayName(document->displayName());
    if (ownFileThere(document, (base / name).string())) taken.insert(name);
  }
  for (const ODDocumentPtr& document : list) {
    std::string name = safeFileNameForDisplayName(document->displayName());
    const bool own = ownFileThere(document, (base / name).string());
    if (!own && taken.count(name))
      name = makeUniqueFileNameInFolderPath(name, base.string(), [&taken](const std::string& n) { return taken.count(n) > 0; });
    taken.insert(name);
    const std::string target = (base / name).string();
    auto* image = dynamic_cast<ODImageDocument*>(document.get());
    if (image) image->setForceSave(true);
    ODError error;
    const bool written = document->saveToURL(own ? document->fileURL() : target,
                                             document->fileType().empty() ? std::string("document") : document->fileType(),
                                             own ? kODSaveOperation : kODSaveToOperation, &error);
    if (image) image->setForceSave(false);
    if (!written) failed.push_back(document->displayName());
  }
  if (!failed.empty() && interfaceServices().alert) {
    ODAlertRequest alert;
    alert.message = localizedText("Some documents could not be saved to the folder.");
    for (const std::string& name : failed) alert.informative += (alert.informative.empty() ? "" : "\n") + name;
    interfaceServices().alert(alert);
  }
  return failed;
}

void ODDocumentController::mergeFolderToFile(const std::string& folder, std::int32_t kind,
                                             std::function<void(const ODImageDocumentPtr&)> done) {
  if (kind < 0 || kind > 5) return;
  auto result = std::make_shared<ODDataBridgePtr>();
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  listener.performSelectorInBackground(
      [result, folder, kind] {
        *result = ODLoaderBridge::imageNewDocumentDataForMergedFolder(
            folder, ODProgressListener::progressCallback(), ODProgressListener::sharedInstance().progressCallbackContext(),
            kind);
      },
      nullptr, localizedText("Merging Images\u2026"), false,
      [this, result, folder, done = std::move(done)](bool, const std::shared_ptr<void>&) {
        ODImageDocumentPtr document;
        if (*result) {
          // Untitled: the merged picture is kept only by a save.
          document = addNewImageDocument(*result, {}, ODNewDocumentOrigin::mergedFolder);
        } else if (interfaceServices().alert) {
          ODAlertRequest alert;
          alert.message = localizedText("The images could not be merged.");
          alert.informative = stringWithName(localizedText("No picture in \"%@\" could be merged."), folder);
          interfaceServices().alert(alert);
        }
        if (done) done(document);
      },
      std::make_shared<std::string>(folder));
}

void ODDocumentController::copyListToFolder(const std::vector<std::string>& paths, const std::string& folder,
                                            std::function<void(const std::vector<std::string>&)> done) {
  if (paths.empty() || !interfaceServices().alert) return;
  ODAlertRequest ask;
  std::string message = localizedText("Do you really want to copy %ld files?");
  if (const std::size_t at = message.find("%ld"); at != std::string::npos)
    message.replace(at, 3, std::to_string(paths.size()));
  ask.message = message;
  ask.defaultButton = localizedText("Cancel");
  ask.otherButton = localizedText("Copy");
  if (interfaceServices().alert(ask) != kODAlertOtherReturn) return;
  auto failed = std::make_shared<std::vector<std::string>>();
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  listener.performSelectorInBackground(
      [failed, paths, folder] {
        *failed = copyListToFolderOperation(paths, folder, ODProgressListener::progressCallback(),
                                            ODProgressListener::sharedInstance().progressCallbackContext());
      },
      nullptr, std::string(), true,
      [failed, done = std::move(done)](bool, const std::shared_ptr<void>&) {
        if (!failed->empty() && interfaceServices().alert) {
          ODAlertRequest note;
          note.message = localizedText("Some files could not be copied.");
          for (const std::string& name : *failed) note.informative += (note.informative.empty() ? "" : "\n") + name;
          interfaceServices().alert(note);
        }
        if (done) done(*failed);
      },
      nullptr, std::nullopt, true);
}

std::vector<std::string> ODDocumentController::copyListToFolderOperation(const std::vector<std::string>& paths,
                                                                         const std::string& folder,
                                                                         ProgressCallback progress, void* context) {
  std::vector<std::string> failed;
  const double step = paths.empty() ? 0.0 : 100.0 / double(paths.size());
  UInt8 cancel = 0;
  std::size_t done = 0;
  for (const std::string& path : paths) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::error_code ec;
    bool copied = false;
    if (!name.empty() && name != "." && name != ".." && std::filesystem::is_regular_file(path, ec)) {
      const std::filesystem::path target = std::filesystem::path(folder) / makeUniqueFileNameInFolderPath(name, folder);
      // No overwriting: a file that appeared at the name meanwhile makes this copy fail.
      copied = std::filesystem::copy_file(path, target, std::filesystem::copy_options::none, ec);
      if (!copied && ec != std::errc::file_exists) std::filesystem::remove(target, ec);
    }
    if (!copied) failed.push_back(name.empty() ? path : name);
    ++done;
    if (progress) {
      const std::string text = stringWithName(localizedText("Processing file: %@"), name);
      progress(-1, context, &text, &cancel);
      progress(SInt16(double(done) * step), context, nullptr, &cancel);
    }
    if (cancel) break;
  }
  if (progress) progress(255, context, nullptr, &cancel);
  return failed;
}

bool ODDocumentController::validateApplicationCommand(const std::string& action) const {
  if (ODSlideShowController::isSharedSlideShowRunning() && ODSlideShowController::showsInFullScreen()) return false;
  const bool modal = interfaceServices().hasModalWindow && interfaceServices().hasModalWindow();
  const bool showRunning = ODSlideShowController::isSharedSlideShowRunning();
  if (action == "newDocumentFromClipboard:") return !modal && hasImageInPasteboard(*generalPasteboard());
  if (action == "newDocumentFromURLFromClipboard:") {
    if (modal) return false;
    const auto text = generalPasteboard()->stringForType(kODPasteboardTypeString);
    return text && isWebUrl(*text);
  }
  if (action == "saveAllDocuments:" || action == "forseSaveAllDocuments:" || action == "forceSaveAllDocumentsTo:")
    return hasEditedDocuments();
  // No GPX window and no iPhoto library exist on this system.
  if (action == "showGPXData:" || action == "createAliasesToIPhotoLibrary:" || action == "copyContentOfIPhotoLibrary:")
    return false;
  if (action == "openGPXFile:" || action == "pageLayout:") return !modal;
  if (action == "continueSlideShow:") {
    if (modal || showRunning) return false;
    const auto show = ODSlideShowController::sharedSlideShowControllerIfExist();
    return show && show->canContiniueSlideShow();
  }
  if (action == "slideShowForFolder:" || action == "slideShowWithFind:" || action == "showPreferencesDialog:")
    return !modal && !showRunning;
  if (action == "showBrowser:" && !defaults().boolForKey("ODBrowserAutomaticVolumesDiscovery"))
    return !modal && !ODFolderAccessController::sharedFolderAccessController().browserCurrentPath().empty();
  // While the scanner window is open its own controls scan; no scanner window exists yet.
  if (action == "scanImage:") return !modal;
  if (action == "mergeScannedPages:") return !modal && canMergeScannedPages();
  if (action == "alignTwoImages:") return !modal && canAlignTwoImages();
  if (action == "closeAllDocuments:") return !modal && documentWindowsExists();
  return true;
}

std::size_t ODDocumentController::imageDocumentCount() const {
  return std::size_t(std::count_if(documents().begin(), documents().end(), [](const ODDocumentPtr& d) {
    return dynamic_cast<ODImageDocument*>(d.get()) != nullptr;
  }));
}

std::optional<std::pair<ODWindowControllerPtr, ODWindowControllerPtr>> ODDocumentController::alignPair() const {
  std::vector<ODWindowControllerPtr> firstWindows;
  std::vector<bool> pinned;
  for (const ODDocumentPtr& d : documents()) {
    if (!dynamic_cast<ODImageDocument*>(d.get()) || d->windowControllers().empty()) continue;
    firstWindows.push_back(d->windowControllers().front());
    pinned.push_back(firstWindows.back() && firstWindows.back()->hasValidPin());
  }
  const auto pair = ODAlignImagesRules::alignPair(pinned);
  if (!pair) return std::nullopt;
  return std::pair{firstWindows[pair->first], firstWindows[pair->second]};
}

void ODDocumentController::alignTwoImages() {
  const auto pair = alignPair();
  if (!pair) return;
  interfaceServices().alignImages(pair->first, pair->second);
}

bool ODDocumentController::mergeMayTakeEveryPicture() const {
  std::vector<std::string> names;
  std::string target;
  for (const ODDocumentPtr& d : documents()) {
    auto image = std::dynamic_pointer_cast<ODImageDocument>(d);
    if (!image || !image->documentData()) continue;
    if (target.empty()) target = image->displayName();
    if (!image->isUnchangedScannedPage()) names.push_back(image->displayName());
  }
  if (names.empty()) return true;
  ODAlertRequest ask;
  ask.message = localizedText(names.size() == 1
                                  ? "The merge also takes a picture that is not an unchanged scanned page."
                                  : "The merge also takes pictures that are not unchanged scanned pages.");
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : "\n") + n;
  ask.informative = list + "\n\n" + stringWithName(localizedText("Every open picture becomes a frame of \u201C%@\u201D."), target);
  ask.defaultButton = localizedText("Cancel");
  ask.alternateButton = localizedText("Merge");
  return interfaceServices().alert(ask) == kODAlertAlternateReturn;
}

void ODDocumentController::mergeScannedPages() {
  if (!mergeMayTakeEveryPicture()) return;
  std::shared_ptr<ODImageDocument> target;
  bool sources = false, failed = false;
  const auto alert = [](const char* message) {
    ODAlertRequest note;
    note.message = localizedText(message);
    note.defaultButton = localizedText("OK");
    interfaceServices().alert(note);
  };
  for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(documents())) {
    auto image = std::dynamic_pointer_cast<ODImageDocument>(d);
    if (!image || !image->documentData()) continue;
    if (!target) {
      target = image;
      continue;
    }
    sources = true;
    ODImageDocumentDataBridge* data = target->documentData().get();
    if (!data->isFilmFile()) {
      data->convertToGIFAnimation();
      if (!target->windowControllers().empty() && target->windowControllers().front())
        target->windowControllers().front()->updateDocumentData();
    }
    if (!data->isFilmFile()) {
      alert("Conversion of the first document to an animation failed. Merge of documents was cancelled.");
      return;
    }
    if (!data->insertPageFromBildPtr(image->documentData()->docData().get())) failed = true;
  }
  if (!sources) return;
  if (failed) {
    alert("Merge if all documents failed due an error.");
    return;
  }
  target->documentData()->checkFrameSize();
  target->documentData()->sendChangeNotifications();
  // The pages live on as frames of the target. An unchanged scanned page and a picture
  // without unsaved changes close at once; a picture with changes of its own closes
  // through its save question, and stays open when the user cancels it.
  std::vector<std::shared_ptr<ODImageDocument>> closing;
  for (const ODDocumentPtr& d : std::vector<ODDocumentPtr>(documents())) {
    auto image = std::dynamic_pointer_cast<ODImageDocument>(d);
    if (!image || image == target || !image->documentData() || image->documentData()->isFilmFile()) continue;
    closing.push_back(std::move(image));
  }
  for (const auto& image : closing) {
    if (image->isClosed()) continue;
    if (image->isUnchangedScannedPage() || !image->isDocumentEdited()) {
      image->close();
      continue;
    }
    image->canCloseDocumentWithDelegate([](ODDocument* d, bool may) {
      if (may) d->close();
    });
  }
}

void ODDocumentController::closeAllDocuments() {
  // Closing changes the list: the walk starts again from its front after each close.
  for (bool closed = true; closed;) {
    closed = false;
    const std::vector<ODDocumentPtr> list = documents();
    for (const ODDocumentPtr& document : list) {
      if (!dynamic_cast<ODImageDocument*>(document.get()) || document->isDocumentEdited() || document->isClosed())
        continue;
      document->close();
      closed = true;
      break;
    }
  }
}

}  // namespace od

namespace od {

namespace {

// At most this many files are looked at below one menu folder, so that a huge tree
// cannot stall the menu.
constexpr std::size_t kScriptMenuFileBudget = 20000;

/// How a file of a menu folder is listed: not at all, as an item, or as a disabled item
/// whose reason is given.
enum class MenuFileKind { none, listed, unreadable };

std::string upperExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

MenuFileKind isScriptFile(const std::string& path, OSType type) {
  if (type == FOUR_CHAR_CODE("APPL") || type == FOUR_CHAR_CODE("TEXT") || type == FOUR_CHAR_CODE("osas"))
    return MenuFileKind::listed;
  // Executables count as applications.
  return upperExtension(path) == ".SCPT" || access(path.c_str(), X_OK) == 0 ? MenuFileKind::listed : MenuFileKind::none;
}

// A file named or typed as a saved batch, or a property list, that holds no batch
// functions (cut short, or written over) is listed disabled: left out, or listed as if it
// ran, the user's batch would vanish unsaid. A typed file whose data is no property list
// keeps its functions in its resource fork (the older form) and is listed.
MenuFileKind isSavedBatchMenuFile(const std::string& path, OSType type) {
  if (holdsBatchFunctions(path)) return MenuFileKind::listed;
  char head[8] = {};
  UserFileInput(path).read(head, sizeof head);
  const std::string_view start(head, sizeof head);
  const bool archive = start == "bplist00" || start.substr(0, 5) == "<?xml" || start.substr(0, 6) == "<plist";
  if (type == kBatchFileType) return archive ? MenuFileKind::unreadable : MenuFileKind::listed;
  if (upperExtension(path) == ".BATCH") return MenuFileKind::unreadable;
  return archive ? MenuFileKind::unreadable : MenuFileKind::none;
}

std::vector<ODDocumentController::ScriptMenuEntry> scriptMenuFiles(const std::string& folder,
                                                                   MenuFileKind (*admits)(const std::string&, OSType)) {
  std::vector<ODDocumentController::ScriptMenuEntry> entries;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::skip_permission_denied, ec);
  std::size_t seen = 0;
  for (; !ec && walk != std::filesystem::recursive_directory_iterator() && seen < kScriptMenuFileBudget;
       walk.increment(ec), ++seen) {
    std::error_code kind;
    if (!walk->is_regular_file(kind)) continue;
    const std::string path = walk->path().string();
    FSRef ref{};
    FileInfo info{};
    const OSType type =
        FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr &&
                getFSRefFinderInfo(&ref, &info) == noErr
            ? info.fileType
            : OSType(0);
    switch (admits(path, type)) {
      case MenuFileKind::listed: entries.push_back({walk->path().stem().string(), path, {}}); break;
      case MenuFileKind::unreadable:
        entries.push_back({walk->path().stem().string(), path,
                           localizedText("The batch file cannot be read: it is cut short or holds no batch functions. "
                                         "Save the batch again from the batch window.")});
        break;
      case MenuFileKind::none: break;
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.title.begin(), a.title.end(), b.title.begin(), b.title.end(),
                                        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
  });
  return entries;
}

}  // namespace

ODDocumentController::ScriptMenuEntries ODDocumentController::scriptMenuEntries() {
  ScriptMenuEntries entries;
  const std::string support = getSupportFolderURL(1);
  if (support.empty()) return entries;
  entries.scripts = scriptMenuFiles(support + "/Scripts", isScriptFile);
  entries.batches = scriptMenuFiles(support + "/Actions", isSavedBatchMenuFile);
  return entries;
}

bool ODDocumentController::performScript(const std::string& path) {
  std::error_code ec;
  std::string refusal;
  if (!std::filesystem::is_regular_file(path, ec))
    refusal = localizedText("The script is no longer there.");
  else if (access(path.c_str(), X_OK) != 0)
    refusal = localizedText("Only executable files can be run as scripts.");
  else if (!interfaceServices().startWatchedProgram(path, {}, [name = std::filesystem::path(path).filename().string()](
                                                                   int status, const std::string& errorOutput) {
             if (status == 0) return;
             // A script that failed says so: its own words, else its exit status.
             ODAlertRequest alert;
             alert.title = stringWithName(localizedText("The script \"%@\" failed."), name);
             alert.message = alert.title;
             alert.informative = !errorOutput.empty() ? errorOutput
                                 : status < 0 ? localizedText("The script ended abnormally.")
                                              : localizedText("The script ended with status ") + std::to_string(status) + ".";
             interfaceServices().alert(alert);
           }))
    refusal = localizedText("The script could not be started.");
  if (refusal.empty()) return true;
  if (interfaceServices().alert) {
    ODAlertRequest alert;
    alert.message = stringWithName(localizedText("The script \"%@\" could not be run."),
                                   std::filesystem::path(path).filename().string());
    alert.informative = refusal;
    interfaceServices().alert(alert);
  }
  return false;
}

void ODDocumentController::openScriptFolder() {
  const std::string folder = getSupportFolderURL(5);
  if (!folder.empty() && interfaceServices().openWithDefaultApplication)
    interfaceServices().openWithDefaultApplication(folder);
}

// ---- Services -------------------------------------------------------------------------

namespace {

/// The path with its symbolic links resolved; the path itself when it names nothing.
std::string resolvedServicePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
  return ec ? path : resolved.string();
}

bool fileRefOfServicePath(const std::string& path, FSRef* file) {
  const std::string resolved = resolvedServicePath(path);
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(resolved.c_str()), file, nullptr) == noErr;
}

}  // namespace

void ODDocumentController::serviceOpenInOrdalith(const std::vector<std::string>& paths) {
  // While the Quit asks its questions a document opened now would be closed by the quit
  // unsaid: the caller hears that nothing was opened, and may send it again.
  if (terminating_) {
    for (const std::string& path : paths)
      serviceFailures_.push_back("\"" + path + "\" was not opened: Ordalith is asking whether to quit.");
    return;
  }
  for (const std::string& path : paths) {
    ODError error;
    (void)openDocumentWithContentsOfURL(resolvedServicePath(path), true, &error);
  }
}

void ODDocumentController::serviceShowInOrdalithBrowser(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // Nothing there counts as a folder: the browser shows what it finds at the path.
    const bool isFolder = !exists || std::filesystem::is_directory(path, ec);
    const std::filesystem::path folder = exists && !isFolder ? std::filesystem::path(path).parent_path()
                                                             : std::filesystem::path(path);
    if (isFilePackageAtPath(folder)) continue;
    if (!addNewBrowser(true, folder.string()) || browsers_.empty()) continue;
    if (exists && !isFolder) browsers_.back()->selectFile(std::filesystem::path(path).filename().string());
  }
}

void ODDocumentController::serviceShowInOrdalithSlideshow(const std::vector<std::string>& paths) {
  std::vector<std::string> shown;
  for (const std::string& path : paths)
    if (!isFilePackageAtPath(path)) shown.push_back(path);
  if (shown.empty()) return;
  interfaceServices().activateApplication();
  // A Service's caller waits for its answer: the show asks nothing (the stored choices hold).
  ODSlideShowController::startSharedSlideShowForScript(shown, false);
}

void ODDocumentController::serviceCreateIconPreview(const std::vector<std::string>& paths) {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  for (const std::string& path : paths) {
    FSRef file{};
    if (!fileRefOfServicePath(path, &file)) continue;
    // The user's preference, and it stays on: later saves add the preview too.
    if (ODUserDefaultsStore* store = context->stdUserDefaults()) store->setBool(true, "ODSaveOptionPreviewWithIcon");
    // Made as a script's operation: the caller waits for the answer, so nothing is asked
    // (a file too large for the machine is refused) and what went wrong is the answer.
    // A file that got no icon is named in the answer, not passed over.
    beginSharedScriptOperation();
    const bool made = createFileIconAndPreview(context, file, 0, kReportByAlert, false, nullptr, 0);
    const SInt16 answered = endSharedScriptOperation(0);
    if (!made || answered) {
      const std::string why = sharedScriptResultText();
      serviceFailures_.push_back("The icon and preview of \"" + path + "\" could not be made" +
                                 (why.empty() ? std::string() : " (" + why + ")") + "; the file was left as it was.");
    }
  }
}

void ODDocumentController::serviceHusker(const std::vector<std::string>& paths) {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  for (const std::string& given : paths) {
    const std::string path = resolvedServicePath(given);
    FSRef file{};
    if (!fileRefOfServicePath(path, &file)) {
      serviceFailures_.push_back(resourceForkNotRemovedText(path));
      continue;
    }
    // The script's removal: a file with nothing to remove is said as left as it was.
    bool leftAsItWas = false;
    beginSharedScriptOperation();
    const SInt16 answered = endSharedScriptOperation(scriptDeleteResourceFork(context, &file, &leftAsItWas));
    if (answered) {
      const std::string why = sharedScriptResultText();
      serviceFailures_.push_back(why.empty() ? resourceForkNotRemovedText(path) : why);
    } else if (leftAsItWas) {
      serviceUnchanged_.push_back(noResourceForkText(path));
    }
  }
}

void ODDocumentController::serviceSetFileDateToExifDate(const std::vector<std::string>& paths) {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  for (const std::string& path : paths) {
    FSRef file{};
    if (!fileRefOfServicePath(path, &file)) continue;
    // Another program working on the file (a backup or sync tool) keeps its dates too.
    const FileEditLock edit(path);
    if (edit.busy()) {
      serviceFailures_.push_back(fileInUseText(path));
      continue;
    }
    UInt32 creation = 0, modification = 0;
    // A date found and not set (a read-only volume) is said, not passed over.
    if (const OSErr err = setFileDatesFromEXIFDate(context, &creation, &modification, false, &file); err != noErr)
      serviceFailures_.push_back(fileErrorMessage(err, path));
    else if (creation == 0 || modification == 0)
      serviceFailures_.push_back(noEXIFDateText(path));
  }
}

void ODDocumentController::serviceRotateFileToExif(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    LeftOutFiles leftOut;
    // A script's operation: its caller waits for the answer, so nothing is asked (a turn
    // that would need the user's word is not made, and said so).
    beginSharedScriptOperation();
    bool turned = false;
    ODBrowserBridge::browserRotateJPEG(path, &leftOut, &turned);
    const SInt16 answered = endSharedScriptOperation(0);
    // Cancel in the turn's question stops the service: no later file is turned.
    if (leftOut.cancelled()) {
      serviceCancelled_ = true;
      return;
    }
    if (!leftOut.empty())
      serviceFailures_.push_back(leftOut.notice());
    else if (answered != 0)
      serviceFailures_.push_back(fileErrorMessage(answered, path));
    else if (!turned && !outputFileProblem(path).empty())
      serviceFailures_.push_back(leftUnturnedText(path));
    else if (!turned)
      // Upright already: nothing was to change in it, which is no failure.
      serviceUnchanged_.push_back(leftUnturnedText(path));
  }
}

void ODDocumentController::serviceRemoveMetadata(const std::vector<std::string>& paths) {
  // Its caller waits for the answer and meets no window: the choices the Remove Metadata
  // dialog stored last, one set of options for every file, and no question on the way.
  const std::map<std::string, long> options = commands::removeMetadataOptions();
  for (const std::string& path : paths) {
    LeftOutFiles leftOut;
    beginSharedScriptOperation();
    const short err = endSharedScriptOperation(ODBrowserBridge::doBrowserRemoveJPEGMetadata(path, options, true, &leftOut));
    // Cancel in the turn's question stops the service: that photo and every later one
    // keep their metadata.
    if (leftOut.cancelled()) {
      serviceCancelled_ = true;
      return;
    }
    if (!leftOut.empty())
      serviceFailures_.push_back(leftOut.notice());
    else if (err != noErr)
      serviceFailures_.push_back(fileErrorMessage(err, path));
  }
}

}  // namespace od
