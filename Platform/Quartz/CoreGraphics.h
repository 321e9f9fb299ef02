// Bitmap contexts and images of our own, under the Core Graphics names the core calls.
//
// Objects are reference counted: every Create/Copy returns a reference the caller
// releases with the matching Release; Retain adds one. Release of null does nothing.
// RAII holders (CGPtr) are provided for code that prefers scope-bound ownership.
//
// Pixel memory: row 0 of a context's data is the top row of the picture; Quartz
// coordinates have their origin at the bottom left, so user y maps to memory row
// height - 1 - floor(y) under the identity transform. Images keep rows top-down.
//
// Context layouts accepted by CGBitmapContextCreate (others answer null):
//   grey   8 bpc  8 bpp  alpha none
//   grey  16 bpc 16 bpp  alpha none, 16-bit little-endian (4096) or big-endian
//   RGB    5 bpc 16 bpp  skip first (big-endian 16-bit word x5-5-5)
//   RGB    8 bpc 32 bpp  premultiplied first/last, skip first/last
//   RGB   16 bpc 64 bpp  premultiplied first/last, skip first/last, little or big endian
//   CMYK   8 bpc 32 bpp  alpha none;  CMYK 16 bpc 64 bpp alpha none, little or big endian
// Images may in addition be 1/2/4/8-bit grey or indexed, 8-bit RGB of 24 bpp, straight
// (non-premultiplied) alpha, or image masks of 1 or 8 bits.
//
// Drawing (CGContextDrawImage) resamples by the context's interpolation quality:
//   kCGInterpolationNone, or an image made without interpolation: nearest neighbour
//     (the source pixel whose area holds the destination pixel's centre);
//   kCGInterpolationDefault, Low and Medium: bilinear (triangle filter; when the image
//     is reduced the triangle widens by the reduction, so it averages like an area filter);
//   kCGInterpolationHigh: Lanczos-3, widened the same way when reducing.
// Filters are separable, work on premultiplied linear samples (no gamma) in float and
// clamp at the image edges. A draw that maps pixels one to one (scale 1, whole-pixel
// offset) copies samples exactly whatever the quality. Colour models convert plainly:
// grey = (30 R + 59 G + 11 B) / 100, RGB from CMYK = (1 - C)(1 - K) per component, CMYK
// from RGB by the largest component (K = 1 - max). Compositing is source-over on
// premultiplied samples; contexts without alpha count as opaque. The unused component of
// skip layouts is written as the maximum (the unused bit of 5-5-5 as 0).
//
// Clipping: a rectangle and a coverage mask per graphics state.
//
// Paths hold moves, lines, quadratic and cubic curves and closes; arcs become cubic
// curves. Filling, stroking and clipping to a path render its coverage into an 8-bit
// antialiased mask (cairo does the flattening and scan conversion) which our own row
// kernels composite into the context, whatever its kind: a solid colour through one
// integer kernel per sample size, patterns, gradients and other blend modes through
// the float working pixels. Text is laid out by pango and drawn as glyph outlines.
// The CTM is a full affine transform; image drawing and rectangle clips use only its
// scale and translation (a rotated CTM fills rectangles as paths).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace od {

/// Whether cairo and pango could be loaded: the first call loads them (the first path,
/// text or PDF page drawn otherwise does), later calls answer at once.
bool cairoAvailable();

// ---- Geometry --------------------------------------------------------------------

using CGFloat = double;

struct CGPoint {
  CGFloat x = 0, y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};
struct CGSize {
  CGFloat width = 0, height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect&, const CGRect&) = default;
};

/// The null rectangle: the result of intersecting rectangles that do not meet.
extern const CGRect CGRectNull;
extern const CGRect CGRectZero;

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
CGRect CGRectStandardize(CGRect r);
CGFloat CGRectGetMinX(CGRect r);
CGFloat CGRectGetMinY(CGRect r);
CGFloat CGRectGetMaxX(CGRect r);
CGFloat CGRectGetMaxY(CGRect r);
CGFloat CGRectGetWidth(CGRect r);
CGFloat CGRectGetHeight(CGRect r);
bool CGRectIsNull(CGRect r);
/// True for the null rectangle and for rectangles of zero width or height.
bool CGRectIsEmpty(CGRect r);
CGRect CGRectIntersection(CGRect a, CGRect b);
bool CGRectContainsRect(CGRect outer, CGRect inner);
/// The smallest rectangle with whole-number coordinates that contains r.
CGRect CGRectIntegral(CGRect r);

