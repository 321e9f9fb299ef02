#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Controllers/Dialogs/ODValueDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QPalette>
#include <QColor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QSplitter>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <thread>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Browser/Controllers/ODWindowCycling.h"
#include "Controllers/Dialogs/ODTextEditor.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"
#include "Controllers/ImageWindow/ODImageWindowFilmPalettes.h"
#include "Controllers/ImageWindow/ODImageWindowFilterMode.h"
#include "Controllers/ImageWindow/ODFullScreenWindow.h"
#include "Controllers/ImageWindow/ODImageWindowNewImages.h"
#include "Controllers/ImageWindow/ODImageWindowPictureCommands.h"
#include "Controllers/ImageWindow/ODImageWindowSliceCommands.h"
#include "Controllers/ImageWindow/ODImageWindowClipboard.h"
#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowNavigation.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Controllers/ImageWindow/ODImageWindowRestoration.h"
#include "Controllers/ImageWindow/ODMeasurementComments.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Controllers/ImageWindow/ODImageWindowTools.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"
#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Controllers/ImageWindow/ODSpecialModeRules.h"
#include "Controllers/ImageWindow/ODImageWindowToolbar.h"
#include "Controllers/ImageWindow/ODWindowArrangementCommands.h"
#include "Controllers/ImageWindow/ODImageWindowLayerCommands.h"
#include "Views/Kit/ODBottomView.h"
#include "Effects/Dialogs/Widgets/ODEffectPreviewBaseDialog.h"
#include "Extensions/Foundation/ODScreenExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Views/ImageViews/ODRulerModel.h"
#include "Views/Palettes/ODPalette.h"
#include "Views/Kit/ODModeTitleView.h"
#include "Views/Kit/ODPanels.h"
#include "Views/Kit/ODSplitViews.h"

namespace od {
namespace {

ODImageWindowShell& shellSlot() {
  static ODImageWindowShell shell;
  return shell;
}

/// The window's own main window when the shell gives none: it closes when asked.
class PlainWindow : public QMainWindow {
 public:
  explicit PlainWindow(std::function<bool()> shouldClose) : shouldClose_(std::move(shouldClose)) {}
  void closeForGood() {
    closing_ = true;
    close();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!closing_ && shouldClose_ && !shouldClose_() && !closing_) {
      event->ignore();
      return;
    }
    QMainWindow::closeEvent(event);
  }

 private:
  std::function<bool()> shouldClose_;
  bool closing_ = false;
};

ODUserDefaultsBridge* preferences() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->userDefaults() : nullptr;
}

ODUserDefaultsStore* standardDefaults() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->stdUserDefaults() : nullptr;
}

bool preferenceFlag(const char* key) {
  ODUserDefaultsBridge* prefs = preferences();
  return prefs && prefs->integerForKey(key) != 0;
}

bool standardFlag(const char* key, bool fallback) {
  ODUserDefaultsStore* d = standardDefaults();
  if (!d || d->objectForKey(key).isNull()) return fallback;
  return d->boolForKey(key);
}

// Screen rectangles with y up, as the rules count them: flipped about y = 0.
CGRect upward(const QRect& r) { return CGRectMake(r.x(), -(r.y() + r.height()), r.width(), r.height()); }
QRect downward(CGRect r) {
  return QRect(int(std::lround(r.origin.x)), int(std::lround(-(r.origin.y + r.size.height))),
               int(std::lround(r.size.width)), int(std::lround(r.size.height)));
}

/// A picture of the application's resources as an icon, with its double-size form.
QIcon resourceIcon(const std::string& name) {
  QIcon icon;
  for (const std::string& each : {name, name + "@2x"}) {
    const QImage image = imageNamed(each);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QToolButton* toolButton(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

void setImageWindowShell(ODImageWindowShell shell) { shellSlot() = std::move(shell); }

QMenu* zoomMenuOfMenuBar(QMenuBar* bar) {
  if (!bar) return nullptr;
  for (QAction* top : bar->actions()) {
    if (top->property("tag").toInt() != 600 || !top->menu()) continue;
    for (QAction* item : top->menu()->actions())
      if (item->property("tag").toInt() == 601 && item->menu()) return item->menu();
  }
  return nullptr;
}

void addViewMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  QMenu* view = bar->addMenu(QObject::tr("View"));
  view->menuAction()->setProperty("tag", 600);
  QMenu* zoom = view->addMenu(QObject::tr("Zoom"));
  zoom->menuAction()->setProperty("tag", 601);
  for (int step = kODImageScaleGradationMinimum; step <= kODImageScaleGradationMaximum; ++step) {
    QAction* item = zoom->addAction(QString::number(imageScaleStepPercent(step)) + QStringLiteral("%"));
    item->setProperty("tag", step);
    item->setData(QStringLiteral("zoomByPercents:"));
    QObject::connect(item, &QAction::triggered, item, [currentWindow, step] {
      if (ODImageDocumentWindowController* w = currentWindow()) w->state().zoomByPercents(step);
    });
  }
  validateOnShow(zoom, zoom, [zoom, currentWindow] {
    ODImageDocumentWindowController* w = currentWindow();
    for (QAction* item : zoom->actions())
      validateAwaiting(item, w && w->state().imageDocumentData(), ODAwaitedState::picture);
  });

  // The zoom commands with the desktop's keys: Ctrl++ (and Ctrl+=, the same key without
  // Shift) and Ctrl+- step through the zoom steps, Ctrl+0 fits the picture to the window,
  // Ctrl+1 shows it at 100 %.
  struct ZoomCommand {
    const char* title;
    const char* action;
    QList<QKeySequence> keys;
    void (*run)(ODImageWindowState&);
    bool (*can)(const ODImageWindowState&);
  };
  QList<QKeySequence> zoomInKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
  if (!zoomInKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal))) zoomInKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Equal));
  const ZoomCommand commands[] = {
      {"Zoom In", "zoomIn:", zoomInKeys, [](ODImageWindowState& s) { s.zoomIn(); },
       [](const ODImageWindowState& s) { return s.canZoomIn(); }},
      {"Zoom Out", "zoomOut:", QKeySequence::keyBindings(QKeySequence::ZoomOut),
       [](ODImageWindowState& s) { s.zoomOut(); }, [](const ODImageWindowState& s) { return s.canZoomOut(); }},
      {"Zoom to Window Size", "zoomAtWindowSize:", {QKeySequence(Qt::CTRL | Qt::Key_0)},
       [](ODImageWindowState& s) { s.zoomAtWindowSize(); }, [](const ODImageWindowState&) { return true; }},
      {"Actual Size", "zoomAtActualSize:", {QKeySequence(Qt::CTRL | Qt::Key_1)},
       [](ODImageWindowState& s) { s.setImageScale(1.0); }, [](const ODImageWindowState&) { return true; }},
  };
  for (const ZoomCommand& c : commands) {
    QAction* item = view->addAction(QObject::tr(c.title));
    item->setData(QString::fromLatin1(c.action));
    item->setShortcuts(c.keys);
    const auto run = c.run;
    const auto can = c.can;
    QObject::connect(item, &QAction::triggered, item, [currentWindow, run, can] {
      ODImageDocumentWindowController* w = currentWindow();
      if (w && w->state().imageDocumentData() && can(w->state())) run(w->state());
    });
    validateOnShow(view, item, [item, currentWindow, can] {
      ODImageDocumentWindowController* w = currentWindow();
      const bool shown = w && w->state().imageDocumentData();
      validateWithReason(item, shown && can(w->state()),
                         shown ? QObject::tr("The zoom can go no further that way")
                               : awaitedStateReason(ODAwaitedState::picture));
    });
  }
}

