#include "Controllers/App/ODApplication.h"

#include <QTimer>
#include <cstring>

#include "Controllers/App/ODDocumentController.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/App/ODQtInterface.h"

namespace od {

ODApplication::ODApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Ordalith"));
  setOrganizationDomain(QStringLiteral("quenbright.com"));
  // The menu window and the document windows come and go; the application ends with
  // the Quit command (or when its last window is closed, which asks for Quit).
  setQuitOnLastWindowClosed(false);
}

std::vector<std::string> launchFileArguments(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') {
      files.emplace_back(a);
      continue;
    }
    // A switch that takes no value.
    if (std::strcmp(a, "-Log") == 0 || std::strcmp(a, "-LogBrowser") == 0 || std::strcmp(a, "-LogSlideShow") == 0)
      continue;
    ++i;  // "-key value"
  }
  return files;
}

int runApplication(int argc, char** argv) {
  ODApplication application(argc, argv);
  installQtInterface();
  ODDocumentController controller;
  ODMenuWindow menuWindow;
  controller.setMenuChangeHandler([&menuWindow] { menuWindow.updateVisibility(); });
  controller.finishLaunching(launchFileArguments(argc, argv));
  menuWindow.updateVisibility();
  QTimer autosave;
  QObject::connect(&autosave, &QTimer::timeout, &autosave, [&controller] { controller.autosaveEditedDocuments(); });
  autosave.start(30 * 1000);
  const int status = ODApplication::exec();
  controller.setMenuChangeHandler(nullptr);
  return status;
}

}  // namespace od
