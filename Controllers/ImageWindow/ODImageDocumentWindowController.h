// The window of one open image: the image view in the central scroll view with its
// rulers, under the container of a special mode's title bar in a split view, and a
// bottom bar of zoom, unit, page, film and configuration controls. Its rules live in
// ODImageWindowState; the widgets here forward to it and follow its announcements.
//
// The window itself (which asks its document before it closes) and the main menu are
// the application shell's: the shell installs them through setImageWindowShell, so the
// window library needs nothing above it. Main thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "Controllers/DocumentModel/ODDocument.h"
#include "Controllers/ImageWindow/ODFullScreenWindow.h"
#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"
#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Effects/Dialogs/Widgets/ODEffectPreviewBaseDialog.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"
#include "Views/Kit/ODModeTitleView.h"
#include "Views/Kit/ODSplitViews.h"

class QMenuBar;
class QScreen;

namespace od {

class ODUndoManager;


/// What the application shell gives every image window: the main window (asking the
/// handler before it closes) and the main menu for the window's document.
struct ODImageWindowShell {
  std::function<QMainWindow*(std::function<bool()> shouldClose)> makeWindow;
  std::function<void(QMenuBar* bar, std::function<ODDocument*()> currentDocument)> buildMenu;
  /// Closes the window made above without asking.
  std::function<void(QMainWindow* window)> closeForGood;
};
void setImageWindowShell(ODImageWindowShell shell);

/// The zoom submenu of a menu bar: the item tagged 601 in the item tagged 600 (the tag
/// is an action's "tag" property); null when the bar has none.
QMenu* zoomMenuOfMenuBar(QMenuBar* bar);
/// Fills the bar's View menu (tag 600) with the Zoom submenu (tag 601) of the 19 steps,
/// each item's tag its step; the items zoom the window the function answers.
class ODImageDocumentWindowController;
void addViewMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

class ODImageDocumentWindowController : public QObject, public ODDocumentWindowController {
  Q_OBJECT

 public:
  ODImageDocumentWindowController();
  ~ODImageDocumentWindowController() override;

  // The document's window.
  void showWindow() override;
  void close() override;
  void synchronizeWindowTitleWithDocumentName() override;
  void updateDocumentData() override;
  void* hostWindow() override { return window_.data(); }
  bool hasValidPin() const override;
  void prepareDocumentForSaving() override;
  bool hasTextToFlatten() const override;
  void flattenAllTexts() override;
  /// A running special mode with unapplied changes asks first.
  std::optional<bool> canCloseDocument() override;

  ODImageWindowState& state() { return *state_; }
  QMainWindow* window() const { return window_; }
  ODCentralScrollView* scrollView() const { return scrollView_; }
  ODImageView* imageView() const { return imageView_.get(); }
  std::shared_ptr<ODImageView> sharedImageView() const { return imageView_; }
  ODSplitView* splitView() const { return splitView_; }
  QWidget* modeTitleContainerView() const { return modeTitleContainerView_; }
  /// The canvas beside the modes' side pane.
  ODEffectsSplitView* effectsSplitView() const { return effectsSplitView_; }
  /// The title bar shown while a special mode runs; null while none runs.
  ODModeTitleView* currentModeTitleView() const { return currentTitleView; }
  QLabel* unskewInfo() const { return unskewInfoField; }

  /// Replaces the screens the window fits itself to (tests); none restores Qt's list.
  void setScreensForTesting(std::function<std::vector<ODScreenInfo>()> screens);
  std::vector<ODScreenInfo> screens() const;
  /// Replaces the film's timers (tests).
  void setFilmTimerSource(std::shared_ptr<ODFilmTimerSource> timers);

  // Bottom-bar controls (the state's values shown).
  QLineEdit* scaleComboBox() const { return scaleComboBox_; }
  QToolButton* zoomOutButton() const { return zoomOut_; }
  QToolButton* zoomInButton() const { return zoomIn_; }
  QWidget* multipageContainerView() const { return multipageContainerView_; }
  QLineEdit* multipageTextField() const { return multipageTextField_; }
  QWidget* filmContainerView() const { return filmContainerView_; }
  QToolButton* filmPlayButton() const { return filmPlay_; }
  /// "3 of 12": the frame shown and the film's frame count.
  QLabel* filmFrameField() const { return filmFrameField_; }
  QComboBox* unitsPopup() const { return unitsPopup_; }
  const std::vector<QToolButton*>& configControl() const { return configControl_; }
  /// The page menu, one item per page with its index as data.
  QMenu* multipageMenu() const { return multipageMenu_; }

