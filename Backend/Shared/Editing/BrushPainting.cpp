#include "Backend/Shared/Editing/BrushPainting.h"

#include "Backend/Shared/Editing/ReadyToDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/BrushFilters.h"
#include "Backend/Shared/Editing/BrushOverlays.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"

namespace od {
namespace {

constexpr SInt16 kSoftBrush = 28, kDodge = 29, kBurn = 30, kBlur = 31, kSharpen = 32, kSponge = 33;

bool isBrushTool(SInt16 tool) { return tool >= kSoftBrush && tool <= kSponge; }

/// The name part of a tool's brush keys: "ODTool" + kind + "Brush" + setting.
const char* brushKind(SInt16 tool) {
  switch (tool) {
    case kDodge: return "Dodge";
    case kBurn: return "Burn";
    case kBlur: return "Blur";
    case kSharpen: return "Sharpen";
    case kSponge: return "Sponge";
    default: return "";
  }
}

/// The key of a brush tool's setting, made once for the settings read at every step.
std::string brushSettingKey(SInt16 tool, const char* setting) {
  return std::string("ODTool") + brushKind(tool) + "Brush" + setting;
}

double brushSetting(ODBContextManager* context, SInt16 tool, const char* setting) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults) return 0;
  static const char* const kSteady[] = {"Diameter", "Spacing"};
  static const std::vector<std::string> steadyKeys = [] {
    std::vector<std::string> keys;
    for (SInt16 t = kSoftBrush; t <= kSponge; ++t)
      for (const char* name : kSteady) keys.push_back(brushSettingKey(t, name));
    return keys;
  }();
  if (isBrushTool(tool))
    for (std::size_t k = 0; k < std::size(kSteady); ++k)
      if (std::strcmp(setting, kSteady[k]) == 0)
        return defaults->doubleForKey(steadyKeys[std::size_t(tool - kSoftBrush) * std::size(kSteady) + k]);
  return defaults->doubleForKey(brushSettingKey(tool, setting));
}

std::shared_ptr<ODBitmapLayer> currentLayerHolder(ODDocumentData* document) {
  ODLayerList* layers = getLayerList(document);
  const UInt64 index = getCurrentLayerIndex(document);
  return layers && index < layers->size() ? (*layers)[index] : nullptr;
}

std::shared_ptr<ODBrushOverlay> currentBrushOverlay(ODDocumentData* document) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  return layer ? std::dynamic_pointer_cast<ODBrushOverlay>(layer->overlay()) : nullptr;
}

void setMaskOf(ODBrushOverlay& overlay, double radius, double flow, double hardness) {
  CGPtr<CGImage> mask(newBrushMaskImage(radius, flow, hardness));
  overlay.setBrushMask(mask.get());
}

/// Rebuilds the soft brush's mask when the pen pressure changed.
void updateBrushMaskForPressure(ODBContextManager* context, ODBrushOverlay& overlay, double pressure) {
  if (overlay.brushMaskPressure() == pressure) return;
  setMaskOf(overlay, brushSetting(context, kSoftBrush, "Diameter") * pressure * 0.5,
            brushSetting(context, kSoftBrush, "Flow"), brushSetting(context, kSoftBrush, "Hardness"));
  overlay.setBrushMaskPressure(pressure);
}

std::shared_ptr<ODBrushOverlay> newSoftBrushOverlay(ODBContextManager* context, ODDocumentData* document,
                                                    const std::shared_ptr<ODBitmapLayer>& layer, double pressure) {
  auto overlay = ODBrushOverlay::initWithLayer(layer);
  const T_BildRecS* r = document->bildPtr();
  setMaskOf(*overlay, brushSetting(context, kSoftBrush, "Diameter") * pressure * 0.5,
            brushSetting(context, kSoftBrush, "Flow"), brushSetting(context, kSoftBrush, "Hardness"));
  overlay->setBrushMaskPressure(pressure);
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  overlay->setOpacity(defaults ? defaults->doubleForKey("ODToolBrushAlpha") : 0);
  overlay->setBlendMode(r->blendMode);
  // The platform converts generic RGB into the layer's model when it paints.
  CGPtr<CGColor> foreground(ODQCreateCGColorFromRGBColor(r->VFarbe));
  if (r->FuellMuster < 2) {
    overlay->setColor(foreground.get());
  } else {
    CGPtr<CGColor> background(ODQCreateCGColorFromRGBColor(r->HFarbe));
    CGPtr<CGPattern> pattern(ODQCreatePatternForNumber(r->FuellMuster, foreground.get(), background.get()));
    overlay->setPattern(pattern.get());
  }
  return overlay;
}

