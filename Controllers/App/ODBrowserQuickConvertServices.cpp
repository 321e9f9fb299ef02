// What the browser's quick conversion asks of the program: the save formats, the batch
// engine through the convert-and-modify bridge, the batch editor and the save-as dialog,
// the format's option dialog, the folder panel, the progress listener and the desktop's
// notifications.
#include "Controllers/App/ODBrowserQuickConvertServices.h"

#include <QApplication>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Batch/BatchDriver.h"
#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Batch/ConvertModify/ODConvertModifyState.h"
#include "Batch/Dialogs/ODBatchEditorDialogs.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/Controllers/ODBrowserRenameSelection.h"
#include "Browser/Controllers/ODBrowserSortIntoSubfolders.h"
#include "Backend/Shared/Core/BridgeServices.h"
#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"

namespace od {

namespace {

// Keeps the menu's order and drops entries whose tag is zero or negative, since only a positive
// tag is taken as a format number. Items tagged 0, 26 and -1 come out as one format, 26.
std::vector<ODConvertFormat> formatsOf(const std::vector<ODFormatMenuItem>& items) {
  std::vector<ODConvertFormat> formats;
  for (const ODFormatMenuItem& item : items)
    if (item.tag > 0) formats.push_back({item.title.toStdString(), item.tag});
  return formats;
}

// Asked anew each time a service runs, so a dialog belongs to the window that is active then, not
// at installation. Null when the application has no active window, so callers must cope with that.
QWidget* frontWindow() { return QApplication::activeWindow(); }

}  // namespace

// Fills three separate tables of callbacks and moves each into its own installer. The callbacks
// run long after this function has returned, so they must not capture its locals by reference;
// what they need arrives as arguments or is captured by value.
void installBrowserQuickConvertServices() {
  ODQuickConvertServices s;
  s.saveFormats = [](bool all) {
    return formatsOf(all ? ODMenuHelper::saveFileFormats(0) : ODMenuHelper::editorSaveFileFormats(1, false, 0));
  };
  s.formatExtension = [](int format) {
    return ODSaveTypesCollection::sharedCollection().formatExtensionForFormatType(format);
  };
  s.hasFormatOptionsDialog = [](int format) { return ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormat(format); };
  s.runFormatOptions = [](int format) {
    ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(frontWindow(), nullptr, format, true, false);
  };
  s.chooseFolder = [](const std::string& start) {
    return chooseFolderInPanel(getLocalizedString("Choose a Folder"), start, frontWindow());
  };
  s.loadBatch = [](const std::string& path) -> std::optional<std::vector<ODOrderedDictionary>> {
    std::optional<BatchList> list = ODConvertAndModifyBridge::readBatchesFromFile(path);
    // No value means the file could not be read as batches, which differs from an empty list: a
    // readable file without usable functions still returns a list.
    if (!list) return std::nullopt;
    std::vector<ODOrderedDictionary> functions;
    // Null batches and those without properties are left out, so the result can be shorter than
    // the list in the file. The properties are copied because the batches go away with the local
    // list.
    for (const std::shared_ptr<ODOldFashionedBatch>& batch : *list)
      if (batch && batch->properties()) functions.push_back(*batch->properties());
    return functions;
  };
  s.saveBatch = [](const std::vector<ODOrderedDictionary>& batches, const std::string& path) {
    // Success needs both an empty result from the save and a file that reads back as batches. The
    // order matters: the read must follow the write, and it is skipped when the save reports
    // something.
    return ODConvertAndModifyBridge::saveBatchesToFile(batches, &path).empty() &&
           ODConvertAndModifyBridge::readBatchesFromFile(path).has_value();
  };
  s.editBatches = [](const std::string& title, const std::string& okTitle,
                     const std::vector<ODOrderedDictionary>& batches)
      -> std::optional<std::vector<ODOrderedDictionary>> {
    std::unique_ptr<ODAddBatchFunctionDialog> dialog = ODAddBatchFunctionDialog::addBatchFunctionDialog();
    if (!dialog) return std::nullopt;
    dialog->setWindowTitle(QString::fromStdString(title));
    dialog->setOKButtonTitle(QString::fromStdString(okTitle));
    dialog->setBatches(batches);
    // Cancelling gives no value, so the caller can tell it from an accepted dialog whose list is
    // empty.
    if (!dialog->runModalForHostWindow(frontWindow())) return std::nullopt;
    std::vector<ODOrderedDictionary> list;
    // The dictionaries are copied out because the dialog is destroyed on return.
    for (const std::shared_ptr<ODOrderedDictionary>& properties : dialog->batchesProperties())
      if (properties) list.push_back(*properties);
    return list;
  };
  s.chooseBatchFile = [](const std::string& folder) -> std::optional<std::string> {
    std::unique_ptr<ODSaveBatchAsDialog> dialog = ODSaveBatchAsDialog::saveBatchAsDialogInFolder(QString::fromStdString(folder));
    if (!dialog || !dialog->runModalForHostWindow(frontWindow())) return std::nullopt;
    return dialog->filePath().toStdString();
  };
  s.convert = [](const ODQuickConvertJob& job, ProgressCallback callback, void* context) {
    ODQuickConvertOutcome outcome;
    BatchRunReport report;
    {
      // The scope ends with this block, before the report is read below. The report itself is
      // declared outside so that it outlives the scope pointing at it.
      const BatchRunReport::Scope scope(&report);
      // Points into the job without copying, and is null when the job has no batches. An optional
      // holding an empty list still gives a non-null pointer.
      const std::vector<ODOrderedDictionary>* batches = job.batches ? &*job.batches : nullptr;
      outcome.converted = ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(
          job.paths, &job.sourceFolder, &job.destinationFolder, batches, true, kBatchKindConvert, &job.parameters,
          callback, context);
    }
    const BatchRunReport::Contents contents = report.contents();
    // The tie fills the summary and the problem list from one call; both stay empty when the run
    // had nothing to report.
    if (!contents.empty()) std::tie(outcome.problemSummary, outcome.problems) = runReportText(contents);
    outcome.failures = contents.failedFiles;
    outcome.skipped = contents.skipped.size();
    return outcome;
  };
  // Builds both background runners from one body; the flag picks which listener method starts the
  // job and is captured by value, as the runner outlives this call.
  const auto onListener = [](bool waiting) {
    return [waiting](std::function<void(ProgressCallback, void*)> job, std::function<void(bool)> didEnd) {
      if (tellUserIfProgressListenerIsBusy()) {
        // Here the end callback runs before the runner returns, and the job never runs. The caller
        // sees the same true as for a stopped run.
        didEnd(true);  // not started
        return;
      }
      ODProgressListener& listener = ODProgressListener::sharedInstance();
      ODProgressListener* shared = &listener;
      // The job is moved into the closure, which may run after this frame is gone. The progress
      // context is fetched when the job starts, not when it is handed over.
      auto run = [job = std::move(job), shared] {
        job(ODProgressListener::progressCallback(), shared->progressCallbackContext());
      };
      // Drops the listener's second argument and passes on only whether the run was stopped.
      auto end = [didEnd = std::move(didEnd)](bool stopped, const std::shared_ptr<void>&) { didEnd(stopped); };
      // Both calls move the same closures, which is fine because only one branch executes.
      if (waiting)
        listener.performSelectorInBackground(std::move(run), nullptr, "", true, std::move(end),
                                             std::make_shared<bool>(true), ODConvertModifyState::kRunStackSize, true);
      else
        listener.startSelectorInBackground(std::move(run), nullptr, "", true, std::move(end),
                                           std::make_shared<bool>(true), ODConvertModifyState::kRunStackSize, true);
    };
  };
  s.runInBackground = onListener(true);
  s.startInBackground = onListener(false);
  s.notify = [](const std::string& title, const std::string& subtitle, const std::string& text) {
    // A subtitle goes on its own line above the text; without one the text stands alone, with no
    // leading line break.
    sendDesktopNotification(title, subtitle.empty() ? text : subtitle + "\n" + text);
  };
  s.folderDidChange = [](const std::string& folder) {
    if (!folder.empty()) ODFileSystemListener::sharedListener().noteFolderChanged(folder);
  };
  s.chooseTitledFolder = [](const std::string& title, const std::string& start) {
    return chooseFolderInPanel(title, start, frontWindow());
  };
  s.catalog = [](const std::vector<std::string>& paths, const std::string& destination, int kind,
                 ProgressCallback callback, void* context, std::string* notice) {
    // What the run says of each file is gathered for the one notice at its end.
    BatchRunReport report;
    bool made = false;
    {
      const BatchRunReport::Scope scope(&report);
      made = ODConvertAndModifyBridge::catalogImagesAtPaths(paths, &destination, kind, callback, context, true);
    }
    // Each failure is the sentence that names its file and why it has no cell.
    if (notice)
      for (const std::string& sentence : report.contents().failures) *notice += (notice->empty() ? "" : "\n") + sentence;
    return made;
  };
  // The kind is an offset from the HTML catalog's batch kind, so 0 means that kind itself. The
  // options callback below adds the same offset, while the catalog run above passes the kind on
  // unshifted.
  s.canCatalog = [](int kind) { return isBatchKindAvailable(SInt16(kBatchKindHTMLCatalog + kind)); };
  s.catalogOptions = [](int kind) {
    return ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(
        frontWindow(), SInt16(kBatchKindHTMLCatalog + kind), {}, 0);
  };
  installQuickConvertServices(std::move(s));

  ODRenameSelectionServices rename;
  rename.runRenameDialog = [](const std::vector<std::string>& files) {
    return ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(frontWindow(), kBatchKindRename,
                                                                                 files, 0);
  };
  rename.rename = [](const std::vector<std::string>& paths, const std::string& folder, ProgressCallback callback,
                     void* context, std::string* notice) {
    BatchRunReport report;
    bool renamed = false;
    {
      const BatchRunReport::Scope scope(&report);
      // The same folder serves as source and destination, so the renamed files stay where they
      // are. No batches or parameters are passed along.
      renamed = ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(paths, &folder, &folder, nullptr, false,
                                                                        kBatchKindRename, nullptr, callback, context);
    }
    // The caller may pass null to ignore failures. Sentences are appended to what the notice
    // already holds, one per line: two failures on an empty notice give two lines without a
    // leading break.
    if (notice)
      for (const std::string& sentence : report.contents().failures) *notice += (notice->empty() ? "" : "\n") + sentence;
    return renamed;
  };
  rename.raiseWindow = [] {
    if (QWidget* window = frontWindow()) {
      window->raise();
      window->activateWindow();
    }
  };
  installRenameSelectionServices(std::move(rename));

  ODSortIntoSubfoldersServices sorting;
  sorting.sort = [](const std::vector<std::string>& paths, int kind, std::string* notice) {
    sortIntoSubfolder(paths, kind, notice);
  };
  sorting.sortByQRCode = [](const std::vector<std::string>& paths, ProgressCallback callback, void* context) {
    sortIntoSubfolderDependingQRCode(paths, callback, context);
  };
  installSortIntoSubfoldersServices(std::move(sorting));
}

}  // namespace od
