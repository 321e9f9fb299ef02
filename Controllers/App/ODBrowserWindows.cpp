/*
 * Connects the browser windows to the rest of the application by handing callbacks to the
 * browser's modules, which call back through them instead of naming the document controller,
 * preferences or dialogs themselves. installBrowserWindows registers these services and, last, the
 * factory with which the document controller makes a browser; restoreBrowserWindows then uses that
 * controller to bring earlier windows back. A window made by the factory lives inside an entry
 * that the controller holds through a shared pointer, and its close handler reports that same
 * entry back to the controller. Shared state stays in the singletons, chiefly the folder access
 * controller, and most callbacks look up the document controller anew and tolerate its absence.
 */
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/App/ODSlideShowMovieCommands.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <cstdio>
#include <filesystem>

#include "Backend/BrowserCommands/CameraDownloadFileServices.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/Rules/ODPreferencesListRules.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/FileCommandDialogs/ODExportCommands.h"
#include "Browser/FileCommandDialogs/ODFolderNameDialogs.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/Views/ODBrowserViewDragDrop.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Metadata/Dialogs/TrackDialogs.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Batch/ConvertModifyWindow/ODConvertModifyContainer.h"
#include "Controllers/App/ODBrowserMetadataMenus.h"
#include "Controllers/App/ODBrowserQuickConvertServices.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Backend/BrowserCommands/EmailPreparation.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Browser/Metadata/ODMetadataDialog.h"
#include "PrintSupport/Dialogs/ODPrintCatalogAccessories.h"
#include "PrintSupport/Dialogs/ODPrintCommands.h"
#include "PrintSupport/ODImageCatalogPrintView.h"

namespace od {

namespace {

// A browser window as the document controller lists it; the window goes once the
// event that closed it has ended.
class ODBrowserWindowEntry : public ODBrowserWindowHandle {
 public:
  // Builds the window and puts the application's File commands in front of the browser's own. If
  // either menu is not found, the browser's File menu stays as it was built.
  ODBrowserWindowEntry() : window_(new ODBrowserWindow) {
    // The application's File commands (new, open, quit) open the browser's File menu, as
    // in every window of the program: while a browser is open the menu window is not
    // shown. The image window's other menus stay out: their keys (Ctrl+A, Ctrl+C) are the
    // item views'.
    QMenuBar* bar = window_->menuBar();
    // This bar is only a place for addFileMenu to build its menu, hence hidden. insertActions
    // lists the actions in a second menu without taking ownership of them, so the bar is made a
    // child of the window and must live as long as it; deleting it earlier could take the commands
    // out of the File menu.
    auto* shell = new QMenuBar(window_);
    shell->hide();
    addFileMenu(shell, [] { return nullptr; });
    QMenu* application = shell->actions().isEmpty() ? nullptr : shell->actions().front()->menu();
    QMenu* file = bar->findChild<QMenu*>(QStringLiteral("ODBrowserFileMenu"));
    if (application && file) {
      // The commands on the front picture (Close, Save, Revert, its print) never run in a
      // browser, which shows no picture: they stay in the image windows. The browser
      // closes by its own Close Window.
      QList<QAction*> commands;
      // The command's name is kept in the action's data; an action without data is tested as an
      // empty name.
      for (QAction* command : application->actions())
        if (!fileCommandNeedsDocument(command->data().toString().toStdString())) commands.push_back(command);
      // With a null position Qt appends, so an empty File menu works too. With items A and B
      // present and the commands New and Open, the result is New, Open, separator, A, B.
      QAction* first = file->actions().isEmpty() ? nullptr : file->actions().front();
      file->insertActions(first, commands);
      file->insertSeparator(first);
      // The application menu's own validation runs when the browser's File menu opens.
      QObject::connect(file, &QMenu::aboutToShow, application, &QMenu::aboutToShow);
      // Validates once right away as well, so the commands' states do not wait for the first
      // opening of the File menu.
      emit application->aboutToShow();
    }
  }
  // The entry can be released from inside the window's own close handler, where a plain delete
  // would destroy the window while its code is still running.
  ~ODBrowserWindowEntry() override { window_->deleteLater(); }
  ODBrowserWindow& window() { return *window_; }
  std::optional<std::string> currentPath() const override { return window_->controller().currentPath(); }
  void setCurrentPath(const std::string& path) override { window_->controller().setCurrentPath(path); }
  void showWindow() override { window_->controller().showWindow(); }
  void enableFlatView() override { window_->container().showInFlatView(); }
  void setCurrentDevice(const void* device) override {
    // Without an active data source the device is dropped, not remembered for later.
    if (const auto source = window_->container().activeDataSource()) source->setCurrentDevice(device);
  }
  void selectFile(const std::string& fileName) override { window_->controller().setSelectedItem(fileName); }

