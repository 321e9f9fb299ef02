// The WPG painter: librevenge's drawing calls (as libwpg 0.3 makes them) drawn with
// Quartz into the page's bitmap.
#include "Backend/Formats/Document/WPGDecoder/WPGPainter.h"

#include <librevenge-stream/librevenge-stream.h>
#include <libwpg/libwpg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

namespace {

constexpr double kWPGPi = 3.141592653589793;
/// The symbolic trait of expanded faces.
constexpr CTFontSymbolicTraits kWPGExpandedTrait = 1u << 5;

// Presence is asked apart from value because callers treat a missing property and a default one
// differently: setStyle, for instance, leaves the old colour alone when none is given.
bool wpgHas(const librevenge::RVNGPropertyList& p, const char* name) { return p[name] != nullptr; }
// The fallback also stands in for infinities and NaN, so callers get a finite number as long as
// their fallback is finite.
double wpgNumber(const librevenge::RVNGPropertyList& p, const char* name, double fallback) {
  const librevenge::RVNGProperty* v = p[name];
  if (!v) return fallback;
  const double d = v->getDouble();
  return std::isfinite(d) ? d : fallback;
}
// A missing property reads as an empty string, so comparisons such as == "none" simply fail
// without a check for presence.
std::string wpgText(const librevenge::RVNGPropertyList& p, const char* name) {
  const librevenge::RVNGProperty* v = p[name];
  return v ? std::string(v->getStr().cstr()) : std::string();
}

/// The point within a sane range of the bitmap's coordinates.
double wpgCoordinate(double v) { return std::isfinite(v) ? std::clamp(v, -1e7, 1e7) : 0; }

/// The SVG elliptical arc from the current point (x0, y0) to (x, y), as the centre form
/// that the path takes (the standard's conversion from the end-point form).
void addWPGEllipticalArc(CGMutablePathRef path, double x0, double y0, double rx, double ry, double rotation,
                         bool largeArc, bool sweep, double x, double y) {
  // The radii's signs carry no meaning here. They are dropped before the test below, which sends
  // flat ellipses and zero-length arcs to a straight line and so keeps the later divisions by rx
  // and ry away from zero.
  rx = std::fabs(rx), ry = std::fabs(ry);
  if (rx < 1e-9 || ry < 1e-9 || (x0 == x && y0 == y)) {
    CGPathAddLineToPoint(path, nullptr, x, y);
    return;
  }
  const double cs = std::cos(rotation), sn = std::sin(rotation);
  // Half the chord, turned into the ellipse's own axes. With the chord's midpoint as origin, the
  // start is (x1, y1) and the end is (-x1, -y1), which the angle formulas below rely on.
  const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
  const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // Above 1, the radii are too short to span the two points and both grow by the same factor. From
  // (0, 0) to (4, 0) with radii of 1, x1 is -2 and lambda 4, so the radii become 2 and the centre
  // falls on the midpoint (2, 0).
  if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After the radii have grown, the numerator should be zero but rounding can leave it slightly
  // negative; the max keeps the square root from giving NaN.
  double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses of this size pass through both points, with centres on opposite sides of the
  // chord. The sign picks the one that agrees with the two flags.
  if (largeArc == sweep) k = -k;
  const double cxp = k * rx * y1 / ry, cyp = -k * ry * x1 / rx;
  const double cx = cs * cxp - sn * cyp + (x0 + x) / 2, cy = sn * cxp + cs * cyp + (y0 + y) / 2;
  // Angles are taken after dividing by the radii, so they belong to the unit circle that is added
  // to the path below, not to the stretched ellipse.
  const double start = std::atan2((y1 - cyp) / ry, (x1 - cxp) / rx);
  double sweepAngle = std::atan2((-y1 - cyp) / ry, (-x1 - cxp) / rx) - start;
  // The difference of two atan2 results may run the wrong way round, so a full turn is added or
  // taken off until its sign fits the flag. From 170 to -170 degrees the difference is -340; with
  // sweep set it becomes +20.
  if (sweep && sweepAngle < 0) sweepAngle += 2 * kWPGPi;
  if (!sweep && sweepAngle > 0) sweepAngle -= 2 * kWPGPi;
  // The order matters: the unit circle is stretched along its own axes, then turned, then moved to
  // the centre. Turning before stretching would skew the ellipse.
  const CGAffineTransform m = CGAffineTransformConcat(
      CGAffineTransformConcat(CGAffineTransformMakeScale(rx, ry), CGAffineTransformMakeRotation(rotation)),
      CGAffineTransformMakeTranslation(cx, cy));
  CGPathAddArc(path, &m, 0, 0, 1, start, start + sweepAngle, sweepAngle < 0);
}

/// The image of an embedded bitmap: BMP through our reader, PNG through the image layer.
CGImageRef createWPGEmbeddedImage(ODBContextManager* backend, const std::string& mimeType,
                                  const librevenge::RVNGBinaryData& data) {
  const UInt8* bytes = data.getDataBuffer();
  const SInt64 length = SInt64(data.size());
  // Null is the answer for empty data and, further down, for unsupported types and failed reads;
  // drawGraphicObject then leaves the picture out and the rest of the drawing goes on.
  if (!bytes || length <= 0) return nullptr;
  if (mimeType == "image/png") return ODCreateImageFromPNGData(bytes, std::size_t(length));
  if (mimeType != "image/bmp" && mimeType != "image/x-ms-bmp") return nullptr;
  // The BMP is read into a temporary document, which is released on return; only the image made
  // from it leaves this function.
  auto document = ODDocumentData::create(backend);
  if (!document || !readBMPImage(backend, document.get(), bytes, length, "embedded.bmp", false, 1, nullptr))
    return nullptr;
  return createImageFromCurrentContext(document.get());
}

}  // namespace

