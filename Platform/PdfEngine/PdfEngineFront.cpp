// The engine's front: the reading, page and picture calls go to the module over poppler
// and qpdf, loaded on first use (see Module/PdfEngineModule.h). Without the module every
// call fails as a file that cannot be read would, and the message sink hears why.
#if OD_PDF_ON_DEMAND

#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/PdfEngine/Module/PdfEngineModule.h"

namespace od {
namespace {

using pdfmodule::Table;

/// The module beside the running program, else the copy in the build tree (see
/// loadOwnModuleTable); one of another table version is not used.
static_assert(std::is_same_v<decltype(odPdfEngineModuleTable), OwnModuleEntry>,
              "the module's entry is called through an OwnModuleEntry pointer");

// The version must match exactly, because calls go straight through the table's function pointers
// and a different layout would call the wrong ones. A failed load and a wrong version both come
// back as null.
const Table* loadTable() {
  const auto* table =
      static_cast<const Table*>(loadOwnModuleTable(OD_PDF_MODULE_NAME, OD_PDF_MODULE_BUILD_PATH, "odPdfEngineModuleTable"));
  return table && table->version == pdfmodule::kTableVersion ? table : nullptr;
}

// The static is initialised on the first call, once even when several threads arrive together. A
// null result is kept as well, so a failed load is not tried again while the process runs.
const Table* table() {
  static const Table* loaded = loadTable();
  return loaded;
}

void reportMissing(const PdfMessageSink& sink) {
  if (sink) sink("the PDF libraries could not be loaded", kPdfMessageFileError);
}

}  // namespace

// The handle is opaque here: the module makes it and only the module can close it. The open
// functions build a document only around a handle that is not null, which also proves that the
// table loaded, so the methods below use table() without testing it.
struct PdfRenderDocument::Impl {
  void* handle = nullptr;
};

PdfRenderDocument::PdfRenderDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfRenderDocument::~PdfRenderDocument() {
  if (impl_ && impl_->handle) table()->renderClose(impl_->handle);
}

namespace {

/// The handle opener(table) gives; a failed result until it says otherwise, and the
/// missing libraries reported to the sink when there is no table.
template <class Opener>
void* openRenderHandle(PdfOpenResult* result, const PdfMessageSink& sink, Opener opener) {
  // Set before anything can return, so a caller reads failed, not a stale value, when the module
  // is missing. The result pointer may be null.
  if (result) *result = PdfOpenResult::failed;
  const Table* t = table();
  if (!t) {
    reportMissing(sink);
    return nullptr;
  }
  return opener(*t);
}

}  // namespace

std::unique_ptr<PdfRenderDocument> PdfRenderDocument::open(const std::string& path, PdfOpenResult* result,
                                                           const std::string& password, PdfMessageSink sink) {
  // The lambda captures by reference, which holds because openRenderHandle runs it before
  // returning. The sink is moved only inside the lambda, which runs only with a table; without one
  // it is still intact for reportMissing.
  void* handle = openRenderHandle(result, sink, [&](const Table& t) {
    return t.renderOpen(path, result, password, std::move(sink));
  });
  if (!handle) return nullptr;
  // Plain new, because the constructor is private and std::make_unique could not reach it.
  return std::unique_ptr<PdfRenderDocument>(new PdfRenderDocument(std::make_unique<Impl>(Impl{handle})));
}

std::unique_ptr<PdfRenderDocument> PdfRenderDocument::openBytes(const std::uint8_t* bytes, std::size_t length,
                                                                PdfOpenResult* result, const std::string& password,
                                                                PdfMessageSink sink) {
  // The bytes are handed on as a pointer, with no copy made here, so the caller's buffer has to
  // stay valid as long as the document.
  void* handle = openRenderHandle(result, sink, [&](const Table& t) {
    return t.renderOpenBytes(bytes, length, result, password, std::move(sink));
  });
  if (!handle) return nullptr;
  return std::unique_ptr<PdfRenderDocument>(new PdfRenderDocument(std::make_unique<Impl>(Impl{handle})));
}

int PdfRenderDocument::pageCount() const { return table()->renderPageCount(impl_->handle); }

bool PdfRenderDocument::pageGeometry(int index, PdfPageGeometry* geometry) const {
  return table()->renderPageGeometry(impl_->handle, index, geometry);
}

bool PdfRenderDocument::render(int index, bool cropBox, int pixelWidth, int pixelHeight, PdfPixelFormat format,
                               bool antialias, std::uint8_t* pixels, std::size_t rowBytes, bool turned) const {
  return table()->render(impl_->handle, index, cropBox, pixelWidth, pixelHeight, format, antialias, pixels, rowBytes,
                         turned);
}

// A page document made without the module stays empty: every change fails.
struct PdfPageDocument::Impl {
  void* handle = nullptr;
};

// Construction does not fail without the module: the sink hears the message once, here, and the
// handle stays null. The sink is moved in one branch and read in the other, never both.
PdfPageDocument::PdfPageDocument(PdfMessageSink sink) : impl_(std::make_unique<Impl>()) {
  if (const Table* t = table())
    impl_->handle = t->pagesNew(std::move(sink));
  else
    reportMissing(sink);
}

// A handle that is not null came from the table, so the table exists whenever this calls it.
PdfPageDocument::~PdfPageDocument() {
  if (impl_->handle) table()->pagesClose(impl_->handle);
}

// The handle test comes first and && stops there, so a null table is never dereferenced. The other
// methods of this class rely on the same order.
bool PdfPageDocument::importFile(const std::string& path, double scaleX, double scaleY) {
  return impl_->handle && table()->pagesImportFile(impl_->handle, path, scaleX, scaleY);
}

// Both documents need a handle, since the module works on the two of them; a source made without
// the module makes the append fail like a page it lacks.
bool PdfPageDocument::appendPageOf(const PdfPageDocument& source, int pageNumber) {
  return impl_->handle && source.impl_->handle &&
         table()->pagesAppendPageOf(impl_->handle, source.impl_->handle, pageNumber);
}

int PdfPageDocument::pageCount() const { return impl_->handle ? table()->pagesCount(impl_->handle) : 0; }

bool PdfPageDocument::appendImagePage(const PdfRawImage& image, double widthPoints, double heightPoints,
                                      PdfImageFilter filter, int jpegQuality) {
  return impl_->handle &&
         table()->pagesAppendImage(impl_->handle, image, widthPoints, heightPoints, filter, jpegQuality);
}

bool PdfPageDocument::appendEmptyPage(double widthPoints, double heightPoints) {
  return impl_->handle && table()->pagesAppendEmpty(impl_->handle, widthPoints, heightPoints);
}

bool PdfPageDocument::exchangePages(int first, int second) {
  return impl_->handle && table()->pagesExchange(impl_->handle, first, second);
}

bool PdfPageDocument::deletePage(int pageNumber) {
  return impl_->handle && table()->pagesDelete(impl_->handle, pageNumber);
}

bool PdfPageDocument::write(std::vector<std::uint8_t>* bytes, const PdfEncryption* encryption) const {
  return impl_->handle && table()->pagesWrite(impl_->handle, bytes, encryption);
}

bool parsePdfContent(const std::string& path, const std::function<bool(int pageCount)>& pageFilter, int firstPage,
                     int lastPage, const PdfContentCallbacks& callbacks, int* pageCount, PdfMessageSink sink) {
  // Cleared before the table is looked up, so the count is 0 when the module is missing, the same
  // answer as for a file that cannot be opened.
  if (pageCount) *pageCount = 0;
  const Table* t = table();
  if (!t) {
    reportMissing(sink);
    return false;
  }
  return t->parseContent(path, pageFilter, firstPage, lastPage, callbacks, pageCount, std::move(sink));
}

bool convertMetafileToPDFPage(const std::uint8_t* bytes, std::size_t length, const std::string& path,
                              const PdfMetafilePlacement& placement, PdfBox* bounds) {
  const Table* t = table();
  if (!t) {
    // This function takes no sink, so an empty one is passed and reportMissing stays silent; the
    // caller learns of the missing module only through the false result, and bounds is left
    // untouched.
    reportMissing({});
    return false;
  }
  return t->metafileToPDF(bytes, length, path, placement, bounds);
}

}  // namespace od

#endif
