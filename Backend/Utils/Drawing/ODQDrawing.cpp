/*
 * Carries integer rectangles and 16-bit colours over to Core Graphics, and builds rings, tiled
 * patterns and path tests on top of it. Rings are painted into a grey mask first and the colour is
 * then filled through that mask. A pattern number leads to an image from the custom lookup or the
 * bundled table; a mask image is coloured, and the result becomes a pattern that holds its own
 * reference to the image. The generic colours, the lookup and the bundled table last between
 * calls. Functions with Create in their names give the caller a reference to release, while those
 * with Get only lend one.
 */
#include "Backend/Utils/Drawing/ODQDrawing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/stat.h>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {

// ---- Rectangles ----------------------------------------------------------------------

void ODQMakeCGRectFromLongRect(CGRect* out, LongRectangleS r) {
  // The subtraction is done in double, since the span of two 32-bit edges can exceed 32 bits. A
  // flipped rectangle keeps its negative width or height.
  if (out) *out = CGRectMake(r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
}

LongRectangleS ODQMakeLongRectFromCGRect(CGRect r) {
  // Cuts toward zero (-1.5 becomes -1) and limits before the cast, because converting an
  // out-of-range double to an integer is undefined.
  auto t = [](double v) { return SInt32(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
  return {t(CGRectGetMinX(r)), t(CGRectGetMinY(r)), t(CGRectGetMaxX(r)), t(CGRectGetMaxY(r))};
}

void ODQMakeOffsetCGRectFromLongRect(CGRect* out, LongRectangleS r, double dx, double dy) {
  if (!out) return;
  ODQMakeCGRectFromLongRect(out, r);
  // The offset is added after the change to double, so half-pixel shifts are kept.
  out->origin.x += dx;
  out->origin.y += dy;
}

// Flipped corners are put in order here, unlike in the long-rectangle version: left 10 and right 4
// give x 4 and width 6.
void ODQMakeCGRectFromQuickDrawRect(CGRect* out, Rect r) {
  if (!out) return;
  *out = CGRectMake(std::min(r.left, r.right), std::min(r.top, r.bottom), std::abs(r.right - r.left),
                    std::abs(r.bottom - r.top));
}

Rect ODQMakeQuickDrawRectFromCGRect(CGRect r) {
  // QuickDraw edges are 16 bits wide, so an edge at 40000 becomes 32767.
  auto t = [](double v) { return SInt16(std::clamp(std::trunc(v), -32768.0, 32767.0)); };
  Rect q;
  q.left = t(CGRectGetMinX(r));
  q.top = t(CGRectGetMinY(r));
  q.right = t(CGRectGetMaxX(r));
  q.bottom = t(CGRectGetMaxY(r));
  return q;
}

// ---- Colours ---------------------------------------------------------------------------

CGColorRef ODQCreateCGColorFromRGBColor(RGBColor c) {
  return CGColorCreateGenericRGB(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1);
}
void ODQSetFillRGBColor(CGContextRef c, RGBColor colour) {
  // The holder releases the created colour when the function returns.
  CGPtr<CGColor> col(ODQCreateCGColorFromRGBColor(colour));
  CGContextSetFillColorWithColor(c, col.get());
}
void ODQSetStrokeRGBColor(CGContextRef c, RGBColor colour) {
  CGPtr<CGColor> col(ODQCreateCGColorFromRGBColor(colour));
  CGContextSetStrokeColorWithColor(c, col.get());
}
// Function-local statics: made once, safely, on first use from any thread.
CGColorRef ODQGetGenericRedColor() {
  // The static keeps the reference from the create call, so callers borrow the colour and must not
  // release it.
  static CGColorRef c = CGColorCreateGenericRGB(1, 0, 0, 1);
  return c;
}
CGColorRef ODQGetGenericGreenColor() {
  static CGColorRef c = CGColorCreateGenericRGB(0, 1, 0, 1);
  return c;
}
CGColorRef ODQGetGenericBlueColor() {
  static CGColorRef c = CGColorCreateGenericRGB(0, 0, 1, 1);
  return c;
}
CGColorSpaceRef ODQCreateIndexedColorSpaceFromPalette(const RGBColor palette[256]) {
  if (!palette) return nullptr;
  // Three bytes per entry, in red, green, blue order, each the high byte of its component: 65535
  // becomes 255.
  unsigned char table[256 * 3];
  for (int i = 0; i < 256; ++i) {
    table[i * 3] = std::uint8_t(palette[i].red >> 8);
    table[i * 3 + 1] = std::uint8_t(palette[i].green >> 8);
    table[i * 3 + 2] = std::uint8_t(palette[i].blue >> 8);
  }
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  // The argument 255 is the highest index, not the number of entries.
  return CGColorSpaceCreateIndexed(rgb.get(), 255, table);
}

// ---- Shapes ------------------------------------------------------------------------------

void ODQFillOffsetLongRect(CGContextRef c, LongRectangleS r, double dx, double dy) {
  CGRect q;
  ODQMakeOffsetCGRectFromLongRect(&q, r, dx, dy);
  CGContextFillRect(c, q);
}
void ODQFillEllipseInOffsetLongRect(CGContextRef c, LongRectangleS r, double dx, double dy) {
  CGRect q;
  ODQMakeOffsetCGRectFromLongRect(&q, r, dx, dy);
  CGContextFillEllipseInRect(c, q);
}
void ODQStrokeRectInside(CGContextRef c, double lineWidth, CGRect r) {
  CGContextSetLineWidth(c, lineWidth);
  r = CGRectStandardize(r);
  // A stroke is centred on its path, so the path moves in by half the line width. For a side from
  // 0 to 10 and a width of 2 the path runs from 1 to 9 and the paint covers 0 to 10.
  CGContextStrokeRect(c, CGRectMake(r.origin.x + lineWidth / 2, r.origin.y + lineWidth / 2,
                                    r.size.width - lineWidth, r.size.height - lineWidth));
}
// A stroke from a point to itself covers no area and draws nothing: the point is the
// one pixel whose corner is at (x, y), filled in the fill colour.
void ODQPlotPoint(CGContextRef c, RGBColor colour, double x, double y) {
  if (!c) return;
  // Set before the state is saved, so the colour stays in the context afterwards, while the
  // antialiasing change is undone.
  ODQSetFillRGBColor(c, colour);
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  // Floor, unlike a cast, also picks the right pixel for negative positions: -0.5 belongs to pixel
  // -1.
  CGContextFillRect(c, CGRectMake(std::floor(x), std::floor(y), 1, 1));
  CGContextRestoreGState(c);
}

void ODQAddArcInRect(CGContextRef c, double startAngle, double arcAngle, CGRect r) {
  if (!c) return;
  r = CGRectStandardize(r);
  // The start angle counts from the vertical axis and a positive arc runs toward smaller Core
  // Graphics angles, hence 90 minus the angle. The ends are then ordered so that the arc is drawn
  // from the smaller to the larger: start 0 with arc 90 gives 0 to 90, and arc -90 gives 90 to
  // 180.
  const double a = 90 - startAngle;
  const double from = arcAngle > 0 ? a - arcAngle : a, to = arcAngle > 0 ? a : a - arcAngle;
  const float rad = float(M_PI / 180);
  // The current path is not part of the saved state. The arc, added as a unit circle under the
  // scaling, therefore stays as an ellipse, and a later stroke gets an unscaled line width.
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, CGRectGetMidX(r), CGRectGetMidY(r));
  CGContextScaleCTM(c, r.size.width / 2, r.size.height / 2);
  CGContextAddArc(c, 0, 0, 1, float(from) * rad, float(to) * rad, 0);
  CGContextRestoreGState(c);
}

void ODQAddRoundedRect(CGContextRef c, double rx, double ry, CGRect r) {
  if (!c) return;
  r = CGRectStandardize(r);
  if (!(rx > 0) || !(ry > 0)) {  // not-a-number fails both tests too
    CGContextAddRect(c, r);
    return;
  }
  // A radius over half the side would make opposite corners overlap: width 20 with rx 15 uses 10.
  rx = std::min(rx, r.size.width / 2);
  ry = std::min(ry, r.size.height / 2);
  // A rectangle without width or height has just brought a radius down to 0, which would be a
  // divisor below.
  if (!(rx > 0) || !(ry > 0)) {
    CGContextAddRect(c, r);
    return;
  }
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, r.origin.x, r.origin.y);
  // With the radii as units each corner is a circular arc of radius 1, even when rx and ry differ.
  // Width 100 with rx 10 becomes 10 units.
  CGContextScaleCTM(c, rx, ry);
  const double w = r.size.width / rx, h = r.size.height / ry;
  // Starting halfway along a side lets all four corners be drawn alike, each arc ending its
  // approach on the middle of the next side.
  CGContextMoveToPoint(c, w, h / 2);
  CGContextAddArcToPoint(c, w, h, w / 2, h, 1);
  CGContextAddArcToPoint(c, 0, h, 0, h / 2, 1);
  CGContextAddArcToPoint(c, 0, 0, w / 2, 0, 1);
  CGContextAddArcToPoint(c, w, 0, w, h / 2, 1);
  CGContextClosePath(c);
  CGContextRestoreGState(c);
}

void ODQFillRoundedRect(CGContextRef c, double rx, double ry, CGRect r) {
  // Drops whatever path the context held, so that only the rounded rectangle is filled.
  CGContextBeginPath(c);
  ODQAddRoundedRect(c, rx, ry, r);
  CGContextFillPath(c);
}

namespace {

// Fills the ring between the outer shape and the inner one through a grey mask of the
// rectangle's size plus one.
template <class Shape>
void fillRing(CGContextRef c, RGBColor colour, bool antialias, CGRect r, Shape&& shapes) {
  if (!c) return;
  r = CGRectStandardize(r);
  // Written as a negation so that a not-a-number size is refused as well. The upper limit bounds
  // the mask's dimensions.
  if (!(r.size.width > 0 && r.size.height > 0) || r.size.width > 1e5 || r.size.height > 1e5) return;
  // The extra pixel makes room for a fractional edge: a width of 10.4 is cut to 10 and needs 11.
  const std::size_t w = std::size_t(r.size.width) + 1, h = std::size_t(r.size.height) + 1;
  CGPtr<CGContext> mask(ODQCreateGrayBitmapContext(w, h, 8));
  if (!mask) return;
  if (!antialias) {
    CGContextSetShouldAntialias(mask.get(), false);
    CGContextSetInterpolationQuality(mask.get(), kCGInterpolationNone);
  }
  // The shapes are drawn from the origin; the translation below puts the mask in its place.
  shapes(mask.get(), CGRectMake(0, 0, r.size.width, r.size.height));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(mask.get()));
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, r.origin.x, r.origin.y);
  // The area has the mask's own pixel size, not the rectangle's, so the mask is laid down without
  // being stretched.
  const CGRect area = CGRectMake(0, 0, double(w), double(h));
  // The clip must come before the fill, as it is what shapes the plain rectangle into a ring.
  // Restoring the state removes it along with the colour and the translation.
  CGContextClipToMask(c, area, image.get());
  ODQSetFillRGBColor(c, colour);
  CGContextFillRect(c, area);
  CGContextRestoreGState(c);
}

}  // namespace

