/*
 * Rectangle arithmetic in 32-bit and 16-bit coordinates, placement of Core Graphics rectangles
 * inside a frame, a rounded-rectangle path and one line of styled text. The integer routines that
 * write through a pointer leave the work undone when it is null. Offsets and insets wrap on
 * overflow, while sizes and mapped coordinates are clamped to the 32-bit range. The two drawing
 * routines save the graphics state before moving the coordinate system and restore it before
 * returning, so the caller's transform survives.
 */
#include "Backend/Utils/Drawing/Rectangles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

void setLongRectangle(LongRectangleS* r, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
  if (r) *r = {left, top, right, bottom};
}
// Sums wrap as the 32-bit coordinates of the records do, without undefined overflow.
static SInt32 add(SInt32 a, SInt32 b) { return SInt32(std::uint32_t(a) + std::uint32_t(b)); }
static SInt32 sub(SInt32 a, SInt32 b) { return SInt32(std::uint32_t(a) - std::uint32_t(b)); }

void offsetLongRectangle(LongRectangleS* r, SInt32 dh, SInt32 dv) {
  if (!r) return;
  r->left = add(r->left, dh), r->right = add(r->right, dh);
  r->top = add(r->top, dv), r->bottom = add(r->bottom, dv);
}
// Positive amounts shrink the rectangle and negative ones grow it. The edges are not kept from
// crossing: {0, 0, 10, 10} inset by 6 becomes {6, 6, 4, 4}, which intersectLongRectangles treats
// as empty.
void insetLongRectangle(LongRectangleS* r, SInt32 dh, SInt32 dv) {
  if (!r) return;
  r->left = add(r->left, dh), r->top = add(r->top, dv);
  r->right = sub(r->right, dh), r->bottom = sub(r->bottom, dv);
}
SInt32 getLongRectangleWidth(const LongRectangleS& r) {
  // The difference is taken in 64 bits because it can exceed the 32-bit range; a span of
  // 4294967295 is reported as 2147483647. Reversed edges still give a positive width.
  return SInt32(std::min<std::int64_t>(std::llabs(std::int64_t(r.right) - r.left), INT32_MAX));
}
SInt32 getLongRectangleHeight(const LongRectangleS& r) {
  return SInt32(std::min<std::int64_t>(std::llabs(std::int64_t(r.bottom) - r.top), INT32_MAX));
}
// An empty rectangle is not ignored here: joining {10, 10, 20, 20} with all zeros gives {0, 0, 20,
// 20}.
void unionLongRectangles(const LongRectangleS& a, const LongRectangleS& b, LongRectangleS* out) {
  if (out)
    *out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
bool intersectLongRectangles(const LongRectangleS& a, const LongRectangleS& b, LongRectangleS* out) {
  const LongRectangleS r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                         std::min(a.bottom, b.bottom)};
  // Strict comparisons mean that rectangles which merely share an edge do not intersect: 0..10 and
  // 10..20 give left = right = 10.
  const bool ok = r.top < r.bottom && r.left < r.right;
  if (out) *out = ok ? r : LongRectangleS{0, 0, 0, 0};
  return ok;
}
bool equalLongRectangles(const LongRectangleS& a, const LongRectangleS& b) { return a == b; }
bool isLongRectangleZero(const LongRectangleS& r) { return r == LongRectangleS{0, 0, 0, 0}; }

