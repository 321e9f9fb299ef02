// The entries the document bridge runs the image window's whole-image commands through:
// scaling to a pixel count, to the screen and by the zoom shown, one-pixel shifts, the
// half turn, conversion to a colour profile, trimming, borders, and the save and restore
// of undo state objects. Each records its own undo step; they share their work with the
// size, turn and colour-mode entries (the names the rest of the core uses).
#pragma once

#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODUndoStateObject;

/// Both sides by the square root of (preference scalePixelCount / pixels).
void scaleDocToPixelCount(ODBContextManager* context, ODDocumentData* document);
/// Fitted to the main screen, proportions kept; nothing without a screen.
void scaleDocToDesktop(ODBContextManager* context, ODDocumentData* document);
/// Every layer scaled by the display factors, so that the zoom shown becomes the pixels.
void burnInDisplayScale(ODBContextManager* context, ODDocumentData* document, bool recordUndo);
/// Directions 1 left, 2 right, 3 up, 4 down: a plain picture and its alpha roll by a
/// pixel (nothing moves along a side shorter than 2 pixels; the step is kept).
void shiftFlatImage(ODBContextManager* context, ODDocumentData* document, SInt32 direction);
/// The current layer moves by one pixel in the direction.
void nudgeCurrentLayer(ODBContextManager* context, ODDocumentData* document, SInt32 direction);
void rotateDoc180(ODBContextManager* context, ODDocumentData* document);
/// Records "Convert to Color Profile", then converts or assigns the profile by the colour mode.
void convertDocToColorProfile(ODBContextManager* context, ODDocumentData* document, const std::string& profileURL);

/// Trims a layered picture to its content; the content rectangle, or the zero rectangle.
CGRect smartTrimLayeredImage(ODBContextManager* context, ODDocumentData* document);
/// Crops to the selection bounds; the bounds used, or the zero rectangle.
CGRect trimFlatImageToSelection(ODBContextManager* context, ODDocumentData* document);
CGRect trimLayeredImageToSelection(ODBContextManager* context, ODDocumentData* document);
void addBorderToFlatImage(ODBContextManager* context, ODDocumentData* document);
void addBorderToLayeredImage(ODBContextManager* context, ODDocumentData* document);

/// Saves the present state into newState under the action, kind and slot of given.
/// False, with nothing saved, when it cannot be.
bool saveUndoStateObject(ODBContextManager* context, ODDocumentData* document, ODUndoStateObject* newState,
                         ODUndoStateObject* given);
/// Restores the document from the state; *changedImage (may be null) tells whether the
/// image itself changed. A mask document is brought in line with its master.
void restoreUndoStateObject(ODDocumentData* document, ODUndoStateObject* state, bool* changedImage);

}  // namespace od
