// Opening and rendering through poppler: its C++ interface answers the boxes and the
// rotation, its cairo renderer draws (onto a transparent surface, as a fresh bitmap
// context is). Poppler draws the crop box; a page asked for by its media box is drawn
// from a copy of the file whose crop boxes equal the media boxes (qpdf makes it once).
#include <cairo.h>
#include <poppler.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "Platform/PdfEngine/PdfEngine.h"

namespace od {
namespace {

// Poppler reports through one process-wide function; its messages go to standard error.
// A damaged file repeats one complaint for every object it reaches (a deep array gave
// hundreds of thousands of lines): a message like the one before it (the same text but
// for the numbers of the place) is counted, not printed, and the count follows once
// another message comes.
struct PopplerMessages {
  std::mutex lock;
  std::string lastKind;
  std::uint64_t repeated = 0;
};
PopplerMessages& popplerMessages() {
  static PopplerMessages* messages = new PopplerMessages();  // outlives every renderer
  return *messages;
}

std::string kindOfMessage(const std::string& message) {
  std::string kind;
  kind.reserve(message.size());
  for (char c : message)
    if (c < '0' || c > '9') kind += c;
  return kind;
}

void popplerMessage(const std::string& message, void*) {
  PopplerMessages& m = popplerMessages();
  const std::string kind = kindOfMessage(message);
  std::uint64_t repeated = 0;
  {
    const std::lock_guard<std::mutex> held(m.lock);
    if (kind == m.lastKind) {
      ++m.repeated;
      return;
    }
    repeated = m.repeated;
    m.repeated = 0;
    m.lastKind = kind;
  }
  if (repeated)
    std::fprintf(stderr, "[OD] PDF: (the message before came %llu more times)\n", static_cast<unsigned long long>(repeated));
  std::fprintf(stderr, "[OD] PDF: %s\n", message.c_str());
}

void installPopplerMessages() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(popplerMessage, nullptr); });
}

PdfBox boxOf(const poppler::rectf& r) { return PdfBox{r.left(), r.top(), r.width(), r.height()}; }

bool sameBox(const PdfBox& a, const PdfBox& b) {
  return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6 && std::fabs(a.width - b.width) < 1e-6 &&
         std::fabs(a.height - b.height) < 1e-6;
}

std::unique_ptr<poppler::document> loadPoppler(const std::vector<char>& bytes, const std::string& password) {
  return std::unique_ptr<poppler::document>(
      poppler::document::load_from_raw_data(bytes.data(), int(bytes.size()), password, password));
}

// Poppler's cairo renderer turns the page by its rotation; this maps the turned page
// back onto the page as stored (W and H: the box unturned).
cairo_matrix_t unturning(int rotation, double W, double H) {
  cairo_matrix_t m;
  switch (rotation) {
    case 90: cairo_matrix_init(&m, 0, -1, 1, 0, 0, H); break;
    case 180: cairo_matrix_init(&m, -1, 0, 0, -1, W, H); break;
    case 270: cairo_matrix_init(&m, 0, 1, -1, 0, W, 0); break;
    default: cairo_matrix_init_identity(&m); break;
  }
  return m;
}

bool renderWithCairo(const std::vector<char>& bytes, const std::string& password, int index, int rotation, bool turned,
                     const PdfBox& box, int pixelWidth, int pixelHeight, PdfPixelFormat format, bool antialias,
                     std::uint8_t* pixels, std::size_t rowBytes) {
  GBytes* data = g_bytes_new_static(bytes.data(), bytes.size());
  GError* error = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(data, password.empty() ? nullptr : password.c_str(),
                                                              &error);
  g_bytes_unref(data);
  if (error)
    g_error_free(error);
  if (!document)
    return false;
  PopplerPage* page = poppler_document_get_page(document, index);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
  bool ok = page && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_t* cr = cairo_create(surface);
    if (!antialias) {
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      cairo_font_options_t* fonts = cairo_font_options_create();
      cairo_font_options_set_antialias(fonts, CAIRO_ANTIALIAS_NONE);
      cairo_set_font_options(cr, fonts);
      cairo_font_options_destroy(fonts);
    }
    if (format == PdfPixelFormat::gray8) {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    }
    if (turned) {
      // Poppler's own turn stays: the page is drawn as shown.
      const bool sideways = rotation == 90 || rotation == 270;
      cairo_scale(cr, pixelWidth / (sideways ? box.height : box.width),
                  pixelHeight / (sideways ? box.width : box.height));
    } else {
      cairo_scale(cr, pixelWidth / box.width, pixelHeight / box.height);
      const cairo_matrix_t m = unturning(rotation, box.width, box.height);
      cairo_transform(cr, &m);
    }
    poppler_page_render(page, cr);
    ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
  }
  if (ok) {
    cairo_surface_flush(surface);
    const unsigned char* src = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixelHeight; ++y) {
      const unsigned char* s = src + std::size_t(y) * std::size_t(stride);
      std::uint8_t* d = pixels + std::size_t(y) * rowBytes;
      for (int x = 0; x < pixelWidth; ++x) {
        // Cairo's pixels are native 32-bit words 0xAARRGGBB, premultiplied.
        std::uint32_t v;
        std::memcpy(&v, s + 4 * x, 4);
        if (format == PdfPixelFormat::gray8) {
          d[x] = std::uint8_t((30 * ((v >> 16) & 0xFF) + 59 * ((v >> 8) & 0xFF) + 11 * (v & 0xFF) + 50) / 100);
        } else {
          d[4 * x] = std::uint8_t(v >> 24);
          d[4 * x + 1] = std::uint8_t(v >> 16);
          d[4 * x + 2] = std::uint8_t(v >> 8);
          d[4 * x + 3] = std::uint8_t(v);
        }
      }
    }
  }
  cairo_surface_destroy(surface);
  if (page)
    g_object_unref(page);
  g_object_unref(document);
  return ok;
}

