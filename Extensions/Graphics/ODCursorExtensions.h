// Every cursor shown over images and editors. Image cursors come from the resources'
// Cursors folder (each at 1x and 2x) with a fixed hot spot and are made once. The eraser,
// stamp, stamp-source and palette-index cursors are drawn for their size, shape or index;
// each keeps the last one made and answers it again while the same parameters are asked
// for. Call on the interface thread.
#pragma once

#include <QCursor>
#include <QPointF>
#include <QSizeF>

#include <memory>
#include <string>

#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

/// A cursor with its image and its hot spot in points from the image's top-left corner.
struct ODCursor {
  QCursor cursor;
  ODMultiResolutionImage image;
  QPointF hotSpot;
};
using ODCursorRef = std::shared_ptr<const ODCursor>;

ODCursorRef handToolCursor();
ODCursorRef handDragingToolCursor();
ODCursorRef selectionToolCursor();

ODCursorRef zoomInToolCursor();
ODCursorRef zoomOutToolCursor();
ODCursorRef lassoCursor();
ODCursorRef magicPenCursor();
ODCursorRef arrowPlusCursor();
ODCursorRef closedHandExtendedCursor();
ODCursorRef closedHandPlusCursor();
ODCursorRef fillCursor();
ODCursorRef moveCursor();
ODCursorRef openHandExtendedCursor();
ODCursorRef penCursor();
ODCursorRef penLeftCursor();
ODCursorRef pointerCursor();
ODCursorRef resizeBottomRightCursor();
ODCursorRef resizeLeftRightExtendedCursor();
ODCursorRef resizeTopBottomExtendedCursor();
ODCursorRef resizeTopRightCursor();
ODCursorRef resizeBottomRightPlusCursor();
ODCursorRef resizeLeftRightExtendedPlusCursor();
ODCursorRef resizeTopBottomExtendedPlusCursor();
ODCursorRef resizeTopRightPlusCursor();
ODCursorRef transparencyCursor();
ODCursorRef polygonMoveCursor();
ODCursorRef eyedropperCursor();
ODCursorRef rotationAtTopLeftCursor();
ODCursorRef rotationAtBottomLeftCursor();
ODCursorRef rotationAtTopRightCursor();
ODCursorRef rotationAtBottomRightCursor();
ODCursorRef rotationAtRightCursor();
ODCursorRef rotationAtTopCursor();
ODCursorRef rotationAtLeftCursor();
ODCursorRef rotationAtBottomCursor();
ODCursorRef rotationCounterClockwiseCursor();
ODCursorRef rotationClockwiseCursor();
ODCursorRef oneDotCursor();
ODCursorRef setupCropCursor();
ODCursorRef setupAngleCursor();
ODCursorRef crossHairToolCursor();

/// A white outline with a black outline one point inside it, oval or rectangular, the
/// tool's size; the one-dot cursor below 5 x 5.
ODCursorRef eraserToolCursorForSize(QSizeF size, bool isElliptic);
/// A black ring with a white ring inside, the size rounded up to whole points; the
/// one-dot cursor below 8 x 8.
ODCursorRef stampToolCursorForSize(QSizeF size);
/// Rings with a cross through the centre; the one-dot cursor below 8 x 8.
ODCursorRef stampSetStampSourcePointCursorForSize(QSizeF size);
/// An arrow with a yellow label of the index in at least three digits ("007").
ODCursorRef paletteCursorWithIndex(long index);
/// The text a palette-index cursor shows for the index.
std::string paletteCursorLabel(long index);
/// A 16 x 16 cross with an open centre.
ODCursorRef paletteCrossCursor();

}  // namespace od
