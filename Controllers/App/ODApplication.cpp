#include "Controllers/App/ODApplication.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"

#include <QTimer>
#include <cstring>

#include "Batch/Dialogs/ODAutoConvertDialogs.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Views/Kit/ODAccessibleScrollArea.h"
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/ImageWindow/ODImageWindowRestoration.h"

namespace od {

ODApplication::ODApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Ordalith"));
  setOrganizationDomain(QStringLiteral("quenbright.com"));
  // The menu window and the document windows come and go; the application ends with
  // the Quit command (or when its last window is closed, which asks for Quit).
  setQuitOnLastWindowClosed(false);
}

int runApplication(int argc, char** argv) {
  // Before the application object, which installs Qt's own interfaces after it.
  installAccessibleScrollAreaFactory();
  ODApplication application(argc, argv);
  installQtInterface();
  installAutoConvertInterface();
  ODDocumentController controller;
  ODMenuWindow menuWindow;
  controller.setMenuChangeHandler([&menuWindow] { menuWindow.updateVisibility(); });
  const std::vector<std::string> files = launchFileArguments(argc, argv);
  controller.finishLaunching(files);
  restoreBrowserWindows(controller);
  // The image windows an earlier run left open come back on a launch that opens no file.
  if (files.empty() && !ODDocumentController::launchBrowserPath()) restoreImageWindows(controller);
  if (!ODDocumentController::launchBrowserPath()) ODAdjustmentsComposerWindowController::restoreWindow();
  menuWindow.updateVisibility();
  QTimer autosave;
  QObject::connect(&autosave, &QTimer::timeout, &autosave, [&controller] { controller.autosaveEditedDocuments(); });
  autosave.start(30 * 1000);
  const int status = ODApplication::exec();
  controller.setMenuChangeHandler(nullptr);
  // The event loop may also end without the Quit command (the session ends): the
  // documents are not asked then, but the core still stops in order.
  if (!controller.isTerminating()) controller.applicationWillTerminate();
  removeCoreDialogImplementer();
  return status;
}

}  // namespace od
