// The composer's zoom (the slider's and the menu's gradations, the fitted zooms), its four
// tools and the crop they edit: the crop view while the crop or straighten tool is active,
// the crop and straighten effect otherwise.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "AdjustmentsComposer/Rules/ODComposerZoomRules.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

using ODComposerCropRules::Edges;

// Read anew at each zoom towards a point, so a changed preference takes effect at the next one.
// Without a shared context or its defaults the answer is false, and the views keep their own zoom
// points.
bool snapsZoomToPointer() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  return prefs && prefs->integerForKey("snapZoomToMousePosition") != 0;
}

// The values go in by position as left, right, top, bottom. Swapping two of them would compile and
// quietly mix up the sides.
Edges edgesOf(const ODImageEffectCropAndStraighten& e) { return {e.leftX, e.rightX, e.topX, e.bottomX}; }

// Whole percents get no decimals and others get two: 50 gives "50%", 12.5 gives "12.50%".
QString menuTitleForGradation(double percent) {
  return percent == std::floor(percent) ? QStringLiteral("%1%").arg(int(percent))
                                        : QStringLiteral("%1%").arg(percent, 0, 'f', 2);
}

}  // namespace

// ---- Controls ----------------------------------------------------------------------------------

void ODAdjustmentsComposerWindowController::buildZoomAndToolControls() {
  // The menu must already exist under this object name. If it does not, nothing below is made
  // here, neither slider, field nor tool actions, which is why updateZoomControls tests those
  // pointers.
  QMenu* view = findChild<QMenu*>(QStringLiteral("viewMenu"));
  if (!view) return;
  QAction* fitItem =
      view->addAction(tr("Zoom to Fit"), QKeySequence(Qt::CTRL | Qt::Key_9), this, [this] { zoomAtWindowSize(); });
  QAction* printItem = view->addAction(tr("Print Size"), this, [this] { zoomAtOriginSize(); });
  fitItem->setCheckable(true);
  printItem->setCheckable(true);
  view->addAction(tr("Fill Screen"), this, [this] { zoomAtMaximumSize(); });
  view->addAction(tr("Smallest"), this, [this] { zoomMin(); });
  view->addAction(tr("Largest"), this, [this] { zoomMax(); });
  zoomMenu_ = view->addMenu(tr("Zoom"));
  const auto& entries = ODComposerZoomRules::allScaleGradations();
  // The tag is the index in the list of all gradations. It is stored in the item so that the
  // validation can ask about the same entry that zoomByPercents will set.
  for (int tag = 0; tag < int(entries.size()); ++tag) {
    QAction* item = zoomMenu_->addAction(menuTitleForGradation(entries[std::size_t(tag)]));
    item->setData(tag);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, tag] { zoomByPercents(tag); });
    // The zooms beyond the composer's range stay shown, as in the image window's menu,
    // and say why they are never enabled.
    if (!ODComposerZoomRules::isValidAllScaleGradation(tag))
      markUnavailable(item, tr("The adjustments composer zooms from 5 % to 200 %."));
  }
  // Qt menus do not show the tool tips of their actions unless this is set.
  zoomMenu_->setToolTipsVisible(true);
  // The menus' validation: items on and enabled for the current zoom.
  const auto validate = [this, view, fitItem, printItem] {
    // On when the whole percents of the zoom and of the fitted zoom agree.
    fitItem->setChecked(imageData_ && *ODComposerZoomRules::validateFittedZoom(
                                          zoom_, windowSizeZoomForImageData(imageForFittedZoom())).on);
    // Follows the same rule as the fitted zoom, but compares with the zoom for the picture's print
    // size. Without a picture both items are off.
    printItem->setChecked(imageData_ &&
                          *ODComposerZoomRules::validateFittedZoom(zoom_, originSizeZoomForImageData(imageData_)).on);
    // Qt flips the tick of a checkable item when it is clicked, so the ticks are set again from
    // the current zoom whenever the menu opens. An entry whose state has no "on" value keeps its
    // tick as it is.
    for (QAction* item : zoomMenu_->actions()) {
      const auto state = ODComposerZoomRules::validateZoomByPercents(item->data().toInt(), zoom_);
      // The zooms out of range were marked unavailable as they were made.
      if (state.on) item->setChecked(*state.on);
    }
    // The zoom in and zoom out actions are not made here. They are found by object name, and
    // renaming them would leave them without this validation.
    for (QAction* a : view->actions()) {
      if (a->objectName() == QLatin1String("zoomIn"))
        validateWithReason(a, canZoomIn(), tr("The largest zoom, 200 %, is shown: zoom out first"));
      if (a->objectName() == QLatin1String("zoomOut"))
        validateWithReason(a, canZoomOut(), tr("The smallest zoom, 5 %, is shown: zoom in first"));
    }
  };
  // Both menus run the whole validation, since either one opening may show items that depend on
  // the zoom.
  connect(zoomMenu_, &QMenu::aboutToShow, this, validate);
  connect(view, &QMenu::aboutToShow, this, validate);
  view->addSeparator();
  cropToolAction_ = view->addAction(tr("Crop Tool"), this, [this] { togleCropTool(); });
  straightenToolAction_ =
      view->addAction(tr("Straighten Tool"), this, [this] { togleStraightenTool(); });
  cropToolAction_->setCheckable(true);
  straightenToolAction_->setCheckable(true);
  // Both tools start disabled with the reason shown. updateZoomControls enables them once a
  // picture is loaded.
  validateWithReason(cropToolAction_, false, noPictureReason());
  validateWithReason(straightenToolAction_, false, noPictureReason());

  QToolBar* bar = addToolBar(tr("Zoom and Tools"));
  bar->setObjectName(QStringLiteral("zoomToolBar"));
  bar->setMovable(false);
  // The bar takes the same action objects as the menu, so tick, enabled state and reason stay
  // equal in both places without extra code.
  bar->addAction(cropToolAction_);
  bar->addAction(straightenToolAction_);
  bar->addSeparator();
  QAction* fit = bar->addAction(tr("Fit"), this, [this] { zoomAtWindowSize(); });
  fit->setToolTip(tr("Zoom to Fit"));
  // A zoom of 1 is 100 %, one picture pixel being shown at its actual size whatever the window
  // size.
  bar->addAction(tr("100%"), this, [this] { setZoom(1); })->setToolTip(tr("Actual Size"));
  zoomSlider_ = new QSlider(Qt::Horizontal);
  zoomSlider_->setAccessibleName(tr("Zoom"));
  // The slider counts gradation steps, not percents. A zoom between two steps is shown at the
  // nearest one.
  zoomSlider_->setRange(imageScaleGradationMinimum(), imageScaleGradationMaximum());
  zoomSlider_->setMaximumWidth(160);
  zoomSlider_->setPageStep(1);
  // Reached by the user's moves, since updateZoomControls blocks the slider's signals. With the
  // zoom at gradation 3.4 the slider stands at 3; dragging it to 4 differs from the rounded 3, so
  // the zoom goes to step 4 exactly.
  connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
    // A value the slider shows for the current zoom writes nothing back.
    if (std::lround(imageScaleGradation()) != value || std::abs(imageScaleGradation() - value) > 1e-9)
      setImageScaleGradation(value);
  });
  bar->addWidget(zoomSlider_);
  zoomField_ = new QLineEdit;
  zoomField_->setAccessibleName(tr("Zoom Percent"));
  zoomField_->setMaximumWidth(70);
  // Qt sends this on Return and also when the field loses focus, so the text is not read while it
  // is still being typed.
  connect(zoomField_, &QLineEdit::editingFinished, this,
          [this] { setImageScaleAsPercent(zoomField_->text()); });
  bar->addWidget(zoomField_);
}

