// One bitmap layer of a document: an image context without alpha and, optionally, a
// grey context of inverted alpha (255 or 65535 fully transparent, 0 fully opaque) of
// the same size, with the layer's name, opacity, blend mode, visibility and placement.
// The layer holds one reference to each context it stores.
#pragma once

#include <memory>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Something drawn over a layer (text or shape overlay); owned by the editing engine.
class ODLayerOverlay;

class ODBitmapLayer {
 public:
  ODBitmapLayer() = default;
  ~ODBitmapLayer();
  ODBitmapLayer(const ODBitmapLayer&) = delete;
  ODBitmapLayer& operator=(const ODBitmapLayer&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  double opacity() const { return opacity_; }
  void setOpacity(double opacity) { opacity_ = opacity; }
  int blendMode() const { return blendMode_; }
  void setBlendMode(int mode) { blendMode_ = mode; }
  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }

  /// Not retained for the caller.
  CGContextRef imageContext() const { return imageContext_; }
  /// Retains the new context and releases the one it replaces.
  void setImageContext(CGContextRef context);
  CGContextRef imageAlphaContext() const { return alphaContext_; }
  void setImageAlphaContext(CGContextRef context);

  const std::shared_ptr<ODLayerOverlay>& overlay() const { return overlay_; }
  void setOverlay(std::shared_ptr<ODLayerOverlay> overlay) { overlay_ = std::move(overlay); }

  /// Position of the layer's origin in image coordinates.
  CGPoint position() const { return position_; }
  void setPosition(CGPoint p) { position_ = p; }
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint p) { anchorPoint_ = p; }
  /// Rotation in degrees, counter-clockwise.
  double angle() const { return angle_; }
  void setAngle(double degrees) { angle_ = degrees; }
  CGSize scale() const { return scale_; }
  void setScale(CGSize s) { scale_ = s; }

  /// (0, 0, width, height) of the image context; zero without one.
  CGRect bounds() const;
  /// The bounds mapped to image coordinates (the enclosing rectangle when rotated).
  CGRect frame() const;
  /// Layer to image: scale, then rotation, then the move to the position.
  CGAffineTransform layerToImageTransform() const;

 private:
  std::string name_;
  double opacity_ = 1.0;
  int blendMode_ = 0;
  bool visible_ = true;
  CGContextRef imageContext_ = nullptr;
  CGContextRef alphaContext_ = nullptr;
  std::shared_ptr<ODLayerOverlay> overlay_;
  CGPoint position_{};
  CGPoint anchorPoint_{};
  double angle_ = 0;
  CGSize scale_{1, 1};
};

}  // namespace od
