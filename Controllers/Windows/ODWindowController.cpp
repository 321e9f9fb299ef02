/*
 * Carries a dialog from its first use to its end. The window is built on demand, shown modally, as
 * a sheet or as a child window, and ended through endWithCode, which chooses the path by mode_. A
 * modal end just stops the runner, and runModalForHostWindow then runs the closing hooks; a sheet
 * ends in sheetDidEnd, which runs the hooks and then the callback; a child window runs the hooks
 * and stays on screen. The window's events come in through eventFilter and drive titles, frames
 * and updates. The modal runner and the main window predicate are shared by the whole process.
 */
#include "Controllers/Windows/ODWindowController.h"

#include <QColorDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QStringList>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Foundation/ODColorPanel.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

constexpr const char* kSheetProperty = "ODSheetWindow";

/// The application's modal runs: a nested event loop per run, ended by its code.
class ODEventLoopModalRunner final : public ODModalRunner {
 public:
  long runModalForWindow(ODWindowController&, QDialog& window) override {
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    window.activateWindow();
    QEventLoop loop;
    // Starts as Cancel, so a loop that ends without stopModalWithCode is not taken for a
    // confirmation.
    Run run{&loop, kODReturnCodeCancel};
    // The pointer refers to this stack frame, which lives until the pop below. Runs nest as the
    // calls do, so the last entry is the innermost run.
    runs_.push_back(&run);
    // A loop entered after the application was told to quit ends at once, unshown: the
    // run answers Cancel, and the log says why the question never came.
    if (loop.exec(QEventLoop::DialogExec) == -1)
      hostServices().log("[OD] the dialog \"" + window.objectName().toStdString() +
                         "\" ended without being shown: the program is quitting; it answers Cancel");
    runs_.pop_back();
    return run.code;
  }
  void stopModalWithCode(long code) override {
    if (runs_.empty()) return;
    // The code is stored before the loop is told to leave, because runModalForWindow reads it as
    // soon as exec returns.
    runs_.back()->code = code;
    runs_.back()->loop->exit();
  }

 private:
  struct Run {
    QEventLoop* loop;
    long code;
  };
  std::vector<Run*> runs_;
};

std::shared_ptr<ODModalRunner>& runnerSlot() {
  // Built on first use, so the slot does not depend on the order in which static objects are
  // initialised.
  static std::shared_ptr<ODModalRunner> runner = std::make_shared<ODEventLoopModalRunner>();
  return runner;
}

std::function<bool(const QWidget*)>& mainWindowPredicate() {
  static std::function<bool(const QWidget*)> predicate;
  return predicate;
}

QString localized(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

}  // namespace

/// A dialog's window, which tells its controller when it goes (with its host, say).
class ODControllerWindow final : public QDialog {
 public:
  explicit ODControllerWindow(ODWindowController* controller) : controller_(controller) {}
  // Runs before the QDialog part is torn down, so the controller can still remove its event filter
  // from a whole window.
  ~ODControllerWindow() override {
    if (controller_) controller_->windowWillBeDestroyed();
  }
  QPointer<ODWindowController> controller_;
};

ODWindowController::ODWindowController(QString windowName, QObject* parent)
    : QObject(parent), windowName_(std::move(windowName)) {}

ODWindowController::~ODWindowController() {
  if (!window_) return;
  // Kept in a local, because windowWillBeDestroyed sets window_ to null before the delete.
  auto* w = static_cast<ODControllerWindow*>(window_.data());
  // The link back is cut first; otherwise deleting the window would call into a controller that is
  // itself being destroyed.
  w->controller_ = nullptr;
  windowWillBeDestroyed();
  delete w;
}

void ODWindowController::windowWillBeDestroyed() {
  if (window_) window_->removeEventFilter(this);
  window_ = nullptr;
  // A modal mode is left alone: runModalForHostWindow is still on the stack and resets it when the
  // runner returns.
  if (mode_ == Mode::sheet || mode_ == Mode::hiddenSheet || mode_ == Mode::childWindow) mode_ = Mode::idle;
}

void ODWindowController::setModalRunner(std::shared_ptr<ODModalRunner> runner) {
  runnerSlot() = runner ? std::move(runner) : std::make_shared<ODEventLoopModalRunner>();
}

ODModalRunner& ODWindowController::modalRunner() { return *runnerSlot(); }

void ODWindowController::setMainWindowPredicate(std::function<bool(const QWidget*)> predicate) {
  mainWindowPredicate() = std::move(predicate);
}