// Brings slider, field and tool actions in line with zoom_, imageData_ and currentTool_. It writes
// to the controls alone and changes none of those three, so it may be called at any time, also
// when nothing has changed.
void ODAdjustmentsComposerWindowController::updateZoomControls() {
  if (zoomSlider_) {
    // Without the blocker, setValue could send the rounded step back as a new zoom: a fitted zoom
    // at gradation 3.4 would be shown as 3 and then jump to step 3.
    const QSignalBlocker block(zoomSlider_);
    zoomSlider_->setValue(int(std::lround(imageScaleGradation())));
  }
  // A field with the focus is left alone, so a zoom change cannot overwrite what the user is
  // typing.
  if (zoomField_ && !zoomField_->hasFocus()) zoomField_->setText(imageScaleAsPercent());
  const bool loaded = imageData_ != nullptr;
  if (cropToolAction_) {
    validateWithReason(cropToolAction_, loaded, noPictureReason());
    // The tick is taken from currentTool_ because Qt has already flipped it on a click, whether or
    // not the tool really changed. The values are 0 for no tool, 1 for crop, 2 for straighten and
    // 3 for picking the white point.
    cropToolAction_->setChecked(currentTool_ == 1);
  }
  if (straightenToolAction_) {
    validateWithReason(straightenToolAction_, loaded, noPictureReason());
    straightenToolAction_->setChecked(currentTool_ == 2);
  }
}

