/*
 * Builds the application's main menu bar, with the File menu made here and the other menus added
 * by their own builders, and supplies the windows that carry it. Items look up the front document
 * or image window through a callback when they run, so the same builders serve document windows
 * and the menu window, which has no document. Many items carry a command name as action data;
 * validators run as a menu is shown read it to enable the item or give a reason. Closing passes
 * through ODClosingWindow, which asks its handler unless closing_ is set, and quitting through
 * requestApplicationQuit().
 */
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Acquisition/Cameras/ODCaptureDeviceListener.h"
#include "Acquisition/Dialogs/ODDownloadImagesFromCameraDialog.h"
#include "Acquisition/Dialogs/ODVideoGrabController.h"
#include "Acquisition/ScanlinkController.h"
#include "Acquisition/ScannerWindowHost.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"
#include "Batch/Dialogs/ODAutoConvertDialogs.h"
#include "Controllers/App/ODImageWindowMetadataMenus.h"
#include "Controllers/App/ODFileDownloader.h"
#include "Controllers/App/ODHelpDialog.h"
#include "Controllers/App/ODMenuHelper.h"

#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>

#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageWindowNewImages.h"
#include "Controllers/ImageWindow/ODImageWindowPictureCommands.h"
#include "Controllers/ImageWindow/ODImageWindowSliceCommands.h"
#include "Controllers/ImageWindow/ODImageWindowNavigation.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowClipboard.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Controllers/ImageWindow/ODImageWindowTools.h"
#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/Dialogs/ODSizeDialogs.h"
#include "Effects/Dialogs/Widgets/ODAlignImagesDialog.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Controllers/ImageWindow/ODImageWindowLayerCommands.h"
#include "PrintSupport/Dialogs/ODPrintCommands.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "SlideShow/ODSlideShowController.h"
#include "Controllers/App/ODLoadAccessoryController.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/App/ODSlideShowMovieCommands.h"
#include "Controllers/App/ODSlideShowWithFind.h"
#include "Effects/PluginHost/PhotoshopPlugins.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "CollageMaker/Views/ODCollageWindow.h"

namespace od {

// ---- Closing windows ------------------------------------------------------------------

void ODClosingWindow::closeForGood() {
  // The flag must be set before close(), because closeEvent() reads it to accept without asking
  // shouldClose_. In the other order the handler would be asked and could refuse the close.
  closing_ = true;
  close();
}

// The order of the tests matters. A set closing_ skips the handler, an empty shouldClose_ lets the
// window close, and only then is the handler asked. closing_ is read a second time because the
// handler may have called closeForGood() meanwhile: if it did and then returned false, the second
// reading finds true and the event is still accepted.
void ODClosingWindow::closeEvent(QCloseEvent* event) {
  // The handler may decide to close the window for good while it runs (the document
  // closed): then the close goes on.
  if (!closing_ && shouldClose_ && !shouldClose_() && !closing_) {
    event->ignore();
    return;
  }
  event->accept();
}

// ---- The main menu --------------------------------------------------------------------

void requestApplicationQuit() {
  // With a controller the program quits only if terminate() returns true, so a refusal there keeps
  // it running. Without a controller it quits at once.
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller || controller->terminate()) QCoreApplication::quit();
}

// Returns null when the dialog is cancelled or there is no controller. The picture data comes from
// ODLoaderBridge rather than from the dialog object and is asked for only after the dialog was
// accepted, so the modal run has to stay ahead of it.
ODDocumentPtr newImageDocument() {
  auto dialog = ODNewDocumentDialog::imageNewDocumentDialog();
  if (!dialog->runModalForHostWindow(nullptr)) return nullptr;
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return nullptr;
  return controller->addNewImageDocument(ODLoaderBridge::imageNewDocumentData(),
                                         controller->availableDocumentNameForBaseName("Untitled"),
                                         ODNewDocumentOrigin::blank);
}

namespace {

// A new untitled picture of a QR code with the dialog's text and scale, shown as
// changed under a "QR Code" name no other document has.
void newQRCodeDocument() {
  // The controller is tested before the dialog opens, so the user is not asked for a text that no
  // document could then receive.
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return;
  auto dialog = ODQRCodeDialog::imageQRCodeDialog();
  if (!dialog->runModalForHostWindow(nullptr)) return;
  // Content and scale are read from the dialog object itself, which therefore has to outlive its
  // modal run until this call.
  controller->addNewImageDocument(ODLoaderBridge::documentDataWithQRCode(dialog->content(), dialog->scale()),
                                  controller->availableDocumentNameForBaseName(getLocalizedString("QR Code")),
                                  ODNewDocumentOrigin::qrCode);
}

}  // namespace

ODDocumentPtr newDocumentFromClipboard() {
  auto* controller = ODDocumentController::sharedDocumentController();
  return controller ? controller->newDocumentFromClipboard() : nullptr;
}

