// ODWindowController: the base of every dialog. A dialog is shown over another window
// (its host) in one of three ways and ends with OK or Cancel:
//   - modal for the host (runModalForHostWindow), answering whether the user confirmed;
//   - as a sheet: a window-modal dialog on the host, reporting its end to a delegate's
//     callback with the return code;
//   - as a child window centred over the host, reporting OK and Cancel to its
//     windowControllerDelegate.
// Besides, it extends the main window's title with a sheet's title while the sheet is
// active, gives the shared colour panel the title "Colors" while the dialog shows
// (only when the panel exists), keeps the frame of modal dialogs under the dialog's
// name, can take a sheet off its host for a while and put it back, and can refresh its
// controls on every update of its window.
//
// A dialog subclass builds its window in buildWindow (with ODDialogLayout) and
// overrides the hooks; everything else is inherited. Main thread only.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace od {

class ODWindowController;
class ODControllerWindow;

/// Told how a dialog shown as a child window (or any dialog) ended. An object that
/// wants to be told derives from QObject and from this interface.
class ODWindowControllerDelegate {
 public:
  virtual ~ODWindowControllerDelegate() = default;
  /// The dialog ended with OK.
  virtual void windowControllerDidFinish(ODWindowController*) {}
  /// The dialog ended with Cancel.
  virtual void windowControllerDidCancel(ODWindowController*) {}
};

/// Runs a dialog's window modally. The application uses a nested event loop; tests
/// script the user's OK or Cancel.
class ODModalRunner {
 public:
  virtual ~ODModalRunner() = default;
  /// Shows the window modally and returns the code it was stopped with.
  virtual long runModalForWindow(ODWindowController& controller, QDialog& window) = 0;
  /// Ends the innermost run with the code.
  virtual void stopModalWithCode(long code) = 0;
};

/// The return codes of a dialog's end.
inline constexpr long kODReturnCodeOK = 1;
inline constexpr long kODReturnCodeCancel = 0;
/// A sheet taken off the screen for a while; the dialog has not ended.
inline constexpr long kODReturnCodeTemporaryHide = -1101;

class ODWindowController : public QObject {
  Q_OBJECT

 public:
  /// The sheet's end: the controller, the return code and the context given at the
  /// start.
  using SheetCallback = std::function<void(ODWindowController* sheet, long returnCode, void* contextInfo)>;

  enum class Mode { idle, modal, sheet, hiddenSheet, childWindow };

  /// windowName names the dialog: its frame is kept under it.
  explicit ODWindowController(QString windowName, QObject* parent = nullptr);
  ~ODWindowController() override;

  /// The runner of every modal run; null puts the event-loop runner back.
  static void setModalRunner(std::shared_ptr<ODModalRunner> runner);
  static ODModalRunner& modalRunner();
  /// Which windows count as the application's main window, whose title a sheet
  /// extends: by default a QMainWindow.
  static void setMainWindowPredicate(std::function<bool(const QWidget*)> predicate);
  static bool isMainWindow(const QWidget* window);

  const QString& windowName() const { return windowName_; }
  /// The dialog's window, built on first use; null when it cannot be built.
  QDialog* window();
  bool isWindowLoaded() const { return !window_.isNull(); }
  Mode mode() const { return mode_; }

  // ---- Hooks (a subclass that overrides one of the first four calls the base) ----
  /// One-time set-up after the window is built.
  virtual void initializeWindow() {}
  /// Before each showing: forgets a saved host title and retitles the colour panel.
  virtual void prepareToShow();
  /// When the dialog leaves the screen after OK or Cancel: the colour panel's title
  /// goes back.
  virtual void prepareToClose();
  /// After OK: tells the delegate windowControllerDidFinish.
  virtual void performOk();
  /// After Cancel: tells the delegate windowControllerDidCancel.
  virtual void performCancel();
  /// On every update of the visible window while autoupdateItems is on.
  virtual void updateItems() {}

