// The document entries of the matrix filters behind the effect commands: edge
// sharpening, the user-defined 3 x 3 filter and the loaded matrix filters of the filter
// menu. Sharpening and the user filter discard the document's undo history first, then
// the filter routine records its own step ("Filter").
#pragma once

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The sharpening kinds 200 and 201 on the document's target context (amount limited to
/// 1-1000 for 200, 1-50 for 201): with discard the undo history goes first and the step
/// is recorded.
void sharpenEdgesInDocument(ODBContextManager* context, ODDocumentData* document, SInt64 amount, SInt16 kind,
                            bool discard, CGContextRef target);
/// Kind 200 (normal method, amount limited to 1-1000) or 201 (1-50) on the edit target.
int sharpenEdgesInDoc(ODBContextManager* context, ODDocumentData* document, SInt32 amount, bool normalMethod);
/// Keeps the nine coefficients (row by row) as the user-defined filter of the parameter
/// record, then filters the edit target with them.
int applyUserDefinedFilterToDoc(ODBContextManager* context, ODDocumentData* document, const SInt32 matrix[9]);
/// The index-th (from 1) loaded matrix filter on the current layer; nothing for an
/// index outside the list.
int applyMatrixPluginFilter(ODBContextManager* context, ODDocumentData* document, SInt32 index);

}  // namespace od
