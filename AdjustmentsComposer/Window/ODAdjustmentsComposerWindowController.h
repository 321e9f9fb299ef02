// The adjustments composer: one window for the whole program in which the stored,
// non-destructive adjustments of a picture are edited over a live preview and kept in
// the picture's XMP only. Loading, rendering and saving run on three serial queues in
// one counted group; their results come back to the window's thread.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Effects/ODImageEffectsNamed.h"
#include "AdjustmentsComposer/Rules/ODComposerStack.h"
#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"
#include "AdjustmentsComposer/Window/ODImageAdjustmentBrowserView.h"
#include "AdjustmentsComposer/Window/ODImageAdjustmentCropPreviewView.h"
#include "AdjustmentsComposer/Rules/ODCropAndStraightenImageAdjustmentController.h"
#include "AdjustmentsComposer/Rules/ODComposerZoomRules.h"

class QFileSystemWatcher;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;
class QAction;
class QComboBox;
class QMenu;
class QAbstractButton;
class QSlider;
class QStackedWidget;
class QLineEdit;
class QMenu;


namespace od {

class ODXMPMetaData;
class ODAdjustmentsBrowserFilterController;
class ODUndoManager;

class ODAdjustmentsComposerWindowController : public QMainWindow,
                                              public ODImageAdjustmentListDataSource,
                                              public ODImageAdjustmentPreviewViewDelegate,
                                              public ODImageAdjustmentBrowserViewDelegate,
                                              public ODImageAdjustmentCropPreviewViewDelegate,
                                              public ODCropComposer {
  Q_OBJECT
 public:
  static constexpr double kZoomMinimum = 0.05;
  static constexpr double kZoomMaximum = 2.0;
  /// Opens a new document with the picture (installed by the program's shell).
  using NewDocumentHandler = std::function<void(const ODComposerImagePtr& image, const std::string& name)>;
  /// Seconds of a monotonic clock; tests give their own.
  using Clock = std::function<double()>;

  /// The one composer, made on first use.
  static ODAdjustmentsComposerWindowController* sharedController();
  static ODAdjustmentsComposerWindowController* sharedControllerIfExists();
  /// Connects the composer's ways in (the browser, the document controller, quitting).
  static void installAdjustmentsComposer(NewDocumentHandler newDocument);

  /// Opens the composer with the picture it showed when the last run ended (when windows
  /// are restored); false, and no window, without one.
  static bool restoreWindow();
  /// Forgets the kept window unopened (a launch after a session that did not end cleanly).
  static void forgetRestorableWindow();

  ODAdjustmentsComposerWindowController();
  ~ODAdjustmentsComposerWindowController() override;

  // ---- The picture ----
  const std::string& url() const { return fileURL_; }
  /// Selects a picture; the one already shown does nothing, a folder or none clears.
  void setUrl(const std::string& path);
  /// Shows the window with the picture.
  void openUrl(const std::string& path);
  /// Shows the photo with the adjustments of a kept copy of it as its unsaved changes;
  /// `taken` runs once they are.
  void openWithKeptChanges(const std::string& photo, const std::string& copy, std::function<void()> taken);
  /// Shows the window with the folder's first picture.
  void openFolderUrl(const std::string& folder);
  /// The folder the strip shows; empty for none.
  std::string browserUrl() const;
  /// Shows the folder in the strip (an empty path is ignored) and selects the shown
  /// picture there when the folder holds it.
  void setBrowserUrl(const std::string& folder);
  ODImageAdjustmentBrowserView* browserView() const { return browserView_; }
  /// The strip's rating and label filter (the pull-down above the strip).
  ODAdjustmentsBrowserFilterController* browserFilterController() const { return filterController_; }
  const ODItemDataSource::Ptr& itemDataSource() const { return itemDataSource_; }
  void loadImageData();
  bool imageLoaded() const { return imageData_ != nullptr; }
  bool unableToLoadImage() const { return unableToLoadImage_; }
  const ODComposerImagePtr& imageData() const { return imageData_; }
  /// The working copy the previews are rendered from, and its scale.
  const ODComposerImagePtr& imageDataScaled() const { return imageDataScaled_; }
  double imageDataScaleApplied() const { return imageDataScaleApplied_; }
  const ODComposerImagePtr& imageDataWithEffects() const { return imageDataWithEffects_; }
  /// The window's undo manager, made on first request; its levels follow
  /// "ODMaximumUndoSteps".
  ODUndoManager& undoManager();

  // ---- The shown file as other programs change it ----
  const std::string& presentedItemURL() const { return fileURL_; }
  /// A notice about the file: reloads only when its content modification date changed.
  void presentedItemDidChange();
  /// Another program changed the photo under unsaved adjustments: asks whether to keep
  /// them or reload (never reloads unasked).
  void askAboutOutsideChange();
  /// The file was moved or renamed: only the URL follows, nothing is reloaded.
  void presentedItemDidMoveToURL(const std::string& path);
  /// The file was deleted: the window empties.
  void accommodatePresentedItemDeletion();

  // ---- The stack ----
  ODImageEffects& imageEffects() { return imageEffects_; }
  const std::vector<ODImageAdjustmentController::Ptr>& effectControllers() const {
    return stack_->effectControllers();
  }
  /// The stack's editing with undo (add, remove, move, resets).
  ODComposerAdjustmentStack& adjustmentStack() { return *stack_; }
  /// Every effect back to its defaults (one undo step).
  void resetAll();
  /// The adjustments as last loaded or saved (one undo step).
  void revertToSaved();
  void undo();
  void redo();
  void updateAdjustmentsWithXMP(const ODXMPMetaData* xmp);
  /// Any effect changed since the load or the last successful save.
  bool hasChanges() const { return hasChanges_; }
  /// Called after a change of the effect of a controller (the panels, the switch, revert).
  void effectDidChange();

  // ---- Preview ----
  void updatePreview();
  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  bool previewUpdateInProgress() const { return scheduler_.inProgress(); }
  long updateCount() const { return operations_.count(); }
  ODImageAdjustmentPreviewView* imageView() const { return imageView_; }
  ODImageAdjustmentListView* imageAdjustmentListView() const { return listView_; }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  /// The renders and the loads started so far.
  int rendersStarted() const { return rendersStarted_; }
  int loadsStarted() const { return loadsStarted_; }
  /// The timer's work, for tests with their own clock.
  void firePreviewTimer();

  // ---- Commands ----
  /// Writes the adjustments; then runs after a successful write (a failure is shown with
  /// the file's name and the changes stay).
  void saveEffects(std::function<void()> then = {});
  void saveAsEffects();
  /// Copies the picture to the path and writes the stack into the copy.
  bool saveAsEffectsToPath(const std::string& destination);
  void applyEffects();
  /// Saves unsaved changes and waits, for a bounded while and serving the main thread's
  /// work meanwhile, for every queued block (quitting).
  void finishProcessing();
  /// Quitting with changes: they are written first, the main thread serving events
  /// meanwhile; a failed write says why (a full disk named so) and offers Retry, Discard
  /// and Cancel. Changes to a file that cannot be written (locked, moved or deleted by
  /// another program) ask first (the locked alert). True once nothing is at stake.
  bool mayTerminate();
  /// The recovery copy of the unsaved changes: its name and extension (empty: none), and
  /// its write (the photo with its adjustments, or the adjustments alone).
  std::pair<std::string, std::string> unsavedChanges() const;
  bool writeUnsavedChanges(const std::string& path);
  /// The last failure shown in the window; empty when none.
  QString statusText() const;
  /// Waits for the queues and delivers their results (tests).
  void waitForIdle();

  // ---- ODImageAdjustmentListDataSource ----
  std::size_t numberOfItemsInImageAdjustmentListView() override { return stack_->effectControllers().size(); }
  QString titleForIndex(std::size_t index) override;
  QWidget* subviewForIndex(std::size_t index) override;
  ODImageAdjustmentController::Ptr controllerForIndex(std::size_t index) override;
  void revertItemAtIndex(std::size_t index) override;
  void dragItemAtIndex(std::size_t from, std::size_t to) override;

  // ---- ODImageAdjustmentPreviewViewDelegate ----
  /// With the white-point picker: the full image's colour under the point (the preview's
  /// scale and crop undone) becomes the white correction's colour, and the picker ends.
  void previewViewPickColorInPoint(ODImageAdjustmentPreviewView* view, CGPoint point) override;
  /// Switches between the white-point picker and no tool.
  void togleWhitePointColorTool();
  /// 0 none, 3 the white-point picker.
  int currentTool() const { return currentTool_; }
  void setCurrentTool(int tool);
  void previewViewZoomInAtPoint(ODImageAdjustmentPreviewView* view, CGPoint point) override;
  void previewViewZoomOutAtPoint(ODImageAdjustmentPreviewView* view, CGPoint point) override;
  void previewViewZoomAtPoint(ODImageAdjustmentPreviewView* view, CGPoint point, double factor) override;

  // ---- Zoom (the slider's and the menu's gradations) ----
  static int imageScaleGradationMinimum() { return ODComposerZoomRules::kImageScaleGradationMinimum; }
  static int imageScaleGradationMaximum() { return ODComposerZoomRules::kImageScaleGradationMaximum; }
  double imageScaleGradation() const;
  void setImageScaleGradation(double gradation);
  double imageAllScaleGradation() const;
  void setImageAllScaleGradation(double gradation);
  QString imageScaleAsPercent() const;
  void setImageScaleAsPercent(const QString& text);
  bool canZoomIn() const;
  bool canZoomOut() const;
  void zoomIn();
  void zoomOut();
  void zoomMin();
  void zoomMax();
  /// The zoom menu's item of that tag (0-18).
  void zoomByPercents(int tag);
  /// 72 dpi's size, the window's size, the screen's size (for the image with effects
  /// while a tool is active).
  void zoomAtOriginSize();
  void zoomAtWindowSize();
  void zoomAtMaximumSize();
  double originSizeZoomForImageData(const ODComposerImagePtr& image) const;
  double windowSizeZoomForImageData(const ODComposerImagePtr& image) const;
  /// The working copy's scale the zoom asks for.
  double imageDataScale() const { return imageDataScale_; }

  // ---- Tools (0 none, 1 crop, 2 straighten, 3 the white-point picker) ----
  void switchTool(int tool);
  void togleCropTool() override;
  void togleStraightenTool() override;
  bool cropTool() const { return currentTool_ == 1; }
  void setCropTool(bool on);
  bool straightenTool() const { return currentTool_ == 2; }
  void setStraightenTool(bool on);
  bool pickWhitePointColorTool() const { return currentTool_ == 3; }
  void setPickWhitePointColorTool(bool on);
  /// The crop view shows instead of the preview (crop or straighten).
  bool imageViewHidden() const { return currentTool_ == 1 || currentTool_ == 2; }
  ODImageAdjustmentCropPreviewView* cropView() const { return cropView_; }

  // ---- Crop fields (full-image pixels; the crop view's while a crop tool is active) ----
  double cropAngle() const override;
  void setCropAngle(double degrees) override;
  double cropWidth() const override;
  double cropHeight() const override;
  void setCropWidth(double pixels) override;
  void setCropHeight(double pixels) override;
  std::optional<double> validateCropWidth(std::optional<double> pixels) const override;
  std::optional<double> validateCropHeight(std::optional<double> pixels) const override;
  void setCropProportionSize(CGSize size) override;
  std::uint64_t addCropObserver(std::function<void(const std::string& key)> observer) override;
  void removeCropObserver(std::uint64_t token) override;
  /// The effect's crop into the crop view.
  void applyCropInCropView();
  /// The crop view's crop (fractions, zero for none) and angle into the effect (one undo step).
  void updateCropWithRect(CGRect rect, double angle);
  /// A crop set in the crop view while its tool is on (a typed side): one undo step that
  /// gives the view its crop before back.
  void setCropViewRect(CGRect rect);

  // ---- ODImageAdjustmentCropPreviewViewDelegate ----
  void cropPreviewViewDidChangeCropRect(ODCropPreviewModel& view, CGRect cropRect, bool trackingInProgress) override;
  void cropPreviewViewDidChangeAngle(ODCropPreviewModel& view, double angle) override;
  void applyCropFromCropPreviewView(ODCropPreviewModel& view) override;
  void cropPreviewViewZoomInAtPoint(ODCropPreviewModel& view, CGPoint point) override;
  void cropPreviewViewZoomOutAtPoint(ODCropPreviewModel& view, CGPoint point) override;
  void cropPreviewViewZoomAtPoint(ODCropPreviewModel& view, CGPoint point, double factor) override;

  // ---- ODImageAdjustmentBrowserViewDelegate ----
  bool selectionWillChangeInView(ODImageAdjustmentBrowserView& view, std::int64_t index) override;
  void selectionDidChangeInView(ODImageAdjustmentBrowserView& view) override;

  // ---- Browsing and unsaved changes ----
  /// Unsaved changes in a file that cannot be written (or has no item in the strip).
  bool documentIsLocked() const;
  /// The strip's item before or after the current one; nothing at either end.
  void previousImage();
  void nextImage();
  /// Saves (when the file can be written), then the next image.
  void saveAndNextImage();
  /// The locked-document alert, open while the user has not answered (tests answer it).
  QMessageBox* lockedDocumentAlert() const { return lockedAlert_; }
  /// The question shown when another program changed the photo while the window holds
  /// unsaved adjustments (Keep My Changes, Reload), else null.
  QMessageBox* outsideChangeAlert() const { return outsideChangeAlert_; }
  /// Where the open locked-document alert goes on Discard: a picture or folder to open,
  /// or the strip's index to select; cleared when the alert ends.
  const std::optional<std::string>& alertURL() const { return alertURL_; }
  std::optional<std::int64_t> alertNumber() const { return alertNumber_; }
  /// The window stopped being the active one: unsaved changes of a file that can be
  /// written are saved without a question (nothing happens for a locked file); the crop
  /// tool, active before, is active again after the save.
  void windowDidResignKey();
  /// The rating control of the strip's context menu.
  QWidget* ratingMatrixForMenu() const { return ratingMatrixForMenu_; }
  /// The rating (0-5) and Finder label (0-7) of the current file, written at once.
  std::int64_t fileRating() const { return fileRating_; }
  void setFileRating(std::int64_t rating);
  std::int64_t fileLabel() const { return fileLabel_; }
  void setFileLabel(std::int64_t label);

  // ---- Effect presets (the adjustments list's context menu) ----
  /// The presets menu: the stored presets, "Save as Preset..." and "Edit Presets...".
  QMenu* buildPresetsMenu(QWidget* parent);
  /// The preset's effects given to the stack (one undo step); nothing without a picture.
  void applyEffectsPreset(const ODImageEffectsNamed::Ptr& preset);
  /// The presets manager with a new preset made of the current effects, its name edited.
  void saveEffectsAsPreset();
  void editPresets();

  // ---- Ways in for later libraries (the export commands) ----
  /// Runs for every composer window once it is built.
  using WindowExtender = std::function<void(ODAdjustmentsComposerWindowController&)>;
  static void addWindowExtender(WindowExtender extender);
  /// More than one item is selected in the strip, or a picture is loaded.
  bool isExportButtonEnabled() const;
  /// What the items that act on the shown picture say while none is.
  static QString noPictureReason();

 signals:
  /// isExportButtonEnabled may have changed: a picture came or went, or the strip's
  /// selection changed.
  void exportButtonEnabledChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  /// Losing the focus to another window: windowDidResignKey.
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWindow();
  /// The adjustments list's context menu with the effect presets.
  void installPresetsMenu();
  void runWindowExtenders();
  /// Keeps the shown picture for the next run ("ODVarnelFileURL").
  void invalidateRestorableState();
  void makeControllers();
  /// A panel shows its effect's settings again.
  void refreshController(const ODImageAdjustmentController::Ptr& controller, bool reloaded);
  void updateUndoActions();
  /// Revert to Saved and Reset All, enabled only where they would change something.
  void updateStackActions();
  void updateOperationStarted();
  void updateOperationFinished();
  void doUpdatePreview();
  void updatePreviewViews();
  void takeImageData(ODComposerImagePtr image, std::shared_ptr<ODXMPMetaData> xmp);
  /// With result set, the write's outcome (and the system's reason) goes there instead
  /// of the window's status line.
  bool writeEffectsToPath(const std::string& path, bool clearChanges, std::function<void()> then = {},
                          std::function<void(bool written, int reason)> result = {});
  /// The quit's write of the changes, waited for in a nested event loop: whether it was
  /// written, and the system's reason when not.
  bool writeChangesForQuit(int* reason);
  /// Leaving the current image: without changes at once; with changes saved first (go
  /// runs after the save succeeded), or, locked, after the alert's Discard.
  void leaveImageThen(std::function<void()> go);
  /// The same for a move to the strip's item at the index (the alert keeps the index).
  void leaveImageForIndex(std::int64_t index);
  void fillStripContextMenu(QMenu& menu);
  void showRatingInControls();
  void beginLockedDocumentAlert(std::function<void()> onDiscard);
  /// The alert itself; *discard is set to its Discard button.
  QMessageBox* makeLockedDocumentAlert(QAbstractButton** discard);
  void stepImage(int delta);
  void updateBrowsingActions();
  /// The strip's index delta steps away from the shown picture, if there is one.
  std::optional<std::int64_t> stepTarget(int delta) const;
  void showFailure(const QString& text);
  void watchFile();
  void unwatchFile();
  /// Where the watched file is now: its path, or empty once it is gone.
  std::string watchedFileLocation() const;
  void observePreferences();
  /// Selects the shown picture in the strip when the strip holds it.
  void selectShownItemInStrip();
  /// Zooms with the view's zoom point at the pointer when the preference asks for it.
  void zoomAtViewPoint(CGPoint point, const std::function<void()>& zoom);
  void deactivateCurrentTool();
  void activateCurrentTool();
  void announceCrop(const std::string& key);
  ODImageEffectCropAndStraighten* cropEffect() const;
  ODComposerImagePtr imageForFittedZoom() const;
  /// The zoom and tool controls show the current zoom and tool.
  void updateZoomControls();
  void buildZoomAndToolControls();
  void post(std::function<void()> work);
  double now() const;
  std::optional<std::int64_t> contentModificationDate() const;

  std::string fileURL_;
  /// A kept copy whose adjustments the next load of its photo takes as unsaved changes.
  struct KeptChanges {
    std::string photo, copy;
    std::function<void()> taken;
  };
  std::optional<KeptChanges> keptChanges_;
  /// The kept copy the unsaved changes shown were given back from goes (once they are
  /// written to the photo or discarded).
  std::function<void()> keptCopyGoes_;
  void changesLetGo();
  ODComposerImagePtr imageData_;
  ODComposerImagePtr imageDataScaled_;
  ODComposerImagePtr imageDataWithEffects_;
  std::shared_ptr<ODXMPMetaData> xmpData_;
  ODImageEffects imageEffects_;
  std::unique_ptr<ODComposerAdjustmentStack> stack_;
  // Each controller's panel, kept with the controller whatever its place in the list.
  std::map<const ODImageAdjustmentController*, QPointer<QWidget>> controllerViews_;
  double zoom_ = 1;
  double imageDataScale_ = 1;
  double imageDataScaleApplied_ = 1;
  QImage previewImage_, previewImageWoCrop_, previewImageWithCropOnly_;
  // The picture without effects comes back the same from render to render while the
  // working copy stays: converted once, and kept with the picture it was made from.
  CGPtr<CGImage> convertedPlainSource_;
  bool zoomPreview_ = false;
  bool unableToLoadImage_ = false;
  bool hasChanges_ = false;
  int currentTool_ = 0;
  int rendersStarted_ = 0;
  int loadsStarted_ = 0;
  int ownWrites_ = 0;
  // The shown picture as the queues read it.
  mutable std::mutex urlMutex_;
  std::string urlForQueues_;
  std::string currentUrlForQueues() const;
  std::optional<std::int64_t> knownModificationDate_;

  ODComposerOperationCount operations_;
  ODPreviewUpdateScheduler scheduler_;
  Clock clock_;
  ODServiceGroup serviceGroup_;
  std::unique_ptr<ODComposerQueue> dataLoadQueue_, dataSaveQueue_, previewUpdateQueue_;
  // What one preview render keeps for the next; used on the preview queue only.
  std::shared_ptr<ODComposerPreviewBuffers> previewBuffers_ = std::make_shared<ODComposerPreviewBuffers>();

  ODImageAdjustmentListView* listView_ = nullptr;
  QScrollArea* listScroll_ = nullptr;
  ODImageAdjustmentPreviewView* imageView_ = nullptr;
  QScrollArea* imageScrollView_ = nullptr;
  QProgressBar* progressIndicator_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* previewTimer_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
  // The watched file itself (a path-only handle), so that a move can be followed.
  int watchedFile_ = -1;
  ODItemDataSource::Ptr itemDataSource_;
  ODImageAdjustmentBrowserView* browserView_ = nullptr;
  ODAdjustmentsBrowserFilterController* filterController_ = nullptr;
  ODAdjustmentsSplitView* verticalDoubleSplitView_ = nullptr;
  ODAdjustmentsSplitView* horizontalSplitView_ = nullptr;
  std::unique_ptr<ODUndoManager> undoManager_;
  std::vector<std::uint64_t> defaultsObservations_;
  std::uint64_t colorMatchingObservation_ = 0;
  QAction* saveAction_ = nullptr;
  QAction* saveAsAction_ = nullptr;
  QAction* applyAction_ = nullptr;
  QAction* previousAction_ = nullptr;
  QAction* nextAction_ = nullptr;
  QAction* saveAndNextAction_ = nullptr;
  QComboBox* ratingPopUp_ = nullptr;
  QComboBox* labelPopUp_ = nullptr;
  QPointer<QMessageBox> lockedAlert_;
  QPointer<QMessageBox> outsideChangeAlert_;
  /// The quit's own write and its questions are under way.
  bool quitting_ = false;
  std::optional<std::string> alertURL_;
  std::optional<std::int64_t> alertNumber_;
  QWidget* ratingMatrixForMenu_ = nullptr;
  std::vector<QAbstractButton*> ratingMenuCells_;
  bool finishing_ = false;
  std::int64_t fileRating_ = 0;
  std::int64_t fileLabel_ = 0;
  ODImageAdjustmentCropPreviewView* cropView_ = nullptr;
  ODAdjustmentsPreviewCropScrollView* cropScrollView_ = nullptr;
  QStackedWidget* previewStack_ = nullptr;
  QSlider* zoomSlider_ = nullptr;
  QLineEdit* zoomField_ = nullptr;
  QAction* cropToolAction_ = nullptr;
  QAction* straightenToolAction_ = nullptr;
  QMenu* zoomMenu_ = nullptr;
  std::map<std::uint64_t, std::function<void(const std::string&)>> cropObservers_;
  std::uint64_t nextCropObserver_ = 0;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* resetAllAction_ = nullptr;
  QAction* revertAction_ = nullptr;
  // Cleared at destruction so that results still queued find no window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace od
