// The canvas's drawing: the background, the picture in its mode (plain, effect preview
// over the visible area, filter preview between the layers) and the overlays in their
// fixed order, each step running only in the modes its row of the stage table names.
//
// The widget hands a context whose user space is the view's (points, y up) and whose
// device pixels are backing pixels; nothing here keeps state between drawings.
#include <cmath>
#include <cstring>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {
namespace {

const T_ParameterRec* drawingParameters() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->paramPtr() : nullptr;
}

// The chessboard behind transparent pixels: squares of 8 points, white and light grey,
// in cells of 16 points laid from the view's origin.
void drawChessboardCell(void* info, CGContextRef c) {
  const double square = *static_cast<const double*>(info);
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2 * square, 2 * square));
  CGContextSetGrayFillColor(c, 204.0 / 255.0, 1);
  CGContextFillRect(c, CGRectMake(square, 0, square, square));
  CGContextFillRect(c, CGRectMake(0, square, square, square));
}

void fillWithChessboard(CGContextRef c, CGRect r, double scale) {
  // Pattern cells are laid in device pixels, so the cell follows the backing scale.
  static double squares[] = {8, 16, 24, 32};
  const int index = std::clamp(int(std::lround(scale)), 1, 4) - 1;
  const double square = squares[index];
  const CGPatternCallbacks callbacks{0, drawChessboardCell, nullptr};
  CGPtr<CGPattern> pattern(CGPatternCreate(&squares[index], CGRectMake(0, 0, 2 * square, 2 * square),
                                           CGAffineTransformIdentity, 2 * square, 2 * square,
                                           kCGPatternTilingConstantSpacing, true, &callbacks));
  CGContextSaveGState(c);
  if (pattern) {
    CGPtr<CGColorSpace> space(CGColorSpaceCreatePattern(nullptr));
    CGContextSetFillColorSpace(c, space.get());
    const CGFloat alpha = 1;
    CGContextSetFillPattern(c, pattern.get(), &alpha);
  } else {
    CGContextSetGrayFillColor(c, 1, 1);
  }
  CGContextFillRect(c, r);
  CGContextRestoreGState(c);
}

/// The transform from a picture's own profile into sRGB for the screen, kept for the
/// profile last asked on this thread; none for a profile that moves no colour (sRGB under
/// another name) or that cannot be read as an RGB profile.
ColorSyncTransformRef screenTransformFor(const std::string& url) {
  thread_local std::string lastURL;
  thread_local ColorSyncTransformRef last;
  if (url == lastURL) return last;
  lastURL = url;
  last = {};
  const ColorSyncProfileRef from = ColorSyncProfileCreateWithURL(url);
  const ColorSyncProfileRef to = ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
  if (!from || !to || ColorSyncProfileGetDataColorSpace(from) != FOUR_CHAR_CODE("RGB ")) return last;
  ColorSyncTransformRef t = ColorSyncTransformCreate(
      {{from, kColorSyncRenderingIntentPerceptual, kColorSyncTransformDeviceToPCS},
       {to, kColorSyncRenderingIntentPerceptual, kColorSyncTransformPCSToDevice}});
  // A probe of colours across the cube: a transform that keeps every one is none.
  constexpr std::size_t kProbe = 125;
  std::uint8_t probe[4 * kProbe], matched[4 * kProbe];
  for (std::size_t i = 0; i < kProbe; ++i) {
    probe[4 * i] = std::uint8_t(i % 5 * 63), probe[4 * i + 1] = std::uint8_t(i / 5 % 5 * 63);
    probe[4 * i + 2] = std::uint8_t(i / 25 * 63), probe[4 * i + 3] = 255;
  }
  if (t && ColorSyncTransformConvert(t, kProbe, 1, matched, kColorSync8BitInteger, kColorSyncAlphaNoneSkipLast,
                                     sizeof matched, probe, kColorSync8BitInteger, kColorSyncAlphaNoneSkipLast,
                                     sizeof probe)) {
    for (std::size_t i = 0; i < sizeof probe; ++i)
      if (i % 4 != 3 && std::abs(int(matched[i]) - int(probe[i])) > 1) return last = t;
  }
  return last;
}

