/*
 * Builds the two adjustment panels of the image window and the container that shows one of them at
 * a time. Slider moves, arrow steps and typed text change a panel's value object, and showValues
 * then writes the held result back to slider and field while showing_ keeps the controls from
 * answering their own update. The standard panel previews by binding its values to the document
 * data. The fast panel runs a filter chain on a display copy and lays the result over the canvas.
 * The container picks the panel from the stored fast mode flag and, on a switch, closes one before
 * giving the document to the other.
 */
#include "Controllers/ImageWindow/ODAdjustmentPanels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Platform/CoreImage/CoreImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/Kit/Drawn/ODDrawnSliders.h"

namespace od {
namespace {

// Decimal values ride their sliders in hundredths.
constexpr double kHundredths = 100.0;

// Not-a-number gives an empty text instead of reaching the formatter, and so does a number the
// formatter returns no text for.
QString fieldText(const ODNumberFormatter& formatter, double shown) {
  if (std::isnan(shown)) return QString();
  const std::optional<std::string> text = formatter.stringForObjectValue(PropertyValue(shown));
  return text ? QString::fromStdString(*text) : QString();
}

// The formatter may parse to a real or to an integer, so both are widened to double. Text it
// refuses gives nullopt, which the callers take as a sign to put the old value back.
std::optional<double> fieldNumber(const ODNumberFormatter& formatter, const QString& text) {
  PropertyValue value;
  std::string error;
  if (!formatter.getObjectValue(&value, text.trimmed().toStdString(), &error)) return std::nullopt;
  if (const double* r = value.asReal()) return *r;
  if (const std::int64_t* i = value.asInteger()) return double(*i);
  return std::nullopt;
}

void setUpFormatter(ODNumberFormatter& formatter, double minimum, double maximum, int digits) {
  formatter.setFractionDigits(std::uint64_t(digits));
  formatter.setMinValue(minimum);
  formatter.setMaxValue(maximum);
}

// Missing user defaults count as the option being off.
bool showGridOption() {
  ODUserDefaultsBridge* prefs = ODUserDefaults::sharedUserDefaults();
  return prefs && prefs->integerForKey("isOptionsShowGrid") != 0;
}

// A row of a panel: its label, slider and field in a grid.
struct PanelRow {
  // Both pointers are borrowed: the widgets are children of the panel's view, which deletes them.
  ODGraySlider* slider;
  QLineEdit* field;
};

// The grid must already be installed on a widget, because that widget becomes the owner of the new
// controls. The "tag" property is what the arrow handlers later read to find which value a slider
// stands for.
PanelRow addPanelRow(QGridLayout* grid, int row, const QString& title, int tag) {
  QWidget* owner = grid->parentWidget();
  auto* label = new QLabel(title, owner);
  auto* slider = new ODGraySlider(owner);
  slider->setOrientation(Qt::Horizontal);
  slider->setProperty("tag", tag);
  slider->setAccessibleName(title);
  slider->setMinimumWidth(140);
  auto* field = new QLineEdit(owner);
  field->setMaximumWidth(64);
  field->setAlignment(Qt::AlignRight);
  field->setAccessibleName(title);
  label->setBuddy(field);
  grid->addWidget(label, row, 0);
  grid->addWidget(slider, row, 1);
  grid->addWidget(field, row, 2);
  return {slider, field};
}

/// The panel hears when a drag of the slider starts and ends (one undo step a drag).
template <class Panel>
void tellPanelOfTracking(ODGraySlider* slider, Panel* panel) {
  // Panel can be either panel class, as it needs just the two tracking handlers. The callbacks
  // hold a plain pointer to it.
  ODGraySliderDelegate tracking;
  tracking.owner = panel;
  tracking.sliderWillStartTracking = [panel](ODGraySlider* s) { panel->sliderWillStartTracking(s); };
  tracking.sliderDidFinishTracking = [panel](ODGraySlider* s) { panel->sliderDidFinishTracking(s); };
  slider->setDelegate(std::move(tracking));
}

// The QPointer reads null once a parent widget has deleted the view, so a view that went with its
// pane is not deleted twice.
void dropUnownedView(QPointer<QWidget>& view) {
  // The pane owns a view it took; one it never took goes with its panel.
  if (view && !view->parent()) delete view.data();
}

}  // namespace

// ---- The standard panel -------------------------------------------------------------------

std::unique_ptr<ODBrightnessContrastViewContainer> ODBrightnessContrastViewContainer::brightnessContrastContainer() {
  return std::make_unique<ODBrightnessContrastViewContainer>();
}

ODBrightnessContrastViewContainer::ODBrightnessContrastViewContainer() { build(); }

// Unbinding comes first, while values and canvas still exist, so the document data is not left
// drawing the pending values of a panel that is gone.
ODBrightnessContrastViewContainer::~ODBrightnessContrastViewContainer() {
  unbindDocumentData();
  dropUnownedView(view_);
}

// Brightness, contrast, saturation and levels share one formatter. It holds a single set of
// limits, so the row set up last decides them for all four; a row that needs different limits
// needs a formatter and a case of its own.
ODNumberFormatter& ODBrightnessContrastViewContainer::formatterOf(ODAdjustValue value) {
  switch (value) {
    case ODAdjustValue::gamma: return _gammaFormatter;
    case ODAdjustValue::sharpness: return _sharpnessFormatter;
    case ODAdjustValue::rotate: return _rotateFormatter;
    case ODAdjustValue::shadows: return _shadowsFormatter;
    case ODAdjustValue::highlights: return _highlightsFormatter;
    default: return _sharedFormatter;
  }
}

void ODBrightnessContrastViewContainer::build() {
  view_ = new QWidget;
  view_->setObjectName(QStringLiteral("ODBrightnessContrastViewContainer"));
  auto* grid = new QGridLayout(view_);
  grid->setColumnStretch(1, 1);
  const QString titles[9] = {tr("Brightness"), tr("Contrast"),   tr("Saturation"), tr("Gamma"),     tr("Sharpness"),
                             tr("Levels"),     tr("Rotation"),   tr("Shadows"),    tr("Highlights")};
  for (const ODAdjustValueRow& row : adjustValueRows()) {
    // The enum's number serves as grid row, title index and slot in sliders_ and fields_, so the
    // titles must stay in the order of the enum.
    const std::size_t i = std::size_t(row.value);
    PanelRow made = addPanelRow(grid, int(i), titles[i], row.sliderTag);
    const double scale = row.isDouble ? kHundredths : 1.0;
    // Sliders hold whole numbers, so a decimal maximum of 1.6 becomes position 160. Rounding
    // matters because 0.29 * 100 falls just below 29 and would be cut to 28. The range is set
    // before the handler below is connected: gamma's minimum of 10 pushes the slider up from its
    // initial 0, and that jump must not be stored as a value.
    made.slider->setRange(int(std::lround(row.minimum * scale)), int(std::lround(row.maximum * scale)));
    const ODAdjustValue value = row.value;
    connect(made.slider, &QSlider::valueChanged, this, [this, value, scale](int v) {
      if (!showing_) setValue(value, double(v) / scale);
    });
    QLineEdit* field = made.field;
    connect(field, &QLineEdit::editingFinished, this, [this, value, field] {
      if (showing_) return;
      // The typed number is in the field's terms and is turned into the stored one: 1.5 degrees
      // becomes 115 and brightness 20 becomes 120. If either conversion yields nothing, the field
      // goes back to the value still held.
      const std::optional<double> shown = fieldNumber(formatterOf(value), field->text());
      const std::optional<double> stored = shown ? adjustValueFromField(value, *shown) : std::nullopt;
      if (stored)
        setValue(value, *stored);
      else
        showValues();
    });
    ODArrowManagedSliderDelegate arrows;
    arrows.owner = this;
    arrows.sliderAskEncreaseValue = [this](ODArrowManagedSlider* s, int steps) { sliderAskEncreaseValue(s, steps); };
    arrows.sliderAskDecreaseValue = [this](ODArrowManagedSlider* s, int steps) { sliderAskDecreaseValue(s, steps); };
    made.slider->setArrowDelegate(std::move(arrows));
    tellPanelOfTracking(made.slider, this);
    sliders_[i] = made.slider;
    fields_[i] = made.field;
  }
  grid->setRowStretch(9, 1);
  // The formatters need their limits before the first showValues, which formats through them.
  for (const ODAdjustValueRow& row : adjustValueRows())
    setUpFormatter(formatterOf(row.value), row.fieldMinimum, row.fieldMaximum, row.fractionDigits);
  showValues();
}

// Sliders follow the stored values and fields the transformed ones: brightness 120 puts the slider
// at 120 and the field at 20. For not-a-number the slider stays where it is and the field is
// emptied.
void ODBrightnessContrastViewContainer::showValues() {
  // Setting a slider emits valueChanged. Without this flag a stored 0.123 would be shown at
  // position 12 and come straight back as 0.12.
  showing_ = true;
  for (const ODAdjustValueRow& row : adjustValueRows()) {
    const std::size_t i = std::size_t(row.value);
    const double v = values_.value(row.value);
    if (ODGraySlider* slider = sliders_[i]; slider && !std::isnan(v)) {
      const int position = int(std::lround(v * (row.isDouble ? kHundredths : 1.0)));
      if (slider->value() != position) slider->setValue(position);
    }
    if (QLineEdit* field = fields_[i]) {
      // The text is replaced only when it differs, since setText also moves the cursor and drops
      // the selection.
      const QString text = fieldText(formatterOf(row.value), adjustFieldValue(row.value, v));
      if (field->text() != text) field->setText(text);
    }
  }
  showing_ = false;
}

// The value object clamps, so the controls are refreshed from it and not from v: 250 for
// brightness is held as 200, and the field then reads 100. A redraw is needed only while bound,
// because unbound values do not reach the document data.
void ODBrightnessContrastViewContainer::setValue(ODAdjustValue value, double v) {
  values_.setValue(value, v);
  showValues();
  if (values_.boundDocumentData()) redraw();
}

void ODBrightnessContrastViewContainer::redraw() {
  if (canvas_) canvas_->invalidateCachedImage();
}

// The held values are written to the document data before binding, so those chosen while unbound
// are in the preview from the start; binding then forwards later ones. Without a document nothing
// happens, and setDocumentData binds later if the preview is on.
void ODBrightnessContrastViewContainer::bindDocumentData() {
  if (!documentData_) return;
  values_.updateAdjustSettingsForDocumentData(*documentData_);
  values_.bindDocumentData(documentData_);
  redraw();
}

// Binding ends before the document data is set to neutral, and the panel keeps its own values, so
// a later bind can show them again. A second call returns at once.
void ODBrightnessContrastViewContainer::unbindDocumentData() {
  if (!values_.boundDocumentData()) return;
  values_.unbindDocumentData();
  if (documentData_) ODBrightnessContrastValues::resetDocumentData(*documentData_);
  redraw();
}

void ODBrightnessContrastViewContainer::setShowEffectPreview(bool on) {
  if (on == showEffectPreview_) return;
  showEffectPreview_ = on;
  if (on)
    bindDocumentData();
  else
    unbindDocumentData();
}

void ODBrightnessContrastViewContainer::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  if (data == documentData_) return;
  // This must run before the pointer is replaced, as it resets whatever documentData_ points to;
  // otherwise the old document would keep the preview's values.
  unbindDocumentData();
  documentData_ = data;
  if (showEffectPreview_) bindDocumentData();
}