void ODQFillEllipseRing(CGContextRef c, RGBColor colour, bool antialias, double ringWidth, CGRect r) {
  fillRing(c, colour, antialias, r, [&](CGContextRef m, CGRect box) {
    // White lets the colour through the mask and black blocks it, so the inner ellipse must be
    // drawn second to cut the hole.
    CGContextSetGrayFillColor(m, 1, 1);
    CGContextFillEllipseInRect(m, box);
    CGContextSetGrayFillColor(m, 0, 1);
    CGContextFillEllipseInRect(m, CGRectInset(box, ringWidth, ringWidth));
  });
}

void ODQFillRoundedRectRing(CGContextRef c, RGBColor colour, bool antialias, double rx, double ry, double ringWidth,
                            CGRect r) {
  fillRing(c, colour, antialias, r, [&](CGContextRef m, CGRect box) {
    CGContextSetGrayFillColor(m, 1, 1);
    ODQFillRoundedRect(m, rx, ry, box);
    // Both inner radii shrink by one factor, so that the larger loses exactly the ring width:
    // radii 10 and 5 with a ring of 2 give k = 0.8, so 8 and 4. A ring wider than the larger
    // radius makes k negative, and ODQAddRoundedRect then draws a plain rectangle as the hole.
    const double R = std::max(rx, ry), k = R > 0 ? (R - ringWidth) / R : 0;
    CGContextSetGrayFillColor(m, 0, 1);
    const CGRect inner = CGRectInset(box, ringWidth, ringWidth);
    // An inset larger than half a side gives the null rectangle; no hole is cut then and the shape
    // stays solid.
    if (!CGRectIsNull(inner)) ODQFillRoundedRect(m, rx * k, ry * k, inner);
  });
}

