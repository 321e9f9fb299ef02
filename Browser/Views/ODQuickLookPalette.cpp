/*
 * Keeps the floating panel and the full-screen windows in step with the browser containers' state.
 * A container change reaches the observer set in install(), which queues one
 * updateQuickLookWindows() pass; that pass submits the matching browser window to the shared
 * panel, or null to hide it, and creates or removes a full-screen window per browser. Once open,
 * both kinds listen to the browser's previewSelectionDidChange and pass its first selected item to
 * their ODQuickLookView. The panel reads zoom keys through an application event filter, while the
 * full-screen window gets its own key events.
 */
#include "Browser/Views/ODQuickLookPalette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODImageZoomPreviewView.h"
#include "Browser/Views/ODQuickLookFrameRules.h"
#include "Browser/Views/ODQuickLookView.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

UserDefaults& quickLookDefaults() { return UserDefaults::standardUserDefaults(); }

// Handing out the pointer by reference lets sharedInstance() fill it, while
// sharedInstanceIfExists() can look without creating a panel.
ODQuickLookPalette*& sharedPalette() {
  static ODQuickLookPalette* palette = nullptr;
  return palette;
}

ODItem::Ptr firstSelectedItem(ODBrowserWindow& window) {
  const std::shared_ptr<ODBrowserItemView> view = window.container().currentView();
  if (!view) return nullptr;
  const std::vector<ODItem::Ptr> items = view->selectedItems();
  return items.empty() ? nullptr : items.front();
}

/// The zoom keys without Ctrl, which the quick-look picture takes from the browser.
bool isQuickLookZoomKey(const QKeyEvent& key) {
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const int k = key.key();
  return k == Qt::Key_Plus || k == Qt::Key_Minus || k == Qt::Key_Equal || k == Qt::Key_0;
}

// Brings the quick-look windows in line with the containers' state.
void updateQuickLookWindows() {
  ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(false);
  const std::vector<ODBrowserWindow*> windows = openBrowserWindows();
  ODBrowserWindow* shown = nullptr;
  if (palette && palette->isShowing())
    for (ODBrowserWindow* w : windows)
      if (w->container().stateName() == palette->shownStateName()) shown = w;
  if (shown)
    ODQuickLookPalette::sharedInstance().submit(shown);
  else if (ODQuickLookPalette* existing = ODQuickLookPalette::sharedInstanceIfExists())
    existing->submit(nullptr);

  const bool fullScreen = quickLookDefaults().boolForKey("ODBrowserQuickLookFullscreen");
  for (ODBrowserWindow* w : windows) {
    // The child window itself records that full screen is on, so a pass that finds the state
    // unchanged does nothing here.
    auto* existing = w->findChild<ODFullscreenQuickLookWindow*>(QString(), Qt::FindDirectChildrenOnly);
    const bool wanted = fullScreen && w->container().fullScreenQuickLookIsActive();
    if (wanted && !existing) {
      auto* window = new ODFullscreenQuickLookWindow(w);
      window->followSelection();
      window->setGeometry(w->geometry());
      window->showFullScreen();
      window->raise();
      window->activateWindow();
    } else if (!wanted && existing) {
      // deleteLater() leaves the window alive until the event loop runs again, so its movie is
      // stopped and it is hidden now.
      existing->previewView()->prepareForHiding();
      existing->hide();
      existing->deleteLater();
      QPointer<ODBrowserWindow> browser = w;
      QTimer::singleShot(0, w, [browser] {
        if (browser) {
          browser->raise();
          browser->activateWindow();
        }
      });
    }
  }
}

}  // namespace

// ---- Screens and windows --------------------------------------------------------------

namespace {
double primaryScreenHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}
}  // namespace

ODBrowserRect screenRectUpward(const QRect& r) {
  // With a primary screen 900 high, a rectangle at y 100 and 300 high gets y 900 - 400 = 500, its
  // bottom edge measured upward. screenRectDownward() uses the same sum to get back: 900 - (500 +
  // 300) = 100.
  return {double(r.x()), primaryScreenHeight() - (r.y() + r.height()), double(r.width()), double(r.height())};
}

QRect screenRectDownward(const ODBrowserRect& r) {
  return QRect(int(std::lround(r.x)), int(std::lround(primaryScreenHeight() - (r.y + r.height))),
               int(std::lround(r.width)), int(std::lround(r.height)));
}

std::vector<ODBrowserWindow*> openBrowserWindows() {
  std::vector<ODBrowserWindow*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* browser = qobject_cast<ODBrowserWindow*>(w)) windows.push_back(browser);
  return windows;
}

// ---- The floating panel -------------------------------------------------------------

ODQuickLookPalette& ODQuickLookPalette::sharedInstance() {
  if (!sharedPalette()) sharedPalette() = new ODQuickLookPalette;
  return *sharedPalette();
}

ODQuickLookPalette* ODQuickLookPalette::sharedInstanceIfExists() { return sharedPalette(); }

void ODQuickLookPalette::install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Several changes in one turn (toggle, then a main-window change) settle once.
  static bool pending = false;
  ODBrowserBaseContainer::setQuickLookObserver([](ODBrowserBaseContainer&) {
    if (pending || !qApp) return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
      // Cleared before the update, so that a change made during it queues another pass.
      pending = false;
      updateQuickLookWindows();
    });
  });
}

ODQuickLookPalette::ODQuickLookPalette() : QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("ODQuickLookPalette"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The shared pointer is kept after a close, so closing must hide the panel and not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(26, 26, 26));
  setPalette(colours);
  setWindowTitle(tr("Fast Preview"));
  view_ = new ODQuickLookView(this);
  view_->imageView()->setFocusPolicy(Qt::NoFocus);
}