/// x' = a x + c y + tx, y' = b x + d y + ty.
struct CGAffineTransform {
  CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
extern const CGAffineTransform CGAffineTransformIdentity;
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t);
CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);
/// t1 then t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
/// The inverse; the transform itself when it cannot be inverted.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);
bool CGAffineTransformIsIdentity(CGAffineTransform t);
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t);
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy);
CGRect CGRectUnion(CGRect a, CGRect b);
bool CGRectIntersectsRect(CGRect a, CGRect b);
bool CGRectContainsPoint(CGRect r, CGPoint p);
CGFloat CGRectGetMidX(CGRect r);
CGFloat CGRectGetMidY(CGRect r);

// ---- Constants -------------------------------------------------------------------

using CGBitmapInfo = std::uint32_t;
enum CGImageAlphaInfo : std::uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
};
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 4096;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;

enum CGColorSpaceModel : std::int32_t {
  kCGColorSpaceModelUnknown = -1,
  kCGColorSpaceModelMonochrome = 0,
  kCGColorSpaceModelRGB = 1,
  kCGColorSpaceModelCMYK = 2,
  kCGColorSpaceModelIndexed = 5,
};

enum CGColorRenderingIntent : std::int32_t {
  kCGRenderingIntentDefault = 0,
  kCGRenderingIntentAbsoluteColorimetric = 1,
  kCGRenderingIntentRelativeColorimetric = 2,
  kCGRenderingIntentPerceptual = 3,
  kCGRenderingIntentSaturation = 4,
};

enum CGInterpolationQuality : std::int32_t {
  kCGInterpolationDefault = 0,
  kCGInterpolationNone = 1,
  kCGInterpolationLow = 2,
  kCGInterpolationHigh = 3,
  kCGInterpolationMedium = 4,
};

/// The blend modes this layer composites with (Porter-Duff on premultiplied samples;
/// difference and luminosity blend the colours where both cover, as Quartz does).
enum CGBlendMode : std::int32_t {
  kCGBlendModeNormal = 0,
  kCGBlendModeDifference = 10,
  kCGBlendModeLuminosity = 15,
  kCGBlendModeClear = 16,
  kCGBlendModeCopy = 17,
  kCGBlendModeSourceAtop = 20,
  kCGBlendModeXOR = 25,
};

// ---- Reference-counted objects ----------------------------------------------------