void ODBrightnessContrastViewContainer::prepareToShow() {
  for (const ODAdjustValueRow& row : adjustValueRows())
    setUpFormatter(formatterOf(row.value), row.fieldMinimum, row.fieldMaximum, row.fractionDigits);
  showValues();
}

void ODBrightnessContrastViewContainer::prepareToClose() {
  // A field being typed into ends its edit first (its value is taken).
  if (view_)
    if (QWidget* focused = view_->focusWidget()) focused->clearFocus();
  // The document pointer is dropped after unbinding, which needs it to set the data back to
  // neutral. The values and the preview flag survive, so the next setDocumentData binds again if
  // the preview is on.
  unbindDocumentData();
  documentData_.reset();
}

void ODBrightnessContrastViewContainer::reset() {
  values_.reset();
  showValues();
  if (values_.boundDocumentData()) redraw();
}

void ODBrightnessContrastViewContainer::lastValues() {
  values_.lastValues(UserDefaults::standardUserDefaults());
  showValues();
  if (values_.boundDocumentData()) redraw();
}

// Returns false, after an alert, when a step fails. Without a document, or with neutral values,
// there is nothing to fail: the current values are still stored as the last ones and the result is
// true.
bool ODBrightnessContrastViewContainer::applyNow() {
  // The preview is the core's own drawing of the pending values: they go back to neutral
  // before the operations change the pixels, so nothing shows twice on screen (the mode
  // ends after its apply).
  unbindDocumentData();
  const bool done = values_.applyNow(documentData_.get(), UserDefaults::standardUserDefaults());
  if (!done) {
    ODAlertRequest alert;
    alert.message = localizedText("The adjustment could not be applied.");
    alert.informative = localizedText("The picture was changed up to the step that failed; Undo takes it back.");
    alert.defaultButton = localizedText("OK");
    interfaceServices().alert(alert);
  }
  // The redraw is made after a failure too, since the steps before the failing one have already
  // changed the pixels.
  redraw();
  return done;
}