bool parseHexColor(const char* text, double* red, double* green, double* blue) {
  if (!text || std::strlen(text) != 7 || text[0] != '#') return false;
  // Channels gather here first, so that a bad digit late in the text leaves the caller's values
  // untouched. setStyle depends on this and sets black itself when the result is false.
  double v[3];
  for (int i = 0; i < 3; ++i) {
    int value = 0;
    for (int j = 1; j <= 2; ++j) {
      // Channel i occupies characters 2i+1 and 2i+2, after the '#'. "#FF8000" gives 255, 128 and
      // 0, that is 1, about 0.502 and 0.
      const char c = text[2 * i + j];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    v[i] = value / 255.0;
  }
  *red = v[0], *green = v[1], *blue = v[2];
  return true;
}

void computeWPGGradientEnds(CGRect box, double a, CGPoint* start, CGPoint* end) {
  const double x0 = box.origin.x, y0 = box.origin.y, w = box.size.width, h = box.size.height;
  if (a == 0) {
    *start = {x0, y0}, *end = {x0, y0 + h};
    return;
  }
  // The reduced angle serves only to choose the starting corner; sine and cosine below take the
  // angle as given, since whole turns make no difference to them beyond rounding.
  double r = a;
  while (r > kWPGPi) r -= kWPGPi;
  while (r < -kWPGPi) r += kWPGPi;
  *start = {x0, y0};
  if ((r > -kWPGPi && r < -kWPGPi / 2) || (r > 0 && r < kWPGPi / 2)) start->x = x0 + w;
  // The length is the box's extent projected on the gradient's direction. For a box 100 wide and
  // 50 high at the origin and an angle of pi/4, the start is (100, 0), m is about 106, and the end
  // is (25, 75).
  const double m = std::fabs(std::cos(a)) * h + std::fabs(std::sin(a)) * w;
  *end = {start->x - std::sin(a) * m, start->y + std::cos(a) * m};
}

// A resolution that is not a positive finite number falls back to 72, so the scale is usable in
// every later multiplication.
ODWPGPainter::ODWPGPainter(double resolution, ODBContextManager* backend)
    : backend_(backend), scale_(std::isfinite(resolution) && resolution > 0 ? resolution : 72.0) {
  // Font sizes are in points, 72 to the inch, so they take scale_ / 72 where lengths in inches
  // take scale_: 12 points at 144 pixels per inch make 24 pixels.
  textSize_ = 12 * scale_ / 72;
}

// The painter owns one reference to each. The bitmap outlives it only because parseWPGWithPainter
// retains the context before the painter goes out of scope.
ODWPGPainter::~ODWPGPainter() {
  CGContextRelease(context_);
  CGGradientRelease(gradient_);
}

double ODWPGPainter::scaled(const librevenge::RVNGPropertyList& p, const char* name) const {
  // The clamp comes after scaling, so even absurd lengths in the file reach Quartz as finite
  // numbers within 1e7 of zero.
  return wpgCoordinate(wpgNumber(p, name, 0) * scale_);
}

void ODWPGPainter::startPage(const librevenge::RVNGPropertyList& p) {
  if (context_ || overBudget_) return;  // one page: the first
  // Sizes are inches and fractions of a pixel are dropped: 8.5 inches at 72 pixels per inch give
  // 612.
  const double w = std::trunc(wpgNumber(p, "svg:width", 0) * scale_), h = std::trunc(wpgNumber(p, "svg:height", 0) * scale_);
  // Without a context the drawing calls do nothing, so a page smaller than one pixel leaves
  // nothing drawn. The negated form also turns away NaN.
  if (!(w >= 1) || !(h >= 1)) return;
  // The page's size times the resolution is the file's to choose: held to the budget.
  if (w * h > kWPGMaxPixels) {
    // The flag also shuts out later pages: a smaller second page must not be drawn in place of the
    // refused first one.
    overBudget_ = true;
    return;
  }
  context_ = ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h));
  clearContextToWhite(context_);
}