// ---- Zoom ------------------------------------------------------------------------------------

double ODAdjustmentsComposerWindowController::imageScaleGradation() const {
  return ODComposerZoomRules::imageScaleGradation(zoom_);
}

// The rules return an empty value for a gradation they cannot turn into a zoom, and then the zoom
// stays as it is.
void ODAdjustmentsComposerWindowController::setImageScaleGradation(double gradation) {
  if (const auto zoom = ODComposerZoomRules::zoomForImageScaleGradation(gradation)) setZoom(*zoom);
}

// Counts on the scale of the Zoom menu's entries, which also holds zooms beyond the composer's
// range. It is a different scale from the slider's, so a step number of one must not be passed to
// the setter of the other.
double ODAdjustmentsComposerWindowController::imageAllScaleGradation() const {
  return ODComposerZoomRules::imageAllScaleGradation(zoom_);
}

void ODAdjustmentsComposerWindowController::setImageAllScaleGradation(double gradation) {
  if (const auto zoom = ODComposerZoomRules::zoomForAllScaleGradation(gradation)) setZoom(*zoom);
}

QString ODAdjustmentsComposerWindowController::imageScaleAsPercent() const {
  return QString::fromStdString(ODComposerZoomRules::imageScaleAsPercent(zoom_));
}

// Text that gives no zoom leaves the zoom unchanged. The controls are refreshed in either case, so
// a field that has lost the focus shows the current percent again instead of the refused text.
void ODAdjustmentsComposerWindowController::setImageScaleAsPercent(const QString& text) {
  if (const auto zoom = ODComposerZoomRules::zoomForPercentText(text.trimmed().toStdString())) setZoom(*zoom);
  updateZoomControls();
}

bool ODAdjustmentsComposerWindowController::canZoomIn() const { return ODComposerZoomRules::canZoomIn(zoom_); }
bool ODAdjustmentsComposerWindowController::canZoomOut() const { return ODComposerZoomRules::canZoomOut(zoom_); }

// An empty target means there is no step to go to, and the call does nothing. zoomOut works the
// same way downwards.
void ODAdjustmentsComposerWindowController::zoomIn() {
  if (const auto zoom = ODComposerZoomRules::zoomInTarget(zoom_)) setZoom(*zoom);
}

void ODAdjustmentsComposerWindowController::zoomOut() {
  if (const auto zoom = ODComposerZoomRules::zoomOutTarget(zoom_)) setZoom(*zoom);
}

void ODAdjustmentsComposerWindowController::zoomMin() { setZoom(ODComposerZoomRules::kZoomMinimum); }
void ODAdjustmentsComposerWindowController::zoomMax() { setZoom(ODComposerZoomRules::kZoomMaximum); }