bool ODWindowController::isMainWindow(const QWidget* window) {
  if (!window) return false;
  // An installed predicate decides alone; the QMainWindow test applies only while there is none,
  // and setting an empty function brings it back.
  if (mainWindowPredicate()) return mainWindowPredicate()(window);
  return qobject_cast<const QMainWindow*>(window) != nullptr;
}

bool ODWindowController::isSheetWindow(const QWidget* window) {
  return window && window->property(kSheetProperty).toBool();
}

// ---- The window -----------------------------------------------------------------------

bool ODWindowController::buildWindow(QDialog*) { return true; }

QDialog* ODWindowController::window() {
  // A failed build is final and is not tried again. A window that was destroyed with its host is
  // different: window_ is null but loadFailed_ is not set, so the next call builds a new one and
  // initializeWindow runs again.
  if (window_ || loadFailed_) return window_;
  auto* w = new ODControllerWindow(this);
  w->setObjectName(windowName_);
  // window_ is still null during buildWindow, so an override must work on its argument; calling
  // window() from there would start a second build.
  if (!buildWindow(w)) {
    delete w;
    loadFailed_ = true;
    return nullptr;
  }
  // Set before windowDidLoad, so initializeWindow can use window() and gets this one.
  window_ = w;
  w->installEventFilter(this);
  // Closing the window or pressing Escape is Cancel, on every road the dialog is shown:
  // a child window's delegate alone gives its host back (menus, input), so its end by
  // Escape or the close button must reach the delegate as its Cancel button does.
  connect(w, &QDialog::rejected, this, [this] {
    // An idle dialog or a hidden sheet has nothing to end, so a rejection is ignored there.
    if (mode_ == Mode::modal || mode_ == Mode::sheet || mode_ == Mode::childWindow) cancelClick();
  });
  windowDidLoad();
  return window_;
}

void ODWindowController::windowDidLoad() {
  // Turned off before the hook runs, so an initializeWindow that turns updates on has the last
  // word.
  setAutoupdateItems(false);
  initializeWindow();
}

// ---- Hooks ---------------------------------------------------------------------------

void ODWindowController::prepareToShow() {
  // A title left from an earlier showing would make windowDidBecomeKey believe the host is already
  // extended and skip it.
  hostWindowTitle_.reset();
  if (QColorDialog* panel = sharedColorPanelIfExists()) {
    colorPanelTitle_ = panel->windowTitle();
    panel->setWindowTitle(localized("Colors"));
  }
}

void ODWindowController::prepareToClose() {
  QColorDialog* panel = sharedColorPanelIfExists();
  // Without a saved title nothing is changed, so a panel first created while the dialog was up
  // keeps its own title.
  if (panel && colorPanelTitle_) {
    panel->setWindowTitle(*colorPanelTitle_);
    colorPanelTitle_.reset();
  }
}

ODWindowControllerDelegate* ODWindowController::delegateInterface() const {
  // A cast across to the interface: it gives null when the delegate is gone or does not implement
  // it, and the callers then tell nobody.
  return dynamic_cast<ODWindowControllerDelegate*>(delegate_.data());
}

void ODWindowController::performOk() {
  if (ODWindowControllerDelegate* d = delegateInterface()) d->windowControllerDidFinish(this);
}

void ODWindowController::performCancel() {
  if (ODWindowControllerDelegate* d = delegateInterface()) d->windowControllerDidCancel(this);
}

// ---- Modal run ------------------------------------------------------------------------

bool ODWindowController::runModalForHostWindow(QWidget* host) {
  // A second run, or a run while a sheet is up or hidden, is refused. A child window may be run
  // modally and is idle afterwards.
  if (mode_ == Mode::modal || mode_ == Mode::sheet || mode_ == Mode::hiddenSheet) return false;
  QDialog* w = window();
  if (!w) return false;
  hostWindow_ = host;
  prepareToShow();
  // Set before the next two calls: windowDidBecomeModal restores the frame only in this mode, and
  // okClick or cancelClick during the run need it to stop the runner.
  mode_ = Mode::modal;
  windowDidBecomeModal();
  const long code = modalRunner().runModalForWindow(*this, *w);
  mode_ = Mode::idle;
  // Saved once more at the end, because during the run a move saves the frame but a change of size
  // alone does not.
  saveFrame();
  prepareToClose();
  // Mode and host are cleared before performOk or performCancel, so those hooks see a dialog that
  // is over and could show it again.
  hostWindow_ = nullptr;
  if (code == kODReturnCodeOK)
    performOk();
  else
    performCancel();
  return code == kODReturnCodeOK;
}