/// Base of every reference-counted object of this layer.
class CGObject {
 public:
  CGObject() = default;
  CGObject(const CGObject&) = delete;
  CGObject& operator=(const CGObject&) = delete;
  void retain() { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  virtual ~CGObject() = default;

 private:
  std::atomic<long> count_{1};
};

struct CGColorSpace;
struct CGColor;
struct CGDataProvider;
struct CGImage;
struct CGContext;
struct CGPath;

using CGColorSpaceRef = CGColorSpace*;
using CGColorRef = CGColor*;
using CGDataProviderRef = CGDataProvider*;
using CGImageRef = CGImage*;
using CGContextRef = CGContext*;
using CGPathRef = const CGPath*;
using CGMutablePathRef = CGPath*;

// Retain and release by type, for CGPtr (found by argument-dependent lookup).
void cgRetainRef(CGColorSpace* p);
void cgReleaseRef(CGColorSpace* p);
void cgRetainRef(CGColor* p);
void cgReleaseRef(CGColor* p);
void cgRetainRef(CGDataProvider* p);
void cgReleaseRef(CGDataProvider* p);
void cgRetainRef(CGImage* p);
void cgReleaseRef(CGImage* p);
void cgRetainRef(CGContext* p);
void cgReleaseRef(CGContext* p);
void cgRetainRef(CGPath* p);
void cgReleaseRef(CGPath* p);

/// Scope-bound owner of one reference (adopts a Create result; releases on destruction).
template <class T>
class CGPtr {
 public:
  CGPtr() = default;
  explicit CGPtr(T* p) : p_(p) {}
  CGPtr(const CGPtr& o) : p_(o.p_) {
    if (p_) cgRetainRef(p_);
  }
  CGPtr(CGPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  CGPtr& operator=(CGPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~CGPtr() {
    if (p_) cgReleaseRef(p_);
  }
  static CGPtr retained(T* p) {
    if (p) cgRetainRef(p);
    return CGPtr(p);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  /// Gives up ownership: the caller now releases.
  T* take() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

// ---- Colour spaces and colours ----------------------------------------------------

extern const char* const kCGColorSpaceGenericGray;
extern const char* const kCGColorSpaceGenericRGB;
extern const char* const kCGColorSpaceGenericCMYK;

CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK();
/// One of the kCGColorSpaceGeneric... names; null for any other.
CGColorSpaceRef CGColorSpaceCreateWithName(const char* name);
/// An indexed space of lastIndex + 1 entries; table holds that many entries of the base
/// space's components, one byte each. Null for a bad base or lastIndex above 255.
CGColorSpaceRef CGColorSpaceCreateIndexed(CGColorSpaceRef base, std::size_t lastIndex,
                                          const unsigned char* table);
/// A space labelled with an ICC profile; the model comes from the profile header's data
/// colour space ('GRAY', 'RGB ', 'CMYK'). Null when the data is no such profile.
CGColorSpaceRef CGColorSpaceCreateWithICCData(const std::uint8_t* data, std::size_t size);
/// A copy of the ICC profile a space was made from; empty for every other space.
std::vector<std::uint8_t> CGColorSpaceCopyICCData(CGColorSpaceRef s);
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef s);
void CGColorSpaceRelease(CGColorSpaceRef s);
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef s);
/// Colour components of the model (indexed: 1).
std::size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef s);
CGColorSpaceRef CGColorSpaceGetBaseColorSpace(CGColorSpaceRef s);

extern const char* const kCGColorWhite;
extern const char* const kCGColorBlack;
extern const char* const kCGColorClear;
/// Components: the space's colour components then alpha.
CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components);
CGColorRef CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
CGColorRef CGColorCreateGenericGray(CGFloat grey, CGFloat a);
/// One of kCGColorWhite, kCGColorBlack, kCGColorClear; not to be released.
CGColorRef CGColorGetConstantColor(const char* name);
CGColorRef CGColorRetain(CGColorRef c);
void CGColorRelease(CGColorRef c);
std::size_t CGColorGetNumberOfComponents(CGColorRef c);
const CGFloat* CGColorGetComponents(CGColorRef c);
CGColorSpaceRef CGColorGetColorSpace(CGColorRef c);
CGFloat CGColorGetAlpha(CGColorRef c);

// ---- Data providers and images -----------------------------------------------------

using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, std::size_t size);

/// A provider over caller memory; the callback (may be null) runs when the last
/// reference goes.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, std::size_t size,
                                               CGDataProviderReleaseDataCallback release);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef p);
void CGDataProviderRelease(CGDataProviderRef p);
const std::uint8_t* CGDataProviderGetBytePtr(CGDataProviderRef p);
std::size_t CGDataProviderGetSize(CGDataProviderRef p);

/// Null for layouts it cannot read (see the header comment) or rows that do not fit the
/// provider's data.
CGImageRef CGImageCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                         std::size_t bitsPerPixel, std::size_t bytesPerRow, CGColorSpaceRef space,
                         CGBitmapInfo info, CGDataProviderRef provider, const CGFloat* decode,
                         bool shouldInterpolate, CGColorRenderingIntent intent);
/// An image mask: samples of 0 let painting through, the maximum blocks it.
CGImageRef CGImageMaskCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                             std::size_t bitsPerPixel, std::size_t bytesPerRow,
                             CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate);
