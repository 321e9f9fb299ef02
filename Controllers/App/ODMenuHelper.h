// The format menus of the save and open panels: the editor's save formats (the active
// ones with a built writer, then "Show All Formats"), every save format with a built
// writer, and the readable formats of the open table. Each item carries its format
// index as its tag.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QMenu;
class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

struct ODFormatMenuItem {
  QString title;
  /// The format index; 0 for the "Show All Formats" item.
  int tag = 0;
  int indentationLevel = 0;
};

class ODMenuHelper {
 public:
  ODMenuHelper() = delete;

  /// The save formats an image can be saved in: the active ones (and the default one
  /// even when inactive), followed by a "Show All Formats" item unless all are shown.
  /// withNativePackage adds the layered package, which only a document's own save
  /// writes (a batch's writers have none).
  static std::vector<ODFormatMenuItem> editorSaveFileFormats(int indentationLevel, bool needToShowAllFormats,
                                                             int defaultFormatType, bool withNativePackage = false);
  /// Every save format with a built writer (and the package with withNativePackage).
  static std::vector<ODFormatMenuItem> saveFileFormats(int indentationLevel, bool withNativePackage = false);
  /// The formats of the open table, in its order.
  static std::vector<ODFormatMenuItem> openFileFormats();

  /// The picture catalogue's format pop-up offers the same formats as the save panel.
  static void installCatalogFormats();

  /// Fills a pop-up with the items (tags as item data) and selects the tag's item.
  static void fillPopUp(QComboBox* popUp, const std::vector<ODFormatMenuItem>& items, int selectedTag);
  /// The tag of the pop-up's current item; 0 without one.
  static int selectedTag(const QComboBox* popUp);

  // ---- Menus made from what the system holds ----
  /// The scripts menu's tag (its menu action's data) and how many fixed items it starts with.
  static constexpr int kScriptsMenuTag = 900;
  static constexpr int kScriptsMenuFixedItems = 1;
  /// The files a saved batch runs on where no picture is in front: a browser's
  /// selection and the folder it shows.
  struct BatchFiles {
    std::vector<std::string> paths;
    std::string folder;
  };
  /// Adds the scripts menu: "Open Scripts Folder", then, made anew each time the menu
  /// opens, the scripts (each runs when chosen) and the saved batches.
  /// A saved batch runs on the picture of currentWindow's answer; without one, on the
  /// files of selectedFiles' answer as the browser's quick conversion runs a batch file
  /// (its destination, the batch's own functions and format, a progress window with
  /// Stop). It is disabled while neither answers anything.
  static QMenu* addScriptsMenu(QMenuBar* bar,
                               std::function<ODImageDocumentWindowController*()> currentWindow = nullptr,
                               std::function<BatchFiles()> selectedFiles = nullptr);
  /// Throws away what follows the fixed items and lists the scripts folder's files again.
  static void rebuildScriptsMenu(QMenu* menu,
                                 const std::function<ODImageDocumentWindowController*()>& currentWindow = nullptr,
                                 const std::function<BatchFiles()>& selectedFiles = nullptr);
};

}  // namespace od
