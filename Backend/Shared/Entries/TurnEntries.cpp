/*
 * Turns, mirrors, borders and trims a document's picture, sets it as the desktop picture, and
 * saves and restores undo states. The edits share an order: check the document, read whatever the
 * edit would destroy, register the undo step, then change the pixels. Borders are regions made by
 * subtracting a shrunken copy from a grown one and filling the rest. Trimming has two routes: the
 * plain one selects the content of the current layer and crops to that selection, while the
 * layered one measures the flattened picture and moves the canvas margins by what it found.
 * Selections are in canvas coordinates and bitmaps in layer coordinates, so the layer's position
 * is subtracted on the way in and added on the way out.
 */
#include "Backend/Shared/Entries/TurnEntries.h"

#include <filesystem>

#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageOps/TrimBounds.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

// Turns do not ask for kUndoPixels, unlike the two sets below. Those differ in kUndoAllLayers,
// which the layered edits add when they touch more than the current layer.
constexpr SInt16 kFlagsTurn = kUndoPixelsAndSlices | kUndoAllLayers;                                  // 36
constexpr SInt16 kTurnFlagsPixelsAndSlices = kUndoPixels | kUndoPixelsAndSlices;                          // 6
constexpr SInt16 kTurnFlagsEveryLayer = kUndoPixels | kUndoPixelsAndSlices | kUndoAllLayers;              // 38
constexpr SInt16 kRectangularSelectionTool = 3;

// Reads one preference through its getter. Without a context or parameter record the answer is 0,
// which for a border means size 0 and kind 0.
SInt32 turnParamInt(ODBContextManager* context, SInt32 (*getter)(const T_ParameterRec*)) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p ? getter(p) : 0;
}

/// Fills the region (in the context's own coordinates) with the colour; grey contexts
/// take its red. Drawing is not antialiased: a border covers whole pixels.
void fillRegion(CGContextRef context, const ODSelectionRegion& region, RGBColor colour) {
  if (!context || region.isEmpty()) return;
  // In Quartz a clip can only be narrowed, so saving and restoring the state is what removes the
  // region's clip and the antialiasing setting again.
  CGContextSaveGState(context);
  CGContextSetShouldAntialias(context, false);
  region.addClipToContext(context);
  // RGBColor components run from 0 to 65535 and Quartz wants 0 to 1, so 65535 becomes 1.0 and
  // 32768 about 0.5.
  CGContextSetRGBFillColor(context, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0);
  CGContextFillRect(context, ODQGetBitmapContextBounds(context));
  CGContextRestoreGState(context);
}

/// The pixels a line of the width stroked along the region's edge covers.
std::shared_ptr<ODSelectionRegion> strokeRing(const ODSelectionRegion& region, double lineWidth) {
  auto outer = region.copyRegion();
  auto inner = region.copyRegion();
  // A negative inset grows the region. For a width of 6 the outer copy reaches 3 beyond the edge
  // and the inner one stops 3 inside it, which leaves a band 6 wide. Both are copies, so the
  // region passed in stays as it was.
  outer->inset(-lineWidth / 2, -lineWidth / 2);
  inner->inset(lineWidth / 2, lineWidth / 2);
  outer->subtractSelection(*inner);
  return outer;
}

/// The ring a line of the width covers along the inside of the rectangle.
std::shared_ptr<ODSelectionRegion> rectangleRing(CGRect canvas, CGRect rect, double lineWidth) {
  // The band is centred on rect, so callers pass a rectangle already pulled in by half the width.
  // On a canvas 100 wide with width 10, rect runs from 5 to 95 and the band covers 0 to 10 and 90
  // to 100.
  auto region = ODSelectionRegion::initEmptyWithSize(canvas.size);
  region->addRect(rect);
  return strokeRing(*region, lineWidth);
}

/// The border along the picture's edge in every frame of a frame animation.
void strokeFilmFrames(ODDocumentData* document, SInt32 size, RGBColor colour) {
  T_BildRecS* r = document->bildPtr();
  if (!isFrameAnimationFilm(document) || !r->FilmPtr) return;
  // Capped so that the loop stays inside BildArr whatever count the record holds.
  const int frames = std::min(clampFilmFrameCount(r->FilmBilderAnz), kMaxFilmFrames);
  for (int i = 0; i < frames; ++i) {
    CGContextRef frame = r->FilmPtr->BildArr[i].frameContext;
    if (!frame) continue;
    // Each frame is measured by its own bitmap, so a frame smaller than the picture gets the
    // border along its own edge.
    const CGRect bounds = ODQGetBitmapContextBounds(frame);
    fillRegion(frame, *rectangleRing(bounds, CGRectInset(bounds, size / 2.0, size / 2.0), size), colour);
  }
}

