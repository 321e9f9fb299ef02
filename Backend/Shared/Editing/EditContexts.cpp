/*
 * Carries pixels between the current layer and the separate image and alpha contexts that edits
 * work on, and keeps the selection in step. An edit calls acquireEditContexts, changes the pixels,
 * then calls releaseEditContexts with the same flags, which copies an extracted selection back
 * through its outline. A selection can also float: its pixels then live in contexts held by the
 * document until endFloatingSelection merges or drops them. Regions are held in image coordinates
 * and must be shifted by the layer position before they clip layer pixels. In the alpha contexts,
 * 1 is written where a layer is empty and 0 where pixels are placed.
 */
#include "Backend/Shared/Editing/EditContexts.h"

#include <algorithm>
#include <cmath>

#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using PathPtr = CGPtr<CGPath>;

T_ParameterRec* paramsOf(ODBContextManager* context) { return context ? context->paramPtr() : nullptr; }

// Accepts a null context, so callers can pass an optional alpha without testing it. A clip already
// set by the caller still limits the fill, and the saved state gives the caller its old fill
// colour back.
void fillContext(CGContextRef c, CGRect rect, double gray) {
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetGrayFillColor(c, gray, 1);
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

// The 16-bit colour components are scaled so that 65535 becomes 1.0.
void fillWithRGBColor(CGContextRef c, CGRect rect, const RGBColor& color) {
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetRGBFillColor(c, color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0, 1);
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

// Without a current layer the position is the origin, which turns the coordinate shifts below into
// no-ops.
CGPoint currentLayerPosition(ODDocumentData* document) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  return layer ? layer->position() : CGPoint{};
}

/// Copies part of a context within itself through a separate copy of the source, so
/// overlapping rectangles cannot read pixels already written.
void copyWithinContext(CGContextRef c, CGRect from, CGRect to) {
  // If the separate copy cannot be made, the pixels stay where they are.
  ContextPtr crop(ODQCreateCroppedBitmapContext(c, from));
  if (crop) ODQCopyContextRect(crop.get(), c, nullptr, ODQGetBitmapContextBounds(crop.get()), to);
}

}  // namespace

// ---- Regions ------------------------------------------------------------------------------

std::shared_ptr<ODSelectionRegion> copySelectionRegion(ODDocumentData* document) {
  // Callers shift and merge the returned region freely, which relies on it being separate from the
  // one the document holds. Null means there is no selection.
  if (!document || !document->selectionRegion()) return nullptr;
  return ODSelectionRegion::fromSelection(*document->selectionRegion());
}

// With the layer at (10, 20), image point (15, 50) becomes layer point (5, 30).
void moveRegionToLayerCoordinates(ODDocumentData* document, ODSelectionRegion* region) {
  if (!region) return;
  const CGPoint p = currentLayerPosition(document);
  region->offset(-p.x, -p.y);
}

// Undoes moveRegionToLayerCoordinates, but only while the same layer is current and has not moved
// in between; expandCurrentLayerToRect can move it.
void moveRegionToImageCoordinates(ODDocumentData* document, ODSelectionRegion* region) {
  if (!region) return;
  const CGPoint p = currentLayerPosition(document);
  region->offset(p.x, p.y);
}

// ---- Edit contexts -------------------------------------------------------------------------

void acquireEditContexts(ODBContextManager* context, ODDocumentData* document, CGContextRef* image,
                         CGContextRef* alpha, SInt64* width, SInt64* height, bool useSelection, bool* usedSelection,
                         bool* extracted) {
  // Stays false for a whole layer and for a floating selection; true tells releaseEditContexts
  // that the pixels are a separate copy.
  if (extracted) *extracted = false;
  *image = nullptr;
  *alpha = nullptr;
  *usedSelection = false;
  if (useSelection && hasSelectionRegion(document)) {
    copySelectionContexts(context, document, image, alpha, extracted);
    *usedSelection = true;
  } else {
    *image = retainCurrentImageContext(document);
    // The layer's alpha is retained so that the caller owns one reference to each context
    // whichever branch ran, and can release them the same way.
    CGContextRef a = getCurrentAlphaContext(document);
    *alpha = a ? CGContextRetain(a) : nullptr;
  }
  *width = *image ? SInt64(CGBitmapContextGetWidth(*image)) : 0;
  *height = *image ? SInt64(CGBitmapContextGetHeight(*image)) : 0;
}

