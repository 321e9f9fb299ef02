/*
 * Adds an export button to the adjustments composer window and carries an export from the click to
 * the closing notice. The click saves pending edits, shows the export dialog, settles on a
 * destination folder, gathers the picture paths and then hands a batch job to a background thread.
 * While the job runs, the global save options hold the preset's values, and the end callback puts
 * the old ones back. The folder panel hook, the notifier hook and the last run's result are shared
 * by all windows and guarded by one mutex. installAdjustmentsExport must run before a composer
 * window can get its button from here.
 */
#include "AdjustmentsComposer/Export/ODAdjustmentsComposerExport.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <mutex>

#include "AdjustmentsComposer/Export/ODAdjustmentsExportDialog.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

std::mutex hooksMutex;
ODAdjustmentsComposerExport::FolderPanel folderPanel;
ODAdjustmentsComposerExport::Notifier notifier;
// Empty before the first run ends and again while a run is in progress; afterwards true if the run
// was stopped and false if it went to its end.
std::optional<bool> lastStopped;

// The export's stack: the batch engine's recursion over large pictures needs more than
// a thread's usual share.
constexpr std::size_t kExportStackSize = 0x400000;

// Asks for a destination folder, through the installed hook if there is one and a Qt dialog
// otherwise. An empty result means that no folder was chosen.
std::optional<std::string> runFolderPanel(QWidget* host, const std::string& start) {
  ODAdjustmentsComposerExport::FolderPanel hook;
  {
    std::lock_guard lock(hooksMutex);
    // The hook is copied so that the lock is free during the call: a modal panel can stay open for
    // long, and a hook that called setFolderPanel would otherwise block on the mutex its own
    // thread holds.
    hook = folderPanel;
  }
  if (hook) return hook(host, start);
  QFileDialog panel(host, QObject::tr("Select a Folder: Export"));
  panel.setObjectName(QStringLiteral("exportFolderPanel"));
  // Qt wants this option set before the other dialog properties, since it decides which kind of
  // dialog receives them.
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly, true);
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  if (!start.empty()) panel.setDirectory(QString::fromStdString(start));
  return runWritableFolderPanel(&panel, host);
}

void notify(const QString& title, const QString& text) {
  ODAdjustmentsComposerExport::Notifier hook;
  {
    std::lock_guard lock(hooksMutex);
    hook = notifier;
  }
  // Called after the lock is let go: the hook may run the event loop or set another hook.
  if (hook) {
    hook(title, text);
    return;
  }
  sendDesktopNotification(title.toStdString(), text.toStdString());
}

// What the run needs after the dialogs: kept alive by the job and its end.
struct ExportRun {
  std::vector<std::string> paths;
  std::string srcFolder, dstFolder;
  std::vector<ODOrderedDictionary> batches;
  ODOrderedDictionary convertParameters;
  // Collects what both setupGlobalOptions calls replace, so one undoOptions call at the end of the
  // run covers the two.
  ODOptionsBackup backup;
};

}  // namespace

// Starts the job and returns without waiting for its result. Everything the job reads is first
// copied or moved into a shared ExportRun, so the caller's strings and the preset may change or go
// away meanwhile.
void ODAdjustmentsComposerExport::runExport(QWidget* composer, const std::string& sourceFolder,
                                            const std::shared_ptr<ODAdjustmentsExportPreset>& preset,
                                            std::string destination, std::vector<std::string> paths) {
  auto run = std::make_shared<ExportRun>();
  run->paths = std::move(paths);
  run->srcFolder = sourceFolder;
  run->dstFolder = std::move(destination);
  run->batches = preset->batches;
  run->convertParameters = ODAdjustmentsComposerExport::convertParameters(*preset);
  // The preset's options, then the export defaults, over the global options; every value
  // they replace goes into one backup.
  ODSaveOptionsDialogsHelper::setupGlobalOptions(&preset->dstFormatOptions, &run->backup);
  ODSaveOptionsDialogsHelper::setupGlobalOptions(&ODAdjustmentsComposerExport::defaultExportOptions(), &run->backup);
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  void* callbackContext = listener.progressCallbackContext();
  // The window can be closed while the job runs; the guarded pointer then turns null and the end
  // callback skips raising it.
  QPointer<QWidget> host(composer);
  {
    std::lock_guard lock(hooksMutex);
    // Cleared before the job starts, so that lastRunStopped cannot report the previous run's
    // result for this one.
    lastStopped.reset();
  }
  // Both callbacks hold the shared run, which keeps the addresses passed to the engine valid until
  // the work and its end are over. The stack size of 0x400000 bytes is 4 MiB.
  listener.performSelectorInBackground(
      [run, callbackContext] {
        ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(
            run->paths, &run->srcFolder, &run->dstFolder, &run->batches, true, 1, &run->convertParameters,
            ODProgressListener::progressCallback(), callbackContext);
      },
      nullptr, "", true,
      [run, host](bool stopped, const std::shared_ptr<void>&) {
        // The global options come back only now: the engine reads them for every file,
        // also after the progress window has first shown.
        ODSaveOptionsDialogsHelper::undoOptions(run->backup);
        // A stopped run gives no notice, as the text says that the files have been exported.
        if (!stopped) notify(QObject::tr("Export"), ODAdjustmentsComposerExport::noticeText(run->srcFolder));
        if (host) host->raise();
        // Recorded last: a run counts as ended once its notice has gone.
        {
          std::lock_guard lock(hooksMutex);
          lastStopped = stopped;
        }
      },
      std::make_shared<std::string>(run->srcFolder), kExportStackSize, true);
}

