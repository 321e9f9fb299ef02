// The container's metadata commands over the selection: each takes the selected items'
// resolved paths in selection order, shows its dialog or question when it has one, and
// hands the work on as an undoable action of the shared actions controller, as a direct
// operation in the file operations palette, or to a bridge call. Cancel in a dialog ends
// a command with nothing changed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserMetadataCommands.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileCommands/ODMetadataRuns.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileOperations/ODFileOperationsPalette.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// A function-local static, so the record exists from the first call on, whoever makes it. The
// commands below test a member before calling it, so a service that was not installed ends the
// command or skips its step instead of throwing.
ODBrowserMetadataServices& metadataServices() {
  static ODBrowserMetadataServices services;
  return services;
}

// Takes the English text as the key, so a changed wording here needs the same change in the string
// lists.
std::string localized(const char* english) { return getLocalizedString(english); }

using Paths = std::vector<std::string>;
using ActionFactory = ODBrowserFileOperationAction::Ptr (*)(const Paths&);

// A factory's result can be passed straight in: a null action gives false and never reaches the
// controller. The commands in this file drop the result, so a refused action goes no further here.
bool performBrowserAction(const ODBrowserFileOperationAction::Ptr& action) {
  return action && ODBrowserActionsController::sharedController()->performAction(action);
}

/// A direct operation in the palette: the worker once per file, never undoable.
void startDirectOperation(const Paths& paths, ODFileCommandWorker worker, const char* description,
                          ODCommandContext::Ptr context = nullptr, ODFileCommandFinalize finalize = nullptr) {
  const ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
  installFileOperationKinds();
  // A file the worker left is named in the run's one notice when the run ends, as in
  // every other run: a context without one (or no context) is given one.
  if (!context) context = ODCommandContext::make();
  // Three cases decide the notice. A context without a "leftOut" record gets one here and the
  // notice with it. A context that has one, but no finalize of its own, gets the notice alone.
  // With both a record and a finalize the notice stays empty and only the caller's finalize runs.
  ODFinalizeInvocation notice;
  if (!context->has("leftOut")) {
    // The returned context is not used, so the record has to land in the context passed in, the
    // same one the worker and the finalize are bound to below.
    ODFileOperationHelper::withLeftOutNotice(context);
    notice = ODFileOperationHelper::leftOutNoticeInvocation(context);
  } else if (!finalize) {
    notice = ODFileOperationHelper::leftOutNoticeInvocation(context);
  }
  // The finish step is held by shared pointer and owns copies of what it calls, because the
  // operation goes on after this function has returned.
  std::shared_ptr<const ODFinalizeInvocation> finish;
  if (finalize)
    finish = std::make_shared<const ODFinalizeInvocation>(
        [first = helper.invocationForFinalize(finalize, context), notice = std::move(notice)] {
          // The command's own finalize comes first, so the notice about files left out follows its
          // result. The test is needed because the notice is empty when the caller brought both a
          // record and a finalize.
          first();
          if (notice) notice();
        });
  else
    finish = std::make_shared<const ODFinalizeInvocation>(std::move(notice));
  // The worker is wrapped so that paths reaching the same file, such as a file and a link to it
  // selected together, lead to one call. The wrapper gets the same context as the worker, and the
  // description is localized here, so callers pass the English text.
  auto operation = ODInvocationFileOperation::operationInvocationFiles(
      paths, ODFileCommandActions::eachFileOnceAndNamed(paths, helper.invocationForWorker(worker, context), context),
      std::move(finish), localized(description));
  operation->setNeedsDestinationPath(false);
  // The palette gets the operation before it starts; in the other order a short run could be over
  // before it was listed.
  ODFileOperationsPalette::sharedInstance().addFileOperation(operation);
  operation->start();
}

/// Undoable commands without a dialog: the action over every selected path.
const std::unordered_map<std::string, ActionFactory>& plainActions() {
  using A = ODFileCommandActions;
  // The keys are action names with their trailing colon and must match the dispatched string
  // exactly. Each command belongs in just one of the five tables: the dispatch asks them in turn,
  // and a key present in two would run from the earlier one.
  static const std::unordered_map<std::string, ActionFactory> table = {
      {"removeMakerNoteComment:", &A::actionRemoveMakerNoteCommentForFiles},
      {"syncEXIFtoXMP:", &A::actionSyncEXIFtoXMPForFiles},
      {"setAllIPTCDataToXMP:", &A::actionSetAllIPTCDataToXMPForFiles},
      {"convertJPEGComToIPTC:", &A::actionConvertJPEGComToIPTCForFiles},
      {"convertJPEGIPTCToCOM:", &A::actionConvertJPEGIPTCToCOMForFiles},
      {"copyHeadlineToTitle:", &A::actionCopyHeadlineToTitleForFiles},
      {"copyTitleToCaption:", &A::actionCopyTitleToCaptionForFiles},
      {"copyFileNameToObjectname:", &A::actionCopyFileNameToObjectnameForFiles},
      {"copyFileNameToHeadline:", &A::actionCopyFileNameToHeadlineForFiles},
      {"copyFileNameToCaption:", &A::actionCopyFileNameToCaptionForFiles},
      {"copyFileNameToEndOfCaption:", &A::actionCopyFileNameToEndOfCaptionForFiles},
      {"copyFileNameToReference:", &A::actionCopyFileNameToReferenceForFiles},
      {"copyEXIFDateToIPTC:", &A::actionCopyEXIFDateToIPTCForFiles},
      {"copyIPTCDateToEXIFDate:", &A::actionCopyIPTCDateToEXIFDateForFiles},
      {"copyXMPCreateDateToEXIFDate:", &A::actionCopyXMPCreateDateToEXIFDateForFiles},
      {"copyMicrosoftTagsToIPTC:", &A::actionCopyMicrosoftTagsToIPTCForFiles},
      {"copySpotlightCommentToCaption:", &A::actionCopySpotlightCommentToCaptionForFiles},
      {"copySpotlightCommentToKeywords:", &A::actionCopySpotlightCommentToKeywordsForFiles},
      {"copyPanasonicLocation:", &A::actionCopyPanasonicLocationForFiles},
      {"addKeywordsToFinderTags:", &A::actionAddKeywordsToFinderTagsForFiles},
      {"addFinderTagsToKeywords:", &A::actionAddFinderTagsToKeywordsForFiles},
      {"rebuildMetadata:", &A::actionRebuildMetadataForFiles},
      {"fixLengthOfRecoveredJPEGs:", &A::actionFixLengthOfRecoveredJPEGsForFiles},
      {"husker:", &A::actionHuskerForFiles},
      {"addImageAsFolderIcon:", &A::actionSetImageAsFolderIconForFiles},
      {"makePreview:", &A::actionMakePreviewForFiles},
      {"makePreview90Degree:", &A::actionMakePreview90DegreeForFiles},
      {"makePreview270Degree:", &A::actionMakePreview270DegreeForFiles},
      {"setCreationToModDate:", &A::actionSetCreationToModDateForFiles},
      {"setModToCreationDate:", &A::actionSetModToCreationDateForFiles},
      {"setJPEGFileDateDependingOnEXIF:", &A::actionCreationAndModificationDateDependingOnEXIFForFiles},
      {"setJPEGCreationFileDateDependingOnEXIF:", &A::actionCreationDateDependingOnEXIFForFiles},
      {"setEXIFToCreationDate:", &A::actionSetEXIFToCreationDateForFiles},
      {"rotateJPEGDependingOnEXIFOrientation:", &A::actionRotateJPEGDependingOnEXIFOrientationForFiles},
      {"correctOrientationTags:", &A::actionCorrectOrientationTagsForFiles},
      {"rebuildEXIFPreview:", &A::actionRebuildEXIFPreviewForFiles},
      {"removeJPEGEXIFPreview:", &A::actionRemoveJPEGEXIFPreviewForFiles},
  };
  return table;
}

