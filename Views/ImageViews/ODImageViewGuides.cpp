// The aids drawn over the picture: composition guides (golden section, thirds,
// diagonals, the golden spiral and its mirrors), the user's guide lines, the pixel grid
// and small text labels.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Quartz/CoreText.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {
namespace {

// Dividing a side by this leaves its longer golden part: 100 gives 61.8034, with 38.1966 left
// over.
constexpr double kGuidePhi = 1.618033988749895;
// Measured in user space, so the context's scale enlarges the line with the picture: at a scale of
// ten it covers eight pixels.
constexpr double kGuideLineWidth = 0.8;

// Callers test the result for null before they read from it.
ODUserDefaultsStore* guideDefaults() { return ODImageDocumentDataBridge::sharedContext()->stdUserDefaults(); }

/// The stored data of the key; none when it has no data value.
std::optional<PropertyValue::Data> guideDefaultData(const char* key) {
  ODUserDefaultsStore* defaults = guideDefaults();
  if (!defaults) return std::nullopt;
  const PropertyValue v = defaults->objectForKey(key);
  // The data is copied out because d points into v, which ends with this function.
  if (const PropertyValue::Data* d = v.asData()) return *d;
  return std::nullopt;
}

/// Makes the colour archived under the key the fill and stroke colour. A key without a
/// value uses the fallback (its registered value); an archive that is damaged or holds
/// anything but a colour leaves the colours as they were.
void setGuideColourFromDefaults(CGContextRef c, const char* key, const ArchivedColor& fallback) {
  ODUserDefaultsStore* defaults = guideDefaults();
  // Owns the unarchived colour until the function ends, because colour below is only a plain
  // pointer to it or to the fallback.
  std::shared_ptr<ArchivedColor> stored;
  const ArchivedColor* colour = &fallback;
  // Tells a missing value from one of the wrong type: a missing one falls to the fallback, while a
  // stored integer passes this test and then returns early for want of data.
  if (defaults && !defaults->objectForKey(key).isNull()) {
    const std::optional<PropertyValue::Data> data = guideDefaultData(key);
    if (!data) return;
    stored = std::dynamic_pointer_cast<ArchivedColor>(unarchiveObjectOfClasses(*data, {"NSColor"}));
    if (!stored) return;
    colour = stored.get();
  }
  // A white colour has a single component, which is spread over red, green and blue below; other
  // spaces are read as RGB.
  const bool white = colour->space == ArchivedColor::Space::calibratedWhite ||
                     colour->space == ArchivedColor::Space::deviceWhite;
  const double r = white ? colour->white : colour->red;
  const double g = white ? colour->white : colour->green;
  const double b = white ? colour->white : colour->blue;
  CGContextSetRGBStrokeColor(c, r, g, b, colour->alpha);
  CGContextSetRGBFillColor(c, r, g, b, colour->alpha);
}

}  // namespace

// The unnamed width argument is ignored; the stroke is kGuideLineWidth wide whatever the caller
// passes.
void ODImageView::drawLineWithTransparency(CGContextRef c, double, double x0, double y0, double x1, double y1) {
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, x0, y0);
  CGContextAddLineToPoint(c, x1, y1);
  CGContextClosePath(c);
  CGContextSetLineWidth(c, kGuideLineWidth);
  CGContextStrokePath(c);
}

// Draws a quarter ellipse that fills the rectangle, then a thin frame round it. A quarter outside
// 0 to 3 gets the frame alone.
void ODImageView::drawArcIntoRect(CGContextRef c, CGRect r, std::int64_t quarter) {
  // The arc leaves start and arrives at end; corner is where the tangents at those two points
  // meet.
  struct ArcCorners {
    CGPoint start, corner, end;
  };
  // The quarters curve about different corners of the square: 0 about (0, 0), 1 about (100, 0), 2
  // about (100, 100) and 3 about (0, 100). drawFibonacci relies on these start and end points to
  // join its arcs.
  static constexpr ArcCorners kQuarters[] = {
      {{100, 0}, {100, 100}, {0, 100}},
      {{0, 0}, {0, 100}, {100, 100}},
      {{0, 100}, {0, 0}, {100, 0}},
      {{100, 100}, {100, 0}, {0, 0}},
  };
  if (quarter >= 0 && quarter < 4) {
    // Built in a square of 100 units, then moved to the rectangle's origin and scaled.
    const CGAffineTransform t{r.size.width / 100, 0, 0, r.size.height / 100, r.origin.x, r.origin.y};
    // For a rectangle at (10, 20) of 200 by 50, quarter 0 starts at (100, 0), which the transform
    // takes to (210, 20).
    const ArcCorners& q = kQuarters[quarter];
    CGPtr<CGPath> arc(CGPathCreateMutable());
    CGPathMoveToPoint(arc.get(), &t, q.start.x, q.start.y);
    // The radius equals the side of the square, so the tangent points fall exactly on start and
    // end and no straight piece is added.
    CGPathAddArcToPoint(arc.get(), &t, q.corner.x, q.corner.y, q.end.x, q.end.y, 100);
    CGContextBeginPath(c);
    CGContextAddPath(c, arc.get());
    CGContextSetLineWidth(c, kGuideLineWidth);
    CGContextStrokePath(c);
  }
  CGContextStrokeRectWithWidth(c, r, 0.2);
}