// The table is built on the first call and lives until the program ends, so its address can be
// passed on to setupGlobalOptions.
const ODOrderedDictionary& ODAdjustmentsComposerExport::defaultExportOptions() {
  static const ODOrderedDictionary options = [] {
    ODOrderedDictionary d;
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, bool>>{
             {"kODConvertAndModifyIgnoreIfDestExist", false},
             {"ODConvertAndModifyAlertBeforeConversionToSameFolder", false},
             {"ODConvertAndModifyConvertFlat", false},
             {"ODConvertAndModifyCopyNotConvertedFile", false},
             {"ODConvertAndModifyForceOverwrite", false},
             {"ODConvertAndModifyDeleteFileAfterConversion", false},
             {"ODConvertAndModifyAlertBeforeDelete", true},
             {"ODConvertAndModifyRemoveBatchAfterQuit", false},
             {"ODConvertAndModifySaveErrorsToLog", false},
             {"ODConvertAndModifyCreateCompleteLog", false},
             {"ODConvertAndModifyChangeExtension", true},
             {"ODConvertAndModifyKeepDate", false}})
      d.setObject(PropertyValue(value), key);
    return d;
  }();
  return options;
}

bool ODAdjustmentsComposerExport::isValidUrl(const std::string& path) { return isValidExportFolder(path); }

// Type 1 takes the preset's own folder and type 0 the source folder. Any other type leaves the
// string empty, which gives no result, as does a folder that fails isValidUrl; the caller then
// asks the user.
std::optional<std::string> ODAdjustmentsComposerExport::destinationForPreset(const ODAdjustmentsExportPreset& preset,
                                                                             const std::string& sourceFolder) {
  std::string folder;
  if (preset.dstFolderType == 1)
    folder = preset.dstFolderUrl;
  else if (preset.dstFolderType == 0)
    folder = sourceFolder;
  if (folder.empty() || !isValidUrl(folder)) return std::nullopt;
  return folder;
}

// A selection wins over the shown picture: with a.jpg and b.jpg selected and c.jpg shown, the
// result is a.jpg and b.jpg. With nothing selected it is c.jpg, and with nothing shown either it
// is empty.
std::vector<std::string> ODAdjustmentsComposerExport::exportPaths(const std::vector<std::string>& selected,
                                                                  const std::string& shown) {
  if (!selected.empty()) return selected;
  if (!shown.empty()) return {shown};
  return {};
}

ODOrderedDictionary ODAdjustmentsComposerExport::convertParameters(const ODAdjustmentsExportPreset& preset) {
  ODOrderedDictionary parameters;
  parameters.setObject(PropertyValue(std::int64_t(preset.dstFormatType)), "ODConvertAndModifyDestinationFormat");
  parameters.setObject(PropertyValue(preset.wwwReady), "ODConvertAndModifyReadyForWeb");
  return parameters;
}

QString ODAdjustmentsComposerExport::noticeText(const std::string& sourceFolder) {
  return QObject::tr("Selected files in \"%1\" have been exported").arg(QString::fromStdString(sourceFolder));
}

