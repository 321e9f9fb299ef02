/*
 * Arranges a row of pictures as a perspective strip, glides them between arrangements and finds
 * the picture under a point. The layout methods write frames, turns and depths into the strip's
 * item layers; modelPose reads those back as a pose, and planeTransform turns a pose into a
 * projection matrix. For a glide, willLayout must run before the layout and didLayout after it,
 * with presentation then giving the pose for a moment in time. Drawing order and hit testing read
 * the laid-out layers, so they are valid only for items already laid out.
 */
#include "Browser/Views/ODCoverFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace od {

// The point is in the layer's own coordinates, so only the frame's size counts; hitTest subtracts
// the frame's origin first. All four edges belong to the layer.
bool ODLayer::containsPoint(QPointF p) const {
  if (!hitTestVisible) return false;
  return p.x() >= 0 && p.y() >= 0 && p.x() <= frame.width() && p.y() <= frame.height();
}

// Keeps the picture's proportions. In bounds of 100 by 100, a picture of 200 by 100 becomes 100 by
// 50 and stands on the bottom edge (y offset 50), while its reflection starts at the top edge, so
// that the two meet. A picture of 100 by 200 becomes 50 wide, centred at x offset 25. Only the
// offsets use rounded sizes. An empty picture fills the bounds.
QRectF ODLayer::fittedRect(const QRectF& bounds, QSizeF picture, bool reflection) {
  if (picture.width() <= 0 || picture.height() <= 0) return bounds;
  const double a = picture.width() / picture.height();
  const double W = bounds.width(), H = bounds.height();
  if (a * H > W) {
    const double h = W / a;
    const double y = reflection ? bounds.y() : bounds.y() + (H - std::round(h));
    return {bounds.x(), y, W, h};
  }
  return {bounds.x() + (W - std::round(a * H)) * 0.5, bounds.y(), a * H, H};
}

const ODCoverFlowLayoutManager& ODCoverFlowLayoutManager::layoutManager() {
  static const ODCoverFlowLayoutManager manager;
  return manager;
}

// Gives the horizontal centre of a slot, whereas layoutSublayers works with left edges. Apart from
// that half width, both must use the same spacing and side shift, or positions computed here drift
// from the laid-out frames.
double ODCoverFlowLayoutManager::positionOfLayerWithIndex(std::int64_t index, const ODScrollLayer& strip,
                                                          std::int64_t selected) const {
  const double w = strip.imageLayerSize.width();
  double x = w / 2 + double(index) * strip.spacing.width();
  if (index > selected) x += sideSpacingFactor * w;
  if (index < selected) x -= sideSpacingFactor * w;
  return x;
}

// No selection counts as index 0, as it does in layoutSublayers. The selected picture gets no side
// shift, so its centre depends on the spacing alone.
double ODCoverFlowLayoutManager::positionOfSelectedDesktopImageInLayer(const ODScrollLayer& strip) const {
  return strip.imageLayerSize.width() / 2 + strip.spacing.width() * double(strip.selected.value_or(0));
}

// Counts slots by spacing only and ignores the shift of the side pictures. With pictures 100 wide,
// a spacing of 50 and a rectangle from 200 to 400, the slots run from 150 / 50 = 3 to 350 / 50 =
// 7, giving {3, 5} if there are at least 8 layers.
ODFlowRange ODCoverFlowLayoutManager::visibleImagesRangeOfLayer(const ODScrollLayer& strip, const QRectF& rect) const {
  const std::int64_t count = strip.layersCount;
  if (count < 1) return {0, 0};
  const double s = strip.spacing.width(), w = strip.imageLayerSize.width();
  if (!(s > 0)) return {0, count};
  // Far-off rectangles must not overflow the index type.
  const double limit = double(count) + 1;
  const double firstSlot = std::clamp(std::trunc((rect.left() - w / 2) / s), -1.0, limit);
  const double lastSlot = std::clamp(std::ceil((rect.right() - w / 2) / s), -1.0, limit);
  const std::int64_t first = std::max<std::int64_t>(0, std::int64_t(firstSlot));
  const std::int64_t last = std::min<std::int64_t>(count - 1, std::int64_t(lastSlot));
  // A rectangle wholly beyond either end leaves last below first, and the whole strip is returned
  // instead of an empty range. Five layers and a first slot clamped to 6 give {0, 5}.
  if (last >= first) return {first, last - first + 1};
  return {0, count};
}