void ODBrightnessContrastViewContainer::sliderWillStartTracking(ODGraySlider*) {
  // The grid needs both the user's option and a running preview. Each slider of the panel comes
  // through here, not just rotation.
  if (documentData_) documentData_->setShowGridWhileAdjustRotate(showGridOption() && showEffectPreview_);
  redraw();
}

void ODBrightnessContrastViewContainer::sliderDidFinishTracking(ODGraySlider*) {
  // Cleared without asking the option again, so a change of the option during a drag cannot leave
  // the grid on.
  if (documentData_) documentData_->setShowGridWhileAdjustRotate(false);
  redraw();
}

// A step changes the value object directly instead of going through setValue, so the refresh and
// redraw are repeated here. Ten steps up take brightness from 100 to 110, and one step takes
// rotation from 100 to 110, which is one degree. A tag that names no value changes nothing and
// ends the call.
void ODBrightnessContrastViewContainer::sliderAskEncreaseValue(ODArrowManagedSlider* slider, int steps) {
  if (!slider || !values_.sliderAskChange(slider->property("tag").toInt(), true, steps)) return;
  showValues();
  if (values_.boundDocumentData()) redraw();
}

void ODBrightnessContrastViewContainer::sliderAskDecreaseValue(ODArrowManagedSlider* slider, int steps) {
  if (!slider || !values_.sliderAskChange(slider->property("tag").toInt(), false, steps)) return;
  showValues();
  if (values_.boundDocumentData()) redraw();
}

