// The application shell's windows: the main window that asks before it closes (the image
// windows are made in it), the main menu and the small window that carries the menu
// while no document is open.
//
// The main menu (File: New…, Open…, Close, Save, Save As…, Revert, Quit; View › Zoom) sits in
// every document window; while no document is open a small window of its own carries it,
// as Linux shows no menu bar without a window.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>

#include "Controllers/DocumentModel/ODDocument.h"

class QMenuBar;

namespace od {

/// A main window that asks before it closes: the handler answers whether it may.
class ODClosingWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit ODClosingWindow(std::function<bool()> shouldClose) : shouldClose_(std::move(shouldClose)) {}
  /// Closes without asking (the owner decided).
  void closeForGood();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<bool()> shouldClose_;
  bool closing_ = false;
};

/// File › New: the new-image dialog, then an untitled document with the image the
/// loader makes from the stored values; the document, or none after Cancel or when
/// no image could be made.
ODDocumentPtr newImageDocument();
/// A new image of the clipboard's picture (File > New from Clipboard); none without one.
ODDocumentPtr newDocumentFromClipboard();
/// Fills the menu bar with the File, Edit, View, Image, Adjust, EXIF, GPS and Window menus;
/// their commands act on the document
/// the function answers (none: only Open… and Quit are enabled).
void buildMainMenu(QMenuBar* bar, std::function<ODDocument*()> currentDocument);
/// The File menu alone (new, open, close, save, revert, quit), for the windows whose
/// other menus are their own (the browser).
void addFileMenu(QMenuBar* bar, std::function<ODDocument*()> currentDocument);
/// Whether the File menu's command acts on the front picture (Close, Save, Revert, its
/// print), rather than on all documents, new ones or files.
bool fileCommandNeedsDocument(const std::string& action);
/// The Quit command: the termination handshake, then the event loop ends.
void requestApplicationQuit();
/// The align dialog on two pinned image windows (the document controller's alignImages
/// service); nothing unless both are image windows.
void runAlignImagesDialog(const ODWindowControllerPtr& window1, const ODWindowControllerPtr& window2);
/// Gives the image windows the shell's main window and menu.
void installImageWindowShell();

/// The small window that carries the main menu while no document or browser window is open.
class ODMenuWindow : public ODClosingWindow {
  Q_OBJECT

 public:
  ODMenuWindow();
  /// Shown exactly while no document and no browser is open.
  void updateVisibility();
};

}  // namespace od