CGGradientRef ODQCreateGrayGradient(double startGrey, double startAlpha, double endGrey, double endAlpha) {
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  CGPtr<CGColor> a(CGColorCreateGenericGray(startGrey, startAlpha)), b(CGColorCreateGenericGray(endGrey, endAlpha));
  const CGColorRef colours[2] = {a.get(), b.get()};
  const CGFloat locations[2] = {0, 1};
  return CGGradientCreateWithColors(grey.get(), colours, locations, 2);
}

// ---- Patterns -----------------------------------------------------------------------------

namespace {
ODCustomPatternLookup& customPatternLookup() {
  // Being local, the lookup is constructed on first use, so it can be set during start-up whatever
  // the order of other static objects.
  static ODCustomPatternLookup lookup;
  return lookup;
}
}  // namespace

void setCustomPatternLookup(ODCustomPatternLookup lookup) { customPatternLookup() = std::move(lookup); }

std::map<int, CGPtr<CGImage>> ODQLoadBundlePatterns() {
  std::map<int, CGPtr<CGImage>> table;
  FSRef folder;
  if (getResourcesFolderFSRef(&folder) != noErr) return table;
  const std::string dir = POSIXPathOfFSRef(&folder);
  // The files are numbered from 1 and the first missing number ends the scan: with 1, 2 and 4
  // present, 4 is not loaded. A file that exists but cannot be read is passed over, and later ones
  // keep their own numbers.
  for (int n = 1;; ++n) {
    const std::string path = dir + "/pattern_" + std::to_string(n) + ".tiff";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) break;
    CGPtr<CGImage> image(ODCreateImageFromFile(path));
    if (!image) continue;  // unreadable files are left out
    // Kept as a mask, so that ODQCreatePatternForNumber can paint it in the colours asked for.
    CGPtr<CGImage> mask(ODQCreateImageMask(image.get()));
    if (mask) table.emplace(n, std::move(mask));
  }
  return table;
}