// The flags must be the ones acquireEditContexts returned. Without a selection there is nothing to
// copy back, and the document is not marked as changed here, so that is left to the caller.
void releaseEditContexts(ODDocumentData* document, CGContextRef* image, CGContextRef* alpha, bool usedSelection,
                         bool extracted, bool changed) {
  // The write-back has to come first, because it still reads the contexts released below.
  if (usedSelection) writeBackSelectionContexts(document, *image, *alpha, extracted, changed);
  if (*image) CGContextRelease(*image);
  if (*alpha) CGContextRelease(*alpha);
  *image = nullptr;
  *alpha = nullptr;
}

// Gives the caller one reference to each context. A floating selection is handed out directly, so
// edits land in it at once; otherwise the pixels are cut out of the layer into new contexts.
void copySelectionContexts(ODBContextManager* context, ODDocumentData* document, CGContextRef* image,
                           CGContextRef* alpha, bool* extracted) {
  if (CGContextRef floating = getSelectionContext(document)) {
    *image = CGContextRetain(floating);
    CGContextRef mask = getSelectionMaskContext(document);
    *alpha = mask ? CGContextRetain(mask) : nullptr;
    // Nothing needs copying back, since these are the document's own contexts.
    if (extracted) *extracted = false;
    return;
  }
  if (extracted) *extracted = true;
  extractSelectionContexts(context, document, image, alpha);
}

// Builds contexts of the selection's size, filled as empty, and copies in the part of the layer
// that the selection covers. Both outputs stay null when there is no layer image, the selection
// has no area or the image context cannot be made.
void extractSelectionContexts(ODBContextManager*, ODDocumentData* document, CGContextRef* image,
                              CGContextRef* alpha) {
  *alpha = nullptr;
  *image = nullptr;
  const CGSize size = getSelectionSize(document);
  CGContextRef layerImage = getCurrentImageContext(document);
  CGContextRef layerAlpha = getCurrentAlphaContext(document);
  // Negative sizes are raised to 0 before the conversion to an unsigned type, where they would
  // turn into huge numbers.
  const auto w = std::size_t(std::max(0.0, size.width)), h = std::size_t(std::max(0.0, size.height));
  if (!layerImage || w == 0 || h == 0) return;
  ContextPtr out(ODQCreateBitmapContextLike(layerImage, w, h));
  if (!out) return;  // no context: the operation changes nothing
  const CGRect whole = CGRectMake(0, 0, double(w), double(h));
  // Pixels outside the outline or beyond the layer's edge are not copied below and keep this
  // white.
  fillContext(out.get(), whole, 1);
  ContextPtr outAlpha;
  if (layerAlpha && document->bildPtr()->BitsProPixel >= 32) {
    outAlpha = ContextPtr(ODQCreateBitmapContextLike(layerAlpha, w, h));
    fillContext(outAlpha.get(), whole, 1);
  }
  // b keeps the bounds in image coordinates, while the region itself is moved to the origin
  // because its path has to clip in the new context.
  auto region = copySelectionRegion(document);
  const CGRect b = region ? region->bounds() : CGRectMake(0, 0, 0, 0);
  if (region) region->offset(-b.origin.x, -b.origin.y);
  const CGPoint pos = currentLayerPosition(document);
  // Three coordinate systems meet here: l is the selection in the layer, c the part inside the
  // layer, and the target below is c seen from the selection's corner. A 50 x 40 selection at (10,
  // 10) over a 100 x 100 layer at (30, 0) gives l at (-20, 10), c = (0, 10, 30, 40) and a target
  // of (20, 0, 30, 40).
  const CGRect l = CGRectOffset(b, -pos.x, -pos.y);
  const CGRect c = CGRectIntersection(l, ODQGetBitmapContextBounds(layerImage));
  if (!CGRectIsEmpty(c)) {
    const CGRect to = CGRectOffset(c, -l.origin.x, -l.origin.y);
    PathPtr path(region ? region->newCGPath() : nullptr);
    ODQCopyContextRect(layerImage, out.get(), path.get(), c, to);
    // Alpha is copied for the whole rectangle without the outline; the outline is applied when the
    // pixels go back to a layer.
    if (outAlpha) ODQCopyContextRect(layerAlpha, outAlpha.get(), nullptr, c, to);
  }
  *image = out.take();
  *alpha = outAlpha.take();
}