// Runs the dialogs in order, and leaving one of them ends the export before any option or file is
// touched by runExport. Modal dialogs run the event loop, in which the window may be destroyed, so
// the guarded pointer is tested again after them.
void ODAdjustmentsComposerExport::exportSelectedItems(ODAdjustmentsComposerWindowController& composer) {
  if (!composer.isExportButtonEnabled()) return;
  QPointer<ODAdjustmentsComposerWindowController> host(&composer);
  auto proceed = [host] {
    if (!host) return;
    ODAdjustmentsComposerWindowController& composer = *host;
    // Read once before the dialogs, so that browsing elsewhere later does not change the source
    // folder of this export.
    const std::string source = composer.browserUrl();
    std::shared_ptr<ODAdjustmentsExportPreset> preset;
    {
      auto dialog = ODAdjustmentsExportDialog::adjustmentsExportDialog(source);
      if (!dialog->runModalForHostWindow(&composer)) return;
      // The copy outlives the dialog, which is destroyed at the end of this block.
      preset = dialog->currentPreset()->copy();
    }
    if (!host) return;
    std::optional<std::string> destination = destinationForPreset(*preset, source);
    if (!destination) {
      // A preset of type 1 gets here when its folder was refused, and the panel still starts from
      // that folder; other types start from the source.
      destination = runFolderPanel(&composer, preset->dstFolderType == 1 ? preset->dstFolderUrl : source);
      if (!destination || !host) return;
    }
    // Canonical paths resolve symbolic links and dot segments, so /pics and /pics/../pics count as
    // the same folder. Qt returns an empty string for a path that does not exist, so two missing
    // folders also compare equal and bring up the question.
    if (QDir(QString::fromStdString(*destination)).canonicalPath() == QDir(QString::fromStdString(source)).canonicalPath()) {
      QMessageBox alert(QMessageBox::Warning,
                        QObject::tr("Source and destination folders are the same. Original files may be overwritten. "
                                    "Would you like to proceed?"),
                        QString(), QMessageBox::NoButton, &composer);
      alert.setObjectName(QStringLiteral("sameFolderAlert"));
      alert.setText(alert.windowTitle());
      QPushButton* proceedButton = alert.addButton(QObject::tr("Proceed"), QMessageBox::AcceptRole);
      alert.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
      alert.exec();
      // Closing the box in any way other than the Proceed button counts as a refusal.
      if (alert.clickedButton() != proceedButton || !host) return;
    }
    std::vector<std::string> selected;
    if (ODImageAdjustmentBrowserView* strip = composer.browserView())
      for (const ODItem::Ptr& item : strip->selectedItems())
        if (item && !item->isFolder()) selected.push_back(item->resolvedPath());
    const std::vector<std::string> paths = exportPaths(selected, composer.imageLoaded() ? composer.url() : std::string());
    if (paths.empty()) return;
    if (!ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(&composer, 1, paths,
                                                                                 preset->dstFormatType))
      return;
    if (!host) return;
    runExport(&composer, source, preset, *destination, paths);
  };
  // The export reads the adjustments from the files: unsaved ones are written first.
  if (composer.hasChanges())
    composer.saveEffects(proceed);
  else
    proceed();
}

// An empty function brings the built-in Qt panel back. A panel already open is unaffected, because
// runFolderPanel works on its own copy.
void ODAdjustmentsComposerExport::setFolderPanel(FolderPanel panel) {
  std::lock_guard lock(hooksMutex);
  folderPanel = std::move(panel);
}

// An empty function brings the desktop notification back.
void ODAdjustmentsComposerExport::setNotifier(Notifier n) {
  std::lock_guard lock(hooksMutex);
  notifier = std::move(n);
}

std::optional<bool> ODAdjustmentsComposerExport::lastRunStopped() {
  std::lock_guard lock(hooksMutex);
  return lastStopped;
}

void ODAdjustmentsComposerExport::installAdjustmentsExport() {
  static std::once_flag once;
  // Repeated calls do nothing, which keeps a second window extender, and with it a second button,
  // from being added.
  std::call_once(once, [] {
    ODAdjustmentsExportPreset::FormatOptionHooks hooks;
    hooks.setInitialDefaults = [](ODOrderedDictionary& options, int format) {
      ODSaveOptionsDialogsHelper::setInitialDefaultsToOptions(options, format);
    };
    hooks.addDefaults = [](ODOrderedDictionary& options, int format) {
      ODSaveOptionsDialogsHelper::addDefaultsToOptions(&options, format);
    };
    hooks.formatName = [](int format) { return ODSaveTypesCollection::sharedCollection().formatNameForFormatType(format); };
    hooks.batchDescription = [](const ODOrderedDictionary& batch) {
      const auto description = ODBatchController::batchDescriptionOfProperties(batch);
      // A batch without a description yields an empty string instead of a null dereference.
      return description ? description->text() : std::string();
    };
    ODAdjustmentsExportPreset::setFormatOptionHooks(std::move(hooks));
    ODAdjustmentsComposerWindowController::addWindowExtender([](ODAdjustmentsComposerWindowController& composer) {
      auto* button = new QPushButton(QObject::tr("Export\u2026"));
      button->setObjectName(QStringLiteral("exportButton"));
      button->setAccessibleName(QObject::tr("Export\u2026"));
      // Export takes the strip's selected pictures, or the shown one.
      const auto validate = [button, &composer] {
        validateWithReason(button, composer.isExportButtonEnabled(), composer.noPictureReason());
      };
      // Sets the first state by hand, since the signal connected below reports later changes.
      validate();
      // The button was created without a parent; the status bar takes ownership of it here.
      composer.statusBar()->addPermanentWidget(button);
      // With the button as context object, Qt drops this connection when the button is destroyed,
      // so validate never runs on a dangling pointer.
      QObject::connect(&composer, &ODAdjustmentsComposerWindowController::exportButtonEnabledChanged, button, validate);
      QObject::connect(button, &QPushButton::clicked, &composer,
                       [&composer] { ODAdjustmentsComposerExport::exportSelectedItems(composer); });
    });
  });
}

}  // namespace od
