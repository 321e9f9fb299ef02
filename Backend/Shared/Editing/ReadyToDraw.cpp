#include "Backend/Shared/Editing/ReadyToDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>


#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/StrokeOverlay.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;
using ColorPtr = CGPtr<CGColor>;
using PathPtr = CGPtr<CGPath>;

void setReadyContext(T_BildRecS* r, CGContextRef c) {
  if (r->ImageReadyToDraw == c) return;
  if (c) CGContextRetain(c);
  if (r->ImageReadyToDraw) CGContextRelease(r->ImageReadyToDraw);
  r->ImageReadyToDraw = c;
}

bool hasFloatingSelection(ODDocumentData* document) {
  return hasSelectionRegion(document) && hasSelectionContext(document);
}

bool displayWithAlpha(ODBContextManager* context) {
  static const std::string key = "ODDisplayWithAlpha";  // made once: read on every stroke step
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  return defaults && defaults->boolForKey(key);
}

/// The document's layers, or none; never a copy.
const ODLayerList& layersOrNone(const ODLayerList* layers) {
  static const ODLayerList none;
  return layers ? *layers : none;
}

bool useTransparentCopy(ODBContextManager* context) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getParamUseTransparentCopy(p) == 1;
}

bool useColorSyncMatching(ODBContextManager* context) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getParamUseColorSyncMatching(p) != 0;
}

/// The layout a composed context gets.
struct ComposedKind {
  int model;
  std::size_t bitsPerPixel;
  bool alpha;
};

ComposedKind composedKindFor(ODDocumentData* document, bool pending, bool floating) {
  const bool plain = isPlainSingleLayer(document);
  const bool layerAlpha = getCurrentAlphaContext(document) != nullptr;
  if (plain && isDocumentGray(document) && !layerAlpha && !floating && !pending) {
    CGContextRef layer = getCurrentImageContext(document);
    return {kODQModelGray, layer ? CGBitmapContextGetBitsPerPixel(layer) : 8, false};
  }
  return {kODQModelRGB, 4 * getImageBitsPerComponent(document), layerAlpha || !plain};
}

/// The cache policy: a composed context is kept while it has the layout a new one would
/// get (model, depth and alpha), so it is remade exactly when the image gains or loses
/// layers, alpha, depth, adjustments or a floating selection that change that layout.
bool composedContextFits(CGContextRef ready, const ComposedKind& kind) {
  return ODQIsBitmapContextGray(ready) == (kind.model == kODQModelGray) &&
         CGBitmapContextGetBitsPerPixel(ready) == kind.bitsPerPixel &&
         ODQHasBitmapContextAlpha(ready) == kind.alpha;
}

/// The layers composed into a rectangle of the ready context: the compositor every
/// other flattening uses, so the window shows what an export writes.
void composeReadyRect(ODBContextManager* context, CGContextRef ready, RGBColor fill, const RGBColor* transparent,
                      const ODLayerList& layers, bool withAlpha, CGRect rect, SInt64 currentLayer,
                      const PendingAdjustments* adjustments) {
  fillAndCompositeLayers(context, ready, fill, transparent, layers, withAlpha, rect, currentLayer, adjustments);
}

/// The floating selection over the composite: through its mask when alpha is shown,
/// else with the background colour left out when copying transparently, else plainly.
void drawFloatingSelection(ODBContextManager* context, ODDocumentData* document, CGContextRef ready,
                           bool withAlpha, bool transparentActive) {
  CGContextRef floating = getSelectionContext(document);
  std::shared_ptr<ODSelectionRegion> region = copySelectionRegion(document);
  if (!floating || !region) return;
  const CGRect from = ODQGetBitmapContextBounds(floating);
  const CGRect to = region->bounds();
  PathPtr path(region->newCGPath());
  CGContextRef mask = getSelectionMaskContext(document);
  if (withAlpha && mask) {
    ODQDrawContextThroughMask(floating, mask, ready, path.get(), to);
  } else if (transparentActive || !useTransparentCopy(context)) {
    ODQCopyContextRect(floating, ready, path.get(), from, to);
  } else {
    const RGBColor& b = document->bildPtr()->HFarbe;
    ColorPtr key(ODQIsBitmapContextGray(floating)
                     ? CGColorCreateGenericGray(b.red / 65535.0, 1)
                     : CGColorCreateGenericRGB(b.red / 65535.0, b.green / 65535.0, b.blue / 65535.0, 1));
    ODQCopyContextRectMaskingColor(floating, ready, path.get(), key.get(), from, to);
  }
}

