#include "Effects/Dialogs/Widgets/ODEffectPreviewBaseDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

ODEffectPreviewBaseDialog::ODEffectPreviewBaseDialog(QString windowName, QObject* parent)
    : ODWindowController(std::move(windowName), parent) {
  switches_.canFullScreenPreview = [this] { return canFullScreenPreview(); };
  switches_.postFullScreenPreviewNotificationIfNeed = [this](bool) { postFullScreenPreviewNotificationIfNeed(); };
  switches_.reloadAfterPreview = [this] { reloadAfterPreview(); };
}

ODEffectPreviewBaseDialog::~ODEffectPreviewBaseDialog() {
  CGContextRelease(original_);
  CGContextRelease(beforeBitmap_);
  CGContextRelease(afterBitmap_);
}

QWidget* ODEffectPreviewBaseDialog::buildPreviewPane(QWidget* parent) {
  pane_ = new QWidget(parent);
  auto* row = new QHBoxLayout(pane_);
  navigator_ = new ODImageNavigatorPreviewView(pane_);
  before_ = new ODImagePreviewView(pane_);
  after_ = new ODImagePreviewView(pane_);
  for (ODImagePreviewView* v : {static_cast<ODImagePreviewView*>(navigator_), before_.data(), after_.data()}) {
    v->setFixedSize(122, 122);
    row->addWidget(v);
  }
  navigator_->didChangeVisibleImageRect = [this](CGRect r) {
    geometry_.setImageSourceRect(r);
    reloadPreviews();
  };
  return pane_;
}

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

void ODEffectPreviewBaseDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  setupControls();
  setupInitialValues();
  if (const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults()) {
    const PropertyValue hidden = bridge->valueForKey("isShowPreviewForEffectDialogs");
    if (const bool* b = hidden.asBool()) setIsPreviewHidden(*b);
    else if (const std::int64_t* i = hidden.asInteger()) setIsPreviewHidden(*i != 0);
  }
  if (document_) {
    CGContextRelease(original_);
    original_ = useSelectionImageForPreview() ? document_->newSelectedContext()
                                              : CGContextRetain(getCurrentImageContext(document_->docData().get()));
    switches_.documentData = document_.get();
    const double scale = window() ? window()->devicePixelRatioF() : 1.0;
    geometry_.setUp(imageWidth(), imageHeight(), scale);
    reloadNavigatorPreview();
    reloadPreviews();
  }
  postFullScreenPreviewNotificationIfNeed();
}

void ODEffectPreviewBaseDialog::prepareToClose() {
  ODWindowController::prepareToClose();
  for (ODImagePreviewView* v : {static_cast<ODImagePreviewView*>(navigator_), before_.data(), after_.data()})
    if (v) v->setImage(nullptr);
}

void ODEffectPreviewBaseDialog::setImageOf(ODImagePreviewView* view, CGContextRef bitmap) {
  if (!view) return;
  CGImageRef image = bitmap ? CGBitmapContextCreateImage(bitmap) : nullptr;
  view->setImage(image);
  CGImageRelease(image);
}

void ODEffectPreviewBaseDialog::reloadNavigatorPreview() {
  if (!original_ || !navigator_) return;
  setImageOf(navigator_, original_);
  navigator_->setOriginalImageSize(CGSizeMake(imageWidth(), imageHeight()));
  navigator_->setVisibleImageRect(geometry_.imageSourceRect());
}

void ODEffectPreviewBaseDialog::reloadBeforePreview() {
  CGContextRelease(beforeBitmap_);
  beforeBitmap_ = newBeforePreview(original_, geometry_);
  setImageOf(before_, beforeBitmap_);
}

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

void ODEffectPreviewBaseDialog::setZoom(double zoom) {
  if (!geometry_.setZoom(zoom) || !original_) return;
  reloadPreviews();
  if (navigator_) navigator_->setVisibleImageRect(geometry_.imageSourceRect());
}

void ODEffectPreviewBaseDialog::windowDidChangeBackingProperties(double newScale, std::optional<double> oldScale) {
  if (!geometry_.backingScaleChanged(newScale, oldScale)) return;
  if (navigator_) navigator_->setVisibleImageRect(geometry_.imageSourceRect());
  reloadPreviews();
}

void ODEffectPreviewBaseDialog::setIsPreviewHidden(bool hidden) {
  if (hidden == previewHidden_) return;
  previewHidden_ = hidden;
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    bridge->setValueForKey(PropertyValue(hidden), "isShowPreviewForEffectDialogs");
  if (!pane_ || !window()) return;
  const int p = pane_->height();
  QDialog* w = window();
  if (hidden) {
    pane_->hide();
    w->resize(w->width(), std::max(1, w->height() - p));
  } else {
    pane_->show();
    w->resize(w->width(), w->height() + p);
  }
}

}  // namespace od
