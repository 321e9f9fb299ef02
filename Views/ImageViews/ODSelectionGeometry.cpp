// The selection tools' geometry, and the image view's operations that apply it with the
// settings of the user defaults, the parameter record and the document.
#include "Views/ImageViews/ODSelectionGeometry.h"

#include <algorithm>
#include <cmath>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// The constraint a : b as r = b / a, or 0 for none.
double ratioOf(CGSize aspect, bool shift) {
  // Both sides must be positive, else the pair counts as no constraint. 2 : 1 gives r = 0.5, and
  // Shift inverts it to 2, a rectangle twice as high as wide.
  if (aspect.width > 0 && aspect.height > 0)
    return shift ? aspect.width / aspect.height : aspect.height / aspect.width;
  return shift ? 1.0 : 0.0;
}

// The largest rectangle of the ratio inside w x h (it never grows).
void applyRatio(double r, double* w, double* h) {
  // An empty rectangle is left as it is, which also keeps the division below away from a zero
  // width.
  if (r <= 0 || *w <= 0 || *h <= 0) return;
  // The side that is too long for the ratio is cut: 20 x 10 with r = 1 has h / w = 0.5, so the
  // width drops to 10.
  if (*h / *w > r)
    *h = *w * r;
  else
    *w = *h / r;
}

// The two edges are snapped rather than the origin and the size, so the right and top edges land
// on the grid too. From x = 7 with width 34, the edges 7 and 41 become 0 and 48. A narrow
// rectangle whose edges round to the same multiple ends up with no extent.
CGRect snapToLosslessGrid(CGRect r) {
  const double x = double(losslessGridValue(r.origin.x));
  const double y = double(losslessGridValue(r.origin.y));
  return CGRectMake(x, y, double(losslessGridValue(r.origin.x + r.size.width)) - x,
                    double(losslessGridValue(r.origin.y + r.size.height)) - y);
}

bool isCornerKnob(ODKnob k) {
  return k == kODKnobTopLeft || k == kODKnobTopRight || k == kODKnobBottomLeft || k == kODKnobBottomRight;
}

// Mirrors the knob's number in the axes that flipped. A middle knob comes back as the band of the
// opposite edge, so top middle turns into bottom edge.
ODKnob renumberedKnob(ODKnob k, bool flippedX, bool flippedY) {
  // The double flip has to be handled first, because the single-axis branches below return at
  // once. It lists corners only, since an edge knob changes just one extent.
  if (flippedX && flippedY) {
    switch (k) {
      case kODKnobTopLeft: return kODKnobBottomRight;
      case kODKnobBottomRight: return kODKnobTopLeft;
      case kODKnobTopRight: return kODKnobBottomLeft;
      case kODKnobBottomLeft: return kODKnobTopRight;
      default: return k;
    }
  }
  if (flippedX) {
    switch (k) {
      case kODKnobTopLeft: return kODKnobTopRight;
      case kODKnobTopRight: return kODKnobTopLeft;
      case kODKnobLeftEdge: case kODKnobLeftMiddle: return kODKnobRightEdge;
      case kODKnobRightEdge: case kODKnobRightMiddle: return kODKnobLeftEdge;
      case kODKnobBottomLeft: return kODKnobBottomRight;
      case kODKnobBottomRight: return kODKnobBottomLeft;
      default: return k;
    }
  }
  if (flippedY) {
    switch (k) {
      case kODKnobTopLeft: return kODKnobBottomLeft;
      case kODKnobBottomLeft: return kODKnobTopLeft;
      case kODKnobTopEdge: case kODKnobTopMiddle: return kODKnobBottomEdge;
      case kODKnobTopRight: return kODKnobBottomRight;
      case kODKnobBottomRight: return kODKnobTopRight;
      case kODKnobBottomEdge: case kODKnobBottomMiddle: return kODKnobTopEdge;
      default: return k;
    }
  }
  return k;
}

}  // namespace