ODBrowserRect ODQuickLookPalette::savedWindowFrame() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  const ODBrowserRect visible = screen ? screenRectUpward(screen->availableGeometry()) : ODBrowserRect{0, 0, 800, 600};
  const std::optional<std::string> stored = quickLookDefaults().stringForKey(kODQuickLookPaletteFrameKey);
  return quickLookPanelFrame(stored ? std::optional<std::string_view>(*stored) : std::nullopt, visible);
}

void ODQuickLookPalette::submit(ODBrowserWindow* window) {
  if (!window) {
    if (window_) disconnect(selection_);
    window_ = nullptr;
    qApp->removeEventFilter(this);
    if (isVisible()) {
      view_->prepareForHiding();
      hide();
    }
    return;
  }
  if (window != window_) {
    if (window_) disconnect(selection_);
    window_ = window;
    selection_ = connect(window, &ODBrowserWindow::previewSelectionDidChange, this, [this] { followSelection(); });
  }
  // The stored frame is applied when the panel opens; a change of browser window while it is
  // visible leaves it where the user put it.
  if (!isVisible()) {
    denyAutoSaveFrame();
    setGeometry(screenRectDownward(savedWindowFrame()));
    allowAutoSaveFrame();
    view_->setItem(firstSelectedItem(*window), true);
    show();
    raise();
    // The filter sees events of the whole application, so submit(nullptr) takes it out again.
    qApp->installEventFilter(this);
  }
  followSelection();
}

void ODQuickLookPalette::followSelection() {
  if (!window_) return;
  const ODItem::Ptr item = firstSelectedItem(*window_);
  view_->setItem(item, true);
  setWindowTitle(item ? QString::fromStdString(item->displayName()) : tr("Fast Preview"));
}

void ODQuickLookPalette::storeFrame() {
  // The events caused by setGeometry() in submit() are not saved, as the panel is still hidden and
  // saving is denied; otherwise fitting the frame into a smaller screen would overwrite the user's
  // own.
  if (autoSaveFrameDenied_ || !isVisible()) return;
  quickLookDefaults().setObject(PropertyValue(browserStringFromRect(screenRectUpward(geometry()))),
                                kODQuickLookPaletteFrameKey);
}

void ODQuickLookPalette::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  storeFrame();
}

// A panel 300 high gives the view 268, from y 20 to 288, with 12 left below. A height under 32
// gives 0 and not a negative size.
void ODQuickLookPalette::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The view leaves a strip at the bottom and a taller one at the top for the title.
  view_->setGeometry(0, 20, width(), std::max(0, height() - 32));
  storeFrame();
}

void ODQuickLookPalette::closeEvent(QCloseEvent* event) {
  event->accept();
  // The close itself just hides the widget; the named palette, whose isShowing() decides what the
  // next pass does, has to be told.
  if (ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(false)) palette->paletteWillClose();
}

bool ODQuickLookPalette::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && window_ && isVisible()) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // A key event also passes the filter on its way through a QWindow, which is no widget, and is
    // left alone there. Accepting the ShortcutOverride keeps a browser shortcut from taking the
    // key, so the KeyPress that follows reaches the zoom below. Other windows' keys go through
    // untouched.
    if (widget && widget->window() == window_ && isQuickLookZoomKey(*key)) {
      if (event->type() == QEvent::KeyPress) view_->imageView()->performKeyEquivalent(key->key(), key->modifiers());
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- The full-screen window -----------------------------------------------------------

ODFullscreenQuickLookWindow::ODFullscreenQuickLookWindow(ODBrowserWindow* browser)
    : QWidget(browser, Qt::Window), browser_(browser) {
  // The browser is the QObject parent: it deletes this window, so browser_ stays valid, and
  // updateQuickLookWindows() finds the window among its direct children.
  setObjectName(QStringLiteral("ODFullscreenQuickLookWindow"));
  setWindowTitle(tr("Full Screen Preview"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::black);
  setPalette(colours);
  setFocusPolicy(Qt::StrongFocus);
  view_ = new ODQuickLookView(this);
  // The window keeps the keyboard: a click on the picture never takes it.
  view_->imageView()->setFocusPolicy(Qt::NoFocus);
  connect(browser, &ODBrowserWindow::previewSelectionDidChange, this, [this] { followSelection(); });
}

void ODFullscreenQuickLookWindow::followSelection() { view_->setItem(firstSelectedItem(*browser_), true); }

void ODFullscreenQuickLookWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
}

void ODFullscreenQuickLookWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Space) {
    // Leaves later, once this event is done with the window.
    QPointer<ODBrowserWindow> browser = browser_;
    QTimer::singleShot(0, browser_, [browser] {
      // Checked again because the call toggles: a second press queued before the first took effect
      // must not switch full screen back on.
      if (browser && browser->container().fullScreenQuickLookIsActive()) browser->container().toggleQuickLook();
    });
    return;
  }
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    // The browser's own view steps its selection; the picture follows it.
    if (auto* view = dynamic_cast<QWidget*>(browser_->container().currentView().get())) {
      // sendEvent() delivers at once and takes no ownership, so the event can live on the stack. A
      // current view that is no QWidget gets nothing.
      QKeyEvent step(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(view, &step);
    }
    return;
  }
  if (isQuickLookZoomKey(*event) && view_->imageView()->performKeyEquivalent(key, event->modifiers())) return;
  QWidget::keyPressEvent(event);
}

}  // namespace od
