/*
 * Changes a document's canvas by crop or margins, and resizes a floating selection. Margins are
 * signed: positive ones add area, negative ones cut, so a width of 100 with left -20 and right 10
 * becomes 90. The flat path copies the old pixels into new contexts, the layered path moves the
 * layers instead, and frame animations have their frames rebuilt on the new canvas. A plain opaque
 * picture can be cropped without a copy, as a view into the old image's memory. Both margin
 * workers check the new size before they register an undo step or replace pixels, and the aspect
 * ratio crop ends in one of them.
 */
#include "Backend/Shared/ImageOps/CropAndMargins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr SInt16 kUndoLayerAndSelection = kUndoPixels | kUndoPixelsAndSlices;                // 6
// The layered margin change moves all the layers, so its undo step has to cover them; the flat one
// touches the current image and mask.
constexpr SInt16 kUndoEveryLayerAndSelection = kUndoAllLayers | kUndoLayerAndSelection;       // 38

CGRect cgRectOf(LongRectangleS r) {
  CGRect out;
  ODQMakeCGRectFromLongRect(&out, r);
  return out;
}

/// The new canvas of the margins: computed in 64 bits, since a sum of 32-bit margins and
/// sides wraps; false (message 62 reported) when a side is below 1 or beyond the limit.
bool newCanvasSize(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom, SInt32 left,
                   SInt32 right, SInt32 reportMode, std::int64_t* width, std::int64_t* height) {
  *width = std::int64_t(getImageWidth(document)) + left + right;
  *height = std::int64_t(getImageHeight(document)) + top + bottom;
  // Zero and negative sides are refused along with oversized ones: a width of 100 with left -60
  // and right -40 gives 0 and fails.
  if (*width >= 1 && *height >= 1 && *width <= kMaxCanvasSide && *height <= kMaxCanvasSide) return true;
  // Without a context the check is silent. cropCanvasOfOwnDocument uses that for its first
  // attempt, so a refused size is reported just once, by the general path it falls back to.
  if (context) reportNumberedMessage(*context, kMessageCanvasSizeOutOfRange, "", "", SInt16(reportMode));
  return false;
}

/// The start both margin workers share: an edit puts a floating selection down, a frame
/// animation shows frame 0, and the new canvas is checked.
bool beginMarginChange(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom, SInt32 left,
                       SInt32 right, bool edit, SInt32 reportMode, std::int64_t* width, std::int64_t* height) {
  // Both steps run before the size check, so they have taken effect even when the margins are then
  // refused. Callers fetch the current image after this returns, because frame 0 has to be the
  // current one by then.
  if (edit) endFloatingSelection(context, document, true);
  if (isFrameAnimationFilm(document)) selectFilmFrame(document, 0);
  return newCanvasSize(context, document, top, bottom, left, right, reportMode, width, height);
}

/// Every frame becomes a full-canvas frame of the new size, filled with the colour and
/// holding its old pixels moved by (left, bottom).
void moveFramesOntoCanvas(ODDocumentData* document, std::int64_t width, std::int64_t height, SInt32 left,
                          SInt32 bottom, RGBColor fill) {
  T_BildRecS* r = document->bildPtr();
  if (!r->FilmPtr) return;
  for (int i = 0; i < clampFilmFrameCount(r->FilmBilderAnz); ++i) {
    CGContextRef frameContext = getFilmFrameContext(document, i);
    // A frame without pixels, or one whose new canvas cannot be made, is skipped and keeps its old
    // rectangle.
    if (!frameContext) continue;
    ContextPtr canvas(ODQCreateBitmapContextLike(frameContext, std::size_t(width), std::size_t(height)));
    if (!canvas) continue;
    // The fill comes before the copy so that the added margins show the colour around the moved
    // pixels.
    ODQSetFillRGBColor(canvas.get(), fill);
    CGContextFillRect(canvas.get(), ODQGetBitmapContextBounds(canvas.get()));
    const CGRect frame = cgRectOf(r->FilmPtr->BildArr[i].FrameRect);
    ODQCopyContextRect(frameContext, canvas.get(), nullptr, frame, CGRectOffset(frame, left, bottom));
    setFilmFrameContext(document, i, canvas.get());
    r->FilmPtr->BildArr[i].FrameRect = LongRectangleS{0, 0, SInt32(width), SInt32(height)};
  }
}