/// Undoable commands whose dialog, shown before the selection is read, stores its
/// settings where the action reads them.
struct DialogAction {
  // The name handed to the settings dialog service. It is not derived from the action and may
  // differ from it: "deleteEXIFEntries:" opens "deleteEXIFTags".
  const char* dialog;
  // Called only after the dialog was accepted. It receives nothing but the paths, so the settings
  // must be stored by the time the dialog returns.
  ActionFactory factory;
};
const std::unordered_map<std::string, DialogAction>& dialogActions() {
  using A = ODFileCommandActions;
  static const std::unordered_map<std::string, DialogAction> table = {
      {"deleteEXIFEntries:", {"deleteEXIFTags", &A::actionDeleteEXIFEntriesForFiles}},
      {"copyEXIFTagsToCaption:", {"copyEXIFTagsToCaption", &A::actionCopyEXIFTagsToCaptionForFiles}},
      {"findReplaceIPTCData:", {"findReplaceIPTC", &A::actionFindReplaceIPTCForFiles}},
      {"removeJPEGMetadata:", {"removeJPEGMetadata", &A::actionRemoveJPEGMetadataForFiles}},
      {"shiftFileDate:", {"shiftFileDate", &A::actionShiftFileDateForFiles}},
      {"setEXIFDateFromFileName:", {"setEXIFDateFromFileName", &A::actionSetEXIFDateFromFileNameForFiles}},
      {"changeOrientationVal:", {"changeOrientationValue", &A::actionChangeOrientationValueForFiles}},
  };
  return table;
}

/// Direct operations: the worker and the palette's description.
struct DirectOperation {
  // A pointer to the helper's getter, not to the worker itself: the dispatch calls it on the
  // shared helper, and what it returns is the worker that runs per file.
  ODFileCommandWorker (ODFileOperationHelper::*worker)() const;
  const char* description;
  /// The command renames what is selected: a link as a link, never the file it reaches.
  bool renamesEntries = false;
};
const std::unordered_map<std::string, DirectOperation>& directOperations() {
  using H = ODFileOperationHelper;
  // Entries that leave out the third value keep renamesEntries false and work on resolved paths.
  // Only the renaming command sets it, since resolving a link there would rename the link's
  // target.
  static const std::unordered_map<std::string, DirectOperation> table = {
      {"copyReferenceToFileName:", {&H::copyReferenceToFileNameAction, "Copy Reference to File Name", true}},
      {"createXMPSidecarFile:", {&H::createXMPSidecarFileAction, "Create XMP Sidecar File"}},
      {"copyXMPSidecarFileIntoRAW:", {&H::copyXMPSidecarFileIntoRAWAction, "Copy XMP Sidecar File into RAW"}},
      {"copyXMPSidecarFileIntoJPGTIFPNG:",
       {&H::copyXMPSidecarFileIntoJPGTIFPNGAction, "Copy XMP Sidecar File into JPG, TIF, PNG, webp"}},
      {"extractJPGFromRaw:", {&H::extractJPGFromRawAction, "Extract JPEG from RAW"}},
  };
  return table;
}

// The number goes unchanged to the rotate action as its kind, so "rotateClockwise:" asks for kind
// 2. Renumbering here without the action would turn pictures the wrong way.
const std::unordered_map<std::string, int>& rotationKinds() {
  static const std::unordered_map<std::string, int> table = {{"rotateCounterclockwise:", 0},
                                                             {"rotate180Degrees:", 1},
                                                             {"rotateClockwise:", 2},
                                                             {"mirrorHorizontal:", 3},
                                                             {"mirrorVertical:", 4}};
  return table;
}

using Command = void (*)(ODBrowserContainer&, long tag);
// Commands that need more than a factory and a dialog name. The lambdas capture nothing, which
// lets them convert to the plain function pointer type; the container comes in as an argument. The
// tag is passed on for the KML and icon set commands and ignored by the others.
const std::unordered_map<std::string, Command>& ownCommands() {
  using C = ODBrowserContainer;
  static const std::unordered_map<std::string, Command> table = {
      {"exifEditor:", [](C& c, long) { c.exifEditor(); }},
      {"editAddEXIFData:", [](C& c, long) { c.editAddEXIFData(); }},
      {"changeEXIF:", [](C& c, long) { c.changeEXIF(); }},
      {"deleteHostSoftware:",
       [](C& c, long) {
         // The question comes before the selection is read, and a refusal returns before any
         // action is built.
         if (!ODBrowserBridge::browserDelHostSoftwareQuestion()) return;
         performBrowserAction(ODFileCommandActions::actionDeleteHostSoftwareForFiles(c.selectedResolvedPaths()));
       }},
      {"exportEXIF:", [](C& c, long) { c.exportEXIF(); }},
      {"createKMLFile:", [](C& c, long tag) { c.createKMLFile(tag); }},
      {"createGPXFile:", [](C& c, long) { c.createGPXFile(); }},
      {"insertDESCRIPTIONIntoCaption:", [](C& c, long) { c.insertDESCRIPTIONIntoCaption(); }},
      {"changeJPEGResolution:", [](C& c, long) { c.changeJPEGResolution(); }},
      {"editComment:", [](C& c, long) { c.editComment(); }},
      {"insertProfile:", [](C& c, long) { c.insertProfile(); }},
      {"markPossibleHDRSourceImages:", [](C& c, long) { c.markPossibleHDRSourceImages(); }},
      {"createIconSetFromFolderContent:", [](C& c, long tag) { c.createIconSetFromFolderContent(tag); }},
      {"setFileDate:", [](C& c, long) { c.setFileDate(); }},
      {"changeFolderDate:", [](C& c, long) { c.changeFolderDate(); }},
      {"changeEXIFDate:", [](C& c, long) { c.changeEXIFDate(); }},
      {"setEXIFDate:", [](C& c, long) { c.setEXIFDate(); }},
      {"setEXIFDateFromGPSDate:", [](C& c, long) { c.setEXIFDateFromGPSDate(); }},
      {"interpolateMissingEXIFDate:", [](C& c, long) { c.interpolateMissingEXIFDate(); }},
      {"addOrEditGPSPosition:", [](C& c, long) { c.addOrEditGPSPosition(); }},
      {"editFileInfo:", [](C& c, long) { c.editFileInfo(); }},
      {"changeFileTypeCreator:", [](C& c, long) { c.changeFileTypeCreator(); }},
      {"showInGoogleMaps:", [](C& c, long) { c.showInMapService("showInGoogleMaps:"); }},
      {"showInOpenStreetMap:", [](C& c, long) { c.showInMapService("showInOpenStreetMap:"); }},
      {"showInOpenStreetBrowser:", [](C& c, long) { c.showInMapService("showInOpenStreetBrowser:"); }},
      {"applyGPXData:", [](C& c, long) { c.doApplyGPXData(true); }},
      {"applyGPXDataWithoutInterpolation:", [](C& c, long) { c.doApplyGPXData(false); }},
  };
  return table;
}