// Copies back only a separate copy that was really changed. The outline clips both image and
// alpha, so layer pixels inside the bounds but outside the selection keep their values.
void writeBackSelectionContexts(ODDocumentData* document, CGContextRef image, CGContextRef alpha, bool extracted,
                                bool changed) {
  if (extracted && changed && image) {
    if (auto region = copySelectionRegion(document)) {
      moveRegionToLayerCoordinates(document, region.get());
      const CGRect d = region->bounds();
      PathPtr path(region->newCGPath());
      // The whole edited context is mapped onto the region's bounds, which relies on the selection
      // being the same as when it was extracted.
      const CGRect from = ODQGetBitmapContextBounds(image);
      if (CGContextRef layerImage = getCurrentImageContext(document))
        ODQCopyContextRect(image, layerImage, path.get(), from, d);
      CGContextRef layerAlpha = getCurrentAlphaContext(document);
      if (alpha && layerAlpha) ODQCopyContextRect(alpha, layerAlpha, path.get(), from, d);
    }
  }
  // Stands outside the copying because an edited floating selection changes the document too,
  // although nothing is written back for it.
  if (changed) markDocumentChanged(document);
}

// ---- Floating selection ---------------------------------------------------------------------

void floatSelection(ODBContextManager* context, ODDocumentData* document) {
  // A second call does nothing, so pixels that already float are not replaced by a fresh copy of
  // the layer.
  if (!document || hasSelectionContext(document)) return;
  CGContextRef image = nullptr, alpha = nullptr;
  // The layer keeps its own pixels; emptying the place they came from is a separate step, as in
  // eraseSelectionToBackground.
  copySelectionContexts(context, document, &image, &alpha, nullptr);
  setSelectionContext(document, image);
  setSelectionMaskContext(document, alpha);
  // The local references are given up only after the document has received both contexts, which
  // relies on the setters keeping references of their own.
  if (image) CGContextRelease(image);
  if (alpha) CGContextRelease(alpha);
}

// Drops the floating pixels only; the selection outline remains.
void clearFloatingSelectionContexts(ODDocumentData* document) {
  setSelectionContext(document, nullptr);
  setSelectionMaskContext(document, nullptr);
}