/// With colour matching on, a colour picture whose samples are in a profile of their own
/// (kept as its file gave them) is matched from it into sRGB where it was just drawn, in
/// the device pixels of the part drawn: the screen shows its colours, the document keeps
/// its samples. The overlays are drawn over it afterwards, unmatched.
void matchDrawnPictureForScreen(const ODImageViewDrawing& d, CGRect picture, ODImageDocumentDataBridge* data) {
  const T_ParameterRec* p = drawingParameters();
  if (!data || !p || !p->useColorSyncMatching || !data->isProfileValid() || data->isGrayImage()) return;
  CGContextRef c = d.ctx;
  auto* pixels = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const CGAffineTransform m = CGContextGetCTM(c);
  if (!pixels || CGBitmapContextGetBitsPerComponent(c) != 8 || CGBitmapContextGetBitsPerPixel(c) != 32 ||
      CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) != kCGColorSpaceModelRGB || m.b != 0 || m.c != 0)
    return;
  const CGRect part = CGRectIntersection(CGRectIntersection(picture, d.dirtyRect), CGContextGetClipBoundingBox(c));
  if (CGRectIsNull(part) || CGRectIsEmpty(part)) return;
  const ColorSyncTransformRef t = screenTransformFor(data->profileURL());
  if (!t) return;
  // The part in device pixels (y up from the bottom row), whole pixels around it.
  const double xa = m.a * part.origin.x + m.tx, xb = m.a * (part.origin.x + part.size.width) + m.tx;
  const double ya = m.d * part.origin.y + m.ty, yb = m.d * (part.origin.y + part.size.height) + m.ty;
  const long W = long(CGBitmapContextGetWidth(c)), H = long(CGBitmapContextGetHeight(c));
  const long x0 = std::max(0L, long(std::floor(std::min(xa, xb)))), x1 = std::min(W, long(std::ceil(std::max(xa, xb))));
  const long y0 = std::max(0L, long(std::floor(std::min(ya, yb)))), y1 = std::min(H, long(std::ceil(std::max(ya, yb))));
  if (x0 >= x1 || y0 >= y1) return;
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
  std::uint8_t* first = pixels + std::size_t(H - y1) * rowBytes + std::size_t(x0) * 4;
  const ColorSyncDataLayout layout = CGBitmapContextGetBitmapInfo(c) & (kColorSyncAlphaInfoMask | 0x7000);
  ColorSyncTransformConvert(t, std::size_t(x1 - x0), std::size_t(y1 - y0), first, kColorSync8BitInteger, layout,
                            rowBytes, first, kColorSync8BitInteger, layout, rowBytes);
}

bool pathIsVisible(CGPathRef path) {
  if (!path) return false;
  const CGRect box = CGPathGetPathBoundingBox(path);
  return !CGRectIsNull(box) && !CGRectIsEmpty(box);
}

}  // namespace

void ODImageView::compositeLayers(CGContextRef c, std::size_t first, std::size_t last) {
  auto data = imageData();
  ODDocumentData* document = data ? data->docData().get() : nullptr;
  const ODLayerList* all = document ? getLayerList(document) : nullptr;
  if (!all || first > last || last >= all->size()) return;
  const ODLayerList range(all->begin() + std::ptrdiff_t(first), all->begin() + std::ptrdiff_t(last) + 1);
  const std::optional<RGBColor> transparent = data->transparentColor();
  const CGRect rect = CGRectMake(0, 0, double(data->imageWidth()), double(data->imageHeight()));
  compositeLayersIntoContext(ODImageDocumentDataBridge::sharedContext(), c, transparent ? &*transparent : nullptr,
                             range, true, -1, rect, nullptr);
}