// ---- What the rules see of the window --------------------------------------------------

class ODImageDocumentWindowController::Surface final : public ODImageWindowSurface {
 public:
  explicit Surface(ODImageDocumentWindowController* owner) : owner_(owner) {}

  std::vector<ODScreenInfo> screens() const override { return owner_->screens(); }
  CGRect windowFrame() const override {
    layoutNow();
    return owner_->window_ ? upward(owner_->window_->geometry()) : CGRect{};
  }
  void setWindowFrame(CGRect frame, bool) override {
    if (!owner_->window_) return;
    owner_->window_->setGeometry(downward(frame));
    layoutNow();
  }
  CGSize windowMinSize() const override {
    if (!owner_->window_) return {};
    const QSize s = owner_->window_->minimumSize();
    return CGSizeMake(s.width(), s.height());
  }
  void setContentMinWidth(double width) override {
    if (!owner_->window_) return;
    // Never narrower than the bottom bar needs: a small picture's window cut its buttons
    // and the film controls off.
    const int bar = owner_->bottomBar_ ? owner_->bottomBar_->minimumSizeHint().width() : 0;
    owner_->window_->setMinimumWidth(std::max(int(std::ceil(width)), bar));
  }
  bool isInFullScreenMode() const override { return owner_->window_ && owner_->window_->isFullScreen(); }
  CGSize scrollViewSize() const override {
    layoutNow();
    if (!owner_->scrollView_) return {};
    return CGSizeMake(owner_->scrollView_->width(), owner_->scrollView_->height());
  }
  bool rulersVisible() const override { return owner_->scrollView_ && owner_->scrollView_->rulersVisible(); }
  double verticalRulerWidth() const override { return ODRulerView::ruleThickness(); }
  double horizontalRulerHeight() const override { return ODRulerView::ruleThickness(); }
  double scrollerWidth() const override {
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 15;
  }
  double backingScaleFactor() const override {
    return owner_->window_ ? owner_->window_->devicePixelRatioF() : 1.0;
  }
  ODBottomBarWidths bottomBarWidths() const override {
    ODBottomBarWidths widths;
    const auto width = [](QWidget* w) -> std::optional<double> {
      if (!w || w->isHidden()) return std::nullopt;
      return double(std::max(w->width(), w->sizeHint().width()));
    };
    widths.pageContainer = width(owner_->multipageContainerView_);
    widths.filmContainer = width(owner_->filmContainerView_);
    widths.positionField = width(owner_->positionAndColorField_);
    widths.unitsPopup = width(owner_->unitsPopup_);
    return widths;
  }
  bool hasAttachedSheet() const override {
    if (!owner_->window_) return false;
    for (QDialog* d : owner_->window_->findChildren<QDialog*>())
      if (d->isVisible() && d->windowModality() == Qt::WindowModal) return true;
    return false;
  }
  void invalidateRestorableState() override { invalidateRestorableStateForWindow(*owner_); }
  void scrollToVisibleRect(CGRect rect) override {
    if (owner_->scrollView_) owner_->scrollView_->scrollPoint(rect.origin);
  }
  void makeImageViewFirstResponder() override {
    if (owner_->scaleComboBox_) owner_->scaleComboBox_->clearFocus();
    if (owner_->scrollView_) owner_->scrollView_->viewport()->setFocus();
  }

 private:
  /// The window's layout settles the scroll view's size before the window first shows.
  // A window not shown yet gets no resize events: its layout is redone here, or the
  // scroll view keeps its first size and the room for the picture comes out far too small.
  void layoutNow() const {
    QWidget* window = owner_->window_;
    if (!window) return;
    if (window->isVisible()) {
      if (window->layout()) window->layout()->activate();
      return;
    }
    // Every layout of the hidden window (and its splitter's), parents before children.
    const auto redo = [](QWidget* widget) {
      if (QLayout* layout = widget->layout()) {
        layout->invalidate();
        layout->activate();
      }
      if (auto* splitter = qobject_cast<QSplitter*>(widget)) splitter->refresh();
    };
    redo(window);
    for (QWidget* child : window->findChildren<QWidget*>())
      if (!child->isWindow()) redo(child);
  }
  ODImageDocumentWindowController* owner_;
};

// ---- The image view's delegate -----------------------------------------------------------

class ODImageDocumentWindowController::ViewDelegate final : public ODImageViewDelegate {
 public:
  explicit ViewDelegate(ODImageDocumentWindowController* owner) : owner_(owner) {}
  bool respondsTo(ODImageViewAbility ability) const override {
    switch (ability) {
      case ODImageViewAbility::zoomIn:
      case ODImageViewAbility::zoomOut:
      case ODImageViewAbility::canZoomIn:
      case ODImageViewAbility::canZoomOut:
      case ODImageViewAbility::zoomWithValue:
      case ODImageViewAbility::zoomFactorImageView:
      case ODImageViewAbility::prepareForMouseDown:
      case ODImageViewAbility::nextPage:
      case ODImageViewAbility::previousPage:
      case ODImageViewAbility::contextMenu:
      case ODImageViewAbility::nextImage:
      case ODImageViewAbility::previousImage:
      case ODImageViewAbility::coreImageFilterVectorDidChange:
      case ODImageViewAbility::showDefineUnitDialog:
      case ODImageViewAbility::addCommentWithRect:
      case ODImageViewAbility::addCommentWithAngle:
      case ODImageViewAbility::updatePositionWithPoint:
      case ODImageViewAbility::clearPosition:
      case ODImageViewAbility::updateSelectionWithSize:
      case ODImageViewAbility::updateColorWithColor:
      case ODImageViewAbility::updateCommentWithAngle:
      case ODImageViewAbility::setSelectionModeActiveWithValue:
      case ODImageViewAbility::setRectangleSelectionWithValue:
      case ODImageViewAbility::setCurrentSlice:
      case ODImageViewAbility::setHasSlice:
      case ODImageViewAbility::applyRotation:
        return true;
      default:
        return false;
    }
  }
  void zoomInImageView(ODImageView*) override { owner_->state_->zoomIn(); }
  void zoomOutImageView(ODImageView*) override { owner_->state_->zoomOut(); }
  bool imageViewCanZoomIn(ODImageView*) override { return owner_->state_->canZoomIn(); }
  bool imageViewCanZoomOut(ODImageView*) override { return owner_->state_->canZoomOut(); }
  void zoomInImageView(ODImageView*, double percentage) override { owner_->state_->setImageScale(percentage / 100); }
  void zoomFactorImageView(ODImageView*, double factor) override { owner_->state_->setImageScale(factor); }
  void prepareForMouseDownInImageView(ODImageView*, CGPoint) override { owner_->state_->filmStopPlaying(); }
  void filePageDownImageView(ODImageView*) override { owner_->state_->filePageDown(); }
  void filePageUpImageView(ODImageView*) override { owner_->state_->filePageUp(); }
  void* contextMenuForImageView(ODImageView*) override { return od::contextMenuForImageView(*owner_); }
  void nextImageImageView(ODImageView*) override { performImageWindowAction(*owner_, "nextImage:"); }
  void previousImageImageView(ODImageView*) override { performImageWindowAction(*owner_, "previousImage:"); }
  // The caliper's measurement in a unit of the user's: the scale goes to the document.
  bool showDefineUnitDialog(ODImageView*, float lengthInPixels) override {
    auto data = owner_->state_->imageDocumentData();
    if (!data) return false;
    return ODDefineUnitDialog::defineUnitDialogWithDocumentData(data, std::int64_t(lengthInPixels))
        ->runModalForHostWindow(owner_->window());
  }
  // A finished caliper measurement goes into the image's comment.
  void addCommentImageView(ODImageView*, CGRect rect) override { addMeasurementComment(*owner_, rect); }
  void addCommentImageViewWithAngle(ODImageView*, double degrees) override { addAngleComment(*owner_, degrees); }
  // The pointer, the selection being drawn and a picked colour go to the inspector
  // palettes that show.
  void updatePositionInImageView(ODImageView* view, CGPoint p) override { inspectorPalettesPointerAt(*view, p); }
  void clearPositionInImageView(ODImageView* view) override { inspectorPalettesPointerAt(*view, std::nullopt); }
  void updateSelectionInImageView(ODImageView*, CGSize size) override { positionPaletteSelection(size); }
  void setSelectionModeActiveInImageView(ODImageView*, bool on) override { positionPaletteSelectionMode(on); }
  void setRectangleSelectionInImageView(ODImageView*, bool on) override { positionPaletteRectangleSelection(on); }
  void updateColorInImageView(ODImageView*, const CGFloat* rgba) override { positionPaletteColor(rgba); }
  void updateCommentInImageViewWithAngle(ODImageView*, double degrees) override { positionPaletteAngle(degrees); }
  void setCurrentSlice(ODSlice*) override { slicePaletteFollowView(*owner_); }
  void setHasSlice() override { slicePaletteFollowView(*owner_); }
  void applyRotationInView(ODImageView*, double degrees) override { rotateByDrawnLine(*owner_, degrees); }
  void coreImageFilterVectorDidChangeInView(ODImageView*, const std::vector<double>& vector,
                                            const std::string& key) override {
    imageFiltersModePointDidChange(*owner_, vector, key, false);
  }
  void coreImageFilterAffineOriginDidChangeInView(ODImageView*, const std::vector<double>& vector,
                                                  const std::string& key) override {
    imageFiltersModePointDidChange(*owner_, vector, key, true);
  }

