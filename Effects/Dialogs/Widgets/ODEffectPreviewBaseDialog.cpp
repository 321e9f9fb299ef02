/*
 * Runs the live preview shared by the effect dialogs. prepareToShow takes the source pixels from
 * the document into original_, sets up geometry_ and makes the reduced navigator image; the before
 * and after bitmaps are then cut from original_ through geometry_, the after one also passing
 * through the subclass's effect. Moving the navigator frame, zooming or a new backing scale
 * changes geometry_ first and then redraws from it. The check boxes and the pop-up call the
 * setters, and syncPreviewControls writes the resulting state back with signals blocked.
 */
#include "Effects/Dialogs/Widgets/ODEffectPreviewBaseDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODEffectPreviewBaseDialog::ODEffectPreviewBaseDialog(QString windowName, QObject* parent)
    : ODWindowController(std::move(windowName), parent) {
  // The hooks are wrapped in lambdas, so each virtual call is resolved when the switch uses it. By
  // then the subclass is fully constructed, and its override runs instead of the base version.
  switches_.canFullScreenPreview = [this] { return canFullScreenPreview(); };
  switches_.postFullScreenPreviewNotificationIfNeed = [this](bool) { postFullScreenPreviewNotificationIfNeed(); };
  switches_.reloadAfterPreview = [this] { reloadAfterPreview(); };
}

ODEffectPreviewBaseDialog::~ODEffectPreviewBaseDialog() {
  // Each of the four members holds a reference of its own or null, and releasing null does
  // nothing, so a dialog that was never shown can be destroyed too.
  CGContextRelease(original_);
  CGImageRelease(navigatorImage_);
  CGContextRelease(beforeBitmap_);
  CGContextRelease(afterBitmap_);
}

QWidget* ODEffectPreviewBaseDialog::buildPreviewPane(QWidget* parent) {
  pane_ = new QWidget(parent);
  auto* row = new QHBoxLayout(pane_);
  navigator_ = new ODImageNavigatorPreviewView(pane_);
  before_ = new ODImagePreviewView(pane_);
  after_ = new ODImagePreviewView(pane_);
  // The navigator is cast to the base view type because a braced list in a range-for needs one
  // element type.
  for (ODImagePreviewView* v : {static_cast<ODImagePreviewView*>(navigator_), before_.data(), after_.data()}) {
    v->setFixedSize(122, 122);
    row->addWidget(v);
  }
  // The navigator reports the rectangle its frame was moved to. geometry_ must take it before the
  // redraw, since both previews are cut from geometry_.
  navigator_->didChangeVisibleImageRect = [this](CGRect r) {
    geometry_.setImageSourceRect(r);
    reloadPreviews();
  };
  return pane_;
}

const std::vector<double>& ODEffectPreviewBaseDialog::zoomSteps() {
  static const std::vector<double> steps = {0.25, 0.5, 1, 2, 4, 8};
  return steps;
}

QWidget* ODEffectPreviewBaseDialog::buildPreviewControls(QWidget* parent) {
  auto* controls = new QWidget(parent);
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(tr("Zoom:"), controls));
  zoomPopUp_ = new QComboBox(controls);
  // The text shows percent while the item data keeps the plain factor: 0.25 reads "25 %" and
  // carries 0.25. syncPreviewControls looks items up by that factor, so the two must stay in step.
  for (double z : zoomSteps()) zoomPopUp_->addItem(QStringLiteral("%1 %").arg(z * 100), z);
  row->addWidget(zoomPopUp_);
  hidePreview_ = new QCheckBox(tr("Hide preview"), controls);
  row->addWidget(hidePreview_);
  fullScreen_ = new QCheckBox(tr("Full screen preview"), controls);
  row->addWidget(fullScreen_);
  row->addStretch(1);
  connect(zoomPopUp_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1 means a blank pop-up and has no item data. Converting it would ask for a zoom
    // of 0.
    if (index >= 0) setZoom(zoomPopUp_->itemData(index).toDouble());
  });
  connect(hidePreview_, &QCheckBox::toggled, this, [this](bool on) { setIsPreviewHidden(on); });
  connect(fullScreen_, &QCheckBox::toggled, this, [this](bool on) { setIsFullScreenPreview(on); });
  syncPreviewControls();
  return controls;
}