// Entries outside the composer's range are refused here too, so the limit does not rest on the
// menu items being disabled.
void ODAdjustmentsComposerWindowController::zoomByPercents(int tag) {
  if (ODComposerZoomRules::isValidAllScaleGradation(tag)) setImageAllScaleGradation(tag);
}

// Gives 0 when there is no picture. The two resolutions are passed separately because they may
// differ.
double ODAdjustmentsComposerWindowController::originSizeZoomForImageData(const ODComposerImagePtr& image) const {
  return image ? ODComposerZoomRules::originSizeZoom(image->imageXDpi(), image->imageYDpi()) : 0;
}

double ODAdjustmentsComposerWindowController::windowSizeZoomForImageData(const ODComposerImagePtr& image) const {
  if (!image || !imageScrollView_) return 0;
  // The stack holds both the image view and the crop view, so its size fits whichever of them is
  // in front. The scroll view's size stands in when there is no stack.
  const QSize frame = previewStack_ ? previewStack_->size() : imageScrollView_->size();
  return ODComposerZoomRules::windowSizeZoom(CGSizeMake(frame.width(), frame.height()), imageView_->scaleFactor(),
                                             CGSizeMake(double(image->imageWidth()), double(image->imageHeight())));
}

ODComposerImagePtr ODAdjustmentsComposerWindowController::imageForFittedZoom() const {
  // The full picture also while a tool is active: the copy with effects is at the
  // working scale, which the zoom does not count in, and the crop view shows it uncut.
  return imageData_;
}

void ODAdjustmentsComposerWindowController::zoomAtOriginSize() {
  if (imageData_) setZoom(originSizeZoomForImageData(imageData_));
}

void ODAdjustmentsComposerWindowController::zoomAtWindowSize() {
  if (const ODComposerImagePtr image = imageForFittedZoom()) setZoom(windowSizeZoomForImageData(image));
}

void ODAdjustmentsComposerWindowController::zoomAtMaximumSize() {
  // The zoom is worked out before the window is maximized, from sizes that all belong to the
  // present layout.
  const ODComposerImagePtr image = imageForFittedZoom();
  if (!image) return;
  // A window has no handle until its native window exists, in which case the primary screen is
  // used.
  const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QSize visible = screen->availableGeometry().size();
  // Takes the space around the preview, such as frame, bars and panels, off the screen size. With
  // a screen of 1920 x 1080, a window of 1200 x 800 and a preview of 900 x 600, 1620 x 880 is left
  // for the picture.
  const QSize available = visible - frameGeometry().size() + previewStack_->size();
  setZoom(ODComposerZoomRules::windowSizeZoom(CGSizeMake(available.width(), available.height()),
                                              imageView_->scaleFactor(),
                                              CGSizeMake(double(image->imageWidth()), double(image->imageHeight()))));
  showMaximized();
}

// Lends the given point to both views for the length of one zoom, then puts their own points back.
// Both are set because either may be in front. The zoom must happen inside the call, as a later
// one would find the old points again.
void ODAdjustmentsComposerWindowController::zoomAtViewPoint(CGPoint point, const std::function<void()>& zoom) {
  const CGPoint previewPoint = imageView_->zoomPoint(), cropPoint = cropView_->zoomPoint();
  if (snapsZoomToPointer()) {
    imageView_->setZoomPoint(point);
    cropView_->setZoomPoint(point);
  }
  zoom();
  imageView_->setZoomPoint(previewPoint);
  cropView_->setZoomPoint(cropPoint);
}

void ODAdjustmentsComposerWindowController::cropPreviewViewZoomInAtPoint(ODCropPreviewModel&, CGPoint point) {
  zoomAtViewPoint(point, [this] { zoomIn(); });
}

