/*
 * Carries out the commands that make, move, turn, resize and clear a document's selection. The
 * document holds the shared state: a region for the outline and, while pixels float, a selection
 * context with an optional mask. Commands that reshape the outline record an undo step first, take
 * what they need from the old region, end the floating selection and then add the new region.
 * Resizing takes two calls: newSelectionResizeImage supplies the picture and sets MarkierungMoved,
 * and finalizeSelectionResize applies the rectangle and resets it.
 */
#include "Backend/Shared/EditingOperations/SelectionOperations.h"

#include <algorithm>
#include <cmath>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Entries/TurnEntries.h"
#include "Backend/Shared/ImageOps/TrimBounds.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using PathPtr = CGPtr<CGPath>;
using ContextPtr = CGPtr<CGContext>;

T_ParameterRec* paramsOf(ODBContextManager* context) { return context ? context->paramPtr() : nullptr; }

CGRect imageRect(ODDocumentData* document) {
  const T_BildRecS* r = document->bildPtr();
  return CGRectMake(0, 0, double(r->Breite), double(r->Hoehe));
}

/// Step 14 saves the selection only, or the layer with it while pixels float.
void recordSelectionStep(ODBContextManager* context, ODDocumentData* document) {
  // The kind of step depends on whether pixels float at this moment, so callers record before they
  // end the floating selection.
  registerUndoStep(context, document, kUndoActionSelection,
                   hasSelectionContext(document) ? kUndoPixels : kUndoSelectionOnly, true);
}

void recordSelectionStepIfAllowed(ODBContextManager* context, ODDocumentData* document) {
  if (shouldRecordSelectionUndo(context, document)) recordSelectionStep(context, document);
}

/// Adds a non-empty region to the selection and remembers the outline. The region is
/// handed over, not copied: callers make it for this.
void addRegionAndSave(ODBContextManager* context, ODDocumentData* document, std::shared_ptr<ODSelectionRegion>&& region) {
  // An empty region adds nothing and leaves the remembered outline alone. Callers that have
  // already ended the old selection thus finish without a new one.
  if (!region || CGRectIsEmpty(region->bounds())) return;
  // The region is given away here and must not be used afterwards. The outline is saved after the
  // addition, so that it includes the new part.
  addRegionToSelection(context, document, std::move(region));
  saveLastSelectionPath(context, document);
}