/// The part of the image inside rect (image coordinates: origin top left, rows down),
/// rounded out to whole pixels and clipped to the image; null when nothing is left.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space);
/// components holds a minimum and a maximum per colour component, in sample units
/// (0 to 2^bpc - 1); pixels whose every component lies in its range become transparent.
CGImageRef CGImageCreateWithMaskingColors(CGImageRef image, const CGFloat* components);
CGImageRef CGImageRetain(CGImageRef i);
void CGImageRelease(CGImageRef i);
std::size_t CGImageGetWidth(CGImageRef i);
std::size_t CGImageGetHeight(CGImageRef i);
std::size_t CGImageGetBitsPerComponent(CGImageRef i);
std::size_t CGImageGetBitsPerPixel(CGImageRef i);
std::size_t CGImageGetBytesPerRow(CGImageRef i);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef i);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef i);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef i);
CGDataProviderRef CGImageGetDataProvider(CGImageRef i);
/// The first byte of the image's pixels (after any crop offset).
const std::uint8_t* CGImageGetBytePtr(CGImageRef i);
bool CGImageIsMask(CGImageRef i);
bool CGImageGetShouldInterpolate(CGImageRef i);
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef i);

// ---- Paths -------------------------------------------------------------------------

enum CGPathElementType : std::int32_t {
  kCGPathElementMoveToPoint = 0,
  kCGPathElementAddLineToPoint = 1,
  kCGPathElementAddQuadCurveToPoint = 2,
  kCGPathElementAddCurveToPoint = 3,
  kCGPathElementCloseSubpath = 4,
};
struct CGPathElement {
  CGPathElementType type;
  CGPoint* points;  // 1 (move, line), 2 (quadratic), 3 (cubic) or 0 (close) points
};
using CGPathApplierFunction = void (*)(void* info, const CGPathElement* element);

CGMutablePathRef CGPathCreateMutable();
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef p);
void CGPathMoveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat cx, CGFloat cy, CGFloat x,
                               CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat c1x, CGFloat c1y, CGFloat c2x,
                           CGFloat c2y, CGFloat x, CGFloat y);
/// Arc of the circle (x, y, radius) from startAngle to endAngle (radians), counter-
/// clockwise in y-up space unless clockwise; a line joins it to the current point.
void CGPathAddArc(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
/// The arc of the radius tangent to the lines (current point, p1) and (p1, p2).
void CGPathAddArcToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius);
void CGPathAddRect(CGMutablePathRef p, const CGAffineTransform* m, CGRect r);
/// The rectangles one after the other, as CGPathAddRect adds each.
void CGPathAddRects(CGMutablePathRef p, const CGAffineTransform* m, const CGRect* rects, std::size_t count);
void CGPathAddEllipseInRect(CGMutablePathRef p, const CGAffineTransform* m, CGRect r);
void CGPathAddPath(CGMutablePathRef p, const CGAffineTransform* m, CGPathRef other);
void CGPathCloseSubpath(CGMutablePathRef p);
CGPathRef CGPathRetain(CGPathRef p);
void CGPathRelease(CGPathRef p);
bool CGPathIsEmpty(CGPathRef p);
/// Not a Core Graphics call: empties the path and keeps its storage, for a path built anew
/// at every mouse step.
void ODCGPathRemoveAllPoints(CGMutablePathRef p);
/// Bounds of all points, control points included; CGRectNull for an empty path.
CGRect CGPathGetBoundingBox(CGPathRef p);
/// Bounds of the drawn shape (curves by their extreme points); CGRectNull when empty.
CGRect CGPathGetPathBoundingBox(CGPathRef p);
bool CGPathContainsPoint(CGPathRef p, const CGAffineTransform* m, CGPoint point, bool eoFill);
void CGPathApply(CGPathRef p, void* info, CGPathApplierFunction function);

// ---- Patterns and gradients --------------------------------------------------------