// Enlarges the current layer so that it covers rect, keeping the old pixels at the same place in
// the image. True means that the layer's contexts and position were replaced, so contexts fetched
// earlier must be fetched again. False covers both a failure and a layer that was already large
// enough.
bool expandCurrentLayerToRect(ODBContextManager* context, ODDocumentData* document, CGRect rect) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  if (!layer || !layer->imageContext() || CGRectIsEmpty(rect)) return false;
  const CGRect frame = layer->frame();
  if (CGRectContainsRect(frame, rect)) return false;
  // Rounding outwards keeps the edges on whole pixels. A 100 x 100 frame at the origin and a rect
  // starting at x = -2.5 give an origin of -3 and a width of 103, so the old pixels land at x = 3.
  const CGRect u = CGRectIntegral(CGRectUnion(frame, rect));
  const auto w = std::size_t(u.size.width), h = std::size_t(u.size.height);
  ContextPtr image(ODQCreateBitmapContextLike(layer->imageContext(), w, h));
  // The alpha context only beside an image context: one that cannot be made leaves
  // nothing to allocate (and clear) an alpha of that size for.
  ContextPtr alpha(image && layer->imageAlphaContext()
                       ? ODQCreateBitmapContextLike(layer->imageAlphaContext(), w, h)
                       : nullptr);
  if (!image || (layer->imageAlphaContext() && !alpha)) {
    // Out of memory: said so, and the layer stays as it was. Answering true here would
    // let the stroke go on as if the canvas were covered.
    reportFileError(context, memFullErr, "", 0);
    return false;
  }
  // Registered once both contexts exist, so a failed allocation leaves no step behind, and before
  // the layer is altered.
  registerUndoStep(context, document, kUndoActionExpandLayer, kUndoPixels, true);
  const CGRect all = CGRectMake(0, 0, u.size.width, u.size.height);
  fillWithRGBColor(image.get(), all, document->bildPtr()->HFarbe);
  const CGRect old = ODQGetBitmapContextBounds(layer->imageContext());
  const CGRect at = CGRectOffset(old, frame.origin.x - u.origin.x, frame.origin.y - u.origin.y);
  ODQCopyContextRect(layer->imageContext(), image.get(), nullptr, old, at);
  if (alpha) {
    // The added margin counts as empty in the alpha; the old values are then copied over their
    // part.
    fillContext(alpha.get(), all, 1);
    ODQCopyContextRect(layer->imageAlphaContext(), alpha.get(), nullptr, old, at);
  }
  layer->setImageContext(image.get());
  layer->setImageAlphaContext(alpha.get());
  // The origin moves by the same distance as the pixels were shifted inside the context, so the
  // two cancel out on the image.
  layer->setPosition(u.origin);
  return true;
}