// The cast drops the fraction before 8 is added: 7.9 counts as 7 and gives 15 / 16 = 0, while 8
// gives 16 and 41 gives 49 / 16 = 3, that is 48.
std::int64_t losslessGridValue(double v) { return (std::int64_t(v) + 8) / 16 * 16; }

// The bounding boxes reject distant rectangles cheaply before up to five point tests are made on
// the path itself.
bool ODQPathTouchesRect(CGPathRef path, CGRect r) {
  if (!path || !CGRectIntersectsRect(CGPathGetBoundingBox(path), r)) return false;
  const CGPoint points[] = {{CGRectGetMidX(r), CGRectGetMidY(r)}, {CGRectGetMinX(r), CGRectGetMinY(r)},
                            {CGRectGetMinX(r), CGRectGetMaxY(r)}, {CGRectGetMaxX(r), CGRectGetMinY(r)},
                            {CGRectGetMaxX(r), CGRectGetMaxY(r)}};
  // The last argument selects the even-odd rule, so a point in a hole between nested outlines
  // counts as outside.
  for (const CGPoint& p : points)
    if (CGPathContainsPoint(path, nullptr, p, true)) return true;
  return false;
}

void snapPointsToPixelCorners(CGPoint* a, CGPoint* b) {
  const auto axis = [](double* u, double* v) {
    // Floor + 1 is used instead of a ceiling because a whole coordinate still names a pixel to
    // cover: 3.2 and 5 become 3 and 6, where a ceiling would stop at 5 and lose pixel 5. Equal
    // coordinates 4 and 4 become 4 and 5, one pixel wide.
    if (*u <= *v) {
      *u = std::floor(*u);
      *v = std::floor(*v) + 1;
    } else {
      *u = std::floor(*u) + 1;
      *v = std::floor(*v);
    }
  };
  axis(&a->x, &b->x);
  axis(&a->y, &b->y);
}

CGRect selectionRectForEllipse(CGPoint p, CGPoint q, bool shift, bool drawFromCenter) {
  double w = std::fabs(p.x - q.x), h = std::fabs(p.y - q.y);
  CGPoint c = CGPointMake((p.x + q.x) / 2, (p.y + q.y) / 2);
  // Here p is the centre and the distances to q are half extents, hence the doubling.
  if (drawFromCenter) {
    c = p;
    w *= 2;
    h *= 2;
  }
  // From (30, 20) to (10, 10) the extents are 20 and 10 and the centre is (20, 15). The centre
  // moves down by 5, and the circle spans y 0 to 20 with its top still at p.
  if (shift) {
    if (!drawFromCenter) {
      // The circle keeps p as its corner: the centre moves away from p towards q.
      if (w > h)
        c.y += (q.y >= p.y ? 1 : -1) * (w - h) / 2;
      else
        c.x += (q.x >= p.x ? 1 : -1) * (h - w) / 2;
    }
    // The extents are made equal only after the centre has moved, because that shift needs their
    // difference.
    w = h = std::max(w, h);
  }
  return CGRectMake(c.x - w / 2, c.y - h / 2, w, h);
}

CGRect selectionRectForRectangle(CGPoint p, CGPoint q, bool shift, const ODSelectionRectOptions& options) {
  double w = std::fabs(q.x - p.x), h = std::fabs(q.y - p.y);
  applyRatio(ratioOf(options.aspectRatio, shift), &w, &h);
  CGRect r;
  // The centre and the half extents are truncated separately, which keeps the result symmetric
  // about a whole pixel. From (10.7, 10.2) to (13.9, 15.5) the half extents are 3 and 5 about (10,
  // 10), giving (7, 5, 6, 10).
  if (options.drawFromCenter) {
    r = CGRectMake(std::trunc(p.x) - std::trunc(w), std::trunc(p.y) - std::trunc(h), 2 * std::trunc(w),
                   2 * std::trunc(h));
  } else {
    // The offset is measured from p and not from q, because the ratio may have shortened the
    // sides. From (30, 20) to (10, 10) at 1 : 1 the sides are 10 and the origin is (20, 10), so p
    // stays a corner.
    r = CGRectMake(q.x < p.x ? p.x - w : p.x, q.y < p.y ? p.y - h : p.y, w, h);
  }
  if (options.snapLossless) r = snapToLosslessGrid(r);
  // Origin and size are rounded independently, halves away from zero: 0.5 to 3 gives x = 1 and
  // width 3. Grid values are whole already and pass unchanged.
  return CGRectMake(std::round(r.origin.x), std::round(r.origin.y), std::round(r.size.width),
                    std::round(r.size.height));
}