  // Adjustment dialogs, worker jobs and the layer transform.
  /// The value-carrying dialog that runs with the window's full-screen preview; null
  /// while none runs. A backing change asks it to post its values again.
  ODEffectPreviewBaseDialog* effectPreviewDialog() const { return effectPreviewDialog_; }
  void setEffectPreviewDialog(ODEffectPreviewBaseDialog* dialog);
  /// True while a worker job changes the picture: commands and tools are refused and
  /// closing waits for its end.
  bool isBusy() const;
  /// Locks the window's commands and tools for a worker job, and unlocks them.
  void setJobRunning(bool running);
  /// Runs the main queue until the worker job has ended.
  void waitForJob();
  std::shared_ptr<ODUndoManager> undoManagerSaved;
  CGPoint layerPositionSaved{};
  CGPoint layerPositionOriginal{};
  // The special modes' guards: the last apply was cancelled in its dialog, the
  // application was quitting when the close question was asked, the closing of a pane
  // mode completes at once, and the image to go to once the question is answered.
  bool applyingSpecialModeWasCanceled = false;
  bool isApplicationTermating = false;
  bool isModeAnimationDisabled = false;
  // The window was made taller by the mode's title strip (of this height) at its start.
  bool wasWindowHeightResizedForSpecialMode = false;
  int stripHeightForSpecialMode = 0;
  std::string changePath;

  // Full screen.
  /// Shows the image alone on the screen (the window's own screen when none is given).
  void enterFullScreenMode(QScreen* screen = nullptr);
  void endFullScreenMode(ODFullScreenView* view);
  ODFullScreenWindow* fullScreenWindow() const { return fullScreenWindow_; }

  /// The window's menu items take the state they depend on again, once, on the next turn
  /// of the event loop: called whenever that state may have changed (a command run, the
  /// selection or the picture changed, the window shown). Calls before that turn share
  /// the one pass.
  void scheduleItemValidation();

 protected:
  /// The window's resizes and moves to a screen of another backing scale.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Surface;
  class ViewDelegate;
  class FullScreenDelegate;
  void buildWindow();
  QWidget* buildBottomBar();
  /// Moves the configuration switches that do not fit the bar into its overflow menu.
  void fitBottomBar();
  QWidget* buildNoticeBar();
  /// Shows the document's open notice (a picture that arrived in part) in the bar above
  /// the canvas, once: the notice is taken from the document as it is shown.
  void showOpenNotice();
  void addModeTitleButtons(ODModeTitleView* shown);
  void observeState();
  void observePreferences();
  void refreshScaleControls();
  void refreshPageControls();
  void refreshFilmControls();
  void refreshRulers();
  void refreshInfoButton();
  void refreshModeTitle();
  /// Binds the document the controller was given when it is another than the bound one.
  void bindDocumentIfNeeded();
  void closeWindowForGood();

  std::unique_ptr<Surface> surface_;
  std::shared_ptr<ODImageView> imageView_;
  std::unique_ptr<ODImageWindowState> state_;
  std::shared_ptr<ViewDelegate> viewDelegate_;
  std::shared_ptr<FullScreenDelegate> fullScreenDelegate_;
  std::function<std::vector<ODScreenInfo>()> screens_;
  std::vector<ODKeyValueObservable::Token> stateTokens_;
  std::vector<ODKeyValueObservable::Token> preferenceTokens_;
  // The standard defaults whose change redraws the canvas (the virtual lines).
  std::vector<std::uint64_t> redrawDefaultsTokens_;
  std::uint64_t paletteToken_ = 0;
  ODDocument* boundDocument_ = nullptr;
  double backingScale_ = 1;
  bool watchesScreen_ = false;
  bool notesRestorableState_ = false;

  QPointer<QMainWindow> window_;
  QPointer<ODSplitView> splitView_;
  QPointer<QWidget> modeTitleContainerView_;
  QPointer<ODEffectsSplitView> effectsSplitView_;
  // The title bars of the special modes; the one of the running mode is shown.
  QPointer<ODModeTitleView> cancelTitleView;
  QPointer<ODModeTitleView> unskewTitleView;
  QPointer<ODModeTitleView> filterTitleView;
  QPointer<ODModeTitleView> brightnessContrastTitleView;
  QPointer<ODModeTitleView> currentTitleView;
  QPointer<QLabel> unskewInfoField;
  QPointer<ODCentralScrollView> scrollView_;
  QPointer<QLineEdit> scaleComboBox_;
  QPointer<QToolButton> scaleDisclosure_;
  QPointer<QToolButton> zoomOut_;
  QPointer<QToolButton> zoomIn_;
  QPointer<QComboBox> unitsPopup_;
  QPointer<QWidget> multipageContainerView_;
  QPointer<QLineEdit> multipageTextField_;
  QPointer<QToolButton> multipageDisclosure_;
  QPointer<QToolButton> pageUp_;
  QPointer<QToolButton> pageDown_;
  QPointer<QMenu> multipageMenu_;
  QPointer<QWidget> filmContainerView_;
  QPointer<QWidget> bottomBar_;
  /// The bar's overflow menu button, shown when the window is too narrow for the
  /// configuration switches.
  QPointer<QToolButton> barOverflow_;
  bool fittingBottomBar_ = false;
  bool itemValidationQueued_ = false;
  QPointer<QWidget> noticeBar_;
  QPointer<QLabel> noticeField_;
  QPointer<QToolButton> filmPrev_;
  QPointer<QToolButton> filmPlay_;
  QPointer<QToolButton> filmNext_;
  QPointer<QLabel> filmFrameField_;
  QPointer<QLabel> positionAndColorField_;
  std::vector<QToolButton*> configControl_;
  QPointer<ODFullScreenWindow> fullScreenWindow_;
  QPointer<ODEffectPreviewBaseDialog> effectPreviewDialog_;
  bool jobRunning_ = false;
};

}  // namespace od
