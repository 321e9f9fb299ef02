#include "Controllers/App/ODBrowserWindows.h"

#include <QGuiApplication>
#include <QMenuBar>

#include "Batch/ConvertModifyWindow/ODConvertModifyContainer.h"
#include "Controllers/App/ODBrowserMetadataMenus.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocumentController.h"

namespace od {

namespace {

// A browser window as the document controller lists it; the window goes once the
// event that closed it has ended.
class ODBrowserWindowEntry : public ODBrowserWindowHandle {
 public:
  ODBrowserWindowEntry() : window_(new ODBrowserWindow) {
    // The application's File menu (new, open, quit) comes first, as in every window of
    // the program: while a browser is open the menu window is not shown. The image
    // window's other menus stay out: their keys (Ctrl+A, Ctrl+C) are the item views'.
    QMenuBar* bar = window_->menuBar();
    const QList<QAction*> own = bar->actions();
    for (QAction* menu : own) bar->removeAction(menu);
    addFileMenu(bar, [] { return nullptr; });
    bar->addActions(own);
  }
  ~ODBrowserWindowEntry() override { window_->deleteLater(); }
  ODBrowserWindow& window() { return *window_; }
  std::optional<std::string> currentPath() const override { return window_->controller().currentPath(); }
  void setCurrentPath(const std::string& path) override { window_->controller().setCurrentPath(path); }
  void showWindow() override { window_->controller().showWindow(); }

 private:
  ODBrowserWindow* window_;
};

}  // namespace

void installBrowserWindows() {
  ODBrowserContainerServices services;
  services.alert = [](const std::string& message, const std::string& defaultButton, const std::string& alternate) {
    ODAlertRequest request;
    request.message = message;
    request.defaultButton = defaultButton;
    request.alternateButton = alternate;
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
  ODBrowserViewFileCommandServices commands;
  commands.openWithApplicationPath = [] {
    return ODFolderAccessController::sharedFolderAccessController().browserOpenWithApplicationPath();
  };
  installBrowserViewFileCommandServices(std::move(commands));

  ODDocumentController::setBrowserWindowFactory([]() -> std::shared_ptr<ODBrowserWindowHandle> {
    auto entry = std::make_shared<ODBrowserWindowEntry>();
    ODBrowserWindowHandle* handle = entry.get();
    entry->window().setDidCloseHandler([handle] {
      if (ODDocumentController* controller = ODDocumentController::sharedDocumentController())
        controller->browserWindowWillClose(handle);
    });
    return entry;
  });
}

void restoreBrowserWindows(ODDocumentController& controller) {
  // A launch that names the folder to browse ("-browser FOLDER") opens that one browser:
  // the windows of earlier runs are forgotten rather than stacked beside it.
  if (ODDocumentController::launchBrowserPath()) {
    ODBrowserWindowController::forgetEarlierWindows();
    return;
  }
  ODBrowserWindowController::restoreWindows([&controller]() -> ODBrowserWindowController* {
    if (!controller.addNewBrowser(false, std::nullopt)) return nullptr;
    auto* entry = dynamic_cast<ODBrowserWindowEntry*>(controller.browsers().back().get());
    return entry ? &entry->window().controller() : nullptr;
  });
}

}  // namespace od