// ---- The fast panel -------------------------------------------------------------------

std::unique_ptr<ODAdjustmentCoreImageViewContainer>
ODAdjustmentCoreImageViewContainer::adjustmentCoreImageContainerWithImageView(ODImageView* imageView) {
  return std::make_unique<ODAdjustmentCoreImageViewContainer>(imageView);
}

ODAdjustmentCoreImageViewContainer::ODAdjustmentCoreImageViewContainer(ODImageView* imageView)
    : imageView_(imageView) {
  // Both timers are single-shot and restarted by each request, so a burst of changes costs one
  // filter run. The input timer first takes a new display copy, then renders from it.
  previewTimer_.setSingleShot(true);
  previewTimer_.setInterval(100);
  inputTimer_.setSingleShot(true);
  inputTimer_.setInterval(100);
  connect(&previewTimer_, &QTimer::timeout, this, [this] { updateImageViewImage(); });
  connect(&inputTimer_, &QTimer::timeout, this, [this] {
    updateInputImage();
    updatePreviewWithoutDelay();
  });
  if (imageView_) {
    // The canvas's size changes with its zoom: the display copy is taken again.
    sizeToken_ = imageView_->addObserver("size", [this](const std::string&, KeyValueChange change) {
      // Just the notice after the change counts; the copy would otherwise be asked for before the
      // new size is in place.
      if (change == KeyValueChange::didChange && showEffectPreview_ && documentData_) updateInputAndResult();
    });
  }
  build();
}

// The timers and observers call back into this object, so they are ended before its members go.
ODAdjustmentCoreImageViewContainer::~ODAdjustmentCoreImageViewContainer() {
  previewTimer_.stop();
  inputTimer_.stop();
  stopObservingDocumentData();
  if (imageView_ && sizeToken_) imageView_->removeObserver(sizeToken_);
  dropUnownedView(view_);
}

