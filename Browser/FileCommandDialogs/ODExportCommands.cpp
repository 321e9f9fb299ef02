#include "Browser/FileCommandDialogs/ODExportCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/FileCommandDialogs/ODPictureFrameDeviceDialog.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserWindow.h"

namespace od {

namespace {

QString exportText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

std::vector<ODItem::Ptr> selectedItemsOf(ODBrowserWindow& window) {
  const std::shared_ptr<ODBrowserItemView> view = window.container().currentView();
  return view ? view->selectedItems() : std::vector<ODItem::Ptr>();
}

}  // namespace

void preparePictureFrameDevice(ODBrowserWindow& window) {
  const std::vector<ODItem::Ptr> items = selectedItemsOf(window);
  std::string first;
  std::vector<std::string> files;
  for (const ODItem::Ptr& item : items) {
    if (!item || item->isFolder() || item->isLogical()) continue;
    const std::string path = item->resolvedPath();
    if (path.empty()) continue;
    if (first.empty()) first = path;
    if (item->isVisible()) files.push_back(path);
  }
  if (files.empty()) return;
  {
    ODPictureFrameDeviceDialog dialog(&window);
    dialog.setFirstSelectedFilePath(first);
    if (!dialog.runModalForHostWindow()) return;
  }
  const std::optional<std::string> start = window.container().currentAvailableFolderPath();
  const std::optional<std::string> folder =
      chooseFolderInPanel(getLocalizedString("Select a Folder : Export images to folder"), start.value_or(""), &window);
  if (!folder || tellUserIfProgressListenerIsBusy()) return;
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  const ODBridgeProgress progress{reinterpret_cast<void*>(ODProgressListener::progressCallback()),
                                  listener.progressCallbackContext()};
  QPointer<ODBrowserWindow> host(&window);
  listener.performSelectorInBackground(
      [files, destination = *folder, progress] {
        ODBrowserBridge::browserPreparePictureFrameDeviceWithFile(files, destination, progress);
      },
      nullptr, "", true,
      [host](bool, const std::shared_ptr<void>&) {
        if (!host) return;
        host->raise();
        host->activateWindow();
      },
      std::make_shared<std::string>(*folder), std::nullopt, true);
}

void cropPhotoService(ODBrowserWindow& window, const ODCropFolderStore& store) {
  const std::vector<ODItem::Ptr> items = selectedItemsOf(window);
  if (items.empty()) return;
  ODCropPhotoServiceDialog settings(store, &window);
  if (!settings.runModalForHostWindow()) return;
  const std::optional<std::string> shown = window.container().currentAvailableFolderPath();
  const std::string destination =
      cropDestinationFolder(settings.cropFolderKind(), settings.cropFolder(), shown.value_or(""));
  std::vector<ODCropSelectionItem> selection;
  for (const ODItem::Ptr& item : items)
    if (item && !item->isLogical())
      selection.push_back({item->resolvedPath(), item->isFile(), item->isFolder()});
  ODCropLists lists = cropPhotoServiceLists(selection, destination, settings.cropIncludeSubfolders());
  if (lists.sources.empty()) return;
  ODCropPhotoServicePreviewDialog preview(std::move(lists.sources), std::move(lists.destinations), &window);
  preview.runModalForHostWindow();
}

void installExportCommands(ODCropFolderStore store) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ODBrowserWindow::addMenuExtender([store](ODBrowserWindow& window, QMenuBar* bar) {
    QMenu* file = bar->findChild<QMenu*>(QStringLiteral("ODBrowserFileMenu"));
    if (!file) return;
    // Above the separator that leads to Print….
    QAction* before = nullptr;
    const QList<QAction*> actions = file->actions();
    for (int i = 1; i < actions.size(); ++i)
      if (actions[i]->data().toString() == QStringLiteral("printDocument:") && actions[i - 1]->isSeparator())
        before = actions[i - 1];
    auto* menu = new QMenu(exportText("Export"), file);
    file->insertMenu(before, menu);
    QAction* crop = menu->addAction(exportText("Crop for Photo Service\u2026"));
    crop->setData(QStringLiteral("cropPhotoService:"));
    QAction* frame = menu->addAction(exportText("Picture Frame\u2026"));
    frame->setData(QStringLiteral("preparePictureFrameDevice:"));
    QObject::connect(crop, &QAction::triggered, &window, [&window, store] { cropPhotoService(window, store); });
    QObject::connect(frame, &QAction::triggered, &window, [&window] { preparePictureFrameDevice(window); });
    QObject::connect(file, &QMenu::aboutToShow, &window, [&window, crop, frame] {
      const ODBrowserValidationContext context = window.container().validationContext();
      crop->setEnabled(context.facts.count > 0);
      frame->setEnabled(window.container().validateMenuItem("preparePictureFrameDevice:", context));
    });
  });
}

}  // namespace od