 private:
  ODImageDocumentWindowController* owner_;
};

class ODImageDocumentWindowController::FullScreenDelegate final : public ODFullScreenViewDelegate {
 public:
  explicit FullScreenDelegate(ODImageDocumentWindowController* owner) : owner_(owner) {}
  bool respondsToEndFullScreenMode() const override { return true; }
  void endFullScreenMode(ODFullScreenView* view) override { owner_->endFullScreenMode(view); }

 private:
  ODImageDocumentWindowController* owner_;
};

// ---- Creation ------------------------------------------------------------------------------

ODImageDocumentWindowController::ODImageDocumentWindowController()
    : surface_(std::make_unique<Surface>(this)), imageView_(std::make_shared<ODImageView>()) {
  state_ = std::make_unique<ODImageWindowState>(surface_.get(), imageView_);
  viewDelegate_ = std::make_shared<ViewDelegate>(this);
  fullScreenDelegate_ = std::make_shared<FullScreenDelegate>(this);
  state_->setImageViewDelegate(viewDelegate_);
  buildWindow();
  observeState();
  observePreferences();
  refreshScaleControls();
  refreshPageControls();
  refreshFilmControls();
  refreshRulers();
}

ODImageDocumentWindowController::~ODImageDocumentWindowController() {
  // A worker job's end still reaches the controller on the main queue.
  waitForJob();
  if (ODUserDefaultsBridge* prefs = preferences())
    for (auto token : preferenceTokens_) prefs->removeObserver(token);
  for (auto token : redrawDefaultsTokens_) removeUserDefaultsObserver(token);
  for (auto token : stateTokens_) state_->removeObserver(token);
  ODNotificationCenter::defaultCenter().removeObserver(paletteToken_);
  state_->windowWillClose();
  if (imageView_) imageView_->cleanup();
  if (fullScreenWindow_) fullScreenWindow_->close();
  closeWindowForGood();
}

void ODImageDocumentWindowController::closeWindowForGood() {
  if (!window_) return;
  const ODImageWindowShell& shell = shellSlot();
  if (shell.closeForGood)
    shell.closeForGood(window_);
  else if (auto* plain = dynamic_cast<PlainWindow*>(window_.data()))
    plain->closeForGood();
}

void ODImageDocumentWindowController::buildWindow() {
  std::function<bool()> shouldClose = [this] {
    // A worker job still changes the picture: closing waits for its end.
    waitForJob();
    if (ODDocument* d = document()) {
      // The document closes this window itself when it may close.
      d->performClose();
      return false;
    }
    return true;
  };
  const ODImageWindowShell& shell = shellSlot();
  window_ = shell.makeWindow ? shell.makeWindow(shouldClose) : new PlainWindow(shouldClose);
  window_->setAttribute(Qt::WA_DeleteOnClose);
  window_->installEventFilter(this);

  auto* content = new QWidget(window_);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  splitView_ = new ODSplitView(Qt::Vertical, content);
  modeTitleContainerView_ = new QWidget(splitView_);
  auto* titleColumn = new QVBoxLayout(modeTitleContainerView_);
  titleColumn->setContentsMargins(0, 0, 0, 0);
  for (QPointer<ODModeTitleView>* bar : {&cancelTitleView, &unskewTitleView, &filterTitleView, &brightnessContrastTitleView}) {
    *bar = new ODModeTitleView(modeTitleContainerView_);
    (*bar)->setMinimumHeight(28);
    (*bar)->hide();
    titleColumn->addWidget(*bar);
  }
  unskewInfoField = new QLabel(unskewTitleView);
  unskewInfoField->move(8, 4);
  modeTitleContainerView_->hide();
  // The canvas and, right of it, the side pane of the adjust and image-filter modes.
  effectsSplitView_ = new ODEffectsSplitView(splitView_);
  scrollView_ = new ODCentralScrollView(effectsSplitView_);
  scrollView_->sendAction = [this](const std::string& action) { performImageWindowAction(*this, action); };
  scrollView_->setImageView(imageView_);
  // The text tool types in the window's own field editor; the edit's start and end count
  // as a change done and undone.
  scrollView_->setFieldEditorFactory([](ODCentralScrollView* area) -> ODImageViewFieldEditor* { return new ODTextEditor(area); });
  scrollView_->setChangeCountHandler([this](int change) {
    if (auto* d = document()) d->updateChangeCount(ODDocumentChangeType(change & 0xff));
  });
  splitView_->addWidget(modeTitleContainerView_);
  effectsSplitView_->setCanvas(scrollView_);
  splitView_->addWidget(effectsSplitView_);
  splitView_->setStretchFactor(1, 1);
  splitView_->setChildrenCollapsible(false);
  column->addWidget(buildNoticeBar());
  column->addWidget(splitView_, 1);
  column->addWidget(buildBottomBar());
  window_->setCentralWidget(content);
  // Escape leaves a running special mode without applying it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window_);
  QObject::connect(escape, &QShortcut::activated, window_, [this] {
    // Outside a special mode Escape is the view's: it drops the selection being made, or
    // the selection.
    auto data = state_->imageDocumentData();
    if (data && data->specialToolKind() == 0 && imageView_) imageView_->keyDown(ODImageView::KeyEvent{27, false, false, false});
    else cancelSpecialMode(*this);
  });

  // Image windows take turns with the browsers in Window > Next Window.
  window_->setProperty(kCyclesThroughWindowsProperty, true);
  window_->setProperty(kImageDocumentWindowProperty, true);
  if (shell.buildMenu) shell.buildMenu(window_->menuBar(), [this] { return document(); });
  addImageWindowToolbar(*this);
  if (!zoomMenuOfMenuBar(window_->menuBar())) {
    addEditMenu(window_->menuBar(), [this] { return this; });
    addViewMenu(window_->menuBar(), [this] { return this; });
    addImageSizeMenus(window_->menuBar(), [this] { return this; });
    addAdjustAndEffectsMenus(window_->menuBar(), [this] { return this; });
    addForwardedCommandMenus(window_->menuBar(), [this] { return this; });
    addNewImageMenus(window_->menuBar(), [this] { return this; });
    addSliceMenu(window_->menuBar(), [this] { return this; });
    addPictureCommandMenus(window_->menuBar(), [this] { return this; });
    addGoMenu(window_->menuBar(), [this] { return this; });
    addToolsMenu(window_->menuBar(), [this] { return this; });
    addLayerMenu(window_->menuBar(), [this] { return this; });
    addWindowMenu(window_->menuBar(), [this] { return this; });
  }
}