/// The filter of a dodge or burn brush by its range; null for another range.
std::shared_ptr<ODBrushFilter> exposureFilter(long range, double shadowAmount, double power, double k) {
  std::shared_ptr<ODBrushFilter> f;
  if (range == 2) {
    f = ODBrushFilter::filterWithName("CIHighlightShadowAdjust");
    f->setValue("inputShadowAmount", {shadowAmount});
  } else if (range == 1) {
    f = ODBrushFilter::filterWithName("CIGammaAdjust");
    f->setValue("inputPower", {power});
  } else if (range == 0) {
    f = ODBrushFilter::filterWithName("CIColorMatrix");
    f->setValue("inputRVector", {k, 0, 0, 0});
    f->setValue("inputGVector", {0, k, 0, 0});
    f->setValue("inputBVector", {0, 0, k, 0});
    f->setValue("inputBiasVector", f->identityValue("inputBiasVector"));
    f->setValue("inputAVector", f->identityValue("inputAVector"));
  }
  return f;
}

std::shared_ptr<ODBrushOverlay> newFilterBrushOverlay(ODBContextManager* context, SInt16 tool,
                                                      const std::shared_ptr<ODBitmapLayer>& layer) {
  auto overlay = ODFilterBrushOverlay::initWithLayer(layer);
  if (!overlay) return nullptr;
  setMaskOf(*overlay, brushSetting(context, tool, "Diameter") * 0.5, brushSetting(context, tool, "Flow"),
            brushSetting(context, tool, "Hardness"));
  overlay->setOpacity(1);
  overlay->setBlendMode(0);
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const long range = defaults ? long(defaults->integerForKey(std::string("ODTool") + brushKind(tool) + "BrushRange")) : 0;
  const double exposure = brushSetting(context, tool, "Exposure");
  const double strength = brushSetting(context, tool, "Strength");
  std::shared_ptr<ODBrushFilter> filter;
  switch (tool) {
    case kDodge: filter = exposureFilter(range, exposure, 1 / (exposure + 1), exposure / 3 + 1); break;
    case kBurn: filter = exposureFilter(range, -exposure, 1 / (1 - exposure / 3), 1 - exposure / 3); break;
    case kBlur:
      filter = ODBrushFilter::filterWithName("CIGaussianBlur");
      filter->setValue("inputRadius", {10 * strength});
      overlay->setFilterInset(40);
      break;
    case kSharpen:
      filter = ODBrushFilter::filterWithName("CISharpenLuminance");
      filter->setValue("inputSharpness", {2 * strength});
      break;
    case kSponge: {
      filter = ODBrushFilter::filterWithName("CIColorControls");
      const long mode = defaults ? long(defaults->integerForKey("ODToolSpongeBrushMode")) : 0;
      filter->setValue("inputSaturation", {mode == 0 ? 1 + strength : 1 - strength});
      filter->setValue("inputContrast", filter->identityValue("inputContrast"));
      filter->setValue("inputBrightness", filter->identityValue("inputBrightness"));
      break;
    }
    default: break;
  }
  overlay->setFilter(filter);
  return overlay;
}

// ---- Fast paths of the stroke ---------------------------------------------------------------
// A stroke lays thousands of dabs; drawing each through the general image drawing (float
// working pixels) and merging through a premultiplied copy of the whole layer made the
// soft brush a hundred times slower than a brush must be. The two row kernels below do
// the same arithmetic for the layouts the brushes make (ARGB brush images, grey 8/16
// stamp masks, xRGB layers with grey 8 alpha); anything else goes the general way.

/// The brush image's alpha as a plane with a zero border of one pixel, rows from the
/// bottom, so that the bilinear taps of a dab never need a bounds test. Kept for the
/// last brush image (held, so its identity cannot be taken by another image).
struct PaddedBrushAlpha {
  CGPtr<CGImage> image;
  std::vector<std::uint8_t> plane;
  long width = 0, height = 0, stride = 0;

  void build(CGImageRef brush) {
    image = CGPtr<CGImage>::retained(brush);
    width = long(CGImageGetWidth(brush)), height = long(CGImageGetHeight(brush)), stride = width + 2;
    plane.assign(std::size_t(stride * (height + 2)), 0);
    const std::uint8_t* bytes = CGImageGetBytePtr(brush);
    const std::size_t rowBytes = CGImageGetBytesPerRow(brush);
    for (long j = 0; j < height; ++j) {
      const std::uint8_t* src = bytes + std::size_t(height - 1 - j) * rowBytes;
      std::uint8_t* dst = plane.data() + std::size_t((j + 1) * stride + 1);
      for (long i = 0; i < width; ++i) dst[i] = src[4 * i];  // alpha, byte 0
    }
  }
};

