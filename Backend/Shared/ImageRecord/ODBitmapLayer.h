// One bitmap layer of a document: an image context without alpha and, optionally, a
// grey context of inverted alpha (255 or 65535 fully transparent, 0 fully opaque) of
// the same size, with the layer's name, opacity, blend mode, visibility, its placement
// on the canvas (position, anchor point, angle, scale), an optional brush overlay and a
// cached thumbnail for the layers palette. The layer holds one reference to each
// context it stores.
//
// Placement: a layer-space point p lands on the canvas at position + T(p - c), where c
// is the anchor point as a fraction of the layer's size and T scales by `scale`, then
// rotates by `angle` (radians, counter-clockwise, Quartz coordinates: y up).
//
// Observation: every setter posts will/did-change notices for its key and for the keys
// that depend on it ("transform" on "angle" and "scale"; "frame" on "bounds",
// "position", "transform" and "anchorPoint"; "previewImage" on "position",
// "transform", "anchorPoint", "visible", "imageContext" and "imageAlphaContext"). The
// layer drops its cached thumbnail on every change of "visible", "position",
// "transform", "imageContext" or "imageAlphaContext"; painting into a context changes
// no key, so the painter calls dropPreviewImage itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBitmapLayer;

/// Layers are declared through this name; the bitmap layer is its only kind.
using ODLayerObject = ODBitmapLayer;

/// Something painted over a layer while a stroke is under way (brush and pen overlays);
/// the compositor draws it over its layer, the stroke's end merges it into the pixels.
class ODLayerOverlayObject {
 public:
  virtual ~ODLayerOverlayObject() = default;
  /// Draws the part fromRect (layer coordinates) of the overlay with that part's origin
  /// at the point.
  virtual void drawIntoContext(CGContextRef context, CGPoint atPoint, CGRect fromRect, bool withAlpha) = 0;
  virtual void mergeIntoLayer() {}
  virtual std::shared_ptr<ODLayerObject> layer() const { return nullptr; }
  virtual double opacity() const { return 1; }
  virtual void setOpacity(double opacity) { (void)opacity; }
  virtual int blendMode() const { return 0; }
  virtual void setBlendMode(int mode) { (void)mode; }
};
using ODLayerOverlay = ODLayerOverlayObject;

/// The palette thumbnail: a picture of (pw + 4) x (ph + 4) points drawn once at 1x and
/// once at 2x into 8-bit RGBA bitmaps (premultiplied alpha first).
struct ODLayerPreviewImage {
  CGSize size;
  CGPtr<CGContext> representation1x;
  CGPtr<CGContext> representation2x;
};

class ODBitmapLayer : public ODKeyValueObservable {
 public:
  /// A layer of scale (1, 1) at (0, 0) with no contexts; unlike a bare decoded layer it
  /// is visible with opacity 1 (the creators of this system's layers always set both).
  ODBitmapLayer();
  ~ODBitmapLayer() override;
  ODBitmapLayer(const ODBitmapLayer&) = delete;
  ODBitmapLayer& operator=(const ODBitmapLayer&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name);
  /// Key-value validation of "name": an empty proposal becomes the current name (so an
  /// empty name typed into the palette restores the old one); always true.
  bool validateName(std::string* value) const;
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  int blendMode() const { return blendMode_; }
  void setBlendMode(int mode);
  bool visible() const { return visible_; }
  void setVisible(bool visible);

  /// Not retained for the caller.
  CGContextRef imageContext() const { return imageContext_; }
  /// Retains the new context and releases the one it replaces; nothing for the same one.
  void setImageContext(CGContextRef context);
  CGContextRef imageAlphaContext() const { return alphaContext_; }
  void setImageAlphaContext(CGContextRef context);

  const std::shared_ptr<ODLayerOverlayObject>& overlay() const { return overlay_; }
  void setOverlay(std::shared_ptr<ODLayerOverlayObject> overlay);
  /// The document the layer belongs to, held weakly: null once it is gone.
  std::shared_ptr<ODImageDocumentData> imageData() const { return imageData_.lock(); }
  void setImageData(const std::shared_ptr<ODImageDocumentData>& document);