struct CGPattern;
struct CGGradient;
using CGPatternRef = CGPattern*;
using CGGradientRef = CGGradient*;
void cgRetainRef(CGPattern* p);
void cgReleaseRef(CGPattern* p);
void cgRetainRef(CGGradient* p);
void cgReleaseRef(CGGradient* p);

enum CGPatternTiling : std::int32_t {
  kCGPatternTilingNoDistortion = 0,
  kCGPatternTilingConstantSpacingMinimalDistortion = 1,
  kCGPatternTilingConstantSpacing = 2,
};
using CGPatternDrawPatternCallback = void (*)(void* info, CGContextRef c);
using CGPatternReleaseInfoCallback = void (*)(void* info);
struct CGPatternCallbacks {
  unsigned int version;
  CGPatternDrawPatternCallback drawPattern;
  CGPatternReleaseInfoCallback releaseInfo;
};
/// A coloured pattern cell of xStep x yStep pixels of the context's base space, drawn once
/// per fill by the callback into a 16-bit RGBA cell and repeated; the matrix moves the
/// cells (its translation; patterns are not scaled). Uncoloured patterns are not made.
CGPatternRef CGPatternCreate(void* info, CGRect bounds, CGAffineTransform matrix, CGFloat xStep, CGFloat yStep,
                             CGPatternTiling tiling, bool isColored, const CGPatternCallbacks* callbacks);
CGPatternRef CGPatternRetain(CGPatternRef p);
void CGPatternRelease(CGPatternRef p);
/// A pattern space; base must be null (coloured patterns).
CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef base);

enum CGGradientDrawingOptions : std::uint32_t {
  kCGGradientDrawsBeforeStartLocation = 1,
  kCGGradientDrawsAfterEndLocation = 2,
};
/// Colours in one space at locations 0..1 (null locations: evenly spaced).
CGGradientRef CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat* components,
                                                  const CGFloat* locations, std::size_t count);
CGGradientRef CGGradientCreateWithColors(CGColorSpaceRef space, const CGColorRef* colors, const CGFloat* locations,
                                         std::size_t count);
CGGradientRef CGGradientRetain(CGGradientRef g);
void CGGradientRelease(CGGradientRef g);

// ---- Bitmap contexts --------------------------------------------------------------

using CGBitmapContextReleaseDataCallback = void (*)(void* releaseInfo, void* data);

/// A bitmap context over data (null: the context allocates zero-filled memory of
/// bytesPerRow x height). bytesPerRow 0 means tightly packed rows. Null for layouts
/// outside the table of the header comment, rows too short for the width, or sizes
/// whose memory cannot be had.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height,
                                   std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                   CGColorSpaceRef space, CGBitmapInfo info);
/// The same; releaseCallback(releaseInfo, data) runs when the context goes.
CGContextRef CGBitmapContextCreateWithData(void* data, std::size_t width, std::size_t height,
                                           std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                           CGColorSpaceRef space, CGBitmapInfo info,
                                           CGBitmapContextReleaseDataCallback releaseCallback,
                                           void* releaseInfo);
CGContextRef CGContextRetain(CGContextRef c);
void CGContextRelease(CGContextRef c);

void* CGBitmapContextGetData(CGContextRef c);
std::size_t CGBitmapContextGetWidth(CGContextRef c);
std::size_t CGBitmapContextGetHeight(CGContextRef c);
std::size_t CGBitmapContextGetBitsPerComponent(CGContextRef c);
std::size_t CGBitmapContextGetBitsPerPixel(CGContextRef c);
std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c);
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c);
/// An image over a copy of the context's pixels, with its geometry and bitmap info.
CGImageRef CGBitmapContextCreateImage(CGContextRef c);

/// Pixels a bitmap context is given only when they are first needed (this system's own
/// addition): fill(info, data, bytesPerRow) runs once, at the first access of the pixels
/// (CGBitmapContextGetData, any drawing into or from the context, an image made from it),
/// then release(info). Until then the context's memory is not touched, so a picture that
/// goes from a reader to a writer unchanged costs no pixels of the context's layout.
/// release(info) also runs when the context goes with the fill still pending. False (and
/// nothing set) for a context without its own pixels or with a fill already pending.
using CGBitmapContextDeferredFill = void (*)(void* info, void* data, std::size_t bytesPerRow);
bool CGBitmapContextSetDeferredFill(CGContextRef c, CGBitmapContextDeferredFill fill, void (*release)(void* info),
                                    void* info);