// Ends the selection: keep merges the floating pixels into the layer, otherwise they are dropped.
// Returns true only when floating pixels with an outline were dealt with; an outline alone is just
// removed and gives false.
bool endFloatingSelection(ODBContextManager* context, ODDocumentData* document, bool keep) {
  if (!document) return false;
  if (!hasSelectionContext(document)) {
    if (hasSelectionRegion(document)) document->setSelectionRegion(nullptr);
    return false;
  }
  auto selection = copySelectionRegion(document);
  // Without an outline there is no place to put the pixels, so they are discarded.
  if (!selection) {
    clearFloatingSelectionContexts(document);
    return false;
  }
  T_BildRecS* r = document->bildPtr();
  // Only dropping registers a cut step here; merging adds none of its own, though enlarging the
  // layer may.
  if (!keep) registerUndoStep(context, document, kUndoActionCut, kUndoPixels, true);
  const bool film = isFrameAnimationFilm(document);
  // A film keeps its image area, while in other documents the layer grows to take in pixels moved
  // past the edge.
  CGRect bounds = CGRectMake(0, 0, double(r->Breite), double(r->Hoehe));
  if (!film) bounds = CGRectUnion(bounds, selection->bounds());
  // Must run before the layer's contexts and position are read below, because it can replace all
  // of them.
  expandCurrentLayerToRect(context, document, bounds);

  ODSelectionRegion s = *selection;
  // Taken before the frame cuts the region: d is where the whole floating image lands, while s
  // only clips it. Using the cut bounds instead would squeeze the image into the smaller
  // rectangle.
  CGRect d = s.bounds();
  if (film && r->FilmPtr) {
    const int index = clampFilmFrameCount(r->FilmAktBild);
    if (index < kFilmFrameCapacity) {
      const LongRectangleS f = r->FilmPtr->BildArr[index].FrameRect;
      s.intersectWithRect(CGRectMake(f.left, f.top, double(f.right) - f.left, double(f.bottom) - f.top));
    }
  }
  // s and d have to move by the same offset, or the outline would no longer lie over the pixels.
  moveRegionToLayerCoordinates(document, &s);
  const CGPoint pos = currentLayerPosition(document);
  d = CGRectOffset(d, -pos.x, -pos.y);
  CGContextRef layerImage = getCurrentImageContext(document);
  CGContextRef layerAlpha = getCurrentAlphaContext(document);
  T_ParameterRec* p = paramsOf(context);
  const bool transparentCopy = p && getParamUseTransparentCopy(p) == 1;

  if (keep && !s.isEmpty() && layerImage) {
    CGContextRef floating = getSelectionContext(document);
    CGContextRef mask = getSelectionMaskContext(document);
    const CGRect whole = ODQGetBitmapContextBounds(floating);
    PathPtr path(s.newCGPath());
    // Transparent copying takes precedence, so a mask is ignored while that setting is on.
    if (mask && !transparentCopy) {
      ODQDrawContextThroughMask(floating, mask, layerImage, path.get(), d);
      if (layerAlpha) {
        // Drawing black through the same mask lowers the layer's alpha to 0 just where the image
        // pixels were let through.
        ContextPtr black(ODQCreateGrayBitmapContext(std::size_t(whole.size.width), std::size_t(whole.size.height),
                                                    CGBitmapContextGetBitsPerComponent(mask)));
        fillContext(black.get(), whole, 0);
        ODQDrawContextThroughMask(black.get(), mask, layerAlpha, path.get(), d);
      }
    } else {
      if (transparentCopy) {
        const RGBColor& bg = r->HFarbe;
        // Floating pixels of the background colour are left out, so the layer shows through there.
        CGPtr<CGColor> color(CGColorCreateGenericRGB(bg.red / 65535.0, bg.green / 65535.0, bg.blue / 65535.0, 1));
        ODQCopyContextRectMaskingColor(floating, layerImage, path.get(), color.get(), whole, d);
      } else {
        ODQCopyContextRect(floating, layerImage, path.get(), whole, d);
      }
      // With no mask in use, everything inside the outline is marked as covered. The saved state
      // removes the clip again afterwards.
      if (layerAlpha) {
        CGContextSaveGState(layerAlpha);
        ODQClipToPathEvenOdd(layerAlpha, path.get());
        fillContext(layerAlpha, d, 0);
        CGContextRestoreGState(layerAlpha);
      }
    }
  }
  // Closes the gap after a deletion by shifting the columns above it. For bounds (20, 50, 30, 10)
  // the strip of rows 0 to 50 moves to rows 10 to 60, and rows 0 to 10 become empty. A selection
  // that starts at row 0 has nothing above it and is skipped.
  if (!keep && !s.isEmpty() && layerImage && p && getParamMoveImagePartsUpWhenErase(p)) {
    const CGRect e = s.bounds();
    const CGRect strip = CGRectMake(e.origin.x, 0, e.size.width, e.origin.y);
    if (!CGRectIsEmpty(strip)) {
      const CGRect hole = CGRectMake(e.origin.x, 0, e.size.width, e.size.height);
      // Image and alpha get the same move so that they stay aligned.
      for (CGContextRef c : {layerImage, layerAlpha}) {
        if (!c) continue;
        copyWithinContext(c, strip, CGRectOffset(strip, 0, e.size.height));
        fillContext(c, hole, 1);
      }
    }
  }
  document->setSelectionRegion(nullptr);
  if (auto bridge = document->imageDataBackRef()) bridge->updateImageContext();
  // Comes last because the merge above reads the floating contexts through plain pointers.
  clearFloatingSelectionContexts(document);
  return true;
}