// Release callback of a view's pixel memory: it gives back the reference viewOfImageRect took on
// the old image, so that image lives as long as a view looks into it.
void releaseLentContext(void* context, void*) { CGContextRelease(static_cast<CGContextRef>(context)); }

/// A context of the layout and colour space a copy of the crop would get, over the
/// rectangle (x, y from the top left; w x h) of the old image's own rows: no copy. Null
/// when the old image's layout differs from that, or when a sweep of row bytes x height
/// from the first pixel of the view would leave the old image's memory.
/// A view's rows made in order from those of the picture it looks into (which makes its
/// own in order): rows [first, end) of the view are rows [top + first, top + end) there.
struct ViewRowsOnDemand {
  CGContextRef picture;  // kept alive by the view's release callback
  std::size_t top;
  // Makes no pixels itself. The view shares the picture's memory, so having the picture complete
  // its rows also completes the view's: with top 10 and end 5, the picture is asked for its first
  // 15 rows. Returning end reports that the view's rows are ready up to there.
  static std::size_t fill(void* info, std::uint8_t*, std::size_t, std::size_t, std::size_t end) {
    const auto* self = static_cast<const ViewRowsOnDemand*>(info);
    CGBitmapContextGetDataRows(self->picture, self->top + end);
    return end;
  }
  // Frees just this small record. The picture belongs to the view's pixel memory and is released
  // by releaseLentContext.
  static void release(void* info) { delete static_cast<ViewRowsOnDemand*>(info); }
};

ContextPtr viewOfImageRect(ODDocumentData* document, CGContextRef old, std::size_t x, std::size_t y, std::size_t w,
                           std::size_t h) {
  // A 1 x 1 context is enough to learn the layout and colour space a real copy would get, without
  // allocating one of full size.
  ContextPtr probe(createContextLikeDocument(document, 1, 1, false));
  // A picture that makes its rows in order lends them as they are made.
  const bool rowsOnDemand = old && CGBitmapContextHasPendingRows(old);
  // Asking for 0 rows yields the start address without having the pending rows made, which would
  // lose the gain of making them on demand.
  void* oldPixels = rowsOnDemand ? CGBitmapContextGetDataRows(old, 0) : old ? CGBitmapContextGetData(old) : nullptr;
  if (!probe || !old || !oldPixels ||
      CGBitmapContextGetBitsPerComponent(old) != CGBitmapContextGetBitsPerComponent(probe.get()) ||
      CGBitmapContextGetBitsPerPixel(old) != CGBitmapContextGetBitsPerPixel(probe.get()) ||
      CGBitmapContextGetBitmapInfo(old) != CGBitmapContextGetBitmapInfo(probe.get()) ||
      CGBitmapContextGetBitsPerPixel(old) % 8 != 0)
    return {};
  const std::size_t oldWidth = CGBitmapContextGetWidth(old), oldHeight = CGBitmapContextGetHeight(old);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(old), pixelBytes = CGBitmapContextGetBitsPerPixel(old) / 8;
  // An empty rectangle, or one that reaches outside the old image, gets no view.
  if (w == 0 || h == 0 || x + w > oldWidth || y + h > oldHeight) return {};
  const std::size_t first = y * rowBytes + x * pixelBytes;
  // For a 100 x 80 image of 4-byte pixels (400 bytes a row, 32000 in all), x = 10 and y = 5 start
  // at byte 2040. A height of 74 sweeps to 31640 and is accepted; 75 sweeps to 32040 and is
  // refused, although the pixels of the last row would fit. A view cut on the left therefore needs
  // at least one row cut at the bottom as well.
  if (first + rowBytes * h > rowBytes * oldHeight) return {};
  // This reference is handed to the view, whose release callback returns it. Without it the old
  // pixels could vanish as soon as the document takes the view as its image.
  CGContextRetain(old);
  // The row stride stays that of the old image, since the view's rows lie that far apart in the
  // shared memory. The colour space comes from the probe, so the view carries the one a copy would
  // have.
  ContextPtr view(CGBitmapContextCreateWithData(static_cast<UInt8*>(oldPixels) + first, w, h,
                                                CGBitmapContextGetBitsPerComponent(old), rowBytes,
                                                CGBitmapContextGetColorSpace(probe.get()),
                                                CGBitmapContextGetBitmapInfo(old), releaseLentContext, old));
  // With no view to return the reference later, it is given back here.
  if (!view) {
    CGContextRelease(old);
    return view;
  }
  if (rowsOnDemand) {
    auto* rows = new ViewRowsOnDemand{old, y};
    // If the view does not take the row callback, the record is still owned here and is deleted.
    // The old image then makes all its rows at once, as the view could no longer ask for them.
    if (!CGBitmapContextSetRowFill(view.get(), ViewRowsOnDemand::fill, ViewRowsOnDemand::release, rows)) {
      delete rows;
      CGBitmapContextGetData(old);
    }
  }
  return view;
}

}  // namespace