void ODAdjustmentsComposerWindowController::cropPreviewViewZoomOutAtPoint(ODCropPreviewModel&, CGPoint point) {
  zoomAtViewPoint(point, [this] { zoomOut(); });
}

void ODAdjustmentsComposerWindowController::cropPreviewViewZoomAtPoint(ODCropPreviewModel&, CGPoint point,
                                                                       double factor) {
  // The factor is relative to the current zoom: 1.1 at a zoom of 0.5 asks for 0.55.
  zoomAtViewPoint(point, [this, factor] { setZoom(zoom_ * factor); });
}

// ---- Tools -----------------------------------------------------------------------------------

void ODAdjustmentsComposerWindowController::switchTool(int tool) {
  // Choosing the active tool again does nothing, so its unsaved crop is not stored and loaded
  // again midway.
  if (tool == currentTool_) return;
  // The old tool must be closed while currentTool_ still names it, since that is what
  // deactivateCurrentTool switches on. Going from crop to straighten thus stores the view's crop
  // in the effect first, and activation then loads it back from there.
  deactivateCurrentTool();
  currentTool_ = tool;
  activateCurrentTool();
  // Angle, width and height are read from the crop view or from the effect depending on the tool,
  // so observers must read them again even if the crop is the same.
  for (const char* key : {"cropAngle", "cropWidth", "cropHeight"}) announceCrop(key);
  updateZoomControls();
}

void ODAdjustmentsComposerWindowController::deactivateCurrentTool() {
  switch (currentTool_) {
    case 3:
      // The call is a toggle, so the mode is tested first. Otherwise it would turn the picker on
      // when it is already off.
      if (imageView_->mode() == 1) imageView_->togleColorPickerMode();
      break;
    case 2:
      // Straighten works in the same crop view as the crop tool. It drops its line mode and then
      // falls through to store the crop and the angle as the crop tool does.
      if (cropView_->rotateWithLine()) cropView_->togleRotateWithLineMode();
      [[fallthrough]];
    case 1:
      // Only a loaded picture's effect takes the view's crop (a load clears the tool), in
      // one step for all that was done in the tool.
      undoManager().removeAllActionsWithTarget(cropView_);
      if (imageData_) updateCropWithRect(cropView_->imageCropRect(), cropView_->angle());
      break;
    default:
      break;
  }
}

void ODAdjustmentsComposerWindowController::activateCurrentTool() {
  switch (currentTool_) {
    case 3:
      if (imageView_->mode() != 1) imageView_->togleColorPickerMode();
      imageView_->setFocus();
      break;
    case 1:
    case 2:
      // Toggles just when the line mode differs from what the tool needs: on for straighten, off
      // for crop.
      if (cropView_->rotateWithLine() != (currentTool_ == 2)) cropView_->togleRotateWithLineMode();
      applyCropInCropView();
      break;
    default:
      break;
  }
  // The front view is chosen after currentTool_ is set and the crop is loaded, so the crop view
  // comes up with the effect's crop already in it.
  previewStack_->setCurrentWidget(imageViewHidden() ? static_cast<QWidget*>(cropScrollView_) : imageScrollView_);
  if (imageViewHidden()) cropView_->setFocus();
  for (auto& [controller, view] : controllerViews_) setWhitePointPanelPicking(view.data(), currentTool_ == 3);
  updatePreviewViews();
}

// A second click leaves the tool and so applies the crop. The refresh at the end also serves the
// case without a picture, where no switch happens but Qt has changed the tick.
void ODAdjustmentsComposerWindowController::togleCropTool() {
  if (imageData_) switchTool(currentTool_ == 1 ? 0 : 1);
  updateZoomControls();
}

void ODAdjustmentsComposerWindowController::togleStraightenTool() {
  // Only switches straighten on: while it is on, Return applies it or the crop tool
  // takes over. The checked button shows the tool again after a click that did nothing.
  if (imageData_ && currentTool_ != 2) switchTool(2);
  updateZoomControls();
}