CGImageRef ODQGetPatternImage(int number) {
  // Custom patterns start at 1000, so 1003 asks the lookup for index 3.
  if (number >= 1000) {
    ODCustomPatternImages custom;
    const ODCustomPatternLookup& lookup = customPatternLookup();
    if (lookup && lookup(std::size_t(number - 1000), &custom)) {
      CGImageRef image = custom.image;
      // A colour image is returned as it is. A monochrome or absent one gives way to the mask
      // image, which can take the foreground and background colours and may itself be null.
      const bool mono = image && CGColorSpaceGetModel(CGImageGetColorSpace(image)) == kCGColorSpaceModelMonochrome;
      return mono || !image ? custom.maskImage : image;
    }
    logDebugMessage("Fetching not existing custom pattern. Default to standard solid pattern");
    // Goes on to the bundled table with the solid pattern instead of returning.
    number = 1;
  }
  // Loaded once, safely on first use from any thread, and kept for the process.
  static const std::map<int, CGPtr<CGImage>> table = ODQLoadBundlePatterns();
  auto it = table.find(number);
  if (it == table.end()) {
    logDebugMessage("Fetching not existing pattern. Default to standard solid pattern");
    it = table.find(1);
  }
  // Null only when pattern 1 is absent as well, for example when the resources folder was not
  // found.
  return it == table.end() ? nullptr : it->second.get();
}

void ODQDrawPatternImage(void* info, CGContextRef c) {
  auto* image = static_cast<CGImageRef>(info);
  if (!image) return;
  ODQDrawImageInBands(c, image, CGRectMake(0, 0, double(CGImageGetWidth(image)), double(CGImageGetHeight(image))));
}

// Gives back the reference that patternOver took for the pattern.
void ODQReleasePatternImage(void* info) { CGImageRelease(static_cast<CGImageRef>(info)); }

namespace {
CGPatternRef patternOver(CGImageRef image) {
  const CGPatternCallbacks callbacks{0, ODQDrawPatternImage, ODQReleasePatternImage};
  const double w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image));
  // The pattern needs a reference of its own, because the callbacks use the image after this
  // function has returned. The release callback gives it back when the pattern goes; if no pattern
  // is made, it is given back here.
  CGImageRetain(image);
  // The steps equal the image's size, so the tiles touch without gaps. The true marks a coloured
  // pattern, whose cell brings its own colours.
  CGPatternRef p = CGPatternCreate(image, CGRectMake(0, 0, w, h), CGAffineTransformIdentity, w, h,
                                   kCGPatternTilingConstantSpacing, true, &callbacks);
  if (!p) CGImageRelease(image);
  return p;
}
}  // namespace