// The print commands of the File menu: the open image's page setup, preview and print,
// and a queue of files and folders.
void addPrintCommands(QMenu* file, const std::function<ODDocument*()>& currentDocument) {
  // The document is looked up and cast each time an item runs, not when the menu is built, so the
  // items follow the front document. The result is null both for no document and for a document
  // that is not an image; the handlers have to allow for either.
  const auto image = [currentDocument]() -> ODImageDocument* { return dynamic_cast<ODImageDocument*>(currentDocument()); };
  // The action is also the context of the connection, so the handler and what it captured go away
  // with the item. The command name stored as data is what the File menu's validator reads later,
  // so it has to match the names used there exactly.
  const auto item = [file](const QString& title, const QKeySequence& keys, const char* action, std::function<void()> run) {
    QAction* a = file->addAction(title);
    a->setShortcut(keys);
    a->setData(QString::fromLatin1(action));
    QObject::connect(a, &QAction::triggered, a, [run = std::move(run)] { run(); });
  };
  item(QObject::tr("Page Setup…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), "runPageLayout:", [image] {
    ODImageDocument* d = image();
    // Page setup also works without a picture: it is then given null data. That is why
    // "runPageLayout:" stands among the independent names in fileCommandNeedsDocument(), while the
    // preview and print items below need a document.
    ODRunPageLayout(d ? d->documentData() : nullptr);
  });
  item(QObject::tr("Print Preview…"), QKeySequence(), "printPreview:", [image] {
    if (ODImageDocument* d = image()) ODPrintPreviewImageDocument(d->documentData(), d->displayName());
  });
  item(QObject::tr("Print…"), QKeySequence::Print, "printDocument:", [image] {
    if (ODImageDocument* d = image()) ODPrintImageDocument(d->documentData(), d->displayName(), true);
  });
  // The two queues take no document, and their names are listed as independent too, so they stay
  // enabled while no picture is open.
  item(QObject::tr("Print Folder…"), QKeySequence(), "printFolder:", [] { ODPrintFolder(nullptr); });
  item(QObject::tr("Print Catalog…"), QKeySequence(), "printForCatalog:", [] { ODPrintForCatalog(nullptr); });
}

// The commands on all open documents; the controller says when each may run.
constexpr const char* kAllDocumentsActions[] = {"saveAllDocuments:", "forseSaveAllDocuments:",
                                                "forceSaveAllDocumentsTo:", "closeAllDocuments:",
                                                "alignTwoImages:"};
// Whole strings are compared, so a name in the table, "forseSaveAllDocuments:" included, must be
// spelled just as in the item's data. A command left out of the table would be skipped by the
// validator below and judged by the front document instead.
bool isAllDocumentsCommand(const std::string& action) {
  return std::find(std::begin(kAllDocumentsActions), std::end(kAllDocumentsActions), action) !=
         std::end(kAllDocumentsActions);
}

void addAllDocumentsCommands(QMenu* file) {
  const auto item = [file](const QString& title, const QKeySequence& keys, const char* action, std::function<void()> run) {
    QAction* a = file->addAction(title);
    a->setShortcut(keys);
    a->setData(QString::fromLatin1(action));
    QObject::connect(a, &QAction::triggered, a, [run = std::move(run)] { run(); });
  };
  // Looked up anew for each command; the result can be null, and each handler then does nothing.
  const auto controller = [] { return ODDocumentController::sharedDocumentController(); };
  item(QObject::tr("Save All"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), "saveAllDocuments:", [controller] {
    if (auto* c = controller()) c->saveAllDocuments();
  });
  item(QObject::tr("Force Save All"), QKeySequence(), "forseSaveAllDocuments:", [controller] {
    if (auto* c = controller()) c->forceSaveAllDocuments();
  });
  item(QObject::tr("Force Save All To…"), QKeySequence(), "forceSaveAllDocumentsTo:", [controller] {
    // The controller is checked before the panel opens, and a cancelled panel yields no folder, so
    // nothing is saved in that case.
    auto* c = controller();
    if (!c) return;
    if (auto folder = chooseFolderInPanel(getLocalizedString("Select folder to force save all documents to")))
      c->forceSaveAllDocumentsTo(*folder);
  });
  item(QObject::tr("Close All"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W), "closeAllDocuments:", [controller] {
    if (auto* c = controller()) c->closeAllDocuments();
  });
  // The first two pictures with a pin (View > Set Pin), in the order they were opened.
  item(QObject::tr("Align Two Images…"), QKeySequence(), "alignTwoImages:", [controller] {
    if (auto* c = controller()) c->alignTwoImages();
  });
  // This walks all items of the File menu but changes only those named in kAllDocumentsActions.
  // fileCommandNeedsDocument() returns false for the same names, so the general validator in
  // addFileMenu() leaves them alone and the order in which the two run does not matter.
  validateOnShow(file, file, [file] {
    auto* c = ODDocumentController::sharedDocumentController();
    for (QAction* a : file->actions()) {
      const std::string action = a->data().toString().toStdString();
      if (!isAllDocumentsCommand(action)) continue;
      validateWithReason(a, c && c->validateApplicationCommand(action),
                         action == "alignTwoImages:"     ? QObject::tr("Set a pin (View > Set Pin) in two pictures first")
                         : action == "closeAllDocuments:" ? awaitedStateReason(ODAwaitedState::picture)
                                                          : QObject::tr("No picture has unsaved changes"));
      // Only the three save commands can be hidden; Close All and Align Two Images stay in view
      // and are merely disabled. Without a controller the save commands are shown, but disabled by
      // the call above.
      if (action != "closeAllDocuments:" && action != "alignTwoImages:") a->setVisible(!c || c->showsSaveAllCommands());
    }
  });
}

