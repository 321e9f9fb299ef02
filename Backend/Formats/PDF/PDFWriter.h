// Writing PDF files from bitmaps and editing the pages of existing ones: the page
// images of the library road (1, 8, 24 or 32 bits, Flate or JPEG, encryption with
// permissions), the drawing-context road that places each bitmap as a page, and the
// page operations of the batch and the saver bridge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/PdfEngine/PdfEngine.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

// ---- Protection -----------------------------------------------------------------------

/// The passwords of protected PDFs are never kept in preference files or save options:
/// the save dialog hands them to the keychain here (the Secret Service, else the
/// session's memory; empty removes one). Keys: "ODSavePDFOpenPassword" and
/// "ODSavePDFOwnerPassword".
void setPDFSavePassword(const std::string& key, const std::string& password);
std::string pdfSavePassword(const std::string& key);
/// The encryption the save options ask for: permissions from "ODSavePDFAllowPrinting",
/// "...Editing", "...Copying"; the open password only with "ODSavePDFRequireOpenPassword".
/// A password still found in the options (an older preference file) moves into the
/// keychain and leaves the options.
PdfEncryption pdfEncryptionFromOptions(ODUserDefaultsStore* options);

// ---- Library road ---------------------------------------------------------------------

/// Appends the bitmap as one page of pixel size x 72 / resolution points: 1 bit for an
/// 8-bit bitmap of values up to 10 and from 245 only, 8 bits for grey 32-bit pixels
/// without alpha, else 24 bits (32 with alpha); JPEG with "ODSavePDFCompressionFilter"
/// 2 (quality "ODSavePDFJpegQuality") except for 1 bit, Flate otherwise.
bool writePDFImagePage(PdfPageDocument& document, CGContextRef bitmap, ODUserDefaultsStore* options,
                       double horizontalResolution, double verticalResolution);
/// Appends every page of the PDF behind the pages there; false when it cannot be read.
bool appendPDFFilePages(PdfPageDocument& document, const std::string& path);
/// The document written as name in folder (type 'PDF ', creator 'ODLT' or the user's
/// choice), encrypted when given; an existing file of the name is replaced only once the
/// new one is whole.
bool writePDFDocumentFile(ODBContextManager* context, const PdfPageDocument& document, const std::string& name,
                          const FSRef* folder, int reportMode, const PdfEncryption* encryption, FSRef* outRef);

// ---- Page operations ------------------------------------------------------------------
// Library entries fail silently (messages on standard output); the destination is only
// written when everything before worked, and files rewritten in place are replaced whole.
// Each answers whether it wrote its file (the saver bridge's page methods pass it on).

/// Keeps the odd pages (1, 3, 5, ...) with keepOdd, else the even ones; the result goes
/// to the destination folder under the source's name.
bool removeOddOrEvenPDFPages(bool keepOdd, const FSRef* source, const FSRef* destinationFolder);
/// Every page scaled to percent / 100; into the destination folder under the source's name.
bool scalePDFPages(double percent, const FSRef* source, const FSRef* destinationFolder);
/// Pages by pairs of page indices from 0 (entries 0 and 1, 2 and 3, ...): a pair whose
/// first index is above its last is skipped, and pages past the source's end are left out.
bool exportPDFPageRanges(const std::string& sourcePath, const std::string& destinationPath,
                         const std::int64_t* pageIndexPairs, std::int64_t entryCount);
/// An empty page (A4) after the last one, written back in place.
bool appendEmptyPDFPage(const std::string& path);
/// The last page removed when there are two or more, written back in place.
bool removeLastPDFPage(const std::string& path);

// ---- Drawing-context road -------------------------------------------------------------

/// A PDF file being drawn page by page. It is written beside its final name and takes
/// that name when closed; an unfinished one never replaces anything.
struct ODPDFContext;

/// Creates the context of name in folder (type 'PDF ', creator four blanks). 0, or -43
/// when the file cannot be made.
OSErr createPDFContextForFile(const FSRef* folder, const std::string& name, ODPDFContext** context);
/// One page of pixel size x 72 / resolution points holding the bitmap. 0.
OSErr drawBitmapAsPDFPage(CGContextRef bitmap, ODPDFContext** context, double horizontalResolution,
                          double verticalResolution);
/// Begins a page of the box (points) and answers its drawing context, a PDF context of
/// the drawing layer that the ODPDFContext keeps (the caller does not release it): paths,
/// text and pictures drawn into it stay vectors of the page, its origin at the page's
/// bottom left. A page still open is ended first. Null without a context or for an empty
/// box.
CGContextRef beginPDFContextPage(ODPDFContext* context, CGRect box);
/// Ends the page begun last (nothing without one).
void endPDFContextPage(ODPDFContext* context);
/// Finishes the file and puts it in place; clears the variable. 0.
OSErr closePDFContext(ODPDFContext** context);
/// The same, answering whether the file was written whole and put in place (a file
/// without pages is not).
bool finishPDFContext(ODPDFContext** context);
/// Drops the file being drawn, leaving what its name held as it was; clears the variable.
void abandonPDFContext(ODPDFContext** context);
/// The bitmaps as the pages of name in folder (type 'PDF ', creator '????' for the
/// creator choice 3, else 'ZODI'). 0, or -43 when the file cannot be made.
OSErr writeBitmapsAsPDFFile(const double* horizontalResolutions, const double* verticalResolutions,
                            const CGContextRef* bitmaps, std::int64_t count, const FSRef* folder,
                            const std::string& name, SInt32 creatorChoice);

}  // namespace od
