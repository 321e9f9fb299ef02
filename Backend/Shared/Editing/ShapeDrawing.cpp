/*
 * Draws lines, rectangles, ellipses, cross-hairs and text into Quartz contexts, with options such
 * as line ends, corner radii and dashes read from the shared preferences. A line is drawn in two
 * steps: first a shaft, shortened where a decoration would let it show through, then the
 * decorations at the true end points. Closed shapes are filled, framed inside their rectangle, or
 * both. Much of the painting uses the colours and line width already set in the context, so
 * callers have to set these first. Text goes to the image and the alpha context in the same
 * layout, with different colours.
 */
#include "Backend/Shared/Editing/ShapeDrawing.h"

#include <cmath>
#include <numbers>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"

namespace od {
namespace {

// Null when there is no shared context; the callers then fall back to plain lines, arrow length 0
// and corner radius 1.
const T_ParameterRec* sharedParams() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->paramPtr() : nullptr;
}

SInt64 lineTypeOf() {
  const T_ParameterRec* p = sharedParams();
  return p ? getParamLineType(p) : 0;
}

// Arrow sizes are multiples of the pen width: size 4 with a pen 2 wide gives a length of 8.
double arrowLength(SInt16 penWidth) {
  const T_ParameterRec* p = sharedParams();
  return double(p ? getParamLineArrowSize(p) : 0) * penWidth;
}

/// Decorations whose solid tip would show the line's end through it when not shortened.
bool shortensLine(int type) { return (type >= 2 && type <= 9) || type > 10; }

// Fills the ring between the rectangle and its inset copy by the even-odd rule, so the frame never
// reaches outside r and takes the fill colour, not the stroke colour. A 10 x 10 rectangle with a
// pen of 2 leaves a 6 x 6 hole. If the pen uses up the whole rectangle there is no inner one, and
// it is filled solid.
void frameRectInside(CGContextRef c, CGRect r, double penWidth) {
  CGContextBeginPath(c);
  CGContextAddRect(c, r);
  const CGRect inner = CGRectInset(r, penWidth, penWidth);
  if (!CGRectIsNull(inner) && !CGRectIsEmpty(inner)) CGContextAddRect(c, inner);
  CGContextEOFillPath(c);
}

/// The segment from -radius to radius along x, or with a hole its two outer parts.
void addLinePair(CGContextRef c, double radius, double hole) {
  CGContextMoveToPoint(c, hole > 0 ? hole : -radius, 0);
  CGContextAddLineToPoint(c, radius, 0);
  if (hole > 0) {
    CGContextMoveToPoint(c, -hole, 0);
    CGContextAddLineToPoint(c, -radius, 0);
  }
}

void addCircle(CGContextRef c, double radius) {
  CGContextAddEllipseInRect(c, CGRectMake(-radius, -radius, 2 * radius, 2 * radius));
}

}  // namespace

// ---- Shapes -----------------------------------------------------------------------------------

double roundedRectRadiusForExtent(SInt64 radius, double extent) {
  // A stored radius of zero or less counts as 1.
  double r = double(std::max<SInt64>(radius, 1));
  if (r > 2 * extent) r = extent / 2;
  return r;
}