void ODImageDocumentWindowController::addModeTitleButtons(ODModeTitleView* shown) {
  // Each title bar carries the commands its modes take: Apply and Cancel, Reset where the
  // points or the settings go back to their start, Last Values where the panel keeps them.
  // Only the bar shown has them, so that a hidden bar offers no second Apply or Cancel;
  // the filter panel beside the picture carries the image filter mode's own.
  struct Button {
    const char* title;
    const char* name;
    std::function<void()> action;
  };
  const Button apply{"Apply", "specialModeApply", [this] { applySpecialMode(*this, true); }};
  const Button cancel{"Cancel", "specialModeCancel", [this] { cancelSpecialMode(*this); }};
  const Button reset{"Reset", "specialModeReset", [this] { (void)resetSpecialMode(*this, false); }};
  const Button last{"Last Values", "specialModeLastValues", [this] { (void)lastValuesSpecialMode(*this); }};
  const std::pair<ODModeTitleView*, std::vector<Button>> bars[] = {
      {cancelTitleView, {cancel}},
      {unskewTitleView, {reset, cancel, apply}},
      {filterTitleView, {}},
      {brightnessContrastTitleView, {last, reset, cancel, apply}},
  };
  for (const auto& [bar, buttons] : bars) {
    if (!bar) continue;
    // A button on its way out (deleted later) no longer counts as the bar's.
    QList<QPushButton*> present = bar->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    present.removeIf([](QPushButton* button) { return button->property("odLeaving").toBool(); });
    if (bar != shown) {
      // A button may be the one whose click ended the mode: it goes once its turn is over,
      // out of the bar's layout and hidden meanwhile (still the bar's child, rather than
      // a window of its own for that moment).
      for (QPushButton* button : present) {
        button->hide();
        button->setProperty("odLeaving", true);
        if (QLayout* row = bar->layout()) row->removeWidget(button);
        button->deleteLater();
      }
      continue;
    }
    if (!present.isEmpty() || buttons.empty()) continue;
    auto* row = qobject_cast<QHBoxLayout*>(bar->layout());
    if (!row) {
      row = new QHBoxLayout(bar);
      row->setContentsMargins(8, 2, 8, 2);
      row->addStretch(1);
    }
    for (const Button& b : buttons) {
      auto* button = new QPushButton(QObject::tr(b.title), bar);
      button->setObjectName(QString::fromLatin1(b.name));
      button->setFocusPolicy(Qt::NoFocus);
      QObject::connect(button, &QPushButton::clicked, this, b.action);
      row->addWidget(button);
    }
  }
}