// ---- Crop to selection ------------------------------------------------------------------

void cropDocumentToSelection(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  if (!isFrameAnimationFilm(document)) {
    // The step is registered before the selection is floated, so that it records the state before
    // the document changes.
    registerUndoStep(context, document, kUndoActionTrim, kUndoLayerAndSelection, true);
    floatSelection(context, document);
    if (!hasSelectionContext(document)) return;
    // Extra references keep both contexts alive while they change roles: the document drops them
    // as selection and mask further down, after it has taken them as image and alpha.
    const ContextPtr image = ContextPtr::retained(getSelectionContext(document));
    const ContextPtr mask = ContextPtr::retained(getSelectionMaskContext(document));
    const CGSize size = getSelectionSize(document);
    setCurrentImageContext(document, image.get());
    // Without a selection mask this passes null, so the cropped picture ends up with no alpha
    // context.
    setCurrentAlphaContext(document, mask.get());
    setSelectionContext(document, nullptr);
    setSelectionMaskContext(document, nullptr);
    setImageDimensions(document, SInt64(size.width), SInt64(size.height));
    document->setSelectionRegion(nullptr);
    markDocumentChanged(document);
    return;
  }
  // Film crops register no undo step, and the existing history is dropped before the frames change
  // size.
  discardUndoHistory(document);
  // The bounds are read before the floating selection is ended and the frame switched; the loop
  // and the final crop both work from this copy.
  CGRect selection = getSelectionBounds(document);
  endFloatingSelection(context, document, false);
  selectFilmFrame(document, 0);
  for (int i = 0; r->FilmPtr && i < clampFilmFrameCount(r->FilmBilderAnz); ++i) {
    LongRectangleS& frameRect = r->FilmPtr->BildArr[i].FrameRect;
    const CGRect overlap = CGRectIntersection(cgRectOf(frameRect), selection);
    CGContextRef frameContext = getFilmFrameContext(document, i);
    // A frame that lies wholly outside the selection keeps its pixels and its rectangle.
    if (CGRectIsNull(overlap) || !frameContext) continue;
    const auto width = std::size_t(overlap.size.width), height = std::size_t(overlap.size.height);
    ContextPtr cropped(ODQCreateBitmapContextLike(frameContext, width, height));
    if (!cropped) continue;
    // The overlap is in canvas coordinates, the frame's pixels start at its own corner: for a
    // frame at left 20 and an overlap starting at 30, the copy begins at column 10 of the frame.
    ODQCopyContextRect(frameContext, cropped.get(), nullptr, CGRectOffset(overlap, -frameRect.left, -frameRect.top),
                       ODQGetBitmapContextBounds(cropped.get()));
    setFilmFrameContext(document, i, cropped.get());
    frameRect = LongRectangleS{0, 0, SInt32(width), SInt32(height)};
  }
  // The selection is measured on the canvas, the layer's pixels from the layer's position, so the
  // position is subtracted before copying. A selection at x = 50 on a layer placed at 20 starts at
  // column 30.
  if (ODBitmapLayer* layer = getCurrentLayer(document))
    selection = CGRectOffset(selection, -layer->position().x, -layer->position().y);
  ContextPtr image(createContextLikeDocument(document, std::size_t(selection.size.width),
                                             std::size_t(selection.size.height), false));
  if (!image) return;
  ODQCopyContextRect(getCurrentImageContext(document), image.get(), nullptr, selection,
                     ODQGetBitmapContextBounds(image.get()));
  setCurrentImageContext(document, image.get());
  setImageDimensions(document, SInt64(selection.size.width), SInt64(selection.size.height));
  markDocumentChanged(document);
}

