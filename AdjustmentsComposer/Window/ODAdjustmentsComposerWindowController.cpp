/*
 * Runs the one adjustments window: it loads a picture off the main thread, holds the effect stack
 * with its panels, renders the preview and writes the settings back as XMP. Choosing a picture
 * ends in setUrl, which clears the old state and queues a load; takeImageData then fills the
 * window. An edit arrives at effectDidChange, which marks the changes and starts the timer that
 * leads to a render. Queue work returns to the main thread through post, and load and render
 * results are dropped when fileURL_ no longer matches the path they began with. Leaving a changed
 * picture goes through a save or a question first.
 */
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"

#include "AdjustmentsComposer/Window/ODAdjustmentsBrowserFilterController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "AdjustmentsComposer/Effects/ODAdjustmentsComposerEntry.h"
#include "AdjustmentsComposer/Rules/ODComposerZoomRules.h"
#include "AdjustmentsComposer/Rules/ODToneAdjustmentControllers.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {

namespace {

// Set by sharedController on its first call and cleared by the destructor, so a call after the
// window's end builds a new window instead of returning a dangling pointer.
ODAdjustmentsComposerWindowController* sharedComposer = nullptr;
// The handler is a function-local static, built at the first use, so installing it does not depend
// on the order in which static objects start. It is empty until installAdjustmentsComposer sets
// it, and applyEffects tests for that before it calls it.
ODAdjustmentsComposerWindowController::NewDocumentHandler& newDocumentHandler() {
  static ODAdjustmentsComposerWindowController::NewDocumentHandler handler;
  return handler;
}


// The content modification date in nanoseconds; none for a missing file.
std::optional<std::int64_t> modificationDateOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The seconds are widened to 64 bits before the multiplication. A file changed at 2 s and 5 ns
  // gives 2000000005, so two writes within the same second still give different dates where the
  // file system keeps the nanoseconds.
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The window's restorable state between runs, kept with the preferences.
constexpr const char* kRestorableStateKey = "ODAdjustmentsComposerRestorableState";

// An unset preference counts as yes: the test for null comes first, and the stored value decides
// only when there is one.
bool restoresWindows() {
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  return defaults.objectForKey("ODRestoreWindows").isNull() || defaults.boolForKey("ODRestoreWindows");
}

// stat follows symbolic links, so a link to a file passes, while a folder, a broken link and an
// empty path do not.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// ---- The one composer ------------------------------------------------------------------------

ODAdjustmentsComposerWindowController* ODAdjustmentsComposerWindowController::sharedController() {
  // Creates the window on the first call. Code that must not bring up a composer just to ask it
  // something uses sharedControllerIfExists instead, which may return null.
  if (!sharedComposer) sharedComposer = new ODAdjustmentsComposerWindowController;
  return sharedComposer;
}

ODAdjustmentsComposerWindowController* ODAdjustmentsComposerWindowController::sharedControllerIfExists() {
  return sharedComposer;
}

// Fills the entry points that the rest of the program calls. The three that open something create
// the window when needed; the others ask only a window that exists and otherwise give the harmless
// answer: quitting is allowed, there are no changes, there is no photo.
void ODAdjustmentsComposerWindowController::installAdjustmentsComposer(NewDocumentHandler newDocument) {
  newDocumentHandler() = std::move(newDocument);
  auto& entry = adjustmentsComposerEntry();
  entry.openUrl = [](const std::string& path) { sharedController()->openUrl(path); };
  entry.openFolderUrl = [](const std::string& path) { sharedController()->openFolderUrl(path); };
  entry.finishProcessing = [] {
    if (auto* composer = sharedControllerIfExists()) composer->finishProcessing();
  };
  entry.mayTerminate = [] {
    auto* composer = sharedControllerIfExists();
    return !composer || composer->mayTerminate();
  };
  entry.unsavedChanges = [] {
    auto* composer = sharedControllerIfExists();
    return composer ? composer->unsavedChanges() : std::pair<std::string, std::string>();
  };
  entry.writeUnsavedChanges = [](const std::string& path) {
    auto* composer = sharedControllerIfExists();
    return composer && composer->writeUnsavedChanges(path);
  };
  // The second part of unsavedChanges serves as the flag here: it falls back to xmp when the photo
  // has no usable extension, so it is empty only when there is nothing to keep.
  entry.unsavedPhoto = [] {
    auto* composer = sharedControllerIfExists();
    return composer && !composer->unsavedChanges().second.empty() ? composer->url() : std::string();
  };
  entry.openWithKeptChanges = [](const std::string& photo, const std::string& copy, std::function<void()> taken) {
    sharedController()->openWithKeptChanges(photo, copy, std::move(taken));
  };
}

// Returns true once the opening has been started; the picture itself arrives later from the load
// queue. A missing dictionary, a missing entry, an entry that is not a string and an empty path
// all end in false without creating the window.
bool ODAdjustmentsComposerWindowController::restoreWindow() {
  if (!restoresWindows()) return false;
  const PropertyValue::Dictionary state = UserDefaults::standardUserDefaults().dictionaryForKey(kRestorableStateKey);
  const PropertyValue* stored = state ? state->objectForKey("ODVarnelFileURL") : nullptr;
  const std::string* path = stored ? stored->asString() : nullptr;
  // Without a picture there is nothing to restore: no empty composer comes back.
  if (!path || path->empty()) return false;
  sharedController()->openUrl(*path);
  return true;
}

void ODAdjustmentsComposerWindowController::forgetRestorableWindow() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (!defaults.objectForKey(kRestorableStateKey).isNull()) defaults.removeObjectForKey(kRestorableStateKey);
}

void ODAdjustmentsComposerWindowController::invalidateRestorableState() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The state is stored only for a visible window with a picture and removed in any other case, so
  // an old path does not stay behind. Because of the visibility test, openUrl shows the window
  // before it sets the path.
  if (!restoresWindows() || fileURL_.empty() || !isVisible()) {
    if (!defaults.objectForKey(kRestorableStateKey).isNull()) defaults.removeObjectForKey(kRestorableStateKey);
    return;
  }
  auto state = std::make_shared<ODOrderedDictionary>();
  state->setObject(PropertyValue(fileURL_), "ODVarnelFileURL");
  defaults.setObject(PropertyValue(state), kRestorableStateKey);
}

ODAdjustmentsComposerWindowController::ODAdjustmentsComposerWindowController() {
  setObjectName(QStringLiteral("ODAdjustmentsComposerWindow"));
  setWindowTitle(tr("Varnel"));
  // The order of the steps below matters. The controller classes are registered before
  // makeControllers builds the stack, and the widgets exist before it too, because the stack's
  // hooks and the list reach into them.
  ODImageAdjustmentController::registerControllerClasses();
  imageEffects_ = ODImageEffects::defaultEffectSet();
  imageEffects_.sortInDefaultOrder();
  // All three queues count in serviceGroup_, so one wait on the group covers loading, saving and
  // rendering together.
  dataLoadQueue_ = std::make_unique<ODComposerQueue>(kComposerDataLoadQueue, serviceGroup_);
  dataSaveQueue_ = std::make_unique<ODComposerQueue>(kComposerDataSaveQueue, serviceGroup_);
  previewUpdateQueue_ = std::make_unique<ODComposerQueue>(kComposerPreviewUpdateQueue, serviceGroup_);
  itemDataSource_ = ODImageAdjustmentBrowserView::makeItemDataSource();
  buildWindow();
  makeControllers();
  observePreferences();
  installPresetsMenu();
  runWindowExtenders();
  // Runs last because setZoom writes to both preview views and the zoom controls, which the steps
  // above have made. Presence is tested separately so that a missing value gives 1.0 and not
  // whatever number an absent key reads as.
  const PropertyValue stored = UserDefaults::standardUserDefaults().objectForKey("ODImageAdjustmentsZoom");
  setZoom(stored.isNull() ? 1.0 : UserDefaults::standardUserDefaults().doubleForKey("ODImageAdjustmentsZoom"));
}

ODAdjustmentsComposerWindowController::~ODAdjustmentsComposerWindowController() {
  *alive_ = false;
  // Queue blocks use this window directly, so its members may go only after the last block has
  // ended. With alive_ already false, load and render blocks that have not begun return at once
  // and posted results are dropped, but a save that is still queued is written to its end.
  serviceGroup_.wait();
  // The crop panel's controller outlives this window's members: it stops observing first.
  for (const auto& c : stack_->effectControllers())
    if (auto crop = std::dynamic_pointer_cast<ODCropAndStraightenImageAdjustmentController>(c))
      crop->setComposerWindowController(nullptr);
  for (std::uint64_t token : defaultsObservations_) removeUserDefaultsObserver(token);
  if (colorMatchingObservation_)
    if (ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults())
      prefs->removeObserver(colorMatchingObservation_);
  unwatchFile();
  // The child widgets are destroyed by the base class after this class's members are gone. Without
  // these resets, a call from the strip or the list during that time would reach a window that is
  // half taken down.
  browserView_->setViewDelegate(nullptr);
  itemDataSource_->setCurrentView(nullptr);
  listView_->setDataSource(nullptr);
  for (auto& [controller, view] : controllerViews_) delete view.data();
  if (sharedComposer == this) sharedComposer = nullptr;
}