// Tells the browser about files written outside the undoable actions. An installed service
// replaces the folder notes altogether; the two are never both used.
void noteFilesChanged(const Paths& files) {
  if (files.empty()) return;
  if (metadataServices().filesChanged) {
    metadataServices().filesChanged(files);
    return;
  }
  // The set reduces the files to their parent folders, each noted once. For /a/1.jpg, /a/2.jpg and
  // /b/3.jpg the listener hears of /a and /b, two notes instead of three.
  std::set<std::string> folders;
  for (const std::string& f : files) folders.insert(fs::path(f).parent_path().string());
  for (const std::string& folder : folders) ODFileSystemListener::sharedListener().noteFolderChanged(folder);
}

// Without an installed service the message is dropped silently, so nothing may depend on the user
// having seen it.
void tell(const std::string& message) {
  if (metadataServices().tellUser) metadataServices().tellUser(message);
}

// A missing dialog service counts as Cancel, so a command never runs with settings nobody
// confirmed. The preset is an optional starting date for the dialog.
bool settingsDialogAccepted(const char* dialog, std::optional<Date> preset = std::nullopt) {
  const auto& run = metadataServices().settingsDialog;
  return run && run(dialog, preset);
}

/// A stored switch of the change-EXIF dialog: YES until the user stored NO.
bool storedSwitch(const char* key) {
  // The null test is what makes YES the default: boolForKey gives false for a key that was never
  // stored, which alone could not be told from a stored NO.
  UserDefaults& d = UserDefaults::standardUserDefaults();
  return d.objectForKey(key).isNull() || d.boolForKey(key);
}

}  // namespace

// Runs parallel to the field keys below: position i in both lists means the same field, so
// position 3 pairs "ODEditEXIFDateActive" with "ODFileDate". Add, remove or move an entry in both
// lists together and keep the count constant in step, since unfilled places in the array would be
// null pointers.
const std::array<const char*, kChangeEXIFSwitchCount>& changeEXIFSwitchKeys() {
  static const std::array<const char*, kChangeEXIFSwitchCount> keys = {
      "ODEditEXIFMakerActive",        "ODEditEXIFModelActive",       "ODEditEXIFSoftwareActive",
      "ODEditEXIFDateActive",         "ODEditEXIFFocalLengthActive", "ODEditEXIFShutterSpeedActive",
      "ODEditEXIFExposureTimeActive", "ODEditEXIFApertureActive",    "ODEditEXIFFNumberActive",
      "ODEditEXIFISOActive",          "ODEditEXIFFlashActive",       "ODEditEXIFExposureProgramActive",
      "ODEditEXIFMeteringModeActive"};
  return keys;
}

const std::array<const char*, kChangeEXIFSwitchCount>& changeEXIFFieldKeys() {
  static const std::array<const char*, kChangeEXIFSwitchCount> keys = {
      "ODCameraMaker", "ODCameraModel", "ODSoftware", "ODFileDate", "ODFocalLength", "ODShutterSpeed",
      "ODExposureTime", "ODAperture", "ODFNumber", "ODISO", "ODFlash", "ODExposureProgram", "ODMeteringMode"};
  return keys;
}

const ODBrowserMetadataServices& browserMetadataServices() { return metadataServices(); }
// Replaces the whole record. A member left empty in the new one is gone even if an earlier call
// had set it.
void installBrowserMetadataServices(ODBrowserMetadataServices services) { metadataServices() = std::move(services); }

// Joins a stored value and its separate direction switch into one signed number. With 48.5 the
// direction 1 gives -48.5; 0, or anything else, leaves 48.5.
double signedMapCoordinate(double value, long direction) { return direction == 1 ? -value : value; }

// ---- The dispatch ------------------------------------------------------------------------

bool ODBrowserContainer::isMetadataCommand(const std::string& action) {
  // Asks the same five tables as performMetadataCommand. A new table has to be added in both
  // places, or a command would be known here and not carried out there, or the reverse.
  return plainActions().count(action) || dialogActions().count(action) || directOperations().count(action) ||
         rotationKinds().count(action) || ownCommands().count(action);
}

