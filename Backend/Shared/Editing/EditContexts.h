// The contexts an image operation may change, and the life of the floating selection.
//
// An operation acquires its edit contexts, changes them and gives them back:
//   acquireEditContexts -> change pixels -> releaseEditContexts.
// With a selection the contexts hold the selected part (copies cut out of the current
// layer, written back on release, or the floating selection's own contexts); without
// one they are the current layer's own contexts. A floating selection keeps its pixels
// in the record's selectionContext / selectionMaskContext (inverted alpha) until
// endFloatingSelection puts them down into the layer or drops them.
//
// Coordinates: selection regions are in image coordinates (origin lower left); layer
// coordinates are image coordinates minus the current layer's position. Contexts
// handed out are retained for the caller.
#pragma once

#include <memory>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/LongRectangleS.h"

namespace od {

class ODBContextManager;

/// Undo action codes used here.
inline constexpr SInt16 kUndoActionCut = 90;
inline constexpr SInt16 kUndoActionExpandLayer = 102;

// ---- The selection region of a document ------------------------------------------------

/// A copy of the document's selection as a region; null without one.
std::shared_ptr<ODSelectionRegion> copySelectionRegion(ODDocumentData* document);
void moveRegionToLayerCoordinates(ODDocumentData* document, ODSelectionRegion* region);
void moveRegionToImageCoordinates(ODDocumentData* document, ODSelectionRegion* region);

// ---- Edit contexts ------------------------------------------------------------------------

void acquireEditContexts(ODBContextManager* context, ODDocumentData* document, CGContextRef* image,
                         CGContextRef* alpha, SInt64* width, SInt64* height, bool useSelection, bool* usedSelection,
                         bool* extracted = nullptr);
/// Writes extracted selection contexts back when changed, marks the document changed
/// when a selection was used and changed, releases both and sets them to none.
void releaseEditContexts(ODDocumentData* document, CGContextRef* image, CGContextRef* alpha, bool usedSelection,
                         bool extracted, bool changed);
/// The floating selection's contexts (extracted false), else new copies of the
/// selected part of the current layer (extracted true).
void copySelectionContexts(ODBContextManager* context, ODDocumentData* document, CGContextRef* image,
                           CGContextRef* alpha, bool* extracted = nullptr);
/// New contexts of the selection bounds' size: white outside the selection path, the
/// layer's pixels inside; the alpha (only at 32 bits per pixel and above, when the
/// layer has alpha) over the whole bounding rectangle.
void extractSelectionContexts(ODBContextManager* context, ODDocumentData* document, CGContextRef* image,
                              CGContextRef* alpha);
void writeBackSelectionContexts(ODDocumentData* document, CGContextRef image, CGContextRef alpha, bool extracted,
                                bool changed);

// ---- Floating selection ---------------------------------------------------------------------

void floatSelection(ODBContextManager* context, ODDocumentData* document);
/// Puts the floating pixels down (keep) or drops them, and drops the selection; true
/// only when a floating selection with a region was ended.
bool endFloatingSelection(ODBContextManager* context, ODDocumentData* document, bool keep);
void clearFloatingSelectionContexts(ODDocumentData* document);
/// Fills the selected part of the current layer with HFarbe and makes it transparent
/// in the layer's alpha. Records no undo step and marks nothing.
void eraseSelectionToBackground(ODDocumentData* document);
/// Grows the current layer to the union of its frame and the rectangle (undo step
/// "Expand Layer"): a new image context filled with HFarbe and, when the layer has an
/// alpha context, a new one filled white (transparent), the old pixels in place, the
/// position moved. True when the layer was grown; when the contexts cannot be made, -108
/// is reported, the answer is false and the layer is unchanged.
bool expandCurrentLayerToRect(ODBContextManager* context, ODDocumentData* document, CGRect rect);

// ---- Selecting ----------------------------------------------------------------------------------

/// Merges the region into the selection (a floating selection is put down first).
int addRegionToSelection(ODBContextManager* context, ODDocumentData* document, const ODSelectionRegion& region);
/// The same for a region the caller hands over (no copy of its mask is made).
int addRegionToSelection(ODBContextManager* context, ODDocumentData* document, std::shared_ptr<ODSelectionRegion>&& region);
int addRectToSelection(ODBContextManager* context, ODDocumentData* document, CGRect rect);
/// Selects the rectangle (normalised, limited to the image); without add the previous
/// selection is dropped first (its floating pixels put down).
void selectLongRectangle(ODBContextManager* context, ODDocumentData* document, LongRectangleS rect, bool add);
void normalizeLongRectangle(LongRectangleS* rect);
bool shouldRecordSelectionUndo(ODBContextManager* context, ODDocumentData* document);
/// Snaps to JPEG block edges while a lossless crop is being prepared, else to the grid
/// when it is active; the result is limited to the image size.
void snapPointToJPEGBlocksOrGrid(ODBContextManager* context, SInt32* x, SInt32* y, ODDocumentData* document);

// ---- Record helpers -----------------------------------------------------------------------------

void markDocumentChanged(ODDocumentData* document);
void markDocumentUnchanged(ODDocumentData* document);
void touchImageRecord(T_BildRecS* record);
/// FarbModus from BitsProPixel (1 bit: 1; up to 8: 3 grey, else 2; 16: 3 grey, else 4;
/// 32 and 64: 5 with CMYK source data, else 4).
void updateColorMode(ODDocumentData* document);
void getTransparentColorInfo(ODDocumentData* document, SInt32* index, RGBColor* color, bool* active);
/// With "ODWindowKeepColors" on, every other open document gets the two tool colours.
void propagateToolColors(ODBContextManager* context, ODDocumentData* document, RGBColor foreground,
                         RGBColor background);
void applyToolColorsToContext(CGContextRef context, ODDocumentData* document, bool pattern);
void setDefaultDrawingColors(CGContextRef context);

}  // namespace od