CGRect selectionRectResizedByKnob(CGRect rect, ODKnob* knob, CGPoint start, CGPoint finish, bool shift,
                                  const ODSelectionRectOptions& options, double W, double H) {
  double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
  const ODKnob k = knob ? *knob : kODKnobNone;
  bool minX = false, maxX = false, minY = false, maxY = false;
  // The start becomes the knob's own point on the rectangle, so the dragged edges land exactly on
  // the finish point wherever inside the knob the pointer went down. With y growing upward, the
  // top edge is y + h.
  switch (k) {
    case kODKnobTopLeft: start = CGPointMake(x, y + h), minX = maxY = true; break;
    case kODKnobTopEdge: case kODKnobTopMiddle: start = CGPointMake(x + w / 2, y + h), maxY = true; break;
    case kODKnobTopRight: start = CGPointMake(x + w, y + h), maxX = maxY = true; break;
    case kODKnobLeftEdge: case kODKnobLeftMiddle: start = CGPointMake(x, y + h / 2), minX = true; break;
    case kODKnobRightEdge: case kODKnobRightMiddle: start = CGPointMake(x + w, y + h / 2), maxX = true; break;
    case kODKnobBottomLeft: start = CGPointMake(x, y), minX = minY = true; break;
    case kODKnobBottomEdge: case kODKnobBottomMiddle: start = CGPointMake(x + w / 2, y), minY = true; break;
    case kODKnobBottomRight: start = CGPointMake(x + w, y), maxX = minY = true; break;
    default: break;
  }
  const double dx = finish.x - start.x, dy = finish.y - start.y;
  // Moving a low edge changes origin and extent by opposite amounts, which holds the other edge
  // still. The extents may go negative here, and that is how a flip is detected.
  if (minX) x += dx, w -= dx;
  if (maxX) w += dx;
  if (minY) y += dy, h -= dy;
  if (maxY) h += dy;
  // The flags are taken before the signs are repaired, since the knob is renumbered from them
  // later. Dragging the top right knob of (20, 20, 40, 20) to (10, 50) gives w = 40 - 50 = -10, so
  // x becomes 10, w becomes 10 and the knob becomes top left.
  const bool flippedX = w < 0, flippedY = h < 0;
  if (flippedX) x += w, w = -w;
  if (flippedY) y += h, h = -h;
  // Stay on the image.
  if (x < 0) w += x, x = 0;
  // A rectangle wholly past the right edge is pulled back to the last column first, and the next
  // line then trims its width. On a width of 100, x = 120 with w = 5 becomes x = 99 with w = 1.
  if (x >= W) x = W - 1;
  if (x + w > W) w = W - x;
  if (y < 0) h += y, y = 0;
  if (y >= H) y = H - 1;
  if (y + h > H) h = H - y;
  const ODKnob now = renumberedKnob(k, flippedX, flippedY);
  const double r = ratioOf(options.aspectRatio, shift);
  if (isCornerKnob(now) && r > 0 && w > 0 && h > 0) {
    // The corner diagonally opposite the pointer's knob stays where it is. The knob after
    // the flips is the one under the pointer: the opposite corner of the knob the drag
    // began with would be the pointer's own after a flip.
    const double right = x + w, top = y + h;
    // Bottom left of (20, 20, 40, 20) dragged to (0, 0) at 1 : 1 first gives (0, 0, 60, 40). The
    // ratio cuts the width to 40, and x = 60 - 40 = 20 keeps the right edge in place.
    applyRatio(r, &w, &h);
    if (now == kODKnobTopLeft || now == kODKnobBottomLeft) x = right - w;
    if (now == kODKnobBottomLeft || now == kODKnobBottomRight) y = top - h;
    if (y + h > H) h = H - y, w = h / r;
    if (x + w > W) w = W - x, h = w * r;
  }
  // The caller continues the drag with this number, so it has to be kept together with the
  // returned rectangle.
  if (knob) *knob = now;
  CGRect out = CGRectMake(x, y, w, h);
  // The grid is applied last and wins over the ratio: a 20 x 20 square at (0, 5) becomes 16 x 32.
  if (options.snapLossless) out = snapToLosslessGrid(out);
  return out;
}