// Cuts four blocks off the rectangle by the golden ratio, draws a quarter in each and repeats in
// what is left. For 324 by 200 at the origin the rest is about 47.3 by 29.2, at (200.2, 47.2).
void ODImageView::drawFibonacci(CGContextRef c, CGRect r, std::int64_t depth) {
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  // What remains of each side after its longer golden part: about 123.8 and 76.4 for 324 by 200.
  const double a = w - w / kGuidePhi;
  const double b = h - h / kGuidePhi;
  // The four arcs meet end to end: this one runs from the rectangle's origin to (x + w / phi, y +
  // h), where the next block's arc ends, and so on round. The last block's arc touches the origin
  // of rest, where the next level begins, so changing a quarter or a block breaks the curve.
  drawArcIntoRect(c, CGRectMake(x, y, w / kGuidePhi, h), 1);
  drawArcIntoRect(c, CGRectMake(x + w / kGuidePhi, y + h - h / kGuidePhi, a, h / kGuidePhi), 0);
  drawArcIntoRect(c, CGRectMake(x + w / kGuidePhi + a - a / kGuidePhi, y, a / kGuidePhi, b), 3);
  drawArcIntoRect(c, CGRectMake(x + w / kGuidePhi, y, a - a / kGuidePhi, b / kGuidePhi), 2);
  const CGRect rest = CGRectMake(x + w / kGuidePhi, y + b / kGuidePhi, a - a / kGuidePhi, b - b / kGuidePhi);
  // Each level is some 0.15 of the one before, so this ends after a few dozen levels
  // (and at once for sizes that are not numbers).
  if (rest.size.width > 1 && rest.size.height > 1) drawFibonacci(c, rest, depth + 1);
}

// Draws the guide chosen by the stored mode: 1 golden section, 2 thirds, 3 diagonals, 4 the
// spiral, 5 to 7 its mirrors. Other modes draw no lines.
void ODImageView::drawGoldenRatioForRect(CGContextRef c, CGRect r) {
  ODUserDefaultsStore* defaults = guideDefaults();
  const std::int64_t mode = defaults ? defaults->integerForKey("ODCropGoldenRatio") : 0;
  // Returns before the context is touched, so mode 0 keeps the caller's colours and line width,
  // unlike the other modes.
  if (mode == 0) return;
  setGuideColourFromDefaults(c, "ODSeletionGoldenRatioColor", *ArchivedColor::yellowColor());
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  const auto line = [c](double x0, double y0, double x1, double y1) {
    drawLineWithTransparency(c, kGuideLineWidth, x0, y0, x1, y1);
  };
  switch (mode) {
    case 1:
    case 2: {
      // Each side is divided by t and the same distance is then taken from its far end. A height
      // of 150 with t = 3 gives lines at 50 and 100.
      const double t = mode == 1 ? kGuidePhi : 3.0;
      line(x, y + h / t, x + w, y + h / t);
      line(x, y + (h - h / t), x + w, y + (h - h / t));
      line(x + w / t, y, x + w / t, y + h);
      line(x + (w - w / t), y, x + (w - w / t), y + h);
      break;
    }
    case 3:
      // Lines leave the corners at 45 degrees and run as far as the shorter side. In a square the
      // lines from opposite corners coincide, so two are enough; 200 by 100 takes four, which meet
      // in pairs at (100, 100) and (100, 0).
      if (w == h) {
        line(x, y, x + w, y + h);
        line(x + w, y, x, y + h);
      } else if (w < h) {
        line(x, y, x + w, y + w);
        line(x + w, y, x, y + w);
        line(x, y + h, x + w, y + h - w);
        line(x + w, y + h, x, y + h - w);
      } else {
        line(x, y, x + h, y + h);
        line(x + w, y, x + w - h, y + h);
        line(x, y + h, x + h, y);
        line(x + w, y + h, x + w - h, y);
      }
      break;
    case 4:
      drawFibonacci(c, r, 0);
      break;
    case 5:
    case 6:
    case 7: {
      // The mirror is made by the context's matrix, so it has to be undone before anything else is
      // drawn.
      CGContextSaveGState(c);
      if (mode == 5) {
        // The origin moves to the far edge before the axis is turned, so a point (u, v) of the
        // spiral lands at (x + u, y + h - v). That is why the spiral is drawn from (0, 0) and not
        // from the rectangle's origin.
        CGContextTranslateCTM(c, x, y + h);
        CGContextScaleCTM(c, 1, -1);
      } else if (mode == 6) {
        CGContextTranslateCTM(c, x + w, y);
        CGContextScaleCTM(c, -1, 1);
      } else {
        CGContextTranslateCTM(c, x + w, y + h);
        CGContextScaleCTM(c, -1, -1);
      }
      drawFibonacci(c, CGRectMake(0, 0, w, h), 0);
      CGContextRestoreGState(c);
      break;
    }
    default:
      break;
  }
  // Leaves opaque black and a width of 1, not the caller's former settings; a caller that needs
  // those must save the state around the call, as drawGoldenRatioForSelection does.
  CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextSetLineWidth(c, 1);
}