// Fills the selected part of the layer with the background colour and marks it as empty in the
// alpha. Undo and the changed flag are left to the caller.
void eraseSelectionToBackground(ODDocumentData* document) {
  auto region = copySelectionRegion(document);
  if (!region) return;
  moveRegionToLayerCoordinates(document, region.get());
  if (CGContextRef image = getCurrentImageContext(document)) {
    CGContextSaveGState(image);
    // The clip confines the fill of the whole context to the selection, and restoring the state
    // removes it.
    region->addClipToContext(image);
    fillWithRGBColor(image, ODQGetBitmapContextBounds(image), document->bildPtr()->HFarbe);
    CGContextRestoreGState(image);
  }
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    CGContextSaveGState(alpha);
    region->addClipToContext(alpha);
    fillContext(alpha, ODQGetBitmapContextBounds(alpha), 1);
    CGContextRestoreGState(alpha);
  }
}

// ---- Selecting ----------------------------------------------------------------------------------

int addRegionToSelection(ODBContextManager* context, ODDocumentData* document, const ODSelectionRegion& region) {
  // Passes on a copy, so the caller's region is not taken over by the document.
  if (!document) return 1;
  return addRegionToSelection(context, document, region.copyRegion());
}

// Takes over the region, or merges it into an existing selection. The result is 1 on every path,
// so it says nothing about success.
int addRegionToSelection(ODBContextManager* context, ODDocumentData* document, std::shared_ptr<ODSelectionRegion>&& region) {
  if (!document || !region) return 1;
  // The union is built on a copy before the floating pixels are merged, because
  // endFloatingSelection clears the document's region. Adopting it afterwards puts the combined
  // outline in place.
  if (auto current = copySelectionRegion(document)) {
    current->unionWithSelection(*region);
    if (hasSelectionContext(document)) endFloatingSelection(context, document, true);
    document->adoptSelectionRegion(std::move(current));
  } else {
    document->adoptSelectionRegion(std::move(region));
    // Reset only for a new selection; extending one keeps the flag.
    document->bildPtr()->MarkierungMoved = 0;
  }
  return 1;
}

// The rectangle is put into a region of the image's size, so it goes through the same merging as
// other outlines.
int addRectToSelection(ODBContextManager* context, ODDocumentData* document, CGRect rect) {
  if (!document) return 1;
  const T_BildRecS* r = document->bildPtr();
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{double(r->Breite), double(r->Hoehe)});
  region->addRect(rect);
  return addRegionToSelection(context, document, *region);
}

// Swapped edges, as left by dragging up or to the left, are put in order; equal edges stay.
void normalizeLongRectangle(LongRectangleS* rect) {
  if (!rect) return;
  if (rect->bottom < rect->top) std::swap(rect->top, rect->bottom);
  if (rect->right < rect->left) std::swap(rect->left, rect->right);
}

void selectLongRectangle(ODBContextManager* context, ODDocumentData* document, LongRectangleS rect, bool add) {
  if (!document) return;
  // Done before the test for an empty rectangle, so a rectangle without area simply removes the
  // old selection.
  if (!add) endFloatingSelection(context, document, true);
  if (rect.left == rect.right || rect.top == rect.bottom) return;
  normalizeLongRectangle(&rect);
  const T_BildRecS* r = document->bildPtr();
  // The limits are computed in 64 bits and capped at the 32-bit maximum, so the casts below cannot
  // overflow.
  const SInt64 w = std::clamp<SInt64>(r->Breite, 0, INT32_MAX), h = std::clamp<SInt64>(r->Hoehe, 0, INT32_MAX);
  rect.left = SInt32(std::clamp<SInt64>(rect.left, 0, w));
  rect.right = SInt32(std::clamp<SInt64>(rect.right, 0, w));
  rect.top = SInt32(std::clamp<SInt64>(rect.top, 0, h));
  rect.bottom = SInt32(std::clamp<SInt64>(rect.bottom, 0, h));
  // A rectangle wholly outside the image collapses when clamped: 120 to 150 in an image 100 wide
  // becomes 100 to 100 and selects nothing.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  addRectToSelection(context, document,
                     CGRectMake(rect.left, rect.top, double(rect.right) - rect.left, double(rect.bottom) - rect.top));
  saveLastSelectionPath(context, document);
}

