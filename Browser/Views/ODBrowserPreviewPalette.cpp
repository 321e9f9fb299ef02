/*
 * Keeps a single tool window in step with the preview palette's shown state. A submit handler
 * schedules an update for the next event loop turn; the update looks for the browser window whose
 * container carries the shown state name and submits it, or submits null to hide the palette.
 * Submitting swaps the pane, places the palette the first time and asks the window to refresh its
 * preview. User moves and resizes are written back to the defaults, while placement done by the
 * code is kept out by a flag.
 */
#include "Browser/Views/ODBrowserPreviewPalette.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODQuickLookFrameRules.h"
#include "Browser/Views/ODQuickLookPalette.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

// Returning a reference to the pointer lets callers test for an existing palette without making
// one, and lets the accessor below fill it in.
ODBrowserPreviewPalette*& sharedPreviewPalette() {
  static ODBrowserPreviewPalette* palette = nullptr;
  return palette;
}

// The palette shows the preview of the window whose container is the shown state.
void updatePreviewPalette() {
  const ODBrowserNamedPalette& palette = ODBrowserNamedPalette::previewPalette();
  ODBrowserWindow* shown = nullptr;
  if (palette.isShowing())
    for (ODBrowserWindow* w : openBrowserWindows())
      if (w->container().stateName() == palette.shownStateName()) shown = w;
  // An existing palette is told to hide, but one is never created merely to be hidden.
  if (shown)
    ODBrowserPreviewPalette::sharedInstance().submit(shown);
  else if (ODBrowserPreviewPalette* existing = ODBrowserPreviewPalette::sharedInstanceIfExists())
    existing->submit(nullptr);
}

}  // namespace

ODBrowserPreviewPalette& ODBrowserPreviewPalette::sharedInstance() {
  if (!sharedPreviewPalette()) sharedPreviewPalette() = new ODBrowserPreviewPalette;
  return *sharedPreviewPalette();
}

ODBrowserPreviewPalette* ODBrowserPreviewPalette::sharedInstanceIfExists() { return sharedPreviewPalette(); }

void ODBrowserPreviewPalette::install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  static bool pending = false;
  ODBrowserNamedPalette::previewPalette().setSubmitHandler([] {
    // Settled once per turn, after the container's own changes (and never inside a
    // container being released).
    if (pending || !qApp) return;
    // Further submissions before the timer fires return early, so a burst of state changes costs
    // one update. The flag is cleared before the update runs, so a change made during the update
    // schedules another.
    pending = true;
    QTimer::singleShot(0, qApp, [] {
      pending = false;
      updatePreviewPalette();
    });
  });
}

ODBrowserPreviewPalette::ODBrowserPreviewPalette() : QWidget(nullptr, Qt::Tool) {
  setObjectName(QStringLiteral("ODBrowserPreviewPalette"));
  setWindowTitle(tr("Preview"));
  // The one instance is reused after closing, so Qt must not delete it on close.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(320, 560);
}

void ODBrowserPreviewPalette::submit(ODBrowserWindow* window) {
  if (!window) {
    // Forgetting the window makes the next submit build a new pane, even for the same browser.
    window_ = nullptr;
    if (isVisible()) hide();
    return;
  }
  // The same window again keeps its pane where it is.
  if (window != window_ || !pane_) {
    // The guarded pointer turns null on delete, and deleting null is harmless, so the first call
    // needs no special case.
    delete pane_;
    window_ = window;
    pane_ = ODBrowserWindow::makePreviewPane(*window);
    if (pane_) {
      pane_->setParent(this);
      // A strip of 16 points stays free at the bottom.
      pane_->setGeometry(0, 0, width(), std::max(0, height() - 16));
      pane_->show();
    }
  }
  if (!frameRestored_) {
    frameRestored_ = true;
    const std::optional<std::string> stored =
        UserDefaults::standardUserDefaults().stringForKey(kODBrowserPreviewPaletteFrameKey);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Setting the geometry can send move and resize events, and the flag keeps those from
    // overwriting the user's stored frame.
    restoring_ = true;
    // Without a stored frame: along the screen's right edge, clear of the windows'
    // menu bars.
    if (screen) {
      const QRect visible = screen->availableGeometry();
      // With a 320 x 560 palette on an available area of 1920 x 1080 at the origin, x is 1919 - 40
      // - 320 = 1559, y is 120 and the height stays 560.
      setGeometry(visible.right() - 40 - width(), visible.top() + 120, width(),
                  std::min(height(), std::max(200, visible.height() - 160)));
    }
    restoring_ = false;
    if (stored && screen) {
      const auto frame = previewPaletteFrame(*stored, screenRectUpward(screen->availableGeometry()),
                                             int(QGuiApplication::screens().size()));
      if (frame) {
        restoring_ = true;
        setGeometry(screenRectDownward(*frame));
        restoring_ = false;
      }
    }
  }
  if (!isVisible()) show();
  raise();
  // The pane follows the window's selection from now on; show the current one at once.
  if (pane_) QMetaObject::invokeMethod(window, "previewSelectionDidChange", Qt::QueuedConnection);
}

void ODBrowserPreviewPalette::storeFrame() {
  // Hidden palettes are skipped too, so geometry set before the first show is not taken for the
  // user's choice.
  if (restoring_ || !isVisible()) return;
  UserDefaults::standardUserDefaults().setObject(PropertyValue(browserStringFromRect(screenRectUpward(geometry()))),
                                                 kODBrowserPreviewPaletteFrameKey);
}

void ODBrowserPreviewPalette::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  storeFrame();
}

void ODBrowserPreviewPalette::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (pane_) pane_->setGeometry(0, 0, width(), std::max(0, height() - 16));
  storeFrame();
}

// Runs for a close, not for the hide() in submit, so only closing marks the active state as
// hidden. The state lookup may give null, hence the check.
void ODBrowserPreviewPalette::closeEvent(QCloseEvent* event) {
  event->accept();
  ODBrowserNamedPalette& palette = ODBrowserNamedPalette::previewPalette();
  if (!QCoreApplication::closingDown()) palette.paletteWillClose();
  if (ODBrowserNamedPalette::State* state = palette.state(palette.activeStateName())) state->hidden = true;
}

}  // namespace od