struct TrimPreferences {
  // These values apply when there is no parameter record: no tolerance, and all four sides
  // switched on.
  int tolerance = 0, left = 1, right = 1, top = 1, bottom = 1;
};

TrimPreferences readTrimPreferences(ODBContextManager* context) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return {};
  return TrimPreferences{getParamTrimTolerance(p), getParamTrimLeft(p), getParamTrimRight(p), getParamTrimTop(p),
                         getParamTrimBottom(p)};
}

// Compares exactly, without a tolerance: any shift of an edge, however small, counts as a
// difference.
bool sameRect(CGRect a, CGRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

}  // namespace

bool rotateDocClockwise(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return false;
  // The file's own CMYK plates turn with the picture (see CMYKPlatesTurn), here as in
  // the browser's turn of a file; taken before the step marks the document changed.
  CMYKPlatesTurn plates(context, document, PictureTurn::kQuarterClockwise);
  registerUndoStep(context, document, kUndoActionRotate, kFlagsTurn, true);
  // The last argument picks the direction, true for clockwise. The turn can fail, and its result
  // decides below what becomes of the undo history.
  const bool turned = rotateDocumentQuarterTurn(context, document, true, 0, true);
  // Runs after the turn whether or not it succeeded. On failure the undo history is discarded as
  // well, so the step registered above does not remain for a turn that did not happen.
  plates.finish();
  if (!turned) discardUndoHistory(document);
  return turned;
}

bool rotateDocCounterclockwise(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return false;
  // Same order as the clockwise turn: plates, undo step, pixels, finish. The direction has to
  // agree in two places, here and in the last argument of the turn.
  CMYKPlatesTurn plates(context, document, PictureTurn::kQuarterCounterclockwise);
  registerUndoStep(context, document, kUndoActionRotate, kFlagsTurn, true);
  const bool turned = rotateDocumentQuarterTurn(context, document, true, 0, false);
  plates.finish();
  if (!turned) discardUndoHistory(document);
  return turned;
}

void rotateDocHalfTurn(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  CMYKPlatesTurn plates(context, document, PictureTurn::kHalf);
  registerUndoStep(context, document, kUndoActionRotate, kFlagsTurn, true);
  // A half turn is a row flip followed by a column mirror. In a picture of 4 by 3 pixels, the one
  // at (0, 0) goes to (0, 2) and then to (3, 2). The width and height stay the same. Animation
  // frames have bitmaps of their own and are turned separately.
  flipRowsForHalfTurn(context, document, true, 0);
  mirrorColumnsForHalfTurn(context, document, true);
  turnAnimationFramesHalfTurn(context, document);
  plates.finish();
}

void mirrorDocHorizontally(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  CMYKPlatesTurn plates(context, document, PictureTurn::kMirrorLeftRight);
  // A mirror leaves width and height alone, and its step asks for the pixels only, not for slices
  // or all layers as the turns do.
  registerUndoStep(context, document, kUndoActionMirror, kUndoPixels, true);
  flipImageHorizontally(context, document, true);
  plates.finish();
}

void mirrorDocVertically(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  CMYKPlatesTurn plates(context, document, PictureTurn::kMirrorTopBottom);
  registerUndoStep(context, document, kUndoActionMirror, kUndoPixels, true);
  flipImageVertically(context, document, true, 0);
  plates.finish();
}

std::shared_ptr<ODSelectionRegion> computeBorderSelection(const ODSelectionRegion& selection, SInt32 kind,
                                                          SInt32 size) {
  // Returns the line along which strokeRing() then lays the border, half of it to each side. Kind
  // 1 moves the line out by half the size, so the border lies outside the selection; kind 0 moves
  // it in, so it lies inside; other kinds leave it centred. With size 10 and kind 1 the line moves
  // out by 5 and the border covers 0 to 10 beyond the edge.
  auto region = selection.copyRegion();
  if (kind == 1)
    region->inset(-size / 2.0, -size / 2.0);
  else if (kind == 0)
    region->inset(size / 2.0, size / 2.0);
  return region;
}

