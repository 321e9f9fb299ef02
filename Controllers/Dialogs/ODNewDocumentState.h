// The rules of the new-image dialog, without a window: a paper preset or a custom size,
// each side in its own unit, the resolution, the colour depth and palette, a transparent
// background and the memory the image will need. OK stores every value in the user
// defaults, from which the loader makes the new image.
#pragma once

#include <cstdint>
#include <string>

#include "Controllers/Dialogs/ODDialogStateSupport.h"

namespace od {

class ODNewDocumentState : public ODDialogState {
 public:
  static constexpr std::int64_t kMinSide = 1, kMaxSide = 32000;
  static constexpr std::int64_t kMinResolution = 72, kMaxResolution = 4000;

  void prepareToShow();
  void performOk();

  std::int64_t presetKind() const { return integerDefault("ODNewDocumentPreset", 1); }
  void setPresetKind(std::int64_t kind);
  bool sizeEnabled() const { return presetKind() == 1; }

  /// The sizes in their fields' units; reading one remembers it as the shown number.
  std::string documentWidth();
  std::string documentHeight();
  std::int64_t widthInPixels() const { return width_; }
  std::int64_t heightInPixels() const { return height_; }
  /// A number typed or stepped in the field's unit.
  void setDocumentWidth(double v);
  void setDocumentHeight(double v);
  std::int64_t documentWidthMeasure() const { return widthUnit_; }
  std::int64_t documentHeightMeasure() const { return heightUnit_; }
  void setDocumentWidthMeasure(std::int64_t unit);
  void setDocumentHeightMeasure(std::int64_t unit);
  /// Decimals of a size field: 0 for pixels, 2 for centimetres, 1 for the other units.
  static std::int64_t fieldDecimals(std::int64_t unit) { return unit == 1 ? 0 : unit == 3 ? 2 : 1; }
  std::int64_t documentResolution() const { return resolution_; }
  void setDocumentResolution(std::int64_t r);
  std::int64_t documentDepth() const { return depth_; }
  void setDocumentDepth(std::int64_t index);
  /// Palettes 3 and above exist only at 8 bits per pixel: another depth turns them into 1.
  std::int64_t documentPalette();
  void setDocumentPalette(std::int64_t index) { palette_ = index; }
  std::int64_t documentTransparentBackground() const { return transparent_; }
  void setDocumentTransparentBackground(std::int64_t f) { transparent_ = f; }
  bool transparentCheckBoxEnabled() const { return true; }
  std::string memoryUsage() const;
  double displayedWidth() const { return displayedWidth_; }
  double displayedHeight() const { return displayedHeight_; }

  /// Bits per pixel and bytes per pixel in the estimate of a depth index (1-7); 0 for others.
  static std::int64_t bitsForDepth(std::int64_t index);
  static std::int64_t bytesForDepth(std::int64_t index);

 private:
  std::int64_t pixelsFor(double v, std::int64_t unit) const;
  std::int64_t width_ = 1024, height_ = 768, resolution_ = 72;
  std::int64_t widthUnit_ = 1, heightUnit_ = 1, depth_ = 6, palette_ = 2, transparent_ = 0;
  double displayedWidth_ = 1024, displayedHeight_ = 768;
};

}  // namespace od
