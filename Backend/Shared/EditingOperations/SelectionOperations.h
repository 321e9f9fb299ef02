// The core side of the selection tools and commands: rectangular, elliptical, lasso and
// magic-pen selections (replacing or extending the current one); moving, growing,
// shrinking and rotating the outline; and the operations on the selected pixels that
// the image view drives: clearing, resizing and moving them.
//
// A selection is either none, an outline only (the region), or floating (the region
// plus the lifted pixels in selectionContext / selectionMaskContext). Making or moving
// an outline puts a floating selection down first (unless extending); moving or
// resizing pixels makes the selection float. Points and rectangles are in image
// coordinates, Quartz orientation.
#pragma once

#include <memory>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionMove = 89;
inline constexpr SInt16 kUndoActionResizeSelection = 91;

void makeRectSelection(ODBContextManager* context, ODDocumentData* document, bool extend, bool calculateMinimum,
                       CGRect rect);
void makeEllipseSelection(ODBContextManager* context, ODDocumentData* document, bool extend, CGRect rect);
/// A closed polygon through the points (x, y pairs); nothing for no points.
void makeLassoSelection(ODBContextManager* context, ODDocumentData* document, const CGPoint* points,
                        std::size_t count, bool extend);
/// (x, y) in the current layer's coordinates.
void makeMagicPenSelection(ODBContextManager* context, ODDocumentData* document, bool extend, double x, double y);
void moveSelection(ODBContextManager* context, ODDocumentData* document, SInt64 dx, SInt64 dy);
/// Positive offsets grow the outline by that many pixels on each side, negative ones
/// shrink it.
void expandContractSelection(ODBContextManager* context, ODDocumentData* document, SInt64 dx, SInt64 dy);
/// Ends the selection (floating pixels put down); true when pixels were floating.
bool removeSelection(ODBContextManager* context, ODDocumentData* document, bool withUndo);

/// Turns by the angle (degrees) about the centre of the outline's bounds.
CGAffineTransform selectionRotationTransform(ODDocumentData* document, double degrees);
/// A new region of the image size: the outline turned by the angle, limited to the
/// image. The document's selection is left exactly as it was, so the view may ask
/// again with another total angle while the user drags. Null without a selection.
std::shared_ptr<ODSelectionRegion> newRotatedSelectionRegion(ODDocumentData* document, double degrees);
/// The same two under the names the document bridge calls them by.
CGAffineTransform newSelectionRotationTransform(ODDocumentData* document, double degrees);
std::shared_ptr<ODSelectionRegion> newSelectionRegionRotated(ODDocumentData* document, double degrees);
void rotateSelection(ODBContextManager* context, ODDocumentData* document, bool withUndo, double degrees);

/// Fills the selected pixels with the background colour (transparent where the layer
/// has alpha) and drops the selection.
void clearSelectionContent(ODBContextManager* context, ODDocumentData* document);
/// The selected pixels as an image for interactive resizing (the caller releases it);
/// the selection floats from here on. Null without a selection.
CGImageRef newSelectionResizeImage(ODBContextManager* context, ODDocumentData* document);
void finalizeSelectionResize(ODBContextManager* context, ODDocumentData* document, CGRect rect);
void startSelectionContentMoving(ODBContextManager* context, ODDocumentData* document);
/// Moves the floating pixels so that the outline's bounds start at (x, y); returns 1.
int moveSelectionContentToPoint(ODBContextManager* context, ODDocumentData* document, bool eraseContent,
                                bool withUndo, double x, double y);

/// Scales the floating selection's pixels (and mask) to the size and installs them.
void scaleFloatingSelection(ODDocumentData* document, SInt64 width, SInt64 height);

}  // namespace od
