// The rules of the smaller image dialogs, without a window: the resolution dialog, the
// two display size dialogs, the margins dialog and the split dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// One resolution for both axes or one per axis, and whether the pixels are resampled.
class ODPictureResolutionState : public ODDialogState {
 public:
  static constexpr double kMinDpi = 20.0;
  static constexpr double kMaxDpi = 10000.0;

  ODPictureResolutionState(double xDpi, double yDpi);
  void prepareToShow();
  void performOk();

  double xDpi() const { return xDpi_; }
  double yDpi() const { return yDpi_; }
  double unifiedDpi() const { return unifiedDpi_; }
  void setXDpi(double v);
  void setYDpi(double v);
  void setUnifiedDpi(double v);
  double xDpiStepper() const { return xStepper_; }
  double yDpiStepper() const { return yStepper_; }
  double unifiedStepper() const { return unifiedStepper_; }
  void setXDpiStepper(double s);
  void setYDpiStepper(double s);
  void setUnifiedStepper(double s);
  std::int64_t enterResSeparate() const { return separate_; }
  void setEnterResSeparate(std::int64_t mode);
  bool resample() const { return resample_; }
  void setResample(bool f) { resample_ = f; }
  bool enableVertHorControls() const { return separate_ != 0; }
  bool enableUnifiedControl() const { return separate_ == 0; }

 private:
  static double held(double v);
  double xDpi_, yDpi_, unifiedDpi_;
  double xStepper_ = 0, yStepper_ = 0, unifiedStepper_ = 0;
  std::int64_t separate_ = 0;
  bool resample_ = true;
};

/// The window's zoom as one factor in percent.
class ODChangeSizeProportionalState : public ODDialogState {
 public:
  explicit ODChangeSizeProportionalState(double displayFactor) : displayFactor_(held(displayFactor)) {}
  static constexpr double displayFactorMin() { return 5.0; }
  static constexpr double displayFactorMax() { return 5000.0; }
  double displayFactor() const { return displayFactor_; }
  /// Held within 5 to 5,000 percent, as the field's formatter holds typed numbers.
  void setDisplayFactor(double percent);

 private:
  static double held(double percent);
  double displayFactor_;
};

/// A display width and height in screen pixels, giving one factor per axis at OK.
class ODChangeSizeNonProportionalState : public ODDialogState {
 public:
  ODChangeSizeNonProportionalState(std::int64_t imageWidth, std::int64_t imageHeight, double displayFactorX,
                                   double displayFactorY);
  void performOk();

  double displayFactorX() const { return factorX_; }
  double displayFactorY() const { return factorY_; }
  std::int64_t displayWidth() const { return displayWidth_; }
  std::int64_t displayHeight() const { return displayHeight_; }
  /// Held within the field's range, as its formatter holds typed numbers.
  void setDisplayWidth(std::int64_t w);
  void setDisplayHeight(std::int64_t h);
  /// 5 % to 5,000 % of the image's side, and never below one pixel: a display size of
  /// 0 would give a factor of 0.
  std::int64_t displayWidthMin() const;
  std::int64_t displayWidthMax() const;
  std::int64_t displayHeightMin() const;
  std::int64_t displayHeightMax() const;

 private:
  std::int64_t imageWidth_, imageHeight_;
  double factorX_, factorY_;
  std::int64_t displayWidth_ = 0, displayHeight_ = 0;
};

/// Four margins in one unit: positive sizes add canvas, negative ones cut it away.
class ODBordertrimizeState : public ODDialogState {
 public:
  static constexpr double kFieldLimit = 32767.0;

  ODBordertrimizeState(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                       std::shared_ptr<ArchivedColor> backgroundColor);
  void prepareToShow();
  void performOk();

  std::int64_t topMarginSizeInPixel() const { return top_; }
  std::int64_t bottomMarginSizeInPixel() const { return bottom_; }
  std::int64_t leftMarginSizeInPixel() const { return left_; }
  std::int64_t rightMarginSizeInPixel() const { return right_; }
  std::string topMarginSize() const { return pixelsInUnitText(top_, yDpi_, unit_); }
  std::string bottomMarginSize() const { return pixelsInUnitText(bottom_, yDpi_, unit_); }
  std::string leftMarginSize() const { return pixelsInUnitText(left_, xDpi_, unit_); }
  std::string rightMarginSize() const { return pixelsInUnitText(right_, xDpi_, unit_); }
  void setTopMarginSize(double v);
  void setBottomMarginSize(double v);
  void setLeftMarginSize(double v);
  void setRightMarginSize(double v);
  std::int64_t measureUnit() const { return unit_; }
  void setMeasureUnit(std::int64_t unit);
  const std::shared_ptr<ArchivedColor>& currentBackgroundColor() const { return color_; }
  void setCurrentBackgroundColor(const ArchivedColor& color);
  bool transparentIfPossible() const { return transparent_; }
  void setTransparentIfPossible(bool f) { transparent_ = f; }

  /// The preview's texts: the resulting width and height in the unit.
  std::string horizontalMargin() const { return horizontal_; }
  std::string verticalMargin() const { return vertical_; }
  /// Whether a preview text is drawn red: the result is 0 or less.
  bool horizontalMarginIsEmpty() const { return imageWidth_ + left_ + right_ <= 0; }
  bool verticalMarginIsEmpty() const { return imageHeight_ + top_ + bottom_ <= 0; }
  void setupValuesForView();

 private:
  std::int64_t marginInPixels(double v, double dpi) const;
  std::int64_t imageWidth_, imageHeight_;
  double xDpi_, yDpi_;
  std::shared_ptr<ArchivedColor> background_, color_;
  std::int64_t unit_ = 1;
  std::int64_t top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  bool transparent_ = true;
  std::string horizontal_, vertical_;
};

/// How a saved picture is cut into segments and how they are named.
class ODSplitState : public ODDialogState {
 public:
  void prepareToShow();
  /// Stores the settings and switches splitting on.
  void performOk();

  std::int64_t segmentsWidthPresentation() const { return presentation_; }
  std::int64_t segmentsNumberByWidth() const { return numberByWidth_; }
  std::int64_t segmentsNumberByHeight() const { return numberByHeight_; }
  std::int64_t segmentsWidth() const { return width_; }
  std::int64_t segmentsHeight() const { return height_; }
  const std::string& segmentsNaming() const { return naming_; }
  // Each setter announces its key, also when the value stays; the numbers are held
  // within their fields' ranges.
  void setSegmentsWidthPresentation(std::int64_t v);
  void setSegmentsNumberByWidth(std::int64_t v);
  void setSegmentsNumberByHeight(std::int64_t v);
  void setSegmentsWidth(std::int64_t v);
  void setSegmentsHeight(std::int64_t v);
  void setSegmentsNaming(const std::string& v);

 private:
  void store(std::int64_t* field, std::int64_t v, const char* key);
  std::int64_t presentation_ = 0, numberByWidth_ = 4, numberByHeight_ = 3, width_ = 320, height_ = 200;
  std::string naming_ = "n-cc-rr.x";
};

}  // namespace od
