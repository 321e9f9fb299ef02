/*
 * Keeps a save dialog's state, the options storage and the two preview squares in step. A value
 * change arrives through the state's change handler, which refreshes the widgets and calls
 * optionChanged; for a live property that stores the options, estimates the size and, where the
 * pixels change, encodes the after square again. While disablePreviewGeneration is set, storing,
 * estimating and previewing do nothing; finishOpening clears it. Keys are remembered before they
 * are first stored, so that performCancel can restore them.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsLiveDialog.h"

#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Backend/Utils/Services/ODUtilities.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGPreviewGeometry.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"

namespace od {

// Negative lengths count as a failure too, so no negative size ever reaches the text.
std::string estimateText(std::int64_t length) {
  return length <= 0 ? std::string("?") : ODUtilities::sharedUtilities().bytesInString(length, true);
}

ODSaveOptionsLiveDialog::ODSaveOptionsLiveDialog(QString windowName, QString title,
                                                 std::vector<ODSaveOptionField> fields,
                                                 const std::shared_ptr<ODImageDocumentDataBridge>& document,
                                                 bool global, bool isSelected)
    : ODSaveOptionsDialog(std::move(windowName), std::move(title), std::move(fields)),
      document_(document),
      global_(global),
      isSelected_(isSelected) {
  // optionChanged calls liveProperties, which is pure virtual here, so the state must not change
  // before this constructor has finished.
  state().setChangeHandler([this](const std::string& property) {
    refreshWidgets();
    optionChanged(property);
  });
}

ODSaveOptionsLiveDialog::~ODSaveOptionsLiveDialog() {
  // The views may outlive this controller for a moment inside the window's teardown.
  for (ODJPEGImagePreviewView* v : {beforeView_.data(), afterView_.data()})
    if (v) v->setDelegate(nullptr);
  CGImageRelease(originalImage_);
  CGContextRelease(originalBitmap_);
}

void ODSaveOptionsLiveDialog::optionChanged(const std::string& property) {
  const auto live = liveProperties();
  if (std::find(live.begin(), live.end(), property) != live.end()) {
    // Storing comes first because the estimate and the preview read their options from the
    // storage; in another order they would show the result of the previous value.
    optionsToGlobal();
    invalidateOutputFileSize();
    if (changesPreview(property)) reloadAfterPreview();
  } else if (property == calcFileSizeProperty()) {
    invalidateOutputFileSize();
  } else if (property == "showPreview") {
    reloadPreviews();
  }
}

// The text stays in originalSize_ while the switch is off, so switching it on again needs no new
// look at the document.
std::string ODSaveOptionsLiveDialog::originalSize() const {
  return global_ || !state().boolean(calcFileSizeProperty()) ? std::string() : originalSize_;
}

std::string ODSaveOptionsLiveDialog::outputFileSize() const {
  return global_ || !state().boolean(calcFileSizeProperty()) ? std::string() : outputFileSize_;
}

void ODSaveOptionsLiveDialog::rememberKey(const std::string& key) {
  // insert reports false for a key met before, so only the value from before the first write is
  // kept; a later call would remember the dialog's own value.
  if (!storage() || !rememberedKeys_.insert(key).second) return;
  // A missing key is listed apart from the held values, because Cancel must remove it and not
  // store something under it.
  const PropertyValue held = storage()->objectForKey(key);
  if (held.isNull())
    absentBefore_.insert(key);
  else
    before_.setObject(held, key);
}

void ODSaveOptionsLiveDialog::rememberLiveKeys() {
  for (const std::string& property : liveProperties())
    if (const ODSaveOptionField* f = state().field(property)) rememberKey(f->key);
}

void ODSaveOptionsLiveDialog::optionsToGlobal() {
  if (disablePreviewGeneration || !storage()) return;
  rememberLiveKeys();
  // Every live property is stored, not just the changed one, so the first change also writes
  // values adjusted at opening, such as a stored WebP quality of 120 shown as 100.
  for (const std::string& property : liveProperties())
    if (const ODSaveOptionField* f = state().field(property)) state().storeField(*f, *storage());
}

void ODSaveOptionsLiveDialog::invalidateOutputFileSize() {
  if (disablePreviewGeneration) return;
  const auto doc = document();
  // An empty text means that no estimate was wanted or the document is gone; an estimate that was
  // tried and failed gives "?".
  outputFileSize_ = global_ || !state().boolean(calcFileSizeProperty()) || !doc ? std::string()
                                                                              : estimateText(estimate(*doc));
  refreshWidgets();
}

void ODSaveOptionsLiveDialog::takeOriginalSize() {
  const auto doc = document();
  originalSize_ = estimateText(doc ? doc->jpeg2000SourceSizeDoc() : 0);
}

// The flag must be cleared before the estimate and the preview, which return at once while it is
// set, and the pixels must be there before preparePreview makes its image from them.
void ODSaveOptionsLiveDialog::finishOpening() {
  takePreviewPixels();
  disablePreviewGeneration = false;
  invalidateOutputFileSize();
  preparePreview();
  refreshWidgets();
}

void ODSaveOptionsLiveDialog::takePreviewPixels() {
  CGContextRelease(originalBitmap_);
  originalBitmap_ = nullptr;
  const auto doc = document();
  if (!doc || global_) return;
  // If no selection context comes back, the pointer is still null and the whole drawn picture is
  // used.
  if (isSelected_ && doc->selectedRegion()) originalBitmap_ = doc->newSelectedContext();
  if (!originalBitmap_) {
    // The drawn picture; made now when the document was never drawn.
    if (!doc->cachedImageReadyToDrawContext()) doc->updateImageReadyToDrawContext();
    // The cached context belongs to the document, so it is retained here to balance the later
    // release.
    originalBitmap_ = CGContextRetain(doc->cachedImageReadyToDrawContext());
  }
}

void ODSaveOptionsLiveDialog::preparePreview() {
  if (disablePreviewGeneration) return;
  CGImageRelease(originalImage_);
  originalImage_ = originalBitmap_ ? CGBitmapContextCreateImage(originalBitmap_) : nullptr;
  // Without pixels or views, no square is set and no delegate is attached.
  if (!originalImage_ || !beforeView_ || !afterView_) return;
  backingScale_ = window() ? window()->devicePixelRatioF() : 1.0;
  // At scale 1 a 300 by 250 picture starts with the centred square: x = (300 - 190) / 2 = 55, y =
  // (250 - 190) / 2 = 30.
  const CGRect square =
      jpegPreviewInitialRect(double(CGImageGetWidth(originalImage_)), double(CGImageGetHeight(originalImage_)),
                             jpegPreviewSideForScale(backingScale_));
  for (ODJPEGImagePreviewView* v : {beforeView_.data(), afterView_.data()}) {
    v->setVisibleImageRect(square);
    v->setDelegate(this);
  }
  reloadPreviews();
}

void ODSaveOptionsLiveDialog::reloadPreviews() {
  if (disablePreviewGeneration || !beforeView_) return;
  beforeView_->setOriginalImage(showsPreview() ? originalImage_ : nullptr);
  reloadAfterPreview();
}

void ODSaveOptionsLiveDialog::reloadAfterPreview() {
  if (disablePreviewGeneration || !originalBitmap_ || !originalImage_ || !afterView_) return;
  // The encoded image is cleared along with the plain one, so that no earlier result stays
  // visible.
  if (!showsPreview()) {
    afterView_->setVisibleImageWithEffect(nullptr);
    afterView_->setOriginalImage(nullptr);
    return;
  }
  afterView_->setOriginalImage(originalImage_);
  const CGRect square = afterView_->visibleImageRect();
  if (CGRectIsEmpty(square)) return;
  const CGRect from = jpegPreviewBitmapRect(square, double(CGBitmapContextGetHeight(originalBitmap_)));
  // The local shared pointer keeps the document, and with it the palette, alive until the crop is
  // copied.
  const auto doc = document();
  const RGBColor* palette = doc && doc->isColorPaletteValid() ? doc->colorPalette() : nullptr;
  CGContextRef small = newContextFromContext(originalBitmap_, from,
                                             CGRectMake(0, 0, square.size.width, square.size.height), 32, palette, true);
  CGImageRef processed = small ? copyPreviewForContext(small) : nullptr;
  CGContextRelease(small);
  // A failed crop or encoding arrives here as null and leaves the view without an encoded image.
  // Otherwise this method owns the image and releases it once the view has it.
  afterView_->setVisibleImageWithEffect(processed);
  CGImageRelease(processed);
}

void ODSaveOptionsLiveDialog::JPEGImagePreviewViewIsChangingVisibleImageRect(ODJPEGImagePreviewView* view,
                                                                             CGRect rect) {
  if (view == beforeView_ && afterView_) {
    afterView_->setVisibleImageRect(rect);
    // The encoded image shows the square before the move, so it goes until the end of the drag
    // encodes a new one.
    afterView_->setVisibleImageWithEffect(nullptr);
  } else if (view == afterView_ && beforeView_) {
    beforeView_->setVisibleImageRect(rect);
  }
}

void ODSaveOptionsLiveDialog::JPEGImagePreviewViewDidChangeVisibleImageRect(ODJPEGImagePreviewView* view,
                                                                            CGRect rect) {
  // The final square is mirrored first, because reloadAfterPreview encodes whatever square the
  // after view holds.
  JPEGImagePreviewViewIsChangingVisibleImageRect(view, rect);
  reloadAfterPreview();
}

void ODSaveOptionsLiveDialog::windowDidChangeBackingProperties(double newScale, double oldScale) {
  // The new scale is kept even on an early return, so eventFilter does not report the same change
  // again.
  backingScale_ = newScale;
  if (!originalImage_ || !beforeView_ || !afterView_ || newScale == oldScale) return;
  const CGRect square =
      jpegPreviewRectForScaleChange(beforeView_->visibleImageRect(), newScale, oldScale,
                                    double(CGImageGetWidth(originalImage_)), double(CGImageGetHeight(originalImage_)));
  beforeView_->setVisibleImageRect(square);
  afterView_->setVisibleImageRect(square);
  reloadAfterPreview();
}

bool ODSaveOptionsLiveDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == builtWindow() && event->type() == QEvent::ScreenChangeInternal) {
    const double now = builtWindow()->devicePixelRatioF();
    if (now != backingScale_) windowDidChangeBackingProperties(now, backingScale_);
  }
  return ODSaveOptionsDialog::eventFilter(watched, event);
}

void ODSaveOptionsLiveDialog::performCancel() {
  // Every key written while the dialog was open goes back as it was before.
  if (storage()) {
    // rememberKey puts a key into either before_ or absentBefore_, never both, so the two loops
    // cannot undo each other.
    for (std::size_t i = 0; i < before_.count(); ++i) storage()->setObject(*before_.valueAtIndex(i), *before_.keyAtIndex(i));
    for (const std::string& key : absentBefore_) storage()->removeObjectForKey(key);
  }
  ODSaveOptionsDialog::performCancel();
}

void ODSaveOptionsLiveDialog::didBuildWindow(QDialog* window) {
  // The before and after squares side by side, 190 points each.
  auto* previews = new QHBoxLayout();
  // The window is the parent of both views and deletes them; the QPointer members then turn null,
  // which the destructor checks.
  beforeView_ = new ODJPEGImagePreviewView(window);
  beforeView_->setObjectName(QStringLiteral("JPEGBeforeView"));
  afterView_ = new ODJPEGImagePreviewView(window);
  afterView_->setObjectName(QStringLiteral("JPEGAfterView"));
  for (ODJPEGImagePreviewView* v : {beforeView_.data(), afterView_.data()}) {
    v->setFixedSize(int(kJPEGPreviewSide), int(kJPEGPreviewSide));
    previews->addWidget(v);
  }
  auto* form = new QFormLayout();
  originalLabel_ = new QLabel(window);
  originalLabel_->setObjectName(QStringLiteral("originalSize"));
  outputLabel_ = new QLabel(window);
  outputLabel_->setObjectName(QStringLiteral("outputFileSize"));
  form->addRow(localizedText("Original Size:"), originalLabel_);
  form->addRow(localizedText("New Size:"), outputLabel_);
  if (auto* column = qobject_cast<QVBoxLayout*>(window->layout())) {
    column->addLayout(previews);
    column->addLayout(form);
  }
}

void ODSaveOptionsLiveDialog::refreshWidgets() {
  ODSaveOptionsDialog::refreshWidgets();
  // The labels are null until didBuildWindow has run, and a refresh before that skips them.
  if (originalLabel_) originalLabel_->setText(QString::fromStdString(originalSize()));
  if (outputLabel_) outputLabel_->setText(QString::fromStdString(outputFileSize()));
}

// The switches are recognised by storage key, not by property name; an unknown property or any
// other key counts as enabled.
bool ODSaveOptionsLiveDialog::isPropertyEnabled(const std::string& property) const {
  const ODSaveOptionField* f = state().field(property);
  if (!f) return true;
  if (f->key == "ODSaveOptionJPEG2000Preview") return enabledShowPreview();
  if (f->key == "ODSaveOptionJPEG2000Size") return enabledCalcFileSize();
  if (f->key == "ODJPEG2000AskBeforeSaving" || f->key == "ODWEBPAskBeforeSaving") return enabledAskBeforeSaving();
  return true;
}

}  // namespace od