// The browser commands: the last browsed folder, or a folder chosen in a panel (also for
// the flat view of every file below it).
void addBrowseCommands(QMenu* file) {
  // Unlike the other helpers of this kind, this one stores no command name. The File menu's
  // validator reads an empty name for these items and passes over them, so they stay enabled and
  // their handlers deal with a missing controller themselves.
  const auto item = [file](const QString& title, const QKeySequence& keys, std::function<void()> run) {
    QAction* a = file->addAction(title);
    a->setShortcut(keys);
    QObject::connect(a, &QAction::triggered, a, [run = std::move(run)] { run(); });
  };
  // The controller hears of a browser opened by the user only if addNewBrowser() succeeded. A
  // cancelled panel or a failed browser leaves it untold.
  const auto chooseBrowser = [] {
    auto* controller = ODDocumentController::sharedDocumentController();
    if (!controller) return;
    if (auto folder = chooseFolderInPanel(getLocalizedString("Select folder to browse")))
      if (controller->addNewBrowser(true, *folder)) controller->browserOpenedByUser();
  };
  item(QObject::tr("Browse"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), [chooseBrowser] {
    auto* controller = ODDocumentController::sharedDocumentController();
    if (!controller) return;
    // A false result means that no browser could be shown, and the user is asked for a folder
    // instead. chooseBrowser reports the opening itself, so browserOpenedByUser() is called here
    // only in the other branch.
    if (!controller->showBrowser())
      chooseBrowser();
    else
      controller->browserOpenedByUser();
  });
  item(QObject::tr("Browse Folder…"), QKeySequence(), chooseBrowser);
  item(QObject::tr("Browse Folder Flat…"), QKeySequence(), [] {
    auto* controller = ODDocumentController::sharedDocumentController();
    if (!controller) return;
    if (auto folder = chooseFolderInPanel(getLocalizedString("Select folder to browse flat")))
      if (controller->addNewFlatBrowser(*folder)) controller->browserOpenedByUser();
  });
}

// The slide show of a chosen folder, and the continuation of the one stopped last;
// neither while a show runs (nor, like every command, while one fills the screen).
void addSlideShowCommands(QMenu* file) {
  QAction* show = file->addAction(QObject::tr("Slide Show…"));
  QObject::connect(show, &QAction::triggered, show, [] {
    std::vector<std::string> paths;
    std::optional<std::vector<std::string>> extensions;
    {
      // The panel is gone before the show starts: its views and filter are not left hidden
      // for the show's first event loop (and an accessibility client) to reach.
      ODSlideShowOpenPanel panel(QString::fromStdString(getLocalizedString("Select a Folder : Slide Show")));
      // This leaves the whole handler, not just the block: a cancelled panel or an empty choice
      // starts no show.
      if (!browserViewFileCommandServices().runFolderPanel(panel) || panel.chosenPaths().empty()) return;
      // Paths and formats are copied into the outer variables because the panel and its accessory
      // controller end with this block.
      paths = panel.chosenPaths();
      extensions = panel.accessoryController().formatExtensions();
    }
    // The start order is asked of the class, not of the panel, so it can still be read after the
    // panel has been destroyed.
    const ODSlideShowStartOrder order = ODSlideShowLoadAccessoryController::startOrder();
    ODSlideShowController::startSharedSlideShowForPaths(paths, order.random, extensions, false, order.firstSlideIndex,
                                                        order.checkOneFile, false);
  });
  QAction* resume = file->addAction(QObject::tr("Continue Slide Show"));
  QObject::connect(resume, &QAction::triggered, resume, [] {
    // The stopped show is checked again here, since the menu's own check dates from the moment it
    // was shown. Without a controller, or with nothing to continue, the command does nothing.
    if (auto controller = ODSlideShowController::sharedSlideShowControllerIfExist())
      if (controller->canContiniueSlideShow()) controller->continueSlideShow();
  });
  QAction* withFind = file->addAction(QObject::tr("Slide Show with Find…"));
  QObject::connect(withFind, &QAction::triggered, withFind, [] { runSlideShowWithFind(); });
  QAction* exportMovie = file->addAction(QObject::tr("Export Slide Show to Movie…"));
  QObject::connect(exportMovie, &QAction::triggered, exportMovie, [] {
    if (auto folder = chooseFolderInPanel(getLocalizedString("Select a Folder : Export Slide Show to Movie")))
      runSlideShowMovieExport({*folder}, false);
  });
  // Only these two items get a name and are validated; the find and movie items carry none and
  // stay enabled. Both names must also stay in the independent list of fileCommandNeedsDocument(),
  // or the general validator would judge them by the front document.
  show->setData(QStringLiteral("slideShowForFolder:"));
  resume->setData(QStringLiteral("continueSlideShow:"));
  validateOnShow(file, file, [show, resume] {
    auto* c = ODDocumentController::sharedDocumentController();
    validateWithReason(show, c && c->validateApplicationCommand("slideShowForFolder:"),
                       QObject::tr("Stop the running slide show first"));
    validateWithReason(resume, c && c->validateApplicationCommand("continueSlideShow:"),
                       QObject::tr("No slide show was stopped to continue"));
  });
}