bool ODImageView::showGridWhileAdjustRotate() const {
  auto data = imageData();
  ODDocumentData* document = data ? data->docData().get() : nullptr;
  return document && getDocShowGridWhileAdjustRotate(document);
}

CGInterpolationQuality ODImageView::displayInterpolationQuality() {
  ODUserDefaultsStore* defaults = ODImageDocumentDataBridge::sharedContext()->stdUserDefaults();
  switch (defaults ? defaults->integerForKey("ODDisplayInterpolation") : 3) {
    case 0: return kCGInterpolationNone;
    case 1: return kCGInterpolationLow;
    case 2: return kCGInterpolationMedium;
    case 3: return kCGInterpolationHigh;
    default: return kCGInterpolationDefault;
  }
}

void ODImageView::enterImageSpace(CGContextRef c, const ODImageViewDrawing& d) {
  CGContextTranslateCTM(c, d.imageBounds.origin.x, d.imageBounds.origin.y);
  CGContextScaleCTM(c, d.fx, d.fy);
}

const std::vector<ODImageViewOverlayStage>& ODImageView::overlayStages() {
  // Step, plain drawing, filter preview with a selection, routine.
  static const std::vector<ODImageViewOverlayStage> stages = {
      {9, true, false, &ODImageView::drawShapePreviewStage},       // shape preview
      {10, true, false, &ODImageView::drawLinePreviewStage},       // line preview
      {11, true, false, &ODImageView::drawCrossHairPreviewStage},  // crosshair preview
      {12, true, false, &ODImageView::drawStampSourceStage},  // stamp source cross
      {21, true, true, &ODImageView::drawPixelGridStage},   // pixel grid
      {22, true, true, &ODImageView::drawGridStage},        // grid and live grid
      {23, true, true, &ODImageView::drawVirtualLinesStage},  // guide lines
      {24, true, false, &ODImageView::drawSelectionOutlineStage},  // selection outline of the selection tools
      {25, true, true, &ODImageView::drawSelectionShapeStage},  // selection shape, knobs, golden ratio, rotation control
      {26, true, true, &ODImageView::drawRotatedSelectionStage},  // rotated selection outline
      {27, true, true, &ODImageView::drawUnselectedAreaStage},  // darkening of the unselected area
      {28, true, false, &ODImageView::drawZoomRectangleStage},  // zoom rectangle
      {29, true, true, &ODImageView::drawMovingLayerStage},  // frame of a layer being moved
      {30, true, true, &ODImageView::drawLayerKnobsStage},   // knobs of the current layer
      {31, true, false, &ODImageView::drawCaliperRuleStage},  // caliper rule
      {32, true, false, &ODImageView::drawSlicesStage},  // slices
      {33, true, false, &ODImageView::drawTextObjectsStage},  // text objects
      {34, true, false, &ODImageView::drawTextFrameStage},  // frame and knobs of the edited text
      {35, true, false, &ODImageView::drawStereoMarksStage},  // stereo marks
      {36, true, true, &ODImageView::drawFaceRegionsStage},   // face regions
      {37, true, false, &ODImageView::drawPinStage},  // pin
      {38, true, false, &ODImageView::drawSpecialModeMarksStage},  // marks of the special modes
  };
  return stages;
}