// The result says whether the name is known, not whether anything was done: a cancelled dialog or
// an empty selection still gives true, and false is left for a name in none of the tables.
bool ODBrowserContainer::performMetadataCommand(const std::string& action, long tag) {
  if (const auto it = plainActions().find(action); it != plainActions().end()) {
    // An empty selection is not filtered out here; the factory gets the empty list, and
    // performBrowserAction copes with a null action.
    performBrowserAction(it->second(selectedResolvedPaths()));
    return true;
  }
  if (const auto it = dialogActions().find(action); it != dialogActions().end()) {
    // The selection is read after the dialog closes, so the action covers what is selected at that
    // moment.
    if (settingsDialogAccepted(it->second.dialog)) performBrowserAction(it->second.factory(selectedResolvedPaths()));
    return true;
  }
  if (const auto it = directOperations().find(action); it != directOperations().end()) {
    // The record of files left out is made here, before any path is known. As no finalize is
    // passed along, startDirectOperation then adds the notice for it at the end of the run.
    ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
    Paths paths = selectedResolvedPaths();
    if (it->second.renamesEntries) {
      // The selected entries themselves, the files before the links (as the view knows
      // them: nothing is read here); which reach one file is read by the run's worker.
      paths.clear();
      // An entry whose resolved path equals its own path is no link and goes to the front list;
      // the others wait here. With a link "a" to "b" and "b" itself selected, in that order, the
      // run gets b and then a.
      Paths links;
      if (const std::shared_ptr<ODBrowserItemView> view = currentView())
        for (const ODItem::Ptr& item : view->selectedItems())
          if (item) (item->resolvedPath() == item->path() ? paths : links).push_back(item->path());
      paths.insert(paths.end(), links.begin(), links.end());
      // The run's shared view of the entries, built from the list in its final order. It must be
      // made after the links were appended, or it would not know them.
      context->set("entries", std::make_shared<ODSelectedEntriesRun>(paths));
    }
    // Nothing selected starts no operation, so the palette shows no empty run. The command still
    // counts as handled.
    if (!paths.empty())
      startDirectOperation(paths, (ODFileOperationHelper::sharedInstance().*(it->second.worker))(),
                           it->second.description, context);
    return true;
  }
  if (const auto it = rotationKinds().find(action); it != rotationKinds().end()) {
    performBrowserAction(ODFileCommandActions::actionRotateForFilesWithKind(it->second, 1, selectedResolvedPaths()));
    return true;
  }
  if (const auto it = ownCommands().find(action); it != ownCommands().end()) {
    // The tag matters only here; the four tables before this one ignore it.
    it->second(*this, tag);
    return true;
  }
  return false;
}

// Reads the current view on each call, so two calls around a dialog can differ. Null items are
// skipped, and no view gives an empty list. Duplicates stay: a file and a link to it, both
// selected, give the same path twice. With filesOnly set, items that are not files are left out.
std::vector<std::string> ODBrowserContainer::selectedResolvedPaths(bool filesOnly) const {
  Paths paths;
  const std::shared_ptr<ODBrowserItemView> view = currentView();
  if (!view) return paths;
  for (const ODItem::Ptr& item : view->selectedItems())
    if (item && (!filesOnly || item->isFile())) paths.push_back(item->resolvedPath());
  return paths;
}

// Stricter than selectedResolvedPaths: logical items and items whose resolved path is empty are
// dropped, since what is returned is handed out as files to send.
std::vector<std::string> ODBrowserContainer::selectedItemsURLs() const {
  Paths urls;
  const std::shared_ptr<ODBrowserItemView> view = currentView();
  if (!view) return urls;
  for (const ODItem::Ptr& item : view->selectedItems())
    if (item && !item->isLogical() && !item->resolvedPath().empty()) urls.push_back(item->resolvedPath());
  return urls;
}

// Stops at the first file found; a selection of folders alone, an empty one or no view gives
// false.
bool ODBrowserContainer::selectionContainsFile() const {
  const std::shared_ptr<ODBrowserItemView> view = currentView();
  if (!view) return false;
  for (const ODItem::Ptr& item : view->selectedItems())
    if (item && item->isFile()) return true;
  return false;
}

std::vector<std::string> ODBrowserContainer::sendSelectedItemsWithMail(long tag,
                                                                      const std::vector<std::string>& dropAreaPaths) {
  // Tag 806 sends what was dropped and ignores the selection; any other tag sends the selection
  // and ignores the dropped paths.
  const Paths files = tag == 806 ? dropAreaPaths : selectedItemsURLs();
  // The returned list is what was handed over for sending, so an empty list tells the caller that
  // nothing was sent.
  if (files.empty() || !browserCommandServices().sendFilesByEMail) return {};
  browserCommandServices().sendFilesByEMail(files);
  return files;
}

// ---- EXIF and GPS files --------------------------------------------------------------------

void ODBrowserContainer::exifEditor() {
  // Folders are left out, since the editor opens on the first path and needs a file there.
  const Paths files = selectedResolvedPaths(true);
  if (files.empty() || !metadataServices().exifEditor) return;
  // The editor shows the first file alone, but the property list it returns is applied to all the
  // selected files. No value means Cancel.
  const auto properties = metadataServices().exifEditor(files.front());
  if (!properties) return;
  performBrowserAction(ODFileCommandActions::actionChangeEXIFForFilesWithPropertyList(*properties, files));
}

void ODBrowserContainer::editAddEXIFData() {
  const Paths files = selectedResolvedPaths(true);
  if (files.empty() || !metadataServices().editAddEXIFData) return;
  // The dialog starts from the first file's data and answers only yes or no. What was entered does
  // not come back through this call, and the action below gets just the paths.
  if (!metadataServices().editAddEXIFData(ODBrowserBridge::browserEditAddEXIFData(files.front()))) return;
  // The selection is read anew after the dialog and without the files-only filter, so selected
  // folders reach the action too.
  performBrowserAction(ODFileCommandActions::actionEditAddEXIFDataForFiles(selectedResolvedPaths()));
}

void ODBrowserContainer::changeEXIF() {
  // The record shown: the first file that holds EXIF data.
  std::optional<EXIFFieldDictionary> record;
  // Stops at the first file with a record. If none has one, the record stays empty and the dialog
  // opens without values.
  for (const std::string& file : selectedResolvedPaths(true))
    if ((record = ODBrowserBridge::browserEXIFData(file))) break;
  // For one file the switches are the remembered ones. For several files the record is
  // only the first file's: a switch on by default would write its values over every
  // other file's own, so each starts off and comes on when the user edits its field;
  // those switches say nothing about the next run and are not remembered.
  const Paths paths = selectedResolvedPaths();
  // Counted over the whole selection, folders included, while the record above comes from files
  // alone. One file selected with one folder is therefore handled as several.
  const bool severalFiles = paths.size() > 1;
  // Value-initialized, so all switches are off unless the single-file branch below fills them from
  // the stored settings.
  std::array<bool, kChangeEXIFSwitchCount> switches{};
  if (!severalFiles)
    for (std::size_t i = 0; i < kChangeEXIFSwitchCount; ++i) switches[i] = storedSwitch(changeEXIFSwitchKeys()[i]);
  if (!metadataServices().changeEXIF) return;
  const std::optional<EXIFFieldDictionary> exif = metadataServices().changeEXIF(record, switches, severalFiles);
  // No value is Cancel; an accepted dialog with nothing switched on comes back as an empty
  // dictionary and is dealt with further down.
  if (!exif) return;
  // Done before the test for an empty dictionary: a user who accepts with every switch off has
  // that remembered for the next single file, although nothing is written now.
  if (!severalFiles) {
    UserDefaults& d = UserDefaults::standardUserDefaults();
    for (std::size_t i = 0; i < kChangeEXIFSwitchCount; ++i) d.setBool(switches[i], changeEXIFSwitchKeys()[i]);
  }
  if (exif->empty()) return;  // nothing switched on: nothing to write
  performBrowserAction(ODFileCommandActions::actionChangeEXIFForFiles(*exif, paths));
}