QWidget* ODImageDocumentWindowController::buildBottomBar() {
  // The footer bar: its gradient behind the controls, and the window moves by dragging it.
  auto* bar = new ODBottomView(window_);
  bottomBar_ = bar;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);

  zoomOut_ = toolButton(QStringLiteral("\u2212"), QObject::tr("Zoom Out"), bar);
  zoomIn_ = toolButton(QStringLiteral("+"), QObject::tr("Zoom In"), bar);
  QObject::connect(zoomOut_, &QToolButton::clicked, zoomOut_, [this] { state_->zoomOutIn(0); });
  QObject::connect(zoomIn_, &QToolButton::clicked, zoomIn_, [this] { state_->zoomOutIn(1); });
  scaleComboBox_ = new QLineEdit(bar);
  scaleComboBox_->setFixedWidth(64);
  scaleComboBox_->setAlignment(Qt::AlignRight);
  QObject::connect(scaleComboBox_, &QLineEdit::editingFinished, scaleComboBox_, [this] {
    if (scaleComboBox_->isModified()) state_->setImageScaleAsPercent(scaleComboBox_->text().toStdString());
    scaleComboBox_->setModified(false);
  });
  scaleDisclosure_ = toolButton(QStringLiteral("\u25BE"), QObject::tr("Zoom"), bar);
  QObject::connect(scaleDisclosure_, &QToolButton::pressed, scaleDisclosure_, [this] {
    QMenu* zoom = zoomMenuOfMenuBar(window_ ? window_->menuBar() : nullptr);
    if (!zoom) return;
    const int step = int(std::trunc(state_->imageScaleGradation()));
    QAction* at = nullptr;
    for (QAction* item : zoom->actions())
      if (item->property("tag").toInt() == step) at = item;
    zoom->popup(scaleComboBox_->mapToGlobal(QPoint(0, 0)), at);
  });
  for (QWidget* w : std::initializer_list<QWidget*>{zoomOut_, zoomIn_, scaleComboBox_, scaleDisclosure_})
    row->addWidget(w);

  unitsPopup_ = new QComboBox(bar);
  for (std::int64_t unit = 1; unit <= 6; ++unit)
    unitsPopup_->addItem(QString::fromStdString(localizedText(ODRulerModel::unitNameFromODUnit(unit).value_or(""))),
                         QVariant::fromValue(qlonglong(unit)));
  QObject::connect(unitsPopup_, &QComboBox::activated, unitsPopup_, [this](int index) {
    if (ODUserDefaultsBridge* prefs = preferences())
      prefs->setValueForKey(PropertyValue(std::int64_t(unitsPopup_->itemData(index).toLongLong())),
                            "measurementUnits");
  });
  row->addWidget(unitsPopup_);

  multipageContainerView_ = new QWidget(bar);
  auto* pages = new QHBoxLayout(multipageContainerView_);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(2);
  multipageTextField_ = new QLineEdit(multipageContainerView_);
  multipageTextField_->setFixedWidth(80);
  QObject::connect(multipageTextField_, &QLineEdit::returnPressed, multipageTextField_, [this] {
    state_->currentPageDidChange(multipageTextField_->text().trimmed().section(' ', 0, 0).toLongLong());
  });
  multipageDisclosure_ = toolButton(QStringLiteral("\u25BE"), QObject::tr("Pages"), multipageContainerView_);
  QObject::connect(multipageDisclosure_, &QToolButton::pressed, multipageDisclosure_, [this] {
    if (!multipageMenu_) return;
    QAction* at = nullptr;
    for (QAction* item : multipageMenu_->actions())
      if (item->data().toLongLong() == state_->multipageFieldTag()) at = item;
    multipageMenu_->popup(multipageTextField_->mapToGlobal(QPoint(0, 0)), at);
  });
  pageUp_ = toolButton(QStringLiteral("\u25B2"), QObject::tr("Previous Page"), multipageContainerView_);
  pageDown_ = toolButton(QStringLiteral("\u25BC"), QObject::tr("Next Page"), multipageContainerView_);
  QObject::connect(pageUp_, &QToolButton::clicked, pageUp_, [this] { state_->filePageControl(0); });
  QObject::connect(pageDown_, &QToolButton::clicked, pageDown_, [this] { state_->filePageControl(1); });
  for (QWidget* w : std::initializer_list<QWidget*>{multipageTextField_, multipageDisclosure_, pageUp_, pageDown_})
    pages->addWidget(w);
  // The arrows say nothing to assistive tools: the buttons go by what their tips say.
  for (QToolButton* b : {multipageDisclosure_.data(), pageUp_.data(), pageDown_.data()})
    b->setAccessibleName(b->toolTip());
  multipageMenu_ = new QMenu(multipageContainerView_);
  row->addWidget(multipageContainerView_);

  filmContainerView_ = new QWidget(bar);
  auto* film = new QHBoxLayout(filmContainerView_);
  film->setContentsMargins(0, 0, 0, 0);
  film->setSpacing(2);
  // The buttons show the application's own pictures: the fonts of a Linux desktop often
  // lack the media symbols, which then show as empty boxes.
  filmPrev_ = toolButton(QString(), QObject::tr("Previous Frame"), filmContainerView_);
  filmPlay_ = toolButton(QString(), QObject::tr("Play"), filmContainerView_);
  filmNext_ = toolButton(QString(), QObject::tr("Next Frame"), filmContainerView_);
  filmPrev_->setIcon(resourceIcon("small_play_prev_bw"));
  filmNext_->setIcon(resourceIcon("small_play_next_bw"));
  for (QToolButton* b : {filmPrev_.data(), filmPlay_.data(), filmNext_.data()}) {
    b->setIconSize(QSize(16, 16));
    b->setAccessibleName(b->toolTip());
  }
  filmFrameField_ = new QLabel(filmContainerView_);
  QObject::connect(filmPrev_, &QToolButton::clicked, filmPrev_, [this] { state_->filmControl(0); });
  QObject::connect(filmPlay_, &QToolButton::clicked, filmPlay_, [this] { state_->filmControl(1); });
  QObject::connect(filmNext_, &QToolButton::clicked, filmNext_, [this] { state_->filmControl(2); });
  for (QWidget* w : std::initializer_list<QWidget*>{filmPrev_, filmPlay_, filmNext_, filmFrameField_}) film->addWidget(w);
  row->addWidget(filmContainerView_);

  positionAndColorField_ = new QLabel(bar);
  positionAndColorField_->setVisible(standardFlag("ODShowPositionAndColorInFooter", false));
  row->addWidget(positionAndColorField_);
  row->addStretch(1);

  // The configuration control: information palette, rulers, colour matching, toolbox.
  const QString titles[] = {QObject::tr("Info"), QObject::tr("Rulers"), QObject::tr("Colour Matching"),
                            QObject::tr("Toolbox")};
  for (int segment = 0; segment < 4; ++segment) {
    QToolButton* b = toolButton(titles[segment], titles[segment], bar);
    b->setCheckable(true);
    configControl_.push_back(b);
    row->addWidget(b);
  }
  // "Info" shows and hides the information palette (which stores its visibility itself)
  // and shows whether it is up, however it was shown or closed.
  configControl_[0]->setChecked(infoPaletteShown());
  QObject::connect(configControl_[0], &QToolButton::toggled, configControl_[0], [this](bool on) {
    setInfoPaletteShown(*this, on);
    refreshInfoButton();
  });
  QPointer<ODImageDocumentWindowController> self(this);
  paletteToken_ = ODNotificationCenter::defaultCenter().addObserver(
      ODPalette::kVisibilityDidChangeNotification, [self](const std::string&, ODNotificationCenter::Sender) {
        if (self) self->refreshInfoButton();
      });
  configControl_[3]->setChecked(toolboxShown());
  QObject::connect(configControl_[1], &QToolButton::toggled, configControl_[1], [](bool on) {
    if (ODUserDefaultsBridge* prefs = preferences()) prefs->setValueForKey(PropertyValue(on), "showRulers");
  });
  QObject::connect(configControl_[2], &QToolButton::toggled, configControl_[2], [](bool on) {
    if (ODUserDefaultsBridge* prefs = preferences()) prefs->setValueForKey(PropertyValue(on), "useColorSyncMatching");
  });
  // "Toolbox" shows and hides the toolbox (which stores its visibility itself).
  QObject::connect(configControl_[3], &QToolButton::toggled, configControl_[3], [this](bool on) {
    setToolboxShown(*this, on);
    refreshInfoButton();
  });
  // What a narrow window has no room for goes into the overflow menu at the bar's end,
  // the last switches first, each as a check item doing what its button does.
  barOverflow_ = toolButton(QStringLiteral("»"), QObject::tr("More"), bar);
  barOverflow_->setAccessibleName(QObject::tr("More"));
  barOverflow_->setPopupMode(QToolButton::InstantPopup);
  auto* overflow = new QMenu(barOverflow_);
  barOverflow_->setMenu(overflow);
  QObject::connect(overflow, &QMenu::aboutToShow, overflow, [this, overflow] {
    overflow->clear();
    for (QToolButton* b : configControl_) {
      if (!b->isHidden()) continue;
      QAction* item = overflow->addAction(b->text());
      item->setCheckable(true);
      item->setChecked(b->isChecked());
      // A switch the window has disabled (Colour Matching without a profile) is
      // disabled here too: toggling its hidden button would act all the same.
      // Only the mode turns the switches off, and the missing profile Colour Matching.
      validateWithReason(item, b->isEnabled(),
                         state_->isSpecialModeTurnedOn() ? awaitedStateReason(ODAwaitedState::pictureIdle)
                                                         : QObject::tr("The picture has no valid colour profile"));
      QPointer<QToolButton> button = b;
      QObject::connect(item, &QAction::triggered, item, [button] {
        if (button) button->toggle();
      });
    }
  });
  barOverflow_->setVisible(false);
  row->addWidget(barOverflow_);
  bar->installEventFilter(this);
  return bar;
}

void ODImageDocumentWindowController::fitBottomBar() {
  auto* row = bottomBar_ ? qobject_cast<QHBoxLayout*>(bottomBar_->layout()) : nullptr;
  if (!row || !barOverflow_ || fittingBottomBar_) return;
  fittingBottomBar_ = true;
  for (QToolButton* b : configControl_) b->setVisible(true);
  barOverflow_->setVisible(false);
  // The width the shown controls ask for, side by side.
  const auto needed = [row] {
    const QMargins m = row->contentsMargins();
    int width = m.left() + m.right(), shown = 0;
    for (int i = 0; i < row->count(); ++i)
      if (QWidget* w = row->itemAt(i)->widget(); w && !w->isHidden()) width += w->sizeHint().width(), ++shown;
    return width + row->spacing() * std::max(0, shown - 1);
  };
  const int available = bottomBar_->width();
  for (std::size_t i = configControl_.size(); i-- > 0 && needed() > available;) {
    configControl_[i]->setVisible(false);
    barOverflow_->setVisible(true);
  }
  fittingBottomBar_ = false;
}