struct LayerInk;
LayerInk* activeInk(ODDocumentData* document);

/// The masking and colour matching every image of the ready context gets.
void finishReadyImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile, CGImageRef* image) {
  if (!*image) return;
  if (isPlainSingleLayer(document) || activeInk(document)) maskTransparentColorInImage(document, image);
  if (matchProfile) convertImageToDocumentColorSpace(document, image, useColorSyncMatching(context));
}

T_FrameRecS* frameOf(ODDocumentData* document, SInt64 index) {
  T_BildRecS* r = document ? document->bildPtr() : nullptr;
  if (!r || !r->FilmPtr || !isFrameAnimationFilm(document)) return nullptr;
  if (index < 0 || index >= clampFilmFrameCount(r->FilmBilderAnz) || index >= kFilmFrameCapacity) return nullptr;
  return &r->FilmPtr->BildArr[index];
}

/// A stroke's overlay inked straight into the layer a plain picture is shown from: the
/// layer's pixels under the stroke as they were at the press, by tiles, so that each
/// update puts the overlay over the pixels it lies on, and the release gives the merge
/// the layer as it was. One stroke at a time (main thread).
struct LayerInk {
  ODDocumentData* document = nullptr;  // known by address only while `before` holds its layer
  std::weak_ptr<ODLayerOverlayObject> overlay;
  ODUndoTiles before;
};

LayerInk& layerInk() {
  static LayerInk ink;
  return ink;
}

/// The ink of the document's stroke, while its layer and overlay are the ones it began on.
LayerInk* activeInk(ODDocumentData* document) {
  LayerInk& ink = layerInk();
  if (!document || ink.document != document || !ink.before.imageContext) return nullptr;
  ODBitmapLayer* layer = getCurrentLayer(document);
  const auto overlay = ink.overlay.lock();
  if (!layer || !overlay || layer->overlay() != overlay || ink.before.imageContext.get() != layer->imageContext() ||
      !isPlainSingleLayerBesidesOverlay(document))
    return nullptr;
  return &ink;
}

/// The overlay over the layer's pixels of the press within the rectangle (layer space).
void inkRect(ODBContextManager* context, LayerInk& ink, CGRect rect) {
  CGContextRef image = ink.before.imageContext.get();
  rect = CGRectIntersection(CGRectIntegral(CGRectStandardize(rect)), ODQGetBitmapContextBounds(image));
  if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
  const auto overlay = ink.overlay.lock();
  if (!overlay) return;
  ink.before.keepRect(rect);
  ink.before.writeRectInto(image, nullptr, rect);
  CGContextSaveGState(image);
  overlay->drawIntoContext(image, rect.origin, rect, displayWithAlpha(context));
  CGContextRestoreGState(image);
}

}  // namespace

// ---- The ready context ----------------------------------------------------------------------

bool isReadyToDrawSizeStale(ODDocumentData* document) {
  if (!document) return true;
  const T_BildRecS* r = document->bildPtr();
  CGContextRef ready = r->ImageReadyToDraw;
  return !ready || SInt64(CGBitmapContextGetWidth(ready)) != r->Breite ||
         SInt64(CGBitmapContextGetHeight(ready)) != r->Hoehe;
}

CGContextRef getReadyToDrawContext(ODDocumentData* document) {
  return document ? document->bildPtr()->ImageReadyToDraw : nullptr;
}

