/*
 * Turns mouse positions and zooms into image rectangles, and cuts an effect dialog's bitmaps from
 * them. The navigator half maps view points to image pixels and passes each moved frame through
 * one clamp before reporting it. The preview half keeps a source square and a preview square,
 * which setUp must fill before a zoom can resize them. Both preview builders take their region
 * from sourceRegion, where top-down image rows become the bottom-up rows of a bitmap, and the
 * caller releases what they return. The switches combine a stored flag with the dialog's hooks.
 */
#include "Effects/Dialogs/States/ODEffectPreviewState.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"

namespace od {

namespace {

CGRect scaled(CGRect r, double s) { return {{r.origin.x * s, r.origin.y * s}, {r.size.width * s, r.size.height * s}}; }

// Nearest whole number, halves away from zero, in single precision.
double roundHalfAway(double v) { return double(std::round(float(v))); }

CGRect integralOutward(CGRect r) {
  const double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  const double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGRect intersect(CGRect a, CGRect b) {
  const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

bool isEmpty(CGRect r) { return r.size.width <= 0 || r.size.height <= 0; }

}  // namespace

// Both sides are brought to backing pixels before dividing, so a view point gives the same image
// pixel at scale 1 or 2. With a 200 x 100 image laid out in 100 x 50 points, 25.2 points from the
// left is 50.4 and gives column 50; 10.1 points up is 20.2 and gives row 99 - 20 = 79. Nothing is
// clamped here: the very top edge gives row -1.
CGPoint ODImageNavigatorMapping::imagePointFromViewPoint(CGPoint p) const {
  const CGRect R = scaled(imageRect, backingScale);
  if (W <= 0 || H <= 0 || R.size.width <= 0 || R.size.height <= 0) return {0, 0};
  const double sx = R.size.width / W, sy = R.size.height / H;
  const double bx = p.x * backingScale, by = p.y * backingScale;
  return {roundHalfAway((bx - R.origin.x) / sx), (H - 1) - roundHalfAway((by - R.origin.y) / sy)};
}

CGRect ODImageNavigatorMapping::visibleViewRect(CGRect V) const {
  const CGRect R = scaled(imageRect, backingScale);
  if (W <= 0 || H <= 0) return {};
  const double sx = R.size.width / W, sy = R.size.height / H;
  // The H - 1 matches the clamp below: a frame 20 high held at y 79 of 100 rows gives 99 - 79 - 20
  // = 0, the bottom edge of the drawn image.
  return {{V.origin.x * sx + R.origin.x, (H - 1 - V.origin.y - V.size.height) * sy + R.origin.y},
          {V.size.width * sx, V.size.height * sy}};
}

CGRect ODImageNavigatorMapping::clampVisibleRect(CGRect V) const {
  // A frame that just reaches the edge moves too: with W 200 and width 30, both x 170 and x 190
  // end at 169. Only the origin changes, never the size.
  if (V.origin.x + V.size.width >= W) V.origin.x = W - V.size.width - 1;
  if (V.origin.y + V.size.height >= H) V.origin.y = H - V.size.height - 1;
  // Last, so a rectangle as wide or high as the image stays at 0 instead of -1.
  V.origin.x = std::max(0.0, V.origin.x);
  V.origin.y = std::max(0.0, V.origin.y);
  return V;
}

void ODImageNavigatorPreviewState::move(CGRect r) {
  r = mapping.clampVisibleRect(r);
  // The callback runs before visible_ is stored, so inside it visibleImageRect() still gives the
  // old frame, and a frame set from there is overwritten on return.
  if (didChangeVisibleImageRect) didChangeVisibleImageRect(r);
  visible_ = r;
}

bool ODImageNavigatorPreviewState::mouseDown(CGPoint v) {
  const CGRect& R = mapping.imageRect;
  if (v.x < R.origin.x || v.x >= R.origin.x + R.size.width || v.y < R.origin.y || v.y >= R.origin.y + R.size.height)
    return false;
  const CGPoint p = mapping.imagePointFromViewPoint(v);
  const CGRect V = visible_;
  const bool inside = p.x >= V.origin.x && p.x < V.origin.x + V.size.width && p.y >= V.origin.y &&
                      p.y < V.origin.y + V.size.height;
  if (!inside) move({{p.x - V.size.width / 2, p.y - V.size.height / 2}, V.size});
  // Kept as the clicked pixel, not the frame's centre, so the first drag step counts from the
  // pointer even when the clamp held the frame back.
  last_ = p;
  tracking_ = true;
  return true;
}

void ODImageNavigatorPreviewState::mouseDragged(CGPoint v) {
  if (!tracking_) return;
  const CGPoint p = mapping.imagePointFromViewPoint(v);
  // last_ changes only with the rounded pixel, so a slow drag is not lost: small motions add up
  // until the next pixel is reached.
  if (p.x == last_.x && p.y == last_.y) return;
  // Steps are added to the clamped frame, so overshoot is forgotten: a frame held at an edge
  // follows the pointer's first step back.
  CGRect r = visible_;
  r.origin.x += p.x - last_.x;
  r.origin.y += p.y - last_.y;
  last_ = p;
  move(r);
}

void ODEffectPreviewGeometry::setUp(double imageWidth, double imageHeight, double backingScale) {
  // std::max keeps its first argument when the comparison fails, so a NaN size becomes 0 like a
  // negative one.
  width_ = std::max(0.0, imageWidth);
  height_ = std::max(0.0, imageHeight);
  scale_ = std::isfinite(backingScale) && backingScale > 0 ? backingScale : 1;
  zoom_ = 1;
  const double g = std::min({width_, height_, kPreviewSide * scale_});
  source_ = {{(width_ - g) / 2, (height_ - g) / 2}, {g, g}};
  preview_ = {{0, 0}, {g, g}};
  setUp_ = true;
}

bool ODEffectPreviewGeometry::setZoom(double z) {
  // A zoom of 0 or one not finite would divide the side by nothing: ignored.
  if (!std::isfinite(z) || z <= 0 || z == zoom_) return false;
  zoom_ = z;
  if (!setUp_) return false;
  // Read before source_ is replaced, so the zoom stays on the spot the navigator chose.
  const double cx = source_.origin.x + source_.size.width / 2, cy = source_.origin.y + source_.size.height / 2;
  // A smaller zoom takes in more pixels: 122 / 0.5 = 244. As e never exceeds the width or height,
  // the far-edge clamps below cannot push the origin under 0.
  const double e = std::min({width_, height_, kPreviewSide * scale_ / z});
  preview_ = {{0, 0}, {e, e}};
  CGRect s{{cx - e / 2, cy - e / 2}, {e, e}};
  if (s.origin.x < 0) s.origin.x = 0;
  if (s.origin.y < 0) s.origin.y = 0;
  if (s.origin.x + e > width_) s.origin.x = width_ - e;
  if (s.origin.y + e > height_) s.origin.y = height_ - e;
  source_ = s;
  return true;
}

bool ODEffectPreviewGeometry::backingScaleChanged(double newScale, std::optional<double> oldScale) {
  // Without the old factor (or with one that is no factor) the ratio is unknown: ignored.
  if (!oldScale || !std::isfinite(*oldScale) || *oldScale <= 0 || !std::isfinite(newScale) || newScale <= 0 ||
      newScale == *oldScale)
    return false;
  const double f = newScale / *oldScale;
  scale_ = newScale;
  // The square grows from its top-left corner and is not capped by the image: a side of 60 in an
  // 80 x 60 image doubles to 120, which sourceRegion clips later.
  source_.size.width *= f;
  source_.size.height *= f;
  preview_.size.width *= f;
  preview_.size.height *= f;
  if (source_.origin.x + source_.size.width > width_) source_.origin.x = std::max(0.0, width_ - source_.size.width);
  if (source_.origin.y + source_.size.height > height_)
    source_.origin.y = std::max(0.0, height_ - source_.size.height);
  return true;
}

CGRect ODEffectPreviewGeometry::sourceRegion(double bitmapHeight, double margin, CGPoint* cut) const {
  CGRect r = integralOutward(source_);
  // Drops the extra pixel of the outward rounding and keeps only the floored origin: x 89.5 with
  // side 122 rounds to 89 up to 212, width 123, and goes back to 122.
  r.size = preview_.size;
  r = intersect(r, {{0, 0}, {width_, height_}});
  if (margin > 0 && !isEmpty(r)) {
    const CGRect grown{{r.origin.x - margin, r.origin.y - margin}, {r.size.width + 2 * margin, r.size.height + 2 * margin}};
    // For a square of side 122 at the top-left corner of a 300 x 200 image with margin 5, grown
    // starts at (-5, -5) with side 132 and clipped at (0, 0) with side 127, so cut is (5, 0).
    const CGRect clipped = intersect(grown, {{0, 0}, {width_, height_}});
    // Top-left image rows: what the clip took at the left, and at the bottom once the
    // rows are turned bottom-up (the far edge of the image rows).
    if (cut)
      *cut = {clipped.origin.x - grown.origin.x,
              (grown.origin.y + grown.size.height) - (clipped.origin.y + clipped.size.height)};
    r = clipped;
  } else if (cut) {
    *cut = {0, 0};
  }
  // A square at row 30, 122 high, in a bitmap of 200 rows starts 200 - 152 = 48 rows from the
  // bottom.
  r.origin.y = bitmapHeight - (r.origin.y + r.size.height);
  return r;
}

bool ODEffectPreviewSwitches::isFullScreenPreview() const {
  // An unset hook counts as able. The stored flag may be a boolean or an integer; without a
  // bridge, or with another kind of value, the answer is off.
  if (canFullScreenPreview && !canFullScreenPreview()) return false;
  const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  const PropertyValue v = bridge ? bridge->valueForKey("isFullScreenPreview") : PropertyValue();
  if (const bool* b = v.asBool()) return *b;
  if (const std::int64_t* i = v.asInteger()) return *i != 0;
  return false;
}

void ODEffectPreviewSwitches::setIsFullScreenPreview(bool on) {
  // Compared with the effective answer, not the stored flag: where full screen is impossible that
  // answer is off, so switching on still gets through.
  if (on == isFullScreenPreview()) return;
  // Stored before the posts, so an observer that asks for the flag reads the new value.
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    bridge->setValueForKey(PropertyValue(on), "isFullScreenPreview");
  ODNotificationCenter::defaultCenter().postNotificationName(kFlagDidChange, documentData);
  postIfNeeded();
}

void ODEffectPreviewSwitches::postIfNeeded() const {
  if (postFullScreenPreviewNotificationIfNeed) postFullScreenPreviewNotificationIfNeed(isFullScreenPreview());
}

void ODEffectPreviewSwitches::parametersDidChange() {
  if (!canFullScreenPreview || canFullScreenPreview()) postIfNeeded();
  if (reloadAfterPreview) reloadAfterPreview();
}

namespace {

// Box means of xRGB 8-bit (step 4, samples at 1..3) or RGBx 16-bit (step 8, samples at
// 0, 2, 4) rows into xRGB 8-bit rows: destination column i covers source columns
// [i W / w, (i + 1) W / w), likewise for rows. Bands of destination rows, one pass over
// each source row.
void reduceByBoxMeans(const std::uint8_t* source, std::size_t sourceRowBytes, std::size_t W, std::size_t H,
                      bool wide, std::uint8_t* destination, std::size_t destinationRowBytes, std::size_t w,
                      std::size_t h) {
  // Neighbouring blocks share a boundary, so every source column is counted once: W 10 to w 4
  // gives 0, 2, 5, 7, 10. A w above W would leave empty blocks and a division by zero below.
  std::vector<std::size_t> columns(w + 1);
  for (std::size_t i = 0; i <= w; ++i) columns[i] = i * W / w;
  forRowBands(h, W * (H / h + 1), [&](std::size_t first, std::size_t end) {
    // Each band has its own sums and writes only its own rows. They are 64-bit because 65,538 full
    // 16-bit samples already pass 32 bits.
    std::vector<std::uint64_t> sums(3 * w);
    for (std::size_t j = first; j < end; ++j) {
      const std::size_t y0 = j * H / h, y1 = (j + 1) * H / h;
      std::fill(sums.begin(), sums.end(), 0);
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = source + y * sourceRowBytes;
        for (std::size_t i = 0; i < w; ++i) {
          std::uint64_t r = 0, g = 0, b = 0;
          if (wide) {
            for (const std::uint8_t *px = row + 8 * columns[i], *stop = row + 8 * columns[i + 1]; px < stop; px += 8) {
              r += loadSample16(px);
              g += loadSample16(px + 2);
              b += loadSample16(px + 4);
            }
          } else {
            for (const std::uint8_t *px = row + 4 * columns[i], *stop = row + 4 * columns[i + 1]; px < stop; px += 4) {
              r += px[1];
              g += px[2];
              b += px[3];
            }
          }
          sums[3 * i] += r;
          sums[3 * i + 1] += g;
          sums[3 * i + 2] += b;
        }
      }
      std::uint8_t* out = destination + j * destinationRowBytes;
      for (std::size_t i = 0; i < w; ++i, out += 4) {
        // The 257 folds the step from 16 to 8 bits into the same division (65535 / 257 = 255), so
        // rounding happens once. Adding n / 2 rounds to nearest: 8-bit samples 10 and 11 give (21
        // + 1) / 2 = 11.
        const std::uint64_t n = std::uint64_t(columns[i + 1] - columns[i]) * (y1 - y0) * (wide ? 257 : 1);
        out[0] = 255;
        for (int c = 0; c < 3; ++c) out[1 + c] = std::uint8_t((sums[3 * i + std::size_t(c)] + n / 2) / n);
      }
    }
  });
}

}  // namespace

CGImageRef newNavigatorImage(CGContextRef original, double maxSide) {
  if (!original || !std::isfinite(maxSide) || maxSide < 1) return nullptr;
  const std::size_t W = CGBitmapContextGetWidth(original), H = CGBitmapContextGetHeight(original);
  if (W == 0 || H == 0) return nullptr;
  const CGSize fit = fittedSize(CGSizeMake(double(W), double(H)), CGSizeMake(maxSide, maxSide));
  // The cap keeps small pictures at their size: 50 x 30 in a box of 244 stays 50 x 30.
  const std::size_t w = std::min(W, std::size_t(fit.width)), h = std::min(H, std::size_t(fit.height));
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(original);
  const bool xrgb = bits == 32 && CGBitmapContextGetBitsPerComponent(original) == 8;
  const bool rgbx16 = bits == 64 && CGBitmapContextGetBitsPerComponent(original) == 16;
  CGContextRef reduced = nullptr;
  if ((xrgb || rgbx16) && CGBitmapContextGetData(original)) {
    reduced = ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false);
    if (reduced)
      reduceByBoxMeans(static_cast<const std::uint8_t*>(CGBitmapContextGetData(original)),
                       CGBitmapContextGetBytesPerRow(original), W, H, rgbx16,
                       static_cast<std::uint8_t*>(CGBitmapContextGetData(reduced)),
                       CGBitmapContextGetBytesPerRow(reduced), w, h);
  } else {
    // Grey, palette and alpha layouts: the interface's scaled copy.
    reduced = newContextFromContext(original, {{0, 0}, {double(W), double(H)}}, {{0, 0}, {double(w), double(h)}}, 32,
                                    nullptr, true);
  }
  if (!reduced) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(reduced);
  CGContextRelease(reduced);
  return image;
}

CGContextRef newBeforePreview(CGContextRef original, const ODEffectPreviewGeometry& g) {
  if (!original || isEmpty(g.imageSourceRect()) || isEmpty(g.imagePreviewRect())) return nullptr;
  const CGRect region = g.sourceRegion(double(CGBitmapContextGetHeight(original)), 0);
  if (isEmpty(region)) return nullptr;
  CGContextRef copy = newContextFromContext(original, region, {{0, 0}, region.size}, 32, nullptr, true);
  if (!copy) return nullptr;
  CGContextRef out = newContextFromContext(copy, {{0, 0}, region.size}, g.imagePreviewRect(), 32, nullptr, true);
  CGContextRelease(copy);
  return out;
}

CGContextRef newAfterPreview(CGContextRef original, const ODEffectPreviewGeometry& g, double margin,
                             const std::function<void(CGContextRef)>& effect) {
  if (!original || isEmpty(g.imageSourceRect()) || isEmpty(g.imagePreviewRect())) return nullptr;
  // Whole pixels keep the margin on the pixel grid: 5.7 becomes 5. A negative or non-finite margin
  // becomes 0.
  const double m = std::isfinite(margin) && margin > 0 ? std::floor(margin) : 0;
  CGPoint cut{};
  const CGRect region = g.sourceRegion(double(CGBitmapContextGetHeight(original)), m, &cut);
  if (isEmpty(region)) return nullptr;
  CGContextRef copy = newContextFromContext(original, region, {{0, 0}, region.size}, 32, nullptr, false);
  if (!copy) return nullptr;
  if (effect) effect(copy);
  const CGRect square = g.imagePreviewRect();
  // What is left of the margin after the clip, counted from the copy's bottom left. With margin 5
  // at the image's top-left corner, cut (5, 0) puts the square at (0, 5); at the bottom-right
  // corner, cut (0, 5) puts it at (5, 0).
  const CGRect centre =
      integralOutward({{std::max(0.0, m - cut.x), std::max(0.0, m - cut.y)}, {square.size.width, square.size.height}});
  CGContextRef out = newContextFromContext(copy, centre, square, 32, nullptr, false);
  CGContextRelease(copy);
  return out;
}

}  // namespace od