CGPatternRef ODQCreatePatternForNumber(int number, CGColorRef foreground, CGColorRef background) {
  CGImageRef image = ODQGetPatternImage(number);
  if (!image) return nullptr;
  // An image that is not a mask has its own colours, so the foreground and background are ignored.
  if (!CGImageIsMask(image)) return patternOver(image);
  // The mask's painting samples become the foreground over the background.
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  CGPtr<CGContext> ctx(ODQCreateARGBBitmapContext(w, h));
  if (!ctx) return nullptr;
  const CGRect all = CGRectMake(0, 0, double(w), double(h));
  // The background must be filled before the clip is set, or it too would reach only the mask's
  // painted samples. A null colour leaves the context's current fill colour in use.
  if (background) CGContextSetFillColorWithColor(ctx.get(), background);
  CGContextFillRect(ctx.get(), all);
  CGContextClipToMask(ctx.get(), all, image);
  if (foreground) CGContextSetFillColorWithColor(ctx.get(), foreground);
  CGContextFillRect(ctx.get(), all);
  CGPtr<CGImage> coloured(CGBitmapContextCreateImage(ctx.get()));
  // The holder drops its reference on return; the pattern lives on with the one patternOver takes.
  return coloured ? patternOver(coloured.get()) : nullptr;
}

void ODQSetContextFillPattern(CGContextRef c, int number, CGColorRef foreground, CGColorRef background) {
  if (!c) return;
  CGPtr<CGColorSpace> space(CGColorSpaceCreatePattern(nullptr));
  // The pattern colour space has to be in place before the pattern is set. It has no base space
  // because the patterns are coloured, so alpha is the only component to pass.
  CGContextSetFillColorSpace(c, space.get());
  CGPtr<CGPattern> p(ODQCreatePatternForNumber(number, foreground, background));
  const CGFloat alpha = 1.0;
  CGContextSetFillPattern(c, p.get(), &alpha);
}

CGPatternRef ODQCreatePatternFromImage(CGImageRef image) { return image ? patternOver(image) : nullptr; }

namespace {
// Must stay delete[], to match the new[] in createPatternImageFromBits.
void releasePatternBits(void*, const void* data, std::size_t) { delete[] static_cast<const std::uint8_t*>(data); }
}  // namespace

CGImageRef createPatternImageFromBits(const std::uint8_t* bits, std::size_t width, std::size_t height,
                                      CGColorSpaceRef baseColorSpace, RGBColor foreColor, RGBColor backColor) {
  if (!bits || width == 0 || height == 0 || width > 64 || height > 64) return nullptr;
  // The caller's space is retained so that the holder can release either kind in the same way.
  CGPtr<CGColorSpace> base(baseColorSpace ? CGColorSpaceRetain(baseColorSpace)
                                          : CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  // The table below has three bytes per colour, so the base space must have three components.
  if (!base || CGColorSpaceGetNumberOfComponents(base.get()) != 3) return nullptr;
  // Entry 0 is the background and entry 1 the foreground, so a set bit shows the foreground.
  const unsigned char table[6] = {UInt8(backColor.red >> 8), UInt8(backColor.green >> 8), UInt8(backColor.blue >> 8),
                                  UInt8(foreColor.red >> 8), UInt8(foreColor.green >> 8), UInt8(foreColor.blue >> 8)};
  CGPtr<CGColorSpace> indexed(CGColorSpaceCreateIndexed(base.get(), 1, table));
  if (!indexed) return nullptr;
  // Rows are padded to whole bytes: width 9 takes 2 bytes, and 8 such rows take 16. The caller's
  // bits must be laid out like this and be at least that long.
  const std::size_t rowBytes = (width + 7) / 8, size = rowBytes * height;
  // The image reads its bits later through the provider, so it gets a copy and the caller may free
  // its own.
  auto* copy = new std::uint8_t[size];
  std::copy_n(bits, size, copy);
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, copy, size, releasePatternBits));
  if (!provider) {
    // Without a provider the release callback has no owner to call it, so the copy is freed here.
    delete[] copy;
    return nullptr;
  }
  return CGImageCreate(width, height, 1, 1, rowBytes, indexed.get(), kCGImageAlphaNone, provider.get(), nullptr, false,
                       kCGRenderingIntentDefault);
}

// ---- Paths -----------------------------------------------------------------------------------