void ODWindowController::orderOutModalWindow() {
  // The host is held weakly, so one destroyed during the run is simply skipped.
  if (hostWindow_) hostWindow_->activateWindow();
  if (window_) window_->hide();
}

// ---- Sheets ---------------------------------------------------------------------------

bool ODWindowController::beginSheetForHostWindow(QWidget* host, QObject* delegate, SheetCallback callback,
                                                 void* contextInfo) {
  if (!host) {
    // A sheet needs a window to sit on; without one the request is a programming
    // error that must not take the application down.
    hostServices().log("ODWindowController: a sheet of \"" + windowName_.toStdString() +
                       "\" was asked for without a host window; it is not shown");
    return false;
  }
  // A child window may become a sheet; a modal run and a sheet, shown or hidden, are left as they
  // are.
  if (mode_ != Mode::idle && mode_ != Mode::childWindow) return false;
  if (delegate && callback) {
    sheetDelegate_ = delegate;
    sheetCallback_ = std::move(callback);
    sheetContext_ = contextInfo;
  } else {
    // Forgets the callback of an earlier sheet, which would otherwise be called at the end of this
    // one.
    sheetDelegate_ = nullptr;
    sheetCallback_ = nullptr;
    sheetContext_ = nullptr;
  }
  // Set before window(), so that a first build can already ask for hostWindow(); it is taken back
  // when the build fails.
  hostWindow_ = host;
  if (!window()) {
    hostWindow_ = nullptr;
    return false;
  }
  prepareToShow();
  showAsSheet();
  return true;
}

void ODWindowController::showAsSheet() {
  QDialog* w = window_;
  // The Dialog flag keeps the window a top-level one; with a parent and no window flag it would be
  // laid into the host. Reparenting also hides a widget, so the show below is needed even for one
  // that was visible.
  w->setParent(hostWindow_, Qt::Dialog);
  w->setWindowModality(Qt::WindowModal);
  // The mark by which other controllers recognise this window as a sheet through isSheetWindow.
  w->setProperty(kSheetProperty, true);
  // Set before show, since the activation that follows reaches eventFilter, and the title handling
  // there looks at the mode.
  mode_ = Mode::sheet;
  w->show();
  w->raise();
  w->activateWindow();
}

void ODWindowController::setDelegate(QObject* delegate, SheetCallback callback) {
  // The context given at the start is not replaced, so a new callback receives the old
  // contextInfo.
  if (!sheetCallback_) return;
  sheetDelegate_ = delegate;
  sheetCallback_ = std::move(callback);
}

void ODWindowController::sheetDidEnd(long returnCode) {
  // The first end leaves the mode idle, so a second one is dropped here and the hooks and callback
  // do not run twice.
  if (mode_ != Mode::sheet && mode_ != Mode::hiddenSheet) return;
  if (returnCode == kODReturnCodeTemporaryHide) {
    if (window_) {
      window_->hide();
      window_->setProperty(kSheetProperty, false);
    }
    // Host, delegate and callback are kept for showAgain and for the real end, which may also
    // arrive while the sheet is hidden.
    mode_ = Mode::hiddenSheet;
    return;
  }
  prepareToClose();
  if (window_) {
    window_->hide();
    window_->setProperty(kSheetProperty, false);
    // Kept by the controller, not by the host, once the sheet is over.
    window_->setParent(nullptr, Qt::Dialog);
  }
  mode_ = Mode::idle;
  hostWindow_ = nullptr;
  if (returnCode == kODReturnCodeOK)
    performOk();
  else
    performCancel();
  // Comes after the hooks, so a controller delegate hears of the end before the callback does. The
  // callback gets 1 for OK and 0 for Cancel.
  callSheetDidEndCallbackWithCode(returnCode);
}

void ODWindowController::callSheetDidEndCallbackWithCode(long returnCode) {
  // The delegate is held weakly: a delegate gone before the sheet ended is not called.
  if (sheetCallback_ && sheetDelegate_) sheetCallback_(this, returnCode, sheetContext_);
}

void ODWindowController::temporaryHide() {
  if (mode_ == Mode::sheet) sheetDidEnd(kODReturnCodeTemporaryHide);
}