void ODAdjustmentCoreImageViewContainer::build() {
  view_ = new QWidget;
  view_->setObjectName(QStringLiteral("ODAdjustmentCoreImageViewContainer"));
  auto* grid = new QGridLayout(view_);
  grid->setColumnStretch(1, 1);
  const QString titles[6] = {tr("Brightness"), tr("Contrast"),  tr("Saturation"),
                             tr("Gamma"),      tr("Sharpness"), tr("Rotation")};
  for (const ODCoreImageValueRow& row : coreImageValueRows()) {
    const std::size_t i = std::size_t(row.value);
    PanelRow made = addPanelRow(grid, int(i), titles[i], row.sliderTag);
    const bool turn = row.value == ODCoreImageValue::rotate;
    // Rotation is already stored on a scale where whole steps are fine enough, with 100 as no
    // turn, so it is not multiplied. The rest are small decimals: a brightness range of -1 to 1
    // becomes slider positions -100 to 100.
    const double scale = turn ? 1.0 : kHundredths;
    made.slider->setRange(int(std::lround(values_.minimum(row.value) * scale)),
                          int(std::lround(values_.maximum(row.value) * scale)));
    made.slider->setToolTip(QString::fromStdString(values_.toolTip(row.value)));
    // The fields show the filters' own numbers; rotation in degrees.
    if (turn)
      setUpFormatter(formatters_[i], -10, 10, 2);
    else
      setUpFormatter(formatters_[i], values_.minimum(row.value), values_.maximum(row.value), 2);
    const ODCoreImageValue value = row.value;
    connect(made.slider, &QSlider::valueChanged, this, [this, value, scale](int v) {
      if (!showing_) setValue(value, double(v) / scale);
    });
    QLineEdit* field = made.field;
    connect(field, &QLineEdit::editingFinished, this, [this, value, field, turn, i] {
      if (showing_) return;
      const std::optional<double> shown = fieldNumber(formatters_[i], field->text());
      if (!shown) {
        showValues();
        return;
      }
      // Ten stored units make a degree around 100: -10 degrees gives 0, 1.5 gives 115 and 10 gives
      // 200. showValues does the reverse.
      setValue(value, turn ? *shown * 10 + 100 : *shown);
    });
    ODArrowManagedSliderDelegate arrows;
    arrows.owner = this;
    arrows.sliderAskEncreaseValue = [this](ODArrowManagedSlider* s, int steps) { sliderAskChange(s, true, steps); };
    arrows.sliderAskDecreaseValue = [this](ODArrowManagedSlider* s, int steps) { sliderAskChange(s, false, steps); };
    made.slider->setArrowDelegate(std::move(arrows));
    tellPanelOfTracking(made.slider, this);
    sliders_[i] = made.slider;
    fields_[i] = made.field;
  }
  grid->setRowStretch(6, 1);
  showValues();
}

void ODAdjustmentCoreImageViewContainer::showValues() {
  showing_ = true;
  for (const ODCoreImageValueRow& row : coreImageValueRows()) {
    const std::size_t i = std::size_t(row.value);
    const bool turn = row.value == ODCoreImageValue::rotate;
    const double v = values_.value(row.value);
    // Rounding an infinite or not-a-number value to an integer has no defined result, so such a
    // value leaves the slider alone.
    if (ODGraySlider* slider = sliders_[i]; slider && std::isfinite(v)) {
      const int position = int(std::lround(v * (turn ? 1.0 : kHundredths)));
      if (slider->value() != position) slider->setValue(position);
    }
    if (QLineEdit* field = fields_[i]) {
      const QString text = fieldText(formatters_[i], turn ? (v - 100) / 10 : v);
      if (field->text() != text) field->setText(text);
    }
  }
  showing_ = false;
}

void ODAdjustmentCoreImageViewContainer::setValue(ODCoreImageValue value, double v) {
  values_.setValue(value, v);
  valuesChanged();
}

// The controls are updated at once, while the costlier filter result waits for the preview timer.
// Setting, stepping, resetting and recalling values all end here.
void ODAdjustmentCoreImageViewContainer::valuesChanged() {
  showValues();
  if (showEffectPreview_ && documentData_) updatePreview();
}

// With a document and the preview on, one display copy goes both to the chain as input and to the
// canvas as original, so the two match. In any other state the input, the overlay and the original
// are all cleared, which is how turning the preview off or dropping the document cleans up.
void ODAdjustmentCoreImageViewContainer::updateInputImage() {
  if (!imageView_) return;
  if (documentData_ && showEffectPreview_) {
    CGPtr<CGImage> scaled(imageView_->copyScaledLayerImage(true, true, true));
    CIImageRef input = CIImage::imageWithCGImage(scaled.get());
    values_.setInputImage(input);
    imageView_->setOriginalScaledFilterImage(input);
    return;
  }
  values_.setInputImage(nullptr);
  resetImageViewImage();
  imageView_->setOriginalScaledFilterImage(nullptr);
}

