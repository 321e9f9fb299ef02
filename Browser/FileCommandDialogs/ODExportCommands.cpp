/*
 * Adds an Export submenu to the File menu of browser windows and carries out the exports behind
 * it. Each command takes the current selection, asks for its settings or a destination folder, and
 * then hands the files on. The DCF, Apple TV and picture frame exports run in the background
 * through runExportJob, which shares one progress listener, so they first check that it is free.
 * The IPTC and album exports run directly, and the photo service crop sorts its files before it
 * opens a preview. Messages about failed or skipped files go through one alert helper, except
 * those of the crop, which has its own notice.
 */
#include "Browser/FileCommandDialogs/ODExportCommands.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <filesystem>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "Backend/BrowserCommands/DeviceExports.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/FileCommandDialogs/ODCropPhotoServiceDialogs.h"
#include "Browser/FileCommandDialogs/ODPictureFrameDeviceDialog.h"
#include "Browser/FileCommands/ODExportDialogRules.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserWindow.h"

namespace od {

namespace {

QString exportText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

std::vector<ODItem::Ptr> selectedItemsOf(ODBrowserWindow& window) {
  // A window may have no current view; that counts as an empty selection.
  const std::shared_ptr<ODBrowserItemView> view = window.container().currentView();
  return view ? view->selectedItems() : std::vector<ODItem::Ptr>();
}

/// The resolved paths of the selected items, in selection order.
std::vector<std::string> selectedPathsOf(ODBrowserWindow& window) {
  std::vector<std::string> paths;
  // Empty pointers, logical items and items without a resolved path are dropped, so the list can
  // be shorter than the selection, or empty although something is selected. Callers therefore test
  // this list and not the selection.
  for (const ODItem::Ptr& item : selectedItemsOf(window))
    if (item && !item->isLogical() && !item->resolvedPath().empty()) paths.push_back(item->resolvedPath());
  return paths;
}

void tellExportFailure(const std::string& message) {
  // The alert is an optional service; where none is set, the message is dropped.
  if (browserContainerServices().alert) browserContainerServices().alert(message, getLocalizedString("OK"), "");
}

/// Runs the export on the progress listener's worker thread. Afterwards the desktop is
/// told (unless the job was stopped), the changed folders are noted and the window comes
/// to the front.
/// A job answers the notice that names the files it skipped (empty when none); the
/// notice is shown once the job has ended.
void runExportJob(ODBrowserWindow& window, ODBackgroundExport kind, std::function<std::string(ODBridgeProgress)> job,
                  const std::string& destination) {
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  const ODBridgeProgress progress{reinterpret_cast<void*>(ODProgressListener::progressCallback()),
                                  listener.progressCallbackContext()};
  // The window can be closed while the job is running. The guarded pointer becomes null then, and
  // the end handler leaves out raising the window but still does the rest.
  QPointer<ODBrowserWindow> host(&window);
  // Owned jointly by the job, which writes the text, and the end handler, which reads it. A local
  // string would be gone by then, as this function does not wait for the job.
  auto skipped = std::make_shared<std::string>();
  listener.performSelectorInBackground(
      [job = std::move(job), progress, skipped] { *skipped = job(progress); }, nullptr, "", true,
      [host, kind, skipped](bool stopped, const std::shared_ptr<void>& context) {
        // The context is the destination string passed as the last but two argument of this call.
        // The cast relies on that type, so both have to change together.
        const ODExportJobEnd end = exportJobEnd(kind, *std::static_pointer_cast<std::string>(context), stopped);
        if (!end.title.empty()) sendDesktopNotification(end.title, end.text);
        for (const std::string& folder : end.changedFolders)
          ODFileSystemListener::sharedListener().noteFolderChanged(folder);
        if (!skipped->empty()) tellExportFailure(*skipped);
        if (!host) return;
        host->raise();
        host->activateWindow();
      },
      std::make_shared<std::string>(destination), std::nullopt, true);
}

/// The folder of a background export of the selection, asked with the panel's title;
/// none without a selection, for a cancelled panel or while another job runs.
std::optional<std::string> backgroundExportFolder(ODBrowserWindow& window, const char* title) {
  // The busy check follows the panel, so it also catches a job that started while the panel was
  // open. A cancelled panel is tested first and ends the command without a busy message.
  const std::optional<std::string> chosen = chooseFolderInPanel(
      getLocalizedString(title), window.container().currentAvailableFolderPath().value_or(""), &window);
  if (!chosen || tellUserIfProgressListenerIsBusy()) return std::nullopt;
  return chosen;
}

}  // namespace

void dcfCompatibleFileSystem(ODBrowserWindow& window) {
  // The paths are copied before the panel opens, so a later change of the selection does not alter
  // what is exported.
  const std::vector<std::string> items = selectedPathsOf(window);
  if (items.empty()) return;
  const std::optional<std::string> chosen = backgroundExportFolder(window, "Select a Folder : Exporting DCF\u2026");
  if (!chosen) return;
  const DCFExportFolder numbered = makeDCFExportFolder(*chosen);
  // An empty folder means that none could be made, and the message then holds the reason.
  // Otherwise the job writes into this folder, not directly into the chosen one, and it is also
  // the destination handed to the end handler.
  if (numbered.folder.empty()) {
    tellExportFailure(numbered.message);
    return;
  }
  runExportJob(
      window, ODBackgroundExport::dcf,
      [items, folder = numbered.folder](ODBridgeProgress progress) {
        return ODBrowserBridge::browserDCFWithItems(items, folder, progress);
      },
      numbered.folder);
}

void appleTV(ODBrowserWindow& window) {
  const std::vector<std::string> items = selectedPathsOf(window);
  if (items.empty()) return;
  const std::optional<std::string> chosen =
      backgroundExportFolder(window, "Select a Folder : Exporting for Apple TV\u2026");
  if (!chosen) return;
  // The chosen folder itself is the destination here, with no numbered folder made inside it. The
  // job keeps its own copies of the paths and the folder because it outlives this call.
  runExportJob(
      window, ODBackgroundExport::appleTV,
      [items, folder = *chosen](ODBridgeProgress progress) {
        return ODBrowserBridge::browserAppleTVWithItems(items, folder, progress);
      },
      *chosen);
}

void iptcExport(ODBrowserWindow& window) {
  const std::vector<std::string> items = selectedPathsOf(window);
  if (items.empty()) return;
  const std::optional<std::string> chosen =
      chooseFolderInPanel(getLocalizedString("Select a Folder : Destination IPTC Export"), {}, &window);
  if (!chosen) return;
  // The shown folder is passed along as the origin of the files. When the view has none, the
  // bridge gets a null pointer and not an empty path.
  const std::string from = window.container().currentAvailableFolderPath().value_or("");
  std::string notice;
  ODConvertAndModifyBridge::exportIPTCOfImagesAtPaths(items, from.empty() ? nullptr : &from, &*chosen, &notice);
  if (!notice.empty()) tellExportFailure(notice);
}

void jAlbum(ODBrowserWindow& window) {
  std::vector<AlbumSelectionItem> items;
  // The same filter as in selectedPathsOf, repeated because the album export also needs to know
  // whether each item is a folder or a file.
  for (const ODItem::Ptr& item : selectedItemsOf(window))
    if (item && !item->isLogical() && !item->resolvedPath().empty())
      items.push_back({item->resolvedPath(), item->isFolder(), item->isFile()});
  if (items.empty()) return;
  const std::optional<std::string> chosen =
      chooseFolderInPanel(getLocalizedString("Select a Folder : Select new folder for JAlbum\u2026"), {}, &window);
  if (!chosen) return;
  const AlbumExportResult result = exportSelectionAsAlbum(ODBContextManager::sharedInstance(), items, *chosen);
  if (!result.message.empty()) tellExportFailure(result.message);
  if (!result.skipped.empty()) tellExportFailure(result.skipped);
  // The three results are independent, so up to three alerts can follow one export. In the last
  // one each name gets its own line: "a" and "b" are added as a line break and "a", then a line
  // break and "b".
  if (!result.unlisted.empty()) {
    std::string names;
    for (const std::string& name : result.unlisted) names += "\n" + name;
    tellExportFailure(getLocalizedString("These names cannot be written into the album list; add them in the album "
                                         "program:") + names);
  }
}

void preparePictureFrameDevice(ODBrowserWindow& window) {
  const std::vector<ODItem::Ptr> items = selectedItemsOf(window);
  std::string first;
  std::vector<std::string> files;
  for (const ODItem::Ptr& item : items) {
    if (!item || item->isFolder() || item->isLogical()) continue;
    const std::string path = item->resolvedPath();
    if (path.empty()) continue;
    // The first path is taken before the visibility test, the export list after it. With a hidden
    // a.jpg followed by a visible b.jpg, the dialog is given a.jpg while b.jpg alone is exported.
    if (first.empty()) first = path;
    if (item->isVisible()) files.push_back(path);
  }
  if (files.empty()) return;
  {
    // The block ends the dialog's life before the folder panel opens. A cancelled dialog ends the
    // whole command here.
    ODPictureFrameDeviceDialog dialog(&window);
    dialog.setFirstSelectedFilePath(first);
    if (!dialog.runModalForHostWindow()) return;
  }
  const std::optional<std::string> start = window.container().currentAvailableFolderPath();
  const std::optional<std::string> folder =
      chooseFolderInPanel(getLocalizedString("Select a Folder : Export images to folder"), start.value_or(""), &window);
  if (!folder || tellUserIfProgressListenerIsBusy()) return;
  runExportJob(
      window, ODBackgroundExport::pictureFrame,
      [files, destination = *folder](ODBridgeProgress progress) {
        std::string skipped = ODBrowserBridge::browserPreparePictureFrameDeviceWithFile(files, destination, progress);
        // The frame's folder is noted by the job itself, as soon as its pictures are in.
        ODFileSystemListener::sharedListener().noteFolderChanged(destination);
        return skipped;
      },
      *folder);
}

void cropPhotoService(ODBrowserWindow& window, const ODCropFolderStore& store) {
  const std::vector<ODItem::Ptr> items = selectedItemsOf(window);
  if (items.empty()) return;
  ODCropPhotoServiceDialog settings(store, &window);
  // The settings must be accepted before they are used below: performOk brings the numbers into
  // their limits and stores them, and a cancelled dialog leaves with no file touched.
  if (!settings.runModalForHostWindow()) return;
  const std::optional<std::string> shown = window.container().currentAvailableFolderPath();
  const std::string destination =
      cropDestinationFolder(settings.cropFolderKind(), settings.cropFolder(), shown.value_or(""));
  std::vector<ODCropSelectionItem> selection;
  for (const ODItem::Ptr& item : items)
    if (item && !item->isLogical())
      selection.push_back({item->resolvedPath(), item->isFile(), item->isFolder()});
  ODCropLists lists = cropPhotoServiceLists(selection, destination, settings.cropIncludeSubfolders());
  // Only whole pictures are offered for cropping. The rest are copied as they are when
  // the settings ask for it, and named once with the run's notice at its end.
  ODBContextManager* context = ODBContextManager::sharedInstance();
  // Read after the dialog has run. Without a context or its parameters, copying counts as switched
  // off, and unsuitable files are named in the notice instead.
  const bool copyUnopened = context && context->paramPtr() && context->paramPtr()->cropCopyUnknown;
  LeftOutFiles leftOut;
  ODCropLists whole;
  std::vector<std::string> copied;
  // One record of output names serves both the copies made in this loop and the crops written
  // later by the preview, so the two can be checked against each other.
  const auto names = std::make_shared<OutputNames>();
  SelectionFiles taken;
  // Source and destination belong together by index. The loop stops at the shorter list, so no
  // source is used without its target.
  for (std::size_t i = 0; i < lists.sources.size() && i < lists.destinations.size(); ++i) {
    const std::string& source = lists.sources[i];
    const std::string& target = lists.destinations[i];
    if (!taken.takeOnce(source, &leftOut)) continue;
    // The reasons are collected apart from leftOut at first. They are added to it only if the file
    // is not copied, so a file copied successfully is not also reported as left out for the same
    // reason.
    LeftOutFiles verdict;
    if (selectionPictureIsWhole(context, source, &verdict)) {
      whole.sources.push_back(source);
      whole.destinations.push_back(target);
      continue;
    }
    if (copyUnopened) {
      makeFolderIfNeedForFile(target);
      // No document and two empty rectangles are passed because there is no opened picture to
      // crop. If the call fails, control falls through and the file is listed with its reason.
      if (ODBrowserBridge::browserCropApplyForDocumetData(nullptr, CGRect{}, CGRect{}, source, target, true,
                                                          names.get())) {
        copied.push_back(source);
        continue;
      }
    }
    for (const LeftOutFiles::File& file : verdict.files()) leftOut.add(file.path, file.sentence);
  }
  // With nothing to crop, the preview is not opened, so the notice it would give at its end is
  // shown here.
  if (whole.sources.empty()) {
    std::string notice = leftOut.notice();
    // A blank joins the two texts only when the first is not empty: "A" and "B" give "A B", while
    // an empty first text gives "B" without a leading blank.
    if (const std::string taken = names->notice(); !taken.empty()) notice += (notice.empty() ? "" : " ") + taken;
    ODCropPhotoServicePreviewDialog::showRunNotice(&window, notice, copied);
    return;
  }
  ODCropPhotoServicePreviewDialog preview(std::move(whole.sources), std::move(whole.destinations), &window);
  // The notice and the shared names must be set before the modal run, since the preview writes
  // files and reports during that run.
  preview.setLeftOut(leftOut.notice(), std::move(copied));
  preview.setOutputNames(names);
  preview.runModalForHostWindow();
}

void installExportCommands(ODCropFolderStore store) {
  // Menu extenders add up, so a second registration would give a second Export menu. Later calls
  // do nothing, and the store of the first call stays in use.
  static bool installed = false;
  if (installed) return;
  installed = true;
  ODBrowserWindow::addMenuExtender([store](ODBrowserWindow& window, QMenuBar* bar) {
    QMenu* file = bar->findChild<QMenu*>(QStringLiteral("ODBrowserFileMenu"));
    // The menu is found by its object name, not its translated title. A menu bar without it gets
    // no Export submenu.
    if (!file) return;
    // Above the separator that leads to Print….
    QAction* before = nullptr;
    const QList<QAction*> actions = file->actions();
    // Starts at 1 because each step looks at the action before it. With Open, a separator and
    // Print, the match is at index 2, so before becomes the separator at index 1 and Export lands
    // between Open and it. Without a match before stays null, and Qt appends the submenu at the
    // end.
    for (int i = 1; i < actions.size(); ++i)
      if (actions[i]->data().toString() == QStringLiteral("printDocument:") && actions[i - 1]->isSeparator())
        before = actions[i - 1];
    auto* menu = new QMenu(exportText("Export"), file);
    file->insertMenu(before, menu);
    QAction* crop = menu->addAction(exportText("Crop for Photo Service\u2026"));
    crop->setData(QStringLiteral("cropPhotoService:"));
    QAction* frame = menu->addAction(exportText("Picture Frame\u2026"));
    frame->setData(QStringLiteral("preparePictureFrameDevice:"));
    // The window is the context object of the connection, so Qt drops the connection when the
    // window is destroyed and the captured reference is not used after that. The store is captured
    // by value to outlive this setup.
    QObject::connect(crop, &QAction::triggered, &window, [&window, store] { cropPhotoService(window, store); });
    QObject::connect(frame, &QAction::triggered, &window, [&window] { preparePictureFrameDevice(window); });
    // The exports of the selection as it stands: each needs one selected item at least.
    const std::pair<const char*, void (*)(ODBrowserWindow&)> selectionExports[] = {
        {"DCF Folder\u2026", &dcfCompatibleFileSystem},
        {"Apple TV\u2026", &appleTV},
        {"IPTC Texts\u2026", &iptcExport},
        {"jAlbum\u2026", &jAlbum}};
    // The picture frame action is not in this list because it has its own validation below, which
    // also supplies a reason.
    std::vector<QAction*> needSelection = {crop};
    for (const auto& [title, run] : selectionExports) {
      QAction* action = menu->addAction(exportText(title));
      // The function pointer is copied into the handler, because the table it comes from is gone
      // once the menu has been built.
      QObject::connect(action, &QAction::triggered, &window, [&window, run = run] { run(window); });
      needSelection.push_back(action);
    }
    // The states are worked out again each time the File menu opens, so they follow the current
    // selection. The list of actions is captured by value because the local one ends with this
    // setup.
    QObject::connect(file, &QMenu::aboutToShow, &window, [&window, needSelection, frame] {
      const ODBrowserValidationContext context = window.container().validationContext();
      for (QAction* action : needSelection)
        validateAwaiting(action, context.facts.count > 0, ODAwaitedState::browserSelection);
      // The same context serves the decision and the reason, so both describe the same selection.
      validateWithReason(frame, window.container().validateMenuItem("preparePictureFrameDevice:", context),
                         QString::fromStdString(window.container().disabledReason("preparePictureFrameDevice:", context)));
    });
  });
}

}  // namespace od
