// The rules of the canvas size dialog, without a window: the new canvas size, each side
// in its own unit, the anchor of the old image in a three-by-three grid with its arrow
// pictures, the colour and transparency of the added area and the remembered size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

class ODPictureCanvasSizeState : public ODDialogState {
 public:
  /// The picture a cell of the anchor grid shows: none, or the arrow pointing that way.
  enum class Arrow { none, topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };
  /// The named images of the arrows, by Arrow (none has no name).
  static const char* arrowImageName(Arrow arrow);

  ODPictureCanvasSizeState(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                           std::int64_t bitsPerPixel);

  void prepareToShow();
  void performOk();

  // Results for the caller.
  std::int64_t outputWidthInPixel() const { return outputWidth_; }
  std::int64_t outputHeightInPixel() const { return outputHeight_; }
  std::int64_t position() const { return position_; }
  const std::shared_ptr<ArchivedColor>& addedAreaColor() const { return color_; }
  bool transparentIfPossible() const { return transparent_; }
  /// Where the old image lands in the new canvas: 0, half or all of the size difference
  /// on each axis by the anchor's column and row (the text objects move by it too).
  void anchorOffset(std::int64_t* dx, std::int64_t* dy) const;

  // Bound values.
  std::string outputWidth() const { return pixelsInUnitText(outputWidth_, xDpi_, widthUnit_); }
  std::string outputHeight() const { return pixelsInUnitText(outputHeight_, yDpi_, heightUnit_); }
  /// A number typed or stepped in the field's unit.
  void setOutputWidth(double v);
  void setOutputHeight(double v);
  std::int64_t outputWidthMeasure() const { return widthUnit_; }
  std::int64_t outputHeightMeasure() const { return heightUnit_; }
  void setOutputWidthMeasure(std::int64_t unit);
  void setOutputHeightMeasure(std::int64_t unit);
  /// The decimals of a size field in the unit: 0 for pixels, 2 for the others.
  static std::int64_t fieldDecimals(std::int64_t unit) { return unit == 1 ? 0 : 2; }
  /// The image's size in the field's unit, a blank and the unit's title (title left
  /// out when the unit has none).
  std::string currentWidth() const;
  std::string currentHeight() const;
  static std::string unitTitle(std::int64_t unit);
  std::string currentSize() const;
  std::string outputSize() const;
  void setPosition(std::int64_t p);
  /// The picture of the grid cell with tag 0-8.
  Arrow cellImage(int cell) const { return cell >= 0 && cell < 9 ? cells_[cell] : Arrow::none; }
  bool rememberPrevValue() const { return remember_; }
  void setRememberPrevValue(bool f) { remember_ = f; }
  void setTransparentIfPossible(bool f) { transparent_ = f; }
  /// A colour unlike the present one, kept as calibrated RGB.
  void setAddedAreaColor(const ArchivedColor& color);
  bool enabledOKButton() const;

 private:
  std::string memoryText(std::int64_t w, std::int64_t h) const;

  std::int64_t documentWidth_, documentHeight_;
  double xDpi_, yDpi_;
  std::int64_t bitsPerPixel_;
  std::int64_t outputWidth_ = 0, outputHeight_ = 0;
  std::int64_t widthUnit_ = 1, heightUnit_ = 1;
  std::int64_t position_ = 4;
  std::array<Arrow, 9> cells_{};
  bool remember_ = false, transparent_ = true;
  std::shared_ptr<ArchivedColor> color_ = ArchivedColor::colorWithCalibratedRed(1, 1, 1, 1);
};

}  // namespace od
