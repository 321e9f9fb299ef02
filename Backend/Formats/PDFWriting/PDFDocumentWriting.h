// The save routine's PDF writer and the batch's PDF operations that open images first:
// every page or frame of a document as pages, a folder combined into one PDF, images
// collected into PDFs by name prefix, an image appended to an existing PDF.
#pragma once

#include <cstdint>
#include <string>

#include "Backend/Formats/PDF/PDFWriter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;

/// The most pages (or frames) one PDF save collects, and the most name-prefix groups
/// one batch run keeps.
inline constexpr int kMaxPDFPages = 1000;
inline constexpr int kMaxPDFNamePrefixGroups = 1000;

/// Writes the document as name in folder. With allPages, a document of several pages
/// saved at its full size writes every page (a PDF source keeps its other pages as they
/// were, only the current one replaced by the bitmap); a frame animation writes every
/// frame; otherwise the bitmap is the one page. "ODSavePDFCompressionFilter" 0 draws
/// each bitmap as a page, 1 and 2 embed page images (Flate or JPEG) and may encrypt.
/// *pagesCollected (may be null) is cleared when the pages of a multi-page document
/// were collected. A document of more than kMaxPDFPages pages or frames is refused.
bool writePDFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmap, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, ODUserDefaultsStore* saveOptions,
                   int reportMode, bool allPages, bool* pagesCollected, FSRef* outRef);

/// Adds the document's current image as the last page of the existing PDF (options: the
/// standard user defaults) and writes it back whole. True when the file was rewritten.
bool appendImageToPDFFile(ODBContextManager* context, ODDocumentData* document, ODUserDefaultsStore* options,
                          const FSRef* pdfFile);

/// Combines the folder's visible files, sorted by name, into "<folder name>.PDF" in the
/// destination folder: PDFs with all their pages, images as pages. Originals are deleted
/// (drawing-context road, with the batch option on) only after the combined file was
/// written whole.
void combineFolderIntoPDF(ODBContextManager* context, ODUserDefaultsStore* saveOptions, const FSRef* sourceFolder,
                          const FSRef* destinationFolder);

/// One group of the name-prefix collection: its file's drawing context and its prefix.
struct PDFNamePrefixGroup {
  SInt32 index = 0;
  ODPDFContext* context = nullptr;
  char prefix[256] = {};
};

/// Opens the source image and adds its pages to the group of the prefix, making the
/// group's file (fileName in groupFolder) when it is new. False when the image does not
/// open, or a new group would pass the table's capacity (groupCapacity entries).
bool addImageToNamePrefixPDF(ODBContextManager* context, const std::string& fileName, PDFNamePrefixGroup* groups,
                             SInt32* groupCount, SInt32 groupCapacity, const std::string& prefix,
                             const FSRef* source, const FSRef* groupFolder);
/// Finishes every group's file.
void closeNamePrefixPDFs(PDFNamePrefixGroup* groups, SInt32 groupCount);

}  // namespace od
