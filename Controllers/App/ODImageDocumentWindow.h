// The plain window of an image document: the image view at the document's zoom in the
// central scroll view with its rulers, titled with the document's display name, with the
// main menu. It stands in for the image window proper. Closing it asks the document first.
//
// The main menu (File: Open…, Close, Save, Save As…, Revert, Quit) sits in every
// document window; while no document is open a small window of its own carries it, as
// Linux shows no menu bar without a window.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODDocument.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"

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

/// Fills the menu bar with the File menu; its commands act on the document the
/// function answers (none: only Open… and Quit are enabled).
void buildMainMenu(QMenuBar* bar, std::function<ODDocument*()> currentDocument);
/// The Quit command: the termination handshake, then the event loop ends.
void requestApplicationQuit();

class ODImageDocumentWindowController : public QObject, public ODDocumentWindowController {
  Q_OBJECT

 public:
  ODImageDocumentWindowController();
  ~ODImageDocumentWindowController() override;

  void showWindow() override;
  void close() override;
  void synchronizeWindowTitleWithDocumentName() override;
  void updateDocumentData() override;
  void* hostWindow() override { return window_.data(); }

  QMainWindow* window() const { return window_; }
  /// The scroll view that shows the image view.
  ODCentralScrollView* scrollView() const { return scrollView_; }
  ODImageView* imageView() const { return imageView_.get(); }

 private:
  std::shared_ptr<ODImageDocumentDataBridge> observedData() const;
  void observe();
  void stopObserving();
  void refreshImage();

  QPointer<ODClosingWindow> window_;
  QPointer<ODCentralScrollView> scrollView_;
  std::shared_ptr<ODImageView> imageView_;
  std::weak_ptr<ODImageDocumentDataBridge> observed_;
  ODImageDocumentDataBridge::Token imageToken_ = 0;
};

/// The small window that carries the main menu while no document window is open.
class ODMenuWindow : public ODClosingWindow {
  Q_OBJECT

 public:
  ODMenuWindow();
  /// Shown exactly while no document is open.
  void updateVisibility();
};

}  // namespace od