// File > Merge Folder: the images of a chosen folder merged sample by sample, the kind
// by the item's tag; the merged picture opens untitled and a notice tells of it.
void addMergeFolderMenu(QMenu* file) {
  QMenu* merge = file->addMenu(QObject::tr("Merge Folder"));
  // The position in this array is the kind handed to mergeFolderToFile(): "by Mean" is 0 and "by
  // Bitwise AND" is 3. Reordering the titles would make an item run another merge than the one it
  // names, and a new title needs the loop's bound raised as well.
  const char* const titles[] = {"by Mean", "by Maximum", "by Minimum", "by Bitwise AND", "by Bitwise OR",
                                "by Bitwise XOR"};
  for (int kind = 0; kind < 6; ++kind) {
    QAction* item = merge->addAction(QString::fromStdString(getLocalizedString(titles[kind])));
    item->setData(kind);
    QObject::connect(item, &QAction::triggered, item, [kind] {
      auto* controller = ODDocumentController::sharedDocumentController();
      if (!controller) return;
      auto folder = chooseFolderInPanel(getLocalizedString("Select a Folder : Merge Files"));
      if (!folder) return;
      // The callback holds its own copy of the folder, so it does not depend on this handler's
      // variables. A null document means there is no merged picture, and no notice is sent.
      controller->mergeFolderToFile(*folder, kind, [folder = *folder](const ODImageDocumentPtr& document) {
        if (document)
          sendDesktopNotification(getLocalizedString("Merge by Mean"),
                                  stringWithName(getLocalizedString("Merged images from \"%@\""), folder));
      });
    });
  }
}

// File > Copy List to Folder…: files chosen in a panel are copied into a chosen folder,
// each under a free name there, as a job with a stop button.
void addCopyListCommand(QMenu* file) {
  QAction* item = file->addAction(QObject::tr("Copy List to Folder…"));
  QObject::connect(item, &QAction::triggered, item, [] {
    auto* controller = ODDocumentController::sharedDocumentController();
    if (!controller) return;
    // Files are chosen first and the folder second, and copying begins only when both are known.
    // Cancelling either panel leaves the disk untouched.
    QFileDialog panel(nullptr, QString::fromStdString(getLocalizedString("Select Files : Copy List to Folder")));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    if (panel.exec() != QDialog::Accepted) return;
    std::vector<std::string> paths;
    for (const QString& chosen : panel.selectedFiles()) paths.push_back(chosen.toStdString());
    if (paths.empty()) return;
    if (auto folder = chooseFolderInPanel(getLocalizedString("Select a Folder : Copy List to Folder")))
      controller->copyListToFolder(paths, *folder);
  });
}