namespace {

/// The update of the ready context; shown null for the whole image.
CGContextRef updateReady(ODBContextManager* context, ODDocumentData* document, const CGRect* shown, bool* reallocated,
                         CGRect* updated) {
  if (updated) *updated = CGRectNull;
  bool fresh = isReadyToDrawSizeStale(document);
  if (reallocated) *reallocated = fresh;
  if (!document) return nullptr;
  T_BildRecS* r = document->bildPtr();
  PendingAdjustments adjustments = pendingAdjustmentsOfDocument(document);
  adjustments.rotationFill = r->HFarbe;
  const bool pending = !arePendingAdjustmentsNeutral(adjustments);
  // The preview's buffers are kept from one step to the next only while it lasts.
  if (!pending) releaseAdjustedPartBuffers();
  const bool floating = hasFloatingSelection(document);
  // A stroke inked into the layer leaves the picture shown from it.
  const bool composed = getCurrentAlphaContext(document) || pending || floating ||
                        !(isPlainSingleLayer(document) || activeInk(document));

  if (!composed) {
    r->ImageReadyAllocated = 0;
    CGContextRef layer = retainCurrentImageContext(document);
    setReadyContext(r, layer);
    if (layer) CGContextRelease(layer);
    // A stroke under way shows in the layer itself: all of it, for a view drawn anew.
    if (LayerInk* ink = activeInk(document)) {
      const auto overlay = ink->overlay.lock();
      if (auto* stroke = dynamic_cast<const ODStrokeOverlayBase*>(overlay.get()))
        inkRect(context, *ink, stroke->dirtyRect());
    }
    if (updated && r->ImageReadyToDraw) *updated = ODQGetBitmapContextBounds(r->ImageReadyToDraw);
    return r->ImageReadyToDraw;
  }

  if (r->ImageReadyAllocated == 0) {
    setReadyContext(r, nullptr);
    fresh = true;
  }
  const ComposedKind kind = composedKindFor(document, pending, floating);
  if (r->ImageReadyToDraw && !fresh && !composedContextFits(r->ImageReadyToDraw, kind)) fresh = true;
  if (fresh) {
    setReadyContext(r, nullptr);
    if (r->Breite > 0 && r->Hoehe > 0) {
      ContextPtr made(ODQCreateBitmapContextForColorModel(std::size_t(r->Breite), std::size_t(r->Hoehe),
                                                         kind.bitsPerPixel, kind.model, kind.alpha));
      setReadyContext(r, made.get());
    }
    r->ImageReadyAllocated = 1;
  }
  if (reallocated) *reallocated = fresh;
  CGContextRef ready = r->ImageReadyToDraw;
  if (!ready) return nullptr;

  const bool withAlpha = displayWithAlpha(context);
  SInt32 index = 0;
  RGBColor transparent{};
  bool active = false;
  getTransparentColorInfo(document, &index, &transparent, &active);
  const ODLayerList* layers = getLayerList(document);
  // Only a preview is limited to what is shown: anything else may read the whole.
  const CGRect bounds = ODQGetBitmapContextBounds(ready);
  CGRect part = bounds;
  if (pending && shown) {
    part = CGRectIntersection(CGRectIntegral(CGRectStandardize(*shown)), bounds);
    if (CGRectIsNull(part)) part = CGRectZero;
  }
  if (updated) *updated = part;
  if (CGRectIsEmpty(part)) return ready;
  composeReadyRect(context, ready, active ? transparent : r->HFarbe, active ? &transparent : nullptr,
                   layersOrNone(layers), withAlpha, part, SInt64(getCurrentLayerIndex(document)),
                   pending ? &adjustments : nullptr);
  if (floating) drawFloatingSelection(context, document, ready, withAlpha, active);
  return ready;
}

}  // namespace

CGContextRef updateReadyToDrawContext(ODBContextManager* context, ODDocumentData* document, bool* reallocated) {
  return updateReady(context, document, nullptr, reallocated, nullptr);
}

CGContextRef updateReadyToDrawContextShowing(ODBContextManager* context, ODDocumentData* document, CGRect shown,
                                             bool* reallocated, CGRect* composed) {
  return updateReady(context, document, &shown, reallocated, composed);
}

void refreshReadyToDrawContext(ODBContextManager* context, ODDocumentData* document) {
  updateReadyToDrawContext(context, document, nullptr);
}

void ensureComposedReadyToDraw(ODBContextManager* context, ODDocumentData* document) {
  if (!document || document->bildPtr()->ImageReadyAllocated != 0) return;
  setReadyContext(document->bildPtr(), nullptr);
  updateReadyToDrawContext(context, document, nullptr);
}