void ODImageView::drawRect(CGContextRef ctx, CGRect dirtyRect) {
  // Without a context there is nothing to draw into.
  if (!ctx) return;
  auto data = imageData();
  ODImageViewDrawing d;
  d.ctx = ctx;
  d.dirtyRect = dirtyRect;
  d.imageBounds = imageViewBounds();
  d.kind = data ? data->specialToolKind() : 0;
  d.fx = displayXFactor();
  d.fy = displayYFactor();
  d.scale = scaleFactor();
  if (inkFrame_) {
    // A click's effect shown ahead of the picture's redraw: the frame replaces the view,
    // nothing of the picture is drawn or reduced under it.
    if (!CGRectContainsRect(inkFrameRect_, dirtyRect)) fillWithChessboard(ctx, dirtyRect, d.scale);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationNone);
    ODQDrawImageInBands(ctx, inkFrame_.get(), inkFrameRect_);
    return;
  }

  // Reductions follow the preference; at about 100 % and above pixels stay sharp.
  CGContextSetInterpolationQuality(ctx, d.fx <= 0.95 && d.fy <= 0.95 ? displayInterpolationQuality()
                                                                      : kCGInterpolationNone);
  d.filterPreview = originalScaledFilterImage_ || originalFilterImage_;
  // The chessboard shows only where nothing opaque is drawn over it: under a plain,
  // upright picture without transparency only the part of R beside the picture is filled.
  CGRect picture = CGRectZero;
  // The filter preview shows the picture only outside a selection.
  const bool pictureShown = !screenImage_ && (!d.filterPreview || pathIsVisible(selectionShape_.get()));
  CGImageRef image = pictureShown ? plainImage(d, &picture) : nullptr;
  const bool rotating = (d.kind == 6 || d.kind == 7) && (startRotationPoint.x != endRotationPoint.x ||
                                                         startRotationPoint.y != endRotationPoint.y);
  const CGImageAlphaInfo alpha = image ? CGImageGetAlphaInfo(image) : kCGImageAlphaNone;
  const bool keyedOut = data && data->transparentColor();  // drawn with a colour keyed out
  const bool opaque = image && !d.filterPreview && !rotating && !keyedOut && (alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst ||
                                             alpha == kCGImageAlphaNoneSkipLast);
  const CGRect covered = opaque ? CGRectIntersection(dirtyRect, picture) : CGRectNull;
  if (CGRectIsNull(covered) || CGRectIsEmpty(covered)) {
    fillWithChessboard(ctx, dirtyRect, d.scale);
  } else {
    const double x0 = dirtyRect.origin.x, x1 = x0 + dirtyRect.size.width, y0 = dirtyRect.origin.y,
                 y1 = y0 + dirtyRect.size.height;
    const double cx0 = covered.origin.x, cx1 = cx0 + covered.size.width, cy0 = covered.origin.y,
                 cy1 = cy0 + covered.size.height;
    for (const CGRect& beside : {CGRectMake(x0, y0, x1 - x0, cy0 - y0), CGRectMake(x0, cy1, x1 - x0, y1 - cy1),
                                 CGRectMake(x0, cy0, cx0 - x0, cy1 - cy0), CGRectMake(cx1, cy0, x1 - cx1, cy1 - cy0)})
      if (beside.size.width > 0 && beside.size.height > 0) fillWithChessboard(ctx, beside, d.scale);
  }
  if (hasMargins()) {
    CGContextSaveGState(ctx);
    CGContextSetGrayStrokeColor(ctx, 0, 1.0 / 3.0);
    CGContextSetLineWidth(ctx, 1);
    CGContextStrokeRect(ctx, CGRectInset(bounds(), 0.5, 0.5));
    CGContextRestoreGState(ctx);
  }

  if (screenImage_) {
    // The effect preview replaces the picture; no overlay is drawn over it.
    const CGRect area = CGRectIntersection(d.imageBounds, visibleRect());
    if (CGRectIsNull(area) || CGRectIsEmpty(area)) return;
    CGContextSetInterpolationQuality(ctx, kCGInterpolationNone);
    for (CGImageRef image : {screenImageBefore_.get(), screenImage_.get(), screenImageAfter_.get()})
      if (image) ODQDrawImageInBands(ctx, image, area);
    matchDrawnPictureForScreen(d, area, data.get());
    return;
  }

  if (!d.filterPreview) {
    drawPlainImage(d, image, picture);
    if (!rotating) matchDrawnPictureForScreen(d, picture, data.get());
  } else {
    drawFilterPreview(d, image, picture);
    matchDrawnPictureForScreen(d, d.imageBounds, data.get());
    if (!d.filterWithSelection) return;
  }
  for (const ODImageViewOverlayStage& stage : overlayStages()) {
    const bool runs = d.filterPreview ? stage.inFilterPreviewWithSelection : stage.inPlainDrawing;
    if (runs && stage.draw) (this->*stage.draw)(d);
  }
}