// Two sources meet here: the export file goes into the folder shown, while the pictures come from
// the selection. Either one missing ends the command.
void ODBrowserContainer::exportEXIF() {
  const std::optional<std::string> folder = currentAvailableFolderPath();
  const Paths paths = selectedResolvedPaths();
  if (!folder || paths.empty()) return;
  // The export file of the folder shown: a second export adds its lines to it.
  const ODCommandContext::Ptr context =
      ODFileOperationHelper::exportEXIFContext((fs::path(*folder) / "exif export.txt").string());
  if (!context) return;
  const ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
  // The context is shared by the worker and the finalize, which is how the step at the end gets at
  // what the run gathered.
  startDirectOperation(paths, helper.exportEXIFAction(), "Export EXIF", context, helper.exportEXIFActionFinalize());
}

namespace {

/// The pictures an export left out, named in one notice: none is passed over unsaid.
void tellLeftOutOfExport(const LeftOutFiles& leftOut) {
  // An export that left nothing out stays quiet. Without an alert service the list is not shown,
  // and the export itself is unaffected.
  if (leftOut.empty() || !hostServices().alert) return;
  HostAlert notice;
  notice.message = leftOut.notice();
  notice.buttons = {localized("OK")};
  hostServices().alert(notice);
}

}  // namespace

// Tag 0 is an undoable action over the paths and asks for no destination. Any other tag writes one
// file for all the paths, at a place the user picks, directly and without an undo step.
void ODBrowserContainer::createKMLFile(long tag) {
  const Paths paths = selectedResolvedPaths();
  if (paths.empty()) return;
  if (tag == 0) {
    performBrowserAction(ODFileCommandActions::actionCreateKMLFileForFilesWithKind(0, paths));
    return;
  }
  if (!metadataServices().savePanel) return;
  // The folder of the first path gives both the place and the name. For /Photos/Rome/a.jpg the
  // suggestion starts from /Photos/Rome/Rome.kml, and place() settles the final name if that one
  // is taken.
  const fs::path folder = fs::path(paths.front()).parent_path();
  // The suggested name is one nothing holds: an earlier export, or a link there, is not
  // offered for replacing.
  const auto destination = metadataServices().savePanel(
      (folder / MadeOutputNames().place(folder.string(), folder.filename().string() + ".kml")).string(), "kml");
  if (!destination) return;
  // Filled by the bridge while it writes and read only afterwards. The browser hears of the new
  // file first, then the user is told which pictures are not in it.
  LeftOutFiles leftOut;
  ODGPSBridge::createSingleKMLForPaths(paths, *destination, &leftOut);
  noteFilesChanged({*destination});
  tellLeftOutOfExport(leftOut);
}

void ODBrowserContainer::createGPXFile() {
  const Paths paths = selectedResolvedPaths();
  if (paths.empty() || !metadataServices().savePanel) return;
  const fs::path folder = fs::path(paths.front()).parent_path();
  // Only the word is localized, the extension is not. As with KML, place() turns it into a name
  // that is free in the first picture's folder.
  const std::string suggested = MadeOutputNames().place(folder.string(), localized("track") + ".gpx");
  const auto destination = metadataServices().savePanel((folder / suggested).string(), "gpx");
  if (!destination) return;
  LeftOutFiles leftOut;
  // Written at once on the calling thread, not as a palette operation, so the file is finished
  // before the browser is told about it.
  ODGPSBridge::createGPXFileForPaths(paths, *destination, &leftOut);
  noteFilesChanged({*destination});
  tellLeftOutOfExport(leftOut);
}

// ---- IPTC, XMP and sidecars -------------------------------------------------------------------

namespace {

// Tries the capital spelling first, so it wins where a case-sensitive volume holds both. A folder
// of that name does not count, and the error code overload turns a failed check into "not found"
// instead of an exception.
std::optional<std::string> descriptIonFileIn(const std::string& folder) {
  std::error_code ec;
  for (const char* name : {"DESCRIPT.ION", "descript.ion"}) {
    const fs::path path = fs::path(folder) / name;
    if (fs::is_regular_file(path, ec)) return path.string();
  }
  return std::nullopt;
}

}  // namespace

void ODBrowserContainer::insertDESCRIPTIONIntoCaption() {
  const std::optional<std::string> folder = currentAvailableFolderPath();
  // The description file of the folder shown is what counts; the selection plays no part. With no
  // folder or no such file the command ends quietly.
  const std::optional<std::string> file = folder ? descriptIonFileIn(*folder) : std::nullopt;
  if (!file) return;
  // The one path in the run is the description file itself, so the worker is called once for the
  // whole folder. No context is given, so startDirectOperation makes one with its notice.
  startDirectOperation({*file}, ODFileOperationHelper::sharedInstance().insertDESCRIPTIONIntoCaptionAction(),
                       "Insert DESCRIPT.ION into Caption");
}

// ---- JPEG files, comments, profiles and icons ---------------------------------------------------

void ODBrowserContainer::changeJPEGResolution() {
  const Paths paths = selectedResolvedPaths();
  if (paths.empty() || !metadataServices().jpegResolution) return;
  // The dialog gets 0 by 0 when several files are selected, because no single size would fit them
  // all. Both variables must start at 0 for that.
  long width = 0, height = 0;
  if (paths.size() == 1) ODBrowserBridge::getImageWidthHeight(paths.front(), &width, &height);
  const std::optional<double> resolution = metadataServices().jpegResolution(width, height);
  if (!resolution) return;
  performBrowserAction(ODFileCommandActions::actionChangeJPEGResolutionToForFiles(*resolution, paths));
}

void ODBrowserContainer::editComment() {
  const Paths paths = selectedResolvedPaths();
  if (paths.empty() || !metadataServices().editComment) return;
  std::uint64_t type = 0;
  // A file without a comment opens the dialog with an empty text. The type has to be passed to the
  // call but is not used afterwards.
  const std::string comment = ODBrowserBridge::getCommentForFile(paths.front(), &type).value_or(std::string());
  const std::optional<std::string> edited = metadataServices().editComment(comment);
  // Only a missing value is Cancel. An accepted empty text goes on to the action like any other
  // comment.
  if (!edited) return;
  performBrowserAction(ODFileCommandActions::actionEditCommentForFiles(*edited, paths));
}