void prepareReadyToDrawForOverlay(ODBContextManager* context, ODDocumentData* document) {
  LayerInk& ink = layerInk();
  ink = LayerInk();
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  ODBitmapLayer* layer = getCurrentLayer(document);
  const auto overlay = layer ? layer->overlay() : nullptr;
  // A picture shown straight from its only layer keeps being shown from it: the stroke
  // is inked into the layer rectangle by rectangle, which costs what the dabs cover, where
  // a composed picture would be made and filled whole at the press.
  PendingAdjustments adjustments = pendingAdjustmentsOfDocument(document);
  adjustments.rotationFill = r->HFarbe;
  if (r->ImageReadyAllocated == 0 && overlay && !getCurrentAlphaContext(document) &&
      isPlainSingleLayerBesidesOverlay(document) &&
      !hasFloatingSelection(document) && arePendingAdjustmentsNeutral(adjustments) &&
      ink.before.bind(layer->imageContext(), nullptr)) {
    ink.document = document;
    ink.overlay = overlay;
    // Not shown yet: the shared state costs nothing to take.
    if (isReadyToDrawSizeStale(document) || r->ImageReadyToDraw != layer->imageContext())
      updateReadyToDrawContext(context, document, nullptr);
    if (r->ImageReadyToDraw == layer->imageContext()) return;
    ink = LayerInk();
  }
  ensureComposedReadyToDraw(context, document);
}

void endOverlayInkInLayer(ODDocumentData* document) {
  LayerInk& ink = layerInk();
  if (LayerInk* active = activeInk(document)) active->before.writeInto(active->before.imageContext.get(), nullptr);
  if (ink.document == document) ink = LayerInk();
}

void updateReadyToDrawContextInRect(ODBContextManager* context, ODDocumentData* document, CGRect rect) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  if (r->ImageReadyAllocated == 0) {
    if (LayerInk* ink = activeInk(document)) inkRect(context, *ink, rect);
    return;
  }
  if (r->ImageReadyAllocated != 1 || !r->ImageReadyToDraw) return;
  rect = CGRectIntersection(CGRectIntegral(CGRectStandardize(rect)), ODQGetBitmapContextBounds(r->ImageReadyToDraw));
  if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
  SInt32 index = 0;
  RGBColor transparent{};
  bool active = false;
  getTransparentColorInfo(document, &index, &transparent, &active);
  const ODLayerList* layers = getLayerList(document);
  composeReadyRect(context, r->ImageReadyToDraw, r->HFarbe, active ? &transparent : nullptr,
                   layersOrNone(layers), displayWithAlpha(context), rect, 0, nullptr);
}

// ---- Images of it ---------------------------------------------------------------------------

CGImageRef newCachedReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile) {
  CGContextRef ready = getReadyToDrawContext(document);
  if (!ready) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(ready);
  finishReadyImage(context, document, matchProfile, &image);
  return image;
}

CGImageRef newReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile) {
  refreshReadyToDrawContext(context, document);
  return newCachedReadyToDrawImage(context, document, matchProfile);
}

CGImageRef newUpdatedReadyToDrawImageForRect(ODBContextManager* context, ODDocumentData* document, CGRect rect) {
  updateReadyToDrawContextInRect(context, document, rect);
  return newCachedReadyToDrawImage(context, document, true);
}

CGImageRef newScaledReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile,
                                     CGInterpolationQuality quality, double width, double height) {
  CGContextRef ready = getReadyToDrawContext(document);
  if (!ready || !(width >= 1) || !(height >= 1)) return nullptr;
  const double w = std::floor(width), h = std::floor(height);
  ContextPtr scaled(ODQCreateBitmapContextLike(ready, std::size_t(w), std::size_t(h)));
  if (!scaled) return nullptr;
  CGContextSetInterpolationQuality(scaled.get(), quality);
  ImagePtr shared(ODQCreateImageSharingContextPixels(ready, nullptr, kCGRenderingIntentDefault));
  if (shared) ODQDrawImageInBands(scaled.get(), shared.get(), CGRectMake(0, 0, w, h));
  CGImageRef image = CGBitmapContextCreateImage(scaled.get());
  finishReadyImage(context, document, matchProfile, &image);
  return image;
}

CGColorRef createTransparentCGColor(ODDocumentData* document) {
  SInt32 index = 0;
  RGBColor c{};
  bool active = false;
  getTransparentColorInfo(document, &index, &c, &active);
  if (!active) return nullptr;
  if (document->bildPtr()->BitsProPixel <= 16) return CGColorCreateGenericGray(double(index & 0xFF) / 255.0, 1);
  return CGColorCreateGenericRGB(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1);
}

