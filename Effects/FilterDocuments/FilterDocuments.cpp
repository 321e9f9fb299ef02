#include "Effects/FilterDocuments/FilterDocuments.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Effects/FilterMatrices.h"
#include "Effects/MatrixFilters.h"

namespace od {
namespace {

constexpr SInt32 kNoteConvertedTo32Bit = 18;

// Letter case and accents removed: NFD, combining marks dropped, case folded.
icu::UnicodeString foldedName(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
  if (U_SUCCESS(status)) text = nfd->normalize(text, status);
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    if (u_getCombiningClass(c) == 0 && u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    i += U16_LENGTH(c);
  }
  return out.foldCase();
}

void filterUserMatrix(ODBContextManager* context, ODDocumentData* document, const UserFilterMatrix* matrix,
                      SInt16 alertKind, ProgressReporter* progress, FilterPixelLayout layout) {
  (void)context;
  (void)alertKind;
  if (!document || !matrix) return;
  // The window is a few padded rows; when even that cannot be had nothing changes.
  if (applyUserMatrixToContext(getCurrentImageContext(document), layout, *matrix, progress))
    markDocumentChanged(document);
}

// The undo step, the target and the context variant by depth, then the kind's passes.
void filterDocumentByKind(ODBContextManager* context, ODDocumentData* document, SInt16 kind, SInt64 strength,
                          bool recordUndo, CGContextRef bitmap) {
  if (!document) return;
  if (recordUndo) discardUndoHistory(document);
  bool gray = false;
  bool converted = false;
  if (!prepareMatrixFilterTarget(context, document, recordUndo, &gray, &converted)) return;
  if (converted) bitmap = getCurrentImageContext(document);
  if (!bitmap) return;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(bitmap);
  if (gray && bpc == 16)
    applyMatrixFilterToGrayContext16(context, kind, strength, bitmap);
  else if (gray && bpc == 8)
    applyMatrixFilterToGrayContext8(context, kind, strength, bitmap);
  else if (bpc == 16)
    applyMatrixFilterToContext16(context, kind, strength, bitmap);
  else if (bpc == 8)
    applyMatrixFilterToContext8(context, kind, strength, bitmap);
  markDocumentChanged(document);
}

}  // namespace

bool prepareMatrixFilterTarget(ODBContextManager* context, ODDocumentData* document, bool recordUndo, bool* gray,
                               bool* converted) {
  *gray = isDocGrayImage(document);
  *converted = false;
  if (*gray || document->bildPtr()->BitsProPixel >= 32) {
    if (recordUndo) registerUndoStep(context, document, kUndoActionFilter, kUndoPixels, true);
    return true;
  }
  if (!convertCurrentImageTo32Bit(context, document, true, true, kUndoActionFilter)) return false;
  *converted = true;
  if (context)
    showNumberedNote(*context, kNoteConvertedTo32Bit, "", 0);
  return true;
}

void applyMatrixFilterWithStrength(ODBContextManager* context, ODDocumentData* document, SInt64 strength,
                                   SInt16 kind, bool recordUndo, CGContextRef bitmap) {
  clampToRange(&strength, 1, kind == kFilterKindSharpenCross ? 1000 : 50);
  filterDocumentByKind(context, document, kind, strength, recordUndo, bitmap);
}

void applyMatrixFilterToDocument(ODBContextManager* context, ODDocumentData* document, SInt16 kind, bool recordUndo,
                                 CGContextRef bitmap) {
  filterDocumentByKind(context, document, kind, 0, recordUndo, bitmap);
}

void applyUserMatrixToRGBContext8(ODBContextManager* context, ODDocumentData* document,
                                  const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress) {
  filterUserMatrix(context, document, matrix, alertKind, progress, FilterPixelLayout::rgb8);
}
void applyUserMatrixToRGBContext16(ODBContextManager* context, ODDocumentData* document,
                                   const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress) {
  filterUserMatrix(context, document, matrix, alertKind, progress, FilterPixelLayout::rgb16);
}
void applyUserMatrixToGrayContext8(ODBContextManager* context, ODDocumentData* document,
                                   const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress) {
  filterUserMatrix(context, document, matrix, alertKind, progress, FilterPixelLayout::gray8);
}
void applyUserMatrixToGrayContext16(ODBContextManager* context, ODDocumentData* document,
                                    const UserFilterMatrix* matrix, SInt16 alertKind, ProgressReporter* progress) {
  filterUserMatrix(context, document, matrix, alertKind, progress, FilterPixelLayout::gray16);
}

const UserFilterMatrix* findUserMatrixByName(const UserFilterMatrix* list, const std::string& name) {
  const icu::UnicodeString wanted = foldedName(name);
  for (const UserFilterMatrix* m = list; m; m = m->next) {
    // The whole list is walked: its sort order need not agree with the folded names.
    if (foldedName(stringWithPascalString(m->name)) == wanted) return m;
  }
  return nullptr;
}

void applyUserMatrixByName(ODBContextManager* context, ODDocumentData* document, const std::string& name,
                           bool clearUndo, SInt16 alertKind) {
  if (!document) return;
  if (clearUndo) discardUndoHistory(document);
  const UserFilterMatrix* matrix = findUserMatrixByName(getUserFilterMatrixList(), name);
  if (!matrix) {
    if (context) reportNumberedMessage(*context, kMatrixNotFoundMessage, name, "", alertKind);
    return;
  }
  bool gray = false;
  bool converted = false;
  if (!prepareMatrixFilterTarget(context, document, clearUndo, &gray, &converted)) return;
  const SInt64 bpp = document->bildPtr()->BitsProPixel;
  if (gray)
    (bpp == 16 ? applyUserMatrixToGrayContext16 : applyUserMatrixToGrayContext8)(context, document, matrix,
                                                                                 alertKind, nullptr);
  else
    (bpp == 64 ? applyUserMatrixToRGBContext16 : applyUserMatrixToRGBContext8)(context, document, matrix, alertKind,
                                                                               nullptr);
}

}  // namespace od