  /// Where the anchor point lies on the canvas, in image coordinates.
  CGPoint position() const { return position_; }
  void setPosition(CGPoint p);
  /// The fixed point of rotation and scaling as a fraction of the layer's size.
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint p);
  /// Rotation in radians, counter-clockwise.
  double angle() const { return angle_; }
  void setAngle(double radians);
  /// Horizontal (width) and vertical (height) scale factors.
  CGSize scale() const { return scale_; }
  void setScale(CGSize s);

  /// (0, 0, width, height) of the image context; zero without one.
  CGRect bounds() const;
  /// Scaling by `scale`, then rotation by `angle`.
  CGAffineTransform transform() const;
  /// Layer space to image space: position + transform(p - transformCenterPoint()).
  CGAffineTransform layerToImageTransform() const;
  /// The bounding box of the bounds mapped to image space.
  CGRect frame() const;
  CGPoint convertPointFromLayerSpace(CGPoint p) const;
  /// Through the inverse placement (the placement itself when it cannot be inverted).
  CGPoint convertPointToLayerSpace(CGPoint p) const;
  /// The anchor point in layer pixels.
  CGPoint transformCenterPoint() const;
  /// Always 1 (bitmap layer).
  std::uint64_t type() const { return 1; }

  /// The cached thumbnail, built first when none is cached.
  const ODLayerPreviewImage& previewImage();
  bool hasCachedPreviewImage() const { return preview_ != nullptr; }
  void dropPreviewImage();
  void updateLayerPreviewImage();
  /// The thumbnail's tile size (pw, ph) for a canvas: 36 points on the longer side.
  static CGSize previewTileSize(double canvasWidth, double canvasHeight);
  /// The backdrop of every thumbnail (a grey and white checkerboard), made once.
  static CGImageRef layerBackground();

  /// A new layer with the same settings and its own copies of the contexts; the
  /// document, the overlay and the thumbnail are not copied.
  std::shared_ptr<ODBitmapLayer> copy() const;

  /// Keyed coding: "name", "opacity" (as a 32-bit float), "blendMode", "anchorPoint",
  /// "position", "angle" (a double number), "scale" (a point value), "visible". The
  /// contexts, document, overlay and thumbnail are not part of it.
  void encodeWithCoder(KeyedArchiver& coder) const;
  /// A layer from its coded form: missing keys, and values that are not finite numbers,
  /// leave the defaults of a bare layer (opacity 0, invisible, scale (1, 1)).
  static std::shared_ptr<ODBitmapLayer> initWithCoder(KeyedUnarchiver& coder);
  /// Registers this coded form under "ODBitmapLayer" with the keyed unarchiver (the
  /// decoded object is an ODBitmapLayerArchive). It replaces any other decoder of that
  /// name, so a program registers one form of layer archives.
  static void registerArchiveClass();

 private:
  /// Posts will-change for the key and its dependents, runs the change, then did-change.
  template <class F>
  void changeValue(const char* key, F&& change);
  void observeSelf();

  std::string name_;
  double opacity_ = 1.0;
  int blendMode_ = 0;
  bool visible_ = true;
  CGContextRef imageContext_ = nullptr;
  CGContextRef alphaContext_ = nullptr;
  std::unique_ptr<ODLayerPreviewImage> preview_;
  std::weak_ptr<ODImageDocumentData> imageData_;
  std::shared_ptr<ODLayerOverlayObject> overlay_;
  CGPoint position_{};
  CGPoint anchorPoint_{};
  double angle_ = 0;
  CGSize scale_{1, 1};
  std::vector<Token> selfObservations_;
};

/// A layer as the root or a member of a keyed archive, coded by the layer itself.
class ODBitmapLayerArchive : public ArchivableObject {
 public:
  explicit ODBitmapLayerArchive(std::shared_ptr<ODBitmapLayer> layer) : layer(std::move(layer)) {}
  std::shared_ptr<ODBitmapLayer> layer;
  std::vector<std::string> archiveClassNames() const override { return {"ODBitmapLayer", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    if (layer) layer->encodeWithCoder(coder);
  }
};

}  // namespace od
