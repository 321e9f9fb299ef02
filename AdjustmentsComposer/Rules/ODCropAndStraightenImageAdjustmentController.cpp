/*
 * Converts crop sides between the composer's image pixels and the lengths shown in the panel's
 * unit. Reads run from the composer through toUnit, and typed values run back through toPixels,
 * both using the resolution of a weakly held source image. No side is cached here: the composer's
 * change keys are passed on as the panel's own keys, and a listener then reads the value again.
 * The composer is a raw pointer, so it has to outlive this object or be let go with
 * setComposerWindowController(nullptr).
 */
#include "AdjustmentsComposer/Rules/ODCropAndStraightenImageAdjustmentController.h"

#include <cmath>
#include <limits>

#include "Backend/Utils/Services/ODUtilities.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

void registerCropControllerClass() {
  ODImageAdjustmentController::registerControllerClass("ODCropAndStraightenImageAdjustmentController",
                                                       ODCropAndStraightenImageAdjustmentController::create);
}

// The constructor is private, so std::make_shared could not reach it. Initialisation with the
// effect waits until a shared_ptr owns the object.
ODImageAdjustmentController::Ptr ODCropAndStraightenImageAdjustmentController::create(const ODImageEffectPtr& effect) {
  std::shared_ptr<ODCropAndStraightenImageAdjustmentController> controller(
      new ODCropAndStraightenImageAdjustmentController);
  controller->initWithImageAdjustment(effect);
  return controller;
}

ODCropAndStraightenImageAdjustmentController::ODCropAndStraightenImageAdjustmentController() {
  // What the panel's fields start with (the nib's settings).
  for (ODCropFieldFormat* f : {&_widthFormatter, &_heightFormatter}) {
    // The largest double leaves the field itself without a practical upper limit; the image's side
    // is enforced in validateWidth and validateHeight instead.
    f->minimum = 0;
    f->maximum = std::numeric_limits<double>::max();
  }
  _angleFormatter.minimum = -45;
  _angleFormatter.maximum = 45;
  _angleFormatter.minimumFractionDigits = _angleFormatter.maximumFractionDigits = 2;
  _angleFormatter.suffix = "\u00B0";
  // Unit 1 matches the initial value of both measure units, so format and unit agree before the
  // first change.
  updateFormatter(_widthFormatter, 1);
  updateFormatter(_heightFormatter, 1);
}

// The composer's observer captures this object's bare pointer, so it has to be removed before the
// object goes.
ODCropAndStraightenImageAdjustmentController::~ODCropAndStraightenImageAdjustmentController() {
  stopObservingWindowController();
}

void ODCropAndStraightenImageAdjustmentController::setComposerWindowController(ODCropComposer* composer) {
  if (composer == _composerWindowController) return;
  // Stopping needs the old pointer and its token, so it must come before the assignment. The early
  // return above keeps the same composer from being observed twice.
  stopObservingWindowController();
  _composerWindowController = composer;
  startObservingWindowController();
}

void ODCropAndStraightenImageAdjustmentController::startObservingWindowController() {
  if (!_composerWindowController) return;
  // The token must be nonzero, because stopObservingWindowController reads 0 as "nothing to
  // remove".
  observation_ = _composerWindowController->addCropObserver([this](const std::string& key) {
    if (key == "cropWidth")
      announce("width");
    else if (key == "cropHeight")
      announce("height");
    else if (key == "cropAngle")
      announce("cropAngle");
  });
}

void ODCropAndStraightenImageAdjustmentController::stopObservingWindowController() {
  if (!_composerWindowController || !observation_) return;
  _composerWindowController->removeCropObserver(observation_);
  observation_ = 0;
}

void ODCropAndStraightenImageAdjustmentController::setSourceImageData(
    const std::shared_ptr<ODImageDocumentDataBridge>& image) {
  // The pixels have not changed, but the new image may bring another resolution and so other
  // lengths, hence both sides are announced.
  _sourceImageData = image;
  announce("width");
  announce("height");
}

double ODCropAndStraightenImageAdjustmentController::xDpi() const {
  const auto image = _sourceImageData.lock();
  const double dpi = image ? image->imageXDpi() : 1.0;
  // A zero, negative, infinite or NaN resolution counts as 1, as does a released image; NaN
  // already fails the first comparison.
  return dpi > 0 && std::isfinite(dpi) ? dpi : 1.0;
}

double ODCropAndStraightenImageAdjustmentController::yDpi() const {
  const auto image = _sourceImageData.lock();
  const double dpi = image ? image->imageYDpi() : 1.0;
  return dpi > 0 && std::isfinite(dpi) ? dpi : 1.0;
}

