// The floating preview palette: one window for all browsers, showing a preview pane of
// the browser whose container is its active state (View > "Preview in Palette"). It opens
// at its stored frame ("ODBrowserPreviewPaletteFrame"), fitted into the screen when only
// one is attached, and stores its frame when moved or sized. Closing it turns the
// browser's detached preview off.
#pragma once

#include <QPointer>
#include <QWidget>

namespace od {

class ODBrowserWindow;

class ODBrowserPreviewPalette : public QWidget {
  Q_OBJECT

 public:
  static ODBrowserPreviewPalette& sharedInstance();
  static ODBrowserPreviewPalette* sharedInstanceIfExists();
  /// Lets the palette follow the browsers' preview states (once, by the browser window).
  static void install();

  /// Shows a pane of the window (kept when it is already the window's), or hides.
  void submit(ODBrowserWindow* window);
  QWidget* pane() const { return pane_; }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  ODBrowserPreviewPalette();
  void storeFrame();

  QPointer<ODBrowserWindow> window_;
  QPointer<QWidget> pane_;
  bool frameRestored_ = false;
  bool restoring_ = false;
};

}  // namespace od