int rotationOf(const poppler::page& p) {
  switch (p.orientation()) {
    case poppler::page::landscape: return 90;
    case poppler::page::upside_down: return 180;
    case poppler::page::seascape: return 270;
    default: return 0;
  }
}

}  // namespace

struct PdfRenderDocument::Impl {
  std::vector<char> bytes;  // the file (also when opened by path)
  std::string password;
  std::unique_ptr<poppler::document> document;
  // The copy whose crop boxes are the media boxes, made on first use.
  mutable std::vector<char> mediaBytes;
  mutable bool mediaTried = false;
  mutable bool mediaMade = false;
  PdfMessageSink sink;

  const std::vector<char>* mediaBoxBytes() const {
    if (mediaTried)
      return mediaMade ? &mediaBytes : nullptr;
    mediaTried = true;
    try {
      QPDF pdf;
      pdf.setSuppressWarnings(true);
      pdf.processMemoryFile("page", bytes.data(), bytes.size(), password.empty() ? nullptr : password.c_str());
      for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages())
        page.getObjectHandle().replaceKey("/CropBox", page.getMediaBox(false).shallowCopy());
      QPDFWriter writer(pdf);
      writer.setOutputMemory();
      writer.write();
      auto buffer = writer.getBufferSharedPointer();
      mediaBytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()),
                        reinterpret_cast<const char*>(buffer->getBuffer()) + buffer->getSize());
      mediaMade = true;
    } catch (const std::exception& e) {
      if (sink)
        sink(e.what(), kPdfMessageFileError);
    }
    return mediaMade ? &mediaBytes : nullptr;
  }
};

PdfRenderDocument::PdfRenderDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfRenderDocument::~PdfRenderDocument() = default;

std::unique_ptr<PdfRenderDocument> PdfRenderDocument::open(const std::string& path, PdfOpenResult* result,
                                                           const std::string& password, PdfMessageSink sink) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes;
  if (in)
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  return openBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), result, password,
                   std::move(sink));
}

std::unique_ptr<PdfRenderDocument> PdfRenderDocument::openBytes(const std::uint8_t* bytes, std::size_t length,
                                                                PdfOpenResult* result, const std::string& password,
                                                                PdfMessageSink sink) {
  installPopplerMessages();
  PdfOpenResult outcome = PdfOpenResult::failed;
  std::unique_ptr<PdfRenderDocument> made;
  if (bytes && length > 0 && length <= 0x7FFFFFFF) {
    auto impl = std::make_unique<Impl>();
    // The document reads from its own copy: poppler keeps pointing into the bytes.
    impl->bytes.assign(reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + length);
    impl->password = password;
    impl->sink = std::move(sink);
    impl->document = loadPoppler(impl->bytes, password);
    // Poppler answers a locked document for a file that needs a password it was not
    // given, null for one it cannot read.
    if (impl->document && impl->document->is_locked()) {
      outcome = PdfOpenResult::locked;
    } else if (impl->document) {
      outcome = PdfOpenResult::opened;
      made.reset(new PdfRenderDocument(std::move(impl)));
    }
  }
  if (result)
    *result = outcome;
  return made;
}

int PdfRenderDocument::pageCount() const { return impl_->document ? impl_->document->pages() : 0; }

bool PdfRenderDocument::pageGeometry(int index, PdfPageGeometry* geometry) const {
  if (!geometry || index < 0 || index >= pageCount())
    return false;
  std::unique_ptr<poppler::page> p(impl_->document->create_page(index));
  if (!p)
    return false;
  geometry->mediaBox = boxOf(p->page_rect(poppler::media_box));
  geometry->cropBox = boxOf(p->page_rect(poppler::crop_box));
  geometry->rotation = rotationOf(*p);
  return true;
}

bool PdfRenderDocument::render(int index, bool cropBox, int pixelWidth, int pixelHeight, PdfPixelFormat format,
                               bool antialias, std::uint8_t* pixels, std::size_t rowBytes, bool turned) const {
  PdfPageGeometry geometry;
  if (!pixels || !pageGeometry(index, &geometry) || pixelWidth <= 0 || pixelHeight <= 0 ||
      pixelWidth > kPdfMaxRenderSide || pixelHeight > kPdfMaxRenderSide)
    return false;
  const std::size_t bytesPerPixel = format == PdfPixelFormat::gray8 ? 1 : 4;
  if (rowBytes < std::size_t(pixelWidth) * bytesPerPixel ||
      std::int64_t(pixelWidth) * 4 * pixelHeight > kPdfMaxRenderBytes)
    return false;
  const PdfBox box = cropBox ? geometry.cropBox : geometry.mediaBox;
  if (box.width <= 0 || box.height <= 0)
    return false;
  const std::vector<char>* bytes = &impl_->bytes;
  if (!cropBox && !sameBox(geometry.cropBox, geometry.mediaBox))
    bytes = impl_->mediaBoxBytes();
  if (!bytes)
    return false;
  return renderWithCairo(*bytes, impl_->password, index, geometry.rotation, turned, box, pixelWidth, pixelHeight, format,
                         antialias, pixels, rowBytes);
}

}  // namespace od