// ---- Margins ----------------------------------------------------------------------------

bool changeCanvasMargins(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom, SInt32 left,
                         SInt32 right, bool recordUndo, bool suppressUndo, bool resetDisplayScale, SInt32 reportMode,
                         bool transparentAlphaFill) {
  // Plain margin changes use the margin undo action and let the user's preference decide whether
  // added area takes the transparent colour. The variant with options leaves both to the caller.
  return changeCanvasMarginsWithOptions(context, document, top, bottom, left, right, recordUndo, suppressUndo,
                                        resetDisplayScale, reportMode, kUndoActionMargin, transparentAlphaFill,
                                        standardUserDefaultFlag(context, "ODChangeSizeUseTransparent"));
}

bool cropCanvasOfOwnDocument(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom,
                             SInt32 left, SInt32 right, SInt32 reportMode) {
  if (!document) return false;
  CGContextRef old = getCurrentImageContext(document);
  // A missing image is treated as having alpha, which rules out the view and leaves the case to
  // the general path.
  const CGImageAlphaInfo alpha = old ? CGBitmapContextGetAlphaInfo(old) : kCGImageAlphaFirst;
  const bool opaque =
      alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
  std::int64_t width = 0, height = 0;
  // A view can stand in for a copy just where nothing has to be filled or combined: no side grows,
  // the pixels are opaque, and there is no mask, further layer, frame or selection to cut along
  // with them.
  if (top <= 0 && bottom <= 0 && left <= 0 && right <= 0 && opaque && !getCurrentAlphaContext(document) &&
      isPlainSingleLayer(document) && !isFrameAnimationFilm(document) && !hasSelectionContext(document) &&
      newCanvasSize(nullptr, document, top, bottom, left, right, reportMode, &width, &height)) {
    // Negative margins become offsets from the top left: left -10 and top -5 give x = 10, y = 5.
    // They are widened to 64 bits first, because negating the lowest 32-bit value would overflow.
    if (ContextPtr view = viewOfImageRect(document, old, std::size_t(-std::int64_t(left)),
                                          std::size_t(-std::int64_t(top)), std::size_t(width), std::size_t(height))) {
      // Replacing the image may drop the document's reference to the old one; the view's own
      // reference keeps the shared pixels in memory.
      setCurrentImageContext(document, view.get());
      setImageDimensions(document, width, height);
      // The CMYK pixels as read are of the uncut picture: a writer must not take them.
      setCMYKContext(document, nullptr);
      return true;
    }
  }
  // The general path runs without an undo step, display scale reset or transparent fill, and with
  // the real context, so a refused size is reported now.
  if (!changeCanvasMargins(context, document, top, bottom, left, right, false, true, false, reportMode, false))
    return false;
  // The copying path cuts the picture too, so CMYK pixels of the old size are dropped here for the
  // same reason as above.
  setCMYKContext(document, nullptr);
  return true;
}