// How many spacings fit beside one full picture: a width of 800 with pictures of 200 and a spacing
// of 50 gives 12. The result is negative once the rectangle is narrower than a picture by a whole
// spacing or more.
std::int64_t ODCoverFlowLayoutManager::pageSizeOfLayer(const ODScrollLayer& strip, const QRectF& rect) const {
  const double s = strip.spacing.width();
  if (!(s > 0)) return 0;
  return std::int64_t(std::trunc((rect.width() - strip.imageLayerSize.width()) / s));
}

// The image depth feeds the perspective, the container depth only the stacking. Each step away
// from the selection lowers the container by 0.1, so pictures nearer to the selected one cover
// those further out. The range is cut to the sublayers that exist, which may differ from
// layersCount.
void ODCoverFlowLayoutManager::layoutSublayers(ODFlowRange range, ODScrollLayer& strip) const {
  const std::int64_t selected = strip.selected.value_or(0);
  const double s = strip.spacing.width(), margin = strip.bottomMargin;
  const double H = strip.bounds.height();
  const double w = strip.imageLayerSize.width(), h = strip.imageLayerSize.height();
  const std::int64_t end = std::min<std::int64_t>(range.end(), std::int64_t(strip.sublayers.size()));
  for (std::int64_t i = std::max<std::int64_t>(0, range.location); i < end; ++i) {
    ODFlowItemLayers& item = strip.sublayers[std::size_t(i)];
    double x = double(i) * s;
    if (i > selected) {
      x += sideSpacingFactor * w;
      item.image.turn = ODLayer::Turn::right;
      item.image.zPosition = zSidePosition;
      item.container.zPosition = zSidePosition - 0.1 * double(i - selected);
    } else if (i < selected) {
      x -= sideSpacingFactor * w;
      item.image.turn = ODLayer::Turn::left;
      item.image.zPosition = zSidePosition;
      item.container.zPosition = zSidePosition - 0.1 * double(selected - i);
    } else {
      item.image.turn = ODLayer::Turn::none;
      item.image.zPosition = zCenterPosition;
      item.container.zPosition = zSidePosition;
    }
    // Lifted by the margin above the vertical centre of the strip.
    item.container.frame = QRectF(x, strip.bounds.top() + (H - h) / 2 - margin, w, h);
    // The image and reflection frames are relative to the container; the reflection begins exactly
    // where the picture ends.
    item.image.frame = QRectF(0, 0, w, h);
    item.reflection.frame = QRectF(0, h, w, h);
  }
}

void ODCoverFlowLayoutManager::layoutAllSublayersOfLayer(ODScrollLayer& strip) const {
  if (strip.sublayers.empty()) return;
  layoutSublayers({0, std::int64_t(strip.sublayers.size())}, strip);
}

// Widens the bounds by half a view on each side: bounds from 1000 to 1800 give 600 to 2200.
// hitTest builds the same rectangle, so change both together, or it will test items whose layers
// are stale.
ODFlowRange ODCoverFlowLayoutManager::layoutRangeOfLayer(const ODScrollLayer& strip) const {
  const QRectF b = strip.bounds;
  return visibleImagesRangeOfLayer(strip, QRectF(b.x() - b.width() / 2, b.y(), 2 * b.width(), b.height()));
}

// Items outside the range keep the frames of an earlier layout.
void ODCoverFlowLayoutManager::layoutSublayersOfLayer(ODScrollLayer& strip) const {
  const ODFlowRange range = layoutRangeOfLayer(strip);
  if (range.length > 0) layoutSublayers(range, strip);
}

// Since a pose holds just what the layout decides, comparing two poses tells whether a layout
// moved an item.
ODLayerPose ODCoverFlowLayoutManager::modelPose(const ODFlowItemLayers& item) {
  // A turn by a about (0, -1, 0) is a turn by -a about (0, 1, 0), which takes (u, 0, 0)
  // to (u cos, 0, -u sin).
  const ODCoverFlowLayoutManager& manager = layoutManager();
  double about = 0;
  if (item.image.turn == ODLayer::Turn::left) about = manager.leftTransform.angle * -manager.leftTransform.y;
  if (item.image.turn == ODLayer::Turn::right) about = manager.rightTransform.angle * -manager.rightTransform.y;
  return {item.container.frame.x(), about, item.image.zPosition, item.container.zPosition};
}

ODCoverFlowLayoutManager::Matrix ODCoverFlowLayoutManager::planeTransform(const ODFlowItemLayers& item,
                                                                          const ODScrollLayer& strip) {
  return planeTransform(item, strip, modelPose(item));
}