// Turning the tool off acts only if it is the active one, so a false for crop cannot close
// straighten or the picker. The two setters below keep the same rule.
void ODAdjustmentsComposerWindowController::setCropTool(bool on) {
  if (on && currentTool_ != 1) switchTool(1);
  if (!on && currentTool_ == 1) switchTool(0);
}

void ODAdjustmentsComposerWindowController::setStraightenTool(bool on) {
  if (on && currentTool_ != 2) switchTool(2);
  if (!on && currentTool_ == 2) switchTool(0);
}

void ODAdjustmentsComposerWindowController::setPickWhitePointColorTool(bool on) {
  if (on && currentTool_ != 3) switchTool(3);
  if (!on && currentTool_ == 3) switchTool(0);
}

// ---- Crop ------------------------------------------------------------------------------------

ODImageEffectCropAndStraighten* ODAdjustmentsComposerWindowController::cropEffect() const {
  // Null when the list has no effect of this type, so callers must test the result.
  return dynamic_cast<ODImageEffectCropAndStraighten*>(imageEffects_.fetchEffectOfType(kEffectCropAndStraighten));
}

// Observers get just the name of the value, "cropAngle", "cropWidth" or "cropHeight", and have to
// read the value themselves. Because the loop runs over a copy, an observer removed during an
// announcement may still be called once in it.
void ODAdjustmentsComposerWindowController::announceCrop(const std::string& key) {
  // A copy: an observer may remove itself.
  const auto observers = cropObservers_;
  for (const auto& [token, observer] : observers)
    if (observer) observer(key);
}

std::uint64_t ODAdjustmentsComposerWindowController::addCropObserver(std::function<void(const std::string&)> o) {
  // The counter goes up with each registration and is not lowered on removal, so an old token does
  // not come to name a newer observer.
  cropObservers_[++nextCropObserver_] = std::move(o);
  return nextCropObserver_;
}

void ODAdjustmentsComposerWindowController::removeCropObserver(std::uint64_t token) { cropObservers_.erase(token); }

// Loads the effect's crop into the view, the opposite way to updateCropWithRect. A missing or
// unusable crop is shown as angle 0 and an empty rectangle, which stands for the whole picture.
void ODAdjustmentsComposerWindowController::applyCropInCropView() {
  const ODImageEffectCropAndStraighten* crop = cropEffect();
  if (!crop) {
    cropView_->setAngle(0);
    cropView_->setCropRect(CGRectZero);
    return;
  }
  cropView_->setAngle(crop->isUsableCrop() ? crop->straighteningAngle() : 0);
  cropView_->setCropRect(crop->isUsableCrop() ? ODComposerCropRules::viewRectForEdges(edgesOf(*crop)) : CGRectZero);
}

// Writes a crop in the view's fractions of the picture, and its angle, to the effect. Nothing is
// reported if neither differs, so opening and leaving a tool without an edit does not count as a
// change.
void ODAdjustmentsComposerWindowController::updateCropWithRect(CGRect rect, double angle) {
  ODImageEffectCropAndStraighten* crop = cropEffect();
  if (!crop) return;
  bool changed = false;
  const CGRect current = ODComposerCropRules::viewRectForEdges(edgesOf(*crop));
  // Any empty rectangle means no crop, whatever its origin. If the effect already has the zero
  // rectangle, the two count as equal.
  if (!(rect == current) && !(CGRectIsEmpty(rect) && current == CGRectZero)) {
    const Edges e = CGRectIsEmpty(rect) ? Edges{} : ODComposerCropRules::edgesForRect(rect);
    crop->relative = true;
    // The edges are fractions of the picture, so each is held between 0 and 1: a left edge of
    // -0.02 is stored as 0.
    crop->leftX = std::clamp(e.left, 0.0, 1.0);
    crop->rightX = std::clamp(e.right, 0.0, 1.0);
    crop->topX = std::clamp(e.top, 0.0, 1.0);
    crop->bottomX = std::clamp(e.bottom, 0.0, 1.0);
    changed = true;
  }
  // NaN differs from every number, itself included, so without the finite test it would be stored
  // and reported as a change.
  if (std::isfinite(angle) && angle != crop->angle) {
    crop->angle = angle;
    changed = true;
  }
  if (!changed) return;
  // The fields are all written before the stack is told, and it is told once with one key for the
  // whole crop, even if just the angle changed. A call per field would report half-done crops.
  for (const auto& c : stack_->effectControllers())
    if (c->imageAdjustment().get() == crop) stack_->effectValueChanged(c, "leftX");
}

