// PDF drawing contexts through cairo: each page takes the size of the bitmap drawn on it.

#include <cstring>
#include <vector>

#include "Platform/PdfEngine/PdfEngine.h"
#include "Platform/Quartz/CairoApi.h"

namespace od {

// The surface is owned here and null once close() has run; drawImagePage and close both test it
// and return false from then on. A page that fails sets failed for good, so close reports false
// even when later pages succeed.
struct PdfCanvas::Impl {
  cairo_surface_t* surface = nullptr;
  int pages = 0;
  bool failed = false;
  ~Impl() {
    if (surface)
      cairo_surface_destroy(surface);
  }
};

PdfCanvas::PdfCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfCanvas::~PdfCanvas() = default;

std::unique_ptr<PdfCanvas> PdfCanvas::create(const std::string& path) {
  if (!cairoAvailable())
    return nullptr;
  auto impl = std::make_unique<Impl>();
  // The 72 x 72 size is provisional, since drawImagePage sets the size of each page before
  // painting it. Cairo reports a failed creation through the surface's status, not a null pointer,
  // and ~Impl frees that error surface on the early return.
  impl->surface = cairo_pdf_surface_create(path.c_str(), 72, 72);
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  return std::unique_ptr<PdfCanvas>(new PdfCanvas(std::move(impl)));
}

bool PdfCanvas::drawImagePage(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                              PdfCanvasPixels layout, double widthPoints, double heightPoints) {
  const std::size_t inBytes = layout == PdfCanvasPixels::gray8 ? 1 : 4;
  // Written as !(x > 0) so that NaN is rejected too. Rows may be padded but not short: 100 pixels
  // of four bytes need rowBytes of 400 or more.
  if (!impl_->surface || !pixels || width <= 0 || height <= 0 || rowBytes < std::size_t(width) * inBytes ||
      !(widthPoints > 0) || !(heightPoints > 0))
    return false;
  const bool alpha = layout == PdfCanvasPixels::argb32;
  const cairo_format_t format = alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  // Cairo answers -1 for a width it cannot hold. Both formats take four bytes a pixel, so the
  // stride divides evenly into words.
  const int stride = cairo_format_stride_for_width(format, width);
  if (stride <= 0)
    return false;
  // Cairo's pixels are native 32-bit words 0xAARRGGBB.
  std::vector<std::uint32_t> words(std::size_t(stride) / 4 * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = pixels + std::size_t(y) * rowBytes;
    std::uint32_t* d = words.data() + std::size_t(y) * (std::size_t(stride) / 4);
    if (layout == PdfCanvasPixels::gray8) {
      for (int x = 0; x < width; ++x)
        d[x] = 0xFF000000u | std::uint32_t(s[x]) * 0x010101u;
    } else {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = s + 4 * x;
        // Bytes 80 40 20 10 become 0x80402010. Colours are not multiplied by alpha here, so argb32
        // input must already be premultiplied, as cairo expects.
        d[x] = std::uint32_t(alpha ? p[0] : 0xFF) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
      }
    }
  }
  // The picture borrows the memory of words, which must stay alive and unmoved until the picture
  // is destroyed below.
  cairo_surface_t* picture = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                                                 format, width, height, stride);
  cairo_pdf_surface_set_size(impl_->surface, widthPoints, heightPoints);
  cairo_t* cr = cairo_create(impl_->surface);
  // Maps pixels to points: 1700 pixels across 612 points give 0.36 points a pixel.
  cairo_scale(cr, widthPoints / width, heightPoints / height);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_show_page(cr);
  // Read after show_page, to catch errors of any drawing step, and before cr is destroyed.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(picture);
  if (ok)
    ++impl_->pages;
  else
    impl_->failed = true;
  return ok;
}

int PdfCanvas::pagesDrawn() const { return impl_->pages; }

bool PdfCanvas::close() {
  if (!impl_->surface)
    return false;
  // Finishing writes out the rest of the PDF, so the status is read after it, and before the
  // surface is released.
  cairo_surface_finish(impl_->surface);
  const bool ok = !impl_->failed && cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(impl_->surface);
  impl_->surface = nullptr;
  return ok;
}

}  // namespace od
