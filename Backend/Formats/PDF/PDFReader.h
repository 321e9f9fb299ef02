// PDF files into an open image: one page rasterised by the PDF engine (or, for a
// scanned page, the picture it holds), with the page choice, the import dialog, the
// memory guard and the record's resolution, orientation and page fields. The reader
// is also the back end of every reader that converts its file to a PDF first.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct SubImageState;
struct DetectionRequest;

/// Reads one page of the PDF into the document. fileBytes (may be null: the file is
/// then read through fileRef only) must start with "%PDF". resolutionOverride 0 leaves
/// the resolution to the option "ODPDFImportResolution"; mode 3 always renders at 72
/// ppi and never asks. *cancelledFlag is set when the import dialog was cancelled or the
/// file is protected. True when the record was filled.
bool readPDFImage(ODBContextManager* context, ODDocumentData* documentData, const UInt8* fileBytes,
                  SInt64 byteCount, SInt16 reportMode, ProgressReporter* progress, double resolutionOverride,
                  FSRef fileRef, SubImageState* pageState, UInt8* cancelledFlag, UInt8 dialogsAllowed);

/// While one lives on a thread, the pages that thread reads are as many pixels as
/// Ghostscript makes of the box at the resolution (rounded to the nearest, at least one),
/// not truncated: PostScript drawn through a PDF keeps the rows Ghostscript gives it.
class ScopedGhostscriptPageSize {
 public:
  ScopedGhostscriptPageSize();
  ~ScopedGhostscriptPageSize();
  ScopedGhostscriptPageSize(const ScopedGhostscriptPageSize&) = delete;
  ScopedGhostscriptPageSize& operator=(const ScopedGhostscriptPageSize&) = delete;

 private:
  bool previous_;
};

/// The page index (from 0) for a page choice: 0 page by page (the page state), 1 first,
/// 2 middle, 3 last, 4 the page pageNumber (counted from 1; past the count the last,
/// below 1 the first). Choices 1 to 4 set *pageCount to 1.
SInt32 choosePDFPage(SInt64 choice, SInt32* pageCount, SInt64 pageNumber, SInt16 reportMode,
                     SubImageState* pageState);

/// The reader as format detection and the open dispatch call it (the request's PDF
/// flag allows the import dialog).
bool readPDFImageRequest(DetectionRequest& request);

/// The installed memory the memory guard compares with; 0 (the default) is the
/// machine's own. For tests.
void setPDFImportInstalledMemory(std::uint64_t bytes);

}  // namespace od