void ODImageView::drawIntoBuffer(void* pixels, std::size_t width, std::size_t height, std::size_t bytesPerRow,
                                 double scale, CGRect shown, CGRect dirty) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(pixels, width, height, 8, bytesPerRow, rgb.get(), kCGImageAlphaNoneSkipLast));
  if (!c) return;
  // The buffer's lower-left corner is the shown part's.
  CGContextScaleCTM(c.get(), scale, scale);
  CGContextTranslateCTM(c.get(), -shown.origin.x, -shown.origin.y);
  CGContextClipToRect(c.get(), dirty);
  drawRect(c.get(), dirty);
}

namespace {

// The chessboard's pixels written directly into a 32-bit bitmap whose device space starts
// at its lower-left corner: the squares the pattern lays there, without the pattern.
void writeChessboard(CGContextRef c, double scale) {
  static constexpr std::size_t squares[] = {8, 16, 24, 32};
  const std::size_t square = squares[std::clamp(int(std::lround(scale)), 1, 4) - 1];
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  forRowBands(h, w * 4, [&](std::size_t from, std::size_t to) {
    for (std::size_t row = from; row < to; ++row) {
      auto* p = reinterpret_cast<std::uint32_t*>(base + row * rowBytes);
      const std::size_t y = (h - 1 - row) / square;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t v = ((x / square + y) & 1) ? 204 : 255;
        const std::uint8_t px[4] = {255, v, v, v};
        std::memcpy(p + x, px, 4);
      }
    }
  });
}

}  // namespace

