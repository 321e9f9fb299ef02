// XPS pages by libgxps, drawn through cairo: the code over libgxps, built as its own
// module (see XPSModule.h).
#include <cairo.h>
#include <libgxps/gxps.h>

#include <cmath>

#include "Backend/Formats/Document/XPSModule/XPSModule.h"

namespace od::xpsmodule {
namespace {

// XPS measures pages in units of 1/96 inch; cairo's image surfaces are at most 32767
// pixels wide and high.
constexpr double kUnitsPerInch = 96;
constexpr double kCairoMaxSide = 32767;

// Owns one GObject reference and gives it back at the end of the scope, on early returns too. It
// must not be copied: both copies would release the same reference.
template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) g_object_unref(p);
  }
};

void drop(GError* error) {
  if (error) g_error_free(error);
}

// The caller owns the returned file. The error is freed unread, so a missing file and a damaged
// one both come back as null.
GXPSFile* openFile(const char* path) {
  if (!path || !*path) return nullptr;
  GFile* file = g_file_new_for_path(path);
  GError* error = nullptr;
  GXPSFile* xps = gxps_file_new(file, &error);
  g_object_unref(file);
  drop(error);
  return xps;
}

/// The page of that index counted over the documents of the file, or null.
GXPSPage* pageOf(GXPSFile* xps, std::int32_t index) {
  // Has to precede the unsigned comparison below, where guint(index) would turn -1 into
  // 4294967295.
  if (index < 0) return nullptr;
  const guint documents = gxps_file_get_n_documents(xps);
  for (guint d = 0; d < documents; ++d) {
    GError* error = nullptr;
    Ref<GXPSDocument> document{gxps_file_get_document(xps, d, &error)};
    drop(error);
    // A document that cannot be opened takes up no page numbers; pageCount skips it likewise, so
    // the count and the indexes agree.
    if (!document.p) continue;
    const guint pages = gxps_document_get_n_pages(document.p);
    if (guint(index) < pages) {
      error = nullptr;
      GXPSPage* page = gxps_document_get_page(document.p, guint(index), &error);
      drop(error);
      return page;
    }
    // From here on the index counts from the next document. With documents of 3 and 5 pages, index
    // 4 becomes 1 and finds the second page of the second document.
    index -= std::int32_t(pages);
  }
  return nullptr;
}

std::int32_t pageCount(const char* path) {
  Ref<GXPSFile> xps{openFile(path)};
  if (!xps.p) return 0;
  // Summed in 64 bits and cut to the largest 32-bit value on return, so the total cannot turn
  // negative.
  std::int64_t count = 0;
  const guint documents = gxps_file_get_n_documents(xps.p);
  for (guint d = 0; d < documents; ++d) {
    GError* error = nullptr;
    Ref<GXPSDocument> document{gxps_file_get_document(xps.p, d, &error)};
    drop(error);
    if (document.p) count += gxps_document_get_n_pages(document.p);
  }
  return std::int32_t(count > 0x7FFFFFFF ? 0x7FFFFFFF : count);
}

int renderPage(const char* path, std::int32_t pageIndex, double resolution, double maxPixels,
               AllocateBitmap allocate, void* context) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(resolution > 0) || !std::isfinite(resolution) || !allocate) return kNoPage;
  Ref<GXPSFile> xps{openFile(path)};
  if (!xps.p) return kNoPage;
  Ref<GXPSPage> page{pageOf(xps.p, pageIndex)};
  if (!page.p) return kNoPage;
  gdouble pageWidth = 0, pageHeight = 0;
  gxps_page_get_size(page.p, &pageWidth, &pageHeight);
  const double scale = resolution / kUnitsPerInch;
  // A page of 816 x 1056 units at 72 pixels an inch has a scale of 0.75 and becomes 612 x 792
  // pixels. A fraction of a pixel rounds up, so the page's edge is not cut off.
  const double w = std::ceil(pageWidth * scale), h = std::ceil(pageHeight * scale);
  if (!(w >= 1) || !(h >= 1)) return kNoPage;
  // Compared as doubles before the conversion to int, which a huge page size would overflow.
  if (w > kCairoMaxSide || h > kCairoMaxSide || w * h > maxPixels) return kTooLarge;
  const int width = int(w), height = int(h);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // cairo reports a failed creation through the status and not with a null pointer, and even a
  // failed surface is destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return kNoPage;
  }
  cairo_t* cr = cairo_create(surface);
  // A new surface starts out black, so white is laid down before the page is drawn.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  GError* error = nullptr;
  const bool drawn = gxps_page_render(page.p, cr, &error);
  drop(error);
  cairo_destroy(cr);
  // cairo requires the flush before its pixels are read directly.
  cairo_surface_flush(surface);
  std::size_t outStride = 0;
  // The caller's bitmap is asked for only after the page has rendered, so a page that fails costs
  // no allocation there.
  std::uint8_t* out = drawn ? allocate(context, width, height, &outStride) : nullptr;
  if (out) {
    // cairo's pixels are native 32-bit words 0x00RRGGBB.
    const unsigned char* in = cairo_image_surface_get_data(surface);
    const std::size_t inStride = std::size_t(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < height; ++y) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(in + std::size_t(y) * inStride);
      std::uint8_t* dst = out + std::size_t(y) * outStride;
      for (int x = 0; x < width; ++x, dst += 4) {
        const std::uint32_t p = src[x];
        // The unused byte is set to 0xFF: the word 0x00FF8000 is stored as FF FF 80 00.
        dst[0] = 0xFF;
        dst[1] = std::uint8_t(p >> 16);
        dst[2] = std::uint8_t(p >> 8);
        dst[3] = std::uint8_t(p);
      }
    }
  }
  // Only now, because the copy loop reads from memory that the surface owns.
  cairo_surface_destroy(surface);
  return out ? kRendered : kNoPage;
}

constexpr Table kTable{kTableVersion, &pageCount, &renderPage};

}  // namespace
}  // namespace od::xpsmodule

extern "C" __attribute__((visibility("default"))) const void* odXPSModuleTable() { return &od::xpsmodule::kTable; }