// Signals are blocked around every write, because a changed index or check state would otherwise
// call the setter that is just being reported. The null checks let setters run before
// buildPreviewControls or without it.
void ODEffectPreviewBaseDialog::syncPreviewControls() {
  if (zoomPopUp_) {
    const QSignalBlocker block(zoomPopUp_);
    zoomPopUp_->setCurrentIndex(zoomPopUp_->findData(zoom()));  // -1 (blank) for a zoom not offered
  }
  if (hidePreview_) {
    const QSignalBlocker block(hidePreview_);
    hidePreview_->setChecked(previewHidden_);
  }
  if (fullScreen_) {
    const QSignalBlocker block(fullScreen_);
    fullScreen_->setChecked(isFullScreenPreview());
    // A dialog that cannot preview full screen (a selection, the median) offers no switch.
    validateWithReason(fullScreen_, canFullScreenPreview(), tr("This effect has no full screen preview"));
  }
}

void ODEffectPreviewBaseDialog::setIsFullScreenPreview(bool on) {
  // The flag lives in switches_, not in the check box, so the box is refreshed from there
  // afterwards.
  switches_.setIsFullScreenPreview(on);
  syncPreviewControls();
}

bool ODEffectPreviewBaseDialog::effectHasAlpha() const { return document_ && document_->hasAlpha(); }

const RGBColor* ODEffectPreviewBaseDialog::effectColorPalette() const {
  return document_ && document_->isColorPaletteValid() ? document_->colorPalette() : nullptr;
}

// Without a document or a current layer bitmap the width is 0. In selection mode it comes from the
// selection's bounds, which matches the copy that prepareToShow puts into original_.
double ODEffectPreviewBaseDialog::imageWidth() const {
  if (!document_) return 0;
  if (useSelectionImageForPreview()) return document_->selectedBounds().size.width;
  CGContextRef c = getCurrentImageContext(document_->docData().get());
  return c ? double(CGBitmapContextGetWidth(c)) : 0;
}

double ODEffectPreviewBaseDialog::imageHeight() const {
  if (!document_) return 0;
  if (useSelectionImageForPreview()) return document_->selectedBounds().size.height;
  CGContextRef c = getCurrentImageContext(document_->docData().get());
  return c ? double(CGBitmapContextGetHeight(c)) : 0;
}

// The order matters: controls and initial values come first, because the first after preview
// already runs the subclass's effect with them. The stored hide switch is applied next, and the
// pixels are loaded only after that.
void ODEffectPreviewBaseDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  setupControls();
  setupInitialValues();
  if (const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults()) {
    // The stored value means hidden, whatever the key's name suggests: true, or any non-zero
    // integer, hides the pane. A value of another type leaves the current state alone.
    const PropertyValue hidden = bridge->valueForKey("isShowPreviewForEffectDialogs");
    if (const bool* b = hidden.asBool()) setIsPreviewHidden(*b);
    else if (const std::int64_t* i = hidden.asInteger()) setIsPreviewHidden(*i != 0);
  }
  if (document_) {
    // A dialog can be shown again, so the previous source is dropped first. The layer's context is
    // retained, which lets later code release original_ the same way in both cases.
    CGContextRelease(original_);
    original_ = useSelectionImageForPreview() ? document_->newSelectedContext()
                                              : CGContextRetain(getCurrentImageContext(document_->docData().get()));
    switches_.documentData = document_.get();
    const double scale = window() ? window()->devicePixelRatioF() : 1.0;
    // The geometry has to be set up before the reloads below, as they read its source rectangle.
    geometry_.setUp(imageWidth(), imageHeight(), scale);
    // The navigator shows the whole image at its own size only: reduced once here rather
    // than drawn down from the full image at every paint.
    CGImageRelease(navigatorImage_);
    navigatorImage_ = newNavigatorImage(original_, ODEffectPreviewGeometry::kPreviewSide * scale);
    reloadNavigatorPreview();
    reloadPreviews();
  }
  syncPreviewControls();
  postFullScreenPreviewNotificationIfNeed();
}