/// A coordinate truncated toward zero into the 32-bit range (values beyond it would
/// make the conversion undefined).
SInt32 truncated32(double v) {
  // NaN needs this test because clamp would pass it through. Examples: 3.9 gives 3, -3.9 gives -3,
  // 1e12 gives 2147483647, and infinity gives 0.
  if (!std::isfinite(v)) return 0;
  return SInt32(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

/// Makes the region of a path-built shape: the image-sized empty region, the shape,
/// the image rectangle.
template <typename AddShape>
void makeShapeSelection(ODBContextManager* context, ODDocumentData* document, bool extend, AddShape addShape) {
  recordSelectionStepIfAllowed(context, document);
  if (!extend) endFloatingSelection(context, document, true);
  auto region = ODSelectionRegion::initEmptyWithSize(getImageSizeAsDoubles(document));
  if (!region) return;
  addShape(*region);
  // Shapes may reach past the picture; clipping before the emptiness test means that a shape
  // wholly outside adds nothing.
  region->intersectWithRect(imageRect(document));
  addRegionAndSave(context, document, std::move(region));
}

}  // namespace

void makeRectSelection(ODBContextManager* context, ODDocumentData* document, bool extend, bool calculateMinimum,
                       CGRect rect) {
  if (!document) return;
  recordSelectionStepIfAllowed(context, document);
  // A rectangle dragged backwards has negative sizes: x 50 with width -20 becomes x 30 with width
  // 20.
  rect = CGRectStandardize(rect);
  if (!extend) {
    endFloatingSelection(context, document, true);
    if (calculateMinimum) {
      SInt64 left = truncated32(CGRectGetMinX(rect)), top = truncated32(CGRectGetMinY(rect));
      SInt64 right = truncated32(CGRectGetMaxX(rect)), bottom = truncated32(CGRectGetMaxY(rect));
      T_ParameterRec* p = paramsOf(context);
      // The four edges go in as the search area and come back as the trimmed bounds. They are used
      // only on success; otherwise the given rectangle stands. Without parameters the tolerance is
      // 0.
      if (findTrimBounds(context, document, &left, &top, &right, &bottom, false, p ? getParamTrimTolerance(p) : 0, 1,
                         1, 1, 1))
        rect = CGRectMake(double(left), double(top), double(right - left), double(bottom - top));
    }
  }
  // The edges are truncated, not the size: x 10.6 with width 5.6 runs to 16.2, giving 10 to 16,
  // six pixels rather than five.
  const LongRectangleS r{truncated32(CGRectGetMinX(rect)), truncated32(CGRectGetMinY(rect)),
                         truncated32(CGRectGetMaxX(rect)), truncated32(CGRectGetMaxY(rect))};
  selectLongRectangle(context, document, r, extend);
}

void makeEllipseSelection(ODBContextManager* context, ODDocumentData* document, bool extend, CGRect rect) {
  if (!document) return;
  makeShapeSelection(context, document, extend, [&](ODSelectionRegion& region) { region.addEllipseInRect(rect); });
}

void makeLassoSelection(ODBContextManager* context, ODDocumentData* document, const CGPoint* points,
                        std::size_t count, bool extend) {
  // Tested before anything is recorded or ended, so a call without points keeps the present
  // selection.
  if (!document || !points || count == 0) return;
  makeShapeSelection(context, document, extend, [&](ODSelectionRegion& region) {
    PathPtr path(CGPathCreateMutable());
    CGPathMoveToPoint(path.get(), nullptr, points[0].x, points[0].y);
    // Starting at point 0 again adds only a segment of zero length; the line after the loop closes
    // the outline.
    for (std::size_t i = 0; i < count; ++i) CGPathAddLineToPoint(path.get(), nullptr, points[i].x, points[i].y);
    CGPathAddLineToPoint(path.get(), nullptr, points[0].x, points[0].y);
    region.addCGPath(path.get());
  });
}

void makeMagicPenSelection(ODBContextManager* context, ODDocumentData* document, bool extend, double x, double y) {
  if (!document) return;
  recordSelectionStepIfAllowed(context, document);
  // The extend flag is passed on, and the old selection is not ended here, unlike in the shape
  // commands.
  selectWithMagicPen(context, document, extend, x, y);
}

void moveSelection(ODBContextManager* context, ODDocumentData* document, SInt64 dx, SInt64 dy) {
  if (!document) return;
  recordSelectionStepIfAllowed(context, document);
  // Copied before the floating selection is ended, since the moved outline is derived from the old
  // one. Only the outline is shifted; no pixels are lifted for it.
  auto region = copySelectionRegion(document);
  endFloatingSelection(context, document, true);
  if (!region) return;
  region->offset(double(dx), double(dy));
  addRegionAndSave(context, document, std::move(region));
}

void expandContractSelection(ODBContextManager* context, ODDocumentData* document, SInt64 dx, SInt64 dy) {
  if (!document) return;
  recordSelectionStepIfAllowed(context, document);
  auto region = copySelectionRegion(document);
  if (region) {
    // The sign is turned because a positive inset shrinks: dx 3 widens a 10 pixel wide rectangle
    // to 16, and dx -3 narrows it to 4. Growth past the picture is cut off next.
    region->inset(-double(dx), -double(dy));
    region->intersectWithRect(imageRect(document));
  }
  endFloatingSelection(context, document, true);
  // A region contracted to nothing is ignored by addRegionAndSave, which leaves the document
  // without a new selection.
  if (region) addRegionAndSave(context, document, std::move(region));
}

bool removeSelection(ODBContextManager* context, ODDocumentData* document, bool withUndo) {
  if (!document) return false;
  if (withUndo) recordSelectionStepIfAllowed(context, document);
  return endFloatingSelection(context, document, true);
}

// Turns about the centre of the outline's bounding box: shift the centre to the origin, rotate,
// shift back. Concat applies its first argument first, so the order matters. For a box from (10,
// 20) to (50, 40) and 90 degrees, the centre is (30, 30), and (50, 30) goes over (20, 0) and (0,
// 20) to (30, 50). Without an outline the centre is (0, 0).
CGAffineTransform selectionRotationTransform(ODDocumentData* document, double degrees) {
  auto region = copySelectionRegion(document);
  PathPtr path(region ? region->newTracedPath() : nullptr);
  const CGRect b = path ? CGPathGetBoundingBox(path.get()) : CGRectZero;
  const double cx = CGRectGetMidX(b), cy = CGRectGetMidY(b);
  CGAffineTransform t = CGAffineTransformMakeTranslation(-cx, -cy);
  t = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(degrees * M_PI / 180.0));
  return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(cx, cy));
}

