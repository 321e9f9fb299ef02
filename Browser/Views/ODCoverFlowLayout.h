// The cover flow's strip, free of widgets: one record per item (its container, picture
// and reflection layers, as plain values), the strip's keys, and the layout manager that
// places the items of a range, turns the side items by 45 degrees, orders them in depth
// and answers the view's geometric questions.
//
// The stage is drawn by the view with one projective transform per item: the item's
// plane (its picture with the reflection below it) turned about the vertical axis and
// seen through a perspective with an eye distance of 420 points, about the centre of
// the item's slot. `planeTransform` gives that mapping and `hitTest` inverts it, so
// clicks find the picture that is drawn under the pointer, front-most first.
//
// Coordinates are the widget's: y grows downwards. The strip's bounds origin x is the
// scroll offset; items are lifted by the bottom margin.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// A layer of an item: its name (the item's path, the key of its preview), its keys and
/// its geometry.
struct ODLayer {
  enum class Contents { empty, defaultPicture, preview };
  enum class Turn { none, left, right };
  std::string name;
  std::int64_t index = 0;      // "ODLayerIndex"
  bool isReflection = false;   // "ODLayerIsReflection"
  bool hitTestVisible = false; // "ODLayerIsHitTestVisibleKey"
  QRectF frame;                // in the superlayer's coordinates
  double zPosition = 0;
  Turn turn = Turn::none;
  Contents contents = Contents::empty;

  /// NO unless the layer takes part in hit testing; then whether the point (in the
  /// layer's own coordinates) lies in its bounds.
  bool containsPoint(QPointF p) const;
  /// The part of a rectangle a picture of the given pixel size covers: a wider picture
  /// keeps the width and lies against the far end (the bottom, where the reflection
  /// starts; the top for a reflection), a taller one keeps the height and is centred.
  static QRectF fittedRect(const QRectF& bounds, QSizeF picture, bool reflection);
};

/// One item: the container, its picture layer and the picture's reflection.
struct ODFlowItemLayers {
  ODLayer container, image, reflection;
};

/// The strip: its keys and one item record per item, in item order.
struct ODScrollLayer {
  QSizeF spacing{64, 64};               // "spacing": only the width is used
  double bottomMargin = 32;             // "bottomMargin"
  QSizeF imageLayerSize;                // "ODImageLayerSize"
  std::optional<std::int64_t> selected; // "ODSelectedIndex"
  std::int64_t layersCount = 0;         // "ODLayersCount"
  QRectF bounds;                        // origin x: the scroll offset
  std::vector<ODFlowItemLayers> sublayers;
};

/// An inclusive-start range of items (location, length).
struct ODFlowRange {
  std::int64_t location = 0, length = 0;
  bool operator==(const ODFlowRange&) const = default;
  std::int64_t end() const { return location + length; }
};

/// What an item shows at one moment: the x of its container, its picture's turn about
/// the vertical axis (radians; negative on the left) and the depths of its picture and
/// its container.
struct ODLayerPose {
  double x = 0, angle = 0, imageZ = 0, containerZ = 0;
  bool operator==(const ODLayerPose&) const = default;
};

/// A turn about an axis through the origin (only the y axis is used: the side items'
/// turns).
struct ODRotation3D {
  double angle = 0;  // radians
  double x = 0, y = 1, z = 0;
};

class ODCoverFlowLayoutManager {
 public:
  /// The common instance of every cover flow.
  static const ODCoverFlowLayoutManager& layoutManager();

  const double zSidePosition = -200;
  const double zCenterPosition = -16;
  const double sideSpacingFactor = 0.5;
  /// The left items turn by -45 degrees about (0, -1, 0), the right ones by +45.
  const ODRotation3D leftTransform{-0.78539816339744830962, 0, -1, 0};
  const ODRotation3D rightTransform{0.78539816339744830962, 0, -1, 0};
  /// The perspective's eye distance (the containers' m34 is -1/420) for pictures of
  /// kPerspectiveSide; it grows with the pictures, so that a strip of large ones looks as
  /// one of small ones: a side picture's near edge never comes closer than the facing one.
  static constexpr double kEyeDistance = 420;
  static constexpr double kPerspectiveSide = 200;

  double positionOfLayerWithIndex(std::int64_t index, const ODScrollLayer& strip, std::int64_t selected) const;
  double positionOfSelectedDesktopImageInLayer(const ODScrollLayer& strip) const;
  ODFlowRange visibleImagesRangeOfLayer(const ODScrollLayer& strip, const QRectF& rect) const;
  std::int64_t pageSizeOfLayer(const ODScrollLayer& strip, const QRectF& rect) const;
  void layoutSublayers(ODFlowRange range, ODScrollLayer& strip) const;
  void layoutAllSublayersOfLayer(ODScrollLayer& strip) const;
  /// The items meeting the bounds widened by half their width on each side.
  void layoutSublayersOfLayer(ODScrollLayer& strip) const;
  /// The range layoutSublayersOfLayer lays out.
  ODFlowRange layoutRangeOfLayer(const ODScrollLayer& strip) const;
  /// The pose the item's layers are laid out to.
  static ODLayerPose modelPose(const ODFlowItemLayers& item);

  /// The mapping of an item's plane (x, y relative to the centre of its container;
  /// the reflection continues below the picture) to the strip's visible rectangle, as
  /// QTransform's m11, m12, m13, m21, m22, m23, m31, m32, m33.
  using Matrix = std::array<double, 9>;
  static Matrix planeTransform(const ODFlowItemLayers& item, const ODScrollLayer& strip);
  /// The same mapping for the item shown in a pose (one of an animation).
  static Matrix planeTransform(const ODFlowItemLayers& item, const ODScrollLayer& strip, const ODLayerPose& pose);
  /// The index of the picture under a point of the visible rectangle, nearest first;
  /// none over reflections, the stage or the shading.
  static std::optional<std::int64_t> hitTest(const ODScrollLayer& strip, QPointF p);
  /// The items of a range in the order they are drawn: farthest first, the selected
  /// one last.
  static std::vector<std::int64_t> drawingOrder(const ODScrollLayer& strip, ODFlowRange range);
};

/// The animated changes of a layout: every item whose pose a layout changes glides from
/// the pose it showed to the new one (its x, its turn and its depths together) over the
/// duration, on the implicit animations' default curve (control points (0.25, 0.1) and
/// (0.25, 1)); a later layout starts from wherever the glide had got to. Times are
/// seconds on any steady clock the caller keeps.
class ODFlowLayerAnimations {
 public:
  explicit ODFlowLayerAnimations(double duration = 0.25) : duration_(duration) {}
  double duration() const { return duration_; }

  /// Notes what the items of the range show now, before a layout changes them.
  void willLayout(const ODScrollLayer& strip, ODFlowRange range, double now);
  /// After the layout: the noted items whose pose changed start to glide; whether any
  /// did.
  bool didLayout(const ODScrollLayer& strip, double now);
  /// What the item shows at that time.
  ODLayerPose presentation(const ODScrollLayer& strip, std::int64_t index, double now) const;
  bool isAnimating(double now) const;
  /// Every item shows its laid-out pose at once (reloads, resizes).
  void removeAllAnimations() { glides_.clear(); }

 private:
  struct Glide {
    std::int64_t index;
    ODLayerPose from, to;
    double start;
  };
  const Glide* glideOf(std::int64_t index) const;
  double progress(const Glide& glide, double now) const;

  double duration_;
  std::vector<Glide> glides_;  // by index
  std::vector<std::pair<std::int64_t, ODLayerPose>> before_;
};

}  // namespace od
