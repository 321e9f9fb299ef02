// The rules of the picture size dialog and of the scale-to-pixel-count dialog, without a
// window: the new size in pixels, percent or print size with a resolution, the
// proportions, the memory line and what OK stores for the scale operation. All values
// are held in pixels, inches and pixels per inch; the units only change what is shown
// and how typed numbers are read.
#pragma once

#include <cstdint>
#include <string>

#include "Controllers/Dialogs/ODDialogStateSupport.h"

namespace od {

class ODPictureSizeScaleState : public ODDialogState {
 public:
  /// The field that gets the keyboard focus.
  enum class Focus { widthPixel, widthPercent, heightPixel, heightPercent, printWidth };
  /// The film type of an image without a film (four blanks).
  static constexpr std::uint64_t kNoFilm = 0x20202020;

  ODPictureSizeScaleState(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                          std::int64_t bitsProPixel, std::uint64_t pictureType, bool usingLastValues);

  /// Reads the stored settings and the start size; the title says whether it starts
  /// from the last values.
  void prepareToShow();
  /// Stores the settings for the scale operation, in the order it reads them.
  void performOk();

  const std::string& title() const { return title_; }
  Focus focus() const { return focus_; }

  // Results for the caller.
  double dimensionWidthInPixel() const { return W_; }
  double dimensionHeightInPixel() const { return H_; }
  std::int64_t origWidth() const { return W0_; }
  std::int64_t origHeight() const { return H0_; }
  double sizeXResInInch() const { return RX_; }
  double sizeYResInInch() const { return RY_; }

  // The bound values.
  std::int64_t dimensionWidthPixel() const { return roundAway(W_); }
  std::int64_t dimensionHeightPixel() const { return roundAway(H_); }
  void setDimensionWidthPixel(std::int64_t n);
  void setDimensionHeightPixel(std::int64_t n);
  double dimensionWidthPercent() const;
  double dimensionHeightPercent() const;
  void setDimensionWidthPercent(double p);
  void setDimensionHeightPercent(double p);
  /// The print size and the resolution in their fields' units, with three decimals.
  std::string sizeWidth() const;
  std::string sizeHeight() const;
  std::string sizeXRes() const;
  std::string sizeYRes() const;
  void setSizeWidth(double v);
  void setSizeHeight(double v);
  void setSizeXRes(double r);
  void setSizeYRes(double r);
  std::int64_t sizeWidthUnit() const { return widthUnit_; }
  std::int64_t sizeHeightUnit() const { return heightUnit_; }
  std::int64_t sizeXResUnit() const { return xResUnit_; }
  std::int64_t sizeYResUnit() const { return yResUnit_; }
  void setSizeWidthUnit(std::int64_t u);
  void setSizeHeightUnit(std::int64_t u);
  void setSizeXResUnit(std::int64_t u);
  void setSizeYResUnit(std::int64_t u);
  std::string dimensionMemory() const;

  bool scaleProportional() const { return scaleProportional_; }
  void setScaleProportional(bool f);
  bool scalePicture() const { return scalePicture_; }
  void setScalePicture(bool f);
  bool scaleMovie() const { return scaleMovie_; }
  void setScaleMovie(bool f) { scaleMovie_ = f; }
  bool scaleDither() const { return scaleDither_; }
  void setScaleDither(bool f);
  bool usesGammaAware() const { return usesGammaAware_; }
  void setUsesGammaAware(bool f);
  bool resetDisplayScale() const { return resetDisplayScale_; }
  void setResetDisplayScale(bool f) { resetDisplayScale_ = f; }
  bool convertTransparentColorToOpacifier() const { return convertTransparent_; }
  void setConvertTransparentColorToOpacifier(bool f) { convertTransparent_ = f; }
  std::int64_t scalingAlgorithm() const { return scalingAlgorithm_; }
  void setScalingAlgorithm(std::int64_t a) { scalingAlgorithm_ = a; }

  bool enabledDimensions() const { return scalePicture_; }
  bool enableScaleMovie() const { return pictureType_ != kNoFilm && scalePicture_; }
  bool enableScalingAlgorithm() const { return bitsProPixel_ == 32 || bitsProPixel_ == 64; }

  /// The name of a scaling algorithm index (1-11); empty for any other.
  static std::string algorithmNameWithIndex(std::int64_t index);

 private:
  static double lengthInInches(double v, std::int64_t unit) { return unit == 1 ? v : v / 2.54; }
  static double resolutionInInch(double r, std::int64_t unit) { return unit == 1 ? r : r * 2.54; }
  void storeLastEdited(std::int64_t item);
  void widthChanged(bool derived);
  void heightChanged(bool derived);

  std::int64_t width_, height_;
  double xDpi_, yDpi_;
  std::int64_t bitsProPixel_;
  std::uint64_t pictureType_;
  bool usingLastValues_;
  std::string title_ = "Picture Size";
  Focus focus_ = Focus::widthPixel;

  std::int64_t W0_ = 0, H0_ = 0;
  double X0_ = 72, Y0_ = 72;
  double W_ = 0, H_ = 0, SW_ = 0, SH_ = 0, RX_ = 72, RY_ = 72;
  std::int64_t widthUnit_ = 0, heightUnit_ = 0, xResUnit_ = 0, yResUnit_ = 0;
  bool scaleProportional_ = true, scalePicture_ = true, scaleMovie_ = true, scaleDither_ = false;
  bool usesGammaAware_ = false, resetDisplayScale_ = false, convertTransparent_ = true;
  std::int64_t scalingAlgorithm_ = 1;
};

/// The scale-to-pixel-count dialog: a total number of pixels and the algorithm.
class ODPictureSizeScaleToPixelCountState : public ODDialogState {
 public:
  static constexpr std::int64_t kMinPixels = 1024;
  static constexpr std::int64_t kMaxPixels = 30480000;

  explicit ODPictureSizeScaleToPixelCountState(std::int64_t bitsProPixel) : bitsProPixel_(bitsProPixel) {}
  void prepareToShow();
  void performOk();

  std::int64_t pixels() const { return pixels_; }
  void setPixels(std::int64_t n);
  std::int64_t algorithm() const { return algorithm_; }
  void setAlgorithm(std::int64_t a) { algorithm_ = a; }
  std::int64_t bitsProPixel() const { return bitsProPixel_; }
  bool enableAlgorithm() const { return bitsProPixel_ == 32 || bitsProPixel_ == 64; }

 private:
  std::int64_t bitsProPixel_;
  std::int64_t pixels_ = 200000;
  std::int64_t algorithm_ = 1;
};

}  // namespace od