void ODAdjustmentsComposerWindowController::buildWindow() {
  resize(1100, 720);
  // The list column beside the preview over the strip.
  verticalDoubleSplitView_ = new ODAdjustmentsSplitView(Qt::Horizontal, this);
  auto* split = verticalDoubleSplitView_;
  listScroll_ = new QScrollArea(split);
  listScroll_->setWidgetResizable(false);
  listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listScroll_->setMinimumWidth(int(ODComposerSplitRules::kLeftPaneMinimum));
  listScroll_->setMaximumWidth(int(ODComposerSplitRules::kLeftPaneMaximum));
  listView_ = new ODImageAdjustmentListView;
  listScroll_->setWidget(listView_);
  // With setWidgetResizable(false) the scroll area leaves the list's size alone. The filter lets
  // eventFilter see the viewport change size, and it lays the list out for the new width.
  listScroll_->viewport()->installEventFilter(this);
  horizontalSplitView_ = new ODAdjustmentsSplitView(Qt::Vertical, split);
  previewStack_ = new QStackedWidget(horizontalSplitView_);
  imageScrollView_ = new ODAdjustmentsPreviewScrollView(previewStack_);
  imageScrollView_->setObjectName(QStringLiteral("imageScrollView"));
  imageScrollView_->setAlignment(Qt::AlignCenter);
  // The view sets its own size from the zoom, so the scroll area must not stretch it to the
  // viewport; a picture larger than the viewport scrolls and a smaller one is centred.
  imageScrollView_->setWidgetResizable(false);
  imageView_ = new ODImageAdjustmentPreviewView;
  imageView_->setObjectName(QStringLiteral("imageView"));
  imageView_->setAccessibleName(tr("Preview"));
  imageView_->setDelegate(this);
  imageScrollView_->setWidget(imageView_);
  previewStack_->addWidget(imageScrollView_);
  // The crop and straighten tools' view takes the preview's place while one is active.
  cropScrollView_ = new ODAdjustmentsPreviewCropScrollView(previewStack_);
  cropScrollView_->setObjectName(QStringLiteral("cropScrollView"));
  cropView_ = new ODImageAdjustmentCropPreviewView;
  cropView_->setObjectName(QStringLiteral("cropView"));
  cropView_->setAccessibleName(tr("Crop Preview"));
  cropView_->setDelegate(this);
  cropScrollView_->setWidget(cropView_);
  previewStack_->addWidget(cropScrollView_);
  browserView_ = new ODImageAdjustmentBrowserView;
  browserView_->setDataSource(itemDataSource_);
  browserView_->setViewDelegate(this);
  browserView_->setContextMenuFiller([this](QMenu& menu) { fillStripContextMenu(menu); });
  // The shared pointer has a deleter that does nothing, because the widget belongs to its Qt
  // parent. Nothing here keeps the strip alive for the data source, which is why the destructor
  // takes the pointer back.
  itemDataSource_->setCurrentView(std::shared_ptr<ODItemDataSourceView>(browserView_, [](ODItemDataSourceView*) {}));
  browserView_->setVisibleInContainer(true);
  horizontalSplitView_->addWidget(previewStack_);
  // The strip with its rating and label filter's pull-down above it.
  auto* stripPane = new QWidget;
  auto* stripLayout = new QVBoxLayout(stripPane);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(0);
  filterController_ = new ODAdjustmentsBrowserFilterController(stripPane);
  filterController_->setDataSources({itemDataSource_});
  auto* filterBar = new QHBoxLayout;
  filterBar->setContentsMargins(4, 2, 4, 2);
  filterBar->addWidget(filterController_->filterPopup());
  filterBar->addStretch(1);
  stripLayout->addLayout(filterBar);
  stripLayout->addWidget(browserView_, 1);
  horizontalSplitView_->addWidget(stripPane);
  // The strip may collapse, the preview never; open, the strip keeps the divider's limits.
  horizontalSplitView_->setCollapsible(0, false);
  horizontalSplitView_->setCollapsible(1, true);
  browserView_->setMinimumHeight(int(ODComposerSplitRules::kStripMinimumHeight));
  browserView_->setMaximumHeight(int(ODComposerSplitRules::kStripMaximumHeight));
  horizontalSplitView_->setStretchFactor(0, 1);
  horizontalSplitView_->setStretchFactor(1, 0);
  // QSplitter treats these as proportions when they do not add up to the real height. 560 to 140
  // is four to one, so 600 pixels would be shared as 480 and 120 as far as the panes' limits
  // allow.
  horizontalSplitView_->setSizes({560, 140});
  // Insertion order fixes the indexes used below: 0 is the list column and 1 is the side with
  // preview and strip. The stretch factors then give extra window width to the preview and leave
  // the column as it is.
  split->addWidget(listScroll_);
  split->addWidget(horizontalSplitView_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({int(ODComposerSplitRules::kLeftPaneMinimum), 770});
  setCentralWidget(split);

  progressIndicator_ = new QProgressBar;
  // Equal minimum and maximum make QProgressBar show a moving busy sign without a percentage, as
  // the length of the work is not known.
  progressIndicator_->setRange(0, 0);
  progressIndicator_->setMaximumWidth(80);
  progressIndicator_->setVisible(false);
  status_ = new QLabel;
  status_->setAccessibleName(tr("Status"));
  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(progressIndicator_);
  ratingPopUp_ = new QComboBox;
  ratingPopUp_->setAccessibleName(tr("Rating"));
  ratingPopUp_->addItem(tr("No Rating"));
  // The entry's position is the rating itself: 0 is the text for no rating and position 3 shows
  // three stars. setFileRating and showRatingInControls use the index without any conversion.
  for (int stars = 1; stars <= 5; ++stars) ratingPopUp_->addItem(QString(stars, QChar(0x2605)));
  // QComboBox sends activated for a choice by the user, not for setCurrentIndex. So showing a
  // picture's rating or label in these boxes does not write it back to the file.
  connect(ratingPopUp_, &QComboBox::activated, this, [this](int index) { setFileRating(index); });
  labelPopUp_ = new QComboBox;
  labelPopUp_->setAccessibleName(tr("Label"));
  // The position of a name is the number stored as the label, so Blue is 4. The order must stay
  // the same as in fillStripContextMenu, or the two menus would store different labels under one
  // name.
  for (const char* name : {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"})
    labelPopUp_->addItem(tr(name));
  connect(labelPopUp_, &QComboBox::activated, this, [this](int index) { setFileLabel(index); });
  statusBar()->addPermanentWidget(ratingPopUp_);
  statusBar()->addPermanentWidget(labelPopUp_);

  QMenu* file = menuBar()->addMenu(tr("File"));
  connect(file, &QMenu::aboutToShow, this, [this] { updateStackActions(); });
  saveAction_ = file->addAction(tr("Save"), QKeySequence::Save, this, [this] { saveEffects(); });
  saveAsAction_ = file->addAction(tr("Save As\u2026"), QKeySequence::SaveAs, this, [this] { saveAsEffects(); });
  applyAction_ = file->addAction(tr("Apply"), QKeySequence(Qt::CTRL | Qt::Key_E), this, [this] { applyEffects(); });
  file->addSeparator();
  file->addAction(tr("Close"), QKeySequence::Close, this, [this] { close(); });
  file->addSeparator();
  revertAction_ = file->addAction(tr("Revert to Saved"), this, [this] { revertToSaved(); });
  QMenu* edit = menuBar()->addMenu(tr("Edit"));
  undoAction_ = edit->addAction(tr("Undo"), QKeySequence::Undo, this, [this] { undo(); });
  redoAction_ = edit->addAction(tr("Redo"), QKeySequence::Redo, this, [this] { redo(); });
  edit->addSeparator();
  resetAllAction_ = edit->addAction(tr("Reset All"), this, [this] { resetAll(); });
  connect(edit, &QMenu::aboutToShow, this, [this] { updateUndoActions(); });
  QMenu* go = menuBar()->addMenu(tr("Go"));
  connect(go, &QMenu::aboutToShow, this, [this] { updateBrowsingActions(); });
  previousAction_ = go->addAction(tr("Previous Image"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this,
                                  [this] { previousImage(); });
  nextAction_ = go->addAction(tr("Next Image"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight), this,
                              [this] { nextImage(); });
  saveAndNextAction_ = go->addAction(tr("Save and Next Image"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight),
                                     this, [this] { saveAndNextImage(); });
  QMenu* view = menuBar()->addMenu(tr("View"));
  view->setObjectName(QStringLiteral("viewMenu"));
  view->addAction(tr("Zoom In"), QKeySequence::ZoomIn, this, [this] { zoomIn(); })->setObjectName("zoomIn");
  view->addAction(tr("Zoom Out"), QKeySequence::ZoomOut, this, [this] { zoomOut(); })->setObjectName("zoomOut");
  view->addAction(tr("Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { setZoom(1); });
  buildZoomAndToolControls();
  // These start disabled and takeImageData enables them when a picture has arrived. Each carries
  // its reason, so a disabled command can say what has to be done first.
  for (QAction* a : {saveAction_, saveAsAction_, applyAction_, undoAction_, redoAction_, resetAllAction_, revertAction_,
                     previousAction_, nextAction_, saveAndNextAction_})
    validateWithReason(a, false, noPictureReason());
  validateWithReason(ratingPopUp_, false, noPictureReason());
  validateWithReason(labelPopUp_, false, noPictureReason());

  previewTimer_ = new QTimer(this);
  previewTimer_->setSingleShot(true);
  connect(previewTimer_, &QTimer::timeout, this, [this] { firePreviewTimer(); });
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString&) { presentedItemDidChange(); });
}

void ODAdjustmentsComposerWindowController::makeControllers() {
  // The stack reports through these hooks instead of knowing the window. They capture this, which
  // works because the window owns the stack.
  ODComposerAdjustmentStack::Hooks hooks;
  hooks.imageLoaded = [this] { return imageData_ != nullptr; };
  hooks.effectChanged = [this](const ODImageEffectPtr&) { effectDidChange(); };
  hooks.controllerNeedsRefresh = [this](const ODImageAdjustmentController::Ptr& c, bool reloaded) {
    refreshController(c, reloaded);
  };
  // Views are made before the list is told of the change, because the list then asks
  // subviewForIndex, which only looks in controllerViews_ and gives null for a controller without
  // an entry. Existing views are kept, so a panel that comes back is the same widget as before.
  hooks.listChanged = [this](std::size_t index) {
    // Panels of controllers that came back (undo of a removal) are made on first show.
    for (const auto& c : stack_->effectControllers())
      if (!controllerViews_.count(c.get())) controllerViews_[c.get()] = makeControllerView(c);
    listView_->noteNumberOfItemsChanged(index);
  };
  hooks.toolToNone = [this] { setCurrentTool(0); };
  stack_ = std::make_unique<ODComposerAdjustmentStack>(imageEffects_, undoManager(), std::move(hooks));
  undoManager().setChangeObserver([this](ODUndoChange) { updateUndoActions(); });
  // Set after stack_ exists, since titleForIndex and the other answers read the stack without a
  // test, and before the controllers are added, so that the list's first questions are answered.
  listView_->setDataSource(this);
  stack_->addControllersForImageAdjustments();
  for (const auto& c : stack_->effectControllers())
    if (auto white = std::dynamic_pointer_cast<ODWhiteCorrectionImageAdjustmentController>(c))
      white->setComposerToolToggle([this] { togleWhitePointColorTool(); });
  // The crop controller gets a plain pointer to this window and can live longer than it; the
  // destructor takes the pointer back.
  for (const auto& c : stack_->effectControllers())
    if (auto crop = std::dynamic_pointer_cast<ODCropAndStraightenImageAdjustmentController>(c))
      crop->setComposerWindowController(this);
}

void ODAdjustmentsComposerWindowController::setCurrentTool(int tool) { switchTool(tool); }

void ODAdjustmentsComposerWindowController::togleWhitePointColorTool() {
  // Tool 3 is the colour picker and 0 is no tool. From any other tool this switches to 3 when a
  // picture is shown; when the picker is already on, or there is no picture, the result is 0.
  setCurrentTool(currentTool_ == 3 || !imageData_ ? 0 : 3);
}

void ODAdjustmentsComposerWindowController::previewViewPickColorInPoint(ODImageAdjustmentPreviewView*,
                                                                        CGPoint point) {
  // The scale is used as a divisor below, so a scale that is zero, negative or not a number is
  // refused here; written as a negated comparison, the test catches all three.
  if (currentTool_ != 3 || !imageData_ || !(imageDataScaleApplied_ > 0)) return;
  const CGSize full = CGSizeMake(double(imageData_->imageWidth()), double(imageData_->imageHeight()));
  // The clicked point is in pixels of the scaled working copy. Dividing by the scale leads back to
  // the full picture: x 200 at a scale of 0.5 is column 400.
  CGPoint p = CGPointMake(point.x / imageDataScaleApplied_, point.y / imageDataScaleApplied_);
  // While the picker is on, the preview shows the picture with its crop applied, so the point
  // counts from the cropped frame. An active, usable crop that differs from its default maps it
  // back to the uncropped picture, from which the colour is read.
  if (const ODImageEffectCropAndStraighten* crop = imageEffects_.cropEffect();
      crop && crop->isActive() && crop->hasNonDefaultSettings() && crop->isUsableCrop())
    p = crop->imagePointForCropPoint(p, full);
  // The picking reads the ready-to-draw picture with the same bottom-left origin.
  const double x = std::clamp(std::floor(p.x), 0.0, std::max(0.0, full.width - 1));
  // A click on the far edge can come out one past the last pixel: with a height of 3000, 3000.0
  // becomes 2999. The inner max keeps the upper bound from falling below the lower one, which
  // std::clamp does not allow.
  const double y = std::clamp(std::floor(p.y), 0.0, std::max(0.0, full.height - 1));
  double rgb[3] = {0, 0, 0};
  const ODColorRef picked = imageData_->getColorAtPoint(CGPointMake(x, y));
  if (picked && picked->calibratedRGBComponents(rgb)) {
    for (const auto& c : stack_->effectControllers())
      if (auto white = std::dynamic_pointer_cast<ODWhiteCorrectionImageAdjustmentController>(c))
        white->setColor(ArchivedColor::colorWithCalibratedRed(rgb[0], rgb[1], rgb[2], 1));
  }
  // One click ends the picking, also when no colour could be read; the white correction then keeps
  // the colour it had.
  setCurrentTool(0);
}

void ODAdjustmentsComposerWindowController::refreshController(const ODImageAdjustmentController::Ptr& controller,
                                                              bool) {
  const auto view = controllerViews_.find(controller.get());
  // A controller without a view, or with a view that is not a slider panel, is passed over here:
  // the cast gives null for it.
  if (view != controllerViews_.end())
    if (auto* panel = qobject_cast<ODSliderPanel*>(view->second.data())) panel->refresh();
  // The crop effect's settings came from outside (undo, a reset): the crop view and
  // the fields follow.
  if (std::dynamic_pointer_cast<ODCropAndStraightenImageAdjustmentController>(controller)) {
    // The crop view is worked out again only while it is in the preview's place. The three keys
    // are announced in either case, so that number fields bound to them read the new values.
    if (imageViewHidden()) applyCropInCropView();
    for (const char* key : {"cropWidth", "cropHeight", "cropAngle"}) announceCrop(key);
  }
  listView_->updateSwitches();
}

QString ODAdjustmentsComposerWindowController::noPictureReason() {
  return tr("Choose a picture in the strip first: none is shown");
}

void ODAdjustmentsComposerWindowController::updateUndoActions() {
  if (!undoAction_) return;
  ODUndoManager& manager = undoManager();
  const std::string undoName = manager.undoActionName(), redoName = manager.redoActionName();
  // The step's name is translated separately and put into the sentence, so a step called Crop
  // reads as Undo Crop and languages with another word order still work. Without a name the plain
  // word is shown.
  undoAction_->setText(undoName.empty() ? tr("Undo") : tr("Undo %1").arg(tr(undoName.c_str())));
  redoAction_->setText(redoName.empty() ? tr("Redo") : tr("Redo %1").arg(tr(redoName.c_str())));
  const bool loaded = imageData_ != nullptr;
  validateWithReason(undoAction_, loaded && manager.canUndo(),
                     loaded ? awaitedStateReason(ODAwaitedState::undoStep) : noPictureReason());
  validateWithReason(redoAction_, loaded && manager.canRedo(),
                     loaded ? awaitedStateReason(ODAwaitedState::redoStep) : noPictureReason());
  updateStackActions();
}

void ODAdjustmentsComposerWindowController::updateStackActions() {
  if (!revertAction_ || !resetAllAction_) return;
  const bool loaded = imageData_ != nullptr;
  // Reverting without a change since the load or the last save, or resetting a stack
  // that is all at its defaults, would only add an undo step that changes nothing.
  validateWithReason(revertAction_, loaded && hasChanges_,
                     loaded ? tr("Nothing changed since the picture was loaded or saved: change an adjustment first")
                            : noPictureReason());
  const auto& effects = imageEffects_.effects();
  validateWithReason(resetAllAction_,
                     loaded && std::any_of(effects.begin(), effects.end(), [](const ODImageEffectPtr& e) {
                       // An effect that is switched off counts as changed even when its values are
                       // at their defaults. With all effects on and at their defaults the command
                       // is disabled; switching one of them off enables it.
                       return !e->isActive() || e->hasNonDefaultSettings();
                     }),
                     loaded ? tr("Every adjustment is on and at its default already: change one first")
                            : noPictureReason());
}

void ODAdjustmentsComposerWindowController::undo() {
  if (!imageData_) return;
  undoManager().undo();
  updateUndoActions();
}

void ODAdjustmentsComposerWindowController::redo() {
  if (!imageData_) return;
  undoManager().redo();
  updateUndoActions();
}

void ODAdjustmentsComposerWindowController::resetAll() {
  if (!imageData_) return;
  stack_->resetAll();
}

void ODAdjustmentsComposerWindowController::revertToSaved() {
  if (!imageData_) return;
  stack_->revertToSaved([this] { updateAdjustmentsWithXMP(xmpData_.get()); });
  // The settings are the saved ones again: nothing is left to save (an undo of the
  // revert brings its changes back as changes).
  changesLetGo();
  updateStackActions();
}

void ODAdjustmentsComposerWindowController::dragItemAtIndex(std::size_t from, std::size_t to) {
  stack_->moveAdjustmentAtIndex(from, to);
}

// Gives seconds as a fraction and is the one time source for the preview scheduler. A set clock_
// replaces the real clock; otherwise the steady clock is used, so that a change of the system's
// date cannot delay or hurry a render.
double ODAdjustmentsComposerWindowController::now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Brings work from a queue to the main thread. The flag is tested there, right before the work
// runs, and the window is destroyed on that same thread, so it cannot go away between the test and
// the work. The functions passed in can therefore use this without a test of their own. The call
// is queued even when it comes from the main thread itself.
void ODAdjustmentsComposerWindowController::post(std::function<void()> work) {
  std::weak_ptr<bool> alive = alive_;
  QMetaObject::invokeMethod(
      qApp,
      [alive, work = std::move(work)] {
        if (auto a = alive.lock(); a && *a) work();
      },
      Qt::QueuedConnection);
}

std::string ODAdjustmentsComposerWindowController::currentUrlForQueues() const {
  // fileURL_ belongs to the main thread. The queues read this second copy under the mutex, and
  // they get it by value, so the string cannot change while they compare it.
  std::lock_guard lock(urlMutex_);
  return urlForQueues_;
}

QString ODAdjustmentsComposerWindowController::statusText() const { return status_->text(); }

void ODAdjustmentsComposerWindowController::showFailure(const QString& text) { status_->setText(text); }

// ---- Selecting and loading ------------------------------------------------------------------

void ODAdjustmentsComposerWindowController::openUrl(const std::string& path) {
  if (hasChanges_ && imageData_ && path != fileURL_) {
    // The changes are saved (or, locked, discarded) before another image opens.
    if (documentIsLocked()) alertURL_ = path;
    // The retry runs openUrl from the start. By then hasChanges_ is false, because both the save
    // and the discard clear it before they call on, so the second pass goes on to the opening. A
    // failed save or a cancel leaves the present picture in place.
    leaveImageThen([this, path] { openUrl(path); });
    return;
  }
  show();
  raise();
  activateWindow();
  // The strip goes to the picture's folder first, so that setUrl can find the picture's item there
  // and select it. For /a/b.jpg the folder is /a.
  if (!path.empty()) setBrowserUrl(std::filesystem::path(path).parent_path().string());
  setUrl(path);
  invalidateRestorableState();
}

void ODAdjustmentsComposerWindowController::changesLetGo() {
  // The exchange below empties keptCopyGoes_ before it is called, so the kept copy is let go once,
  // even if that call should lead back here or both a save and a following load come through.
  hasChanges_ = false;
  // Written to the photo or discarded: the kept copy they were given back from goes.
  if (std::function<void()> goes = std::exchange(keptCopyGoes_, nullptr)) goes();
}

void ODAdjustmentsComposerWindowController::openWithKeptChanges(const std::string& photo, const std::string& copy,
                                                                std::function<void()> taken) {
  // Recorded before openUrl, because loadImageData collects it on the way. If another picture's
  // changes have to be saved first, the record waits until that is done.
  keptChanges_ = KeptChanges{photo, copy, std::move(taken)};
  // setUrl returns at once for the path already shown. Emptying the path makes the same photo
  // count as a new one and load again.
  if (photo == fileURL_ && !hasChanges_) {
    // Shown already: loaded again with the kept changes.
    fileURL_.clear();
  }
  openUrl(photo);
}

void ODAdjustmentsComposerWindowController::openFolderUrl(const std::string& folder) {
  if (hasChanges_ && imageData_) {
    if (documentIsLocked()) alertURL_ = folder;
    leaveImageThen([this, folder] { openFolderUrl(folder); });
    return;
  }
  setBrowserUrl(folder);
  if (browserView_->numberOfItems() > 0) {
    // The strip's first picture, as the strip shows it (sorted, filtered by rating and
    // label): a file the strip leaves out would count as locked.
    show();
    raise();
    activateWindow();
    // Clearing the path first lets the strip's first picture load even when it is the one already
    // shown, since setUrl skips an equal path only when it is not empty.
    setUrl(std::string());
    browserView_->selectItemAtIndex(0, false, false);
    browserView_->scrollToItemAtIndex(0);
    invalidateRestorableState();
    return;
  }
  // The strip has not listed the folder yet: its first visible file by name.
  QDir dir(QString::fromStdString(folder));
  // Without the Hidden filter QDir leaves out hidden files, and the sorting ignores case. For a
  // folder with a.xmp, B.jpg and c.png the loop skips the first and opens B.jpg. If no file
  // remains, the window opens without a picture.
  const QStringList files = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : files) {
    const QString suffix = QFileInfo(name).suffix().toUpper();
    if (suffix == "XMP" || suffix == "TXT" || suffix == "HTML" || suffix == "MOV") continue;
    openUrl(dir.absoluteFilePath(name).toStdString());
    return;
  }
  openUrl(std::string());
}

void ODAdjustmentsComposerWindowController::setUrl(const std::string& path) {
  // Choosing the shown picture again must not throw away its edits by a new load. The empty path
  // is exempt, so clearing the window goes through even when nothing is shown.
  if (!path.empty() && path == fileURL_) return;
  unwatchFile();
  fileURL_ = path;
  {
    std::lock_guard lock(urlMutex_);
    urlForQueues_ = path;
  }
  // Forgotten until loadImageData notes the new file's date, so that the old file's date is not
  // compared with the new one.
  knownModificationDate_.reset();
  invalidateRestorableState();
  selectShownItemInStrip();
  loadImageData();
}

std::string ODAdjustmentsComposerWindowController::browserUrl() const { return itemDataSource_->currentPath(); }

void ODAdjustmentsComposerWindowController::setBrowserUrl(const std::string& folder) {
  if (folder.empty()) return;
  // Setting the folder that is already shown is skipped, so the strip does not start over when
  // just another picture of it is opened.
  if (folder != itemDataSource_->currentPath()) itemDataSource_->setCurrentPath(folder);
  selectShownItemInStrip();
}

void ODAdjustmentsComposerWindowController::selectShownItemInStrip() {
  if (fileURL_.empty()) return;
  const ODItem::Ptr item = browserView_->itemForKey(fileURL_);
  if (!item) return;
  // setUrl stores fileURL_ before it comes here, so a selection notice that leads back to setUrl
  // ends at its test for an equal path and not in an endless round. The item may also be missing,
  // when the folder is not listed yet or the filter hides it; the selection then stays as it is.
  if (!item->isSelected() || browserView_->selectedItems().size() != 1) browserView_->selectItemAlone(item);
  browserView_->scrollToItemAtIndex(browserView_->indexOfItem(item));
}

void ODAdjustmentsComposerWindowController::selectionDidChangeInView(ODImageAdjustmentBrowserView& view) {
  emit exportButtonEnabledChanged();
  // The first selected file becomes the picture; a cleared selection keeps it.
  for (const ODItem::Ptr& item : view.selectedItems()) {
    // Folders in a mixed selection are passed over, so a selection of a folder and two pictures
    // shows the first of the two.
    if (!item || item->isFolder()) continue;
    setUrl(item->url());
    return;
  }
}

ODUndoManager& ODAdjustmentsComposerWindowController::undoManager() {
  if (!undoManager_) undoManager_ = std::make_unique<ODUndoManager>();
  return *undoManager_;
}

void ODAdjustmentsComposerWindowController::observePreferences() {
  // Observers may run on the changing thread: the work hops to the window's.
  std::weak_ptr<bool> alive = alive_;
  // There are two tokens because the work crosses threads: the observer only hands on a weak
  // reference, and the queued part tests it on the main thread before it touches any widget. The
  // observer itself is removed in the destructor.
  defaultsObservations_.push_back(addUserDefaultsObserver(
      UserDefaults::standardUserDefaults(), "ODBrowserShowHiddenFilesAndFolders", [this, alive](const std::string&) {
        std::weak_ptr<bool> again = alive;
        QMetaObject::invokeMethod(
            qApp,
            [this, again] {
              if (auto a = again.lock(); !a || !*a) return;
              browserView_->deselectAllItemsAndNotify(false, nullptr);
              // The folder looks at its children's visibility again, then the strip's
              // list is built anew.
              if (const ODItem::Ptr folder = itemDataSource_->currentItem()) folder->refresh();
              itemDataSource_->refreshItems();
              // A hidden folder shown while hidden files were shown is left.
              if (ODItem::checkItemsVisibility() && !isFileVisibleAtPath(itemDataSource_->currentPath()))
                itemDataSource_->setCurrentItem(nullptr);
              selectShownItemInStrip();
            },
            Qt::QueuedConnection);
      }));
  if (ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults())
    colorMatchingObservation_ = prefs->addObserver("useColorSyncMatching", [this, alive](const std::string&, KeyValueChange change) {
      // Observers also hear about a change before it happens. Only the notice after it counts, as
      // a preview requested earlier could still use the old setting.
      if (change != KeyValueChange::didChange) return;
      std::weak_ptr<bool> again = alive;
      QMetaObject::invokeMethod(
          qApp,
          [this, again] {
            if (auto a = again.lock(); a && *a && imageData_) updatePreview();
          },
          Qt::QueuedConnection);
    });
}

void ODAdjustmentsComposerWindowController::updateOperationStarted() {
  // The progress bar relies on pairs: work that calls this needs one updateOperationFinished on
  // each way out. That is why the queue blocks post it for stale paths and for failures as well; a
  // missed one would leave the bar showing.
  if (operations_.started()) progressIndicator_->setVisible(true);
}

void ODAdjustmentsComposerWindowController::updateOperationFinished() {
  if (operations_.finished()) progressIndicator_->setVisible(false);
}

void ODAdjustmentsComposerWindowController::loadImageData() {
  updateOperationStarted();
  // Changes are dropped here without a question, so whoever starts a load has saved them or asked
  // before.
  changesLetGo();
  if (undoManager_) undoManager_->removeAllActions();
  status_->clear();
  setWindowTitle(tr("Varnel"));
  // From here until takeImageData there is no picture. Undo, reset, save and effectDidChange test
  // imageData_ and do nothing in that time, so an edit cannot be credited to the picture that has
  // just left.
  imageData_.reset();
  emit exportButtonEnabledChanged();
  imageDataScaled_.reset();
  imageDataWithEffects_.reset();
  imageDataScaleApplied_ = 1;
  previewImage_ = previewImageWoCrop_ = previewImageWithCropOnly_ = QImage();
  convertedPlainSource_ = {};
  // The previous picture's buffers go with it (a render still running keeps its own).
  previewBuffers_ = std::make_shared<ODComposerPreviewBuffers>();
  setCurrentTool(0);
  for (QAction* a : {saveAction_, saveAsAction_, applyAction_, resetAllAction_, revertAction_})
    validateWithReason(a, false, noPictureReason());
  updateUndoActions();
  // An empty path, a folder or a file that is gone ends here with an empty window. The operation
  // started above has to be finished on this way out too.
  if (!isRegularFile(fileURL_)) {
    updateOperationFinished();
    return;
  }
  watchFile();
  ++loadsStarted_;
  // The date is taken before the file is read. If another program writes during the read, the
  // later notice finds a date different from this one and the picture is loaded again, instead of
  // an old content passing as current.
  knownModificationDate_ = modificationDateOf(fileURL_);
  const std::string url = fileURL_;
  // Kept changes of this photo come with its load; another photo's are dropped.
  std::optional<KeptChanges> kept;
  if (keptChanges_ && keptChanges_->photo == url) kept = keptChanges_;
  keptChanges_.reset();
  std::weak_ptr<bool> alive = alive_;
  dataLoadQueue_->async([this, alive, url, kept] {
    // A later selection makes this load stale before it starts.
    {
      auto a = alive.lock();
      if (!a || !*a) return;
    }
    // With picture A and then B chosen quickly, A's block finds B's path here and skips the costly
    // read, only reporting its operation as finished.
    if (currentUrlForQueues() != url) {
      post([this] { updateOperationFinished(); });
      return;
    }
    auto result = std::make_shared<ODComposerLoadResult>(loadComposerImage(url));
    std::shared_ptr<ODXMPMetaData> keptXMP;
    // The copy is read for its adjustments alone; picture and original XMP come from the photo. If
    // the photo cannot be read, the copy is not touched.
    if (kept && result->image) keptXMP = loadComposerImage(kept->copy).xmp;
    post([this, url, result, kept, keptXMP] {
      if (result->errorCode != 0) logDebugMessage("Error: %ld", long(result->errorCode));
      // Tested a second time, because the selection may have moved on while the file was being
      // read.
      if (url == fileURL_) {
        unableToLoadImage_ = !result->image;
        if (result->image) zoomPreview_ = true;
        takeImageData(result->image, result->xmp);
        if (keptXMP && imageData_) {
          // The photo keeps its own XMP for the save; the adjustments are the kept ones.
          updateAdjustmentsWithXMP(keptXMP.get());
          // takeImageData has just marked the picture as unchanged. The kept adjustments are not
          // in the photo yet, so they have to count as an edit again; this also asks for a preview
          // that shows them.
          effectDidChange();
          // The copy stays until the changes are written to the photo or discarded: an end
          // of the program before either leaves them for the next start.
          keptCopyGoes_ = kept->taken;
        }
      }
      updateOperationFinished();
    });
  });
}

void ODAdjustmentsComposerWindowController::takeImageData(ODComposerImagePtr image,
                                                         std::shared_ptr<ODXMPMetaData> xmp) {
  imageData_ = std::move(image);
  xmpData_ = std::move(xmp);
  for (const auto& c : stack_->effectControllers())
    if (auto crop = std::dynamic_pointer_cast<ODCropAndStraightenImageAdjustmentController>(c))
      crop->setSourceImageData(imageData_);
  // The working scale follows the new image's fitted zoom.
  setZoom(zoom_);
  emit exportButtonEnabledChanged();
  updateAdjustmentsWithXMP(xmpData_.get());
  // Cleared after the XMP was read into the effects, so that a change notice raised by that
  // reading does not count as an edit by the user.
  hasChanges_ = false;
  const QString name = QFileInfo(QString::fromStdString(fileURL_)).fileName();
  setWindowTitle(tr("Varnel \u23AF %1").arg(name));
  const bool loaded = imageData_ != nullptr;
  for (QAction* a : {saveAction_, saveAsAction_, applyAction_, resetAllAction_, revertAction_})
    validateWithReason(a, loaded, noPictureReason());
  updateUndoActions();
  // Values outside the range are pulled in, as they serve as positions in the pull-downs: a rating
  // of 7 shows as 5 and one of -1 as 0. Without a picture both are 0.
  fileRating_ = loaded ? std::clamp<std::int64_t>(ODBrowserBridge::ratingAtPath(fileURL_), 0, 5) : 0;
  fileLabel_ = loaded ? std::clamp<std::int64_t>(labelAtPath(fileURL_), 0, 7) : 0;
  showRatingInControls();
  labelPopUp_->setCurrentIndex(int(fileLabel_));
  validateWithReason(ratingPopUp_, loaded, noPictureReason());
  validateWithReason(labelPopUp_, loaded, noPictureReason());
  updateBrowsingActions();
  // Asked for explicitly, since setZoom above requests a render only when the working scale
  // differs from the one last applied.
  if (loaded) updatePreview();
}

void ODAdjustmentsComposerWindowController::updateAdjustmentsWithXMP(const ODXMPMetaData* xmp) {
  // All effects go back to their defaults before the read, so settings that the XMP does not
  // mention do not carry over from the previous picture. Without XMP or picture the defaults
  // remain.
  imageEffects_.reset();
  if (xmp && imageData_)
    imageEffects_.updateWithXMP(*xmp, false,
                                CGSizeMake(double(imageData_->imageWidth()), double(imageData_->imageHeight())));
  // The read is no step of its own: the controllers see their effects' new values.
  stack_->refreshAllControllers();
}

void ODAdjustmentsComposerWindowController::effectDidChange() {
  // Controllers can be moved while no picture is shown; such a change leaves no mark and starts no
  // render.
  if (!imageData_) return;
  hasChanges_ = true;
  updateStackActions();
  status_->clear();
  updatePreview();
}

QString ODAdjustmentsComposerWindowController::titleForIndex(std::size_t index) {
  const auto& controllers = stack_->effectControllers();
  return index < controllers.size() ? QString::fromStdString(controllers[index]->title()) : QString();
}

// The list's index is the position in effectControllers, the same for title, view and controller.
// An index past the end, or a controller without a view yet, gives null.
QWidget* ODAdjustmentsComposerWindowController::subviewForIndex(std::size_t index) {
  const auto& controllers = stack_->effectControllers();
  if (index >= controllers.size()) return nullptr;
  const auto view = controllerViews_.find(controllers[index].get());
  return view != controllerViews_.end() ? view->second.data() : nullptr;
}

ODImageAdjustmentController::Ptr ODAdjustmentsComposerWindowController::controllerForIndex(std::size_t index) {
  const auto& controllers = stack_->effectControllers();
  return index < controllers.size() ? controllers[index] : nullptr;
}

void ODAdjustmentsComposerWindowController::revertItemAtIndex(std::size_t index) {
  stack_->resetAdjustmentAtIndex(index);
}

// ---- File changes from outside ----------------------------------------------------------------

std::optional<std::int64_t> ODAdjustmentsComposerWindowController::contentModificationDate() const {
  return modificationDateOf(fileURL_);
}

void ODAdjustmentsComposerWindowController::watchFile() {
  struct stat shown {}, held {};
  // If the file is not there at the moment, what is watched stays as it was. That keeps the old
  // handle, which presentedItemDidChange needs to find a file that was moved.
  if (::stat(fileURL_.c_str(), &shown) != 0) return;
  // The handle follows the file itself: renamed or moved, it still names it. A writer
  // that replaced the file (the composer's own save among them) leaves both the handle
  // and the notices on the old file: both are taken again for the new one.
  if (watchedFile_ >= 0 &&
      (::fstat(watchedFile_, &held) != 0 || held.st_ino != shown.st_ino || held.st_dev != shown.st_dev))
    unwatchFile();
  const QString path = QString::fromStdString(fileURL_);
  // QFileSystemWatcher drops a path once its file is removed or renamed. The path is therefore
  // added again after each replacement, and the test avoids adding it twice.
  if (!watcher_->files().contains(path)) watcher_->addPath(path);
  // O_PATH gives a handle that stands for the file without opening its content, so no read
  // permission on the file is needed. O_CLOEXEC keeps the handle out of programs started from
  // here.
  if (watchedFile_ < 0) watchedFile_ = ::open(fileURL_.c_str(), O_PATH | O_CLOEXEC);
}

void ODAdjustmentsComposerWindowController::unwatchFile() {
  // Qt prints a warning when it is given an empty list to remove. The handle is set to -1 after
  // closing, so that a second call cannot close a number that has meanwhile been given to
  // something else.
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (watchedFile_ >= 0) ::close(watchedFile_);
  watchedFile_ = -1;
}

std::string ODAdjustmentsComposerWindowController::watchedFileLocation() const {
  if (watchedFile_ < 0) return {};
  struct stat held {};
  // A file without links left was deleted (or replaced by another one of its name).
  if (::fstat(watchedFile_, &held) != 0 || held.st_nlink == 0) return {};
  std::error_code ec;
  // On Linux this link names the place where the open file is now: a photo moved from /a/x.jpg to
  // /b/x.jpg yields /b/x.jpg. A handle that names a file no longer reachable is caught by the
  // comparison below.
  const auto where = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(watchedFile_), ec);
  if (ec) return {};
  struct stat now {};
  // The name must still lead to the same file.
  if (::stat(where.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev) return {};
  return where.string();
}

void ODAdjustmentsComposerWindowController::presentedItemDidMoveToURL(const std::string& path) {
  // The picture and its adjustments are the same: only the name they are saved under
  // follows.
  unwatchFile();
  // Unlike setUrl this does not load, so unsaved changes and undo steps stay. Both copies of the
  // path change together, because the queues compare against theirs.
  fileURL_ = path;
  {
    std::lock_guard lock(urlMutex_);
    urlForQueues_ = path;
  }
  watchFile();
  invalidateRestorableState();
}

void ODAdjustmentsComposerWindowController::accommodatePresentedItemDeletion() {
  // Changes to a picture another program moved away or deleted stay: Quit and the next
  // picture ask for them (the file counts as locked).
  if (hasChanges_ && imageData_) {
    showFailure(tr("\u201C%1\u201D was moved or deleted by another program: the adjustments cannot be saved to it.")
                    .arg(QFileInfo(QString::fromStdString(fileURL_)).fileName()));
    return;
  }
  // Without changes nothing is lost, so the window is simply emptied; the file's name is taken out
  // of the restorable state on the way.
  setUrl(std::string());
}

void ODAdjustmentsComposerWindowController::presentedItemDidChange() {
  if (fileURL_.empty()) return;
  // Sorts a notice about the shown file. No date means moved, being replaced or deleted, and is
  // cleared up first. With a date, the composer's own writes and an unchanged date end here;
  // anything else reloads, or asks when there are unsaved changes.
  const auto date = contentModificationDate();
  if (!date) {
    const std::string moved = watchedFileLocation();
    if (!moved.empty() && moved != fileURL_) {
      presentedItemDidMoveToURL(moved);
      return;
    }
    // A writer that replaces the file removes it for a moment: look again shortly.
    QTimer::singleShot(200, this, [this, url = fileURL_] {
      // The path was captured when the timer was started. If another picture has been chosen
      // within the 200 ms, this second look has nothing to do with it. A file that is back goes
      // through all the tests again from the top.
      if (url != fileURL_) return;
      if (!contentModificationDate()) {
        accommodatePresentedItemDeletion();
        return;
      }
      watchFile();
      presentedItemDidChange();
    });
    return;
  }
  watchFile();
  // The notice of the composer's own write may come before the write's result.
  if (ownWrites_ > 0) return;
  // Only a new content date reloads: attribute changes and the composer's own writes
  // (whose date it notes) do not.
  if (date == knownModificationDate_) return;
  if (hasChanges_ && imageData_) {
    askAboutOutsideChange();
    return;
  }
  loadImageData();
}

void ODAdjustmentsComposerWindowController::askAboutOutsideChange() {
  // One question at a time: its answer takes the file as it is then.
  if (outsideChangeAlert_) return;
  const QString name = QFileInfo(QString::fromStdString(fileURL_)).fileName();
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("Varnel"),
                                tr("The file \u201C%1\u201D has been changed by another program.").arg(name),
                                QMessageBox::NoButton, this);
  alert->setInformativeText(tr("Keep My Changes keeps the adjustments made here; they are saved to the file as "
                               "before. Reload shows the file as it is now; the adjustments made here are lost."));
  // Escape and the close button keep the changes.
  QPushButton* keep = alert->addButton(tr("Keep My Changes"), QMessageBox::RejectRole);
  QPushButton* reload = alert->addButton(tr("Reload"), QMessageBox::DestructiveRole);
  alert->setDefaultButton(keep);
  alert->setEscapeButton(keep);
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // The member is emptied before anything else, so that the next change from outside can ask again
  // whatever the answer was. If another picture is shown by now, the answer applies to nothing and
  // is dropped.
  connect(alert, &QMessageBox::finished, this, [this, alert, reload, url = fileURL_] {
    outsideChangeAlert_ = nullptr;
    if (url != fileURL_) return;
    if (alert->clickedButton() == reload) {
      changesLetGo();
      if (undoManager_) undoManager_->removeAllActions();
      loadImageData();
      return;
    }
    // The file as it is now is the one the changes go onto: its date asks no more.
    knownModificationDate_ = contentModificationDate();
  });
  outsideChangeAlert_ = alert;
  // open returns at once and the window goes on running; what happens after the answer belongs in
  // the handler above, not after this line.
  alert->open();
}

// ---- Preview --------------------------------------------------------------------------------

void ODAdjustmentsComposerWindowController::updatePreview() {
  // Starting a running timer begins its wait anew, so changes that follow each other faster than
  // the delay end in one tick. The delay is held in seconds and the timer takes milliseconds: 0.05
  // would give 50.
  const double t = now();
  scheduler_.request(t);
  previewTimer_->start(int(ODPreviewUpdateScheduler::kDelay * 1000));
}

void ODAdjustmentsComposerWindowController::firePreviewTimer() {
  // The scheduler decides and this method only acts on it. With retry the request stands and is
  // asked about again after another delay; with nothing the timer waits for the time that is left,
  // if any request is pending.
  switch (scheduler_.fire(now())) {
    case ODPreviewUpdateScheduler::Tick::startRender:
      doUpdatePreview();
      break;
    case ODPreviewUpdateScheduler::Tick::retry:
      previewTimer_->start(int(ODPreviewUpdateScheduler::kDelay * 1000));
      break;
    case ODPreviewUpdateScheduler::Tick::nothing:
      // A request due in 0.5 s waits 500 ms. One whose time has already passed would give zero or
      // less, so the wait is at least 1 ms.
      if (auto due = scheduler_.due()) previewTimer_->start(std::max(1, int((*due - now()) * 1000)));
      break;
  }
}

void ODAdjustmentsComposerWindowController::doUpdatePreview() {
  ++rendersStarted_;
  updateOperationStarted();
  const std::string url = fileURL_;
  ODComposerImagePtr image = imageData_, scaled = imageDataScaled_;
  // The render gets its own copy of the effects, and image, scales and buffers are captured here
  // on the main thread. Edits made while it runs thus do not reach it; they ask for the next
  // render instead.
  auto effects = std::make_shared<ODImageEffects>(imageEffects_.copy());
  // The working copy is not enlarged beyond the picture: a scale of 1.6 becomes 1, while 0.4
  // stays. Any zoom above that is done by the views.
  const double scale = std::min(imageDataScale_, 1.0), applied = imageDataScaleApplied_;
  std::weak_ptr<bool> alive = alive_;
  std::shared_ptr<ODComposerPreviewBuffers> buffers = previewBuffers_;
  previewUpdateQueue_->async([this, alive, url, image, scaled, effects, scale, applied, buffers] {
    {
      auto a = alive.lock();
      if (!a || !*a) return;
    }
    if (currentUrlForQueues() != url) {
      post([this] {
        // A skipped render must still be reported as finished, or the scheduler would go on
        // counting it as running.
        scheduler_.renderFinished();
        updateOperationFinished();
      });
      return;
    }
    auto result = std::make_shared<ODComposerRenderResult>(
        renderComposerPreview(image, scaled, *effects, scale, applied, buffers.get()));
    post([this, url, image, result] {
      // The path alone is not enough: a reload of the same file has a new image object, and a
      // render of the old one must not replace its preview.
      if (url == fileURL_ && image && image == imageData_) {
        imageDataScaled_ = result->workingCopy;
        imageDataScaleApplied_ = result->scale;
        // Pictures that are one and the same (no crop, no effects) are converted once, and
        // the working copy's own picture once for as long as it comes back.
        previewImage_ = composerPicture(result->previewImage);
        // The results are compared by pointer. Where two of them are the same picture, the
        // converted image is reused instead of being converted again.
        previewImageWoCrop_ = result->previewImageWoCrop == result->previewImage
                                  ? previewImage_
                                  : composerPicture(result->previewImageWoCrop);
        CGImageRef cropOnly = result->previewImageWithCropOnly;
        if (cropOnly == result->previewImage || cropOnly == result->previewImageWoCrop) {
          previewImageWithCropOnly_ = cropOnly == result->previewImage ? previewImage_ : previewImageWoCrop_;
          convertedPlainSource_ = {};
        } else if (!cropOnly || cropOnly != convertedPlainSource_.get()) {
          previewImageWithCropOnly_ = composerPicture(cropOnly);
          // The reference is held so that the picture's address stays taken. Otherwise a new
          // picture could be created at the same address and wrongly pass as already converted.
          convertedPlainSource_ = CGPtr<CGImage>::retained(cropOnly);
        }
        imageDataWithEffects_ = result->imageWithEffects;
        // The levels and curves panels show the histograms of the adjusted image.
        for (auto& [controller, view] : controllerViews_) setTonePanelImageData(view.data(), imageDataWithEffects_);
        updatePreviewViews();
        zoomPreview_ = false;
      }
      // Reported for a dropped result as well as for a shown one, so that the next request can
      // start.
      scheduler_.renderFinished();
      updateOperationFinished();
    });
  });
}

void ODAdjustmentsComposerWindowController::updatePreviewViews() {
  // The picker works on the picture without adjustments other than the crop, so what is seen under
  // the pointer matches the colours that previewViewPickColorInPoint reads from the loaded
  // picture.
  imageView_->setImage(currentTool_ == 3 ? previewImageWithCropOnly_ : previewImage_);
  // The crop view shows the picture with every adjustment but the crop.
  cropView_->setImage(previewImageWoCrop_);
}

void ODAdjustmentsComposerWindowController::setZoom(double zoom) {
  // Each way of zooming ends here, so the limits are applied in one place and the value stored for
  // the next start is within them too.
  zoom = ODComposerZoomRules::clampedZoom(zoom);
  zoom_ = zoom;
  UserDefaults::standardUserDefaults().setObject(PropertyValue(zoom), "ODImageAdjustmentsZoom");
  // The preview is rendered from a copy never larger than the image and never smaller
  // than what fills the window; the views show it at the zoom over that scale.
  imageDataScale_ = ODComposerZoomRules::workingScale(zoom, windowSizeZoomForImageData(imageData_));
  // The render already contains the working scale, so the views only add the rest. A zoom of 0.25
  // with a working scale of 0.5 makes the view show the copy at 0.5.
  imageView_->setZoom(zoom / imageDataScale_);
  cropView_->setZoom(zoom / imageDataScale_);
  updateZoomControls();
  // As long as the working scale stays the same, the views just draw the present picture larger or
  // smaller. Only a different scale needs new pixels.
  if (imageDataScale_ != imageDataScaleApplied_ && imageData_) updatePreview();
}

void ODAdjustmentsComposerWindowController::previewViewZoomInAtPoint(ODImageAdjustmentPreviewView*, CGPoint point) {
  zoomAtViewPoint(point, [this] { zoomIn(); });
}
void ODAdjustmentsComposerWindowController::previewViewZoomOutAtPoint(ODImageAdjustmentPreviewView*, CGPoint point) {
  zoomAtViewPoint(point, [this] { zoomOut(); });
}
void ODAdjustmentsComposerWindowController::previewViewZoomAtPoint(ODImageAdjustmentPreviewView*, CGPoint point,
                                                                   double factor) {
  // The factor multiplies the present zoom: 1.1 at a zoom of 2 asks for 2.2, which setZoom then
  // keeps within its limits.
  zoomAtViewPoint(point, [this, factor] { setZoom(zoom_ * factor); });
}

// ---- Saving and applying ------------------------------------------------------------------------

bool ODAdjustmentsComposerWindowController::writeEffectsToPath(const std::string& path, bool clearChanges,
                                                               std::function<void()> then,
                                                               std::function<void(bool, int)> result) {
  // The return value only tells whether a write was queued; how it ended comes later on the main
  // thread. On false neither callback is called. Afterwards then runs on success only, and result
  // on both outcomes; when result is given, the caller shows the failure and no status text is set
  // here.
  if (!imageData_ || !xmpData_) return false;
  const auto packet = composerXMPPacket(
      imageEffects_, *xmpData_, CGSizeMake(double(imageData_->imageWidth()), double(imageData_->imageHeight())));
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  if (!packet) {
    showFailure(tr("The adjustments of \u201C%1\u201D could not be saved.").arg(name));
    return false;
  }
  updateOperationStarted();
  const std::string shown = fileURL_;
  const bool ownFile = path == fileURL_;
  // Counted before the block is queued, so that a file notice arriving ahead of the write's result
  // is recognised as the composer's own. A counter and not a flag, since several saves may be
  // waiting.
  if (ownFile) ++ownWrites_;
  const CGSize size = CGSizeMake(double(imageData_->imageWidth()), double(imageData_->imageHeight()));
  // Packet, effects and size are copied into the block, so edits made after this moment are not
  // part of this save.
  dataSaveQueue_->async([this, path, packet = *packet, effects = imageEffects_.copy(), size, clearChanges, name,
                         shown, ownFile, then, result] {
    // The photo's own file gets the stack laid over its XMP as it is now: what another
    // program wrote there since the open stays, only the composer's fields change.
    std::vector<std::uint8_t> onto = packet;
    // The packet is built anew on the XMP just read from the file. If that cannot be read or
    // combined, the packet made at the start of the save is written. A Save As copy also gets that
    // first packet, as its file was copied a moment ago.
    if (ownFile)
      if (const auto current = loadComposerXMP(path))
        if (auto rebased = composerXMPPacket(effects, *current, size)) onto = std::move(*rebased);
    int reason = 0;
    const bool written = writeComposerXMP(path, onto, &reason);
    // Read right after the write on the same queue, so that it is as close as possible to the date
    // this write gave the file.
    const auto date = modificationDateOf(path);
    post([this, written, reason, date, clearChanges, name, shown, path, ownFile, then, result] {
      if (ownFile && ownWrites_ > 0) --ownWrites_;
      if (written) {
        // The composer's own write is no outside change.
        if (path == fileURL_) knownModificationDate_ = date;
        // Another picture may have been chosen while the write ran; its changes and undo steps
        // must not be cleared by the end of this one.
        if (clearChanges && shown == fileURL_) {
          changesLetGo();
          if (undoManager_) undoManager_->removeAllActions();
          updateUndoActions();
        }
        updateOperationFinished();
        if (result) result(true, 0);
        // Only a successful save lets the composer move on.
        if (then) then();
        return;
      }
      updateOperationFinished();
      if (result) {
        result(false, reason);
        return;
      }
      showFailure(reason == ENOSPC ? tr("The adjustments could not be saved to \u201C%1\u201D: the disk is full.").arg(name)
                                   : tr("The adjustments could not be saved to \u201C%1\u201D.").arg(name));
    });
  });
  return true;
}

void ODAdjustmentsComposerWindowController::saveEffects(std::function<void()> then) {
  // The function passed in runs after a successful write. With nothing to save it is not called at
  // all, so callers who must go on in that case test for changes first, as leaveImageThen does.
  if (fileURL_.empty() || !imageData_) return;
  setCurrentTool(0);
  // The changes count as saved only once the write succeeded.
  writeEffectsToPath(fileURL_, true, std::move(then));
}

void ODAdjustmentsComposerWindowController::saveAsEffects() {
  if (fileURL_.empty() || !imageData_) return;
  const QString name = QFileInfo(QString::fromStdString(fileURL_)).fileName();
  QFileDialog dialog(this, tr("Save As"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The dialog does not ask about replacing a file, because saveAsEffectsToPath refuses existing
  // ones anyway. The suggested name is the original's own, so accepting it in the same folder ends
  // in that refusal.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDirectory(QFileInfo(QString::fromStdString(fileURL_)).absolutePath());
  dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  saveAsEffectsToPath(dialog.selectedFiles().front().toStdString());
}

bool ODAdjustmentsComposerWindowController::saveAsEffectsToPath(const std::string& destination) {
  if (fileURL_.empty() || !imageData_) return false;
  std::error_code ec;
  // An existing file is never replaced: the copy fails and nothing is written.
  if (!std::filesystem::copy_file(fileURL_, destination, std::filesystem::copy_options::none, ec)) {
    showFailure(tr("\u201C%1\u201D could not be copied: %2")
                    .arg(QFileInfo(QString::fromStdString(fileURL_)).fileName(), QString::fromStdString(ec.message())));
    return false;
  }
  // The changes are not cleared: the copy has them now, but the shown picture's own file does not.
  return writeEffectsToPath(destination, false);
}

void ODAdjustmentsComposerWindowController::applyEffects() {
  if (!imageData_) return;
  setCurrentTool(0);
  updateOperationStarted();
  // Works on a copy of the stack and on a held reference to the picture, so the user may edit or
  // switch pictures meanwhile. The new document still opens then, because the result does not
  // depend on what is shown.
  auto effects = std::make_shared<ODImageEffects>(imageEffects_.copy());
  ODComposerImagePtr image = imageData_;
  dataSaveQueue_->async([this, effects, image] {
    ODComposerImagePtr applied = applyComposerEffects(image, *effects);
    post([this, applied] {
      if (applied && newDocumentHandler()) newDocumentHandler()(applied, applied->imageFileName());
      updateOperationFinished();
    });
  });
}

void ODAdjustmentsComposerWindowController::finishProcessing() {
  // A locked file is never written; the quit's question wrote or let go of the rest.
  if (hasChanges_ && !documentIsLocked()) saveEffects();
  // A block may ask the main thread something (the core's alert of a failed write), so
  // the main thread serves its events while it waits, and for a bounded while only: a
  // write that never ends does not keep the program from ending.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waiting in slices of 20 ms and serving events in between lets results that the queues post be
  // handled as well. A write that takes 50 ms is noticed in the third slice; after 20 seconds the
  // loop gives up.
  while (!serviceGroup_.waitFor(std::chrono::milliseconds(20)) && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (serviceGroup_.pending() > 0)
    std::fprintf(stderr, "[OD] The composer's queues had not finished when the program ended\n");
  // The program ends: closing the window asks and saves nothing more.
  finishing_ = true;
}

bool ODAdjustmentsComposerWindowController::writeChangesForQuit(int* reason) {
  struct Outcome {
    bool done = false, written = false;
    int reason = 0;
  };
  // The callback shares ownership of the outcome and holds only a guarded pointer to the loop.
  // Should the loop end before the write does, the late callback still finds valid memory and no
  // loop to quit.
  auto outcome = std::make_shared<Outcome>();
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  setCurrentTool(0);
  const bool started = writeEffectsToPath(fileURL_, true, {}, [outcome, waiting](bool written, int why) {
    outcome->done = true;
    outcome->written = written;
    outcome->reason = why;
    if (waiting) waiting->quit();
  });
  // No write was queued, so the callback will not come and waiting would not end. Reason 0 makes
  // mayTerminate show its general text.
  if (!started) {
    *reason = 0;
    return false;
  }
  // The main thread runs its events meanwhile: the window repaints and a question the
  // write asks is answered.
  if (!outcome->done) loop.exec();
  *reason = outcome->reason;
  return outcome->written;
}

std::pair<std::string, std::string> ODAdjustmentsComposerWindowController::unsavedChanges() const {
  // An empty pair means there is nothing to keep; the entry's unsavedPhoto builds on that.
  if (!hasChanges_ || !imageData_ || !xmpData_) return {};
  const std::filesystem::path photo(fileURL_);
  std::error_code ec;
  const bool readable = std::filesystem::is_regular_file(photo, ec) && ::access(fileURL_.c_str(), R_OK) == 0;
  std::string extension = photo.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // Gives the name and type for a kept copy. /p/IMG_1.JPG gives IMG_1 and JPG; if the photo cannot
  // be read or has no extension, it gives IMG_1 and xmp, and writeUnsavedChanges then writes the
  // adjustments alone.
  return {photo.stem().string(), readable && !extension.empty() ? extension : std::string("xmp")};
}

bool ODAdjustmentsComposerWindowController::writeUnsavedChanges(const std::string& path) {
  if (!imageData_ || !xmpData_) return false;
  const auto packet = composerXMPPacket(
      imageEffects_, *xmpData_, CGSizeMake(double(imageData_->imageWidth()), double(imageData_->imageHeight())));
  if (!packet) return false;
  std::error_code ec;
  if (std::filesystem::path(path).extension() == ".xmp") {
    // The photo moved away: its adjustments alone.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packet->data()), std::streamsize(packet->size()));
    // The flush brings out errors that buffering would hide until the stream is closed, such as a
    // full disk.
    return bool(out.flush());
  }
  // A copy from an earlier call is replaced, then the adjustments go into the copy. The photo is
  // not written and hasChanges_ stays set, so keeping a copy does not count as saving.
  if (!std::filesystem::copy_file(fileURL_, path, std::filesystem::copy_options::overwrite_existing, ec)) return false;
  return writeComposerXMP(path, *packet);
}

bool ODAdjustmentsComposerWindowController::mayTerminate() {
  // A question still up is answered first: the quit waits for it (Cancel here).
  if (outsideChangeAlert_) {
    outsideChangeAlert_->raise();
    outsideChangeAlert_->activateWindow();
    return false;
  }
  // The save below runs an event loop, so a second quit request can arrive while the first is
  // being dealt with. It is refused here instead of starting another save or another question.
  if (quitting_ || lockedAlert_) return false;
  if (!hasChanges_ || !imageData_) return true;
  if (!documentIsLocked()) {
    quitting_ = true;
    // Leaves the loop when the save succeeded or the changes were discarded. Retry starts the
    // write over; Cancel, which Escape also gives, returns false and keeps both program and
    // changes.
    for (;;) {
      int reason = 0;
      if (writeChangesForQuit(&reason)) break;
      const QString name = QFileInfo(QString::fromStdString(fileURL_)).fileName();
      QMessageBox alert(QMessageBox::Warning, tr("Varnel"),
                        tr("The adjustments of \u201C%1\u201D could not be saved.").arg(name), QMessageBox::NoButton,
                        this);
      // Three cases: a full disk has its own text, another error number gives the system's message
      // for it, and 0 stands for a failure without a known number.
      alert.setInformativeText(reason == ENOSPC ? tr("The disk is full.")
                               : reason != 0    ? QString::fromStdString(std::generic_category().message(reason)) + "."
                                                : tr("The file could not be written."));
      QPushButton* retry = alert.addButton(tr("Retry"), QMessageBox::AcceptRole);
      QPushButton* discard = alert.addButton(tr("Discard"), QMessageBox::DestructiveRole);
      QPushButton* cancel = alert.addButton(tr("Cancel"), QMessageBox::RejectRole);
      alert.setDefaultButton(retry);
      alert.setEscapeButton(cancel);
      alert.exec();
      if (alert.clickedButton() == retry) continue;
      if (alert.clickedButton() == discard) {
        changesLetGo();
        if (undoManager_) undoManager_->removeAllActions();
        updateUndoActions();
        break;
      }
      quitting_ = false;
      return false;
    }
    quitting_ = false;
    return true;
  }
  QAbstractButton* discard = nullptr;
  // This alert is awaited with exec and must still exist afterwards, as its clicked button is read
  // then. So it is owned here and does not delete itself on closing, unlike the one in
  // beginLockedDocumentAlert.
  std::unique_ptr<QMessageBox> alert(makeLockedDocumentAlert(&discard));
  lockedAlert_ = alert.get();
  alert->exec();
  lockedAlert_ = nullptr;
  if (alert->clickedButton() != discard) return false;
  changesLetGo();
  if (undoManager_) undoManager_->removeAllActions();
  return true;
}

void ODAdjustmentsComposerWindowController::waitForIdle() {
  // The number of rounds is bounded, so that work which keeps asking for more work cannot hold the
  // caller for ever.
  for (int round = 0; round < 1000; ++round) {
    serviceGroup_.wait();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // An empty group is not enough: handling posted results can queue new work or request a
    // render. So the scheduler must be quiet too, and the group is looked at again after one more
    // pass over the events.
    if (serviceGroup_.pending() == 0 && !scheduler_.due() && !scheduler_.inProgress()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (serviceGroup_.pending() == 0) return;
    }
    if (scheduler_.due() && !previewTimer_->isActive()) firePreviewTimer();
    if (scheduler_.due()) {
      // Let the coalescing timer run out.
      QTimer idle;
      idle.setSingleShot(true);
      QEventLoop loop;
      QObject::connect(&idle, &QTimer::timeout, &loop, &QEventLoop::quit);
      idle.start(20);
      loop.exec();
    }
  }
}

bool ODAdjustmentsComposerWindowController::eventFilter(QObject* watched, QEvent* event) {
  // The list takes the column's width and at least its height.
  if (watched == listScroll_->viewport() && event->type() == QEvent::Resize) listView_->relayoutWithItem(nullptr);
  return QMainWindow::eventFilter(watched, event);
}

void ODAdjustmentsComposerWindowController::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Only the loss of the focus matters here; becoming active or any other change of state ends at
  // this line.
  if (event->type() != QEvent::ActivationChange || isActiveWindow()) return;
  // A window of the composer's own (Save As, an alert) takes the focus without leaving
  // the window: the changes stay for it.
  for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget())
    if (w == this) return;
  windowDidResignKey();
}

void ODAdjustmentsComposerWindowController::windowDidResignKey() {
  if (!hasChanges_ || !imageData_ || finishing_ || lockedAlert_) return;
  // A file that cannot be written is left alone: no save, no question.
  if (documentIsLocked()) return;
  // saveEffects puts the tool down before it writes. A crop in progress is remembered, so that the
  // user finds it open again on returning to the window; after a failed write it stays put down.
  const bool cropping = currentTool_ == 1;
  saveEffects([this, cropping] {
    if (cropping) setCurrentTool(1);
  });
}

void ODAdjustmentsComposerWindowController::closeEvent(QCloseEvent* event) {
  if (hasChanges_ && imageData_ && !finishing_) {
    // The window closes once the changes are saved, or discarded at the locked alert.
    event->ignore();
    leaveImageThen([this] {
      changesLetGo();
      close();
    });
    return;
  }
  // Closing with an empty path stops the watching, frees the picture and removes the stored path,
  // so this window is not restored at the next start. A close with changes comes here on its
  // second pass, once they are saved or discarded.
  setUrl(std::string());
  event->accept();
}

// ---- Browsing and unsaved changes -----------------------------------------------------------------

bool ODAdjustmentsComposerWindowController::documentIsLocked() const {
  // Without changes there is nothing to write, so the question of a lock does not arise and the
  // file system is not asked.
  if (!hasChanges_) return false;
  const ODItem::Ptr item = browserView_->itemForKey(fileURL_);
  // A file without an item in the strip counts as locked.
  if (!item) return true;
  // The item's own view of the file is combined with a fresh check of the write permission; a
  // single objection is enough to count as locked.
  return !item->canBeWritten() || item->isLocked() || ::access(fileURL_.c_str(), W_OK) != 0;
}

QMessageBox* ODAdjustmentsComposerWindowController::makeLockedDocumentAlert(QAbstractButton** discardButton) {
  const ODItem::Ptr item = browserView_->itemForKey(fileURL_);
  const QString name = item ? QString::fromStdString(item->displayName())
                            : QFileInfo(QString::fromStdString(fileURL_)).fileName();
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("Varnel"),
                                tr("Document \u201F%1\u201D is locked.").arg(name), QMessageBox::NoButton, this);
  std::error_code ec;
  alert->setInformativeText(std::filesystem::exists(fileURL_, ec)
                                ? tr("Your changes will not be saved.")
                                : tr("It was moved or deleted by another program: your changes cannot be saved to it."));
  QPushButton* cancel = alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
  QPushButton* discard = alert->addButton(tr("Discard"), QMessageBox::DestructiveRole);
  // Return picks Cancel, so that changes are not thrown away by accident. The caller takes over
  // the alert and gets the Discard button to compare with the clicked one; any other way of
  // closing counts as Cancel.
  alert->setDefaultButton(cancel);
  alert->setWindowModality(Qt::WindowModal);
  *discardButton = discard;
  return alert;
}

void ODAdjustmentsComposerWindowController::beginLockedDocumentAlert(std::function<void()> onDiscard) {
  if (lockedAlert_) return;
  QAbstractButton* discard = nullptr;
  QMessageBox* alert = makeLockedDocumentAlert(&discard);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  connect(alert, &QMessageBox::finished, this, [this, alert, discard, onDiscard = std::move(onDiscard)] {
    const bool discarded = alert->clickedButton() == discard;
    lockedAlert_ = nullptr;
    // Cancel leaves the image and its changes as they were.
    if (discarded) {
      // Cleared before onDiscard runs: that function often leads back into openUrl or close, which
      // would ask the same question again while hasChanges_ is still set.
      changesLetGo();
      if (undoManager_) undoManager_->removeAllActions();
      onDiscard();
    }
    // Reset after onDiscard, because the function that leaveImageForIndex passes in reads
    // alertNumber_. Resetting it earlier would make Discard open nothing.
    alertURL_.reset();
    alertNumber_.reset();
  });
  lockedAlert_ = alert;
  alert->open();
}

void ODAdjustmentsComposerWindowController::leaveImageThen(std::function<void()> go) {
  // Runs the function at once without changes, after Discard for a locked file, and after a
  // successful save otherwise. A cancel or a failed write drops it, and the picture stays.
  if (!hasChanges_ || !imageData_) {
    go();
    return;
  }
  if (documentIsLocked()) {
    beginLockedDocumentAlert(std::move(go));
    return;
  }
  saveEffects(std::move(go));
}

bool ODAdjustmentsComposerWindowController::selectionWillChangeInView(ODImageAdjustmentBrowserView& view,
                                                                      std::int64_t index) {
  const ODItem::Ptr item = view.itemAtIndex(index);
  // True lets the strip move its selection now: there is nothing to lose, or the item is the
  // picture already shown. In the other cases the answer is false and the selection stays;
  // leaveImageForIndex opens the new picture later, and setUrl then selects it.
  if (!hasChanges_ || !imageData_ || (item && item->url() == fileURL_)) return true;
  if (!item) return false;
  // The selection moves once the changes are saved (or discarded).
  leaveImageForIndex(index);
  return false;
}

void ODAdjustmentsComposerWindowController::leaveImageForIndex(std::int64_t index) {
  const ODItem::Ptr item = browserView_->itemAtIndex(index);
  if (!item) return;
  if (hasChanges_ && imageData_ && documentIsLocked()) {
    if (lockedAlert_) return;
    alertNumber_ = index;
    // Discard selects what the strip holds at that index then.
    beginLockedDocumentAlert([this] {
      const ODItem::Ptr target = alertNumber_ ? browserView_->itemAtIndex(*alertNumber_) : nullptr;
      if (target) setUrl(target->url());
    });
    return;
  }
  // The path is noted now and not the index, because the strip may be sorted or filtered anew
  // while the save runs, which would put another picture at that position.
  const std::string url = item->url();
  leaveImageThen([this, url] { setUrl(url); });
}

std::optional<std::int64_t> ODAdjustmentsComposerWindowController::stepTarget(int delta) const {
  const auto selected = browserView_->selectedItems();
  if (selected.empty() || !selected.back()) return std::nullopt;
  const std::int64_t index = browserView_->indexOfItem(selected.back());
  if (index < 0) return std::nullopt;
  // Steps from the last selected item. In a strip of ten, position 4 with a step of 1 gives 5;
  // position 9 with 1, or position 0 with -1, falls outside and gives none, so there is no
  // wrapping round.
  const std::int64_t target = index + delta;
  if (target < 0 || target >= browserView_->numberOfItems()) return std::nullopt;
  return target;
}

void ODAdjustmentsComposerWindowController::stepImage(int delta) {
  if (const auto target = stepTarget(delta)) leaveImageForIndex(*target);
}

void ODAdjustmentsComposerWindowController::previousImage() { stepImage(-1); }
void ODAdjustmentsComposerWindowController::nextImage() { stepImage(1); }

void ODAdjustmentsComposerWindowController::saveAndNextImage() {
  // A locked file is not saved; it goes on to nextImage, where the question about discarding comes
  // up. After a failed save the picture does not change.
  if (hasChanges_ && imageData_ && !documentIsLocked()) {
    saveEffects([this] { nextImage(); });
    return;
  }
  nextImage();
}

void ODAdjustmentsComposerWindowController::updateBrowsingActions() {
  // Besides a shown picture, the strip's folder has to be readable for stepping to be offered.
  const bool shown = imageData_ != nullptr && ::access(browserUrl().c_str(), R_OK) == 0;
  // The first picture of the strip has none before it, the last none after it.
  const QString why = shown ? QString() : noPictureReason();
  validateWithReason(previousAction_, shown && stepTarget(-1).has_value(),
                     shown ? tr("The first picture of the strip is shown: choose a later one first") : why);
  const bool next = shown && stepTarget(1).has_value();
  const QString last = shown ? tr("The last picture of the strip is shown: choose an earlier one first") : why;
  validateWithReason(nextAction_, next, last);
  validateWithReason(saveAndNextAction_, next, last);
}

void ODAdjustmentsComposerWindowController::setFileRating(std::int64_t rating) {
  if (fileURL_.empty()) return;
  // The rating goes to the file at once and does not count as an adjustment, so it neither sets
  // hasChanges_ nor adds an undo step. Values outside the range are pulled in: 9 becomes 5.
  fileRating_ = std::clamp<std::int64_t>(rating, 0, 5);
  ODBrowserBridge::setRatingForPath(long(fileRating_), fileURL_);
  showRatingInControls();
}

void ODAdjustmentsComposerWindowController::showRatingInControls() {
  ratingPopUp_->setCurrentIndex(int(fileRating_));
  // The cells count from 0, so a rating of 3 checks cells 0, 1 and 2. Without an open strip menu
  // the list of cells is empty and the loop does nothing.
  for (std::size_t i = 0; i < ratingMenuCells_.size(); ++i) ratingMenuCells_[i]->setChecked(std::int64_t(i) < fileRating_);
}

void ODAdjustmentsComposerWindowController::fillStripContextMenu(QMenu& menu) {
  // The current picture's rating (a row of five stars) and label.
  if (!imageData_ || fileURL_.empty()) return;
  auto* stars = new QWidgetAction(&menu);
  auto* row = new QWidget;
  row->setAccessibleName(tr("Rating"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(18, 2, 8, 2);
  layout->setSpacing(1);
  // The cells noted before belong to an earlier menu, so the list starts empty for this one.
  ratingMenuCells_.clear();
  for (int n = 1; n <= 5; ++n) {
    auto* cell = new QToolButton(row);
    cell->setCheckable(true);
    cell->setAutoRaise(true);
    cell->setText(QString(QChar(0x2605)));
    cell->setAccessibleName(tr("%n Star(s)", nullptr, n));
    // A click on the star of the current rating clears it.
    connect(cell, &QToolButton::clicked, this, [this, n, &menu] {
      // With a rating of 3, a click on the third star gives 0 and one on the fourth gives 4. The
      // click has also toggled that one button; showRatingInControls, called by setFileRating,
      // sets all five right again.
      setFileRating(fileRating_ == n ? 0 : n);
      menu.close();
    });
    layout->addWidget(cell);
    ratingMenuCells_.push_back(cell);
  }
  // An old menu may be destroyed after a new one has filled the list. The comparison makes sure
  // that only the end of the current row clears it. The pointer is compared and not followed, as
  // the row is already being taken down.
  connect(row, &QObject::destroyed, this, [this, row] {
    if (ratingMatrixForMenu_ == row) {
      ratingMatrixForMenu_ = nullptr;
      ratingMenuCells_.clear();
    }
  });
  ratingMatrixForMenu_ = row;
  stars->setDefaultWidget(row);
  menu.addAction(stars);
  showRatingInControls();
  QMenu* label = menu.addMenu(tr("Label"));
  int index = 0;
  // The running index is the label number that is stored, so this list must keep the order of the
  // label box in the status bar.
  for (const char* name : {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"}) {
    QAction* item = label->addAction(tr(name), this, [this, index] { setFileLabel(index); });
    item->setCheckable(true);
    item->setChecked(index == fileLabel_);
    ++index;
  }
}

void ODAdjustmentsComposerWindowController::setFileLabel(std::int64_t label) {
  if (fileURL_.empty()) return;
  fileLabel_ = std::clamp<std::int64_t>(label, 0, 7);
  // Like the rating, the label is written at once. The box is then set from fileLabel_, so a
  // choice made in the strip's menu shows in the status bar too.
  ODBrowserBridge::setLabelForPath(long(fileLabel_), fileURL_);
  labelPopUp_->setCurrentIndex(int(fileLabel_));
}

}  // namespace od