/// Lays the brush image over the stamp mask as a source-over of black: mask x (1 - a),
/// the image's alpha sampled bilinearly at the dab's sub-pixel offset. False when the
/// layouts are not the brushes' own (the caller draws it the general way).
bool stampBrushIntoMask(ODBrushOverlay& overlay, CGPoint p) {
  CGImageRef brush = overlay.brushMask();
  CGContextRef mask = overlay.maskContext();
  if (!brush || !mask || CGImageGetBitsPerPixel(brush) != 32 || CGImageGetBitsPerComponent(brush) != 8 ||
      CGImageGetAlphaInfo(brush) != kCGImageAlphaPremultipliedFirst)
    return false;
  const std::size_t maskBpp = CGBitmapContextGetBitsPerPixel(mask);
  if ((maskBpp != 8 && maskBpp != 16) || CGBitmapContextGetBitsPerComponent(mask) != maskBpp) return false;
  static thread_local PaddedBrushAlpha padded;
  if (padded.image.get() != brush) padded.build(brush);
  const double w = double(padded.width), h = double(padded.height);
  const CGRect dab = CGRectMake(p.x - w / 2, p.y - h / 2, w, h);
  if (!(std::fabs(dab.origin.x) < 1e9) || !(std::fabs(dab.origin.y) < 1e9)) return true;
  overlay.whitenMaskUnder(dab);
  // Destination pixel X samples the image at X - origin (pixel centres on both sides):
  // columns i = X - shiftX and i + 1 with the weights (256 - ax, ax).
  const double fx0 = std::floor(dab.origin.x), fy0 = std::floor(dab.origin.y);
  const double fx = dab.origin.x - fx0, fy = dab.origin.y - fy0;
  const long shiftX = long(fx0) + (fx > 0 ? 1 : 0), shiftY = long(fy0) + (fy > 0 ? 1 : 0);
  const std::uint32_t ax = fx > 0 ? std::uint32_t(std::lround((1 - fx) * 256)) : 0;
  const std::uint32_t ay = fy > 0 ? std::uint32_t(std::lround((1 - fy) * 256)) : 0;
  const std::uint32_t w00 = (256 - ax) * (256 - ay), w10 = ax * (256 - ay), w01 = (256 - ax) * ay, w11 = ax * ay;
  const long mw = long(CGBitmapContextGetWidth(mask)), mh = long(CGBitmapContextGetHeight(mask));
  // Taps i, i + 1 in [-1, width]: destinations from shiftX - 1 to shiftX + width - 1.
  const long x0 = std::max(0L, shiftX - 1), x1 = std::min(mw, shiftX + padded.width);
  const long y0 = std::max(0L, shiftY - 1), y1 = std::min(mh, shiftY + padded.height);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask));
  const std::size_t maskRowBytes = CGBitmapContextGetBytesPerRow(mask);
  for (long y = y0; y < y1; ++y) {
    const std::uint8_t* r0 = padded.plane.data() + std::size_t((y - shiftY + 1) * padded.stride + (x0 - shiftX + 1));
    const std::uint8_t* r1 = r0 + padded.stride;
    std::uint8_t* row = base + std::size_t(mh - 1 - y) * maskRowBytes;
    if (maskBpp == 8) {
      std::uint8_t* out = row + x0;
      for (long n = x1 - x0, k = 0; k < n; ++k) {
        const std::uint32_t a = (w00 * r0[k] + w10 * r0[k + 1] + w01 * r1[k] + w11 * r1[k + 1] + 32768) >> 16;
        out[k] = std::uint8_t((out[k] * (255 - a) + 127) / 255);
      }
    } else {
      auto* out = reinterpret_cast<std::uint16_t*>(row) + x0;
      for (long n = x1 - x0, k = 0; k < n; ++k) {
        const std::uint32_t a = (w00 * r0[k] + w10 * r0[k + 1] + w01 * r1[k] + w11 * r1[k + 1] + 32768) >> 16;
        out[k] = std::uint16_t((out[k] * (255 - a) + 127) / 255);
      }
    }
  }
  const CGRect dirty = overlay.dirtyRect();
  overlay.setDirtyRect(CGRectIsEmpty(dirty) ? dab : CGRectUnion(dirty, dab));
  return true;
}