bool ODImageView::presentWholePictureInk(CGPoint viewPoint) {
  auto data = imageData();
  auto h = host();
  if (!data || !h || screenImage_ || originalScaledFilterImage_ || originalFilterImage_) return false;
  // Only these tools change every pixel at a click; the document decides whether the
  // picture's layout lets their effect be shown on the picture as shown.
  if (const std::int32_t tool = data->currentTool(); tool != 21 && tool != 27) return false;
  const CGPoint imagePoint = imagePointFromViewPoint(viewPoint);
  if (!data->previewWholePictureClick(imagePoint, nullptr, nullptr, CGRectNull)) return false;
  ODImageViewDrawing d;
  d.kind = data->specialToolKind();
  if (d.kind == 6 || d.kind == 7) return false;
  const CGRect visible = CGRectIntegral(visibleRect());
  d.imageBounds = imageViewBounds();
  const CGRect shown = CGRectIntersection(visible, d.imageBounds);
  if (CGRectIsNull(shown) || CGRectIsEmpty(shown)) return false;
  d.dirtyRect = visible;
  d.fx = displayXFactor();
  d.fy = displayYFactor();
  d.scale = scaleFactor();
  const auto w = std::size_t(std::lround(visible.size.width * d.scale));
  const auto ht = std::size_t(std::lround(visible.size.height * d.scale));
  // The frame of the visible part at backing resolution: the chessboard, the picture as
  // the view shows it (from its caches) drawn over it.
  CGPtr<CGContext> frame(ODQCreateBitmapContextForColorModel(w, ht, 32, kODQModelRGB, false));
  if (!frame) return false;
  writeChessboard(frame.get(), d.scale);
  // What shows where the picture is clear, for the effect worked out on the layers.
  CGPtr<CGContext> clear(ODQCreateBitmapContextForColorModel(w, ht, 32, kODQModelRGB, false));
  if (!clear) return false;
  std::memcpy(CGBitmapContextGetData(clear.get()), CGBitmapContextGetData(frame.get()),
              CGBitmapContextGetBytesPerRow(frame.get()) * ht);
  d.ctx = frame.get();
  CGContextScaleCTM(d.ctx, d.scale, d.scale);
  CGContextTranslateCTM(d.ctx, -visible.origin.x, -visible.origin.y);
  CGContextClipToRect(d.ctx, visible);
  CGContextSetInterpolationQuality(d.ctx, d.fx <= 0.95 && d.fy <= 0.95 ? displayInterpolationQuality()
                                                                        : kCGInterpolationNone);
  CGRect picture = CGRectZero;
  drawPlainImage(d, plainImage(d, &picture), picture);
  matchDrawnPictureForScreen(d, picture, data.get());
  // The effect on the picture's part alone (the chessboard beside it stays).
  const CGRect part = CGRectIntegral(CGRectMake((shown.origin.x - visible.origin.x) * d.scale,
                                                (shown.origin.y - visible.origin.y) * d.scale,
                                                shown.size.width * d.scale, shown.size.height * d.scale));
  const auto top = std::size_t(std::max(0.0, double(ht) - CGRectGetMaxY(part)));
  const auto left = std::size_t(std::max(0.0, part.origin.x));
  const std::size_t pw = std::min(std::size_t(std::max(0.0, part.size.width)), w - std::min(w, left));
  const std::size_t ph = std::min(std::size_t(std::max(0.0, part.size.height)), ht - std::min(ht, top));
  // The image rectangle those pixels cover (image coordinates, y up as the view's).
  const double shownTop = visible.origin.y + (double(ht) - double(top)) / d.scale;
  const CGRect shownImage = CGRectMake((visible.origin.x + double(left) / d.scale - d.imageBounds.origin.x) / d.fx,
                                       (shownTop - double(ph) / d.scale - d.imageBounds.origin.y) / d.fy,
                                       double(pw) / d.scale / d.fx, double(ph) / d.scale / d.fy);
  const auto partOf = [&](CGContextRef whole) {
    if (!whole) return CGPtr<CGContext>();
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(whole);
    if (!pw || !ph) return CGPtr<CGContext>();
    return CGPtr<CGContext>(CGBitmapContextCreate(static_cast<std::uint8_t*>(CGBitmapContextGetData(whole)) +
                                                      top * rowBytes + left * 4,
                                                  pw, ph, 8, rowBytes, CGBitmapContextGetColorSpace(whole),
                                                  CGBitmapContextGetBitmapInfo(whole)));
  };
  CGPtr<CGContext> shownPart = partOf(frame.get()), clearPart = partOf(clear.get());
  if (!shownPart ||
      !data->previewWholePictureClick(imagePoint, shownPart.get(), clearPart.get(), shownImage))
    return false;
  inkFrame_ = CGPtr<CGImage>(ODQCreateImageSharingContextPixels(frame.get(), nullptr, kCGRenderingIntentDefault));
  inkFrameRect_ = visible;
  const bool drawn = inkFrame_ && h->displayRectNow(visible);
  if (drawn) wholePictureInkPresented_ = std::chrono::steady_clock::now();
  inkFrame_ = CGPtr<CGImage>();
  return drawn;
}