// Without an input image the call does nothing, so a timeout that arrives after the input was
// cleared leaves the canvas alone.
void ODAdjustmentCoreImageViewContainer::updateImageViewImage() {
  if (imageView_ && values_.inputImage()) imageView_->setOutputScaledFilterImage(values_.resultImage(), false);
}

// Changes at 0, 50 and 100 ms lead to one rendering, at about 200 ms.
void ODAdjustmentCoreImageViewContainer::updatePreview() {
  previewTimer_.start();  // a pending one is moved on
}

// The pending timer is stopped, as its run would only render the same result again.
void ODAdjustmentCoreImageViewContainer::updatePreviewWithoutDelay() {
  previewTimer_.stop();
  updateImageViewImage();
}

// A zoom can change the canvas size and both display factors; the restarted timer gathers these
// notices into one new copy.
void ODAdjustmentCoreImageViewContainer::updateInputAndResult() { inputTimer_.start(); }

void ODAdjustmentCoreImageViewContainer::resetImageViewImage() {
  if (imageView_) imageView_->setOutputScaledFilterImage(nullptr, false);
}

void ODAdjustmentCoreImageViewContainer::observeDocumentData() {
  if (!documentData_) return;
  for (const char* key : {"displayXFactor", "displayYFactor"})
    dataTokens_.push_back(documentData_->addObserver(key, [this](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange && showEffectPreview_ && documentData_) updateInputAndResult();
    }));
}

// The tokens belong to the document data they came from, so this must run while documentData_
// still points to it.
void ODAdjustmentCoreImageViewContainer::stopObservingDocumentData() {
  if (documentData_)
    for (ODKeyValueObservable::Token token : dataTokens_) documentData_->removeObserver(token);
  dataTokens_.clear();
}

void ODAdjustmentCoreImageViewContainer::setShowEffectPreview(bool on) {
  if (on == showEffectPreview_) return;
  showEffectPreview_ = on;
  if (on) {
    if (!documentData_) return;
    // A copy the canvas still holds is used again; a new one is taken only when there is none.
    if (imageView_ && !imageView_->originalScaledFilterImage()) updateInputImage();
    updatePreviewWithoutDelay();
    return;
  }
  // A timer still running could put the overlay back after it was removed. The flag is already off
  // here, so updateInputImage takes its clearing branch.
  previewTimer_.stop();
  inputTimer_.stop();
  resetImageViewImage();
  updateInputImage();
}

void ODAdjustmentCoreImageViewContainer::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  if (data == documentData_) return;
  // Observers leave the old document before the pointer changes and join the new one after. A null
  // document passes through the same steps and ends with the input and overlay cleared.
  stopObservingDocumentData();
  documentData_ = data;
  observeDocumentData();
  updateInputImage();
  if (showEffectPreview_ && documentData_) updatePreviewWithoutDelay();
}

void ODAdjustmentCoreImageViewContainer::prepareToClose() {
  previewTimer_.stop();
  inputTimer_.stop();
  if (view_)
    if (QWidget* focused = view_->focusWidget()) focused->clearFocus();
  stopObservingDocumentData();
  documentData_.reset();
  // Ending an edit above may have started the preview timer again. With the input gone, its
  // timeout finds nothing to render.
  values_.setInputImage(nullptr);
  if (imageView_) {
    resetImageViewImage();
    imageView_->setOriginalScaledFilterImage(nullptr);
  }
}

void ODAdjustmentCoreImageViewContainer::reset() {
  values_.reset();
  valuesChanged();
}

void ODAdjustmentCoreImageViewContainer::lastValues() {
  values_.lastValues(UserDefaults::standardUserDefaults());
  valuesChanged();
}