void drawShapeInRect(CGContextRef c, ODDocumentData*, int kind, bool filled, SInt16 penWidth, RGBColor foreground,
                     double x0, double y0, double x1, double y1, RGBColor background, bool mask, bool antialias) {
  if (!c) return;
  // Lines leave before the size check, because they may run in either direction and be level or
  // upright, which gives a width or height of zero or less.
  if (kind == kODShapeLine) {
    drawLineWithArrows(penWidth, c, antialias, x0, y0, x1, y1);
    return;
  }
  const CGRect r = CGRectMake(x0, y0, x1 - x0, y1 - y0);
  // The other shapes need x0 < x1 and y0 < y1; swapped or equal corners draw nothing. Written as a
  // negation, the test also turns away NaN.
  if (!(r.size.width > 0) || !(r.size.height > 0)) return;
  const T_ParameterRec* p = sharedParams();
  // Fill with the background and frame with the foreground; never in an alpha context,
  // where the whole shape is simply opaque.
  const bool twoColours = filled && !mask && p && getParamUseBackColorToFillAndForeColorToFrame(p) == 1;
  switch (kind) {
    case kODShapeRectangle:
      // A shape in one colour takes the fill colour the context already has; the foreground
      // argument is not used for it.
      if (filled && !twoColours) {
        CGContextFillRect(c, r);
        return;
      }
      if (twoColours) {
        ODQSetFillRGBColor(c, background);
        CGContextFillRect(c, r);
        // frameRectInside paints with the fill colour, which the background has just replaced. The
        // rounded rectangle and the ellipse pass the foreground to their frame calls instead.
        ODQSetFillRGBColor(c, foreground);
      }
      frameRectInside(c, r, penWidth);
      return;
    case kODShapeRoundedRectangle: {
      const double rx = roundedRectRadiusForExtent(p ? getParamRoundedRectXRadius(p) : 1, r.size.width);
      const double ry = roundedRectRadiusForExtent(p ? getParamRoundedRectYRadius(p) : 1, r.size.height);
      if (filled && !twoColours) {
        ODQFillRoundedRect(c, rx, ry, r);
        return;
      }
      if (twoColours) {
        ODQSetFillRGBColor(c, background);
        ODQFillRoundedRect(c, rx, ry, r);
      }
      ODQFrameRoundedRect(c, foreground, antialias, rx, ry, penWidth, r);
      return;
    }
    case kODShapeEllipse:
      if (filled && !twoColours) {
        CGContextFillEllipseInRect(c, r);
        return;
      }
      if (twoColours) {
        ODQSetFillRGBColor(c, background);
        CGContextFillEllipseInRect(c, r);
      }
      ODQFrameEllipse(c, foreground, antialias, penWidth, r);
      return;
    default:
      return;
  }
}

// ---- Lines and their ends -----------------------------------------------------------------------

void drawLineWithArrows(SInt16 penWidth, CGContextRef c, bool antialias, double x0, double y0, double x1,
                        double y1) {
  if (!c) return;
  const SInt64 lineType = lineTypeOf();
  // The line type packs both ends: bits 8 to 15 for the start, bits 0 to 7 for the end. 0x0205
  // means type 2 at the start and type 5 at the end.
  const int startType = int((lineType >> 8) & 0xFF), endType = int(lineType & 0xFF);
  double sx = x0, sy = y0, ex = x1, ey = y1;
  const double length = std::hypot(x1 - x0, y1 - y0);
  // A line without length has no direction, and dividing by it would give NaN coordinates.
  if (length > 0) {
    // With an arrow length of 8 and a pen of 2 the cut is 4 + 1 = 5. That ends the shaft inside a
    // triangle 8 long, or at the outer rim of a circle of radius 4 stroked with the same pen.
    const double cut = arrowLength(penWidth) / 2 + penWidth / 2.0;
    const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
    if (shortensLine(startType)) {
      sx += ux * cut;
      sy += uy * cut;
    }
    if (shortensLine(endType)) {
      ex -= ux * cut;
      ey -= uy * cut;
    }
  }
  ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults();
  setLineDashForType(c, defaults ? int(defaults->integerForKey("kODToolLineDashType")) : 0, antialias, penWidth);
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, sx, sy);
  CGContextAddLineToPoint(c, ex, ey);
  CGContextStrokePath(c);
  // The dash must be cleared before the heads are drawn, or their strokes would be dashed too; it
  // would also stay in the context for later drawing.
  CGContextSetLineDash(c, 0, nullptr, 0);
  drawLineArrowHeads(penWidth, c, x0, y0, x1, y1);
}

// Each head gets its own end first and the opposite end second, so both are built by the same code
// with their axis running into the line. The end points are the true ones, not those of the
// shortened shaft.
void drawLineArrowHeads(SInt16 penWidth, CGContextRef c, double x0, double y0, double x1, double y1) {
  const SInt64 lineType = lineTypeOf();
  const int startType = int((lineType >> 8) & 0xFF), endType = int(lineType & 0xFF);
  if (startType != 0) drawArrowHead(penWidth, startType, c, x0, y0, x1, y1);
  if (endType != 0) drawArrowHead(penWidth, endType, c, x1, y1, x0, y0);
}

