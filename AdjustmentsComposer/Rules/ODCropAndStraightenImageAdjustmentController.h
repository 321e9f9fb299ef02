// The crop and straighten panel's controller without a toolkit: the crop's width and
// height in a unit the user chooses (both fields always in the same unit), typed sides
// validated by the composer, the aspect-ratio lock handed to the crop view, and the
// panel's tool buttons. The crop itself belongs to the composer, reached through
// ODCropComposer in image pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;

/// What the crop panel asks of the composer (widths and heights in full-image pixels).
class ODCropComposer {
 public:
  virtual ~ODCropComposer() = default;
  virtual double cropWidth() const = 0;
  virtual double cropHeight() const = 0;
  virtual void setCropWidth(double pixels) = 0;
  virtual void setCropHeight(double pixels) = 0;
  /// The key-value validation of "cropWidth" and "cropHeight": nil passes; a value below
  /// 1 or above the image's side becomes the image's side.
  virtual std::optional<double> validateCropWidth(std::optional<double> pixels) const = 0;
  virtual std::optional<double> validateCropHeight(std::optional<double> pixels) const = 0;
  virtual void setCropProportionSize(CGSize size) = 0;
  /// The straightening angle in degrees (the panel's angle field).
  virtual double cropAngle() const = 0;
  virtual void setCropAngle(double degrees) = 0;
  virtual void togleCropTool() = 0;
  virtual void togleStraightenTool() = 0;
  /// Heard with "cropWidth", "cropHeight" or "cropAngle" when the composer announces a
  /// change of it; answers a token for removeCropObserver.
  virtual std::uint64_t addCropObserver(std::function<void(const std::string& key)> observer) = 0;
  virtual void removeCropObserver(std::uint64_t token) = 0;
};

/// A field's number format: fraction digits, the always-shown separator, limits, suffix.
struct ODCropFieldFormat {
  int minimumFractionDigits = 0;
  int maximumFractionDigits = 0;
  bool alwaysShowsDecimalSeparator = false;
  double minimum = 0;
  double maximum = 0;
  std::string suffix;
};

class ODCropAndStraightenImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static Ptr create(const ODImageEffectPtr& effect);
  ~ODCropAndStraightenImageAdjustmentController() override;
  std::string nibName() const override { return "ODCropAndStraightenImageAdjustment"; }

  ODCropComposer* composerWindowController() const { return _composerWindowController; }
  /// Stops observing the old composer, then observes the new one (none to let go).
  void setComposerWindowController(ODCropComposer* composer);
  std::shared_ptr<ODImageDocumentDataBridge> sourceImageData() const { return _sourceImageData.lock(); }
  void setSourceImageData(const std::shared_ptr<ODImageDocumentDataBridge>& image);

  /// The composer's crop in the field's unit; 0 without a composer.
  double width() const;
  double height() const;
  /// A typed length in the field's unit: whole pixels to the composer.
  void setWidth(double value);
  void setHeight(double value);
  /// Through the composer's validation and back to the unit; nil passes unchanged.
  std::optional<double> validateWidth(std::optional<double> value) const;
  std::optional<double> validateHeight(std::optional<double> value) const;

  std::int64_t widthMeasureUnit() const { return _widthMeasureUnit; }
  std::int64_t heightMeasureUnit() const { return _heightMeasureUnit; }
  /// Both fields change to the unit.
  void setWidthMeasureUnit(std::int64_t unit);
  void setHeightMeasureUnit(std::int64_t unit);

  bool aspectRatioLock() const { return _aspectRatioLock; }
  /// On: the current width and height become the crop's proportion; off: (0, 0).
  void setAspectRatioLock(bool lock);

  void togleCropTool();
  void togleStraightenTool();

  const ODCropFieldFormat& widthFormatter() const { return _widthFormatter; }
  const ODCropFieldFormat& heightFormatter() const { return _heightFormatter; }
  const ODCropFieldFormat& angleFormatter() const { return _angleFormatter; }
  /// The fraction digits of a unit (pixels also lose the separator); other codes change nothing.
  static void updateFormatter(ODCropFieldFormat& formatter, std::int64_t unit);

  /// Heard with "width", "height", "widthMeasureUnit", "heightMeasureUnit" or "cropAngle".
  void setFieldsChanged(std::function<void(const std::string& key)> listener) { fieldsChanged_ = std::move(listener); }

 private:
  ODCropAndStraightenImageAdjustmentController();
  void startObservingWindowController();
  void stopObservingWindowController();
  void announce(const std::string& key) {
    if (fieldsChanged_) fieldsChanged_(key);
  }
  double xDpi() const;
  double yDpi() const;
  static double toUnit(double pixels, double dpi, std::int64_t unit);
  static double toPixels(double length, double dpi, std::int64_t unit);

  ODCropFieldFormat _widthFormatter, _heightFormatter, _angleFormatter;
  ODCropComposer* _composerWindowController = nullptr;
  std::uint64_t observation_ = 0;
  bool _aspectRatioLock = false;
  std::weak_ptr<ODImageDocumentDataBridge> _sourceImageData;
  std::int64_t _widthMeasureUnit = 1, _heightMeasureUnit = 1;
  std::function<void(const std::string&)> fieldsChanged_;
};

/// Registers the crop and straighten controller (over the plain panel).
void registerCropControllerClass();

}  // namespace od
