// The rules of the selection options dialog without a window: the rectangle of a new
// selection typed as edges and sizes in pixels, millimetres or inches, the snapping to
// the 8-pixel grid of JPEG blocks, the summary line, and the selection tool's stored
// settings (fixed size, crop upon Return, composition overlay, draw from centre).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The range and decimals a number field holds typed values to.
struct ODFieldFormat {
  double minimum = 0, maximum = 0;
  int fractionDigits = 0;
  double held(double v) const { return v < minimum ? minimum : v > maximum ? maximum : v; }
};

class ODSelectionOptionsState : public ODDialogState {
 public:
  enum Unit : std::int64_t { kPixels = 0, kMillimetres = 1, kInches = 2 };

  /// The image's size and resolution; the selection's bounds in image coordinates
  /// (origin at the bottom left), or none for the whole image.
  ODSelectionOptionsState(std::int64_t imageWidth, std::int64_t imageHeight, double xDpi, double yDpi,
                          std::optional<CGRect> selection);

  /// Reads the stored settings (unit, lossless flag and the tool's settings), in the
  /// order the dialog's opening reads them; the lossless flag snaps the rectangle.
  void load();
  /// Writes the settings the OK button keeps (not the overlay colour and the tab,
  /// which are stored as they change).
  void storePrefs();
  /// The rectangle to select, in image coordinates with the origin at the bottom left:
  /// in edge mode from the smaller edges, cut at the image's right and bottom edge.
  CGRect appliedRect() const;

  std::int64_t imageWidth() const { return imageWidth_; }
  std::int64_t imageHeight() const { return imageHeight_; }

  // Unit conversion: X by the horizontal, Y by the vertical resolution; to pixels
  // truncated toward zero.
  std::int64_t inputXToPixel(double value) const { return toPixel(value, xDpi_); }
  std::int64_t inputYToPixel(double value) const { return toPixel(value, yDpi_); }
  double pixelXToInput(std::int64_t pixels) const { return fromPixel(pixels, xDpi_); }
  double pixelYToInput(std::int64_t pixels) const { return fromPixel(pixels, yDpi_); }

  // The rectangle in the current unit; stored as whole pixels.
  double left() const { return pixelXToInput(left_); }
  double top() const { return pixelYToInput(top_); }
  double right() const { return pixelXToInput(right_); }
  double bottom() const { return pixelYToInput(bottom_); }
  double width() const { return pixelXToInput(width_); }
  double height() const { return pixelYToInput(height_); }
  void setLeft(double v);
  void setTop(double v);
  void setRight(double v);
  void setBottom(double v);
  void setWidth(double v);
  void setHeight(double v);
  std::int64_t leftPixels() const { return left_; }
  std::int64_t topPixels() const { return top_; }
  std::int64_t rightPixels() const { return right_; }
  std::int64_t bottomPixels() const { return bottom_; }
  std::int64_t widthPixels() const { return width_; }
  std::int64_t heightPixels() const { return height_; }

  std::int64_t selectionUnit() const { return unit_; }
  /// The stored pixels stay; the size fields' format follows the unit.
  void setSelectionUnit(std::int64_t unit);
  /// 0: width and height are given; 1: the right and bottom edges.
  std::int64_t typeMode() const { return typeMode_; }
  void setTypeMode(std::int64_t mode);
  bool useJPEGCropping() const { return useJPEGCropping_; }
  /// Turning it on snaps the six values to the JPEG grid.
  void setUseJPEGCropping(bool on);
  /// value rounded to a multiple of 8: down when less than 5 above one, or when the
  /// next one passes the maximum; else up.
  static std::int64_t loslessValueFromValue(std::int64_t value, std::int64_t maxValue);
  /// The six fields of the rectangle.
  enum class Field { left, top, right, bottom, width, height };
  double value(Field field) const;
  void setValue(Field field, double valueInUnit);
  /// A field's edit ended with the typed value (in the unit): it is stored, and while
  /// the lossless flag is on its pixels snap to the grid (the image's side the limit).
  void endEdit(Field field, double valueInUnit);

  /// The size fields' format: 2–16,000 pixels, or 0.1–8,000 with 2 decimals.
  ODFieldFormat widthHeightFormatter() const;
  ODFieldFormat widthFormatter() const { return {0, double(imageWidth_), 0}; }
  ODFieldFormat heightFormatter() const { return {0, double(imageHeight_), 0}; }
  static constexpr ODFieldFormat resolutionFormatter() { return {72, 600, 0}; }

  /// "Left: …, top: …, width: …, height: … (pixel) at 300.0 ppi" (edges in mode 1).
  std::string selectionSummary() const;

  // The selection tool's settings.
  bool transparentCopy() const { return transparentCopy_; }
  void setTransparentCopy(bool f) { transparentCopy_ = f; }
  std::int64_t predefinedWidth() const { return predefinedWidth_; }
  std::int64_t predefinedHeight() const { return predefinedHeight_; }
  void setPredefinedWidth(std::int64_t v) { predefinedWidth_ = v; }
  void setPredefinedHeight(std::int64_t v) { predefinedHeight_ = v; }
  bool cropUponReturn() const { return cropUponReturn_; }
  void setCropUponReturn(bool f) { cropUponReturn_ = f; }
  std::int64_t cropWidth() const { return cropWidth_; }
  std::int64_t cropHeight() const { return cropHeight_; }
  std::int64_t cropResolution() const { return cropResolution_; }
  void setCropWidth(std::int64_t v) { cropWidth_ = v; }
  void setCropHeight(std::int64_t v) { cropHeight_ = v; }
  void setCropResolution(std::int64_t v) { cropResolution_ = std::int64_t(resolutionFormatter().held(double(v))); }
  std::int64_t goldenRatio() const { return goldenRatio_; }
  void setGoldenRatio(std::int64_t v) { goldenRatio_ = v; }
  bool drawFromCenter() const { return drawFromCenter_; }
  void setDrawFromCenter(bool f) { drawFromCenter_ = f; }

  /// The overlay colour and the tab last shown: read and written in the defaults at once.
  static std::shared_ptr<ArchivedColor> goldenRatioColor();
  static void setGoldenRatioColor(const ArchivedColor& colour);
  static std::int64_t selectedTab();
  static void setSelectedTab(std::int64_t tab);

 private:
  /// Stores a rectangle value, announcing the summary's change.
  void storePixels(std::int64_t& field, std::int64_t pixels);
  std::int64_t toPixel(double value, double dpi) const;
  double fromPixel(std::int64_t pixels, double dpi) const;

  std::int64_t imageWidth_, imageHeight_;
  double xDpi_, yDpi_;
  std::int64_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0, width_ = 0, height_ = 0;
  std::int64_t unit_ = kPixels, typeMode_ = 0;
  bool useJPEGCropping_ = false, transparentCopy_ = false, cropUponReturn_ = false, drawFromCenter_ = false;
  std::int64_t predefinedWidth_ = 300, predefinedHeight_ = 200;
  std::int64_t cropWidth_ = 768, cropHeight_ = 512, cropResolution_ = 72, goldenRatio_ = 0;
};

}  // namespace od