/// The info of the context's pending fill when that fill is `fill`, else null: lets the
/// one who deferred the pixels read them in its own layout without filling the context.
/// The info stays valid only while nothing else uses the context's pixels (a first use
/// fills them and releases it).
void* CGBitmapContextGetDeferredFillInfo(CGContextRef c, CGBitmapContextDeferredFill fill);
/// Pixels made in row order, a few rows at a time, for a picture that flows through
/// steps that each read their source's rows top to bottom (a reader, a scaling, a filter,
/// a writer) so that no step holds a whole picture: fill(info, data, bytesPerRow, first,
/// end) makes rows [first, end) (it may make more) and answers the end of the rows now
/// made. Any use of the pixels through the ordinary ways fills every row left; a
/// CGBitmapContextGetDataRows caller inside a CGBitmapContextRowReads scope fills only
/// the rows it asks for. release(info) runs once the last row is made, or when the
/// context goes. False (nothing set) as for CGBitmapContextSetDeferredFill.
using CGBitmapContextRowFill = std::size_t (*)(void* info, std::uint8_t* data, std::size_t bytesPerRow,
                                               std::size_t first, std::size_t end);
bool CGBitmapContextSetRowFill(CGContextRef c, CGBitmapContextRowFill fill, void (*release)(void* info), void* info);
/// Whether rows of a row fill are still to be made.
bool CGBitmapContextHasPendingRows(CGContextRef c);
/// The context's pixels with at least rows [0, end) made (the rest of a row fill stays
/// pending); the rows beyond may not be read.
void* CGBitmapContextGetDataRows(CGContextRef c, std::size_t end);
/// While it lives, uses of the context's pixels (drawing from or into it, its data) fill
/// no pending rows: for a step that asked for the rows it touches with
/// CGBitmapContextGetDataRows first.
class CGBitmapContextRowReads {
 public:
  explicit CGBitmapContextRowReads(CGContextRef c);
  ~CGBitmapContextRowReads();
  CGBitmapContextRowReads(const CGBitmapContextRowReads&) = delete;
  CGBitmapContextRowReads& operator=(const CGBitmapContextRowReads&) = delete;

 private:
  CGContextRef c_;
};

void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat angle);
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(CGContextRef c);
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality q);
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c);
void CGContextSetRenderingIntent(CGContextRef c, CGColorRenderingIntent intent);
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode);
void CGContextSetAlpha(CGContextRef c, CGFloat alpha);
void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(CGContextRef c, CGFloat grey, CGFloat a);
void CGContextSetCMYKFillColor(CGContextRef c, CGFloat cy, CGFloat m, CGFloat y, CGFloat k, CGFloat a);

void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat grey, CGFloat a);
/// A pattern space makes fills paint the fill pattern; any other space a plain colour.
void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space);
/// components: the pattern's alpha (coloured patterns).
void CGContextSetFillPattern(CGContextRef c, CGPatternRef pattern, const CGFloat* components);

enum CGLineCap : std::int32_t { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : std::int32_t { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode : std::int32_t {
  kCGPathFill = 0,
  kCGPathEOFill = 1,
  kCGPathStroke = 2,
  kCGPathFillStroke = 3,
  kCGPathEOFillStroke = 4,
};
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit);
/// count 0 (or null lengths) gives solid lines.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, std::size_t count);
void CGContextSetShouldAntialias(CGContextRef c, bool antialias);
/// Shadows under later drawing: offset in base space (y up), blur radius in pixels;
/// the colour null or with alpha 0 turns shadows off. SetShadow uses black of alpha 1/3.
void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGColorRef color);
void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur);

/// Paints the rectangle with the fill colour through the clip and blend mode.
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width);
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect);
/// Makes the rectangle transparent (all sample bits 0) inside the clip.
void CGContextClearRect(CGContextRef c, CGRect rect);
/// Draws the image scaled into rect (user space).
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);