double ODCropAndStraightenImageAdjustmentController::toUnit(double pixels, double dpi, std::int64_t unit) {
  // The clamp comes before the cast because converting a double outside the integer's range is
  // undefined in C++. Infinity and NaN become 0.
  const double whole = std::isfinite(pixels) ? std::round(std::clamp(pixels, -1e15, 1e15)) : 0;
  return unitNumberValue(ODUtilities::sharedUtilities().pixelInUnitConversion(SInt64(whole), dpi, unit, nullptr));
}

double ODCropAndStraightenImageAdjustmentController::toPixels(double length, double dpi, std::int64_t unit) {
  if (!std::isfinite(length)) return 0;
  return unitNumberValue(ODUtilities::sharedUtilities().unitInPixelConversion(length, dpi, unit));
}

double ODCropAndStraightenImageAdjustmentController::width() const {
  if (!_composerWindowController) return 0;
  return toUnit(_composerWindowController->cropWidth(), xDpi(), _widthMeasureUnit);
}

double ODCropAndStraightenImageAdjustmentController::height() const {
  if (!_composerWindowController) return 0;
  return toUnit(_composerWindowController->cropHeight(), yDpi(), _heightMeasureUnit);
}

void ODCropAndStraightenImageAdjustmentController::setWidth(double value) {
  if (_composerWindowController) _composerWindowController->setCropWidth(toPixels(value, xDpi(), _widthMeasureUnit));
}

void ODCropAndStraightenImageAdjustmentController::setHeight(double value) {
  if (_composerWindowController)
    _composerWindowController->setCropHeight(toPixels(value, yDpi(), _heightMeasureUnit));
}

std::optional<double> ODCropAndStraightenImageAdjustmentController::validateWidth(std::optional<double> value) const {
  if (!value || !_composerWindowController) return value;
  // The value makes a round trip through pixels, and toUnit rounds to a whole pixel on the way
  // back. An accepted length can therefore return slightly changed.
  const auto pixels = _composerWindowController->validateCropWidth(toPixels(*value, xDpi(), _widthMeasureUnit));
  return pixels ? std::optional<double>(toUnit(*pixels, xDpi(), _widthMeasureUnit)) : value;
}

std::optional<double> ODCropAndStraightenImageAdjustmentController::validateHeight(std::optional<double> value) const {
  if (!value || !_composerWindowController) return value;
  const auto pixels = _composerWindowController->validateCropHeight(toPixels(*value, yDpi(), _heightMeasureUnit));
  return pixels ? std::optional<double>(toUnit(*pixels, yDpi(), _heightMeasureUnit)) : value;
}

void ODCropAndStraightenImageAdjustmentController::setWidthMeasureUnit(std::int64_t unit) {
  if (unit == _widthMeasureUnit) return;
  // The unit is stored before the other setter is called, which is what ends the mutual recursion.
  // Going from 1 to 3, this stores 3 and calls setHeightMeasureUnit(3), which calls back here and
  // returns at the equality test. While "width" is announced, the height still has its old unit.
  _widthMeasureUnit = unit;
  updateFormatter(_widthFormatter, unit);
  announce("widthMeasureUnit");
  announce("width");
  setHeightMeasureUnit(unit);
}

void ODCropAndStraightenImageAdjustmentController::setHeightMeasureUnit(std::int64_t unit) {
  if (unit == _heightMeasureUnit) return;
  _heightMeasureUnit = unit;
  updateFormatter(_heightFormatter, unit);
  announce("heightMeasureUnit");
  announce("height");
  setWidthMeasureUnit(unit);
}

void ODCropAndStraightenImageAdjustmentController::setAspectRatioLock(bool lock) {
  _aspectRatioLock = lock;
  if (!_composerWindowController) return;
  // The proportion is a snapshot of the sides at this call; later changes of width or height do
  // not renew it here.
  _composerWindowController->setCropProportionSize(lock ? CGSizeMake(width(), height()) : CGSizeMake(0, 0));
}

void ODCropAndStraightenImageAdjustmentController::togleCropTool() {
  if (_composerWindowController) _composerWindowController->togleCropTool();
}

void ODCropAndStraightenImageAdjustmentController::togleStraightenTool() {
  if (_composerWindowController) _composerWindowController->togleStraightenTool();
}

void ODCropAndStraightenImageAdjustmentController::updateFormatter(ODCropFieldFormat& f, std::int64_t unit) {
  int digits = 0;
  switch (unit) {
    case 1: digits = 0; break;
    case 2: digits = 1; break;
    case 3:
    case 4: digits = 2; break;
    case 5:
    case 6: digits = 1; break;
    // An unknown code leaves before the assignment, so the field keeps its previous digits.
    default: return;
  }
  f.minimumFractionDigits = f.maximumFractionDigits = digits;
  if (unit == 1) f.alwaysShowsDecimalSeparator = false;
}

}  // namespace od