CGPoint constrainedSelectionPoint(CGPoint f, bool constrain, CGPoint c) {
  if (!constrain) return f;
  // On a tie x is the coordinate held, so an exactly diagonal drag moves vertically.
  if (std::fabs(f.x - c.x) > std::fabs(f.y - c.y))
    f.y = c.y;
  else
    f.x = c.x;
  return f;
}

// The upper limits are applied last and therefore win: an outline 120 wide on an image 100 wide
// gets x = -20.
CGPoint clampedOutlineOrigin(CGPoint o, CGSize s, double W, double H) {
  if (o.x < 0) o.x = 0;
  if (o.y < 0) o.y = 0;
  if (o.x + s.width > W) o.x = W - s.width;
  if (o.y + s.height > H) o.y = H - s.height;
  return o;
}

// Unlike an outline, content may hang over the image's edges. A height of 30 at y = -40 would end
// at -10, so y becomes 1 - 30 = -29 and the top row still covers the image.
CGPoint clampedContentOrigin(CGPoint n, CGSize s, double W, double H) {
  if (n.x > W) n.x = W - 1;
  if (n.y > H) n.y = H - 1;
  if (n.x + s.width < 0) n.x = 1 - s.width;
  if (n.y + s.height < 0) n.y = 1 - s.height;
  return n;
}

CGPoint arrowStepOrigin(CGPoint o, std::int32_t direction, double step) {
  switch (direction) {
    case 0: o.x -= step; break;
    case 1: o.x += step; break;
    case 2: o.y += step; break;
    case 3: o.y -= step; break;
    default: break;
  }
  return o;
}

CGRect selectionRectWithBorderStep(CGRect r, std::int32_t border, double s, double W, double H) {
  double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  // The step itself is cut, and then applied to both position and size, so the opposite border
  // cannot move. With x = 3 and w = 10, a step of -5 is cut to -3 and gives 0 and 13, while 20 is
  // cut to 9 and gives 12 and 1.
  const auto lowBorder = [&s](double* pos, double* size) {
    if (s < 0 && *pos + s < 0) s = -*pos;
    if (s > 0 && *size <= s) s = *size - 1;
    *pos += s;
    *size -= s;
  };
  // Only the size changes here. With x = 3, w = 10 and a limit of 100, a step of 200 is cut to 87
  // and -20 is cut to -9, leaving 97 and 1.
  const auto highBorder = [&s](double pos, double* size, double limit) {
    if (s > 0 && pos + *size + s > limit) s = limit - pos - *size;
    if (s < 0 && *size <= -s) s = -(*size - 1);
    *size += s;
  };
  switch (border) {
    case 0: lowBorder(&x, &w); break;
    case 1: highBorder(x, &w, W); break;
    case 2: lowBorder(&y, &h); break;
    case 3: highBorder(y, &h, H); break;
    default: break;
  }
  return CGRectMake(x, y, w, h);
}

// ---- The image view's operations ------------------------------------------------------