bool ODWindowController::showAgain() {
  // A hidden sheet is still a child of its host. Destroying the host destroys the window too, and
  // windowWillBeDestroyed has then set the mode to idle.
  if (mode_ != Mode::hiddenSheet || !hostWindow_ || !window_) return false;
  showAsSheet();
  return true;
}

// ---- Child windows ---------------------------------------------------------------------

void ODWindowController::showForHostWindow(QWidget* host) {
  QDialog* w = window();
  if (!w) return;
  prepareToShow();
  const QRect hostFrame = host ? host->geometry() : QRect(0, 0, 0, 0);
  // The host becomes the Qt parent only; hostWindow_ is not set on this road, so the owner has to
  // pass the host again to stopShowingForHostWindow.
  if (host) w->setParent(host, Qt::Dialog);
  // A child window leaves the rest of the application usable.
  w->setWindowModality(Qt::NonModal);
  // A window that was never given a size gets the size of its contents first, because the centring
  // below depends on it.
  if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
  // A host at x 50, 300 wide, and a window 100 wide give 50 + 150 - 50 = 150.
  const double x = hostFrame.x() + hostFrame.width() * 0.5 - w->width() * 0.5;
  const double y = hostFrame.y() + hostFrame.height() * 0.5 - w->height() * 0.5;
  w->move(qRound(x), qRound(y));
  mode_ = Mode::childWindow;
  w->show();
  w->raise();
  w->activateWindow();
}

void ODWindowController::stopShowingForHostWindow(QWidget* host) {
  if (window_ && host && window_->parentWidget() == host) {
    // setParent hides the window and may move it, so visibility and position are noted here and
    // put back after it.
    const bool visible = window_->isVisible();
    const QPoint place = window_->pos();
    window_->setParent(nullptr, Qt::Dialog);
    window_->move(place);
    if (visible) window_->show();
  }
  // A sheet or a modal run keeps its mode; it has its own way to end.
  if (mode_ == Mode::childWindow) mode_ = Mode::idle;
  if (host) {
    host->raise();
    host->activateWindow();
  }
}

// ---- OK and Cancel ---------------------------------------------------------------------

void ODWindowController::okClick() { endWithCode(kODReturnCodeOK); }
void ODWindowController::cancelClick() { endWithCode(kODReturnCodeCancel); }

void ODWindowController::endWithCode(long code) {
  switch (mode_) {
    case Mode::sheet:
      sheetDidEnd(code);
      return;
    case Mode::modal:
      orderOutModalWindow();
      // The closing hooks are not run here. Stopping the run lets the runner return in
      // runModalForHostWindow, which calls them according to this code.
      modalRunner().stopModalWithCode(code);
      return;
    default:
      // A child window or a free window stays on screen until its owner removes it.
      prepareToClose();
      if (code == kODReturnCodeOK)
        performOk();
      else
        performCancel();
  }
}

// ---- Titles --------------------------------------------------------------------------

void ODWindowController::setComplexTitle(const QString& title, QWidget* window) {
  if (!window) return;
  // An empty title clears the window's title, while a null one leaves it as it is.
  if (!title.isNull()) window->setWindowTitle(title);
  for (const auto& w : titledWindows_)
    if (w == window) return;
  titledWindows_.emplace_back(window);
  window->installEventFilter(this);
}

void ODWindowController::windowDidBecomeKey(QWidget* window) {
  QWidget* parent = nullptr;
  QWidget* sheet = nullptr;
  if (mode_ == Mode::sheet) {
    parent = hostWindow_;
    sheet = window_;
  } else if (window && window != window_ && isSheetWindow(window)) {
    parent = window_;
    sheet = window;
  }
  // A saved title means the parent is already extended; going on would save the extended title as
  // the original and append the sheet's title again.
  if (!parent || !sheet || !isMainWindow(parent) || hostWindowTitle_) return;
  hostWindowTitle_ = parent->windowTitle();
  if (!sheet->windowTitle().isEmpty())
    parent->setWindowTitle(QStringLiteral("%1 - %2").arg(*hostWindowTitle_, sheet->windowTitle()));
}

void ODWindowController::windowDidResignKey(QWidget* window) {
  QWidget* parent = nullptr;
  if (mode_ == Mode::sheet) {
    parent = hostWindow_;
  } else if (window && window != window_ && isSheetWindow(window)) {
    parent = window_;
    // A sheet of another controller is watched for one activation only: setComplexTitle must be
    // called again to follow it further. Entries of destroyed windows are dropped along the way.
    window->removeEventFilter(this);
    std::erase_if(titledWindows_, [window](const QPointer<QWidget>& w) { return w == window || !w; });
  }
  if (!parent || !isMainWindow(parent) || !hostWindowTitle_) return;
  parent->setWindowTitle(*hostWindowTitle_);
  hostWindowTitle_.reset();
}