bool changeCanvasMarginsWithOptions(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom,
                                    SInt32 left, SInt32 right, bool recordUndo, bool suppressUndo,
                                    bool resetDisplayScale, SInt32 reportMode, SInt16 undoAction,
                                    bool transparentAlphaFill, bool useTransparentColor) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  // An edit both records undo and is not suppressed. Just then is a floating selection put down
  // and a step registered; a caller that suppresses undo gets the bare change.
  const bool edit = recordUndo && !suppressUndo;
  const bool film = isFrameAnimationFilm(document);
  std::int64_t width = 0, height = 0;
  if (!beginMarginChange(context, document, top, bottom, left, right, edit, reportMode, &width, &height)) return false;
  CGContextRef oldImage = getCurrentImageContext(document);
  CGContextRef oldAlpha = getCurrentAlphaContext(document);
  // Both new contexts are allocated before the undo step and before the document is touched, so
  // running out of memory leaves neither a stray step nor a half-changed image.
  ContextPtr image(createContextLikeDocument(document, std::size_t(width), std::size_t(height), false));
  if (!image) return false;
  ContextPtr alpha;
  if (oldAlpha) {
    // The new mask follows the component depth of the new image, not that of the old mask.
    alpha = ContextPtr(ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height),
                                                           CGBitmapContextGetBitsPerComponent(image.get()),
                                                           kODQModelGray, false));
    if (!alpha) return false;
  }
  if (edit && !film) registerUndoStep(context, document, undoAction, kUndoLayerAndSelection, true);
  const CGRect bounds = ODQGetBitmapContextBounds(image.get());
  // A pure crop leaves no added area: opaque old pixels cover the whole new canvas, and
  // filling it first would only be overwritten.
  const bool cropOnly = top <= 0 && bottom <= 0 && left <= 0 && right <= 0;
  // A missing old image counts as not opaque, so the new canvas is filled: there would be no
  // pixels to cover it.
  const CGImageAlphaInfo imageAlpha = oldImage ? CGBitmapContextGetAlphaInfo(oldImage) : kCGImageAlphaFirst;
  const bool opaqueImage = imageAlpha == kCGImageAlphaNone || imageAlpha == kCGImageAlphaNoneSkipFirst ||
                           imageAlpha == kCGImageAlphaNoneSkipLast;
  if (!(cropOnly && opaqueImage)) {
    ODQSetFillRGBColor(image.get(), useTransparentColor && r->TransparentAktiv ? r->TransparentRGB : r->HFarbe);
    CGContextFillRect(image.get(), bounds);
  }
  // The added part of the mask is set to fully opaque or fully clear here, before the old mask is
  // copied over its place. A pure crop adds no such part.
  if (!useTransparentColor && alpha && !cropOnly) {
    CGContextSetGrayFillColor(alpha.get(), transparentAlphaFill ? 1 : 0, 1);
    CGContextFillRect(alpha.get(), bounds);
  }
  for (auto [from, to] : {std::pair{oldImage, image.get()}, std::pair{oldAlpha, alpha.get()}}) {
    if (!from || !to) continue;
    const CGRect fromBounds = ODQGetBitmapContextBounds(from);
    // Quartz measures from the bottom left, so the old picture moves by left and bottom alone; top
    // and right enter through the new size. With left 10 and bottom 20 the old corner lands at
    // (10, 20), and with left -10 the first ten columns fall off the canvas.
    ODQCopyContextRect(from, to, nullptr, fromBounds, CGRectOffset(fromBounds, left, bottom));
  }
  setCurrentImageContext(document, image.get());
  if (alpha) setCurrentAlphaContext(document, alpha.get());
  setImageDimensions(document, width, height);
  if (film) moveFramesOntoCanvas(document, width, height, left, bottom, r->HFarbe);
  // The display scale is reset for calls that record no undo and ask for it; a recorded change
  // leaves the scale as it was.
  if (!recordUndo && resetDisplayScale) r->displayXFak = r->displayYFak = 1.0;
  return true;
}

bool changeLayeredCanvasMargins(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom,
                                SInt32 left, SInt32 right, bool recordUndo, bool suppressUndo,
                                bool resetDisplayScale, SInt32 reportMode) {
  return changeLayeredCanvasMarginsWithOptions(context, document, top, bottom, left, right, recordUndo, suppressUndo,
                                               resetDisplayScale, reportMode, kUndoActionMargin,
                                               standardUserDefaultFlag(context, "ODChangeSizeUseTransparent"));
}

