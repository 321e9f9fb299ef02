/*
 * Builds the format lists for the save and open pop-ups and keeps the Scripts menu up to date. The
 * save lists come from one filtered pass over the save table, and the tag given to each item is
 * what fillPopUp stores and selectedTag reads back. The Scripts menu is emptied down to its fixed
 * item and refilled each time it is about to show, so its items reflect the files, picture and
 * selection of that moment. A chosen batch asks for the picture and the files once more, since
 * both may have changed while the menu was open.
 */
#include "Controllers/App/ODMenuHelper.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

#include "Backend/Formats/Save/ODLoadTypesCollection.h"
#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/HostServices.h"
#include "Batch/Dialogs/ODCatalogOptionsDialog.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODSaveFormats.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// Walks the table in its own order and applies two tests: a format needs a writer, the native
// package being excused on request, and unless all are wanted it must be active or be the default.
// An inactive format 7 is thus still listed when 7 is the default, so that the pop-up can select
// it.
std::vector<ODFormatMenuItem> saveItems(int indentationLevel, bool allFormats, int defaultFormatType,
                                        bool withNativePackage) {
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  std::vector<ODFormatMenuItem> items;
  for (std::int32_t index : table.formatTypes()) {
    if (!hasSaveWriter(SInt16(index)) && !(withNativePackage && index == kODNativeSaveFormatIndex)) continue;
    if (!allFormats && !table.isSaveFileTypeActive(index) && index != defaultFormatType) continue;
    items.push_back({QString::fromStdString(table.formatNameForFormatType(index)), index, indentationLevel});
  }
  return items;
}

}  // namespace

std::vector<ODFormatMenuItem> ODMenuHelper::editorSaveFileFormats(int indentationLevel, bool needToShowAllFormats,
                                                                  int defaultFormatType, bool withNativePackage) {
  auto items = saveItems(indentationLevel, needToShowAllFormats, defaultFormatType, withNativePackage);
  if (!needToShowAllFormats)
    items.push_back({QString::fromStdString(getLocalizedString("Show All Formats")), 0, indentationLevel});
  return items;
}

std::vector<ODFormatMenuItem> ODMenuHelper::saveFileFormats(int indentationLevel, bool withNativePackage) {
  // The default type is 0 because it plays no part once all formats are asked for.
  return saveItems(indentationLevel, true, 0, withNativePackage);
}

std::vector<ODFormatMenuItem> ODMenuHelper::openFileFormats() {
  const ODLoadTypesCollection& table = ODLoadTypesCollection::sharedCollection();
  std::vector<ODFormatMenuItem> items;
  for (std::int32_t index : table.formatTypes()) {
    const ODOrderedDictionary* entry = table.dictionaryForFormatType(index);
    const PropertyValue* name = entry ? entry->objectForKey("Name") : nullptr;
    // An entry without a name still gets its row, with an empty title, so the list keeps one item
    // for each index of the table.
    items.push_back({QString::fromStdString(name && name->asString() ? *name->asString() : std::string()), index, 0});
  }
  return items;
}

void ODMenuHelper::installCatalogFormats() {
  // The callback builds its list anew on each call, so a format switched on or off later shows up
  // the next time it is asked.
  installCatalogFormatItems([](bool all, int current) {
    std::vector<ODCatalogFormatItem> items;
    for (const ODFormatMenuItem& item : all ? saveFileFormats(0) : editorSaveFileFormats(0, false, current))
      if (item.tag > 0) items.push_back({item.title.toStdString(), item.tag});
    return items;
  });
}

void ODMenuHelper::fillPopUp(QComboBox* popUp, const std::vector<ODFormatMenuItem>& items, int selectedTag) {
  if (!popUp) return;
  // Clearing, filling and selecting would otherwise emit index changes, and a connected handler
  // would take them for the user's choice.
  const QSignalBlocker quiet(popUp);
  popUp->clear();
  for (const ODFormatMenuItem& item : items)
    popUp->addItem(QString(item.indentationLevel * 2, ' ') + item.title, item.tag);
  // A tag that no item carries gives index -1, which leaves the pop-up without a current item;
  // selectedTag then answers 0.
  popUp->setCurrentIndex(popUp->findData(selectedTag));
}

int ODMenuHelper::selectedTag(const QComboBox* popUp) {
  // The answer 0 can also mean that "Show All Formats" is current, as that item's tag is 0.
  return popUp && popUp->currentIndex() >= 0 ? popUp->currentData().toInt() : 0;
}

