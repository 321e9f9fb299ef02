#include "Backend/Shared/Editing/BrushPainting.h"

#include <cmath>
#include <string>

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

double brushSetting(ODBContextManager* context, SInt16 tool, const char* setting) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults) return 0;
  return defaults->doubleForKey(std::string("ODTool") + brushKind(tool) + "Brush" + setting);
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

void stampCurrentBrushAtPoint(ODDocumentData* document, CGPoint p) {
  if (auto overlay = currentBrushOverlay(document)) overlay->stampBrushAtPoint(p);
}

/// Asks for the ready-to-draw image to be composed again, now showing the overlay.
void ensureComposedReadyToDrawStandIn(ODBContextManager* context, ODDocumentData* document) {
  (void)context;
  if (auto bridge = document->imageDataBackRef()) bridge->updateImageContext();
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
  ensureComposedReadyToDrawStandIn(context, document);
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
  // The snapshot comes before the merge: undoing the stroke gives the layer as it was.
  registerUndoStep(context, document, SInt16(tool + 80), kUndoPixels, true);
  ODBitmapLayer* layer = getCurrentLayer(document);
  if (!layer || !layer->overlay()) return;
  layer->overlay()->mergeIntoLayer();
  layer->setOverlay(nullptr);
  layer->dropPreviewImage();
}

}  // namespace od