void addDocBorder(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  const SInt32 size = turnParamInt(context, getParamBorderSize), kind = turnParamInt(context, getParamBorderKind);
  registerUndoStep(context, document, kUndoActionAddBorder, kTurnFlagsPixelsAndSlices, true);
  // The region is copied before the floating selection is ended, because ending it drops the
  // selection.
  if (auto selection = copySelectionRegion(document)) {
    endFloatingSelection(context, document, true);
    const auto along = computeBorderSelection(*selection, kind, size);
    // The selection is in canvas coordinates, but fillRegion() draws in the bitmap's own, so the
    // region has to be moved before it is filled.
    moveRegionToLayerCoordinates(document, along.get());
    fillRegion(getCurrentImageContext(document), *strokeRing(*along, size), r->VFarbe);
    markDocumentChanged(document);
    return;
  }
  // Without a selection the kind decides how much the canvas grows on each side. At size 10 a
  // picture 100 wide becomes 120 for kind 1, with the border wholly on the new margin, and 110 for
  // kind 2, with half of it over the picture. For other kinds it stays 100 and the border covers
  // picture pixels. The half is an integer division: size 5 gives 2.
  const SInt32 margin = kind == 2 ? size / 2 : kind == 1 ? size : 0;
  if (margin != 0) changeCanvasMargins(context, document, margin, margin, margin, margin, true, true, true, 0, true);
  // Breite and Hoehe are read only now because the margin change above may have altered them;
  // measured earlier, the ring would follow the old edge.
  const CGRect picture = CGRectMake(0, 0, double(r->Breite), double(r->Hoehe));
  const auto ring = rectangleRing(picture, CGRectInset(picture, size / 2.0, size / 2.0), size);
  fillRegion(getCurrentImageContext(document), *ring, r->VFarbe);
  strokeFilmFrames(document, size, r->VFarbe);
  markDocumentChanged(document);
}

void addDocBorderLayered(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  const SInt32 size = turnParamInt(context, getParamBorderSize), kind = turnParamInt(context, getParamBorderKind);
  auto selection = copySelectionRegion(document);
  // The selection is copied before the step because it decides the flags: a border along a
  // selection changes the current layer, one around the picture asks for every layer.
  registerUndoStep(context, document, kUndoActionAddBorder, selection ? kTurnFlagsPixelsAndSlices : kTurnFlagsEveryLayer,
                   true);
  std::shared_ptr<ODSelectionRegion> ring;
  if (selection) {
    endFloatingSelection(context, document, true);
    moveRegionToLayerCoordinates(document, selection.get());
    // The selection is already in layer coordinates here, so the ring needs no further offset,
    // unlike the one in the other branch.
    ring = strokeRing(*computeBorderSelection(*selection, kind, size), size);
  } else {
    CGRect picture = CGRectMake(0, 0, double(r->Breite), double(r->Hoehe));
    // The canvas is not enlarged on this route: whatever the kind, the border lies within the
    // picture's edge.
    ring = rectangleRing(picture, CGRectInset(picture, size / 2.0, size / 2.0), size);
    const CGPoint p = getCurrentLayer(document) ? getCurrentLayer(document)->position() : CGPointMake(0, 0);
    // The ring was built in canvas coordinates. For a layer at (20, 10) it moves by (-20, -10), so
    // that it still meets the canvas edge once the layer is drawn in its place.
    ring->offset(-p.x, -p.y);
  }
  fillRegion(getCurrentImageContext(document), *ring, r->VFarbe);
  if (!selection) {
    // The border is opaque where it is drawn (inverted alpha: 0 is opaque).
    fillRegion(getCurrentAlphaContext(document), *ring, RGBColor{0, 0, 0});
    strokeFilmFrames(document, size, r->VFarbe);
  }
  markDocumentChanged(document);
}

