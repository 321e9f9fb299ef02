// The matrix filters on a document: the filter kinds (sharpen, sharpen with strength,
// the user-defined 3x3 matrix) and the user's n x n matrices by name, with the undo
// step, the conversion of a colour image below 32 bits and the choice of the context
// variant by depth.
#pragma once

#include <string>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct UserFilterMatrix;

/// Undo action of the filters ("Filter").
inline constexpr SInt16 kUndoActionFilter = 25;
/// The numbered message of a matrix name that is not in the list.
inline constexpr SInt32 kMatrixNotFoundMessage = 60;

/// Whether the filter may run: grey images and images of 32 or more bits per pixel;
/// a colour image below 32 bits is converted first (note 18). gray and converted tell
/// the caller which it was.
bool prepareMatrixFilterTarget(ODBContextManager* context, ODDocumentData* document, bool recordUndo, bool* gray,
                               bool* converted);
/// The filter kind with strength 0.
void applyMatrixFilterToDocument(ODBContextManager* context, ODDocumentData* document, SInt16 kind, bool recordUndo,
                                 CGContextRef bitmap);
/// The strength limited to 1..1000 for kind 200, 1..50 for every other kind.
void applyMatrixFilterWithStrength(ODBContextManager* context, ODDocumentData* document, SInt64 strength,
                                   SInt16 kind, bool recordUndo, CGContextRef bitmap);

/// An n x n matrix on the current layer's image of the document.
void applyUserMatrixToRGBContext8(ODBContextManager* context, ODDocumentData* document,
                                  const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress);
void applyUserMatrixToRGBContext16(ODBContextManager* context, ODDocumentData* document,
                                   const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress);
void applyUserMatrixToGrayContext8(ODBContextManager* context, ODDocumentData* document,
                                   const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress);
void applyUserMatrixToGrayContext16(ODBContextManager* context, ODDocumentData* document,
                                    const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress);
/// The matrix of the list whose name equals name (letter case and accents ignored);
/// null when none has it.
const UserFilterMatrix* findUserMatrixByName(const UserFilterMatrix* list, const std::string& name);
/// Finds and applies the named matrix; message 60 when the list has no such name.
void applyUserMatrixByName(ODBContextManager* context, ODDocumentData* document, const std::string& name,
                           bool clearUndo, SInt16 alertKind);

}  // namespace od