// File > Export Pages as PDF…: pages of an opened PDF, by the range the user types,
// into a PDF of their own. Enabled while the front document is a PDF file.
void addPageRangeExportCommand(QMenu* file, const std::function<ODDocument*()>& currentDocument) {
  // The first image window of the document decides, and later ones are not tried. It counts only
  // if its data is a PDF and the document has a file URL, so a PDF picture that has no file yet
  // gives null, as does a missing document.
  const auto pdfWindow = [currentDocument]() -> ODImageDocumentWindowController* {
    ODDocument* d = currentDocument();
    if (!d) return nullptr;
    for (const ODWindowControllerPtr& w : d->windowControllers())
      if (auto* image = dynamic_cast<ODImageDocumentWindowController*>(w.get())) {
        auto data = image->state().imageDocumentData();
        return data && data->isPDF() && !d->fileURL().empty() ? image : nullptr;
      }
    return nullptr;
  };
  QAction* item = file->addAction(QObject::tr("Export Pages as PDF…"));
  item->setData(QStringLiteral("exportPageRangeAsPDF:"));
  QObject::connect(item, &QAction::triggered, item, [pdfWindow] {
    // The window is looked up again when the command runs, because the front document may have
    // changed since the menu was validated.
    if (ODImageDocumentWindowController* window = pdfWindow()) performImageWindowAction(*window, "exportPageRangeAsPDF:");
  });
  // This item has a validator of its own, and its name is in the independent list, so the general
  // File menu check does not overwrite the PDF condition.
  validateOnShow(file, item,
                 [item, pdfWindow] { validateAwaiting(item, pdfWindow() != nullptr, ODAwaitedState::pdfPicture); });
}

// Ctrl+T goes where "ODTWAINCommandTUsage" says: 1 the scanner window, 2 the scan of
// Acquire from Scanner…, 0 neither (the key of the font panel, which this program has
// not); any other value leaves the keys as they are. Followed while the items live.
void followCommandTUsage(QAction* acquire, QAction* scanToFiles) {
  // Both shortcuts are set in one step, so Ctrl+T is never left on the two items together. With 2
  // the acquire item gets the key and the other is cleared, with 1 it is the reverse, and 0 clears
  // both. A value such as 5 returns early and changes neither.
  const auto apply = [acquire, scanToFiles] {
    const std::int64_t usage = UserDefaults::standardUserDefaults().integerForKey("ODTWAINCommandTUsage");
    if (usage < 0 || usage > 2) return;
    const QKeySequence key(Qt::CTRL | Qt::Key_T);
    acquire->setShortcut(usage == 2 ? key : QKeySequence());
    scanToFiles->setShortcut(usage == 1 ? key : QKeySequence());
  };
  apply();
  const std::uint64_t token = addUserDefaultsObserver(UserDefaults::standardUserDefaults(), "ODTWAINCommandTUsage",
                                                      [acquire, apply](const std::string&) {
                                                        // The change is applied through the event loop of
                                                        // the thread the action lives in, not inside the
                                                        // observer's call. With acquire as the context, a
                                                        // call still waiting is dropped if that action is
                                                        // destroyed first. apply also uses scanToFiles, so
                                                        // that item must live as long as acquire does.
                                                        QMetaObject::invokeMethod(acquire, apply, Qt::QueuedConnection);
                                                      });
  // The observer does not belong to the action, so it has to be removed by its token; otherwise it
  // would go on calling with a pointer to a destroyed item.
  QObject::connect(acquire, &QObject::destroyed, [token] { removeUserDefaultsObserver(token); });
}