double ODAdjustmentsComposerWindowController::cropAngle() const {
  if (imageViewHidden()) return cropView_->angle();
  const ODImageEffectCropAndStraighten* crop = cropEffect();
  return crop ? crop->straighteningAngle() : 0;
}

void ODAdjustmentsComposerWindowController::setCropAngle(double degrees) {
  // Tested before the clamp, because std::clamp lets NaN through. Finite angles beyond the limits
  // are cut, so 60 becomes 45.
  if (!std::isfinite(degrees)) return;
  degrees = std::clamp(degrees, -45.0, 45.0);
  if (imageViewHidden()) {
    cropView_->setAngle(degrees);
  } else if (ODImageEffectCropAndStraighten* crop = cropEffect(); crop && imageData_) {
    // Passes the effect's present rectangle back in, so that the angle is the one thing that
    // changes.
    updateCropWithRect(ODComposerCropRules::viewRectForEdges(edgesOf(*crop)), degrees);
  }
  for (const char* key : {"cropAngle", "cropWidth", "cropHeight"}) announceCrop(key);
}

// In picture pixels. The view's rectangle is in fractions, so a width of 0.5 in a picture 4000
// pixels wide gives 2000. Outside the tools the effect works out the size itself, and without an
// effect the result is 0.
double ODAdjustmentsComposerWindowController::cropWidth() const {
  if (!imageData_) return 0;
  const double w = double(imageData_->imageWidth()), h = double(imageData_->imageHeight());
  if (imageViewHidden()) {
    const CGRect r = cropView_->imageCropRect();
    // No crop in the view is the whole picture.
    return CGRectIsEmpty(r) ? w : r.size.width * w;
  }
  const ODImageEffectCropAndStraighten* crop = cropEffect();
  return crop ? crop->imageCropRect(CGSizeMake(w, h)).size.width : 0;
}

double ODAdjustmentsComposerWindowController::cropHeight() const {
  if (!imageData_) return 0;
  const double w = double(imageData_->imageWidth()), h = double(imageData_->imageHeight());
  if (imageViewHidden()) {
    const CGRect r = cropView_->imageCropRect();
    return CGRectIsEmpty(r) ? h : r.size.height * h;
  }
  const ODImageEffectCropAndStraighten* crop = cropEffect();
  return crop ? crop->imageCropRect(CGSizeMake(w, h)).size.height : 0;
}

// An empty value, or any value while no picture is loaded, comes back unchanged, as there is no
// side to check it against.
std::optional<double> ODAdjustmentsComposerWindowController::validateCropWidth(std::optional<double> pixels) const {
  if (!pixels || !imageData_) return pixels;
  return ODComposerCropRules::validatedSide(*pixels, double(imageData_->imageWidth()));
}

std::optional<double> ODAdjustmentsComposerWindowController::validateCropHeight(std::optional<double> pixels) const {
  if (!pixels || !imageData_) return pixels;
  return ODComposerCropRules::validatedSide(*pixels, double(imageData_->imageHeight()));
}