std::int64_t imageViewDefaultInteger(const std::string& key, std::int64_t fallback) {
  // The stored object is tested for null first, so a stored 0 is told apart from a missing value.
  // The number is read as a double and its fraction dropped.
  ODUserDefaultsStore* defaults = ODImageDocumentDataBridge::sharedContext()->stdUserDefaults();
  if (!defaults || defaults->objectForKey(key).isNull()) return fallback;
  return std::int64_t(defaults->doubleForKey(key));
}

// Without a context or its bridge the result is 0, which callers testing for non-zero take as off.
std::int64_t imageViewParameter(const std::string& key) {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  return prefs ? prefs->integerForKey(key) : 0;
}

bool ODImageView::isGridActive() { return imageViewParameter("isGridActive") != 0; }

CGPoint ODImageView::gridPoint(CGPoint p) const {
  adaptToGridPoint(&p);
  return p;
}

// Not a plain getter: it may also change the document's save option, so computing a rectangle or
// dragging a knob can have that effect.
ODSelectionRectOptions ODImageView::selectionRectOptions(bool isLossless) {
  ODSelectionRectOptions o;
  o.drawFromCenter = imageViewDefaultBool("ODDrawFromCenter", false);
  auto data = imageData();
  // The crop size takes precedence over the document's selection format. If its width or height is
  // missing it counts as 0, which means no ratio rather than a return to the format.
  if (imageViewDefaultBool("ODCropUponReturn", false))
    o.aspectRatio = CGSizeMake(double(imageViewDefaultInteger("ODCropWidth", 0)), double(imageViewDefaultInteger("ODCropHeight", 0)));
  else if (data)
    o.aspectRatio = data->aspectRationForSelectionFormatKind(imageViewParameter("selectionFormatKind"));
  const bool losslessDefault = imageViewDefaultBool("ODUseLosslessCroppingIfPossible", true);
  // With the default off the document forgets its lossless save option.
  if (!losslessDefault && data) data->setLossLessSaveOption(false);
  o.snapLossless = isLossless && losslessDefault && data && data->lossLessSaveOption();
  return o;
}

CGRect ODImageView::selectionRectWithInitialPoint(CGPoint p, CGPoint q, bool shift, bool isLossless) {
  if (isGridActive()) {
    p = gridPoint(p);
    q = gridPoint(q);
  }
  // The ellipse returns before the options are built, so it gets neither aspect ratio nor lossless
  // grid, and the document's save option stays untouched.
  if (currentTool() == 4) return selectionRectForEllipse(p, q, shift, imageViewDefaultBool("ODDrawFromCenter", false));
  return selectionRectForRectangle(p, q, shift, selectionRectOptions(isLossless));
}

void ODImageView::resizeKnob(ODKnob* knob, CGPoint start, CGPoint finish, bool shift, bool isLossless) {
  if (isGridActive()) {
    start = gridPoint(start);
    finish = gridPoint(finish);
  }
  // Read before the path is replaced, because the old area is needed again for the redraw. Without
  // a path the resize starts from a zero rectangle.
  const CGRect old = selectionPath_ ? CGPathGetBoundingBox(selectionPath_.get()) : CGRectZero;
  const CGRect r = selectionRectResizedByKnob(old, knob, start, finish, shift, selectionRectOptions(isLossless),
                                              imageWidth(), imageHeight());
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddRect(path, nullptr, r);
  selectionPath_ = imageViewAdoptedPath(path);
  // Negative insets enlarge both rectangles by 4 view units. The union also covers the old place,
  // where the previous outline would otherwise remain visible.
  setNeedsDisplayInRect(CGRectUnion(CGRectInset(viewRectFromImageRect(old), -4, -4),
                                    CGRectInset(viewRectFromImageRect(r), -4, -4)));
}