// Selects the content of the current layer, or of the rectangular selection within it. With detect
// the margins are searched for; otherwise the whole layer is taken. changed reports whether the
// search moved an edge, and onlyWhenChanged leaves the selection alone when it did not.
void selectPictureContentRect(ODBContextManager* context, ODDocumentData* document, bool detect, int tolerance,
                              int left, int right, int top, int bottom, bool* changed, bool onlyWhenChanged) {
  if (changed) *changed = false;
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Written straight into the record, so the tool is not remembered for new documents as
  // setDocCurrentTool() would do. It stays switched even when nothing is selected below.
  r->Werkzeug = kRectangularSelectionTool;
  CGRect searched = CGRectZero;
  // Read before the floating selection is ended, which would drop it. A selection that is not
  // rectangular leaves this empty, and the whole layer is searched.
  if (isSelectionRectangular(document)) searched = CGRectIntegral(getSelectionBounds(document));
  // Ending a floating selection drops the selection too; when nothing is selected anew,
  // the selection the user had comes back (its pixels now put down).
  const auto previous = document->selectionRegion();
  endFloatingSelection(context, document, true);
  // Has to run on each early return from here on. It does nothing if a selection exists, so it
  // cannot overwrite a newer one.
  const auto keepPrevious = [&] {
    if (previous && !hasSelectionRegion(document)) document->setSelectionRegion(previous);
  };
  const CGPoint position = getCurrentLayer(document) ? getCurrentLayer(document)->position() : CGPointMake(0, 0);
  // From canvas to layer coordinates: with the layer at x = 20, a selection starting at 50 starts
  // at 30 in the bitmap. The offset is added back before the result is selected.
  if (!CGRectIsEmpty(searched)) searched = CGRectOffset(searched, -position.x, -position.y);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) {
    keepPrevious();
    return;
  }
  CGRect found = ODQGetBitmapContextBounds(image);
  bool differs = false;
  if (detect) {
    const CGRect area = CGRectIsEmpty(searched) ? found : searched;
    // The four edges go in as the area to search and come back as the bounds found. Right and
    // bottom are edges, not sizes, hence the subtractions below.
    SInt64 l = SInt64(CGRectGetMinX(area)), t = SInt64(CGRectGetMinY(area)), rr = SInt64(CGRectGetMaxX(area)),
           b = SInt64(CGRectGetMaxY(area));
    if (!findTrimBounds(context, document, &l, &t, &rr, &b, false, tolerance, left, right, top, bottom)) {
      keepPrevious();
      return;
    }
    found = CGRectMake(double(l), double(t), double(rr - l), double(b - t));
    differs = !sameRect(found, area);
  }
  if (changed) *changed = differs;
  // Without detect, differs is still false here, so onlyWhenChanged would then end the call
  // without selecting anything.
  if (onlyWhenChanged && !differs) {
    keepPrevious();
    return;
  }
  if (turnParamInt(context, getParamEraseContentWhileMovingSelection))
    registerUndoStep(context, document, kUndoActionSelection, kUndoPixels, true);
  if (getCurrentAlphaContext(document)) mergeAlphaIntoImageContext(document);
  // Back to canvas coordinates, in which selections are kept.
  found = CGRectOffset(found, position.x, position.y);
  // The rectangle is given by its four edges in the order left, top, right, bottom, not by origin
  // and size.
  selectLongRectangle(context, document,
                      LongRectangleS{SInt32(CGRectGetMinX(found)), SInt32(CGRectGetMinY(found)),
                                     SInt32(CGRectGetMaxX(found)), SInt32(CGRectGetMaxY(found))},
                      false);
}

