/*
 * Runs the matrix filters on a document for the effect commands. The user-defined and the loaded
 * filters first have the document prepared, which may convert the picture, and then pass their
 * coefficients to the pixel routines; sharpening leaves both steps to the shared strength routine.
 * The entries with a result answer 1 even when nothing was filtered, so callers cannot read
 * success from it.
 */
#include "Effects/FilterDocuments/MatrixFilterEntries.h"

#include <optional>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/FilterMatrices.h"
#include "Effects/MatrixFilters.h"

namespace od {

namespace {

CGContextRef editTarget(ODDocumentData* document) {
  return hasSelectionContext(document) ? getSelectionContext(document) : getCurrentImageContext(document);
}

/// The filter layout of a prepared target; none for a component size the filters lack.
std::optional<FilterPixelLayout> layoutOf(CGContextRef bitmap, bool gray) {
  // A null bitmap counts as 0 bits, so it gets no layout and is never queried.
  const std::size_t bitsPerComponent = bitmap ? CGBitmapContextGetBitsPerComponent(bitmap) : 0;
  if (bitsPerComponent == 16) return gray ? FilterPixelLayout::gray16 : FilterPixelLayout::rgb16;
  if (bitsPerComponent == 8) return gray ? FilterPixelLayout::gray8 : FilterPixelLayout::rgb8;
  return std::nullopt;
}

}  // namespace

void sharpenEdgesInDocument(ODBContextManager* context, ODDocumentData* document, SInt64 amount, SInt16 kind,
                            bool discard, CGContextRef target) {
  applyMatrixFilterWithStrength(context, document, amount, kind, discard, target);
}

// The amount goes on as given; limiting it to the range of its kind is left to
// applyMatrixFilterWithStrength.
int sharpenEdgesInDoc(ODBContextManager* context, ODDocumentData* document, SInt32 amount, bool normalMethod) {
  if (!document) return 1;
  sharpenEdgesInDocument(context, document, amount, normalMethod ? kFilterKindSharpenCross : kFilterKindSharpenSquare,
                         true, editTarget(document));
  return 1;
}

int applyUserDefinedFilterToDoc(ODBContextManager* context, ODDocumentData* document, const SInt32 matrix[9]) {
  if (!document || !matrix) return 1;
  // The matrix is kept even if the target cannot be prepared below. Without a context or parameter
  // record only the storing is skipped.
  if (T_ParameterRec* p = context ? context->paramPtr() : nullptr) setParamUserDefinedFilterMatrix(p, matrix);
  // The given coefficients go to the filter itself: the user-defined kind would read the
  // matrix kept in the user defaults, which need not be this one.
  discardUndoHistory(document);
  bool gray = false, converted = false;
  CGContextRef target = editTarget(document);
  // This has to follow the discarding of the history: an undo step recorded before it would be
  // lost with the old ones.
  if (!prepareMatrixFilterTarget(context, document, true, &gray, &converted)) return 1;
  // The target was taken before the preparation. After a conversion the current image context is
  // the one to filter, so the earlier pointer is dropped.
  if (converted) target = getCurrentImageContext(document);
  if (const auto layout = layoutOf(target, gray)) {
    SInt64 values[9];
    for (int i = 0; i < 9; ++i) values[i] = matrix[i];
    applyMatrixFilter3x3ToContext(target, *layout, values);
  }
  markDocumentChanged(document);
  return 1;
}

int applyMatrixPluginFilter(ODBContextManager* context, ODDocumentData* document, SInt32 index) {
  // The filters count from 1: an index below that names no filter.
  if (!document || index < 1) return 1;
  const UserFilterMatrix* matrix = getUserFilterMatrixList();
  // Index 1 stays on the head and index 2 takes one step. Running off the end gives null, and the
  // return below then leaves the document untouched because nothing has been prepared yet.
  for (SInt32 i = 1; matrix && i < index; ++i) matrix = matrix->next;
  if (!matrix) return 1;
  bool gray = false, converted = false;
  if (!prepareMatrixFilterTarget(context, document, true, &gray, &converted)) return 1;
  // Read after the preparation, since a conversion can change the depth. 16 bits for grey and 64
  // for colour mean 16 bits per component; other depths go to the 8-bit routines.
  const SInt64 bitsPerPixel = document->bildPtr()->BitsProPixel;
  if (gray)
    (bitsPerPixel == 16 ? applyUserMatrixToGrayContext16 : applyUserMatrixToGrayContext8)(context, document, matrix, 0,
                                                                                         nullptr);
  else
    (bitsPerPixel == 64 ? applyUserMatrixToRGBContext16 : applyUserMatrixToRGBContext8)(context, document, matrix, 0,
                                                                                       nullptr);
  return 1;
}

}  // namespace od
