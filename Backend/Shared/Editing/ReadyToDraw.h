// The ready-to-draw bitmap every view of an image draws from (ImageReadyToDraw of the
// record), and images made from it.
//
// Two states:
//   shared   (ImageReadyAllocated 0): the current layer's own image context, retained;
//            taken for a plain single layer without alpha context, pending adjustments
//            or floating selection. Nothing is copied; painting shows at once.
//   composed (ImageReadyAllocated 1): a context of the image size of its own into which
//            the background, the visible layers, the pending adjustments (current layer,
//            display only) and the floating selection are composed.
// A new record holds none; the first update builds it. The record owns one reference in
// both states. Images and contexts of functions named new... belong to the caller.
// Main thread only: the layers are read and the record's cache written without a lock.
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Brings the ready context up to date for the whole image and returns it (not
/// retained; null when none can be made). *reallocated (may be null) is set when the
/// context was released and made anew or its size was stale.
CGContextRef updateReadyToDrawContext(ODBContextManager* context, ODDocumentData* document, bool* reallocated);
/// updateReadyToDrawContext for a view that shows only a rectangle of the image (image
/// coordinates): while adjustments are pending only that rectangle is composed, so that
/// each step of a slider adjusts just the pixels shown; else the whole. *composed (may be
/// null) gets the rectangle brought up to date (whole pixels inside the image).
CGContextRef updateReadyToDrawContextShowing(ODBContextManager* context, ODDocumentData* document, CGRect shown,
                                             bool* reallocated, CGRect* composed);
/// updateReadyToDrawContext without the flag.
void refreshReadyToDrawContext(ODBContextManager* context, ODDocumentData* document);
/// Leaves the shared state for a composed context (a brush overlay is about to be shown).
void ensureComposedReadyToDraw(ODBContextManager* context, ODDocumentData* document);
/// Readies the picture to show the overlay just attached to the current layer (a stroke's
/// press). A picture in the shared state stays in it: the rectangle updates ink the
/// overlay into the layer itself over the layer's pixels of the press, kept by tiles as
/// the stroke reaches them. Any other picture gets a composed context
/// (ensureComposedReadyToDraw), which it mostly has already.
void prepareReadyToDrawForOverlay(ODBContextManager* context, ODDocumentData* document);
/// The stroke's end, before its overlay is merged: a layer inked by the stroke gets its
/// pixels of the press back, so the merge makes of it what it would have without the ink.
void endOverlayInkInLayer(ODDocumentData* document);
/// No ready context, or one whose size is not Breite x Hoehe.
bool isReadyToDrawSizeStale(ODDocumentData* document);
/// ImageReadyToDraw as it is, not retained.
CGContextRef getReadyToDrawContext(ODDocumentData* document);

/// Recomposes one rectangle of a composed context (layers over HFarbe, without the
/// adjustments and the floating selection); a shared context needs nothing but the ink
/// of a stroke under way (prepareReadyToDrawForOverlay).
void updateReadyToDrawContextInRect(ODBContextManager* context, ODDocumentData* document, CGRect rect);

/// An image of the ready context as it is (no update); null without one. A plain single
/// layer gets its transparent colour masked out; with matchProfile the image is tagged
/// with the document's colour space.
CGImageRef newCachedReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile);
/// The whole update, then newCachedReadyToDrawImage.
CGImageRef newReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile);
/// The rectangle update, then the whole cached image matched to the profile.
CGImageRef newUpdatedReadyToDrawImageForRect(ODBContextManager* context, ODDocumentData* document, CGRect rect);
/// The ready context (not updated) scaled to width x height (rounded down) with the
/// interpolation quality, drawn in bands from an image sharing its pixels; masked and
/// matched as newCachedReadyToDrawImage. Null without a ready context or for an empty size.
CGImageRef newScaledReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile,
                                     CGInterpolationQuality quality, double width, double height);

/// A new colour of the document's transparent colour (the current film frame's or the
/// record's; a grey level of the index up to 16 bits per pixel); null while transparency
/// is off. The caller releases it.
CGColorRef createTransparentCGColor(ODDocumentData* document);
/// With an active transparent colour, replaces *image by a copy with that exact colour
/// masked out; the image stays when no copy can be made.
void maskTransparentColorInImage(ODDocumentData* document, CGImageRef* image);

/// The floating selection's image context, retained. Without a floating selection the
/// selected part of the current layer (and its alpha) is lifted into new contexts that
/// become the floating selection (the layer is not erased). Null without a selection.
CGContextRef newFloatingSelectionContext(ODBContextManager* context, ODDocumentData* document);

/// An image of one frame of a frame-animation film (null otherwise, or for an index
/// outside the film). With both sizes at least 1 they are fitted to the image's aspect
/// ratio; with maskTransparent, a frame context without alpha gets the frame's
/// transparent colour keyed out.
CGImageRef newFilmFrameImage(ODDocumentData* document, SInt64 frameIndex, SInt32 width, SInt32 height,
                             bool maskTransparent);
/// The transparent colour of a frame: *active only for a frame-animation film whose frame
/// has one; a grey (indexed) frame's colour is its palette entry (the frame's own or the
/// document's). Outputs are left alone when the frame has none.
void getFilmFrameTransparentColor(ODDocumentData* document, SInt64 frameIndex, bool* active, RGBColor* color,
                                  SInt32* index);

}  // namespace od