namespace {

/// Whether Trim would find no margins to take away, asked only where the answer needs no
/// change first (no floating selection to put down); false where it cannot be told so.
/// A picture's alpha is merged into a copy for the search, as the trim itself merges it
/// into the picture's fourth bytes.
bool trimFindsNoMargins(ODBContextManager* context, ODDocumentData* document, const TrimPreferences& t) {
  CGContextRef image = getCurrentImageContext(document);
  // False means "cannot tell", and smartTrimDoc() then goes on with the real trim. A floating
  // selection would first have to be put down, which is already a change.
  if (!image || getSelectionContext(document)) return false;
  CGContextRef alpha = getCurrentAlphaContext(document);
  ContextPtr merged;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  // Only pixels of 32 or 64 bits are treated as having room for an alpha component; other depths
  // are searched as they are. The merge goes into a duplicate because this function must leave the
  // picture untouched.
  if (alpha && (bits == 32 || bits == 64)) {
    merged = ContextPtr(ODQDuplicateBitmapContext(image));
    if (!merged) return false;
    ODQWriteInvertedMaskIntoAlpha(merged.get(), alpha);
  }
  // The area Trim searches: a rectangular selection's, in the layer's pixels, or the whole.
  CGRect area = ODQGetBitmapContextBounds(image);
  if (isSelectionRectangular(document)) {
    const CGPoint position = getCurrentLayer(document) ? getCurrentLayer(document)->position() : CGPointMake(0, 0);
    const CGRect searched = CGRectIntegral(getSelectionBounds(document));
    if (!CGRectIsEmpty(searched)) area = CGRectOffset(searched, -position.x, -position.y);
  }
  SInt64 l = SInt64(CGRectGetMinX(area)), top = SInt64(CGRectGetMinY(area)), r = SInt64(CGRectGetMaxX(area)),
         b = SInt64(CGRectGetMaxY(area));
  if (!findTrimBoundsOfContext(context, document, merged ? merged.get() : image, &l, &top, &r, &b, false, t.tolerance,
                               t.left, t.right, t.top, t.bottom, alpha != nullptr))
    return true;  // nothing but background: Trim leaves the picture
  // The search narrows the edges in place, so edges that come back unchanged mean there is no
  // margin. An area of 100 by 80 that returns as 0, 0, 100, 80 gives true.
  return sameRect(CGRectMake(double(l), double(top), double(r - l), double(b - top)), area);
}

}  // namespace

CGRect smartTrimDoc(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return CGRectZero;
  const TrimPreferences t = readTrimPreferences(context);
  // A picture without margins is left unedited, with no step to undo.
  if (trimFindsNoMargins(context, document, t)) return CGRectZero;
  registerUndoStep(context, document, kUndoActionTrim, kTurnFlagsPixelsAndSlices, true);
  bool changed = false;
  // Passing true for onlyWhenChanged leaves the user's selection in place when no margin is found.
  selectPictureContentRect(context, document, true, t.tolerance, t.left, t.right, t.top, t.bottom, &changed, true);
  // A selection alone proves nothing, as it may be the earlier one put back by keepPrevious();
  // only together with changed is it the one just found. Without the second test the picture would
  // be cropped to the user's old selection.
  if (!hasSelectionRegion(document) || !changed) return CGRectZero;
  // Taken before the crop, so the returned rectangle is in the coordinates of the uncropped
  // picture.
  const CGRect bounds = getSelectionBounds(document);
  cropDocumentToSelection(context, document);
  return bounds;
}

// The return value says whether the search found bounds, changed whether they differ from the full
// picture. Both changed and rect are also filled when the search fails, so a caller has to look at
// the return value first.
bool detectDocTrimBoundsLayered(ODBContextManager* context, ODDocumentData* document, int tolerance, int left,
                                int right, int top, int bottom, bool* changed, CGRect* rect) {
  if (changed) *changed = false;
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  // The flattened picture the view draws; made here when the view has not made it.
  ContextPtr flattened;
  // This bitmap belongs to the record and is only borrowed. One made here is owned by flattened
  // and released on return.
  CGContextRef picture = r->ImageReadyToDraw;
  if (!picture) {
    flattened = ContextPtr(createFlattenedLayersContext(context, document, true, false));
    picture = flattened.get();
  }
  if (!picture) return false;
  const CGImageAlphaInfo alpha = CGBitmapContextGetAlphaInfo(picture);
  const bool premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
  // Premultiplied colours are scaled by alpha: a component of 200 at half opacity is stored as 100
  // and would not match the same colour at full opacity. The search therefore runs on straight
  // colours.
  if (premultiplied) ODQUnpremultiplyBitmapContext(picture, false);
  SInt64 l = 0, t = 0, rr = r->Breite, b = r->Hoehe;
  const bool found = findTrimBoundsOfContext(context, document, picture, &l, &t, &rr, &b, false, tolerance, left,
                                             right, top, bottom, ODQHasBitmapContextAlpha(picture));
  // The bitmap may be the one the view draws, so its format must be put back before returning. An
  // early return added between the two conversions would leave it unpremultiplied.
  if (premultiplied) ODQPremultiplyBitmapContext(picture);
  if (changed) *changed = l != 0 || t != 0 || rr != r->Breite || b != r->Hoehe;
  if (rect) *rect = CGRectMake(double(l), double(t), double(rr - l), double(b - t));
  return found;
}