CGImageRef ODImageView::plainImage(const ODImageViewDrawing& d, CGRect* into) {
  // With fewer device pixels than image pixels on either axis the pre-scaled cache is
  // drawn; it holds the visible part of the backing-size image area.
  *into = d.imageBounds;
  if (d.fx * d.scale < 1 || d.fy * d.scale < 1) {
    const bool turning = (d.kind == 6 || d.kind == 7) && (startRotationPoint.x != endRotationPoint.x ||
                                                          startRotationPoint.y != endRotationPoint.y);
    if (!d.filterPreview && !turning)
      if (CGImageRef standIn = zoomStandIn(d.imageBounds, into)) return standIn;
    CGImageRef image = scaledCacheForDrawing(kCGInterpolationDefault);
    const CGRect part = cachedScaledImageRect();
    *into = CGRectMake(d.imageBounds.origin.x + part.origin.x / d.scale,
                       d.imageBounds.origin.y + part.origin.y / d.scale, part.size.width / d.scale,
                       part.size.height / d.scale);
    // Only the part of the cache that this drawing can reach is reduced: under the clip
    // (the dirty rectangle, or more when the caller clipped wider), with a few pixels
    // around it for the filter's reach; a turned picture may show any of it.
    const bool rotating = (d.kind == 6 || d.kind == 7) && (startRotationPoint.x != endRotationPoint.x ||
                                                           startRotationPoint.y != endRotationPoint.y);
    const CGRect clip = CGContextGetClipBoundingBox(d.ctx);
    if (image && rotating)
      fillScaledCache(CGRectMake(0, 0, part.size.width, part.size.height));
    else if (image && !CGRectIsNull(clip))
      fillScaledCache(CGRectInset(CGRectMake((clip.origin.x - into->origin.x) * d.scale,
                                             (clip.origin.y - into->origin.y) * d.scale, clip.size.width * d.scale,
                                             clip.size.height * d.scale),
                                  -4, -4));
    return image;
  }
  return cachedImage();
}

void ODImageView::drawPlainImage(const ODImageViewDrawing& d, CGImageRef image, CGRect into) {
  CGContextRef ctx = d.ctx;
  if (!image) return;
  const bool rotating = (d.kind == 6 || d.kind == 7) && (startRotationPoint.x != endRotationPoint.x ||
                                                         startRotationPoint.y != endRotationPoint.y);
  if (!rotating && image == standInImage_.get()) {
    // The stand-in is on screen only until the next pass of the event loop: drawn as fast
    // as a stretch goes, by the nearest pixel.
    CGContextSaveGState(ctx);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationNone);
    ODQDrawImageInBands(ctx, image, into);
    CGContextRestoreGState(ctx);
    return;
  }
  if (!rotating) {
    ODQDrawImageInBands(ctx, image, into);
    return;
  }
  // The live rotation: the picture turned about the line's start by the line's angle.
  CGContextSaveGState(ctx);
  const CGPoint a = viewPointFromImagePoint(startRotationPoint);
  const CGPoint b = viewPointFromImagePoint(endRotationPoint);
  CGContextTranslateCTM(ctx, a.x, a.y);
  CGContextRotateCTM(ctx, std::atan2(b.y - a.y, b.x - a.x));
  CGContextTranslateCTM(ctx, -a.x, -a.y);
  ODQDrawImageInBands(ctx, image, into);
  CGContextRestoreGState(ctx);
}