// The current path: points are taken through the CTM when they are added; the path is
// emptied by every fill, stroke and clip.
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cx, CGFloat cy, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y, CGFloat x,
                              CGFloat y);
/// clockwise: 0 counter-clockwise, else clockwise (y-up user space).
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise);
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
void CGContextClosePath(CGContextRef c);
void CGContextAddPath(CGContextRef c, CGPathRef path);
void CGContextAddRect(CGContextRef c, CGRect rect);
bool CGContextIsPathEmpty(CGContextRef c);
/// The current path in user space (null when it is empty).
CGPathRef CGContextCopyPath(CGContextRef c);
void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextStrokePath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
/// Fills the clip area with the gradient along start -> end (user space).
void CGContextDrawLinearGradient(CGContextRef c, CGGradientRef g, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options);
/// Fills the clip area with the gradient between the start circle (t = 0) and the end
/// circle (t = 1); each point takes the largest t of a circle through it.
void CGContextDrawRadialGradient(CGContextRef c, CGGradientRef g, CGPoint startCenter, CGFloat startRadius,
                                 CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options);
/// Intersects the clip with the current path by the even-odd rule and empties the path.
void CGContextEOClip(CGContextRef c);
/// The same by the non-zero winding rule.
void CGContextClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);
/// Intersects the clip with the mask stretched over rect. An image mask lets painting
/// through where its samples are 0; any other image acts by its alpha when it has one,
/// else by its grey level (white paints). The mask is sampled at pixel centres.
void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask);
/// The clip's bounds in user space.
CGRect CGContextGetClipBoundingBox(CGContextRef c);

// ---- Text ----------------------------------------------------------------------------
// Text is UTF-8 here; callers convert legacy encodings first. Fonts are found through
// fontconfig by family name (a missing family falls back to the system's default face).

enum CGTextDrawingMode : std::int32_t {
  kCGTextFill = 0,
  kCGTextStroke = 1,
  kCGTextFillStroke = 2,
  kCGTextInvisible = 3,
};
enum CGTextEncoding : std::int32_t { kCGEncodingFontSpecific = 0, kCGEncodingMacRoman = 1 };
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode);
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetTextMatrix(CGContextRef c);
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(CGContextRef c);
/// The font family and size of CGContextShowTextAtPoint.
void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding encoding);
/// Draws the text with its baseline origin at (x, y) in the text drawing mode; the
/// text position moves to the end of the text.
void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* utf8, std::size_t length);

// ---- PDF contexts ----------------------------------------------------------------------
// A PDF context draws the pages of a PDF file through cairo's PDF surface: paths stay
// paths, text stays text (pango's glyphs with their fonts embedded, so it can be found and
// copied), images become pictures of the page. Between CGPDFContextBeginPage and
// CGPDFContextEndPage it draws as a bitmap context whose pixels are points (origin at the
// bottom left of the page); its width and height are then the page box rounded up, and it
// has no pixel data (CGBitmapContextGetData answers null, CGBitmapContextCreateImage null).
// Outside a page nothing is drawn. Not drawn on pages: gradients, pattern fills, shadows
// and clips to masks; blend modes other than normal paint as normal.

/// A context writing the file at path (made or emptied now); null when it cannot be made.
CGContextRef CGPDFContextCreateWithPath(const char* path);
bool CGContextIsPDFContext(CGContextRef c);
/// Begins a page of the box's size in points (the box's origin becomes the page's bottom
/// left corner); a page still open is ended first. An empty or infinite box begins none.
void CGPDFContextBeginPage(CGContextRef c, CGRect mediaBox);
void CGPDFContextEndPage(CGContextRef c);
/// Pages ended so far.
std::size_t CGPDFContextGetPageCount(CGContextRef c);
/// Ends an open page and finishes the file; true when every page and the file's end were
/// written. Drawing afterwards does nothing.
bool CGPDFContextClose(CGContextRef c);

}  // namespace od
