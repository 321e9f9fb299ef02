#include "Effects/FilterDocuments/FilterDocuments.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/SharpeningStrength.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/WorkerPool.h"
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

/// A filter of passes 3 x 3 kernels over a picture that makes its rows in order: the
/// filtered picture, over the same memory, makes its rows in order too, a chunk at a
/// time, each chunk filtered in a copy of its rows and the rows reaching into it (one a
/// pass on either side, so that its own rows come out as a filter over the whole picture
/// gives them) and written back in place. The rows above a chunk are filtered by then:
/// their unfiltered values are kept aside for the next chunk.
struct FilteredRowsOnDemand {
  ODBContextManager* context = nullptr;
  CGContextRef source = nullptr;  // kept alive by the filtered picture's release callback
  SInt16 kind = 0;
  SInt64 strength = 0;
  std::size_t reach = 1, chunkRows = 1, made = 0;
  std::unique_ptr<std::uint8_t[]> copy;  // a chunk's rows and those reaching into it
  std::unique_ptr<std::uint8_t[]> above;  // the unfiltered rows [made - reach, made)

  static std::size_t fill(void* info, std::uint8_t* data, std::size_t rowBytes, std::size_t, std::size_t end) {
    auto* self = static_cast<FilteredRowsOnDemand*>(info);
    CGContextRef source = self->source;
    const std::size_t height = CGBitmapContextGetHeight(source), width = CGBitmapContextGetWidth(source);
    const std::size_t rowLength = width * (CGBitmapContextGetBitsPerPixel(source) / 8);
    const std::size_t reach = self->reach;
    // One buffer for every chunk's copy, so that its pages are had once.
    if (!self->copy) self->copy.reset(new (std::nothrow) std::uint8_t[(self->chunkRows + 2 * reach) * rowLength]);
    if (!self->above) self->above.reset(new (std::nothrow) std::uint8_t[reach * rowLength]);
    if (!self->copy || !self->above) return self->made;  // what is left stays unfiltered
    while (self->made < end) {
      const std::size_t a = self->made, b = std::min(height, a + self->chunkRows);
      const std::size_t a0 = a > reach ? a - reach : 0, b0 = std::min(height, b + reach);
      // The unfiltered rows of the source up to b0 (the filtered rows share its memory).
      CGBitmapContextGetDataRows(source, b0);
      CGPtr<CGContext> part(CGBitmapContextCreate(self->copy.get(), width, b0 - a0,
                                                  CGBitmapContextGetBitsPerComponent(source), rowLength,
                                                  CGBitmapContextGetColorSpace(source),
                                                  CGBitmapContextGetBitmapInfo(source)));
      if (!part) return self->made;
      std::uint8_t* copy = self->copy.get();
      std::uint8_t* above = self->above.get();
      if (a > a0) std::memcpy(copy, above + (reach - (a - a0)) * rowLength, (a - a0) * rowLength);
      forRowBands(b0 - a, rowLength, [&](std::size_t first, std::size_t last) {
        for (std::size_t y = a + first; y < a + last; ++y)
          std::memcpy(copy + (y - a0) * rowLength, data + y * rowBytes, rowLength);
      });
      // The next chunk's rows above it, unfiltered.
      const std::size_t keep = std::min(reach, b);
      std::memcpy(above + (reach - keep) * rowLength, copy + (b - keep - a0) * rowLength, keep * rowLength);
      applyMatrixFilterToContext8(self->context, self->kind, self->strength, part.get());
      forRowBands(b - a, rowLength, [&](std::size_t first, std::size_t last) {
        for (std::size_t y = a + first; y < a + last; ++y)
          std::memcpy(data + y * rowBytes, copy + (y - a0) * rowLength, rowLength);
      });
      self->made = b;
    }
    return self->made;
  }
  static void release(void* info) { delete static_cast<FilteredRowsOnDemand*>(info); }
  static void releaseSource(void* info, void*) { CGContextRelease(static_cast<CGContextRef>(info)); }
};

/// The kind's filter on an 8-bit colour picture of the document that makes its rows in
/// order, as FilteredRowsOnDemand; false (nothing changed) for any other picture.
bool filterRowsOnDemand(ODBContextManager* context, ODDocumentData* document, SInt16 kind, SInt64 strength,
                        CGContextRef bitmap) {
  if (!bitmap || bitmap != getCurrentImageContext(document) || !CGBitmapContextHasPendingRows(bitmap) ||
      CGBitmapContextGetBitsPerComponent(bitmap) != 8 || CGBitmapContextGetBitsPerPixel(bitmap) != 32 ||
      kind == kFilterKindUserDefined)
    return false;
  SInt64 centre = 0, passes = 1;
  if (kind == kFilterKindSharpenCross || kind == kFilterKindSharpenSquare)
    sharpenWeightAndPasses(strength, &centre, &passes);
  const std::size_t width = CGBitmapContextGetWidth(bitmap), height = CGBitmapContextGetHeight(bitmap);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap);
  CGContextRetain(bitmap);
  CGPtr<CGContext> filtered(CGBitmapContextCreateWithData(CGBitmapContextGetDataRows(bitmap, 0), width, height, 8,
                                                          rowBytes, CGBitmapContextGetColorSpace(bitmap),
                                                          CGBitmapContextGetBitmapInfo(bitmap),
                                                          FilteredRowsOnDemand::releaseSource, bitmap));
  if (!filtered) {
    CGContextRelease(bitmap);
    return false;
  }
  auto* rows = new FilteredRowsOnDemand;
  rows->context = context;
  rows->source = bitmap;
  rows->kind = kind;
  rows->strength = strength;
  rows->reach = std::size_t(std::max<SInt64>(passes, 1));
  rows->chunkRows = std::max<std::size_t>((std::size_t(8) << 20) / std::max<std::size_t>(width * 4, 1),
                                          std::max<std::size_t>(64 * coreCount(), 8 * rows->reach));
  if (!CGBitmapContextSetRowFill(filtered.get(), FilteredRowsOnDemand::fill, FilteredRowsOnDemand::release, rows)) {
    delete rows;
    return false;
  }
  setCurrentImageContext(document, filtered.get());
  return true;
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
  else if (bpc == 8 && !(!recordUndo && filterRowsOnDemand(context, document, kind, strength, bitmap)))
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