void ODImageView::drawFilterPreview(ODImageViewDrawing& d, CGImageRef image, CGRect into) {
  CGContextRef ctx = d.ctx;
  auto data = imageData();
  const bool withSelection = pathIsVisible(selectionShape_.get());
  // Outside the selection the unfiltered picture stays visible.
  if (withSelection && image) ODQDrawImageInBands(ctx, image, into);

  CGContextSaveGState(ctx);
  enterImageSpace(ctx, d);
  if (withSelection) {
    CGContextBeginPath(ctx);
    CGContextAddPath(ctx, selectionShape_.get());
    CGContextEOClip(ctx);
    fillWithChessboard(ctx, imageRectFromViewRectWithoutRounding(d.dirtyRect), d.scale);
  }
  d.filterWithSelection = withSelection;

  const std::size_t count = data ? std::size_t(data->countOfLayers()) : 0;
  const std::size_t current = data ? std::size_t(data->currentLayerIndex()) : 0;
  if (current + 1 < count) compositeLayers(ctx, current + 1, count - 1);

  const std::shared_ptr<ODBitmapLayer> layer = data ? data->currentLayer() : nullptr;
  const CGRect L = layer ? layer->frame() : CGRectZero;
  // Draws the input (when shown) and the output cut to the input's extent into r.
  const auto drawPair = [](CGContextRef c, const CIImage* original, const CIImage* output, bool background, CGRect r) {
    std::shared_ptr<CIContext> ci = CIContext::contextWithCGContext(c);
    const CGRect extent = original ? original->extent() : CGRectZero;
    if (!output || background) ci->drawImage(original, r, extent);
    if (!output) return;
    CIImageRef cropped = output->imageByCroppingToRect(extent);
    ci->drawImage(cropped.get(), r, extent);
  };
  if (originalFilterImage_) {
    drawPair(ctx, originalFilterImage_.get(), outputFilterImage_.get(), useOriginalImageAsBackground_, L);
  } else {
    CGContextRestoreGState(ctx);
    const CGRect r = CGRectIntersection(d.imageBounds, viewRectFromImageRect(L));
    if (!CGRectIsNull(r))
      drawPair(ctx, originalScaledFilterImage_.get(), outputScaledFilterImage_.get(), useOriginalImageAsBackground_, r);
    CGContextSaveGState(ctx);
    enterImageSpace(ctx, d);
  }
  if (current > 0 && current <= count) compositeLayers(ctx, 0, current - 1);
  CGContextRestoreGState(ctx);

  for (const auto& [key, entry] : filterVectors_) {
    if (!entry) continue;
    const CIVector& v = entry->value;
    if (v.count() == 4)
      drawFilterPointsForLayerRect(ctx, CGRectMake(v.X(), v.Y(), v.Z(), v.W()));
    else
      drawFilterPointsForLayerPoint(ctx, CGPointMake(v.X(), v.Y()));
  }

  const T_ParameterRec* p = drawingParameters();
  if (d.kind == 10 && showGridWhileAdjustRotate() && p) {
    CGPtr<CGColor> colour(ODQCreateCGColorFromRGBColor(getParamGridColor(p)));
    drawGridForUpdateRect(ctx, d.dirtyRect, getParamGridDistanceX(p), getParamGridDistanceY(p), colour.get(),
                          getParamGridDisplayMode(p), 0);
  }
}

void ODImageView::drawPixelGridStage(const ODImageViewDrawing& d) {
  const T_ParameterRec* p = drawingParameters();
  if (!p || !getParamShowPixelsBounds(p) || !(d.fx > 3.9 && d.fy > 3.9)) return;
  CGPtr<CGColor> gray(CGColorCreateGenericGray(0.5, 1));
  drawGridForUpdateRect(d.ctx, d.dirtyRect, 1, 1, gray.get(), 1, 0);
}

void ODImageView::drawGridStage(const ODImageViewDrawing& d) {
  const T_ParameterRec* p = drawingParameters();
  if (!p) return;
  const bool regular = !d.filterPreview && getParamGridActive(p) && getParamIsGridDisplay(p);
  const bool live = (d.kind == 6 || d.kind == 7) && getParamIsLiveGridDisplay(p);
  bool drawLive = false;
  if (regular || live) {
    drawLive = d.kind == 6 || d.kind == 7 || d.kind == 10;
  } else {
    if (!(d.kind == 10 && showGridWhileAdjustRotate())) return;
    drawLive = true;
  }
  if (drawLive) {
    CGPtr<CGColor> colour(ODQCreateCGColorFromRGBColor(getParamLiveGridColor(p)));
    const std::int64_t distance = getParamLiveGridDistance(p);
    drawGridForUpdateRect(d.ctx, d.dirtyRect, distance, distance, colour.get(), 0, 0);
  } else {
    CGPtr<CGColor> colour(ODQCreateCGColorFromRGBColor(getParamGridColor(p)));
    drawGridForUpdateRect(d.ctx, d.dirtyRect, getParamGridDistanceX(p), getParamGridDistanceY(p), colour.get(),
                          getParamGridDisplayMode(p), 0);
  }
}

void ODImageView::drawVirtualLinesStage(const ODImageViewDrawing& d) {
  if (imageViewDefaultBool("ODVirtualEnabled", false)) drawVirtualLines(d.ctx, d.dirtyRect);
}

}  // namespace od
