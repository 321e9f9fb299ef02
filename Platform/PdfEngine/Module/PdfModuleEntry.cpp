// The module's entry: its engine objects behind the table's opaque handles.
#include "Platform/PdfEngine/Module/PdfEngineModule.h"

namespace od::pdfmodule {
namespace {

// The handle must be one that renderOpen or renderOpenBytes returned: a cast from void* checks
// nothing, and a page document passed here would be undefined behaviour.
const PdfRenderDocument* renderOf(const void* d) { return static_cast<const PdfRenderDocument*>(d); }
PdfPageDocument* pagesOf(void* d) { return static_cast<PdfPageDocument*>(d); }
// Overload for const handles, so entries such as pagesCount and pagesWrite reach just the const
// methods.
const PdfPageDocument* pagesOf(const void* d) { return static_cast<const PdfPageDocument*>(d); }

// Filled by position, so the order must follow Table's members exactly. The compiler would not
// notice a swap of entries with equal signatures, such as renderClose and pagesClose or the two
// page counts. The lambdas capture nothing, which is what lets them convert to plain function
// pointers.
const Table kTable = {
    kTableVersion,
    [](const std::string& path, PdfOpenResult* result, const std::string& password, PdfMessageSink sink) -> void* {
      // release() hands the object over to the caller as a bare handle, which must go back through
      // renderClose to be deleted.
      return PdfRenderDocument::open(path, result, password, std::move(sink)).release();
    },
    [](const std::uint8_t* bytes, std::size_t length, PdfOpenResult* result, const std::string& password,
       PdfMessageSink sink) -> void* {
      return PdfRenderDocument::openBytes(bytes, length, result, password, std::move(sink)).release();
    },
    [](void* d) { delete static_cast<PdfRenderDocument*>(d); },
    [](const void* d) { return renderOf(d)->pageCount(); },
    [](const void* d, int index, PdfPageGeometry* geometry) { return renderOf(d)->pageGeometry(index, geometry); },
    [](const void* d, int index, bool cropBox, int pixelWidth, int pixelHeight, PdfPixelFormat format,
       bool antialias, std::uint8_t* pixels, std::size_t rowBytes, bool turned) {
      return renderOf(d)->render(index, cropBox, pixelWidth, pixelHeight, format, antialias, pixels, rowBytes, turned);
    },
    [](PdfMessageSink sink) -> void* { return new PdfPageDocument(std::move(sink)); },
    [](void* d) { delete static_cast<PdfPageDocument*>(d); },
    [](void* d, const std::string& path, double scaleX, double scaleY) {
      return pagesOf(d)->importFile(path, scaleX, scaleY);
    },
    [](void* d, const void* source, int pageNumber) { return pagesOf(d)->appendPageOf(*pagesOf(source), pageNumber); },
    [](const void* d) { return pagesOf(d)->pageCount(); },
    [](void* d, const PdfRawImage& image, double widthPoints, double heightPoints, PdfImageFilter filter,
       int jpegQuality) { return pagesOf(d)->appendImagePage(image, widthPoints, heightPoints, filter, jpegQuality); },
    [](void* d, double widthPoints, double heightPoints) { return pagesOf(d)->appendEmptyPage(widthPoints, heightPoints); },
    [](void* d, int first, int second) { return pagesOf(d)->exchangePages(first, second); },
    [](void* d, int pageNumber) { return pagesOf(d)->deletePage(pageNumber); },
    [](const void* d, std::vector<std::uint8_t>* bytes, const PdfEncryption* encryption) {
      return pagesOf(d)->write(bytes, encryption);
    },
    [](const std::string& path, const std::function<bool(int)>& pageFilter, int firstPage, int lastPage,
       const PdfContentCallbacks& callbacks, int* pageCount, PdfMessageSink sink) {
      return parsePdfContent(path, pageFilter, firstPage, lastPage, callbacks, pageCount, std::move(sink));
    },
    [](const std::uint8_t* bytes, std::size_t length, const std::string& path, const PdfMetafilePlacement& placement,
       PdfBox* bounds) { return convertMetafileToPDFPage(bytes, length, path, placement, bounds); },
};

}  // namespace
}  // namespace od::pdfmodule

// C linkage keeps the name unmangled and default visibility keeps it exported, so that a lookup by
// name finds it.
extern "C" __attribute__((visibility("default"))) const void* odPdfEngineModuleTable() {
  // The table is static: the caller does not free it, and it is valid as long as the module stays
  // loaded.
  return &od::pdfmodule::kTable;
}
