// Changing a document's canvas without scaling its pixels: cropping to the selection's
// bounds, adding margins to or cutting them from the four sides of a single-layer or a
// layered document, cutting to an aspect ratio, and redrawing a floating selection at a
// new size. The current layer's image and alpha, the layers' positions, the frames of a
// frame animation and the record's size follow the new canvas; undo steps are recorded.
//
// Margins are signed pixel counts: positive adds, negative cuts. The old picture keeps
// its place relative to the new canvas's bottom-left corner moved by (left, bottom).
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Undo actions: "Margin" (the margin wrappers) and "Trim" (crop to selection).
inline constexpr SInt16 kUndoActionMargin = 22;
inline constexpr SInt16 kUndoActionTrim = 33;
/// "Width or height would be smaller than 1 or larger than 16384 after this operation."
inline constexpr SInt32 kMessageCanvasSizeOutOfRange = 62;

/// Crops to the selection's bounds: a frame animation frame by frame (the undo history
/// is discarded), any other document through its floating selection (undo step "Trim").
void cropDocumentToSelection(ODBContextManager* context, ODDocumentData* document);

/// The single-layer margin operation: undo action "Margin", the fill colour chosen by
/// the user default "ODChangeSizeUseTransparent".
bool changeCanvasMargins(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom, SInt32 left,
                         SInt32 right, bool recordUndo, bool suppressUndo, bool resetDisplayScale, SInt32 reportMode,
                         bool transparentAlphaFill);
/// Cuts the canvas by the (negative or zero) margins without copying: the plain, opaque
/// single image becomes a view of the rectangle of its own pixels, which keeps the old
/// image's memory. Only for a document whose image nothing else holds (no undo, no
/// window: a conversion's own document); anything else (a margin that adds canvas, a
/// layered, transparent or frame document) goes the way of changeCanvasMargins without
/// undo. False as that gives it.
bool cropCanvasOfOwnDocument(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom,
                             SInt32 left, SInt32 right, SInt32 reportMode);

/// The worker. An undoable edit when recordUndo is set and suppressUndo is not. New
/// margins take TransparentRGB when useTransparentColor and TransparentAktiv are set,
/// else HFarbe; new alpha margins white (transparent) with transparentAlphaFill, else
/// black. A canvas side below 1 or beyond kMaxCanvasSide is refused with message 62 and
/// false; false too (document unchanged) when a context cannot be made.
bool changeCanvasMarginsWithOptions(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom,
                                    SInt32 left, SInt32 right, bool recordUndo, bool suppressUndo,
                                    bool resetDisplayScale, SInt32 reportMode, SInt16 undoAction,
                                    bool transparentAlphaFill, bool useTransparentColor);
bool changeLayeredCanvasMargins(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom,
                                SInt32 left, SInt32 right, bool recordUndo, bool suppressUndo,
                                bool resetDisplayScale, SInt32 reportMode);
/// The layered worker: every layer moves by (left, bottom); no layer's pixels change.
bool changeLayeredCanvasMarginsWithOptions(ODBContextManager* context, ODDocumentData* document, SInt32 top,
                                           SInt32 bottom, SInt32 left, SInt32 right, bool recordUndo,
                                           bool suppressUndo, bool resetDisplayScale, SInt32 reportMode,
                                           SInt16 undoAction, bool useTransparentColor);

/// Cuts the canvas, centred, to the ratio size1 : size2 laid in the picture's
/// orientation (the larger size along the longer side; 0 : 0 stands for 1000 : 1414),
/// through the layered or the single-layer margin operation. A picture already of that
/// ratio is left unedited, with no step to undo: false.
bool cropDocToAspectRatio(ODBContextManager* context, ODDocumentData* document, SInt32 size1, SInt32 size2,
                          bool layered);

/// Redraws the floating selection and its mask scaled to width x height; nothing when
/// there is none or a context cannot be made.
void resizeFloatingSelection(ODDocumentData* document, SInt64 width, SInt64 height);

}  // namespace od