void ODImageView::moveSelectionWithStartPoint(CGPoint grabOffset, CGPoint finish, bool constrain,
                                              CGPoint constrainPoint) {
  // The constraint comes before the grid, so the point that is finally used lies on the grid when
  // it is active.
  finish = constrainedSelectionPoint(finish, constrain, constrainPoint);
  if (isGridActive()) finish = gridPoint(finish);
  redrawSelectionWhileMoving();
  // Subtracting the grab offset keeps the selection under the pointer instead of jumping its
  // origin there. Only the bounds used while moving change; the document is not called.
  selectionShapeBoundsForMoving_.origin =
      clampedOutlineOrigin(CGPointMake(finish.x - grabOffset.x, finish.y - grabOffset.y),
                           selectionShapeBoundsForMoving_.size, imageWidth(), imageHeight());
  redrawSelectionWhileMoving();
}

void ODImageView::moveSelectionContentWithStartPoint(CGPoint grabOffset, CGPoint finish, bool constrain,
                                                     CGPoint constrainPoint, bool eraseContent) {
  finish = constrainedSelectionPoint(finish, constrain, constrainPoint);
  if (isGridActive()) finish = gridPoint(finish);
  auto data = imageData();
  if (!data) return;
  // Taken before the move, since the place the content leaves must be composed again as well.
  const CGRect b = selectionShapeBounds();
  const CGPoint target = clampedContentOrigin(CGPointMake(finish.x - grabOffset.x, finish.y - grabOffset.y), b.size,
                                              imageWidth(), imageHeight());
  // Erasing can apply only while the selection is not yet floating; later steps of the drag pass
  // false. A move the document refuses ends here without a redraw.
  if (!data->moveSelectionContentToPoint(target, data->isFloatingSelection() ? false : eraseContent, false)) return;
  // Only the pixels the content left and the ones it covers now change: the picture is
  // composed again there and that part of the view (with the outline's margin) redrawn.
  const CGRect changed = CGRectIntersection(CGRectUnion(b, CGRectMake(target.x, target.y, b.size.width, b.size.height)),
                                            CGRectMake(0, 0, imageWidth(), imageHeight()));
  if (CGRectIsNull(changed) || CGRectIsEmpty(changed)) return;
  updateCachedImageForImageRect(CGRectIntegral(changed));
  // The margin grows with the display factor: 6 at factor 1, 10 at factor 3.
  const double margin = 2 * displayXFactor() + 4;
  setNeedsDisplayInRect(CGRectInset(viewRectFromImageRect(CGRectIntegral(changed)), -margin, -margin));
}

void ODImageView::moveSelectionContentForDirection(std::int32_t direction, std::int64_t step) {
  auto data = imageData();
  if (!data || !hasSelectionShape()) return;
  const CGRect b = selectionShapeBounds();
  CGPoint target = arrowStepOrigin(b.origin, direction, double(step));
  // An already floating selection moves its pixels whatever the parameter says. This branch passes
  // the target on without the clamps below.
  if (imageViewParameter("arrowKeysMoveContentOfSelection") != 0 || data->isFloatingSelection()) {
    if (data->moveSelectionContentToPoint(target, false, true)) invalidateCachedImage();
    return;
  }
  const double W = imageWidth(), H = imageHeight();
  // The lower limits follow the upper ones, so a selection larger than the image ends with its
  // origin at 0.
  if (target.x + b.size.width > W) target.x = W - b.size.width;
  if (target.y + b.size.height > H) target.y = H - b.size.height;
  if (target.x < 0) target.x = 0;
  if (target.y < 0) target.y = 0;
  const CGSize offset = CGSizeMake(target.x - b.origin.x, target.y - b.origin.y);
  // A step fully absorbed by the clamps is not sent, so observers of the document see no change.
  if (offset.width != 0 || offset.height != 0) data->moveSelectionWithOffset(offset);
}

void ODImageView::moveBorderOfSelection(std::int32_t border, std::int64_t step) {
  auto data = imageData();
  if (!data || !hasSelectionShape()) return;
  // The new selection is built from the bounds alone, so the details of a non-rectangular outline
  // are not carried over.
  data->makeSelectionWithRect(
      selectionRectWithBorderStep(selectionShapeBounds(), border, double(step), imageWidth(), imageHeight()), 0, false);
}

}  // namespace od