// ---- Following the rules ---------------------------------------------------------------------

void ODImageDocumentWindowController::observeState() {
  QPointer<ODImageDocumentWindowController> self(this);
  const auto on = [&](const char* key, void (ODImageDocumentWindowController::*react)()) {
    stateTokens_.push_back(state_->addObserver(key, [self, react](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange) (self->*react)();
    }));
  };
  for (const char* key : {"imageScale", "imageScaleAsPercent", "canZoomIn", "canZoomOut"})
    on(key, &ODImageDocumentWindowController::refreshScaleControls);
  on("multipageControls", &ODImageDocumentWindowController::refreshPageControls);
  on("currentPage", &ODImageDocumentWindowController::refreshPageControls);
  on("filmControls", &ODImageDocumentWindowController::refreshFilmControls);
  on("filmPlayButtonImage", &ODImageDocumentWindowController::refreshFilmControls);
  on("currentFilmFrame", &ODImageDocumentWindowController::refreshFilmControls);
  on("windowTitle", &ODImageDocumentWindowController::synchronizeWindowTitleWithDocumentName);
  on("imageDocumentData", &ODImageDocumentWindowController::refreshRulers);
  on("isSpecialModeTurnedOn", &ODImageDocumentWindowController::refreshModeTitle);
  // What the items depend on changed outside a command: a selection drawn with the mouse,
  // another picture in the window.
  on("selectionShape", &ODImageDocumentWindowController::scheduleItemValidation);
  on("imageDocumentData", &ODImageDocumentWindowController::scheduleItemValidation);
}

void ODImageDocumentWindowController::scheduleItemValidation() {
  if (itemValidationQueued_ || !window_) return;
  itemValidationQueued_ = true;
  // A window its document has let go (closed, waiting to be deleted) keeps menus whose
  // items ask a controller that is gone: only a window still shown is looked at again.
  QPointer<ODImageDocumentWindowController> self = this;
  QPointer<QWidget> window(window_.data());
  QTimer::singleShot(0, window_, [self, window] {
    if (!self) return;
    self->itemValidationQueued_ = false;
    if (window && window->isVisible() && self->document()) validateWindowActions(window);
  });
}

void ODImageDocumentWindowController::observePreferences() {
  QPointer<ODImageDocumentWindowController> self(this);
  // The virtual lines are drawn from the defaults: their switch, list or colour redraws.
  for (const char* key : {"ODVirtualEnabled", "ODVirtualSettings", "ODVirtualColor"})
    redrawDefaultsTokens_.push_back(addUserDefaultsObserver(UserDefaults::standardUserDefaults(), key, [self](const std::string&) {
      QMetaObject::invokeMethod(self.data(), [self] {
        if (self && self->scrollView_) self->scrollView_->viewport()->update();
      });
    }));
  ODUserDefaultsBridge* prefs = preferences();
  if (!prefs) return;
  for (const char* key : {"showRulers", "measurementUnits", "useColorSyncMatching"})
    preferenceTokens_.push_back(prefs->addObserver(key, [self](const std::string& changed, KeyValueChange change) {
      if (!self || change != KeyValueChange::didChange) return;
      self->refreshRulers();
      // The image filter mode previews on the picture as the new matching shows it.
      if (changed == "useColorSyncMatching" && imageFiltersModeIsOn(*self)) imageFiltersModeImageDidChange(*self);
    }));
}

void ODImageDocumentWindowController::refreshScaleControls() {
  if (!scaleComboBox_) return;
  if (!scaleComboBox_->hasFocus() || !scaleComboBox_->isModified())
    scaleComboBox_->setText(QString::fromStdString(state_->imageScaleAsPercent()));
  const bool data = bool(state_->imageDocumentData());
  const QString zoomWhy =
      data ? QObject::tr("The zoom can go no further that way") : awaitedStateReason(ODAwaitedState::picture);
  validateWithReason(zoomOut_, data && state_->canZoomOut(), zoomWhy);
  validateWithReason(zoomIn_, data && state_->canZoomIn(), zoomWhy);
}

void ODImageDocumentWindowController::refreshPageControls() {
  if (!multipageContainerView_) return;
  multipageContainerView_->setVisible(state_->showsPageControls());
  multipageTextField_->setText(QString::fromStdString(state_->multipageFieldText()));
  multipageTextField_->setProperty("tag", qlonglong(state_->multipageFieldTag()));
  validateWithReason(pageUp_, state_->canFilePageUp(), QObject::tr("This is the first page"));
  validateWithReason(pageDown_, state_->canFilePageDown(), QObject::tr("This is the last page"));
  if (multipageMenu_->actions().size() != qsizetype(state_->multipageMenu().size())) {
    multipageMenu_->clear();
    for (std::size_t i = 0; i < state_->multipageMenu().size(); ++i) {
      QAction* item = multipageMenu_->addAction(QString::fromStdString(state_->multipageMenu()[i]));
      item->setData(qlonglong(i));
      QObject::connect(item, &QAction::triggered, item, [this, i] { state_->selectPage(std::int64_t(i)); });
    }
  }
}

void ODImageDocumentWindowController::refreshFilmControls() {
  if (!filmContainerView_) return;
  filmContainerView_->setVisible(state_->showsFilmControls());
  const bool playing = state_->filmIsPlaying();
  const std::string image = state_->filmPlayButtonImage();
  if (filmPlay_->property("image").toString().toStdString() != image) filmPlay_->setIcon(resourceIcon(image));
  filmPlay_->setToolTip(playing ? QObject::tr("Pause") : QObject::tr("Play"));
  filmPlay_->setAccessibleName(filmPlay_->toolTip());
  filmPlay_->setProperty("image", QString::fromStdString(image));
  filmPlay_->setStatusTip(QString::fromStdString(state_->currentFilmFrame()));
  filmFrameField_->setText(QString::fromStdString(state_->currentFilmFrame()));
}

void ODImageDocumentWindowController::refreshInfoButton() {
  if (configControl_.empty()) return;
  const QSignalBlocker quiet(configControl_[0]);
  configControl_[0]->setChecked(infoPaletteShown());
  const QSignalBlocker quietToolbox(configControl_[3]);
  configControl_[3]->setChecked(toolboxShown());
}

void ODImageDocumentWindowController::refreshRulers() {
  if (!scrollView_) return;
  const bool show = preferenceFlag("showRulers");
  scrollView_->setRulersVisible(show);
  auto data = state_->imageDocumentData();
  for (ODRulerView* ruler : {scrollView_->horizontalRulerView(), scrollView_->verticalRulerView()})
    if (ruler) ruler->setImageDocumentData(data);
  if (unitsPopup_) {
    unitsPopup_->setVisible(show);
    if (ODUserDefaultsBridge* prefs = preferences()) {
      const int index = unitsPopup_->findData(QVariant::fromValue(qlonglong(prefs->integerForKey("measurementUnits"))));
      if (index >= 0) unitsPopup_->setCurrentIndex(index);
    }
  }
  if (configControl_.size() == 4) {
    const QSignalBlocker quiet1(configControl_[1]), quiet2(configControl_[2]);
    configControl_[1]->setChecked(show);
    configControl_[2]->setChecked(data && preferenceFlag("useColorSyncMatching"));
    validateWithReason(configControl_[2], data && data->isProfileValid(),
                       data ? QObject::tr("The picture has no valid colour profile")
                            : awaitedStateReason(ODAwaitedState::picture));
  }
  refreshModeTitle();
}

