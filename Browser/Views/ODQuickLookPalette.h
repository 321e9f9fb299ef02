// Quick look's windows. The floating panel (one for all browser windows) shows the item
// of the browser whose container is the panel's active state; it opens at its stored
// frame ("ODQuickLookPaletteFrame") moved into the screen, or centred at half the
// screen's size, and remembers where the user moves or sizes it. It never takes the
// keyboard: the browser keeps it, and the zoom keys typed there reach the panel's
// picture. The full-screen window (by "ODBrowserQuickLookFullscreen") belongs to one
// browser window, keeps the keyboard, leaves with Escape or Space and steps through the
// browser's items with the arrow keys. Both follow the browser's selection.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "Browser/Controllers/ODBrowserWindowRules.h"

namespace od {

class ODBrowserWindow;
class ODQuickLookView;

/// Screen rectangles between Qt's (y downward) and the stored frames' (y upward from the
/// primary screen's bottom).
ODBrowserRect screenRectUpward(const QRect& rect);
QRect screenRectDownward(const ODBrowserRect& rect);
/// The open browser windows.
std::vector<ODBrowserWindow*> openBrowserWindows();

class ODQuickLookPalette : public QWidget {
  Q_OBJECT

 public:
  /// The one panel, made on first use.
  static ODQuickLookPalette& sharedInstance();
  static ODQuickLookPalette* sharedInstanceIfExists();
  /// Lets quick look follow the browser containers' state (once, by the browser window).
  static void install();

  ODQuickLookView* previewView() const { return view_; }
  /// The frame to open at, in screen coordinates with y upward from the primary screen's
  /// bottom.
  ODBrowserRect savedWindowFrame() const;
  void allowAutoSaveFrame() { autoSaveFrameDenied_ = false; }
  void denyAutoSaveFrame() { autoSaveFrameDenied_ = true; }
  /// Shows the window's current item, or hides the panel when window is null.
  void submit(ODBrowserWindow* window);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ODQuickLookPalette();
  void storeFrame();
  void followSelection();

  ODQuickLookView* view_;
  QPointer<ODBrowserWindow> window_;
  QMetaObject::Connection selection_;
  bool autoSaveFrameDenied_ = false;
};

/// The full-screen quick look of one browser window.
class ODFullscreenQuickLookWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ODFullscreenQuickLookWindow(ODBrowserWindow* browser);
  ODQuickLookView* previewView() const { return view_; }
  void followSelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ODBrowserWindow* browser_;
  ODQuickLookView* view_;
};

}  // namespace od