// Renders the chain on the full picture, writes the result to the document and, after a turn, lets
// the document crop. The values are stored as the last ones at the end whether or not anything was
// applied.
void ODAdjustmentCoreImageViewContainer::applyNow() {
  if (values_.hasChangesToApply() && documentData_ && imageView_) {
    // From here the chain's input is the full picture and no longer the display copy, so a late
    // preview run must not put its result on the canvas.
    previewTimer_.stop();
    inputTimer_.stop();
    // This opens the "Adjust" step, so it comes before the pixel change and the crop that belong
    // to it.
    documentData_->prepareToAdjust();
    CGPtr<CGImage> full(documentData_->copyCGImageWithAlpha(true, true, true));
    CIImageRef input = CIImage::imageWithCGImage(full.get());
    values_.setInputImage(input);
    CIImageRef result = values_.resultImage();
    // The result in the picture's own frame and format (a turned result cut to it).
    CGPtr<CGImage> rendered(result ? imageView_->newFilterOutputImageWithInputImage(input.get(), result.get(), false)
                                   : nullptr);
    // Nothing has been written to the pixels at this point, whether the chain gave no result or
    // the canvas could not render it.
    if (!rendered) {
      ODAlertRequest alert;
      alert.message = localizedText("The adjustment could not be applied.");
      alert.informative = localizedText("The picture is too large for the fast mode; the standard mode can adjust it.");
      alert.defaultButton = localizedText("OK");
      interfaceServices().alert(alert);
    } else {
      documentData_->applyCoreImageFilterWithInputImage(full.get(), rendered.get(), false, false);
      const double rotate = values_.adjustRotate();
      // The crop follows the new pixels and is skipped at 100, which is no turn. It takes a whole
      // number, so 115.4 is passed as 115; the finite check keeps the rounding defined.
      if (rotate != 100 && std::isfinite(rotate)) documentData_->adjustColorsDoAutoCrop(std::int64_t(std::lround(rotate)));
    }
    // The overlay showed the old display copy's result; the canvas shows the new pixels.
    resetImageViewImage();
  }
  values_.storeValues(UserDefaults::standardUserDefaults());
}

void ODAdjustmentCoreImageViewContainer::sliderWillStartTracking(ODGraySlider*) {
  if (documentData_) documentData_->setShowGridWhileAdjustRotate(showGridOption() && showEffectPreview_);
  if (imageView_) imageView_->setNeedsDisplay();
}

void ODAdjustmentCoreImageViewContainer::sliderDidFinishTracking(ODGraySlider*) {
  if (documentData_) documentData_->setShowGridWhileAdjustRotate(false);
  if (imageView_) imageView_->setNeedsDisplay();
}

// The limits are the asking slider's own, scaled back to values: -100 to 100 becomes -1 to 1.
// Brightness 0.995 stepped up by ten is held at 1.0, and a further step reports no change, so no
// new preview is started.
void ODAdjustmentCoreImageViewContainer::sliderAskChange(ODArrowManagedSlider* slider, bool isUp, int steps) {
  if (!slider) return;
  const ODCoreImageValueRow* row = coreImageValueRowForTag(slider->property("tag").toInt());
  if (!row) return;
  const double scale = row->value == ODCoreImageValue::rotate ? 1.0 : kHundredths;
  if (values_.sliderAskChange(row->sliderTag, isUp, steps, double(slider->minimum()) / scale,
                              double(slider->maximum()) / scale))
    valuesChanged();
}

// ---- The container ---------------------------------------------------------------------

std::unique_ptr<ODAdjustmentPanelsContainer> ODAdjustmentPanelsContainer::adjustmentWithImageView(
    ODImageView* imageView) {
  return std::make_unique<ODAdjustmentPanelsContainer>(imageView);
}

// Both panels live as long as the container, and just one is visible. The canvas is borrowed and
// shared by the two.
ODAdjustmentPanelsContainer::ODAdjustmentPanelsContainer(ODImageView* imageView)
    : _coreImageView(ODAdjustmentCoreImageViewContainer::adjustmentCoreImageContainerWithImageView(imageView)),
      _odView(ODBrightnessContrastViewContainer::brightnessContrastContainer()) {
  _odView->setCanvas(imageView);
  view_ = new QWidget;
  view_->setObjectName(QStringLiteral("ODAdjustmentViewContainer"));
  auto* column = new QVBoxLayout(view_);
  fastModeBox_ = new QCheckBox(tr("Fast Mode"), view_);
  // Checked before the toggled signal is connected, so showing the stored mode does not run
  // setFastMode.
  fastModeBox_->setChecked(fastMode());
  column->addWidget(fastModeBox_);
  column->addWidget(_odView->view(), 1);
  column->addWidget(_coreImageView->view(), 1);
  _odView->view()->setVisible(!fastMode());
  _coreImageView->view()->setVisible(fastMode());
  connect(fastModeBox_, &QCheckBox::toggled, this, [this](bool on) { setFastMode(on); });
  reset();
}