void ODWPGPainter::setStyle(const librevenge::RVNGPropertyList& p) {
  // Stroke, fill and gradient start afresh with each style, while line width and colours keep
  // their last values until a property replaces them.
  stroke_ = fill_ = false;
  CGGradientRelease(gradient_);
  gradient_ = nullptr;
  const double width = wpgNumber(p, "svg:stroke-width", 0) * scale_;
  // The width is in pixels from here on. A missing or zero width means no stroke, and lineWidth_
  // then keeps its earlier value.
  if (wpgHas(p, "svg:stroke-width") && width > 0) lineWidth_ = std::min(width, 1e5), stroke_ = true;
  // libwpg says an invisible line by its stroke kind.
  if (wpgText(p, "draw:stroke") == "none") stroke_ = false;
  strokeRGBA_[3] = std::clamp(wpgNumber(p, "svg:stroke-opacity", 1), 0.0, 1.0);
  // A colour that is present but unreadable becomes black; an absent one keeps the previous
  // style's colour.
  if (wpgHas(p, "svg:stroke-color") &&
      !parseHexColor(wpgText(p, "svg:stroke-color").c_str(), &strokeRGBA_[0], &strokeRGBA_[1], &strokeRGBA_[2]))
    strokeRGBA_[0] = strokeRGBA_[1] = strokeRGBA_[2] = 0;
  if (!wpgHas(p, "draw:fill")) return;
  // Set before the kind is known, so that an unrecognised kind, or a gradient without usable
  // stops, still fills with the plain colour in fillRGB_.
  fill_ = true;
  const std::string kind = wpgText(p, "draw:fill");
  if (kind == "none") {
    fill_ = false;
  } else if (kind == "solid") {
    if (wpgHas(p, "draw:fill-color") &&
        !parseHexColor(wpgText(p, "draw:fill-color").c_str(), &fillRGB_[0], &fillRGB_[1], &fillRGB_[2]))
      fillRGB_[0] = fillRGB_[1] = fillRGB_[2] = 0;
  } else if (kind == "gradient") {
    const librevenge::RVNGPropertyListVector* stops = p.child("svg:linearGradient");
    if (!stops || stops->count() == 0) return;
    gradientAngle_ = wpgNumber(p, "draw:angle", 0) * kWPGPi / 180;
    std::vector<CGFloat> components, locations;
    for (unsigned long i = 0; i < stops->count(); ++i) {
      const librevenge::RVNGPropertyList& stop = (*stops)[i];
      double rgb[3] = {0, 0, 0};
      const std::string colour = wpgText(stop, "svg:stop-color");
      if (!parseHexColor(colour.c_str(), &rgb[0], &rgb[1], &rgb[2])) {
        // The style then fills with its fill colour.
        std::printf("Color %s wasn't coverted\n", colour.c_str());
        return;
      }
      // Each stop adds four components (red, green, blue, opacity) and one location. The two
      // arrays must stay in step, as the gradient is created with the number of locations as its
      // count.
      components.insert(components.end(), {rgb[0], rgb[1], rgb[2], std::clamp(wpgNumber(stop, "svg:stop-opacity", 1), 0.0, 1.0)});
      locations.push_back(std::clamp(wpgNumber(stop, "svg:offset", 0), 0.0, 1.0));
    }
    CGPtr<CGColorSpace> rgb(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
    // The gradient is held as a raw owned reference until the next setStyle or the destructor
    // releases it; the colour space is released at the end of this block.
    gradient_ = CGGradientCreateWithColorComponents(rgb.get(), components.data(), locations.data(), locations.size());
  }
}

void ODWPGPainter::flipContextVertically() {
  // Page coordinates run down from the top, Quartz's up from the bottom. In a bitmap 100 pixels
  // high, y = 10 lands at 90. The change stays in the context, so callers save the state before
  // and restore it after.
  CGContextTranslateCTM(context_, 0, double(CGBitmapContextGetHeight(context_)));
  CGContextScaleCTM(context_, 1, -1);
}

void ODWPGPainter::fillAndStrokePath(CGPathRef path, bool fill, bool stroke) {
  // The fill goes first so that the line, which straddles the path's edge, is not half covered by
  // it.
  if (fill) {
    CGContextSaveGState(context_);
    CGContextAddPath(context_, path);
    if (gradient_) {
      // Clipping confines the gradient to the shape and uses up the current path, so the stroke
      // below adds the path again. Restoring the state lifts the clip, which would otherwise cut
      // off the outer half of the line.
      CGContextClip(context_);
      CGPoint start, end;
      computeWPGGradientEnds(CGPathGetBoundingBox(path), gradientAngle_, &start, &end);
      // Both options carry the end colours on beyond the two points, so parts of the shape outside
      // that span are painted too.
      CGContextDrawLinearGradient(context_, gradient_, start, end,
                                  CGGradientDrawingOptions(kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation));
    } else {
      CGContextSetRGBFillColor(context_, fillRGB_[0], fillRGB_[1], fillRGB_[2], 1);
      CGContextFillPath(context_);
    }
    CGContextRestoreGState(context_);
  }
  if (stroke) {
    CGContextSaveGState(context_);
    CGContextSetLineWidth(context_, lineWidth_);
    CGContextSetRGBStrokeColor(context_, strokeRGBA_[0], strokeRGBA_[1], strokeRGBA_[2], strokeRGBA_[3]);
    CGContextAddPath(context_, path);
    CGContextStrokePath(context_);
    CGContextRestoreGState(context_);
  }
}

void ODWPGPainter::drawRectangle(const librevenge::RVNGPropertyList& p) {
  if (!context_) return;
  const CGRect r = CGRectMake(scaled(p, "svg:x"), scaled(p, "svg:y"), scaled(p, "svg:width"), scaled(p, "svg:height"));
  double rx = scaled(p, "svg:rx"), ry = scaled(p, "svg:ry");
  CGPtr<CGPath> path(CGPathCreateMutable());
  // Rounding needs both radii: if either is missing or not positive, the corners are square.
  if (rx <= 0 || ry <= 0) {
    CGPathAddRect(path.get(), nullptr, r);
  } else {
    // Radii past half a side are held to it.
    const CGRect s = CGRectStandardize(r);
    rx = std::min(rx, s.size.width / 2), ry = std::min(ry, s.size.height / 2);
    // The outline is built in units of the radii, where every corner is a quarter circle of radius
    // 1, and the matrix stretches it back. A 100 by 40 rectangle with radii 10 and 20 is traced as
    // 10 by 2.
    const double fw = s.size.width / rx, fh = s.size.height / ry;
    const CGAffineTransform m = CGAffineTransformConcat(CGAffineTransformMakeScale(rx, ry),
                                                        CGAffineTransformMakeTranslation(s.origin.x, s.origin.y));
    CGMutablePathRef q = path.get();
    // The trace begins halfway along the right side, clear of the corners, and each arc call also
    // draws the straight piece leading to its corner.
    CGPathMoveToPoint(q, &m, fw, fh / 2);
    CGPathAddArcToPoint(q, &m, fw, fh, fw / 2, fh, 1);
    CGPathAddArcToPoint(q, &m, 0, fh, 0, fh / 2, 1);
    CGPathAddArcToPoint(q, &m, 0, 0, fw / 2, 0, 1);
    CGPathAddArcToPoint(q, &m, fw, 0, fw, fh / 2, 1);
    CGPathCloseSubpath(q);
  }
  CGContextSaveGState(context_);
  flipContextVertically();
  fillAndStrokePath(path.get(), fill_, stroke_);
  CGContextRestoreGState(context_);
}

void ODWPGPainter::drawEllipse(const librevenge::RVNGPropertyList& p) {
  if (!context_) return;
  const double rx = scaled(p, "svg:rx"), ry = scaled(p, "svg:ry");
  CGPtr<CGPath> path(CGPathCreateMutable());
  // The ellipse is centred on the origin so that the rotation below turns it about its own centre.
  // The context must be moved before it is turned, or the centre itself would swing round the
  // page's corner.
  CGPathAddEllipseInRect(path.get(), nullptr, CGRectMake(-rx, -ry, 2 * rx, 2 * ry));
  CGContextSaveGState(context_);
  flipContextVertically();
  CGContextTranslateCTM(context_, scaled(p, "svg:cx"), scaled(p, "svg:cy"));
  if (wpgHas(p, "librevenge:rotate")) CGContextRotateCTM(context_, wpgNumber(p, "librevenge:rotate", 0) * kWPGPi / 180);
  fillAndStrokePath(path.get(), fill_, stroke_);
  CGContextRestoreGState(context_);
}

void ODWPGPainter::drawVertices(const librevenge::RVNGPropertyList& p, bool closed) {
  const librevenge::RVNGPropertyListVector* vertices = p.child("svg:points");
  // One point makes no line, so such a shape is skipped whole.
  if (!context_ || !vertices || vertices->count() < 2) return;
  CGPtr<CGPath> path(CGPathCreateMutable());
  for (unsigned long i = 0; i < vertices->count(); ++i) {
    const double x = scaled((*vertices)[i], "svg:x"), y = scaled((*vertices)[i], "svg:y");
    i == 0 ? CGPathMoveToPoint(path.get(), nullptr, x, y) : CGPathAddLineToPoint(path.get(), nullptr, x, y);
  }
  if (closed) CGPathCloseSubpath(path.get());
  CGContextSaveGState(context_);
  flipContextVertically();
  // An open line is never filled, and always stroked.
  fillAndStrokePath(path.get(), closed && fill_, closed ? stroke_ : true);
  CGContextRestoreGState(context_);
}

void ODWPGPainter::drawPath(const librevenge::RVNGPropertyList& p) {
  const librevenge::RVNGPropertyListVector* elements = p.child("svg:d");
  if (!context_ || !elements) return;
  CGPtr<CGPath> path(CGPathCreateMutable());
  CGMutablePathRef q = path.get();
  // The end point of the last element, kept by hand because an arc is given by its end points and
  // needs to know where it starts.
  double x0 = 0, y0 = 0;
  for (unsigned long i = 0; i < elements->count(); ++i) {
    const librevenge::RVNGPropertyList& e = (*elements)[i];
    const std::string action = wpgText(e, "librevenge:path-action");
    const double x = scaled(e, "svg:x"), y = scaled(e, "svg:y");
    const bool empty = CGPathIsEmpty(q);
    // Quartz needs a current point before it can add a line or curve, so a path that opens with
    // one of these begins at that element's end point instead.
    if (action == "M" || (empty && (action == "L" || action == "C" || action == "A"))) {
      CGPathMoveToPoint(q, nullptr, x, y);
    } else if (action == "L") {
      CGPathAddLineToPoint(q, nullptr, x, y);
    } else if (action == "C") {
      CGPathAddCurveToPoint(q, nullptr, scaled(e, "svg:x1"), scaled(e, "svg:y1"), scaled(e, "svg:x2"),
                            scaled(e, "svg:y2"), x, y);
    } else if (action == "A") {
      // The arc drawn from where the path stands to its end point, as SVG defines it.
      const librevenge::RVNGProperty* large = e["librevenge:large-arc"];
      const librevenge::RVNGProperty* sweep = e["librevenge:sweep"];
      addWPGEllipticalArc(q, x0, y0, scaled(e, "svg:rx"), scaled(e, "svg:ry"),
                          wpgNumber(e, "librevenge:rotate", 0) * kWPGPi / 180, large && large->getInt() != 0,
                          sweep && sweep->getInt() != 0, x, y);
    } else if (action == "Z") {
      if (!empty) CGPathCloseSubpath(q);
      continue;
    } else {
      // Unknown actions are passed over without moving the remembered point, so the next element
      // carries on from the last one understood.
      continue;
    }
    x0 = x, y0 = y;
  }
  if (CGPathIsEmpty(q)) return;
  CGContextSaveGState(context_);
  flipContextVertically();
  fillAndStrokePath(q, fill_, stroke_);
  CGContextRestoreGState(context_);
}

void ODWPGPainter::drawGraphicObject(const librevenge::RVNGPropertyList& p) {
  const std::string mimeType = wpgText(p, "librevenge:mime-type");
  const librevenge::RVNGProperty* data = p["office:binary-data"];
  if (!context_ || mimeType.empty() || !data || !wpgHas(p, "svg:x") || !wpgHas(p, "svg:y") ||
      !wpgHas(p, "svg:width") || !wpgHas(p, "svg:height"))
    return;
  // librevenge hands binary properties over as base64 text, and this constructor decodes it.
  const librevenge::RVNGBinaryData block(data->getStr());
  CGPtr<CGImage> image(createWPGEmbeddedImage(backend_, mimeType, block));
  if (!image) return;
  const double height = scaled(p, "svg:height");
  // Images are drawn without the flip, which would turn them upside down, so the rectangle's lower
  // edge is worked out by hand. With a bitmap 100 high, y = 10 and a height of 30, it lies at 60.
  const CGRect r = CGRectMake(scaled(p, "svg:x"), double(CGBitmapContextGetHeight(context_)) - scaled(p, "svg:y") - height,
                              scaled(p, "svg:width"), height);
  CGContextDrawImage(context_, r, image.get());
}

void ODWPGPainter::startTextObject(const librevenge::RVNGPropertyList& p) {
  if (!context_) return;
  // Balanced by the restore in endTextObject. Both depend on context_ alone, so the pair stays
  // matched as long as no page starts between them.
  CGContextSaveGState(context_);
  textX_ = textY_ = 0;
  if (wpgHas(p, "svg:x") && wpgHas(p, "svg:y")) textX_ = scaled(p, "svg:x"), textY_ = scaled(p, "svg:y");
}

void ODWPGPainter::endTextObject() {
  if (context_) CGContextRestoreGState(context_);
}

void ODWPGPainter::openSpan(const librevenge::RVNGPropertyList& p) {
  if (context_) CGContextSaveGState(context_);
  // The attributes live in the painter's fields, not in the graphics state, so closeSpan's restore
  // does not touch them; they hold until the next span sets them.
  setTextAttributes(p);
}

void ODWPGPainter::setTextAttributes(const librevenge::RVNGPropertyList& p) {
  textSize_ = std::clamp(wpgNumber(p, "fo:font-size", 12) * scale_ / 72, 0.0, 32767.0);
  if (wpgHas(p, "style:font-name")) textFamily_ = wpgText(p, "style:font-name");
  // An unreadable text colour keeps the previous one, unlike stroke and fill colours, which turn
  // black.
  if (wpgHas(p, "fo:color")) parseHexColor(wpgText(p, "fo:color").c_str(), &textRGB_[0], &textRGB_[1], &textRGB_[2]);
  // Traits do not carry over: each span must name its own italic, bold and width, whereas family
  // and colour persist when left out.
  textTraits_ = 0;
  if (wpgText(p, "fo:font-style") == "italic") textTraits_ |= kCTFontItalicTrait;
  if (wpgText(p, "fo:font-weight") == "bold") textTraits_ |= kCTFontBoldTrait;
  const std::string stretch = wpgText(p, "fo:font-stretch");
  if (stretch == "condensed") textTraits_ |= kCTFontCondensedTrait;
  else if (stretch == "expanded") textTraits_ |= kWPGExpandedTrait;
}

void ODWPGPainter::closeSpan() {
  if (context_) CGContextRestoreGState(context_);
}

void ODWPGPainter::insertText(const librevenge::RVNGString& text) {
  if (!context_ || text.empty()) return;
  CGPtr<CTFont> font(CTFontCreateWithFamily(textFamily_, textSize_, textTraits_));
  CGPtr<CTLine> line(CTLineCreateWithText(text.cstr(), font.get(), CTLineAttributes{}));
  CGContextSaveGState(context_);
  CGContextSetRGBFillColor(context_, textRGB_[0], textRGB_[1], textRGB_[2], 1);
  CGContextSetTextDrawingMode(context_, kCGTextFill);
  // The text matrix is not part of the saved graphics state, so it is reset before each run
  // instead of relying on what an earlier draw left.
  CGContextSetTextMatrix(context_, CGAffineTransformIdentity);
  // Text too is placed without the flip, which would mirror the glyphs. In a bitmap 100 high, a
  // textY_ of 30 puts the baseline at 69.
  CGContextSetTextPosition(context_, textX_, double(CGBitmapContextGetHeight(context_)) - textY_ - 1);
  CTLineDraw(line.get(), context_);
  CGContextRestoreGState(context_);
}

WPGParseResult parseWPGWithPainter(const UInt8* bytes, SInt64 length, double resolution, CGContextRef* out,
                                   ODBContextManager* backend) {
  if (out) *out = nullptr;
  // The upper bound keeps the length within the unsigned int that the stream's constructor takes.
  if (!out || !bytes || length <= 0 || length > SInt64(0x7FFFFFFF)) return WPGParseResult::Failed;
  ODWPGPainter painter(resolution, backend);
  librevenge::RVNGStringStream input(bytes, unsigned(length));
  const bool parsed = libwpg::WPGraphics::parse(&input, &painter, libwpg::WPG_AUTODETECT);
  // Asked before the parser's own verdict, because a refused page leaves no context and would
  // otherwise be reported as a plain failure.
  if (painter.overBudget()) return WPGParseResult::OverBudget;
  // A parse may succeed without ever starting a usable page; with no bitmap to hand over, that
  // counts as failed too.
  if (!parsed || !painter.context()) return WPGParseResult::Failed;
  *out = CGContextRetain(painter.context());
  return WPGParseResult::Drawn;
}

}  // namespace od