// Null without a selection or when no region can be made; a selection without a traceable outline
// gives an empty region. Callers therefore test both for null and for empty bounds.
std::shared_ptr<ODSelectionRegion> newRotatedSelectionRegion(ODDocumentData* document, double degrees) {
  // Built from a copy of the outline: the selection itself never changes here.
  auto region = copySelectionRegion(document);
  if (!region) return nullptr;
  PathPtr outline(region->newTracedPath());
  auto rotated = ODSelectionRegion::initEmptyWithSize(getImageSizeAsDoubles(document));
  if (!rotated) return nullptr;
  if (outline) {
    const CGAffineTransform t = selectionRotationTransform(document, degrees);
    PathPtr turned(CGPathCreateMutable());
    CGPathAddPath(turned.get(), &t, outline.get());
    rotated->addPath(turned.get());
  }
  // Parts turned out of the picture are lost from the result, so turning a selection by 45 degrees
  // and then by -45 need not bring back its corners.
  rotated->intersectWithRect(imageRect(document));
  return rotated;
}

// The same transform that newRotatedSelectionRegion applies, so an outline drawn with it matches
// the turned region except for the clipping at the picture's edges.
CGAffineTransform newSelectionRotationTransform(ODDocumentData* document, double degrees) {
  return selectionRotationTransform(document, degrees);
}

std::shared_ptr<ODSelectionRegion> newSelectionRegionRotated(ODDocumentData* document, double degrees) {
  return newRotatedSelectionRegion(document, degrees);
}

void rotateSelection(ODBContextManager* context, ODDocumentData* document, bool withUndo, double degrees) {
  if (!document) return;
  if (withUndo) recordSelectionStepIfAllowed(context, document);
  // Computed while the old selection still exists, because both the outline and its centre are
  // read from the document.
  auto rotated = newRotatedSelectionRegion(document, degrees);
  endFloatingSelection(context, document, true);
  if (rotated && !CGRectIsEmpty(rotated->bounds())) addRegionToSelection(context, document, *rotated);
}

void clearSelectionContent(ODBContextManager* context, ODDocumentData* document) {
  if (!document || !hasSelectionRegion(document)) return;
  // Pixels that are not floating are lifted first and their place is filled with the background.
  // Pixels that already float need neither, and no step is recorded for them here.
  if (!hasSelectionContext(document)) {
    registerUndoStep(context, document, kUndoActionSelection, kUndoPixels, true);
    floatSelection(context, document);
    eraseSelectionToBackground(document);
  }
  // The only call in these commands that passes false: the lifted pixels are to go, not to be
  // kept.
  endFloatingSelection(context, document, false);
}

// Answers a picture of the selected pixels that the caller must release, or null without a
// document, a selection or an image context.
CGImageRef newSelectionResizeImage(ODBContextManager* context, ODDocumentData* document) {
  if (!document || !hasSelectionRegion(document)) return nullptr;
  CGContextRef image = nullptr, alpha = nullptr;
  bool extracted = false;
  copySelectionContexts(context, document, &image, &alpha, &extracted);
  // Set when the pixels were taken out just now: the contexts then become the document's floating
  // selection and the place they came from is erased. A selection that already floats is left as
  // it is.
  if (extracted) {
    setSelectionContext(document, image);
    setSelectionMaskContext(document, alpha);
    eraseSelectionToBackground(document);
  }
  CGImageRef result = image ? CGBitmapContextCreateImage(image) : nullptr;
  SInt32 index = 0;
  RGBColor colour{};
  bool active = false;
  getTransparentColorInfo(document, &index, &colour, &active);
  if (result && active) {
    // Components are 16 bits wide, so dividing by 65535 maps 0 to 0.0 and 0xFFFF to 1.0.
    CGPtr<CGColor> key(CGColorCreateGenericRGB(colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1));
    // The masked picture replaces the plain one, which is released; if masking fails, the plain
    // one is returned.
    if (CGImageRef masked = ODQCreateImageMaskingColor(result, key.get(), 0)) {
      CGImageRelease(result);
      result = masked;
    }
  }
  // These references belong to this function. The document's setters must hold their own, as the
  // floating contexts are used again when the resize is finished.
  if (image) CGContextRelease(image);
  if (alpha) CGContextRelease(alpha);
  document->bildPtr()->MarkierungMoved = 1;
  return result;
}