// Turns the pixels into a fraction of the picture's width, then edits the view's crop while a crop
// tool is shown and the effect's otherwise. setCropHeight mirrors it with the sides exchanged.
void ODAdjustmentsComposerWindowController::setCropWidth(double pixels) {
  if (!imageData_) return;
  const double fraction = ODComposerCropRules::fractionForSide(pixels, double(imageData_->imageWidth()));
  const CGSize proportion = cropView_->proportionSize();
  // The proportion counts as fixed when both of its sides are positive. It is kept in the crop
  // view but is also used when the effect is edited directly.
  const bool fixed = proportion.width > 0 && proportion.height > 0;
  if (imageViewHidden()) {
    // The height is announced on both sides of the change because a fixed proportion can alter it
    // along with the width. Observers called here still read the old height.
    announceCrop("cropHeight");
    setCropViewRect(ODComposerCropRules::rectWithWidthFraction(cropView_->cropRect(), fraction, fixed));
    announceCrop("cropHeight");
  } else if (ODImageEffectCropAndStraighten* crop = cropEffect()) {
    const Edges e = ODComposerCropRules::edgesWithWidthFraction(edgesOf(*crop), fraction, fixed);
    // The angle is handed over as it is, so the change concerns the edges alone.
    updateCropWithRect(ODComposerCropRules::rectForEdges(e), crop->angle);
    announceCrop("cropHeight");
  }
  announceCrop("cropWidth");
}

void ODAdjustmentsComposerWindowController::setCropHeight(double pixels) {
  if (!imageData_) return;
  const double fraction = ODComposerCropRules::fractionForSide(pixels, double(imageData_->imageHeight()));
  const CGSize proportion = cropView_->proportionSize();
  const bool fixed = proportion.width > 0 && proportion.height > 0;
  if (imageViewHidden()) {
    announceCrop("cropWidth");
    setCropViewRect(ODComposerCropRules::rectWithHeightFraction(cropView_->cropRect(), fraction, fixed));
    announceCrop("cropWidth");
  } else if (ODImageEffectCropAndStraighten* crop = cropEffect()) {
    const Edges e = ODComposerCropRules::edgesWithHeightFraction(edgesOf(*crop), fraction, fixed);
    updateCropWithRect(ODComposerCropRules::rectForEdges(e), crop->angle);
    announceCrop("cropWidth");
  }
  announceCrop("cropHeight");
}

// Sets the crop in the view with an undo step but announces nothing, so callers tell the
// observers. An equal rectangle returns early and leaves no empty undo step.
void ODAdjustmentsComposerWindowController::setCropViewRect(CGRect rect) {
  const CGRect before = cropView_->cropRect();
  if (rect == before) return;
  // Its undo (and that undo's redo) sets the view again. The steps belong to the view:
  // leaving the tool folds them into the one step of the effect.
  if (imageLoaded())
    undoManager().registerUndoWithTarget(cropView_, [this, before] {
      // The step has a meaning only while the crop view is shown. Elsewhere the effect holds the
      // crop and the view must not be changed behind it.
      if (!imageViewHidden()) return;
      setCropViewRect(before);
      announceCrop("cropWidth");
      announceCrop("cropHeight");
    });
  cropView_->setCropRect(rect);
}

void ODAdjustmentsComposerWindowController::setCropProportionSize(CGSize size) { cropView_->setProportionSize(size); }

void ODAdjustmentsComposerWindowController::cropPreviewViewDidChangeCropRect(ODCropPreviewModel&, CGRect,
                                                                             bool trackingInProgress) {
  // While the user drags, the observers are not told. They hear of the new size when the drag
  // ends.
  if (trackingInProgress) return;
  announceCrop("cropWidth");
  announceCrop("cropHeight");
}

void ODAdjustmentsComposerWindowController::cropPreviewViewDidChangeAngle(ODCropPreviewModel&, double) {
  if (!cropEffect()) return;
  for (const char* key : {"cropAngle", "cropWidth", "cropHeight"}) announceCrop(key);
}

// Leaving the tool is what applies the crop: switchTool has deactivateCurrentTool write the view's
// rectangle and angle to the effect before the image view returns.
void ODAdjustmentsComposerWindowController::applyCropFromCropPreviewView(ODCropPreviewModel&) { switchTool(0); }

}  // namespace od