// The scanners first (over the scanlink plug-in), then the acquire plug-ins the core
// listed, each making new documents of the images it delivers; Alt while choosing one
// shows its about box.
void addImportMenu(QMenu* file) {
  QMenu* import = file->addMenu(QObject::tr("Import"));
  QAction* acquire = import->addAction(QObject::tr("Acquire from Scanner…"));
  acquire->setData(QStringLiteral("acquireTWAIN:"));
  QObject::connect(acquire, &QAction::triggered, acquire, [] { twainController().acquire(); });
  QAction* select = import->addAction(QObject::tr("Select Scanner…"));
  select->setData(QStringLiteral("selectTWAINDataSource:"));
  QObject::connect(select, &QAction::triggered, select, [] { twainController().selectDataSource(); });
  QAction* scanToFiles = import->addAction(QObject::tr("Scan to Files…"));
  scanToFiles->setData(QStringLiteral("scanImage:"));
  QObject::connect(scanToFiles, &QAction::triggered, scanToFiles, [] {
    ScannerWindowHost& host = ScannerWindowHost::shared();
    // The chooser is set on each run before scanImage() starts, so the host has a way to ask for a
    // folder. Title and message are joined into the one line the panel takes.
    host.setFolderChooser([](const std::string& title, const std::string& message) {
      return chooseFolderInPanel(title + " : " + message);
    });
    host.scanImage();
  });
  // One scanner window at a time; the key brings an open one forward.
  validateOnShow(import, scanToFiles,
                 [scanToFiles] {
                   validateAwaiting(scanToFiles, !ScannerWindowHost::shared().isScannerWindowOpen(),
                                    ODAwaitedState::noScannerWindow);
                 });
  // Both items must exist by now, as this call sets their shortcuts at once and keeps pointers to
  // them.
  followCommandTUsage(acquire, scanToFiles);
  import->addSeparator();
  QAction* camera = import->addAction(QObject::tr("From Digital Camera…"));
  camera->setData(QStringLiteral("importFromDigitalCamera:"));
  QObject::connect(camera, &QAction::triggered, camera,
                   [] { ODCaptureDeviceListener::sharedListener().checkForConnectedCameraWithErrorDisplay(); });
  QAction* settings = import->addAction(QObject::tr("Download Settings…"));
  settings->setData(QStringLiteral("downloadImagesFromConnectedCamera:"));
  QObject::connect(settings, &QAction::triggered, settings, [] {
    ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog()->runModalForHostWindow(nullptr);
  });
  QAction* grab = import->addAction(QObject::tr("Video Grab…"));
  grab->setData(QStringLiteral("videoGrab:"));
  QObject::connect(grab, &QAction::triggered, grab, [] { ODVideoGrabController::sharedVideoGrabController().showWindow(); });
  import->addSeparator();
  // Counted after the separator, so that any plug-in item added below makes the number differ. An
  // item added between here and the enumeration would hide the "No Import Modules" entry.
  const int scannerItems = int(import->actions().size());
  enumeratePhotoshopPluginsOfType(kPluginKindAcquire, [import](const ODPhotoShopPlugin& plugin, bool*) {
    QAction* item = import->addAction(QString::fromStdString(plugin.name()));
    item->setData(QStringLiteral("performPluginImport:"));
    item->setProperty("tag", plugin.menuCommandID());
    // The ID is copied out because the plug-in is only a reference passed to this callback, while
    // the handler runs much later.
    const std::int64_t command = plugin.menuCommandID();
    QObject::connect(item, &QAction::triggered, item, [command] {
      // The keyboard is queried at the moment of choosing, since what counts is whether Alt is
      // held then, not when the menu was built.
      const bool alt = (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
      ODLoaderBridge::runPhotoshopPluginAcquireByMenuCommandID(command, alt);
    });
  });
  // An unchanged count means the enumeration added nothing, and a disabled entry with a reason
  // takes the place of the plug-ins.
  if (int(import->actions().size()) == scannerItems) {
    addUnavailableAction(import, QObject::tr("No Import Modules"), QString(),
                         QObject::tr("No plug-in import module built for this system is installed in the Plug-ins folder."));
  }
}

// Tells the File menu's validator which items to judge by the front document. The answer is yes by
// default: "saveDocument:" gives true, "printFolder:" and an empty name give false. A new command
// that works without a document must therefore be added to the list, or it will be disabled while
// no picture is open.
bool fileCommandNeedsDocument(const std::string& action) {
  // The commands on all documents, the slide shows, the new pictures, the queues of files
  // and the import modules each say themselves when they run.
  static const char* const independent[] = {
      "slideShowForFolder:", "continueSlideShow:", "newDocument:", "newDocumentFromClipboard:", "newQRCodeDocument:",
      "newCollageDocument:", "openDocument:", "newDocumentFromURL:", "showAutoConvert:", "picturePackage:",
      "terminate:", "printFolder:", "printForCatalog:", "runPageLayout:", "exportPageRangeAsPDF:", "acquireTWAIN:",
      "selectTWAINDataSource:"};
  // Separators, submenus and the items without a command name arrive here with an empty string and
  // are left as they are.
  if (action.empty() || isAllDocumentsCommand(action)) return false;
  return std::none_of(std::begin(independent), std::end(independent), [&](const char* a) { return action == a; });
}

// The items stand in the menu in the order of the calls below. Handlers and validators keep copies
// of currentDocument, so whatever it refers to must stay valid as long as the menu does; it may
// return null at any time.
void addFileMenu(QMenuBar* bar, std::function<ODDocument*()> currentDocument) {
  QMenu* file = bar->addMenu(QObject::tr("File"));
  auto add = [&](const QString& title, const QKeySequence& keys, const char* action, std::function<void()> run) {
    QAction* item = file->addAction(title);
    item->setShortcut(keys);
    item->setData(QString::fromLatin1(action));
    QObject::connect(item, &QAction::triggered, item, [run = std::move(run)] { run(); });
    return item;
  };
  add(QObject::tr("New…"), QKeySequence::New, "newDocument:", [] { newImageDocument(); });
  QAction* fromClipboard = add(QObject::tr("New from Clipboard"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N),
                               "newDocumentFromClipboard:", [] { newDocumentFromClipboard(); });
  // Enabled while the clipboard holds a picture, kept so as the clipboard changes (its
  // key acts without the menu being opened first).
  const auto followClipboard = [fromClipboard] {
    // The pasteboard is examined for a picture that can be pasted, and the outcome becomes the
    // enabled state. A disabled action does not react to its shortcut, so this state governs the
    // key as well as the menu entry.
    validateAwaiting(fromClipboard, bool(pastableImageData(*generalPasteboard())), ODAwaitedState::clipboardImage);
  };
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, fromClipboard, followClipboard);
  // The signal reports only later changes, so the state for what the clipboard already holds is
  // set once here.
  followClipboard();
  add(QObject::tr("New QR Code…"), QKeySequence(), "newQRCodeDocument:", [] { newQRCodeDocument(); });
  // The collage maker is off unless the user switches it on: its item is absent then.
  if (enableCollageMaker())
    add(QObject::tr("New Collage"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), "newCollageDocument:",
        [] { newCollageDocument(); });
  add(QObject::tr("Open…"), QKeySequence::Open, "openDocument:", [] {
    if (auto* controller = ODDocumentController::sharedDocumentController()) controller->openDocument();
  });
  add(QObject::tr("Open URL…"), QKeySequence(), "newDocumentFromURL:", [] { openImageFromURL(); });
  addBrowseCommands(file);
  addImportMenu(file);
  file->addSeparator();
  add(QObject::tr("Close"), QKeySequence::Close, "performClose:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->performClose();
  });
  add(QObject::tr("Save"), QKeySequence::Save, "saveDocument:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->saveDocument();
  });
  add(QObject::tr("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "saveDocumentAs:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->saveDocumentAs();
  });
  add(QObject::tr("Revert"), QKeySequence(), "revertDocumentToSaved:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->revertDocumentToSaved();
  });
  // An unsaved copy of the image under the name the user gives it.
  add(QObject::tr("Duplicate…"), QKeySequence(), "duplicateDocument:", [currentDocument] {
    // The copy is made through the document's first image window, and the return after it keeps a
    // document with several windows from being duplicated once for each. A document without an
    // image window is passed over.
    if (ODDocument* d = currentDocument())
      for (const ODWindowControllerPtr& w : d->windowControllers())
        if (auto* image = dynamic_cast<ODImageDocumentWindowController*>(w.get())) {
          performImageWindowAction(*image, "duplicate:");
          return;
        }
  });
  addPageRangeExportCommand(file, currentDocument);
  file->addSeparator();
  addAllDocumentsCommands(file);
  addMergeFolderMenu(file);
  addCopyListCommand(file);
  addSlideShowCommands(file);
  add(QObject::tr("Auto Convert…"), QKeySequence(), "showAutoConvert:",
      [] { ODAutoConvertPresetsManagerDialog::sharedDialog().showManager(); });
  // The picture package window with an empty image list.
  add(QObject::tr("Picture Package…"), QKeySequence(), "picturePackage:", [] {
    // The entry point is a callable that may not have been set; calling it empty would throw, so
    // it is tested first.
    if (picturePackageEntry().showWithPaths) picturePackageEntry().showWithPaths({});
  });
  file->addSeparator();
  addPrintCommands(file, currentDocument);
  file->addSeparator();
  add(QObject::tr("Quit"), QKeySequence::Quit, "terminate:", [] { requestApplicationQuit(); });
  // Each command is enabled when the document (if it needs one) lets it run.
  validateOnShow(file, file, [file, fromClipboard, currentDocument] {
    // Checked again as the menu opens, in addition to the clipboard signal, so the item is right
    // even if a change was not announced.
    validateAwaiting(fromClipboard, bool(pastableImageData(*generalPasteboard())), ODAwaitedState::clipboardImage);
    ODDocument* d = currentDocument();
    for (QAction* item : file->actions()) {
      const std::string action = item->data().toString().toStdString();
      // Items that do not depend on the document are skipped so that the states set by their own
      // validators, such as those for slide shows and PDF pages, survive this loop.
      if (!fileCommandNeedsDocument(action)) continue;
      // Without a document each remaining item is disabled with the reason that a picture is
      // awaited. With one, the document decides by command name, and a refusal is explained by the
      // missing saved changes for Revert or by the kind of document for the others.
      validateWithReason(item, d && d->validateUserInterfaceItem(action, 0),
                         !d ? awaitedStateReason(ODAwaitedState::picture)
                         : action == "revertDocumentToSaved:"
                             ? QObject::tr("The picture has no saved changes to go back from")
                             : QObject::tr("Not for this kind of document"));
    }
  });
}

