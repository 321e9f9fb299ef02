// The table through which the PDF engine's front reaches the code over poppler and qpdf.
// That code lives in a module of its own, loaded on first use, so that programs which
// never touch a PDF (a PNG converted from the shell) do not pay for loading the PDF
// libraries and the security libraries they bring. Both sides are built from the same
// tree by the same compiler, so standard types cross the boundary unchanged.
#pragma once

#include "Platform/PdfEngine/PdfEngine.h"

namespace od::pdfmodule {

/// Raised whenever a function of the table changes.
inline constexpr int kTableVersion = 2;

/// Opaque handles are the module's own PdfRenderDocument and PdfPageDocument objects.
struct Table {
  int version;
  void* (*renderOpen)(const std::string& path, PdfOpenResult* result, const std::string& password,
                      PdfMessageSink sink);
  void* (*renderOpenBytes)(const std::uint8_t* bytes, std::size_t length, PdfOpenResult* result,
                           const std::string& password, PdfMessageSink sink);
  void (*renderClose)(void* document);
  int (*renderPageCount)(const void* document);
  bool (*renderPageGeometry)(const void* document, int index, PdfPageGeometry* geometry);
  bool (*render)(const void* document, int index, bool cropBox, int pixelWidth, int pixelHeight,
                 PdfPixelFormat format, bool antialias, std::uint8_t* pixels, std::size_t rowBytes, bool turned);
  void* (*pagesNew)(PdfMessageSink sink);
  void (*pagesClose)(void* document);
  bool (*pagesImportFile)(void* document, const std::string& path, double scaleX, double scaleY);
  bool (*pagesAppendPageOf)(void* document, const void* source, int pageNumber);
  int (*pagesCount)(const void* document);
  bool (*pagesAppendImage)(void* document, const PdfRawImage& image, double widthPoints, double heightPoints,
                           PdfImageFilter filter, int jpegQuality);
  bool (*pagesAppendEmpty)(void* document, double widthPoints, double heightPoints);
  bool (*pagesExchange)(void* document, int first, int second);
  bool (*pagesDelete)(void* document, int pageNumber);
  bool (*pagesWrite)(const void* document, std::vector<std::uint8_t>* bytes, const PdfEncryption* encryption);
  bool (*parseContent)(const std::string& path, const std::function<bool(int pageCount)>& pageFilter,
                       int firstPage, int lastPage, const PdfContentCallbacks& callbacks, int* pageCount,
                       PdfMessageSink sink);
  bool (*metafileToPDF)(const std::uint8_t* bytes, std::size_t length, const std::string& path,
                        const PdfMetafilePlacement& placement, PdfBox* bounds);
};

}  // namespace od::pdfmodule

/// The module's one exported symbol: its od::pdfmodule::Table, answered as the loader's
/// entry type (od::OwnModuleEntry) answers every module's table.
extern "C" const void* odPdfEngineModuleTable();
