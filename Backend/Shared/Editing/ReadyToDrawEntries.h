// The ready-to-draw entries under the names the document bridge calls them by: the
// builder, the image makers and the selected-area context. They are the ready-to-draw
// functions of ReadyToDraw.h; nothing is computed here.
#pragma once

#include "Backend/Shared/Editing/ReadyToDraw.h"

namespace od {

/// Brings the ready context up to date (borrowed or own buffer) and returns it, not
/// retained; *newBuffer (may be null) tells whether it was made anew.
inline CGContextRef buildReadyToDrawContext(ODBContextManager* context, ODDocumentData* document, bool* newBuffer) {
  return updateReadyToDrawContext(context, document, newBuffer);
}

/// The image of the ready context as it is, masked and (with matching) in the
/// document's colour space; null without a context.
inline CGImageRef makeCachedReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matching) {
  return newCachedReadyToDrawImage(context, document, matching);
}

/// The whole update, then the cached image.
inline CGImageRef makeUpdatedReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matching) {
  return newReadyToDrawImage(context, document, matching);
}

/// The rectangle update, then the whole cached image, matched.
inline CGImageRef makeUpdatedReadyToDrawImageForRect(ODBContextManager* context, ODDocumentData* document,
                                                     CGRect rect) {
  return newUpdatedReadyToDrawImageForRect(context, document, rect);
}

/// The cached image scaled to width x height (rounded down), drawn in bands.
inline CGImageRef makeScaledReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matching,
                                             CGInterpolationQuality quality, double width, double height) {
  return newScaledReadyToDrawImage(context, document, matching, quality, width, height);
}

/// The floating selection's image context, retained; a selection that does not float
/// yet is lifted into floating pixels first. Null without a selection.
inline CGContextRef retainFloatingSelectionContext(ODBContextManager* context, ODDocumentData* document) {
  return newFloatingSelectionContext(context, document);
}

}  // namespace od