// The order of the calls is the order of the menus in the bar. The File menu works on the
// document; the menus after it, except Help, are given a callback to the image window.
void buildMainMenu(QMenuBar* bar, std::function<ODDocument*()> currentDocument) {
  addFileMenu(bar, currentDocument);
  // Gives the first image window of the front document at the time of the call. Null means no
  // document or none of its windows shows an image, which is always so for the menu window.
  const auto currentWindow = [currentDocument]() -> ODImageDocumentWindowController* {
    ODDocument* d = currentDocument();
    if (!d) return nullptr;
    for (const ODWindowControllerPtr& w : d->windowControllers())
      if (auto* image = dynamic_cast<ODImageDocumentWindowController*>(w.get())) return image;
    return nullptr;
  };
  addEditMenu(bar, currentWindow);
  addViewMenu(bar, currentWindow);
  addImageSizeMenus(bar, currentWindow);
  addAdjustAndEffectsMenus(bar, currentWindow);
  addForwardedCommandMenus(bar, currentWindow);
  addNewImageMenus(bar, currentWindow);
  addSliceMenu(bar, currentWindow);
  addPictureCommandMenus(bar, currentWindow);
  addImageWindowMetadataMenus(bar, currentWindow);
  addGoMenu(bar, currentWindow);
  addToolsMenu(bar, currentWindow);
  addLayerMenu(bar, currentWindow);
  addWindowMenu(bar, currentWindow);
  ODMenuHelper::addScriptsMenu(bar, currentWindow);
  addHelpMenu(bar);
}