/// Merges a plain colour overlay (normal blend, no pattern) into an xRGB layer with an
/// optional grey 8 alpha: source-over of the colour at coverage (1 - mask) x opacity,
/// over the dirty rectangle only. False for anything else.
bool mergeColourOverlay(ODBrushOverlay& overlay, ODBitmapLayer& layer) {
  CGContextRef image = layer.imageContext();
  CGContextRef alpha = layer.imageAlphaContext();
  CGContextRef mask = overlay.maskContext();
  CGColorRef color = overlay.color();
  if (overlay.pattern() || !color || overlay.blendMode() != 0 || !image || !mask ||
      CGBitmapContextGetBitsPerPixel(image) != 32 || CGBitmapContextGetAlphaInfo(image) != kCGImageAlphaNoneSkipFirst ||
      CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image)) != kCGColorSpaceModelRGB ||
      CGColorGetNumberOfComponents(color) != 4 || CGBitmapContextGetBitsPerPixel(mask) != 8)
    return false;
  if (alpha && CGBitmapContextGetBitsPerPixel(alpha) != 8) return false;
  const long w = long(CGBitmapContextGetWidth(image)), h = long(CGBitmapContextGetHeight(image));
  if (long(CGBitmapContextGetWidth(mask)) != w || long(CGBitmapContextGetHeight(mask)) != h) return false;
  if (alpha && (long(CGBitmapContextGetWidth(alpha)) != w || long(CGBitmapContextGetHeight(alpha)) != h)) return false;
  const CGRect r = CGRectIntersection(CGRectMake(0, 0, double(w), double(h)), CGRectIntegral(overlay.dirtyRect()));
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return true;
  const CGFloat* c = CGColorGetComponents(color);
  std::uint32_t colour[3];
  for (int k = 0; k < 3; ++k) colour[k] = std::uint32_t(std::lround(std::clamp(c[k], 0.0, 1.0) * 255));
  const std::uint32_t opacity = std::uint32_t(std::lround(std::clamp(overlay.opacity() * c[3], 0.0, 1.0) * 255));
  const long x0 = long(r.origin.x), x1 = long(CGRectGetMaxX(r));
  const long rowFirst = h - long(CGRectGetMaxY(r)), rowEnd = h - long(r.origin.y);
  auto* imageBase = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
  const auto* maskBase = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask));
  auto* alphaBase = alpha ? static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha)) : nullptr;
  for (long row = rowFirst; row < rowEnd; ++row) {
    std::uint8_t* px = imageBase + std::size_t(row) * CGBitmapContextGetBytesPerRow(image);
    const std::uint8_t* m = maskBase + std::size_t(row) * CGBitmapContextGetBytesPerRow(mask);
    std::uint8_t* t = alphaBase ? alphaBase + std::size_t(row) * CGBitmapContextGetBytesPerRow(alpha) : nullptr;
    for (long x = x0; x < x1; ++x) {
      // Most of the dirty rectangle is untouched by the stroke: skip it 8 pixels at a time.
      if (!(x & 7) && x + 8 <= x1) {
        std::uint64_t eight;
        std::memcpy(&eight, m + x, 8);
        if (eight == ~std::uint64_t(0)) {
          x += 7;
          continue;
        }
      }
      const std::uint32_t cov = ((255 - m[x]) * opacity + 127) / 255;
      if (!cov) continue;
      std::uint8_t* q = px + 4 * x;
      if (!t || t[x] == 0) {  // opaque underneath: a plain mix
        for (int k = 0; k < 3; ++k) q[1 + k] = std::uint8_t((q[1 + k] * (255 - cov) + colour[k] * cov + 127) / 255);
        continue;
      }
      // Straight colours: out alpha = cov + aL (1 - cov), colour weighted by each share.
      const std::uint32_t aL = 255 - t[x];
      const std::uint32_t under = aL * (255 - cov);  // scaled by 255
      const std::uint32_t outA255 = cov * 255 + under;
      const float inverse = 1.0f / float(outA255);
      for (int k = 0; k < 3; ++k)
        q[1 + k] = std::uint8_t(float(colour[k] * cov * 255 + q[1 + k] * under) * inverse + 0.5f);
      t[x] = std::uint8_t(255 - (outA255 + 127) / 255);
    }
  }
  return true;
}

void stampCurrentBrushAtPoint(ODDocumentData* document, CGPoint p) {
  if (auto overlay = currentBrushOverlay(document))
    if (!stampBrushIntoMask(*overlay, p)) overlay->stampBrushAtPoint(p);
}

}  // namespace