CGRect smartTrimDocLayered(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return CGRectZero;
  T_BildRecS* r = document->bildPtr();
  const TrimPreferences t = readTrimPreferences(context);
  bool changed = false;
  CGRect found = CGRectZero;
  // Detection comes before the undo step, so a picture without margins gets no step and no edit.
  if (!detectDocTrimBoundsLayered(context, document, t.tolerance, t.left, t.right, t.top, t.bottom, &changed, &found) ||
      !changed)
    return CGRectZero;
  registerUndoStep(context, document, kUndoActionTrim, kTurnFlagsEveryLayer, true);
  // The background colour is kept across the margin change and written back afterwards, so
  // trimming cannot alter the document's colour.
  const RGBColor background = r->HFarbe;
  // The margins are given as growth in the order bottom, top, left, right, so negative values cut
  // away. For a picture of 100 by 80 with content from x 10 to 90 and y 5 to 70 they are -10, -5,
  // -10 and -10.
  changeLayeredCanvasMargins(context, document, SInt32(CGRectGetMaxY(found) - double(r->Hoehe)),
                             SInt32(-CGRectGetMinY(found)), SInt32(-CGRectGetMinX(found)),
                             SInt32(CGRectGetMaxX(found) - double(r->Breite)), true, false, false, 0);
  r->HFarbe = background;
  return found;
}

CGRect trimDocToSelection(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return CGRectZero;
  if (!hasSelectionRegion(document)) return CGRectZero;  // nothing to trim to: left unedited
  registerUndoStep(context, document, kUndoActionTrim, kTurnFlagsPixelsAndSlices, true);
  // Read before the crop for the caller, in the coordinates the picture had until then.
  const CGRect bounds = getSelectionBounds(document);
  cropDocumentToSelection(context, document);
  return bounds;
}

CGRect trimDocToSelectionLayered(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return CGRectZero;
  T_BildRecS* r = document->bildPtr();
  if (!hasSelectionRegion(document)) return CGRectZero;  // nothing to trim to: left unedited
  registerUndoStep(context, document, kUndoActionTrim, kTurnFlagsEveryLayer, true);
  const CGRect b = getSelectionBounds(document);
  const RGBColor background = r->HFarbe;
  // Same margin arithmetic as the layered smart trim, with the selection in place of the detected
  // bounds: a selection ending at x = 60 in a picture 100 wide gives a right margin of -40.
  changeLayeredCanvasMargins(context, document, SInt32(CGRectGetMaxY(b) - double(r->Hoehe)), SInt32(-CGRectGetMinY(b)),
                             SInt32(-CGRectGetMinX(b)), SInt32(CGRectGetMaxX(b) - double(r->Breite)), true, false,
                             false, 0);
  r->HFarbe = background;
  return b;
}

std::string desktopPictureFileName(const std::string& displayName) {
  // Only the last path component is kept, so the name cannot lead out of the target folder.
  std::string base = std::filesystem::path(displayName).filename().string();
  // Just the last extension goes: "photo.v2.jpg" gives "photo.v2.png". A dot at the very start is
  // part of the name, so ".hidden" becomes ".hidden.png".
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  // A name of ".." has lost its last dot by now and arrives as ".", which is caught here too.
  if (base.empty() || base == "." || base == "..") base = "Untitled";
  return base + ".png";
}

bool setDocAsDesktopPicture(ODBContextManager* context, ODDocumentData* document, const std::string& displayName) {
  return setImageAsDesktopPicture(context, document, displayName);
}