ODCoverFlowLayoutManager::Matrix ODCoverFlowLayoutManager::planeTransform(const ODFlowItemLayers& item,
                                                                          const ODScrollLayer& strip,
                                                                          const ODLayerPose& pose) {
  // The plane point (u, v) turned about the vertical axis: (u cos, v, z0 - u sin), seen
  // through the perspective w = 1 - z / d about the container's centre.
  const QRectF frame = item.container.frame;
  // The horizontal position comes from the pose, not the frame, so a gliding picture moves while
  // its container's frame already holds the destination. Subtracting the bounds' origin makes the
  // result relative to the visible area.
  const QPointF centre = QPointF(pose.x + frame.width() / 2, frame.center().y()) - strip.bounds.topLeft();
  // The depths and the eye distance scale with the pictures: at a fixed distance the
  // near edge of a turned picture of 1,000 pixels stood nearer than the facing picture,
  // drawn larger than it and cut by the top of the view.
  const double side = strip.imageLayerSize.width();
  const double scale = side > 0 ? side / kPerspectiveSide : 1;
  const double cx = centre.x(), cy = centre.y(), d = kEyeDistance * scale;
  const double c = std::cos(pose.angle), sn = std::sin(pose.angle);
  // The scale cancels out here, so a picture's depth shrinks or enlarges it by the same ratio at
  // every picture size.
  const double k = 1 - pose.imageZ * scale / d;
  // Row-vector order: X = (m0 u + m6) / W, Y = (m1 u + v + m7) / W, W = m2 u + m8, with (u, v)
  // measured from the picture's centre. With no turn and no depth this is a plain move by (cx,
  // cy). hitTest inverts these equations and depends on this order.
  return {c + cx * sn / d, cy * sn / d, sn / d, 0, 1, 0, cx * k, cy * k, k};
}

// ---- The animated layout ------------------------------------------------------------------

const ODFlowLayerAnimations::Glide* ODFlowLayerAnimations::glideOf(std::int64_t index) const {
  // The binary search needs glides_ sorted by index with one entry per index, which didLayout
  // maintains. The returned pointer holds only until glides_ changes.
  const auto it = std::lower_bound(glides_.begin(), glides_.end(), index,
                                   [](const Glide& g, std::int64_t i) { return g.index < i; });
  return it != glides_.end() && it->index == index ? &*it : nullptr;
}

double ODFlowLayerAnimations::progress(const Glide& glide, double now) const {
  // Without a positive duration, every glide counts as finished at once.
  if (!(duration_ > 0)) return 1;
  const double t = (now - glide.start) / duration_;
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  // The cubic curve from (0, 0) to (1, 1) with control points (0.25, 0.1), (0.25, 1):
  // x(s) is solved for s by bisection (x grows with s), then y(s) is the progress.
  const auto bezier = [](double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
  };
  // Forty halvings narrow s to about 1e-12. At s = 0.5 the curve has x = 0.3125 and y = 0.5375, so
  // after 31.25% of the time more than half the way is covered.
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (bezier(0.25, 0.25, mid) < t ? lo : hi) = mid;
  }
  return bezier(0.1, 1.0, (lo + hi) / 2);
}

ODLayerPose ODFlowLayerAnimations::presentation(const ODScrollLayer& strip, std::int64_t index, double now) const {
  if (index < 0 || index >= std::int64_t(strip.sublayers.size())) return {};
  const ODLayerPose model = ODCoverFlowLayoutManager::modelPose(strip.sublayers[std::size_t(index)]);
  const Glide* glide = glideOf(index);
  // A glide whose target no longer matches the layers is ignored, so a layout made without
  // willLayout and didLayout shows its result immediately.
  if (!glide || glide->to != model) return model;
  const double p = progress(*glide, now);
  if (p >= 1) return model;
  const auto mix = [p](double a, double b) { return a + (b - a) * p; };
  return {mix(glide->from.x, model.x), mix(glide->from.angle, model.angle), mix(glide->from.imageZ, model.imageZ),
          mix(glide->from.containerZ, model.containerZ)};
}

// Records what is on show now, not the model, so a layout that interrupts a glide continues from
// the current place without a jump. Pass the range about to be laid out; the sublayers must not
// shrink before didLayout, which looks up every recorded index.
void ODFlowLayerAnimations::willLayout(const ODScrollLayer& strip, ODFlowRange range, double now) {
  before_.clear();
  const std::int64_t end = std::min<std::int64_t>(range.end(), std::int64_t(strip.sublayers.size()));
  for (std::int64_t i = std::max<std::int64_t>(0, range.location); i < end; ++i)
    before_.emplace_back(i, presentation(strip, i, now));
}