bool shouldRecordSelectionUndo(ODBContextManager* context, ODDocumentData* document) {
  T_ParameterRec* p = paramsOf(context);
  // A null context gives null parameters and ends here, so context can be used below.
  if (!p || !document || !getParamUseUndoForSelection(p)) return false;
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  const bool autoSave = defaults && defaults->boolForKey("ODSupportAutoSave");
  // With automatic saving on, selection steps are recorded only when SpecGueltig is set; without
  // it, or without a defaults store, they are always recorded.
  return document->bildPtr()->SpecGueltig != 0 || !autoSave;
}

// Rounds a point to the nearest block corner or grid point. Block snapping wins when both apply,
// since the grid would move the point off the block edges.
void snapPointToJPEGBlocksOrGrid(ODBContextManager* context, SInt32* x, SInt32* y, ODDocumentData* document) {
  if (!x || !y || !document) return;
  const T_BildRecS* r = document->bildPtr();
  T_ParameterRec* p = paramsOf(context);
  auto limit = [&] {
    *x = SInt32(std::min<SInt64>(*x, r->Breite));
    *y = SInt32(std::min<SInt64>(*y, r->Hoehe));
  };
  if (p && p->losslessJpegCropping && r->h_rate > 0 && r->v_rate > 0 && r->LossLessSaveMoeglich &&
      r->h_rate <= 64 && r->v_rate <= 64) {
    // A rate of 2 gives blocks 16 wide: x = 23 becomes 31 - 15 = 16, and x = 24 becomes 32.
    const SInt64 bw = 8 * r->h_rate, bh = 8 * r->v_rate;
    const SInt64 nx = (SInt64(*x) + bw / 2) - (SInt64(*x) + bw / 2) % bw;
    const SInt64 ny = (SInt64(*y) + bh / 2) - (SInt64(*y) + bh / 2) % bh;
    *x = SInt32(nx);
    *y = SInt32(ny);
    // Rounding up can pass the image edge, so the edge itself is allowed as an end: in a width of
    // 110, x = 107 rounds to 112 and ends at 110.
    limit();
    return;
  }
  if (p && p->gridActive) {
    const SInt64 gx = getParamGridDistanceX(p), gy = getParamGridDistanceY(p);
    // An axis with distance 0 is left free, which also avoids dividing by zero. With a distance of
    // 10, x = 27 gives 32 / 10 = 3 and so 30.
    if (gx != 0) *x = SInt32(((SInt64(*x) + gx / 2) / gx) * gx);
    if (gy != 0) *y = SInt32(((SInt64(*y) + gy / 2) / gy) * gy);
    limit();
  }
}

// ---- Record helpers -----------------------------------------------------------------------------

void markDocumentChanged(ODDocumentData* document) {
  if (!document) return;
  document->bildPtr()->Geaendert = 1;
  document->bildPtr()->FrameGeaendert = 1;
  document->setCMYKPlatesCurrent(false);
}

void markDocumentUnchanged(ODDocumentData* document) {
  if (!document) return;
  document->bildPtr()->Geaendert = 0;
  document->bildPtr()->FrameGeaendert = 0;
}

void touchImageRecord(T_BildRecS*) {}

void updateColorMode(ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Depths outside the branches below, such as 24, leave the mode as it was.
  const SInt64 bits = r->BitsProPixel;
  if (bits == 1)
    r->FarbModus = 1;
  else if (bits >= 2 && bits <= 8)
    r->FarbModus = isDocumentGray(document) ? 3 : 2;
  else if (bits == 16)
    r->FarbModus = isDocumentGray(document) ? 3 : 4;
  else if (bits == 32 || bits == 64)
    r->FarbModus = r->QuellDatenSindCMYK ? 5 : 4;
}