ODAdjustmentPanelsContainer::~ODAdjustmentPanelsContainer() {
  // The panels go before the views the pane owns.
  _odView.reset();
  _coreImageView.reset();
  // The layout made the panels' views children of view_, so the panels did not delete them; they
  // go with view_, here or with the pane that took it.
  dropUnownedView(view_);
}

// The mode is read from the user defaults on each call and not kept in a member, so the methods
// below always ask for the current one.
bool ODAdjustmentPanelsContainer::fastMode() {
  return UserDefaults::standardUserDefaults().boolForKey(kAdjustmentFastModeKey);
}

// The leaving panel closes first, which takes its preview off the document and canvas before the
// other starts. The new panel gets the preview flag before the document, so that setDocumentData
// starts the preview itself. Pending values are not carried over.
void ODAdjustmentPanelsContainer::setFastMode(bool on) {
  if (on == fastMode()) return;
  UserDefaults::standardUserDefaults().setBool(on, kAdjustmentFastModeKey);
  // The container holds the document weakly. If it is gone this is null, which both panels accept
  // as having no document.
  const std::shared_ptr<ODImageDocumentDataBridge> data = _documentData.lock();
  if (on) {
    _odView->prepareToClose();
    _odView->view()->hide();
    _coreImageView->setShowEffectPreview(showEffectPreview_);
    _coreImageView->prepareToShow();
    _coreImageView->setDocumentData(data);
    _coreImageView->view()->show();
  } else {
    _coreImageView->prepareToClose();
    _coreImageView->view()->hide();
    _odView->setShowEffectPreview(showEffectPreview_);
    _odView->prepareToShow();
    _odView->setDocumentData(data);
    _odView->view()->show();
  }
  // This emits toggled and so calls setFastMode again; the new mode is already stored, so that
  // call returns at its first check.
  if (fastModeBox_ && fastModeBox_->isChecked() != on) fastModeBox_->setChecked(on);
}

// The hidden panel is not told; it receives the remembered flag when setFastMode switches to it.
void ODAdjustmentPanelsContainer::setShowEffectPreview(bool on) {
  if (on == showEffectPreview_) return;
  showEffectPreview_ = on;
  if (fastMode())
    _coreImageView->setShowEffectPreview(on);
  else
    _odView->setShowEffectPreview(on);
}

void ODAdjustmentPanelsContainer::prepareToShow() {
  if (fastMode()) {
    _coreImageView->view()->show();
    _coreImageView->prepareToShow();
  } else {
    _odView->view()->show();
    _odView->prepareToShow();
  }
}

void ODAdjustmentPanelsContainer::prepareToClose() {
  if (fastMode()) {
    _coreImageView->view()->hide();
    _coreImageView->prepareToClose();
  } else {
    _odView->view()->hide();
    _odView->prepareToClose();
  }
}

void ODAdjustmentPanelsContainer::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  _documentData = data;
  if (fastMode())
    _coreImageView->setDocumentData(data);
  else
    _odView->setDocumentData(data);
}

// The standard panel's success flag is dropped here, because that panel has already shown an alert
// on failure.
void ODAdjustmentPanelsContainer::applyNow() {
  if (fastMode())
    _coreImageView->applyNow();
  else
    _odView->applyNow();
}

// Both panels are reset, not just the visible one, so a later switch of mode starts from neutral
// values. The preview is turned on as well.
void ODAdjustmentPanelsContainer::reset() {
  _odView->reset();
  _coreImageView->reset();
  setShowEffectPreview(true);
}

void ODAdjustmentPanelsContainer::lastValues() {
  if (fastMode())
    _coreImageView->lastValues();
  else
    _odView->lastValues();
}

bool ODAdjustmentPanelsContainer::hasChangesToApply() const {
  return fastMode() ? _coreImageView->hasChangesToApply() : _odView->hasChangesToApply();
}

// Registers how the container is made, so code that knows just the base class gets this one. The
// canvas is passed on without being owned.
void installAdjustmentPanels() {
  ODAdjustmentViewContainer::setMaker([](ODImageView* canvas) -> std::unique_ptr<ODAdjustmentViewContainer> {
    return ODAdjustmentPanelsContainer::adjustmentWithImageView(canvas);
  });
}

}  // namespace od