void ODBrowserContainer::insertProfile() {
  const Paths paths = selectedResolvedPaths();
  if (paths.empty() || !metadataServices().openFilePanel) return;
  const std::optional<std::string> profileFile = metadataServices().openFilePanel();
  if (!profileFile) return;
  long count = 0;
  const auto bytes = ODBrowserBridge::browserTagProfile(*profileFile, &count);
  // Both tests are needed: bytes may be missing, or present with a count that is zero or negative.
  // This runs before any action exists, so a bad profile leaves the pictures untouched.
  if (!bytes || count <= 0) {
    // An unreadable, empty or oversized profile: nothing is written, and the user hears why.
    tell(localized("The profile could not be read. No file was changed."));
    return;
  }
  // The context gets its own copy of the bytes together with their count, so the action does not
  // depend on the local variables here.
  const ODCommandContext::Ptr profile = ODCommandContext::withEntries(
      {{"bytesOfProfileData", count}, {"profileData", std::vector<std::uint8_t>(*bytes)}});
  performBrowserAction(ODFileCommandActions::actionInsertProfileForFiles(profile, paths));
}

void ODBrowserContainer::markPossibleHDRSourceImages() {
  const Paths paths = selectedResolvedPaths();
  if (paths.empty()) return;
  // The files are read on the file operations' worker, never on the main thread; the
  // count is told once every file has been read.
  const ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
  // The callback is called from the run with the number found. It moves to the main thread before
  // telling the user, and takes the number by value because the callback will have returned by
  // then.
  const ODCommandContext::Ptr context = ODFileOperationHelper::markPossibleHDRContext([](long found) {
    performOnMainThread([found] {
      // Zero has its own sentence without a number, so it never reaches the format call below.
      if (found == 0) {
        tell(localized("Ordalith found no possible images of HDR series; no file was marked."));
        return;
      }
      // Singular and plural are two whole sentences, each looked up on its own: 1 takes the first,
      // 2 and up the second. A translation must keep exactly one %ld, as the text is used as the
      // format. snprintf cuts anything beyond 511 bytes, so a long translation is shortened and
      // cannot overrun the buffer.
      char message[512];
      std::snprintf(message, sizeof message,
                    localized(found == 1 ? "Ordalith found %ld possible image of HDR series. The file was marked with "
                                           "a green label."
                                         : "Ordalith found %ld possible images of HDR series. The files were marked "
                                           "with a green label.")
                        .c_str(),
                    found);
      tell(message);
    });
  });
  startDirectOperation(paths, helper.markPossibleHDRAction(), "Mark Possible HDR Images", context,
                       helper.markPossibleHDRActionFinalize());
}

// Works straight through the selection on the calling thread, with no undo step and no palette
// entry. The kind is the menu tag, passed on unchanged.
void ODBrowserContainer::createIconSetFromFolderContent(long kind) {
  const Paths paths = selectedResolvedPaths();
  for (const std::string& folder : paths) ODBrowserBridge::createIconSet(folder, kind);
  // When no service takes the paths, their parent folders are noted, not the selected folders
  // themselves. An empty selection ends inside the call.
  noteFilesChanged(paths);
}

// ---- Dates --------------------------------------------------------------------------------------

namespace {

// Starting values for the date dialogs, taken from the first path only. An empty list or
// unreadable dates give two empty values, and the dialog then opens without a preset.
std::pair<std::optional<Date>, std::optional<Date>> firstItemDates(const Paths& paths) {
  ODSavedFileDates dates;
  if (paths.empty() || !ODFileOperationHelper::fileDates(paths.front(), &dates)) return {};
  return {dates.creationDate, dates.modificationDate};
}

}  // namespace

void ODBrowserContainer::setFileDate() {
  const Paths paths = selectedResolvedPaths();
  if (!metadataServices().setFileDate) return;
  const auto [creation, modification] = firstItemDates(paths);
  auto dates = metadataServices().setFileDate(localized("Set File Date"), false, creation, modification);
  if (!dates) return;
  // Read after the dialog returned, so switches changed while it was open already count for this
  // run.
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // The order decides when both switches are on. From creation 10 and modification 20 the first
  // switch alone gives 10 and 10, the second alone 20 and 20. With both on, the first line makes
  // 10 and 10 and the second changes nothing, so the creation date wins.
  if (d.boolForKey("ODBrowserSetFileDateSetModificationDateFromCreationDate")) dates->second = dates->first;
  if (d.boolForKey("ODBrowserSetFileDateSetCreationDateFromModificationDate")) dates->first = dates->second;
  logDebugMessage("Creation Date: %.0f", secondsSince1970(dates->first));
  logDebugMessage("Modification Date: %.0f", secondsSince1970(dates->second));
  performBrowserAction(
      ODFileCommandActions::actionSetCreationDateModificationDateForFiles(dates->first, dates->second, paths));
}

void ODBrowserContainer::changeFolderDate() {
  const Paths paths = selectedResolvedPaths();
  if (!metadataServices().setFileDate) return;
  const auto [creation, modification] = firstItemDates(paths);
  // The same dialog service as for files, told apart by its title and the true flag. The two
  // switches that tie the dates together are not applied here, so both dates go on as returned.
  const auto dates = metadataServices().setFileDate(localized("Change Folder Date"), true, creation, modification);
  if (!dates) return;
  performBrowserAction(
      ODFileCommandActions::actionFolderDateWithCreationDateModificationDateForFiles(dates->first, dates->second, paths));
}

void ODBrowserContainer::changeEXIFDate() {
  if (!settingsDialogAccepted("shiftEXIFDate")) return;
  // The six elements are read by index after the dialog has stored them, and their order in the
  // list is what the action relies on. An element left out would shift all those after it.
  std::vector<long> change;
  for (int i = 0; i < 6; ++i)
    change.push_back(long(commands::preferenceInteger("browserChangeEXIFDateElement" + std::to_string(i))));
  // The settings are copied into the record when the command is given, so a later change of the
  // preferences does not alter this action.
  const ODCommandContext::Ptr record = ODCommandContext::withEntries(
      {{"timeChange", change}, {"setFileDate", long(commands::preferenceInteger("browserEXIFChangeSetsFileDate"))}});
  performBrowserAction(ODFileCommandActions::actionChangeEXIFDateForFiles(record, selectedResolvedPaths()));
}

void ODBrowserContainer::setEXIFDate() {
  const std::shared_ptr<ODBrowserItemView> view = currentView();
  const std::vector<ODItem::Ptr> selection = view ? view->selectedItems() : std::vector<ODItem::Ptr>();
  std::optional<Date> preset;
  // Only a single selected item gives a preset; with several, one file's date would be suggested
  // for all.
  if (selection.size() == 1 && selection.front()) {
    const auto [creation, modification] = firstItemDates({selection.front()->resolvedPath()});
    // The creation date is preferred and the modification date stands in when there is none. If
    // both are missing, the preset stays empty.
    preset = creation ? creation : modification;
  }
  if (!settingsDialogAccepted("setEXIFDate", preset)) return;
  performBrowserAction(ODFileCommandActions::actionSetEXIFDateForFiles(selectedResolvedPaths()));
}