CGImageRef newBrushMaskImage(double radius, double flow, double hardness) {
  CGContextRef mask = nullptr;
  createBrushMaskContext(&mask, radius, flow, hardness);
  CGPtr<CGContext> holder(mask);
  return mask ? CGBitmapContextCreateImage(mask) : nullptr;
}

void prepareBrushPainting(ODBContextManager* context, ODDocumentData* document, double x, double y, double pressure) {
  if (!document) return;
  const SInt16 tool = document->bildPtr()->Werkzeug;
  if (isBrushTool(tool)) {
    if (auto layer = currentLayerHolder(document)) {
      auto overlay = tool == kSoftBrush ? newSoftBrushOverlay(context, document, layer, pressure)
                                        : newFilterBrushOverlay(context, tool, layer);
      layer->setOverlay(overlay);
    }
  }
  prepareReadyToDrawForOverlay(context, document);
  stampCurrentBrushAtPoint(document, CGPointMake(x, y));
}

double walkBrushSegment(double x0, double y0, double x1, double y1, double leftOver, double step, bool* stampDrawn,
                        const std::function<void(double x, double y)>& dab) {
  // Single precision throughout, as the spacing has always been computed.
  const float s = float(step);
  const float vx = float(x1 - x0), vy = float(y1 - y0);
  const float length = std::sqrt(vx * vx + vy * vy);
  const float ux = length > 0 ? vx / length : 0, uy = length > 0 ? vy / length : 0;
  float left = float(leftOver);
  float t = length + left;
  if (stampDrawn) *stampDrawn = false;
  if (t < s || !(s > 0)) return t;
  float ox = 0, oy = 0;
  while (t >= s) {
    if (left > 0) {
      ox += (s - left) * ux, oy += (s - left) * uy;
      left -= s;
    } else {
      ox += s * ux, oy += s * uy;
    }
    dab(x0 + double(ox), y0 + double(oy));
    // A distance so large that the step no longer changes it would never end.
    if (t - s == t) break;
    t -= s;
  }
  if (stampDrawn) *stampDrawn = true;
  return t;
}

double doBrushPainting(ODBContextManager* context, ODDocumentData* document, bool* stampDrawn, double x0, double y0,
                       double x1, double y1, double leftOver, double pressure) {
  if (stampDrawn) *stampDrawn = false;
  if (!document) return leftOver;
  const SInt16 tool = document->bildPtr()->Werkzeug;
  double step = 0.5;
  if (isBrushTool(tool)) {
    double diameter = brushSetting(context, tool, "Diameter");
    if (tool == kSoftBrush) {
      if (auto overlay = currentBrushOverlay(document)) updateBrushMaskForPressure(context, *overlay, pressure);
      diameter *= pressure;
    }
    const double d = std::isfinite(diameter) ? std::trunc(diameter) : 0;
    step = std::max(0.5, d * brushSetting(context, tool, "Spacing"));
  }
  return walkBrushSegment(x0, y0, x1, y1, leftOver, step, stampDrawn,
                          [&](double x, double y) { stampCurrentBrushAtPoint(document, CGPointMake(x, y)); });
}

void finishBrushPainting(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  const SInt16 tool = document->bildPtr()->Werkzeug;
  if (!isBrushTool(tool)) return;
  endOverlayInkInLayer(document);
  // The step comes before the merge: undoing the stroke gives the layer as it was. It
  // keeps the tiles of the stroke's dirty rectangle, which the merge changes.
  registerTiledUndoStep(context, document, SInt16(tool + 80), true);
  ODBitmapLayer* layer = getCurrentLayer(document);
  if (!layer || !layer->overlay()) return endTiledUndoStep(document);
  auto brush = std::dynamic_pointer_cast<ODBrushOverlay>(layer->overlay());
  const bool filter = std::dynamic_pointer_cast<ODFilterBrushOverlay>(layer->overlay()) != nullptr;
  if (brush) keepUndoTilesInRect(document, CGRectInset(brush->dirtyRect(), -2, -2));
  if (!brush || filter || !mergeColourOverlay(*brush, *layer)) {
    // The general merge of a layer with alpha writes the whole layer back from a
    // premultiplied copy, which may round colours outside the stroke.
    if (layer->imageAlphaContext()) keepUndoTilesInRect(document, layer->bounds());
    layer->overlay()->mergeIntoLayer();
  }
  endTiledUndoStep(document);
  layer->setOverlay(nullptr);
  layer->dropPreviewImage();
}

}  // namespace od