// Builds the head in coordinates along and across the line, with the origin at the end point and
// positive values along pointing to the other end. Open types are stroked and solid ones filled or
// both, so the context's stroke colour, fill colour and line width all matter.
void drawArrowHead(SInt16 penWidth, int type, CGContextRef c, double endX, double endY, double otherX,
                   double otherY) {
  if (!c || type < 1 || type > 10) return;
  const double L = arrowLength(penWidth);
  const double angle = computeClockwiseAngle(otherY - endY, otherX - endX);
  const double cosine = std::cos(angle), sine = std::sin(angle);
  // (along the axis, across it) relative to the end point, turned onto the line.
  auto at = [&](double along, double across) {
    // A rotation by the line's angle followed by a shift to the end point: at angle 0, at(8, 4)
    // lies 8 to the right of the end and 4 up the y axis.
    return CGPoint{endX + along * cosine - across * sine, endY + across * cosine + along * sine};
  };
  auto polygon = [&](std::initializer_list<CGPoint> points, bool close) {
    CGContextBeginPath(c);
    bool first = true;
    for (const CGPoint& q : points) {
      if (first)
        CGContextMoveToPoint(c, q.x, q.y);
      else
        CGContextAddLineToPoint(c, q.x, q.y);
      first = false;
    }
    if (close) CGContextClosePath(c);
  };
  const CGPoint tip{endX, endY};
  switch (type) {
    case 1:
      polygon({at(L, L / 2), tip, at(L, -L / 2)}, false);
      CGContextStrokePath(c);
      break;
    case 2:
      polygon({tip, at(L, L / 2), at(L, -L / 2)}, true);
      CGContextFillPath(c);
      break;
    case 3:
      polygon({tip, at(L, L / 2), at(L / 2, 0), at(L, -L / 2)}, true);
      CGContextDrawPath(c, kCGPathFillStroke);
      break;
    case 4:
      polygon({tip, at(L, L / 2), at(2 * L, 0), at(L, -L / 2)}, true);
      CGContextDrawPath(c, kCGPathFillStroke);
      break;
    case 5:
    case 6: {
      const double radius = std::round(L / 2);
      // The centre drops its fraction and the radius is rounded to a whole number: an end at 10.7
      // centres on 10, and a length of 5 gives a radius of 3.
      const double cx = std::trunc(endX), cy = std::trunc(endY);
      CGContextBeginPath(c);
      CGContextAddEllipseInRect(c, CGRectMake(cx - radius, cy - radius, 2 * radius, 2 * radius));
      CGContextDrawPath(c, type == 5 ? kCGPathStroke : kCGPathFillStroke);
      break;
    }
    case 7:
    case 8:
      polygon({at(-L / 2, -L / 2), at(L / 2, -L / 2), at(L / 2, L / 2), at(-L / 2, L / 2)}, true);
      CGContextDrawPath(c, type == 7 ? kCGPathStroke : kCGPathFillStroke);
      break;
    case 9:
      // The base lies on the end point and the tip points into the line, the reverse of type 2.
      polygon({at(L, 0), at(0, -L / 2), at(0, L / 2)}, true);
      CGContextFillPath(c);
      break;
    case 10:
      polygon({at(0, -L / 2), at(0, L / 2)}, false);
      CGContextStrokePath(c);
      break;
  }
}

// Returns alternating dash and gap lengths, scaled by the pen width: type 1 antialiased with a pen
// of 2 gives 8 on, 6 off. An empty result stands for a solid line, as for type 0.
std::vector<CGFloat> lineDashPattern(int type, bool antialias, double penWidth) {
  static const std::vector<std::vector<CGFloat>> kAntialiased = {
      {}, {4, 3}, {3, 3}, {2, 3}, {2, 4}, {1, 2}, {4, 2, 2, 4, 1, 4}, {3, 3, 2, 3, 1, 2}};
  static const std::vector<std::vector<CGFloat>> kAliased = {
      {}, {4, 2}, {3, 2}, {2, 2}, {2, 3}, {1, 1}, {4, 1, 2, 3, 1, 3}, {3, 2, 2, 2, 1, 1}};
  if (type < 0 || type > 7) return {};
  std::vector<CGFloat> lengths = (antialias ? kAntialiased : kAliased)[std::size_t(type)];
  for (CGFloat& l : lengths) l *= penWidth;
  return lengths;
}

// Type 0 clears the dash, whereas a type outside 0..7 leaves the context's present dash as it is.
void setLineDashForType(CGContextRef c, int type, bool antialias, double penWidth) {
  if (!c || type < 0 || type > 7) return;
  const std::vector<CGFloat> lengths = lineDashPattern(type, antialias, penWidth);
  CGContextSetLineDash(c, 0, lengths.empty() ? nullptr : lengths.data(), lengths.size());
}

// ---- Cross-hairs --------------------------------------------------------------------------------