 private:
  // Created without a parent and released only by the destructor. It is set for the entry's whole
  // life, so the methods use it unchecked.
  ODBrowserWindow* window_;
};

}  // namespace

// Answers null for a null handle and for a handle of another class. The window still belongs to
// the entry, so callers must not delete it or keep the pointer past the entry's life.
ODBrowserWindow* browserWindowOfHandle(ODBrowserWindowHandle* handle) {
  auto* entry = dynamic_cast<ODBrowserWindowEntry*>(handle);
  return entry ? &entry->window() : nullptr;
}

namespace {

/// Starts a program with the paths as its arguments (a desktop entry through gio),
/// never through a shell: a name with blanks or quotes stays one argument.
void startProgram(const std::string& application, const std::vector<std::string>& paths) {
  QStringList arguments;
  QString program = QString::fromStdString(application);
  if (program.endsWith(QStringLiteral(".desktop"))) {
    // The entry's Exec line split into its arguments, the paths among them as whole
    // arguments: an entry that names no program runs nothing.
    std::string error;
    // Stays empty when the entry cannot be read as well as when it yields no command; one test
    // below covers both, and error is passed to both steps for the message.
    std::vector<std::string> command;
    if (const std::optional<ODDesktopEntry> entry = readDesktopEntry(application, &error))
      command = desktopEntryCommand(*entry, paths, &error);
    if (command.empty()) {
      std::fprintf(stderr, "[OD] %s\n", error.c_str());
      return;
    }
    program = QString::fromStdString(command.front());
    // The first element is the program itself, so the arguments start at index 1: {"viewer", "/a
    // b.jpg"} starts viewer with the single argument "/a b.jpg".
    for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
    if (!QProcess::startDetached(program, arguments)) std::fprintf(stderr, "[OD] could not start %s\n", command.front().c_str());
    return;
  }
  // Anything that is not a desktop entry is taken as the program's own path and gets the paths as
  // they are.
  for (const std::string& path : paths) arguments << QString::fromStdString(path);
  QProcess::startDetached(program, arguments);
}

// Fills the table of commands the browser calls and installs it in one step at the end. The
// callbacks outlive this function: those with [&access] refer to the shared controller itself, not
// to the local name, so that controller must live as long as they can be called.
void installBrowserCommands() {
  ODBrowserCommandServices s;
  ODFolderAccessController& access = ODFolderAccessController::sharedFolderAccessController();
  s.openWithApplicationPath = [&access] { return access.browserOpenWithApplicationPath(); };
  s.externalEditorPaths = [&access] { return access.externalEditorPaths().value_or(std::vector<std::string>()); };
  s.moveFolderPathAtIndex = [&access](int slot) { return access.moveFolderPathAtIndex(slot); };
  // Answers the observer's token, which the caller has to keep and pass to
  // removeFolderAccessObserver to end the notices.
  s.observeFolderAccess = [&access](const std::string& key, std::function<void()> changed) {
    return access.addObserver(key, [changed = std::move(changed)](const std::string&, KeyValueChange change) {
      // Other kinds of notice are dropped, so the callback runs on didChange alone. It gets
      // neither the key nor the kind of change and has to read the value again.
      if (change == KeyValueChange::didChange) changed();
    });
  };
  s.removeFolderAccessObserver = [&access](std::uint64_t token) { access.removeObserver(token); };
  s.browserLinks = [&access] { return access.browserLinks(); };
  s.saveBrowserLinks = [&access](const std::vector<std::string>& links) { access.saveBrowserLinks(links); };
  s.browserShortcutOperationType = [] {
    ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
    const T_ParameterRec* p = prefs ? prefs->paramPtr() : nullptr;
    // Without a preferences bridge or its parameter record the operation type is 0.
    return p ? long(getParamBrowserShortcutOperationType(p)) : 0L;
  };
  s.pasteboardOffersFiles = [] {
    const ODBrowserPasteboardState state = ODBrowserViewDragDrop::clipboardState();
    // Either plain file names or the browser's own pasteboard type is enough.
    return state.hasFileNames || state.types.count("ODItemsPboardType") != 0;
  };
  s.hasFormatOptionsDialog = [](int format) { return ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormat(format); };
  s.iptcCopyrightURL = [](const std::string& path) {
    return ODBrowserBridge::iptcCopyrightURLAtPath(path).value_or(std::string());
  };
  s.trackWindowHasData = [] {
    // A missing track window counts as one without data.
    const std::shared_ptr<ODGPXWindowController> track = ODGPXWindowController::sharedInstanceIfExists();
    return track && track->hasGPXData();
  };
  // The result is reversed from what one may expect: no value means the file opened, a string is
  // the reason it did not.
  s.openDocument = [](const std::string& path) -> std::optional<std::string> {
    ODDocumentController* controller = ODDocumentController::sharedDocumentController();
    if (!controller) return std::string("no document controller");
    ODError error;
    if (controller->openDocumentWithContentsOfURL(path, true, &error)) return std::nullopt;
    // An empty description is replaced, so that a failure still carries a text.
    return error.localizedDescription.empty() ? std::string("the file could not be opened") : error.localizedDescription;
  };
  s.reportFilesNotOpened = [](const std::vector<std::string>& failed) {
    std::string names;
    // The line break goes before each path but the first, so "/a" and "/b" give two lines with no
    // blank one at the end.
    for (const std::string& path : failed) names += (names.empty() ? "" : "\n") + path;
    ODAlertDialog::tellUser(getLocalizedString("These files could not be opened:"), names);
  };
  s.openWithDefaultApplication = [](const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  s.openWithApplication = startProgram;
  s.revealInFileManager = [](const std::string& path) {
    // The desktop's file manager selects the file; without one the folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id; the id is left empty, but the argument must
    // be there for the signature to match.
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
    // Blocks the caller until the answer comes, for at most 5000 ms. An error, a missing service
    // and a timeout all lead to the fallback below.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
  };
  s.openURL = [](const std::string& url) {
    // QUrl keeps the scheme in lower case, so "HTTPS" passes the test as well. A bare host name
    // has an empty scheme and is ignored, as are file URLs.
    const QUrl parsed(QString::fromStdString(url));
    // Only web addresses: a copyright field is outside input and must not start programs.
    if (parsed.scheme() == QStringLiteral("http") || parsed.scheme() == QStringLiteral("https"))
      QDesktopServices::openUrl(parsed);
  };
  s.duplicateBrowser = [](const std::optional<std::string>& path) {
    // The browser's New Browser Window, always the user's.
    if (ODDocumentController* controller = ODDocumentController::sharedDocumentController())
      if (controller->addNewBrowser(false, path)) controller->browserOpenedByUser();
  };
  s.trashFolderAtPath = [](const std::string& path) {
    ODAlertRequest ask;
    char message[4200];
    // Formatted into a fixed buffer: a longer text is cut to 4199 bytes and its terminator.
    std::snprintf(message, sizeof message,
                  getLocalizedString("Do you really want to move the folder \u201C%s\u201D to the Trash?").c_str(),
                  std::filesystem::path(path).filename().c_str());
    ask.message = message;
    ask.defaultButton = getLocalizedString("Move to Trash");
    ask.alternateButton = getLocalizedString("Cancel");
    // Only the default button goes on; any other result leaves the folder where it is.
    if (ODAlertDialog::runAlert(ask) != kODAlertDefaultReturn) return;
    ODBrowserActionsController::sharedController()->performAction(ODBrowserTrashItemsAction::actionWithFiles({path}));
  };
  s.printCatalog = [](const std::vector<std::string>& folders, const std::vector<std::string>& files,
                      const std::string& root) {
    // Folders are expanded to their subfolders and files reduced to the printable ones before the
    // catalogue gets them.
    ODPrintCatalog(ODCatalogFoldersWithSubfolders(folders, 10), ODCatalogPrintableFiles(files), root, true);
  };
  s.printFiles = [](const std::vector<std::string>& paths) { ODPrintForPaths(paths, true); };
  s.exportSlideShowToMovie = runSlideShowMovieExport;
  s.sendFilesByEMail = [](const std::vector<std::string>& paths) {
    // Cancelling the dialog ends the command before any picture is prepared.
    if (!ODSendMailDialog::sendMailDialog()->runModalForHostWindow(nullptr)) return;
    ODEMailOutcome outcome;
    const std::optional<std::string> folder =
        sendImagesByEMail(ODImageDocumentDataBridge::sharedContext(), paths, &outcome);
    ODAlertRequest notice;
    // The order matters: a mail program's failure is reported only when there are prepared
    // pictures to point to.
    if (!folder || outcome.prepared.empty())
      notice.message = getLocalizedString("The pictures could not be prepared for e-mail.");
    else if (outcome.mailProgramFailed)
      notice.message = getLocalizedString("No mail program could be started. The prepared pictures are in:");
    // Full success is silent. If files were merely left out, their list becomes the message
    // itself. If the mail program failed with the folder "/tmp/m" and "b.raw" left out, the
    // message tells of the failure and the informative text shows the folder, a blank line and
    // "b.raw".
    if (notice.message.empty() && outcome.skipped.empty()) return;
    // The files left out are named in the same notice (or in one of their own).
    if (notice.message.empty()) notice.message = outcome.skipped;
    else if (folder) notice.informative = *folder + (outcome.skipped.empty() ? "" : "\n\n" + outcome.skipped);
    else notice.informative = outcome.skipped;
    ODAlertDialog::runAlert(notice);
  };
  s.applicationIsTerminating = [] {
    const ODDocumentController* documents = ODDocumentController::sharedDocumentController();
    // Without a document controller the answer is false.
    return documents && documents->isTerminating();
  };
  installBrowserCommandServices(std::move(s));
}

}  // namespace

// Call this before the first browser is made. The factory is set last, so a window it makes finds
// the services, menu extenders and commands already installed.
void installBrowserWindows() {
  // The catalogue's caption items are chosen in the metadata item chooser.
  setCatalogTagChooser([](QWidget* host, const std::vector<long>& chosen) -> std::optional<std::vector<long>> {
    std::unique_ptr<ODMetadataDialog> dialog = ODMetadataDialog::metadataDialog();
    dialog->setChoosenTags(chosen);
    // Cancelling answers no value, which differs from an empty list: that means the user confirmed
    // with no items chosen.
    if (!dialog->runModalForHostWindow(host)) return std::nullopt;
    return dialog->choosenTags();
  });
  ODBrowserContainerServices services;
  services.alert = [](const std::string& message, const std::string& defaultButton, const std::string& alternate) {
    ODAlertRequest request;
    request.message = message;
    request.defaultButton = defaultButton;
    request.alternateButton = alternate;
    // The browser's alert knows two answers: 1 for the default button, 0 for anything else.
    return ODAlertDialog::runAlert(request) == kODAlertDefaultReturn ? 1 : 0;
  };
  services.openFiles = [](const std::vector<std::string>& paths) {
    if (ODDocumentController* controller = ODDocumentController::sharedDocumentController())
      controller->openFiles(paths);
  };
  services.applicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  services.browserCurrentPath = [] { return ODFolderAccessController::sharedFolderAccessController().browserCurrentPath(); };
  services.saveBrowserCurrentPath = [](const std::string& path) {
    ODFolderAccessController::sharedFolderAccessController().saveBrowserCurrentPath(path);
  };
  installBrowserContainerServices(std::move(services));
  ODConvertModifyContainer::installInBrowserWindows();
  installBrowserMetadataMenus();
  // The Scripts menu, last on the bar as in the image window: its saved batches run on
  // the window's selection.
  ODBrowserWindow::addTrailingMenuExtender([](ODBrowserWindow& window, QMenuBar* bar) {
    // The menu's callback may be called after the window is gone; the guarded pointer is null by
    // then and the batch gets no files.
    QPointer<ODBrowserWindow> guarded(&window);
    ODMenuHelper::addScriptsMenu(bar, nullptr, [guarded] {
      ODMenuHelper::BatchFiles files;
      if (!guarded) return files;
      ODBrowserContainer& container = guarded->container();
      files.paths = container.selectedResolvedPaths(true);
      files.folder = container.currentAvailableFolderPath().value_or(std::string());
      // Paths are handed over only together with a folder: without an available one the selection
      // is dropped, so a batch never gets files with an empty folder.
      if (files.folder.empty()) files.paths.clear();
      return files;
    });
  });
  installFolderNameDialogs();
  // The export commands get a reader and a writer for the same setting, so a folder stored through
  // one is what the other reads back.
  installExportCommands({[] { return ODFolderAccessController::sharedFolderAccessController().photoServiceCropFolder(); },
                         [](const std::string& folder) {
                           ODFolderAccessController::sharedFolderAccessController().setPhotoServiceCropFolder(folder);
                         }});
  installBrowserQuickConvertServices();
  ODBrowserViewFileCommandServices commands;
  commands.openWithApplicationPath = [] {
    return ODFolderAccessController::sharedFolderAccessController().browserOpenWithApplicationPath();
  };
  commands.showPreferences = [](const std::string& containerClass) {
    // An empty class name opens the preferences without choosing a container.
    if (containerClass.empty())
      ODPreferencesDialog::showPreferencesDialog();
    else
      ODPreferencesDialog::showPreferencesDialogOnContainer(containerClass);
  };
  installBrowserViewFileCommandServices(std::move(commands));
  installBrowserCommands();
  installStandardCameraDownloadServices(
      [] { return ODFolderAccessController::sharedFolderAccessController().importICCProfileURL(); });

  ODDocumentController::setBrowserWindowFactory([]() -> std::shared_ptr<ODBrowserWindowHandle> {
    auto entry = std::make_shared<ODBrowserWindowEntry>();
    // The close handler captures this raw pointer, not the shared one. The entry owns the window
    // and the window keeps the handler, so a shared pointer there would form a cycle and the entry
    // would never be released.
    ODBrowserWindowHandle* handle = entry.get();
    entry->window().setDidCloseHandler([handle] {
      if (ODDocumentController* controller = ODDocumentController::sharedDocumentController())
        controller->browserWindowWillClose(handle);
    });
    return entry;
  });
}

// Needs the factory set by installBrowserWindows, since the restored windows are made through the
// controller.
void restoreBrowserWindows(ODDocumentController& controller) {
  // A launch that names the folder to browse ("-browser FOLDER") opens that one browser:
  // the windows of earlier runs are forgotten rather than stacked beside it.
  if (ODDocumentController::launchBrowserPath()) {
    ODBrowserWindowController::forgetEarlierWindows();
    return;
  }
  ODBrowserWindowController::restoreWindows([&controller]() -> ODBrowserWindowController* {
    // Called for a window to restore; a null answer says that none could be made. It passes false
    // and no path, and unlike New Browser Window does not report the browser as opened by the
    // user.
    if (!controller.addNewBrowser(false, std::nullopt)) return nullptr;
    // Relies on addNewBrowser placing the new browser last in the list. The cast gives null for a
    // handle that is not this file's entry.
    auto* entry = dynamic_cast<ODBrowserWindowEntry*>(controller.browsers().back().get());
    return entry ? &entry->window().controller() : nullptr;
  });
}

}  // namespace od