void finalizeSelectionResize(ODBContextManager* context, ODDocumentData* document, CGRect rect) {
  if (!document) return;
  registerUndoStep(context, document, kUndoActionResizeSelection, kUndoPixels, true);
  rect = CGRectStandardize(rect);
  const SInt64 w = SInt64(rect.size.width), h = SInt64(rect.size.height);
  // The whole-number sizes are tested too: a width of 0.6 is positive but truncates to 0, and then
  // the floating selection is ended instead of scaled.
  if (rect.size.width > 0 && rect.size.height > 0 && w > 0 && h > 0 && hasSelectionContext(document)) {
    scaleFloatingSelection(document, w, h);
    // The old outline is dropped first; otherwise the rectangle would be added to it and the
    // selection would cover both.
    document->setSelectionRegion(nullptr);
    addRectToSelection(context, document, rect);
  } else {
    endFloatingSelection(context, document, true);
  }
  document->bildPtr()->MarkierungMoved = 0;
}

void startSelectionContentMoving(ODBContextManager* context, ODDocumentData* document) {
  // Lets a caller record one step at the start of a drag and then move with withUndo false, so
  // that the whole drag is undone at once.
  if (document) registerUndoStep(context, document, kUndoActionMove, kUndoPixels, true);
}

// The position is a target for the selection's origin, not a distance. The result is 1 on every
// path, even when there is nothing to move.
int moveSelectionContentToPoint(ODBContextManager* context, ODDocumentData* document, bool eraseContent,
                                bool withUndo, double x, double y) {
  if (!document) return 1;
  if (withUndo) registerUndoStep(context, document, kUndoActionMove, kUndoPixels, true);
  T_ParameterRec* p = paramsOf(context);
  // Here eraseContent makes the picture's trimmed content the selection before the move. Whether
  // the old place is erased is decided below by a separate parameter.
  if (eraseContent && p)
    selectPictureContentRect(context, document, true, getParamTrimTolerance(p), getParamTrimLeft(p),
                             getParamTrimRight(p), getParamTrimTop(p), getParamTrimBottom(p), nullptr, false);
  if (!hasSelectionRegion(document)) return 1;
  // Only the first move lifts the pixels; later moves find the context and shift just the region,
  // so the origin is erased at most once.
  if (!hasSelectionContext(document)) {
    floatSelection(context, document);
    if (p && getParamEraseContentWhileMovingSelection(p)) eraseSelectionToBackground(document);
  }
  auto region = copySelectionRegion(document);
  const CGRect b = region->bounds();
  // With bounds starting at (12, 8) and a target of (40.7, 5), the region shifts by 28 and -3.
  region->offset(double(truncated32(x)) - b.origin.x, double(truncated32(y)) - b.origin.y);
  document->setSelectionRegion(region);
  return 1;
}

void scaleFloatingSelection(ODDocumentData* document, SInt64 width, SInt64 height) {
  CGContextRef image = getSelectionContext(document);
  if (!image || width <= 0 || height <= 0) return;
  const CGRect to = CGRectMake(0, 0, double(width), double(height));
  ContextPtr scaled(ODQCreateBitmapContextLike(image, std::size_t(width), std::size_t(height)));
  if (!scaled) return;
  ODQCopyContextRect(image, scaled.get(), nullptr, ODQGetBitmapContextBounds(image), to);
  ContextPtr scaledMask;
  if (CGContextRef mask = getSelectionMaskContext(document)) {
    scaledMask = ContextPtr(ODQCreateBitmapContextLike(mask, std::size_t(width), std::size_t(height)));
    // Nothing has been stored yet, so a failure here leaves the old image and mask together at
    // their old size.
    if (!scaledMask) return;
    ODQCopyContextRect(mask, scaledMask.get(), nullptr, ODQGetBitmapContextBounds(mask), to);
  }
  setSelectionContext(document, scaled.get());
  // Without a mask this passes null, so an unmasked selection stays unmasked.
  setSelectionMaskContext(document, scaledMask.get());
}

}  // namespace od