void ODImageView::drawGoldenRatioForSelection(CGContextRef c) {
  CGContextSaveGState(c);
  if (selectionTransform_) CGContextConcatCTM(c, *selectionTransform_);
  // The matrix added last acts on points first, so the bounds go through viewTransform and then
  // through the selection's own transform. Swapping the two calls changes the result.
  CGContextConcatCTM(c, viewTransform());
  drawGoldenRatioForRect(c, selectionShapeBounds());
  CGContextRestoreGState(c);
}

// Draws the stored lines whatever rectangle is passed, since the argument is unused.
void ODImageView::drawVirtualLines(CGContextRef c, CGRect) const {
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  CGContextSetLineWidth(c, 1 / scaleFactor());
  setGuideColourFromDefaults(c, "ODVirtualColor", *ArchivedColor::colorWithCalibratedRed(0, 0, 0.9, 1));
  std::optional<PropertyValue> lines;
  if (const std::optional<PropertyValue::Data> data = guideDefaultData("ODVirtualSettings"))
    lines = KeyedUnarchiver::unarchiveValueWithData(*data);
  // Points into lines, which therefore has to outlive the loop; without usable settings it is null
  // and the loop does not run.
  const PropertyValue::Array* entries = lines ? lines->asArray() : nullptr;
  const double width = imageWidth(), height = imageHeight();
  for (std::size_t i = 0; entries && i < entries->size(); ++i) {
    const ODOrderedDictionary* entry = (*entries)[i].asDictionary();
    if (!entry) continue;
    const PropertyValue* kindValue = entry->objectForKey("kind");
    const PropertyValue* positionValue = entry->objectForKey("position");
    const std::int64_t* kind = kindValue ? kindValue->asInteger() : nullptr;
    const std::int64_t* position = positionValue ? positionValue->asInteger() : nullptr;
    // An entry needs both values as integers, so a kind stored as the text "1" is skipped, as is a
    // kind other than 0 or 1.
    if (!kind || !position || (*kind != 0 && *kind != 1)) continue;
    const double p = double(*position);
    // Vertical lines count columns from the left edge, horizontal ones rows from the top.
    const CGPoint from = *kind == 1 ? viewPointFromImagePoint(CGPointMake(p, 0))
                                    : viewPointFromImagePoint(CGPointMake(0, height - 1 - p));
    const CGPoint to = *kind == 1 ? viewPointFromImagePoint(CGPointMake(p, height - 1))
                                  : viewPointFromImagePoint(CGPointMake(width, height - 1 - p));
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, from.x, from.y);
    CGContextAddLineToPoint(c, to.x, to.y);
    CGContextStrokePath(c);
  }
  CGContextRestoreGState(c);
}