// Each output may be null, and a null document leaves them all untouched. In a film, the current
// frame's settings replace the document's.
void getTransparentColorInfo(ODDocumentData* document, SInt32* index, RGBColor* color, bool* active) {
  if (!document) return;
  const T_BildRecS* r = document->bildPtr();
  SInt32 i = r->TransparentIndex;
  RGBColor c = r->TransparentRGB;
  bool on = r->TransparentAktiv != 0;
  if (isFrameAnimationFilm(document) && r->FilmPtr) {
    const int frame = clampFilmFrameCount(r->FilmAktBild);
    if (frame < kFilmFrameCapacity) {
      const T_FrameRecS& f = r->FilmPtr->BildArr[frame];
      i = f.FrameTransparentIndex;
      c = f.FrameTransparentRGB;
      on = f.FrameTransparentAktiv != 0;
    }
  }
  // At these depths the colour is derived from the index, so the stored colour is replaced by a
  // grey.
  if (r->BitsProPixel <= 16 && r->BitsProPixel > 0 && on) {
    const SInt32 maxIndex = SInt32((SInt64(1) << r->BitsProPixel) - 1);
    i = std::clamp(i, 0, maxIndex);
    // At 16 bits the index is already the level. Below that it is multiplied by 256, so 100
    // becomes 25600, and the cap keeps larger products within 16 bits.
    const UInt16 g = r->BitsProPixel == 16 ? UInt16(i) : UInt16(std::min<SInt64>(SInt64(i) * 256, 65535));
    c = RGBColor{g, g, g};
  } else {
    i = std::clamp(i, 0, 255);
  }
  if (index) *index = i;
  if (color) *color = c;
  if (active) *active = on;
}

// Gives the other open documents the same two colours, but only while the preference is on. The
// document passed in is skipped, so its own colours are up to the caller.
void propagateToolColors(ODBContextManager* context, ODDocumentData* document, RGBColor foreground,
                         RGBColor background) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults || !defaults->boolForKey("ODWindowKeepColors")) return;
  for (const auto& other : getOpenDocuments()) {
    if (other.get() == document) continue;
    other->bildPtr()->VFarbe = foreground;
    other->bildPtr()->HFarbe = background;
  }
}

// Sets VFarbe for strokes and HFarbe for fills. The state is not saved, so the settings stay in
// the context for the drawing that follows.
void applyToolColorsToContext(CGContextRef context, ODDocumentData* document, bool pattern) {
  if (!context || !document) return;
  const T_BildRecS* r = document->bildPtr();
  const RGBColor& v = r->VFarbe;
  const RGBColor& h = r->HFarbe;
  CGContextSetRGBStrokeColor(context, v.red / 65535.0, v.green / 65535.0, v.blue / 65535.0, 1);
  CGContextSetRGBFillColor(context, h.red / 65535.0, h.green / 65535.0, h.blue / 65535.0, 1);
  // Must follow the plain fill colour, because the pattern takes its place as the fill.
  if (pattern) {
    CGPtr<CGColor> fg(CGColorCreateGenericRGB(v.red / 65535.0, v.green / 65535.0, v.blue / 65535.0, 1));
    CGPtr<CGColor> bg(CGColorCreateGenericRGB(h.red / 65535.0, h.green / 65535.0, h.blue / 65535.0, 1));
    ODQSetContextFillPattern(context, r->FuellMuster, fg.get(), bg.get());
  }
}

// Black lines one unit wide around white fills, whatever the document's tool colours are.
void setDefaultDrawingColors(CGContextRef context) {
  if (!context) return;
  CGContextSetGrayStrokeColor(context, 0, 1);
  CGContextSetGrayFillColor(context, 1, 1);
  CGContextSetLineWidth(context, 1);
}

}  // namespace od
