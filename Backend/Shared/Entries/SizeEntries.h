// The core entries behind the size and depth commands of the document bridge: colour
// depth, resolution with or without resampling, canvas size, margins, free scaling,
// scaling to a pixel count, to the screen and into fixed frames (1080p and the four
// classic sizes), burning in the display zoom, and the one-pixel shifts. Each records
// its undo step (or leaves that to the operation it calls) and marks the document
// changed.
#pragma once

#include "Backend/Shared/Entries/EntrySupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionResolution = 39;
inline constexpr SInt16 kUndoActionShift = 44;

bool convertLayerColorDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool gray,
                            bool normal, bool undo);
bool convertAllLayersColorDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool gray,
                                bool normal, bool undo);

/// With resample every layer is resampled to size x new dpi / old dpi; otherwise only
/// the resolution is stored. False when the resampling refused the new size.
bool changeDocResolution(ODBContextManager* context, ODDocumentData* document, bool resample, double xDpi,
                         double yDpi);
/// The batch form: resamples the current image only.
bool changeDocResolutionForBatch(ODBContextManager* context, ODDocumentData* document, double xDpi, double yDpi);

/// The old picture placed at position 0 to 8 (column position % 3, row position / 3).
void changeDocCanvasSize(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                         SInt32 position, RGBColor colour, bool useTransparent);
/// Positive values add margins, negative ones cut; nothing when all four are 0.
void changeDocMargins(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom, SInt32 left,
                      SInt32 right);

/// With the preference scalePicture 1 the pixels are scaled by new / old size;
/// otherwise only the resolution changes (undo step "Scale"). The resolution becomes
/// xResolution, yResolution in both cases. Sizes of 0 or less change nothing.
void scaleImageToSize(ODBContextManager* context, ODDocumentData* document, SInt64 oldWidth, SInt64 oldHeight,
                      SInt64 newWidth, SInt64 newHeight, double xResolution, double yResolution);
/// Both sides by the square root of (scalePixelCount / pixels).
void scaleToPixelCount(ODBContextManager* context, ODDocumentData* document);
/// Fits the picture to the host's screen. Without a screen (headless) nothing happens.
void scaleToScreen(ODBContextManager* context, ODDocumentData* document);
/// The size scaleToScreen gives a width x height picture on a screen of that size.
PixelRect computeScreenFit(SInt64 width, SInt64 height, double screenWidth, double screenHeight);
void burnInDisplayZoom(ODBContextManager* context, ODDocumentData* document, bool recordUndo);

/// Where a W x H picture lands in a w x h frame: fit shrinks it to fit, centred; fill
/// covers the frame, the overhang cut off evenly (top-left coordinates).
PixelRect computeFrameRect(SInt64 width, SInt64 height, SInt64 frameWidth, SInt64 frameHeight, bool fit);
/// A plain single-layer picture redrawn into a frame of w x h (fit: the rest in the
/// background colour). Nothing when the size is already w x h or no context can be made.
void scaleFlatImageToFrame(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                           bool fit);
/// Every layer scaled and moved into a frame of w x h; false when the picture has that
/// size already (no step made).
bool scaleLayersToFrame(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height, bool fit);
/// The scale to a frame, the resolution set to 72 dpi, as one undo step.
void scaleLayersToFrameAt72Dpi(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                               bool fit);
/// 1920 x 1080, plain or layered, resolution kept.
void scaleDocTo1080p(ODBContextManager* context, ODDocumentData* document, bool fit);

/// Directions 1 left, 2 right, 3 up, 4 down: the image and alpha roll by one pixel.
void shiftFlatImageByPixel(ODBContextManager* context, ODDocumentData* document, SInt32 direction);
/// The current layer moves by one pixel; other directions leave it (the step is kept).
void shiftCurrentLayerByPixel(ODBContextManager* context, ODDocumentData* document, SInt32 direction);

}  // namespace od