void ODBrowserContainer::setEXIFDateFromGPSDate() {
  // The command needs a clear yes: with no alert service to ask, or any answer other than 0, it
  // returns before the selection is read.
  const auto& alert = browserContainerServices().alert;
  if (!alert || alert(localized("Do you really want to set the EXIF date to the UTC GPS date of all selected files?"),
                      localized("Cancel"), localized("Set EXIF Date from GPS Date")) != 0)
    return;
  performBrowserAction(ODFileCommandActions::actionSetEXIFDateFromGPSDateForFiles(selectedResolvedPaths()));
}

void ODBrowserContainer::interpolateMissingEXIFDate() {
  const Paths paths = selectedResolvedPaths();
  // A missing date is worked out from other files in the selection, so fewer than two paths leave
  // nothing to work from.
  if (paths.size() < 2) return;
  // A file operation on the worker thread: the palette shows it and its Cancel works.
  const ODDateInterpolationRun run = makeDateInterpolationRun(paths);
  const std::shared_ptr<ODDateInterpolationState> state = run.state;
  // The observer must remove itself, but its number is known only once addObserver returns, after
  // the lambda was made. The shared cell bridges that: the lambda holds the cell, and the number
  // is put in before the operation starts.
  auto observer = std::make_shared<std::uint64_t>(0);
  *observer = ODNotificationCenter::defaultCenter().addObserver(
      kODFileOperationDidFinish,
      [state, observer](const std::string&, ODNotificationCenter::Sender) {
        ODNotificationCenter::defaultCenter().removeObserver(*observer);
        // Only the files the run recorded as written are passed on; if there are none, the call
        // returns at once.
        noteFilesChanged(state->written());
      },
      run.operation.get());
  ODFileOperationsPalette::sharedInstance().addFileOperation(run.operation);
  // Started last, so the observer is in place and the palette lists the run before it can finish.
  run.operation->start();
}

// ---- IPTC file data ------------------------------------------------------------------------------

void ODBrowserContainer::editFileInfo() {
  // Usable as the data's source: regular files that can be read (folders, packages and
  // unreadable files not).
  const Paths selected = selectedResolvedPaths();
  Paths usable;
  std::error_code ec;
  // Both tests are needed: the first keeps out folders and pipes, the second files this user may
  // not read. Paths that fail stay in the selection list and are not lost.
  for (const std::string& path : selected)
    if (fs::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0) usable.push_back(path);
  // The first file that loads gives the data; the files before it are neither shown nor
  // written.
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::size_t first = 0;
  // The counter goes up once more after the file that loads, so that file is at first - 1. With a,
  // b and c usable and b the first to load, the loop ends at 2 and usable[1], b, is the source.
  for (; first < usable.size() && !data; ++first) data = ODLoaderBridge::documentDataForURL(usable[first], 1, nullptr, true);
  if (!data) {
    // The message appears when something was selected but nothing could be loaded. An empty
    // selection ends without a word.
    if (!usable.empty() || !selected.empty())
      tell(localized("None of the selected files could be read."));
    return;
  }
  const std::string& source = usable[first - 1];
  // Every other selected entry reaches the command, which writes what it can and names
  // each entry it leaves with its reason (a folder, a pipe, an unreadable file...).
  const std::set<std::string> notLoaded(usable.begin(), usable.begin() + std::ptrdiff_t(first - 1));
  Paths files;
  for (const std::string& path : selected)
    if (!notLoaded.count(path)) files.push_back(path);
  // One file: the dialog that steps through the view's files writes each file it leaves.
  if (files.size() == 1 && metadataServices().browserFileInfoDialog) {
    metadataServices().browserFileInfoDialog(*this, data, source, visibleRegularFilePaths());
    return;
  }
  // Gets the number of entries to be written, not the number selected; a refusal ends the command
  // before the dialog opens.
  if (!ODBrowserBridge::browserEditFileInfoCheckSelected(long(files.size()))) return;
  const auto& dialog = metadataServices().fileInfoDialog;
  // The dialog works on the shared data object and returns only whether it was accepted. What the
  // object holds afterwards is what gets written to all the files.
  if (!dialog || !dialog(data, source, files.size() > 1)) return;
  writeFileInfoFromImageData(data, files);
}

void ODBrowserContainer::changeFileTypeCreator() {
  const Paths paths = selectedResolvedPaths();
  const auto& dialog = metadataServices().changeFileTypeCreator;
  // The dialog sees only the first path and its answer is a plain yes or no; the action is given
  // the paths and no values, so the dialog has to leave them where the action finds them.
  if (paths.empty() || !dialog || !dialog(paths.front())) return;
  performBrowserAction(ODFileCommandActions::actionChangeFileTypeCreatorForkForFiles(paths));
}

void ODBrowserContainer::writeFileInfoFromImageData(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                                    const std::vector<std::string>& files) {
  // Missing data and data without an IPTC record both end here, so no action is made from nothing.
  // The record is turned into a dictionary before the action is built, which frees the action from
  // the lifetime of the data object.
  const T_IPTCRecS* record = data ? data->iptcPtr() : nullptr;
  if (!record || files.empty()) return;
  performBrowserAction(
      ODFileCommandActions::actionWriteIPTCForFiles(ODBrowserBridge::iptcDictionaryRepresentationFromHandle(record), files));
}

std::shared_ptr<ODImageDocumentDataBridge> ODBrowserContainer::fileInfoImageDataForPath(const std::string& path) const {
  std::error_code ec;
  // Resolves links and relative parts, and fails when the path does not exist. The error code
  // overload turns that failure into a null result for the caller.
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) return nullptr;
  return ODLoaderBridge::documentDataForURL(resolved.string(), 1, nullptr, true);
}

void ODBrowserContainer::fileInfoDidChangeCurrentFile(const std::string& path) {
  const std::shared_ptr<ODBrowserItemView> view = currentView();
  const ODItemDataSource::Items items = dataSource_ ? dataSource_->sortedItems() : nullptr;
  if (!view || !items) return;
  // The path must be in the resolved form the items report, as the strings are compared exactly.
  // The first match in sort order is selected alone; without a match the selection stays as it
  // was.
  for (const ODItem::Ptr& item : *items)
    if (item && item->isFile() && item->resolvedPath() == path) {
      view->selectItemAlone(item);
      return;
    }
}