void drawCrosshairShape(CGContextRef c, int style, bool hole, bool innerCircle, bool outerCircle, double centerX,
                        double centerY, double radius, double holeFraction) {
  if (!c || style < 0 || style > 4) return;
  // Only adds to the current path and paints nothing; the caller strokes it. Restoring the state
  // undoes the shift and turns but keeps the path, whose points were transformed as they were
  // added.
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, centerX, centerY);
  const double h = hole ? radius * holeFraction : 0;
  // The inner circle lies a quarter of the way from the hole's edge to the outer radius: with
  // radius 100 and fraction 0.2, the hole is 20 and the circle 40.
  const double inner = hole ? radius * ((1 - holeFraction) * 0.25 + holeFraction) : radius * 0.25;
  if (style == 0) {
    CGContextMoveToPoint(c, h, 0);
    CGContextAddLineToPoint(c, radius, 0);
    CGContextMoveToPoint(c, 0, h);
    CGContextAddLineToPoint(c, 0, radius);
  } else {
    // Styles 1 to 4 draw that many lines through the centre, spread evenly over a half turn: style
    // 3 turns by 60 degrees twice. Style 0 has just the two arms along the positive axes.
    static constexpr double kTurn[5] = {0, 0, std::numbers::pi / 2, std::numbers::pi / 3, std::numbers::pi / 4};
    addLinePair(c, radius, h);
    for (int pair = 1; pair < style; ++pair) {
      CGContextRotateCTM(c, kTurn[style]);
      addLinePair(c, radius, h);
    }
  }
  if (innerCircle) addCircle(c, inner);
  if (outerCircle) addCircle(c, radius);
  CGContextRestoreGState(c);
}

// ---- Text ---------------------------------------------------------------------------------------

void drawAttributedTextInContexts(CGContextRef image, CGContextRef alpha, const AttributedString& text,
                                  bool eraseBackground, RGBColor background, RGBColor textColor, double angle,
                                  double x, double y, double width, double height, bool antialias) {
  const CGRect rect = CGRectMake(x, y, width, height);
  if (!(width > 0) || !(height > 0)) return;
  // In the alpha context every glyph and outline is opaque: the string without its
  // colours, set in black; a shadow keeps only its alpha.
  AttributedString opaque = text;
  for (AttributedRun& run : opaque.runs) {
    if (!run.attributes || !(run.attributes->foregroundColor || run.attributes->strokeColor || run.attributes->shadow))
      continue;
    // The attributes are held through a pointer that the copied string may share with the caller's
    // text, so they are changed in a copy of their own.
    auto plain = std::make_shared<ODTextAttributes>(*run.attributes);
    plain->foregroundColor.reset();
    plain->strokeColor.reset();
    if (plain->shadow) plain->shadow->color = ODRGBAColor{0, 0, 0, plain->shadow->color.alpha};
    run.attributes = std::move(plain);
  }
  for (CGContextRef c : {image, alpha}) {
    if (!c) continue;
    const bool isAlpha = c == alpha;
    CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(isAlpha ? opaque : text));
    CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter.get(), rect));
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, antialias);
    // Moving the centre to the origin, turning and moving back rotates the text about the middle
    // of its rectangle. The clip and the erased background come after this, so they turn with it.
    CGContextTranslateCTM(c, CGRectGetMidX(rect), CGRectGetMidY(rect));
    CGContextRotateCTM(c, angle);
    CGContextTranslateCTM(c, -CGRectGetMidX(rect), -CGRectGetMidY(rect));
    CGContextBeginPath(c);
    CGContextAddRect(c, rect);
    CGContextClip(c);
    if (eraseBackground) {
      if (isAlpha)
        CGContextSetGrayFillColor(c, 0, 1);
      else
        ODQSetFillRGBColor(c, background);
      CGContextFillRect(c, rect);
    }
    // Set again after the erase, which leaves the background as the fill colour.
    if (isAlpha)
      CGContextSetGrayFillColor(c, 0, 1);
    else
      ODQSetFillRGBColor(c, textColor);
    CTFrameDraw(frame.get(), c);
    CGContextRestoreGState(c);
  }
}

// A context that the document lacks is passed on as null, and the drawing loop skips it.
void drawTextIntoDocument(ODDocumentData* document, const AttributedString& text, bool eraseBackground,
                          RGBColor background, RGBColor foreground, bool antialias, double angle, double x, double y,
                          double width, double height) {
  if (!document) return;
  drawAttributedTextInContexts(getCurrentImageContext(document), getCurrentAlphaContext(document), text,
                               eraseBackground, background, foreground, angle, x, y, width, height, antialias);
}

}  // namespace od