// ---- Frames --------------------------------------------------------------------------

QString ODWindowController::frameKey() const { return QStringLiteral("NSWindow Frame ") + windowName_; }

void ODWindowController::saveFrame() const {
  // Dialogs without a name would share one key, so their frames are not kept.
  if (!window_ || windowName_.isEmpty()) return;
  const QRect r = window_->geometry();
  // Position, then size, as "123 77 240 120"; restoreFrame splits at the spaces and relies on this
  // order.
  const QString text = QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  UserDefaults::standardUserDefaults().setObject(text.toStdString(), frameKey().toStdString());
}

void ODWindowController::restoreFrame() {
  if (!window_ || windowName_.isEmpty()) return;
  auto stored = UserDefaults::standardUserDefaults().stringForKey(frameKey().toStdString());
  if (!stored) return;
  // The preferences file is outside input: four whole numbers of sensible size only.
  const QStringList parts = QString::fromStdString(*stored).split(' ', Qt::SkipEmptyParts);
  if (parts.size() != 4) return;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    // One bad part, as in "10 20 x 50", rejects the whole frame before anything is applied to the
    // window.
    if (!ok || v[i] < -100000 || v[i] > 100000) return;
  }
  if (v[2] <= 0 || v[3] <= 0) return;
  window_->setGeometry(v[0], v[1], v[2], v[3]);
}

void ODWindowController::windowDidBecomeModal() {
  // Reached before the window is shown and again when it is activated. Sheets and child windows
  // pass through here too and keep the frame they have.
  if (mode_ == Mode::modal) restoreFrame();
}

void ODWindowController::windowDidChangePosition() {
  // Moves made before the window is visible, such as the one restoreFrame causes, are not written
  // back.
  if (mode_ == Mode::modal && window_ && window_->isVisible()) saveFrame();
}

// ---- Updates -------------------------------------------------------------------------

void ODWindowController::setAutoupdateItems(bool on) { autoupdateItems_ = on; }

void ODWindowController::windowDidUpdate() {
  if (autoupdateItems_ && window_ && window_->isVisible()) updateItems();
}

bool ODWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::WindowActivate:
        windowDidBecomeModal();
        windowDidBecomeKey(window_);
        windowDidUpdate();
        break;
      case QEvent::WindowDeactivate:
        windowDidResignKey(window_);
        break;
      case QEvent::Move:
        windowDidChangePosition();
        break;
      case QEvent::Show:
      case QEvent::UpdateRequest:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonRelease:
        windowDidUpdate();
        break;
      default:
        break;
    }
  } else if (auto* widget = qobject_cast<QWidget*>(watched)) {
    // These are the windows registered through setComplexTitle; the controller's own window was
    // handled above.
    if (event->type() == QEvent::WindowActivate) windowDidBecomeKey(widget);
    if (event->type() == QEvent::WindowDeactivate) windowDidResignKey(widget);
  }
  // The filter just observes: the base answers false, so the event goes on to its window.
  return QObject::eventFilter(watched, event);
}

// ---- Diagnostics ---------------------------------------------------------------------

QString ODWindowController::logLineForMethod(const QString& method, const QObject* source) const {
  const QString self = QStringLiteral("<%1: 0x%2>")
                           .arg(QString::fromLatin1(metaObject()->className()))
                           .arg(reinterpret_cast<quintptr>(this), 0, 16);
  QString sourceClass = source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("nil");
  // Only the low 32 bits are printed, as eight digits: 0x7f120000abcd becomes 0000abcd.
  const auto address = static_cast<quint32>(reinterpret_cast<quintptr>(source) & 0xffffffffu);
  QString title;
  if (const auto* w = qobject_cast<const QWidget*>(source))
    title = w->windowTitle();
  else if (source)
    title = source->objectName();
  // The texts go in with a single arg call, so a "%1" inside a window title is not taken for a
  // place to fill.
  return QStringLiteral("%1 : %2 - (from <%3: %4>, title - %5)")
      .arg(self, method, sourceClass, QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')), title);
}

void ODWindowController::printLogForMethod(const QString& method, const QObject* source) const {
  hostServices().log(logLineForMethod(method, source).toStdString());
}

}  // namespace od