  // ---- Showing and ending ----
  /// Runs the dialog modal for the host (which may be null); true when it ended with
  /// OK. False, with no hook called, when the window cannot be built.
  bool runModalForHostWindow(QWidget* host);
  bool beginSheetForHostWindow(QWidget* host) { return beginSheetForHostWindow(host, nullptr, {}, nullptr); }
  /// Shows the dialog as a window-modal sheet on the host. The callback is kept only
  /// with a delegate, and it is not called once the delegate is gone. A null host is
  /// refused with a log line: false, nothing shown.
  bool beginSheetForHostWindow(QWidget* host, QObject* delegate, SheetCallback callback, void* contextInfo);
  /// Replaces the delegate and callback of a kept sheet callback; nothing without one.
  void setDelegate(QObject* delegate, SheetCallback callback);
  bool hasSheetCallback() const { return static_cast<bool>(sheetCallback_); }
  /// The sheet's end handler.
  void sheetDidEnd(long returnCode);
  /// Calls the kept callback with the code.
  void callSheetDidEndCallbackWithCode(long returnCode);
  /// Shows the dialog as a child window centred over the host.
  void showForHostWindow(QWidget* host);
  /// Detaches the dialog's window from the host and brings the host forward; the
  /// dialog's window stays as it is.
  void stopShowingForHostWindow(QWidget* host);
  /// Takes a sheet off its host without ending the dialog; no hook runs.
  void temporaryHide();
  /// Puts a temporarily hidden sheet back on its host, without prepareToShow. False
  /// when there is no hidden sheet or its host is gone.
  bool showAgain();
  /// The actions of the OK and Cancel buttons.
  void okClick();
  void cancelClick();
  /// Brings the host forward (if any) and hides the dialog's window.
  void orderOutModalWindow();

  // ---- Titles, frames and updates ----
  /// Sets the window's title (unless title is null) and watches the window's
  /// activation, so that a sheet's title extends and restores its parent's.
  void setComplexTitle(const QString& title, QWidget* window);
  void windowDidBecomeKey(QWidget* window);
  void windowDidResignKey(QWidget* window);
  /// Frame handling of a modal run: restore when the dialog becomes active, save when
  /// it moves while shown.
  void windowDidBecomeModal();
  void windowDidChangePosition();
  void setAutoupdateItems(bool on);
  bool isAutoupdateItems() const { return autoupdateItems_; }
  void windowDidUpdate();

  // ---- Accessors and diagnostics ----
  QWidget* hostWindow() const { return hostWindow_; }
  const std::optional<QString>& hostWindowTitle() const { return hostWindowTitle_; }
  QObject* windowControllerDelegate() const { return delegate_; }
  void setWindowControllerDelegate(QObject* delegate) { delegate_ = delegate; }
  /// The key under which the frame is kept in the user defaults.
  QString frameKey() const;
  /// "<controller> : <method> - (from <Class: 0000abcd>, title - <title>)".
  QString logLineForMethod(const QString& method, const QObject* source) const;
  void printLogForMethod(const QString& method, const QObject* source) const;

  /// Whether a window is shown as a sheet by some controller.
  static bool isSheetWindow(const QWidget* window);

 protected:
  /// Builds the window's contents; the base builds an empty dialog. A subclass that
  /// cannot build its window answers false.
  virtual bool buildWindow(QDialog* window);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ODControllerWindow;
  /// Told by the window as its destruction begins: no event of it reaches the
  /// controller after that.
  void windowWillBeDestroyed();
  void windowDidLoad();
  void showAsSheet();
  void endWithCode(long code);
  void saveFrame() const;
  void restoreFrame();
  ODWindowControllerDelegate* delegateInterface() const;

  QString windowName_;
  QPointer<QDialog> window_;
  bool loadFailed_ = false;
  Mode mode_ = Mode::idle;
  QPointer<QWidget> hostWindow_;
  std::optional<QString> hostWindowTitle_;
  bool autoupdateItems_ = false;
  std::optional<QString> colorPanelTitle_;
  QPointer<QObject> delegate_;
  QPointer<QObject> sheetDelegate_;
  SheetCallback sheetCallback_;
  void* sheetContext_ = nullptr;
  std::vector<QPointer<QWidget>> titledWindows_;
};

}  // namespace od