void ODImageDocumentWindowController::refreshModeTitle() {
  const bool on = state_->isSpecialModeTurnedOn();
  // A special mode works without the palettes.
  if (on) temporaryHidePalettes(*this);
  else showAgainPalettes(*this);
  if (configControl_.size() == 4) {
    const QString leaveMode = QObject::tr("Leave the current mode first: it works without the palettes");
    validateWithReason(configControl_[0], !on, leaveMode);
    validateWithReason(configControl_[3], !on, leaveMode);
  }
  if (!modeTitleContainerView_) return;
  ODModeTitleView* bar = nullptr;
  switch (on ? state_->titleViewForSpecialMode() : ODModeTitleBar::none) {
    case ODModeTitleBar::cancel: bar = cancelTitleView; break;
    case ODModeTitleBar::unskew: bar = unskewTitleView; break;
    case ODModeTitleBar::filter: bar = filterTitleView; break;
    case ODModeTitleBar::brightnessContrast: bar = brightnessContrastTitleView; break;
    case ODModeTitleBar::none: break;
  }
  for (ODModeTitleView* each : {cancelTitleView.data(), unskewTitleView.data(), filterTitleView.data(),
                                brightnessContrastTitleView.data()})
    if (each) each->setVisible(each == bar);
  currentTitleView = bar;
  addModeTitleButtons(bar);
  modeTitleContainerView_->setVisible(bar != nullptr);
  if (!bar) return;
  bar->setTitle(QString::fromStdString(state_->titleForSpecialMode()));
  bar->setSubtitle(QString::fromStdString(state_->subtitleForSpecialMode().value_or("")));
  if (bar == unskewTitleView && unskewInfoField)
    unskewInfoField->setText(QString::fromStdString(state_->unskewInfoForSpecialMode().value_or("")));
}

// ---- The document's window -------------------------------------------------------------------

void ODImageDocumentWindowController::bindDocumentIfNeeded() {
  if (document() == boundDocument_) return;
  boundDocument_ = document();
  state_->setDocument(dynamic_cast<ODImageDocument*>(boundDocument_));
}

namespace {

/// The image windows shown so far, newest last.
std::vector<QPointer<QWidget>>& shownImageWindows() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

/// A window shown for the first time cascades from the newest image window still
/// visible: down and right by a title bar's height, back to the top-left of the screen's
/// free area where it would leave it. Windows opened together no longer cover each other.
void cascadeFromNewestImageWindow(QWidget* window) {
  auto& shown = shownImageWindows();
  std::erase_if(shown, [](const QPointer<QWidget>& w) { return !w; });
  QWidget* newest = nullptr;
  for (auto it = shown.rbegin(); it != shown.rend() && !newest; ++it)
    if ((*it)->isVisible() && *it != window) newest = *it;
  shown.emplace_back(window);
  if (!newest) return;
  const QScreen* screen = newest->screen() ? newest->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  constexpr int kStep = 24;
  QPoint at = newest->frameGeometry().topLeft() + QPoint(kStep, kStep);
  const QSize size = window->frameGeometry().size();
  if (at.x() + size.width() > free.right() + 1) at.setX(free.left());
  if (at.y() + size.height() > free.bottom() + 1) at.setY(free.top());
  window->move(at);
}

}  // namespace

QWidget* ODImageDocumentWindowController::buildNoticeBar() {
  noticeBar_ = new QFrame;
  auto* frame = static_cast<QFrame*>(noticeBar_.data());
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);
  QPalette colours = frame->palette();
  colours.setColor(QPalette::Window, QColor(255, 244, 204));
  colours.setColor(QPalette::WindowText, QColor(60, 45, 0));
  frame->setPalette(colours);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(8, 4, 4, 4);
  noticeField_ = new QLabel(frame);
  noticeField_->setWordWrap(true);
  noticeField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(noticeField_, 1);
  auto* close = new QPushButton(QObject::tr("Close Notice"), frame);
  close->setAccessibleName(close->text());
  QObject::connect(close, &QPushButton::clicked, frame, [frame] { frame->hide(); });
  row->addWidget(close);
  frame->hide();
  return frame;
}

void ODImageDocumentWindowController::showOpenNotice() {
  if (!noticeBar_ || !noticeField_) return;
  const auto data = state_->imageDocumentData();
  if (!data) return;
  const std::string notice = data->takeOpenNotice();
  if (notice.empty()) return;
  const QString text = QString::fromStdString(notice);
  noticeField_->setText(text);
  noticeField_->setAccessibleName(text);
  noticeBar_->show();
}

void ODImageDocumentWindowController::showWindow() {
  if (!window_) return;
  bindDocumentIfNeeded();
  showOpenNotice();
  QWidget* own = window_;
  if (!own->isVisible() && std::none_of(shownImageWindows().begin(), shownImageWindows().end(),
                                        [own](const QPointer<QWidget>& w) { return w == own; })) {
    cascadeFromNewestImageWindow(own);
    // The place was made with a frame guessed before the window manager drew one.
    keepFrameInWorkAreaWhenFramed(own);
  }
  if (standardFlag("ODDisableWindowAnimation", false) && window_->windowHandle())
    window_->windowHandle()->setProperty("_q_noAnimation", true);
  window_->show();
  window_->raise();
  window_->activateWindow();
  // The window is kept for the next launch from its first showing on, and noted again
  // as the application quits (its slices as they are then).
  if (!notesRestorableState_) {
    notesRestorableState_ = true;
    invalidateRestorableStateForWindow(*this);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                     [this] { invalidateRestorableStateForWindow(*this); });
  }
  if (!watchesScreen_ && window_->windowHandle()) {
    watchesScreen_ = true;
    backingScale_ = window_->devicePixelRatioF();
    QObject::connect(window_->windowHandle(), &QWindow::screenChanged, this, [this] {
      if (!window_) return;
      const double old = backingScale_;
      backingScale_ = window_->devicePixelRatioF();
      state_->windowDidChangeBackingProperties(old);
      // The restarted preview shows the open dialog's values again.
      if (effectPreviewDialog_ && imageView_->isInFullScreenPreviewMode())
        effectPreviewDialog_->postFullScreenPreviewNotificationIfNeed();
    });
  }
}