// Each edge is mapped on its own: from a source of 0..100 to a destination of 50..250, x = 25
// becomes 50 + 25 * 200 / 100 = 100.
void mapLongRectangle(LongRectangleS* r, const LongRectangleS& s, const LongRectangleS& d) {
  if (!r) return;
  const double sw = double(s.right) - s.left, sh = double(s.bottom) - s.top;
  const double dw = double(d.right) - d.left, dh = double(d.bottom) - d.top;
  // An empty source frame has no scale: its coordinates collapse onto the destination's
  // edge instead of dividing by zero.
  auto mx = [&](SInt32 x) {
    const double v = sw == 0 ? d.left : d.left + (double(x) - s.left) * dw / sw;
    // Fractions are dropped toward zero. The clamp has to come before the cast, since converting
    // an out-of-range double to an integer is undefined.
    return SInt32(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
  };
  auto my = [&](SInt32 y) {
    const double v = sh == 0 ? d.top : d.top + (double(y) - s.top) * dh / sh;
    return SInt32(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
  };
  *r = {mx(r->left), my(r->top), mx(r->right), my(r->bottom)};
}

void longRectangleToQDRect(const LongRectangleS& r, Rect* out) {
  if (!out) return;
  // Coordinates have to fit 16 bits; narrowing keeps the low half, so 40000 would become -25536.
  out->top = SInt16(r.top), out->left = SInt16(r.left), out->bottom = SInt16(r.bottom), out->right = SInt16(r.right);
}
void qdRectToLongRectangle(const Rect& r, LongRectangleS* out) {
  if (out) *out = {r.left, r.top, r.right, r.bottom};
}
void setQDRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  if (!r) return;
  r->left = left, r->top = top, r->right = right, r->bottom = bottom;
}
void setRGBColorFrom8Bit(RGBColor* c, UInt8 red, UInt8 green, UInt8 blue) {
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
  // 0x8080; shifting right by 8 gives the byte back.
  if (c) *c = {UInt16(red * 257), UInt16(green * 257), UInt16(blue * 257)};
}
CGRect insetCGRect(CGRect r, CGFloat dx, CGFloat dy) {
  return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

CGRect getMainScreenUsableRect() {
  double w = 0, h = 0;
  const HostServices& host = hostServices();
  if (host.screenSize) host.screenSize(&w, &h);
  // Our hosts report the screen's whole area as its visible frame, with no menu bar.
  const double visibleX = 0, visibleY = 0, menuBar = 0;
  CGRect r = CGRectMake(visibleX, h - (visibleY + h), w, h);
  r.origin.y -= menuBar;
  r.size.height += menuBar;
  return r;
}

// Only enlarges: a rectangle that is empty, or already as wide or as high as the frame, stays as
// it is. A 100 x 50 rectangle in a 400 x 300 frame is scaled by min(4, 6) = 4 to 400 x 200 and
// sits 50 from the frame's minimum y.
void scaleRectToFitCentered(CGRect* rect, CGRect frame) {
  if (!rect) return;
  const long w = long(rect->size.width), h = long(rect->size.height);
  const long fw = long(frame.size.width), fh = long(frame.size.height);
  if (w >= fw || h >= fh || w <= 0 || h <= 0) return;
  const double scale = std::min(double(fw) / double(w), double(fh) / double(h));
  const long nw = std::lround(double(w) * scale), nh = std::lround(double(h) * scale);
  *rect = CGRectMake(double(long(CGRectGetMinX(frame)) + (fw - nw) / 2), double(long(CGRectGetMinY(frame)) + (fh - nh) / 2),
                     double(nw), double(nh));
}

// Only shrinks, and keeps each side at 1 or more. Content of 800 x 400 in a 200 x 200 container is
// scaled by 0.25 to 200 x 100 at (0, 50), and 200 is returned. A zero height returns 0.
int fitSizeCentered(CGRect* out, double cw, double ch, double w, double h) {
  const double ratio = h != 0 ? w / h * 100 : 0;
  const int aspect = std::isfinite(ratio) ? int(std::lround(ratio)) : 0;
  double scale = 1;
  if (aspect != 1 && w > 0 && h > 0) scale = std::min(1.0, std::min(cw / w, ch / h));
  const double sw = std::max(1.0, w * scale), sh = std::max(1.0, h * scale);
  if (out) *out = CGRectMake((cw - sw) * 0.5, (ch - sh) * 0.5, sw, sh);
  return aspect;
}

void addRoundedRectToPath(CGContextRef c, double cw, double chh, CGRect r) {
  if (!c) return;
  // A zero corner would be a divisor below, so it yields a plain rectangle.
  if (cw == 0 || chh == 0) {
    CGContextAddRect(c, r);
    return;
  }
  r = CGRectStandardize(r);
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, r.origin.x, r.origin.y);
  // One unit now equals one corner, so arcs of radius 1 come out as cw by chh ellipses. A 100 x 60
  // rectangle with corners 10 and 5 is drawn as 10 x 12 units.
  CGContextScaleCTM(c, cw, chh);
  const double fw = r.size.width / cw, fh = r.size.height / chh;
  CGContextMoveToPoint(c, fw, fh / 2);
  CGContextAddArcToPoint(c, fw, fh, fw / 2, fh, 1);
  CGContextAddArcToPoint(c, 0, fh, 0, fh / 2, 1);
  CGContextAddArcToPoint(c, 0, 0, fw / 2, 0, 1);
  CGContextAddArcToPoint(c, fw, 0, fw, fh / 2, 1);
  CGContextClosePath(c);
  // Points are transformed as they are added, so the path keeps its shape when the matrix goes
  // back, and a later stroke is not stretched.
  CGContextRestoreGState(c);
}

void drawStyledTextLine(CGContextRef c, const std::string& family, RGBColor colour, int style, int hAlign,
                        int vAlign, double x, double y, double angle, double size, const std::string& text,
                        bool flip) {
  if (!c) return;
  const SInt16 points = SInt16(std::clamp(size, -32768.0, 32767.0));
  CTFontSymbolicTraits traits = 0;
  if (style & kStyleBold) traits |= kCTFontBoldTrait;
  if (style & kStyleItalic) traits |= kCTFontItalicTrait;
  if (style & kStyleCondensed) traits |= kCTFontCondensedTrait;
  CGPtr<CTFont> font(CTFontCreateWithFamily(family, points, traits));
  CTLineAttributes attributes;
  if (style & kStyleOutline) attributes.strokeWidth = 3.0;
  attributes.underline = (style & kStyleUnderline) != 0;
  CGPtr<CTLine> line(CTLineCreateWithText(text, font.get(), attributes));
  CGFloat ascent = 0, descent = 0;
  const double width = CTLineGetTypographicBounds(line.get(), &ascent, &descent, nullptr);
  // The shift is made before the rotation below, so the text turns about its shifted start point.
  if (hAlign == 2) x -= width;
  else if (hAlign == 1) x -= width / 2;
  if (vAlign == 2) y -= ascent + descent;
  else if (vAlign == 1) y -= (ascent + descent) / 2;

  CGContextSaveGState(c);
  CGPtr<CGColor> col(ODQCreateCGColorFromRGBColor(colour));
  if (style & kStyleOutline)
    CGContextSetStrokeColorWithColor(c, col.get());
  else
    CGContextSetFillColorWithColor(c, col.get());
  if (style & kStyleShadow) CGContextSetShadow(c, CGSize{3, 3}, 3);
  CGContextSetTextDrawingMode(c, (style & kStyleOutline) ? kCGTextStroke : kCGTextFill);
  CGContextTranslateCTM(c, x, y);
  CGContextRotateCTM(c, -angle);
  // Mirrors the glyphs vertically, for contexts whose y axis points down.
  if (flip) CGContextSetTextMatrix(c, CGAffineTransformMakeScale(1, -1));
  CGContextSetTextPosition(c, 0, 0);
  CTLineDraw(line.get(), c);
  CGContextRestoreGState(c);
}

}  // namespace od