// Does nothing unless both windows are image windows with picture data. A window of another kind
// comes back from the helper with empty data and is caught by the test before the dialog is made.
void runAlignImagesDialog(const ODWindowControllerPtr& window1, const ODWindowControllerPtr& window2) {
  const auto pinned = [](const ODWindowControllerPtr& w) {
    ODAlignImagesDialog::PinnedWindow p;
    auto image = std::dynamic_pointer_cast<ODImageDocumentWindowController>(w);
    if (!image) return p;
    p.data = image->state().imageDocumentData();
    p.pin = image->state().pinPoint();
    // The controller is held weakly in this callback, so the callback alone does not keep it
    // alive, and clearing the pin does nothing once it has gone.
    p.clearPinPoint = [weak = std::weak_ptr<ODImageDocumentWindowController>(image)] {
      if (auto alive = weak.lock()) alive->state().clearPinPoint();
    };
    p.owner = image;
    return p;
  };
  ODAlignImagesDialog::PinnedWindow first = pinned(window1), second = pinned(window2);
  if (!first.data || !second.data) return;
  auto dialog = ODAlignImagesDialog::alignImagesDialog();
  // Both descriptions are moved into the dialog and must not be read here afterwards; the data
  // test has to come before this.
  dialog->setWindowController1(std::move(first), std::move(second));
  dialog->runModalForHostWindow(nullptr);
}

// Hands the image window code three hooks, to make a window, fill its menu bar and close it for
// good, so that document windows get the same menu and closing rules as the menu window.
void installImageWindowShell() {
  ODImageWindowShell shell;
  shell.makeWindow = [](std::function<bool()> shouldClose) -> QMainWindow* {
    // The window is created without a parent and nothing here deletes it, so whoever called the
    // hook takes charge of it.
    return new ODClosingWindow(std::move(shouldClose));
  };
  shell.buildMenu = [](QMenuBar* bar, std::function<ODDocument*()> currentDocument) {
    buildMainMenu(bar, std::move(currentDocument));
  };
  shell.closeForGood = [](QMainWindow* window) {
    // A window that is not an ODClosingWindow gives null in the cast and is left open.
    if (auto* closing = dynamic_cast<ODClosingWindow*>(window)) closing->closeForGood();
  };
  setImageWindowShell(std::move(shell));
}

// ---- The menu window ------------------------------------------------------------------

ODMenuWindow::ODMenuWindow()
    : ODClosingWindow([] {
        // Closing the last window quits, after the documents have been asked.
        requestApplicationQuit();
        // False makes closeEvent() ignore the event, so the click on the close box does not itself
        // close the window. Whether the program ends is decided in requestApplicationQuit(), and
        // if the user keeps a document open, the menus remain.
        return false;
      }) {
  setWindowTitle(QStringLiteral("Ordalith"));
  // There is never a document behind this window, so items that need one are disabled with a
  // reason, while New, Open and the other independent commands can be used.
  buildMainMenu(menuBar(), [] { return nullptr; });
  auto* hint = new QLabel(tr("Open a picture with File > Open…"), this);
  hint->setMargin(16);
  setCentralWidget(hint);
}

// Compares the state at the time of the call with the window's visibility and acts only on a
// difference, so repeated calls do no harm. It watches nothing itself: it has to be called again
// after documents, browsers or a slide show come or go.
void ODMenuWindow::updateVisibility() {
  auto* controller = ODDocumentController::sharedDocumentController();
  // The application's menus stand alone only while no window of its own is open: a
  // browser or a document window brings its own menu bar.
  const bool noWindow = !controller || (controller->documents().empty() && controller->browsers().empty());
  // A slide show the launch started is the program's window for the while: the menus do
  // not come up behind it.
  if (noWindow && !isVisible() && !ODSlideShowController::isSharedSlideShowRunning()) show();
  // A running slide show only prevents showing, not hiding: with one document open and the menus
  // visible, they are hidden whether or not a show runs.
  if (!noWindow && isVisible()) hide();
}

}  // namespace od