bool changeLayeredCanvasMarginsWithOptions(ODBContextManager* context, ODDocumentData* document, SInt32 top,
                                           SInt32 bottom, SInt32 left, SInt32 right, bool recordUndo,
                                           bool suppressUndo, bool resetDisplayScale, SInt32 reportMode,
                                           SInt16 undoAction, bool useTransparentColor) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  const bool edit = recordUndo && !suppressUndo;
  const bool film = isFrameAnimationFilm(document);
  std::int64_t width = 0, height = 0;
  if (!beginMarginChange(context, document, top, bottom, left, right, edit, reportMode, &width, &height)) return false;
  // Registered after the size check, so refused margins leave no step, and before the layers move,
  // so the step holds their old positions.
  if (edit && !film) registerUndoStep(context, document, undoAction, kUndoEveryLayerAndSelection, true);
  // Layer pixels are neither copied nor cut: each layer shifts by left and bottom. With left -30 a
  // layer at x = 10 moves to -20, and its part outside the canvas stays in the layer.
  for (const auto& layer : *getLayerList(document))
    if (layer) layer->setPosition(CGPoint{layer->position().x + left, layer->position().y + bottom});
  setImageDimensions(document, width, height);
  if (film)
    moveFramesOntoCanvas(document, width, height, left, bottom,
                         useTransparentColor && r->TransparentAktiv ? r->TransparentRGB : r->HFarbe);
  if (!recordUndo && resetDisplayScale) r->displayXFak = r->displayYFak = 1.0;
  return true;
}

// ---- Aspect ratio -----------------------------------------------------------------------

bool cropDocToAspectRatio(ODBContextManager* context, ODDocumentData* document, SInt32 size1, SInt32 size2,
                          bool layered) {
  if (!document) return false;
  const std::int64_t width = getImageWidth(document), height = getImageHeight(document);
  if (size1 == 0 && size2 == 0) size1 = 1000, size2 = 1414;  // the ISO paper sizes, 1 : sqrt(2)
  // The order of the two sizes does not matter: the larger goes with the longer side of the
  // picture, so 3:4 and 4:3 give the same crop. A single zero or a negative size makes b
  // non-positive and is refused.
  std::int64_t a = std::max(size1, size2), b = std::min(size1, size2);
  if (a <= 0 || b <= 0 || width < 1 || height < 1) return false;
  if (width < height) std::swap(a, b);
  // The full width is tried first, then the full height if that would need more rows than there
  // are. For 3000 x 2000 at 4:3 the height would be 2250, so the width becomes 2000 * 4 / 3 = 2666
  // and the height stays 2000.
  std::int64_t newWidth = width, newHeight = width * b / a;
  if (newHeight > height) newWidth = height * a / b, newHeight = height;
  // Half the difference goes to each side as a negative margin: (2666 - 3000) / 2 = -167. Division
  // truncates towards zero, so an odd difference leaves the picture one pixel larger than
  // computed.
  const auto vertical = SInt32((newHeight - height) / 2), horizontal = SInt32((newWidth - width) / 2);
  // A difference of a single pixel halves to 0 and counts as already having the ratio.
  if (vertical == 0 && horizontal == 0) return false;
  if (layered)
    changeLayeredCanvasMargins(context, document, vertical, vertical, horizontal, horizontal, true, false, false, 0);
  else
    changeCanvasMargins(context, document, vertical, vertical, horizontal, horizontal, true, false, false, 0, false);
  return true;
}

// ---- Floating selection -----------------------------------------------------------------

void resizeFloatingSelection(ODDocumentData* document, SInt64 width, SInt64 height) {
  // The range check precedes the casts to unsigned sizes, where a negative value would turn into a
  // huge one.
  if (!document || width < 1 || height < 1 || width > kMaxCanvasSide || height > kMaxCanvasSide) return;
  CGContextRef floating = getSelectionContext(document);
  if (!floating) return;
  ContextPtr resized(createContextLikeDocument(document, std::size_t(width), std::size_t(height), false));
  if (!resized) return;
  const CGRect bounds = ODQGetBitmapContextBounds(resized.get());
  // Source and target rectangles are the full bounds of their contexts, so the content is scaled
  // to the new size rather than cropped.
  ODQCopyContextRect(floating, resized.get(), nullptr, ODQGetBitmapContextBounds(floating), bounds);
  setSelectionContext(document, resized.get());
  if (!hasSelectionMaskContext(document)) return;
  CGContextRef mask = getSelectionMaskContext(document);
  // The mask takes the new size but keeps its own depth, which may differ from the image's.
  ContextPtr resizedMask(ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height),
                                                    CGBitmapContextGetBitsPerComponent(mask)));
  if (!resizedMask) return;
  ODQCopyContextRect(mask, resizedMask.get(), nullptr, ODQGetBitmapContextBounds(mask), bounds);
  setSelectionMaskContext(document, resizedMask.get());
}

}  // namespace od