void ODEffectPreviewBaseDialog::prepareToClose() {
  ODWindowController::prepareToClose();
  // Only the views let go of their images here. The bitmaps stay with the dialog until the next
  // showing replaces them or the destructor releases them.
  for (ODImagePreviewView* v : {static_cast<ODImagePreviewView*>(navigator_), before_.data(), after_.data()})
    if (v) v->setImage(nullptr);
}

// The image made from the bitmap is released here after the view has been given it. A null bitmap
// clears the view.
void ODEffectPreviewBaseDialog::setImageOf(ODImagePreviewView* view, CGContextRef bitmap) {
  if (!view) return;
  CGImageRef image = bitmap ? CGBitmapContextCreateImage(bitmap) : nullptr;
  view->setImage(image);
  CGImageRelease(image);
}

void ODEffectPreviewBaseDialog::reloadNavigatorPreview() {
  if (!original_ || !navigator_) return;
  navigator_->setImage(navigatorImage_);
  navigator_->setOriginalImageSize(CGSizeMake(imageWidth(), imageHeight()));
  navigator_->setVisibleImageRect(geometry_.imageSourceRect());
}

void ODEffectPreviewBaseDialog::reloadBeforePreview() {
  CGContextRelease(beforeBitmap_);
  beforeBitmap_ = newBeforePreview(original_, geometry_);
  setImageOf(before_, beforeBitmap_);
}

// Runs the subclass's effect again on a fresh cut from original_, so repeated parameter changes
// never pile up on an already processed bitmap. The before preview depends on no parameter and is
// left alone.
void ODEffectPreviewBaseDialog::reloadAfterPreview() {
  CGContextRelease(afterBitmap_);
  afterBitmap_ = newAfterPreview(original_, geometry_, effectImageOffset(),
                                 [this](CGContextRef c) { applyEffectForPreviewContext(c); });
  setImageOf(after_, afterBitmap_);
}

void ODEffectPreviewBaseDialog::reloadPreviews() {
  reloadBeforePreview();
  reloadAfterPreview();
}

// The controls are synced even when the geometry refuses the value, so the pop-up falls back to
// the zoom in force: after 3, a request for 0 leaves 3. The navigator frame is updated as well,
// because the source rectangle depends on the zoom.
void ODEffectPreviewBaseDialog::setZoom(double zoom) {
  const bool changed = geometry_.setZoom(zoom);
  syncPreviewControls();
  if (!changed || !original_) return;
  reloadPreviews();
  if (navigator_) navigator_->setVisibleImageRect(geometry_.imageSourceRect());
}

void ODEffectPreviewBaseDialog::windowDidChangeBackingProperties(double newScale, std::optional<double> oldScale) {
  if (!geometry_.backingScaleChanged(newScale, oldScale)) return;
  if (navigator_) navigator_->setVisibleImageRect(geometry_.imageSourceRect());
  reloadPreviews();
}

void ODEffectPreviewBaseDialog::setIsPreviewHidden(bool hidden) {
  // An unchanged value returns early, which avoids both a needless write to the preferences and a
  // second resize of the window.
  if (hidden == previewHidden_) return;
  previewHidden_ = hidden;
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    bridge->setValueForKey(PropertyValue(hidden), "isShowPreviewForEffectDialogs");
  syncPreviewControls();
  if (!pane_ || !window()) return;
  QDialog* w = window();
  if (!w->isVisible()) {
    // Before the window is first shown its size is not yet laid out: the layout sizes
    // it without (or with) the pane.
    pane_->setVisible(!hidden);
    // The layout picks the size here, so no height arithmetic is needed.
    w->adjustSize();
    return;
  }
  // A pane that was hidden since before the first showing has never been laid out.
  const int p = hidden ? pane_->height() : pane_->sizeHint().height();
  // The target height is worked out before the pane is switched, since activating the layout may
  // itself change the window's height. With a pane of 140, a window of 500 shrinks to 360 and
  // grows back to 500.
  const int height = hidden ? std::max(1, w->height() - p) : w->height() + p;
  pane_->setVisible(!hidden);
  // The window's minimum follows the pane only once the layout has seen the change.
  if (w->layout()) w->layout()->activate();
  w->resize(w->width(), height);
}

}  // namespace od
