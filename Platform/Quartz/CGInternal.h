// Inside of the bitmap-context layer: object records and the row kernels that read,
// convert, resample and write pixels. Nothing outside Platform/Quartz includes this.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

struct _cairo;  // cairo_t, used only inside the drawing files

namespace od {

struct CGColorSpace final : CGObject {
  CGColorSpaceModel model = kCGColorSpaceModelUnknown;
  CGPtr<CGColorSpace> base;              // indexed only
  std::vector<std::uint8_t> table;       // indexed only: entries x base components
  std::vector<std::uint8_t> iccProfile;  // spaces made from a profile
  std::string name;
};

struct CGColor final : CGObject {
  CGPtr<CGColorSpace> space;
  CGFloat components[5] = {0, 0, 0, 0, 1};  // colour components then alpha
  std::size_t count = 0;                    // colour components + alpha
};

struct CGDataProvider final : CGObject {
  void* info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  CGDataProviderReleaseDataCallback callback = nullptr;
  ~CGDataProvider() override;
};

/// How the samples of an image or context lie in memory.
struct PixelLayout {
  CGColorSpaceModel model = kCGColorSpaceModelUnknown;  // after indexing: the base model
  int colours = 0;        // colour components of the model (1, 3, 4)
  int components = 0;     // stored components per pixel (colours + alpha or unused)
  int bpc = 0;            // 1, 2, 4, 5, 8, 16
  int bpp = 0;
  int firstColour = 0;    // component index of the first colour
  int alphaIndex = -1;    // component index of alpha, -1 without
  int skipIndex = -1;     // component index of the unused component, -1 without
  bool premultiplied = false;
  bool little16 = false;  // 16-bit components least significant byte first
  bool mask = false;      // image mask: samples are coverage, 0 paints
  bool indexed = false;
  const std::uint8_t* palette = nullptr;  // indexed: entries of `colours` bytes
  int paletteEntries = 0;
};

/// The layout of an image; false for combinations this layer cannot read.
bool describeImageLayout(std::size_t bpc, std::size_t bpp, CGColorSpaceRef space, CGBitmapInfo info,
                         bool mask, PixelLayout& out);
/// The layout of a bitmap context; false for combinations it cannot write.
bool describeContextLayout(std::size_t bpc, CGColorSpaceRef space, CGBitmapInfo info, PixelLayout& out);

struct CGImage final : CGObject {
  std::size_t width = 0, height = 0, bpc = 0, bpp = 0, rowBytes = 0;
  CGBitmapInfo info = 0;
  CGPtr<CGColorSpace> space;
  CGPtr<CGDataProvider> provider;
  std::size_t offset = 0;  // byte offset of the first pixel in the provider's data
  bool mask = false;
  bool interpolate = true;
  CGColorRenderingIntent intent = kCGRenderingIntentDefault;
  bool hasMaskingColors = false;
  CGFloat maskingColors[8] = {};
  PixelLayout layout;
  const std::uint8_t* bytes() const { return provider->data + offset; }
};

struct PathElement {
  CGPathElementType type;
  CGPoint p[3];  // 1, 2 or 3 points by type; none for a close
};

/// Elements of a path with its current point and the start of its last subpath.
struct PathData {
  std::vector<PathElement> els;
  CGPoint start, current;
  bool hasCurrent = false;