// Keeps the sort order of the data source, which becomes the order in which the file info dialog
// steps through the files. The item's own answer is not enough: the disk is asked too, so an entry
// that has since gone or is no regular file is left out.
std::vector<std::string> ODBrowserContainer::visibleRegularFilePaths() const {
  std::vector<std::string> paths;
  const ODItemDataSource::Items items = dataSource_ ? dataSource_->sortedItems() : nullptr;
  if (!items) return paths;
  std::error_code ec;
  for (const ODItem::Ptr& item : *items)
    if (item && item->isFile() && item->isVisible() && fs::is_regular_file(item->resolvedPath(), ec))
      paths.push_back(item->resolvedPath());
  return paths;
}

// ---- GPS positions and tracks ----------------------------------------------------------------

void ODBrowserContainer::addOrEditGPSPosition() {
  const Paths paths = selectedResolvedPaths();
  if (paths.empty() || !metadataServices().gpsPosition) return;
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // The last map position is stored as a value and a direction, and signedMapCoordinate joins
  // them. It serves as the starting point for a file without a position.
  const double mapLatitude = signedMapCoordinate(d.doubleForKey("ODMapLatitude"), long(d.integerForKey("ODMapLatitudeDirection")));
  const double mapLongitude =
      signedMapCoordinate(d.doubleForKey("ODMapLongitude"), long(d.integerForKey("ODMapLongitudeDirection")));
  ODGPSPositionValues start;
  start.details.latitude = mapLatitude;
  start.details.longitude = mapLongitude;
  start.details.altitude = 20;
  start.details.distance = 100;
  // A position in the first file replaces the preset values. When the call fails it may still have
  // changed the record, so latitude and longitude are set again to the map position.
  if (!ODGPSBridge::getFullGPSFromFileAtPath(paths.front(), &start.details)) {
    start.details.latitude = mapLatitude;
    start.details.longitude = mapLongitude;
  }
  // The dialog's switches start from what the record marks as valid, so a default such as the
  // altitude of 20 is not written merely because it is shown.
  start.shouldSetAltitude = start.details.altitudeValid;
  start.shouldSetExtendedInfo = start.details.googleExtensionsValid;
  const std::optional<ODGPSPositionValues> chosen = metadataServices().gpsPosition(start);
  if (!chosen) return;
  const GPSDetails& g = chosen->details;
  const bool extended = chosen->shouldSetExtendedInfo;
  // A part that is switched off is sent as zeros with its flag false. With an altitude of 20 and
  // its switch off, the action gets 0.0 and altitudeValid false, so the flag, not the number,
  // tells whether there is an altitude. The five extended values share one switch.
  const ODCommandContext::Ptr context = ODCommandContext::withEntries({
      {"latitude", g.latitude},
      {"longitude", g.longitude},
      {"altitude", chosen->shouldSetAltitude ? g.altitude : 0.0},
      {"distance", extended ? g.distance : 0.0},
      {"bearing", extended ? g.bearing : 0.0},
      {"direction", extended ? g.direction : 0.0},
      {"pitch", extended ? g.pitch : 0.0},
      {"roll", extended ? g.roll : 0.0},
      {"altitudeValid", chosen->shouldSetAltitude},
      {"googleExtensionsValid", extended},
      {"overwriteAll", false},
  });
  performBrowserAction(ODFileCommandActions::actionAddOrEditGPSPositionForFiles(context, paths));
}

void ODBrowserContainer::showInMapService(const std::string& action) {
  const Paths paths = selectedResolvedPaths();
  // The services show one place, so no selection and several paths are both ignored without a
  // message.
  if (paths.size() != 1) return;
  // The strings are compared with the names ownCommands() passes in and must stay equal to them;
  // any other name does nothing.
  if (action == "showInGoogleMaps:") ODGPSBridge::showInGoogleMapsFileAtPath(paths.front());
  else if (action == "showInOpenStreetMap:") ODGPSBridge::showInOpenStreetMapFileAtPath(paths.front());
  else if (action == "showInOpenStreetBrowser:") ODGPSBridge::showInOpenStreetBrowserFileAtPath(paths.front());
}

void ODBrowserContainer::doApplyGPXData(bool interpolate) {
  const ODBrowserMetadataServices& s = metadataServices();
  // trackOperation_ doubles as the marker of a running job: it is set below and cleared only when
  // the finish notification arrives, so a second call in between returns at once.
  if (trackOperation_ || !s.trackPoints || !s.cameraTimeZone) return;  // one track run at a time
  std::vector<TrackPoint> track = s.trackPoints();
  const Paths paths = selectedResolvedPaths();
  // The time zone is asked last, after the track points and selection were taken. No value means
  // Cancel, and at that point the container has not been changed.
  const std::optional<long> zone = s.cameraTimeZone();
  if (!zone) return;
  breakLoop_ = false;
  const ODTrackRun run = makeTrackRun(std::move(track), paths, *zone, interpolate);
  // Set before the start, so that Cancel in the sheet can reach the operation from the first
  // moment.
  trackOperation_ = run.operation;
  const std::shared_ptr<ODTrackRunState> state = run.state;
  auto observer = std::make_shared<std::uint64_t>(0);
  // The run may outlive its window: the end reaches the container only while it lives.
  *observer = ODNotificationCenter::defaultCenter().addObserver(
      kODFileOperationDidFinish,
      [this, alive = std::weak_ptr<int>(lifetime_), state, observer](const std::string&, ODNotificationCenter::Sender) {
        // Removal comes before the lifetime test, so the observer goes away even when the
        // container is already gone. Nothing of the container may be touched above that test.
        ODNotificationCenter::defaultCenter().removeObserver(*observer);
        if (alive.expired()) return;
        // Frees the way for the next track run, whether this one was completed or cancelled.
        trackOperation_.reset();
        char message[256];
        // The counts are read after the run has ended. With 3 positions set among 5 files read,
        // the text says 3 of 5; a translation must keep both %d in this order.
        std::snprintf(message, sizeof message, localized("The gps position was set in %d of %d files.").c_str(),
                      state->set.load(), state->processed.load());
        tell(message);
        noteFilesChanged(state->written());
      },
      run.operation.get());
  // The sheet opens before the run starts and gets the run's state to show. Its cancel callback
  // may come after the window has closed, so it passes the same lifetime test before using the
  // container.
  if (s.trackSheet)
    s.trackSheet(run.operation, state, [this, alive = std::weak_ptr<int>(lifetime_)] {
      if (!alive.expired()) cancelGPXTask();
    });
  run.operation->start();
}

// Only asks the run to stop. trackOperation_ stays set until the finish notification arrives, so a
// new track run is refused until the cancelled one has really ended. Without a running operation
// this merely sets the flag, which the next run clears.
void ODBrowserContainer::cancelGPXTask() {
  logDebugMessage("Cancelling");
  breakLoop_ = true;
  if (trackOperation_) trackOperation_->cancel();
}

}  // namespace od