QMenu* ODMenuHelper::addScriptsMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow,
                                    std::function<BatchFiles()> selectedFiles) {
  QMenu* menu = bar->addMenu(QString::fromStdString(getLocalizedString("Scripts")));
  menu->menuAction()->setData(kScriptsMenuTag);
  // This is the one item counted by kScriptsMenuFixedItems. Another item added here needs that
  // count raised, or the first rebuild removes it.
  QAction* folder = menu->addAction(QString::fromStdString(getLocalizedString("Open Scripts Folder")));
  folder->setData(QStringLiteral("openScriptFolder:"));
  QObject::connect(folder, &QAction::triggered, folder, [] {
    if (auto* controller = ODDocumentController::sharedDocumentController()) controller->openScriptFolder();
  });
  // The menu is the connection's context, so the handler and the two callbacks moved into it go
  // when the menu is destroyed.
  QObject::connect(menu, &QMenu::aboutToShow, menu,
                   [menu, currentWindow = std::move(currentWindow), selectedFiles = std::move(selectedFiles)] {
                     rebuildScriptsMenu(menu, currentWindow, selectedFiles);
                   });
  return menu;
}

void ODMenuHelper::rebuildScriptsMenu(QMenu* menu,
                                      const std::function<ODImageDocumentWindowController*()>& currentWindow,
                                      const std::function<BatchFiles()>& selectedFiles) {
  // Removes from the end, separators included, as they are actions too. With a separator and three
  // scripts, then a separator and two batches, eight actions shrink to one. removeAction shortens
  // the list at once, which is what ends the loop; the deletion itself waits for the event loop.
  while (menu->actions().size() > kScriptsMenuFixedItems) {
    QAction* last = menu->actions().back();
    menu->removeAction(last);
    last->deleteLater();  // it may be the item whose choice is being delivered
  }
  const auto entries = ODDocumentController::scriptMenuEntries();
  const bool hasPicture = currentWindow && currentWindow();
  // A picture takes precedence, so the files are asked for only when there is none.
  const bool hasFiles = !hasPicture && selectedFiles && !selectedFiles().paths.empty();
  // Taking the callbacks by reference is enough here, as this lambda runs only before the function
  // returns. The triggered handlers below outlive it and therefore hold copies of their own.
  const auto add = [menu, hasPicture, hasFiles, &currentWindow, &selectedFiles](const std::vector<ODDocumentController::ScriptMenuEntry>& list,
                                                      const char* action) {
    if (list.empty()) return;
    menu->addSeparator();
    for (const auto& entry : list) {
      QAction* item = menu->addAction(QString::fromStdString(entry.title));
      item->setData(QString::fromLatin1(action));
      item->setProperty("path", QString::fromStdString(entry.path));
      if (std::string_view(action) == "performScript:") {
        QObject::connect(item, &QAction::triggered, item, [path = entry.path] {
          if (auto* controller = ODDocumentController::sharedDocumentController()) controller->performScript(path);
        });
      } else if (!entry.unavailable.empty()) {
        // An entry that cannot run shows its own reason and gets no handler, whatever picture or
        // files there are.
        validateWithReason(item, false, QString::fromStdString(entry.unavailable));
      } else {
        // A batch runs on the front picture or the selected files, looked up again when
        // chosen.
        validateWithReason(item, hasPicture || hasFiles,
                           QObject::tr("Open a picture or select files in a browser first"));
        QObject::connect(item, &QAction::triggered, item, [path = entry.path, currentWindow, selectedFiles] {
          if (ODImageDocumentWindowController* window = currentWindow ? currentWindow() : nullptr) {
            performImageWindowAction(*window, "performBatch:", 0, path);
            return;
          }
          const BatchFiles files = selectedFiles ? selectedFiles() : BatchFiles{};
          // The selection may have been emptied since the menu opened; then nothing runs and
          // nothing is shown.
          if (files.paths.empty()) return;
          std::string reason;
          // A failure is reported only if it left a reason and the host has set an alert function;
          // a false result with an empty reason stays silent.
          if (!quickConvertScriptedFiles(files.paths, files.folder, path, &reason) && !reason.empty() &&
              hostServices().alert) {
            HostAlert alert;
            alert.message = reason;
            hostServices().alert(alert);
          }
        });
      }
    }
  };
  add(entries.scripts, "performScript:");
  add(entries.batches, "performBatch:");
}

}  // namespace od