namespace {
// Passed through CGPathApply to walkElement. The verdict starts as true and can only turn false.
struct RectWalk {
  CGPoint corners[4];
  bool visited[4] = {false, false, false, false};
  bool accepted = true;
  double minX, maxX, minY, maxY;
};
void walkElement(void* info, const CGPathElement* e) {
  auto& w = *static_cast<RectWalk*>(info);
  // CGPathApply cannot be stopped early, so the remaining elements are skipped once the path is
  // refused.
  if (!w.accepted) return;
  if (e->type == kCGPathElementAddQuadCurveToPoint || e->type == kCGPathElementAddCurveToPoint) {
    w.accepted = false;
    return;
  }
  // This element carries no points, so it must leave before points[0] is read.
  if (e->type == kCGPathElementCloseSubpath) return;
  const CGPoint p = e->points[0];
  // Each point must lie on a line through an edge of the bounding box. In a box from 0 to 10, (5,
  // 0) passes and (5, 5) refuses the path.
  if (p.x != w.minX && p.x != w.maxX && p.y != w.minY && p.y != w.maxY) {
    w.accepted = false;
    return;
  }
  for (int i = 0; i < 4; ++i)
    if (p == w.corners[i]) w.visited[i] = true;
}
}  // namespace

bool ODQIsPathAxisAlignedRectangle(CGPathRef path) {
  const CGRect b = CGPathGetPathBoundingBox(path);
  // A path without points has a null bounding box and is answered before the walk.
  if (CGRectIsNull(b)) return false;
  RectWalk w;
  w.minX = CGRectGetMinX(b), w.maxX = CGRectGetMaxX(b), w.minY = CGRectGetMinY(b), w.maxY = CGRectGetMaxY(b);
  w.corners[0] = {w.minX, w.minY};
  w.corners[1] = {w.maxX, w.minY};
  w.corners[2] = {w.minX, w.maxY};
  w.corners[3] = {w.maxX, w.maxY};
  CGPathApply(path, &w, walkElement);
  // Points on the edges are not enough: each of the four corners must have been met too.
  return w.accepted && w.visited[0] && w.visited[1] && w.visited[2] && w.visited[3];
}

// A horizontal or vertical line counts as empty, because its box has no height or no width.
bool ODQIsPathBoundingBoxEmpty(CGPathRef path) { return CGRectIsEmpty(CGPathGetPathBoundingBox(path)); }

bool ODQDoesPathHitRect(CGPathRef path, CGRect r) {
  const CGRect b = CGPathGetPathBoundingBox(path);
  // The cheap box test comes first and spares the point tests when the two cannot meet.
  if (CGRectIsNull(b) || CGRectIsNull(CGRectIntersection(b, r))) return false;
  r = CGRectStandardize(r);
  // The centre and the four corners are the samples, and one inside the path is enough. The true
  // below selects the even-odd rule, so a hole does not count as inside.
  const CGPoint points[5] = {{CGRectGetMidX(r), CGRectGetMidY(r)},
                             {CGRectGetMinX(r), CGRectGetMinY(r)},
                             {CGRectGetMinX(r), CGRectGetMaxY(r)},
                             {CGRectGetMaxX(r), CGRectGetMinY(r)},
                             {CGRectGetMaxX(r), CGRectGetMaxY(r)}};
  for (const CGPoint& p : points)
    if (CGPathContainsPoint(path, nullptr, p, true)) return true;
  return false;
}

bool ODQDoesPathCoverAnyPixelOfRect(CGPathRef path, CGRect r) {
  const CGRect b = CGPathGetPathBoundingBox(path);
  if (CGRectIsNull(b)) return false;
  const CGRect i = CGRectIntersection(b, r);
  if (CGRectIsNull(i)) return false;
  const double maxX = CGRectGetMaxX(i), maxY = CGRectGetMaxY(i);
  // Samples lie on whole coordinates, with the upper ends left out: an overlap from 2.3 to 5 tests
  // 2, 3 and 4. The work grows with the area of the overlap and stops at the first point found
  // inside.
  for (double x = std::trunc(CGRectGetMinX(i)); x < maxX; ++x)
    for (double y = std::trunc(CGRectGetMinY(i)); y < maxY; ++y)
      if (CGPathContainsPoint(path, nullptr, {x, y}, true)) return true;
  return false;
}

void ODQSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) { CGContextSetTextDrawingMode(c, mode); }
// The components run from 0 to 1 here, not to 65535 as in RGBColor.
void ODQSetRGBFillColor(CGContextRef c, float r, float g, float b, float a) { CGContextSetRGBFillColor(c, r, g, b, a); }

}  // namespace od