bool ODFlowLayerAnimations::didLayout(const ODScrollLayer& strip, double now) {
  // Finished glides go; the changed items start theirs from what they showed.
  std::erase_if(glides_, [&](const Glide& g) {
    // The index test must come first, because it guards the sublayer lookup in the last condition.
    return g.index >= std::int64_t(strip.sublayers.size()) || now - g.start >= duration_ ||
           g.to != ODCoverFlowLayoutManager::modelPose(strip.sublayers[std::size_t(g.index)]);
  });
  bool started = false;
  for (const auto& [index, shown] : before_) {
    const ODLayerPose model = ODCoverFlowLayoutManager::modelPose(strip.sublayers[std::size_t(index)]);
    // Items at rest in their place are skipped. One still on its way differs from its model even
    // if its target is unchanged, so it starts again from where it is with the full duration.
    if (model == shown) continue;
    started = true;
    Glide glide{index, shown, model, now};
    const auto it = std::lower_bound(glides_.begin(), glides_.end(), index,
                                     [](const Glide& g, std::int64_t i) { return g.index < i; });
    // Any glide still stored for this index has the same target and is replaced; a new one goes in
    // at its sorted place.
    if (it != glides_.end() && it->index == index)
      *it = glide;
    else
      glides_.insert(it, glide);
  }
  before_.clear();
  return started;
}

bool ODFlowLayerAnimations::isAnimating(double now) const {
  // Finished glides stay stored until the next didLayout, so the time decides, not whether the
  // list is empty.
  return std::any_of(glides_.begin(), glides_.end(), [&](const Glide& g) { return now - g.start < duration_; });
}

std::vector<std::int64_t> ODCoverFlowLayoutManager::drawingOrder(const ODScrollLayer& strip, ODFlowRange range) {
  std::vector<std::int64_t> order;
  const std::int64_t end = std::min<std::int64_t>(range.end(), std::int64_t(strip.sublayers.size()));
  for (std::int64_t i = std::max<std::int64_t>(0, range.location); i < end; ++i) order.push_back(i);
  // Back to front. Neighbours at equal distance from the selection share a depth, and the stable
  // sort leaves the lower index first: with 5 selected, 3 to 7 are drawn as 3, 7, 4, 6, 5.
  std::stable_sort(order.begin(), order.end(), [&strip](std::int64_t a, std::int64_t b) {
    return strip.sublayers[std::size_t(a)].container.zPosition < strip.sublayers[std::size_t(b)].container.zPosition;
  });
  return order;
}

// The point is relative to the top left of the strip's bounds. The matrices come from the model
// poses, so during a glide a click meets the pictures at their destinations.
std::optional<std::int64_t> ODCoverFlowLayoutManager::hitTest(const ODScrollLayer& strip, QPointF p) {
  const ODCoverFlowLayoutManager& manager = layoutManager();
  const QRectF b = strip.bounds;
  const ODFlowRange range =
      manager.visibleImagesRangeOfLayer(strip, QRectF(b.x() - b.width() / 2, b.y(), 2 * b.width(), b.height()));
  std::vector<std::int64_t> order = drawingOrder(strip, range);
  // Containers and reflections are transparent to clicks; the search descends to the
  // picture layers, nearest first.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const ODFlowItemLayers& item = strip.sublayers[std::size_t(*it)];
    const Matrix m = planeTransform(item, strip);
    const double X = p.x(), Y = p.y();
    const double denominator = X * m[2] - m[0];
    // Here the picture's plane is seen edge-on along this column and the division has no usable
    // result.
    if (std::abs(denominator) < 1e-12) continue;
    // Solves the projection's X equation for u; v follows from Y once W is known. A W that is not
    // positive puts the point behind the eye.
    const double u = (m[6] - X * m[8]) / denominator;
    const double W = m[2] * u + m[8];
    if (!(W > 0)) continue;
    const double v = Y * W - m[1] * u - m[7];
    const QSizeF size = item.container.frame.size();
    // Moves the origin from the picture's centre to its top left corner, which containsPoint
    // expects.
    const QPointF inImage(u + size.width() / 2, v + size.height() / 2);
    if (item.image.containsPoint(inImage - item.image.frame.topLeft())) return item.image.index;
  }
  return std::nullopt;
}

}  // namespace od