  void move(CGPoint p);
  void line(CGPoint p);
  void quad(CGPoint c, CGPoint p);
  void cubic(CGPoint c1, CGPoint c2, CGPoint p);
  void close();
  /// Appends the arc of the circle (centre, radius) in the space of t (points through t).
  void arc(const CGAffineTransform& t, CGPoint centre, CGFloat r, CGFloat a0, CGFloat a1, bool clockwise);
  /// The tangent arc of CGPathAddArcToPoint; points and the current point through t.
  void arcTo(const CGAffineTransform& t, CGPoint p1, CGPoint p2, CGFloat r);
  void ellipse(const CGAffineTransform& t, CGRect r);
  void rect(const CGAffineTransform& t, CGRect r);
  void append(const PathData& o, const CGAffineTransform* t);
  /// Room for this many more elements without another allocation.
  void reserveMore(std::size_t elements);
  bool empty() const { return els.empty(); }
  void clear() { *this = PathData(); }
};

struct CGPath final : CGObject {
  PathData d;
};

struct CGPattern final : CGObject {
  void* info = nullptr;
  CGRect bounds;
  CGAffineTransform matrix;
  CGFloat xStep = 0, yStep = 0;
  CGPatternCallbacks callbacks{};
  ~CGPattern() override;
};

struct CGGradient final : CGObject {
  CGColorSpaceModel model = kCGColorSpaceModelRGB;
  std::vector<CGFloat> locations;
  std::vector<CGFloat> colours;  // per stop: 4 straight colour slots then alpha
};

/// Integer rectangle in device space: columns x0..x1-1, memory rows y0..y1-1 (row 0 top).
struct DeviceRect {
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

inline DeviceRect intersect(DeviceRect a, DeviceRect b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

/// Release callback of data providers that own a malloc'ed copy.
inline void freeMallocData(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

/// Coverage of a clip mask, held over its bounding box only: everything outside the box is
/// clipped away. The box lies inside the context and may be empty (all clipped).
struct ClipMask {
  DeviceRect box;
  std::vector<std::uint8_t> bytes;  // the box's rows, x1 - x0 bytes each

  /// An all-clear mask (coverage 0) over box, which is emptied when it is empty.
  explicit ClipMask(DeviceRect b);
  std::size_t stride() const { return std::size_t(box.x1 - box.x0); }
  /// The byte of column x in memory row y, both inside the box.
  const std::uint8_t* rowAt(long y, long x) const {
    return bytes.data() + std::size_t(y - box.y0) * stride() + std::size_t(x - box.x0);
  }
  std::uint8_t* rowAt(long y, long x) { return const_cast<std::uint8_t*>(std::as_const(*this).rowAt(y, x)); }
  /// The coverage of columns x0..x0+n-1 of memory row y: a pointer into the mask when the
  /// span lies inside the box, else the span written into tmp (0 outside the box).
  const std::uint8_t* span(long y, long x0, std::size_t n, std::vector<std::uint8_t>& tmp) const;
};

struct GState {
  CGAffineTransform ctm;
  DeviceRect clip;
  std::shared_ptr<const ClipMask> mask;  // coverage of the clips made from masks and paths, or none
  CGFloat fill[5] = {0, 0, 0, 0, 1};  // premultiplied, in the context's model; [4] alpha
  CGBlendMode blend = kCGBlendModeNormal;
  CGInterpolationQuality quality = kCGInterpolationDefault;
  CGColorRenderingIntent intent = kCGRenderingIntentDefault;
  CGFloat alpha = 1;
  // Stroking
  CGFloat stroke[5] = {0, 0, 0, 0, 1};  // premultiplied, as fill
  CGFloat lineWidth = 1, miterLimit = 10;
  CGLineCap cap = kCGLineCapButt;
  CGLineJoin join = kCGLineJoinMiter;
  std::vector<CGFloat> dashes;
  CGFloat dashPhase = 0;
  bool antialias = true;
  // Pattern fills
  bool fillIsPattern = false;
  CGPtr<CGPattern> fillPattern;
  CGFloat patternAlpha = 1;
  // Shadow (off while shadowColour[4] is 0)
  CGSize shadowOffset;
  CGFloat shadowBlur = 0;
  CGFloat shadowColour[5] = {0, 0, 0, 0, 0};
  // Text
  std::string fontName;
  CGFloat fontSize = 0;
  CGTextDrawingMode textMode = kCGTextFill;
  CGAffineTransform textMatrix;
  CGPoint textPosition;
  // PDF contexts: clips kept as paths (device space) with their even-odd flag, since a
  // page has no pixels to hold a coverage mask.
  std::vector<std::pair<PathData, bool>> pageClips;
};

/// The PDF file and the page being drawn of a PDF context (CGPDFContext.cpp).
struct PdfTarget;
struct PdfTargetDeleter {
  void operator()(PdfTarget* t) const;
};

struct CGContext final : CGObject {
  std::size_t width = 0, height = 0, bpc = 0, bpp = 0, rowBytes = 0;
  CGBitmapInfo info = 0;
  CGPtr<CGColorSpace> space;
  /// The pixels, filled first when a deferred fill is pending: every reader and writer
  /// of the pixels goes through here.
  std::uint8_t* pixels() {
    if (deferred.pending.load(std::memory_order_acquire) && deferred.rowReaders.load(std::memory_order_acquire) == 0)
      settleDeferredFill();
    return data_;
  }
  /// The pixels with at least rows [0, end) filled; rows of a row fill beyond stay pending.
  std::uint8_t* pixelRows(std::size_t end);
  /// Whether the context has pixels at all (does not fill them).
  bool hasPixels() const { return data_ != nullptr; }
  void settleDeferredFill();
  std::uint8_t* data_ = nullptr;  // only through pixels(), but for creation and release
  struct Deferred {
    std::atomic<bool> pending{false};
    std::mutex lock;
    CGBitmapContextDeferredFill fill = nullptr;
    /// A fill in row order instead (fill is then null): the rows above rowsFilled are made.
    CGBitmapContextRowFill rowFill = nullptr;
    std::size_t rowsFilled = 0;
    /// Readers that touch only rows they had filled first: while any is at work, a use of
    /// the pixels does not fill the rest.
    std::atomic<int> rowReaders{0};
    void (*release)(void*) = nullptr;
    void* info = nullptr;
  } deferred;
  bool ownsData = false;
  std::size_t mappedBytes = 0;  // owned pixels mapped rather than allocated: their length
  CGBitmapContextReleaseDataCallback releaseCallback = nullptr;
  void* releaseInfo = nullptr;
  PixelLayout layout;
  GState state;
  std::vector<GState> saved;
  PathData path;  // current path in device space (y up, origin bottom left)
  std::unique_ptr<PdfTarget, PdfTargetDeleter> pdf;  // PDF contexts only
  ~CGContext() override;
};

inline DeviceRect fullRect(const CGContext& c) { return {0, 0, long(c.width), long(c.height)}; }

/// The bands a drawing of the area runs in side by side: one for small areas or without a
/// task runner, else up to one per band the runner allows (16 at most, 64 rows each at least).
std::size_t drawingBandCount(const DeviceRect& area);
/// Runs task(context, i) for every i in [0, count) on the task runner (on this thread
/// without one) and returns when all have ended.
void runDrawingBands(std::size_t count, void (*task)(void* context, std::size_t index), void* context);

/// Clips the context's state further by fresh: the clip mask becomes the product of the
/// two (fresh alone when there was none).
void intersectClipMask(CGContext& c, ClipMask&& fresh);

// ---- Coverage and painting (CGDrawing.cpp) -----------------------------------------

/// 8-bit coverage of a rectangle of device pixels (memory rows, row 0 at the top).
struct Coverage {
  DeviceRect box;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bytes;
};

enum class PaintKind { Fill, EOFill, Stroke };

/// Renders the path (device space) by the rule or the graphics state's pen into
/// coverage over the part of the context the clip rectangle allows; false when nothing
/// is covered. The builder form lets text add glyph outlines in its own transform.
bool renderPathCoverage(const CGContext& c, const PathData& path, PaintKind kind, Coverage& out);
/// build adds the shape to the cairo context in device memory coordinates (x right, y
/// down) and leaves its matrix at the identity; the pen uses the CTM as the path does.
bool renderBuiltCoverage(const CGContext& c, const std::function<void(::_cairo*)>& build, PaintKind kind,
                         Coverage& out);
/// Paints a solid premultiplied colour (the context's model) through the coverage, the
/// clip mask, the global alpha and the blend mode, with the shadow when one is set.
void paintCoverage(CGContext& c, const Coverage& cov, const CGFloat colour[5]);
/// Paints with the fill source of the graphics state (colour or pattern).
void paintCoverageWithFill(CGContext& c, const Coverage& cov);
/// Paints only the shadow of the graphics state (when one is set) of the coverage: for a
/// shape drawn in parts (fill and outline) whose shadow is of the whole.
void paintCoverageShadow(CGContext& c, const Coverage& cov);
/// Blurs 8-bit samples (rows of stride bytes) in place as a shadow's blur of that radius
/// in samples does: two box passes each way, close to a Gaussian.
void blurShadowSamples(std::uint8_t* bytes, std::size_t width, std::size_t height, std::size_t stride, int radius);

// ---- PDF pages (CGPDFContext.cpp, CGDrawing.cpp) --------------------------------------

/// The cairo context of the page a PDF context draws, null for bitmap contexts and
/// between pages.
::_cairo* pageCairo(const CGContext& c);
/// PDF contexts: runs paint on the page inside the graphics state's clips, with the
/// colour (premultiplied, the context's model, times the global alpha) as the source.
/// paint adds its shape in memory coordinates (x right, y down from the page's top, as
/// the coverage builders do) and paints it. False (nothing run) without an open page.
bool paintOnPage(CGContext& c, const CGFloat colour[5], const std::function<void(::_cairo*)>& paint);
/// Sets the fill rule or the pen of the graphics state on a cairo context; false when
/// the stroke cannot be drawn (singular CTM).
bool setUpPainting(::_cairo* cr, const CGContext& c, PaintKind kind);
/// Adds the device-space path (y up) to cairo in memory coordinates (y down).
void addDevicePath(::_cairo* cr, const PathData& path, double height);
/// Draws the image into the rectangle (user space) of the page.
void drawImageOnPage(CGContext& c, CGRect rect, const CGImage& image);

/// Straight colour of a model -> premultiplied working colour of the context.
void setStateColour(const CGContext& c, CGColorSpaceModel from, const CGFloat* straight, CGFloat alpha,
                    CGFloat out[5]);

// ---- Row kernels -----------------------------------------------------------------
// Working pixels are 5 floats: four colour slots (grey uses slot 0, RGB 0-2, CMYK 0-3)
// and alpha, colours premultiplied, all in 0..1.
inline constexpr int kWork = 5;
/// The most working pixels a row is painted in at once: wide rows go in spans of this many.
inline constexpr std::size_t kPaintSpan = 4096;

/// Reads count pixels from column x0 of a row into premultiplied working pixels of the
/// layout's own model (image masks: colour 0, alpha = 1 - sample / maximum).
void unpackRow(const PixelLayout& l, const std::uint8_t* row, std::size_t x0, std::size_t count,
               float* out);
/// Pixels whose raw colour samples all lie in the ranges become fully transparent.
void applyMaskingColors(const PixelLayout& l, const std::uint8_t* row, std::size_t x0,
                        std::size_t count, const CGFloat* ranges, float* px);
/// Converts premultiplied working pixels from one model to another in place.
void convertModelRow(CGColorSpaceModel from, CGColorSpaceModel to, float* px, std::size_t count);
/// Writes working pixels (already in the layout's model) into a context row.
void packRow(const PixelLayout& l, const float* px, std::uint8_t* row, std::size_t x0, std::size_t count);
/// dst = lerp(dst, op(src, dst), coverage); coverage may be null (full). colours is the
/// model's colour count (luminosity weighs three colours as RGB).
void compositeRow(CGBlendMode mode, const float* src, float* dst, const std::uint8_t* coverage,
                  std::size_t count, int colours);
/// Converts a straight colour of a model to premultiplied working components of another.
void convertColor(CGColorSpaceModel from, const CGFloat* straight, CGFloat alpha, CGColorSpaceModel to,
                  CGFloat out[5]);

/// Resampling weights along one axis for out pixels i = 0..n-1 whose centres map to the
/// source coordinate s = (i + 0.5 - origin) * scale.
struct AxisWeights {
  std::vector<int> first;      // first source index of each out pixel
  std::vector<int> count;      // number of source pixels
  std::vector<float> weights;  // count[i] weights from offset[i]
  std::vector<std::size_t> offset;
  bool identity = false;       // every out pixel takes exactly one source pixel with weight 1
  int lo = 0, hi = 0;          // source range touched [lo, hi)
};
enum class Filter { Nearest, Triangle, Lanczos3 };
AxisWeights computeAxisWeights(long outFirst, std::size_t outCount, double origin, double scale,
                               std::size_t srcCount, Filter f);
/// The same into w, whose storage is reused (a drawing's scratch, kept between drawings).
void computeAxisWeightsInto(AxisWeights& w, long outFirst, std::size_t outCount, double origin, double scale,
                            std::size_t srcCount, Filter f);

}  // namespace od