bool setImageAsDesktopPicture(ODBContextManager* context, ODDocumentData* document, const std::string& displayName) {
  if (!context || !document || !getCurrentImageContext(document)) return false;
  // Leaves the reason in scriptResultStr and returns false, so a failing step can end the function
  // in one statement.
  const auto fail = [context](const char* reason) {
    context->scriptResultStr = reason;
    return false;
  };
  const std::string pictures = xdgUserDirectory("XDG_PICTURES_DIR", "Pictures");
  if (pictures.empty()) return fail("The desktop picture could not be set.");
  const std::string folder = pictures + "/Ordalith Desktop Pictures";
  std::error_code ec;
  // The error_code form does not throw. If the folder still does not exist, FSPathMakeRef() fails
  // below and reports it.
  std::filesystem::create_directories(folder, ec);
  FSRef folderRef{};
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &folderRef, nullptr) != noErr)
    return fail("The desktop picture could not be set.");
  // One copy per picture, under one of two names: the desktop keeps showing a file it
  // shows already, so a picture set again goes under the other name, and the copy the
  // desktop showed before goes once the new one is taken.
  const std::string plain = desktopPictureFileName(displayName);
  // Relies on desktopPictureFileName() ending in ".png": the four characters are cut off, and
  // "photo.png" becomes "photo 1.png".
  const std::string second = plain.substr(0, plain.size() - 4) + " 1.png";
  const std::string current = hostServices().currentDesktopPicture();
  // Both sides must be file URL strings for the comparison to work. If the desktop shows
  // "photo.png", the new copy is written as "photo 1.png", and the other way round the next time.
  const bool showsPlain = current == ArchivedURL::fileURLStringFromPath(folder + "/" + plain);
  const std::string name = showsPlain ? second : plain, other = showsPlain ? plain : second;
  (void)deleteNamedChildNoRetry(&folderRef, name);
  if (ODUserDefaultsStore* defaults = context->stdUserDefaults()) defaults->setInteger(0, "ODSavePNGFilter");

  // The picture is written opaque: the layer's alpha is set aside while it is written.
  CGContextRef alpha = getCurrentAlphaContext(document);
  // Clearing the document's alpha context may release its reference, so one is held here until the
  // context has been put back.
  if (alpha) CGContextRetain(alpha);
  setCurrentAlphaContext(document, nullptr);
  const T_BildRecS* r = document->bildPtr();
  const bool written = writePNGImage(context, document, getCurrentImageContext(document), nullptr, r->Breite, r->Hoehe,
                                     &folderRef, name, kReportByAlert, nullptr, nullptr, false, false, 0, false);
  // Put back before the result is looked at, so that a failed write does not leave the layer
  // without its alpha. The release below balances the retain above.
  setCurrentAlphaContext(document, alpha);
  if (alpha) CGContextRelease(alpha);
  if (!written) return fail("The desktop picture could not be written.");

  std::string reason;
  if (!hostServices().setDesktopPicture(ArchivedURL::fileURLStringFromPath(folder + "/" + name), &reason)) {
    // Declined or not taken: the copy made for it goes (the desktop shows the other one,
    // or none of ours).
    (void)deleteNamedChildNoRetry(&folderRef, name);
    context->scriptResultStr = "The desktop picture could not be set.";
    if (!reason.empty()) context->scriptResultStr += " " + reason;
    return false;
  }
  (void)deleteNamedChildNoRetry(&folderRef, other);
  return true;
}

// Saves the present state into newState before stateToRestore is applied, with the same action
// code and flags, so that it covers what the restore will replace.
bool saveDocStateForRedo(ODBContextManager* context, ODDocumentData* document, ODUndoStateObject* newState,
                         ODUndoStateObject* stateToRestore) {
  if (!document || !newState || !stateToRestore || !stateToRestore->undoData()) return false;
  const T_UndoRecS* u = stateToRestore->undoData();
  const ODLayerList* layers = getLayerList(document);
  // A state of a layer the document no longer has cannot be saved against: the index
  // would name another layer, or none.
  if (u->undoCurrentLayer < 0 || !layers || std::size_t(u->undoCurrentLayer) >= layers->size()) return false;
  const UInt64 current = getCurrentLayerIndex(document);
  // The save is made with the state's own layer as the current one. The user's layer is set again
  // afterwards whether or not the save succeeded.
  setCurrentLayerIndex(document, UInt64(u->undoCurrentLayer));
  const bool saved =
      saveUndoState(context, document, newState, u->undoActionCode, u->undoStateFlags, stateToRestore);
  setCurrentLayerIndex(document, current);
  return saved;
}

void restoreDocWithState(ODBContextManager*, ODDocumentData* document, ODUndoStateObject* state) {
  if (!document || !state) return;
  bool changedImage = false;
  restoreUndoState(document, state, &changedImage);
  // A document that edits a mask passes the result on to its master image, which has to follow the
  // restore or the master would receive the state from before it.
  if (document->masterImageOfMask()) syncMaskDocumentToMaster(document);
}

}  // namespace od