bool ODImageDocumentWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bottomBar_ && event->type() == QEvent::Resize) fitBottomBar();
  if (watched == window_ && event->type() == QEvent::Resize) state_->windowDidResize();
  if (watched == window_ && event->type() == QEvent::WindowActivate) {
    aimInfoPaletteAtWindow(*this);
    aimToolboxAtWindow(*this);
    aimInspectorPalettesAtWindow(*this);
    aimLayerPaletteAtWindow(*this);
    aimFilmAndTextPalettesAtWindow(*this);
    showAgainPalettes(*this);
    followToolWithPalettes(*this);
  }
  // Another window of the program, or another program, became active: the palettes
  // wait hidden (a palette or pop-up of this window taking the focus keeps them).
  if (watched == window_ && event->type() == QEvent::WindowDeactivate) {
    QPointer<ODImageDocumentWindowController> self = this;
    QTimer::singleShot(0, this, [self] {
      if (!self || !self->window_ || self->window_->isActiveWindow()) return;
      QWidget* active = QApplication::activeWindow();
      if (!active || qobject_cast<QMainWindow*>(active)) temporaryHidePalettes(*self);
    });
  }
  if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) alignPalettes(*this);
  // A sheet (a dialog modal to this window) hides the palettes while it is up; they come
  // back once its own handling is over.
  if (watched == window_ && event->type() == QEvent::WindowBlocked) forceHidePalettes(*this);
  if (watched == window_ && event->type() == QEvent::WindowUnblocked) {
    QPointer<ODImageDocumentWindowController> self = this;
    QTimer::singleShot(0, this, [self] {
      if (self) showAgainPalettes(*self);
    });
  }
  // Going full screen hides the palettes for the change and shows them again after it.
  if (watched == window_ && event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (window_->isFullScreen() && !(change->oldState() & Qt::WindowFullScreen)) {
      temporaryHidePalettes(*this, true);
      QPointer<ODImageDocumentWindowController> self = this;
      QTimer::singleShot(0, this, [self] {
        if (self) showAgainPalettes(*self, true);
      });
    }
  }
  // A key is about to be matched to the shortcuts: the items take the state they depend
  // on now, so that a key works whenever its command may run.
  // And again once the key's command has run (the next turn of the event loop): a command
  // a shortcut ran changes what the others may do (Select All enables Cut), and an item's
  // state is what the accessibility bus reads, not only what a menu shows when it opens.
  if (watched == window_ && event->type() == QEvent::ShortcutOverride) {
    validateWindowActions(window_);
    scheduleItemValidation();
  }
  if (watched == window_ && event->type() == QEvent::Show) scheduleItemValidation();
  // A running mode takes Return, Enter and Delete before the menus' shortcuts do.
  if (watched == window_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
      state_->isSpecialModeTurnedOn()) {
    auto* key = static_cast<QKeyEvent*>(event);
    std::uint32_t character = 0;
    switch (key->key()) {
      case Qt::Key_Return: character = kSpecialModeReturnKey; break;
      case Qt::Key_Enter: character = kSpecialModeEnterKey; break;
      case Qt::Key_Backspace: character = kSpecialModeDeleteKey; break;
      case Qt::Key_Delete: character = kSpecialModeForwardDeleteKey; break;
      default: break;
    }
    const Qt::KeyboardModifiers m = key->modifiers();
    const bool control = m & Qt::MetaModifier, option = m & Qt::AltModifier, command = m & Qt::ControlModifier;
    if (character && specialModeKey(character, control, option, command) != ODSpecialModeKey::none) {
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
      }
      if (specialModeKeyDown(*this, character, control, option, command)) return true;
    }
  }
  // A key no control used: the toolbox's hot keys choose a tool.
  if (watched == window_ && event->type() == QEvent::KeyPress && handleToolHotKey(*this, *static_cast<QKeyEvent*>(event)))
    return true;
  return QObject::eventFilter(watched, event);
}

void ODImageDocumentWindowController::setEffectPreviewDialog(ODEffectPreviewBaseDialog* dialog) {
  effectPreviewDialog_ = dialog;
}

bool ODImageDocumentWindowController::isBusy() const {
  if (jobRunning_) return true;
  auto data = state_ ? state_->imageDocumentData() : nullptr;
  return data && data->isBusy();
}

void ODImageDocumentWindowController::setJobRunning(bool running) {
  jobRunning_ = running;
  if (!window_) return;
  // The view keeps drawing its cached picture; it takes no mouse input meanwhile.
  if (QWidget* content = window_->centralWidget())
    validateWithReason(content, !running, QObject::tr("Wait for the work on the picture to end"));
}

void ODImageDocumentWindowController::waitForJob() {
  while (isBusy()) {
    drainMainQueue();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ODImageDocumentWindowController::close() {
  waitForJob();
  // Closed by the user, the window is not opened again at the next launch; closed by the
  // quitting application, it is, as it is now.
  const ODDocumentController* documents = ODDocumentController::sharedDocumentController();
  if (documents && documents->isTerminating()) invalidateRestorableStateForWindow(*this);
  else forgetRestorableStateOfWindow(*this);
  state_->windowWillClose();
  if (fullScreenWindow_) fullScreenWindow_->close();
  closeWindowForGood();
}

void ODImageDocumentWindowController::synchronizeWindowTitleWithDocumentName() {
  bindDocumentIfNeeded();
  if (!window_ || !document()) return;
  window_->setWindowTitle(QString::fromStdString(state_->windowTitleForDocumentDisplayName(document()->displayName())) +
                          QStringLiteral("[*]"));
  window_->setWindowModified(document()->isDocumentEdited());
}

void ODImageDocumentWindowController::prepareDocumentForSaving() {
  // A text still being typed ends as a text object first (its edit closed, nothing
  // selected), so the save holds it too.
  if (ODImageView* view = imageView(); view && view->hasEditedText()) view->setSelectedText(nullptr);
  state_->fetchEditedTextObject();
}

bool ODImageDocumentWindowController::hasTextToFlatten() const { return state_ && state_->hasTextToFlatten(); }

void ODImageDocumentWindowController::flattenAllTexts() {
  if (state_) state_->flattenAllTexts();
}

bool ODImageDocumentWindowController::hasValidPin() const { return state_ && state_->hasValidPin(); }

std::optional<bool> ODImageDocumentWindowController::canCloseDocument() { return canCloseDocumentInSpecialMode(*this); }

void ODImageDocumentWindowController::updateDocumentData() {
  if (document() != boundDocument_)
    bindDocumentIfNeeded();
  else
    state_->updateDocumentData(true);
  synchronizeWindowTitleWithDocumentName();
}

std::vector<ODScreenInfo> ODImageDocumentWindowController::screens() const {
  if (screens_) return screens_();
  std::vector<ODScreenInfo> all;
  QScreen* primary = QGuiApplication::primaryScreen();
  const QMargins frame = windowManagerFrameMargins(window_);
  const auto add = [&](QScreen* s) {
    // The rules place the window's inside, which the frame surrounds: the inside's room is
    // the free area less the frame on each side, so that the title bar stays on the
    // screen (a first window at the free area's corner had its title bar above it).
    const QRect free = s->availableGeometry();
    const QRect inside = free.marginsRemoved(frame);
    all.push_back({displayID(s), upward(s->geometry()), upward(inside)});
  };
  if (primary) add(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) add(s);
  return all;
}

void ODImageDocumentWindowController::setScreensForTesting(std::function<std::vector<ODScreenInfo>()> screens) {
  screens_ = std::move(screens);
}

void ODImageDocumentWindowController::setFilmTimerSource(std::shared_ptr<ODFilmTimerSource> timers) {
  state_->setFilmTimers(std::move(timers));
}

// ---- Full screen ---------------------------------------------------------------------------

void ODImageDocumentWindowController::enterFullScreenMode(QScreen* screen) {
  if (fullScreenWindow_) return;
  if (!screen) screen = window_ && window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  fullScreenWindow_ = new ODFullScreenWindow();
  fullScreenWindow_->view()->setDelegate(fullScreenDelegate_);
  fullScreenWindow_->view()->setImage(imageView_->contentImage());
  fullScreenWindow_->showOnScreen(screen);
}

void ODImageDocumentWindowController::endFullScreenMode(ODFullScreenView*) {
  if (!fullScreenWindow_) return;
  fullScreenWindow_->close();
  fullScreenWindow_ = nullptr;
  if (window_) window_->activateWindow();
}

}  // namespace od