void maskTransparentColorInImage(ODDocumentData* document, CGImageRef* image) {
  if (!image || !*image) return;
  SInt32 index = 0;
  RGBColor c{};
  bool active = false;
  getTransparentColorInfo(document, &index, &c, &active);
  if (!active) return;
  // The key follows the image's model: an RGB composite of an indexed image shows the
  // palette colour, a grey (indexed) layer stores the index itself.
  ColorPtr key(ODQIsImageGray(*image) ? CGColorCreateGenericGray(double(index & 0xFF) / 255.0, 1)
                                      : CGColorCreateGenericRGB(c.red / 65535.0, c.green / 65535.0,
                                                                c.blue / 65535.0, 1));
  if (CGImageRef masked = ODQCreateImageMaskingColor(*image, key.get(), 0)) {
    CGImageRelease(*image);
    *image = masked;
  }
}

// ---- Floating selection -----------------------------------------------------------------------

CGContextRef newFloatingSelectionContext(ODBContextManager* context, ODDocumentData* document) {
  if (!hasSelectionRegion(document)) return nullptr;
  CGContextRef image = nullptr, alpha = nullptr;
  bool extracted = false;
  copySelectionContexts(context, document, &image, &alpha, &extracted);
  if (extracted && image) {
    setSelectionContext(document, image);
    setSelectionMaskContext(document, alpha);
  }
  if (alpha) CGContextRelease(alpha);
  return image;
}

// ---- Film frames ------------------------------------------------------------------------------

void getFilmFrameTransparentColor(ODDocumentData* document, SInt64 frameIndex, bool* active, RGBColor* color,
                                  SInt32* index) {
  if (active) *active = false;
  const T_FrameRecS* frame = frameOf(document, frameIndex);
  if (!frame || !frame->FrameTransparentAktiv) return;
  if (active) *active = true;
  const SInt32 i = frame->FrameTransparentIndex;
  if (index) *index = i;
  if (!color) return;
  if (ODQIsBitmapContextGray(frame->frameContext)) {
    const RGBColor* palette = frame->FramePalettePtr ? frame->FramePalettePtr : document->bildPtr()->Palette;
    // The index comes from the file: one outside the table names no entry.
    *color = i >= 0 && i < kPaletteEntries ? palette[i] : RGBColor{};
  } else {
    *color = frame->FrameTransparentRGB;
  }
}

CGImageRef newFilmFrameImage(ODDocumentData* document, SInt64 frameIndex, SInt32 width, SInt32 height,
                             bool maskTransparent) {
  const T_FrameRecS* frame = frameOf(document, frameIndex);
  if (!frame || !frame->frameContext) return nullptr;
  const T_BildRecS* r = document->bildPtr();
  if (r->Breite <= 0 || r->Hoehe <= 0) return nullptr;
  double w = width, h = height;
  if (width >= 1 && height >= 1) {
    const double ratio = double(r->Breite) / double(r->Hoehe);
    const double fitted = std::round(w / ratio);
    if (fitted < h)
      h = std::max(1.0, fitted < 2 ? 1.0 : fitted);
    else
      w = std::max(1.0, std::round(h * ratio) < 2 ? 1.0 : std::round(h * ratio));
  }
  if (!(w >= 1) || !(h >= 1)) return nullptr;
  ContextPtr out(ODQCreateBitmapContextLike(frame->frameContext, std::size_t(w), std::size_t(h)));
  if (!out) return nullptr;
  const CGRect from = CGRectMake(0, 0, double(r->Breite), double(r->Hoehe));
  const CGRect to = CGRectMake(0, 0, w, h);
  bool active = false;
  RGBColor key{};
  SInt32 index = 0;
  if (maskTransparent && !ODQHasBitmapContextAlpha(out.get()))
    getFilmFrameTransparentColor(document, frameIndex, &active, &key, &index);
  if (active) {
    // A grey frame holds the palette index itself, so that is the value keyed out.
    ColorPtr color(ODQIsBitmapContextGray(out.get())
                       ? CGColorCreateGenericGray(double(index & 0xFF) / 255.0, 1)
                       : CGColorCreateGenericRGB(key.red / 65535.0, key.green / 65535.0, key.blue / 65535.0, 1));
    ODQCopyContextRectMaskingColor(frame->frameContext, out.get(), nullptr, color.get(), from, to);
  } else {
    ODQCopyContextRect(frame->frameContext, out.get(), nullptr, from, to);
  }
  return CGBitmapContextCreateImage(out.get());
}

}  // namespace od
