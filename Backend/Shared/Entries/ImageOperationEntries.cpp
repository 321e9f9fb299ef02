/*
 * Passes the image window's whole-image commands on: apart from the undo restore, an entry hands
 * its arguments unchanged to one function of the size, turn, colour-mode or undo code, so checks
 * and undo recording belong there. The restore adds a second step that keeps a mask document in
 * line with its master. No state is held between calls.
 */
#include "Backend/Shared/Entries/ImageOperationEntries.h"

#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/SizeEntries.h"
#include "Backend/Shared/Entries/TurnEntries.h"
#include "Backend/Shared/Undo/UndoStore.h"

namespace od {

void scaleDocToPixelCount(ODBContextManager* context, ODDocumentData* document) {
  scaleToPixelCount(context, document);
}

void scaleDocToDesktop(ODBContextManager* context, ODDocumentData* document) { scaleToScreen(context, document); }

void burnInDisplayScale(ODBContextManager* context, ODDocumentData* document, bool recordUndo) {
  burnInDisplayZoom(context, document, recordUndo);
}

void shiftFlatImage(ODBContextManager* context, ODDocumentData* document, SInt32 direction) {
  shiftFlatImageByPixel(context, document, direction);
}

void nudgeCurrentLayer(ODBContextManager* context, ODDocumentData* document, SInt32 direction) {
  shiftCurrentLayerByPixel(context, document, direction);
}

void rotateDoc180(ODBContextManager* context, ODDocumentData* document) { rotateDocHalfTurn(context, document); }

void convertDocToColorProfile(ODBContextManager* context, ODDocumentData* document, const std::string& profileURL) {
  changeDocColorProfile(context, document, profileURL);
}

CGRect smartTrimLayeredImage(ODBContextManager* context, ODDocumentData* document) {
  return smartTrimDocLayered(context, document);
}

CGRect trimFlatImageToSelection(ODBContextManager* context, ODDocumentData* document) {
  return trimDocToSelection(context, document);
}

CGRect trimLayeredImageToSelection(ODBContextManager* context, ODDocumentData* document) {
  return trimDocToSelectionLayered(context, document);
}

void addBorderToFlatImage(ODBContextManager* context, ODDocumentData* document) { addDocBorder(context, document); }

void addBorderToLayeredImage(ODBContextManager* context, ODDocumentData* document) {
  addDocBorderLayered(context, document);
}

bool saveUndoStateObject(ODBContextManager* context, ODDocumentData* document, ODUndoStateObject* newState,
                         ODUndoStateObject* given) {
  return saveDocStateForRedo(context, document, newState, given);
}

void restoreUndoStateObject(ODDocumentData* document, ODUndoStateObject* state, bool* changedImage) {
  // The restore reports into a local, so it gets a valid pointer even when the caller passes null
  // for changedImage.
  bool changed = false;
  restoreUndoState(document, state, &changed);
  // The sync has to follow the restore, because it works from the state the document has just been
  // given. A document without a master image stays as restored. The flag does not pass through the
  // sync, so it tells what the restore changed.
  if (document && document->masterImageOfMask()) syncMaskDocumentToMaster(document);
  if (changedImage) *changedImage = changed;
}

}  // namespace od
