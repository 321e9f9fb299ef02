// What the pen's and the brush's overlays share: the layer they lie on (held weakly: the
// layer holds its overlay while it is attached), the opacity and blend mode they are
// drawn with, the paint (a colour or a pattern) and the dirty rectangle that the strokes
// grow, which the drawing thread reads while the stroking thread grows it.
#pragma once

#include <memory>
#include <mutex>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODStrokeOverlayBase : public ODLayerOverlayObject {
 public:
  std::shared_ptr<ODLayerObject> layer() const override { return layer_.lock(); }
  double opacity() const override { return opacity_; }
  void setOpacity(double opacity) override { opacity_ = opacity; }
  int blendMode() const override { return blendMode_; }
  void setBlendMode(int mode) override { blendMode_ = mode; }

  CGColorRef color() const { return color_.get(); }
  void setColor(CGColorRef color) {
    if (color != color_.get()) color_ = CGPtr<CGColor>::retained(color);
  }
  CGPatternRef pattern() const { return pattern_.get(); }
  void setPattern(CGPatternRef pattern) {
    if (pattern != pattern_.get()) pattern_ = CGPtr<CGPattern>::retained(pattern);
  }
  /// Layer space; the zero rectangle before the first stroke.
  CGRect dirtyRect() const {
    std::lock_guard lock(dirtyMutex_);
    return dirtyRect_;
  }
  void setDirtyRect(CGRect rect) {
    std::lock_guard lock(dirtyMutex_);
    dirtyRect_ = rect;
  }

 protected:
  explicit ODStrokeOverlayBase(double opacity) : opacity_(opacity) {}
  /// Grows the dirty rectangle by the box (the box itself while it is empty).
  void growDirtyRect(CGRect box) {
    std::lock_guard lock(dirtyMutex_);
    dirtyRect_ = CGRectIsEmpty(dirtyRect_) ? box : CGRectUnion(dirtyRect_, box);
  }

  std::weak_ptr<ODBitmapLayer> layer_;
  CGPtr<CGColor> color_;
  CGPtr<CGPattern> pattern_;
  double opacity_;
  int blendMode_ = 0;

 private:
  mutable std::mutex dirtyMutex_;
  CGRect dirtyRect_ = CGRectZero;
};

}  // namespace od