// Strokes grid lines through the update rectangle, with distances in image pixels turned into view
// units by the display factors. Positions are counted from fixed edges and not from the rectangle,
// so a partial redraw meets the lines already there.
void ODImageView::drawGridForUpdateRect(CGContextRef c, CGRect r, std::int64_t distanceX, std::int64_t distanceY,
                                        CGColorRef gridColor, std::int64_t displayMode,
                                        std::int64_t dashPattern) const {
  const double s = scaleFactor();
  const double fx = displayXFactor(), fy = displayYFactor();
  const double m = hasMargins() ? 1 : 0;
  const CGRect B = bounds();
  // Rounding to single precision first lifts a quotient such as 2.9999999999 to 3, so that it does
  // not fall back a whole step.
  const auto floorInSingle = [](double v) { return double(std::floor(float(v))); };
  static constexpr CGFloat kGridDash[] = {1, 1};

  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  CGContextSetLineWidth(c, 1 / s);
  CGContextSetStrokeColorWithColor(c, gridColor);
  CGContextSetFillColorWithColor(c, gridColor);
  // Modes other than 0, 1 and 2 paint the given colour in the context's current blend mode.
  if (displayMode == 2) {
    CGContextSetBlendMode(c, kCGBlendModeLuminosity);
  } else if (displayMode == 1) {
    CGContextSetBlendMode(c, kCGBlendModeDifference);
  } else if (displayMode == 0) {
    // With fewer than three components the first serves as grey for all channels, and with none
    // the grid is black. The colour's own alpha gives way to 0.6.
    const std::size_t n = CGColorGetNumberOfComponents(gridColor);
    const CGFloat* k = CGColorGetComponents(gridColor);
    const double red = n >= 3 ? k[0] : (n >= 1 ? k[0] : 0);
    const double green = n >= 3 ? k[1] : red;
    const double blue = n >= 3 ? k[2] : red;
    CGContextSetRGBStrokeColor(c, red, green, blue, 0.6);
    CGContextSetRGBFillColor(c, red, green, blue, 0.6);
    CGContextSetBlendMode(c, kCGBlendModeSourceAtop);
  }
  const auto stroke = [c](double x0, double y0, double x1, double y1) {
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, x0, y0);
    CGContextAddLineToPoint(c, x1, y1);
    CGContextStrokePath(c);
  };

  // A step that is not a positive number would never leave the loops.
  const double sx = double(distanceX) * fx;
  if (distanceX >= 1 && sx > 0 && std::isfinite(sx)) {
    // Starts at the last multiple of the step at or before the rectangle: an origin of 25 with a
    // step of 10 starts at 20. The margin is added afterwards.
    double X = floorInSingle(r.origin.x / sx) * sx + m;
    // The ends are pulled in by the margin only where the rectangle touches the edge of the
    // bounds.
    const double y0 = r.origin.y == 0 ? m : r.origin.y;
    const double y1 = r.origin.y + r.size.height - (r.origin.y + r.size.height == B.size.height ? m : 0);
    // The phase follows the parity of the starting point, so dashes keep their place in a partial
    // redraw: without a margin, a start at 7 begins with a gap, just as pixel 7 of a full line is
    // one.
    if (dashPattern == 1) CGContextSetLineDash(c, std::fmod(std::floor(y0 - m), 2), kGridDash, 2);
    for (; std::floor(X) <= r.origin.x + r.size.width; X += sx)
      if (X > m && floorInSingle(X) < B.size.width - m) stroke(X, y0, X, y1);
  }

  const double sy = double(distanceY) * fy;
  if (distanceY >= 1 && sy > 0 && std::isfinite(sy)) {
    double Y = floorInSingle(r.origin.y / sy) * sy + m;
    Y += (s - 1) / s;
    const auto H = std::int64_t(imageHeight());
    // Moves the lines so that they count from the top. With 105 rows and a distance of 10 the
    // remainder is 5, so the start drops by 5 and the lines fall at 5, 15, up to 95, which is 10
    // below the top edge.
    if (distanceY >= 2 && H % distanceY != 0) Y -= double(distanceY - H % distanceY) * fy;
    const double x0 = r.origin.x == 0 ? m : r.origin.x;
    const double x1 = r.origin.x + r.size.width - (r.origin.x + r.size.width == B.size.width ? m : 0);
    // Replaces the dash set for the columns, so it must follow their loop. The extra 1 makes a row
    // that starts at 0 begin with a gap where a column begins with a dash.
    if (dashPattern == 1) CGContextSetLineDash(c, std::fmod(std::floor(x0 - m), 2) + 1, kGridDash, 2);
    for (; std::floor(Y) <= r.origin.y + r.size.height; Y += sy)
      if (Y > m && floorInSingle(Y) < B.size.height - m) stroke(x0, Y - 1, x1, Y - 1);
  }
  // Also drops the dash, the blend mode and the antialiasing setting.
  CGContextRestoreGState(c);
}

// The point (x, y) is the start of the baseline, and the glyphs take the context's fill colour.
void ODImageView::drawNSString(const std::string& text, double x, double y, double size, CGContextRef c) {
  // The font lookup falls back on the nearest face when the family is missing.
  CGPtr<CTFont> font(CTFontCreateWithFamily("Geneva", size, 0));
  CGPtr<CTLine> line(CTLineCreateWithText(text, font.get(), CTLineAttributes{}));
  // Leaves before the state is saved, so saves and restores stay paired.
  if (!line) return;
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, x, y);
  // A matrix left by earlier text would scale or turn these glyphs.
  CGContextSetTextMatrix(c, CGAffineTransformIdentity);
  CGContextSetTextPosition(c, 0, 0);
  CTLineDraw(line.get(), c);
  CGContextRestoreGState(c);
}

}  // namespace od
